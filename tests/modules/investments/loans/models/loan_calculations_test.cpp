/*
 * Checks the loan arithmetic from the monthly instalment through the payment schedule to the
 * totals and charts built on it. Most tests make a loan with the loan() helper, generate its
 * schedule and compare cells, or pass the schedule on to the validator and compare its messages.
 * Amounts are compared exactly, as they are rounded to two decimals and must equal the literal.
 * Single payments have a validator of their own, covered by the last table.
 */
#include "modules/investments/loans/models/loan_calculations.h"

#include <gtest/gtest.h>

using namespace kestrova::investments;

namespace {

// Passed in wherever the calculations need today's date, so the results do not depend on the day
// the tests run.
const QDate kToday(2025, 6, 1);

// An emi of 0 stands for no stored instalment, and the schedule then works one out. An invalid
// start date leaves the loan's date unset. The remaining months are not filled in, so the whole
// tenure counts.
LoanDetails loan(double principal, double rate, qint64 tenure, double emi = 0.0, QDate start = QDate(2025, 1, 15))
{
    LoanDetails l;
    l.id = 7;
    l.loan_name = QStringLiteral("Home");
    l.outstanding_amount = principal;
    l.interest_rate = rate;
    l.net_tenure = tenure;
    l.emi_amount = emi;
    if (start.isValid())
        l.emi_start_date = Stamp::from(start);
    return l;
}

// One expected row of the schedule; the date is ISO text and is parsed in the test.
struct Cells {
    const char* date;
    double principal, interest, total, balance;
};

struct ScheduleCase {
    const char* name;
    LoanDetails loan;
    std::vector<Cells> rows;
};

// Found by GoogleTest through the type's namespace; it prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class LoanScheduleTable : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(LoanScheduleTable, EveryCellMatches)
{
    const ScheduleCase& c = GetParam();
    const AmortizationSchedule schedule = generate_amortization_schedule(c.loan, kToday);
    // Has to stop the test on a mismatch, as the loop indexes the expected rows by the schedule's
    // length.
    ASSERT_EQ(schedule.size(), c.rows.size());
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i + 1);
        const AmortizationRow& row = schedule[i];
        EXPECT_EQ(row.payment_number, int(i + 1));
        EXPECT_EQ(row.payment_date, QDate::fromString(QString::fromLatin1(c.rows[i].date), Qt::ISODate));
        // The last principal is what the rounded ones before it leave over. In the first case they
        // add up to 91,203.12, so the last is 8,796.88 although the balance shown above it is
        // 8,796.90. The column therefore sums to exactly 100,000.
        EXPECT_EQ(row.principal_amount, c.rows[i].principal);
        EXPECT_EQ(row.interest_amount, c.rows[i].interest);
        EXPECT_EQ(row.total_payment, c.rows[i].total);
        // The balance is carried on unrounded and rounded only for display. In the first case the
        // shown figures give 84,151.39 - 8,043.37 = 76,108.02, but the third balance is 76,108.03.
        EXPECT_EQ(row.remaining_balance, c.rows[i].balance);
    }
}

// At 12 % a year a month costs 1 %, so the first interest on 100,000 is 1,000. A larger stored
// instalment ends the loan early, with a smaller last payment: 3,080.90 + 30.81 = 3,111.71. One
// below the interest pays no principal, the unpaid part is not added to the balance, and the last
// row clears the whole debt. Without interest the last row takes the rounding: 100,000 - 11 ×
// 8,333.33 = 8,333.37. Dates are counted from the start date, so 31 January leads to 29 February
// and back to 31 March.
INSTANTIATE_TEST_SUITE_P(
    Loans, LoanScheduleTable,
    ::testing::Values(
        ScheduleCase{"twelve_months_at_12",
                     loan(100000, 12, 12),
                     {{"2025-01-15", 7884.88, 1000.00, 8884.88, 92115.12},
                      {"2025-02-15", 7963.73, 921.15, 8884.88, 84151.39},
                      {"2025-03-15", 8043.37, 841.51, 8884.88, 76108.03},
                      {"2025-04-15", 8123.80, 761.08, 8884.88, 67984.23},
                      {"2025-05-15", 8205.04, 679.84, 8884.88, 59779.19},
                      {"2025-06-15", 8287.09, 597.79, 8884.88, 51492.10},
                      {"2025-07-15", 8369.96, 514.92, 8884.88, 43122.14},
                      {"2025-08-15", 8453.66, 431.22, 8884.88, 34668.48},
                      {"2025-09-15", 8538.20, 346.68, 8884.88, 26130.29},
                      {"2025-10-15", 8623.58, 261.30, 8884.88, 17506.71},
                      {"2025-11-15", 8709.81, 175.07, 8884.88, 8796.90},
                      {"2025-12-15", 8796.88, 87.97, 8884.85, 0.00}}},
        ScheduleCase{"stored_emi_ends_early",
                     loan(100000, 12, 12, 20000),
                     {{"2025-01-15", 19000.00, 1000.00, 20000.00, 81000.00},
                      {"2025-02-15", 19190.00, 810.00, 20000.00, 61810.00},
                      {"2025-03-15", 19381.90, 618.10, 20000.00, 42428.10},
                      {"2025-04-15", 19575.72, 424.28, 20000.00, 22852.38},
                      {"2025-05-15", 19771.48, 228.52, 20000.00, 3080.90},
                      {"2025-06-15", 3080.90, 30.81, 3111.71, 0.00}}},
        ScheduleCase{"emi_below_interest",
                     loan(100000, 12, 3, 500),
                     {{"2025-01-15", 0.00, 500.00, 500.00, 100000.00},
                      {"2025-02-15", 0.00, 500.00, 500.00, 100000.00},
                      {"2025-03-15", 100000.00, 1000.00, 101000.00, 0.00}}},
        ScheduleCase{"zero_rate_drift_in_last_row",
                     loan(100000, 0, 12),
                     {{"2025-01-15", 8333.33, 0, 8333.33, 91666.67},
                      {"2025-02-15", 8333.33, 0, 8333.33, 83333.33},
                      {"2025-03-15", 8333.33, 0, 8333.33, 75000.00},
                      {"2025-04-15", 8333.33, 0, 8333.33, 66666.67},
                      {"2025-05-15", 8333.33, 0, 8333.33, 58333.33},
                      {"2025-06-15", 8333.33, 0, 8333.33, 50000.00},
                      {"2025-07-15", 8333.33, 0, 8333.33, 41666.67},
                      {"2025-08-15", 8333.33, 0, 8333.33, 33333.33},
                      {"2025-09-15", 8333.33, 0, 8333.33, 25000.00},
                      {"2025-10-15", 8333.33, 0, 8333.33, 16666.67},
                      {"2025-11-15", 8333.33, 0, 8333.33, 8333.33},
                      {"2025-12-15", 8333.37, 0, 8333.37, 0.00}}},
        ScheduleCase{"month_end_start",
                     loan(100000, 12, 3, 0, QDate(2024, 1, 31)),
                     {{"2024-01-31", 33002.21, 1000.00, 34002.21, 66997.79},
                      {"2024-02-29", 33332.23, 669.98, 34002.21, 33665.56},
                      {"2024-03-31", 33665.56, 336.66, 34002.21, 0.00}}},
        ScheduleCase{"no_start_date_starts_today",
                     loan(1000, 0, 2, 0, QDate()),
                     {{"2025-06-01", 500.00, 0, 500.00, 500.00}, {"2025-07-01", 500.00, 0, 500.00, 0.00}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two loans where plain rationals and doubles each go wrong on the first row.
struct FirstRowCase {
    // The inputs, followed by the expected instalment and the three amounts of row 1. Both loans
    // put their first interest exactly between two paise: 3,206,172 × 12.5 / 1,200 = 33,397.625
    // and 100,020 × 8.5 / 1,200 = 708.475.
    double principal, rate;
    qint64 tenure;
    double emi, principal_1, interest_1, balance_1;
};

void PrintTo(const FirstRowCase& c, std::ostream* os) { *os << c.principal << " at " << c.rate << " % over " << c.tenure; }

class LoanFirstRow : public ::testing::TestWithParam<FirstRowCase> {};

TEST_P(LoanFirstRow, RoundsAsTheDecimalContext)
{
    const FirstRowCase& c = GetParam();
    const LoanDetails l = loan(c.principal, c.rate, c.tenure, 0, QDate(2025, 1, 1));
    EXPECT_EQ(calculate_emi(l), c.emi);
    const AmortizationSchedule schedule = generate_amortization_schedule(l, kToday);
    ASSERT_EQ(schedule.size(), std::size_t(c.tenure));
    // Each cell is rounded on its own from the unrounded interest. In the second case 868.00 -
    // 708.475 = 159.525 becomes 159.53 and the balance 99,860.475 becomes 99,860.48, so principal
    // and interest add up to 868.01. Subtracting the rounded interest would give 159.52.
    EXPECT_EQ(schedule[0].principal_amount, c.principal_1);
    EXPECT_EQ(schedule[0].interest_amount, c.interest_1);
    EXPECT_EQ(schedule[0].remaining_balance, c.balance_1);
    EXPECT_TRUE(validate_amortization_schedule(l, schedule).valid);
}

INSTANTIATE_TEST_SUITE_P(Loans, LoanFirstRow,
                         ::testing::Values(FirstRowCase{3206172, 12.5, 180, 39516.78, 6119.15, 33397.63, 3200052.85},
                                           FirstRowCase{100020, 8.5, 240, 868.00, 159.53, 708.48, 99860.48}));

TEST(LoanEmi, FollowsTheFormulaAndItsLimits)
{
    EXPECT_EQ(calculate_emi(100000, 12, 12), 8884.88);
    // Without interest the amount is simply divided by the months, and this result is not rounded
    // to paise.
    EXPECT_EQ(calculate_emi(100000, 0, 12), 100000.0 / 12);
    // An amount of zero or less, or a tenure of zero, gives 0 and no error.
    EXPECT_EQ(calculate_emi(0, 12, 12), 0.0);
    EXPECT_EQ(calculate_emi(100000, 12, 0), 0.0);
    EXPECT_EQ(calculate_emi(-5, 12, 12), 0.0);
    // A loan with no months entered owes its amount over its whole tenure; a
    // partly paid one owes what is outstanding over the months left.
    LoanDetails l = loan(100000, 12, 12);
    EXPECT_EQ(calculate_emi(l), 8884.88);
    // With months left on record, these replace the tenure of 12 as the period to pay over.
    l.remaining_period_months = 3;
    EXPECT_EQ(calculate_emi(l), calculate_emi(100000, 12, 3));
}

TEST(LoanSchedule, NothingToScheduleGivesEmptyResults)
{
    // No amount, no tenure and a negative amount are three ways to have nothing to repay. Each has
    // to yield zeros and empty charts, without a division by an empty total.
    for (const LoanDetails& l : {loan(0, 12, 12), loan(100000, 12, 0), loan(-1, 12, 12)}) {
        EXPECT_TRUE(generate_amortization_schedule(l, kToday).empty());
        const LoanSummaryStats stats = get_loan_summary_stats(l, kToday);
        EXPECT_EQ(stats.total_payments, 0);
        EXPECT_EQ(stats.total_interest, 0.0);
        EXPECT_EQ(stats.total_amount_payable, 0.0);
        EXPECT_EQ(stats.interest_percentage, 0.0);
        const LoanChartData charts = get_chart_data(l, kToday);
        EXPECT_TRUE(charts.pie_chart_data.empty());
        EXPECT_TRUE(charts.line_chart_data.empty());
        EXPECT_TRUE(charts.balance_chart_data.empty());
        EXPECT_TRUE(charts.bar_chart_data.empty());
        const ScheduleCheck check = validate_amortization_schedule(l, {});
        EXPECT_FALSE(check.valid);
        EXPECT_EQ(check.errors, QStringList{QStringLiteral("Empty schedule")});
        // The totals stay unset for an empty schedule, so callers have to test them before reading
        // them.
        EXPECT_FALSE(check.total_principal.has_value());
    }
}

TEST(LoanSchedule, ExtremeLoansStayBalanced)
{
    // 999 months at 100 %, and the largest amount the dialog takes.
    for (const LoanDetails& l : {loan(99999999.99, 100, 999), loan(99999999.99, 0.01, 999), loan(0.01, 0, 999),
                                 loan(100000, 12, 12, 150000)}) {
        // The last loan's instalment of 150,000 exceeds the 101,000 due in the first month, so a
        // single payment settles it.
        const AmortizationSchedule schedule = generate_amortization_schedule(l, kToday);
        ASSERT_FALSE(schedule.empty());
        EXPECT_EQ(schedule.back().remaining_balance, 0.0);
        const ScheduleCheck check = validate_amortization_schedule(l, schedule);
        // Ending early is the one fault allowed for these loans; any other message means that the
        // amounts no longer add up.
        for (const QString& e : check.errors)
            EXPECT_TRUE(e.startsWith(QStringLiteral("Payment count mismatch"))) << e.toStdString();
    }
}

TEST(LoanScheduleCheck, ReportsEachFaultInOrder)
{
    const LoanDetails l = loan(100000, 12, 12, 20000);
    // The schedule itself is sound and ends at zero. It is reported only because 6 payments differ
    // from the tenure of 12.
    const ScheduleCheck early = validate_amortization_schedule(l, generate_amortization_schedule(l, kToday));
    EXPECT_FALSE(early.valid);
    EXPECT_EQ(early.errors, QStringList{QStringLiteral("Payment count mismatch: Expected 12, Got 6")});
    EXPECT_EQ(*early.total_payments, 6);
    EXPECT_NEAR(*early.total_principal, 100000.0, 1e-6);

    // Two rows for a tenure of two, so the count is right and only the amounts are wrong. The
    // principals add up to -5 + 100 = 95.
    const AmortizationSchedule broken{{1, QDate(2025, 1, 1), -5, 10, 5, 200},
                                      {2, QDate(2025, 2, 1), 100, -1.5, 98.5, -0.25}};
    const LoanDetails small = loan(95.05, 1, 2);
    const ScheduleCheck check = validate_amortization_schedule(small, broken);
    // Faults of the whole schedule come first, then those of each payment in turn. The last
    // balance is negative and so appears twice. The sum of 95 against 95.05 is not reported, as a
    // difference of 0.05 is within the tolerance.
    EXPECT_EQ(check.errors, (QStringList{QStringLiteral("Final balance is not zero: ₹-0.25"),
                                         QStringLiteral("Negative principal in payment 1: ₹-5.00"),
                                         QStringLiteral("Negative interest in payment 2: ₹-1.50"),
                                         QStringLiteral("Negative balance in payment 2: ₹-0.25")}));
    const ScheduleCheck mismatch = validate_amortization_schedule(loan(1000, 1, 2), broken);
    // Against 1,000 the same sum is far off, and its message takes second place, right after the
    // final balance.
    EXPECT_EQ(mismatch.errors.value(1), QStringLiteral("Principal sum mismatch: Expected ₹1000.00, Got ₹95.00"));
}

TEST(LoanScheduleCheck, AnInstalmentBelowTheInterestKeepsItsRowsButFailsTheCheck)
{
    // ₹10⁹ at 18 % accrues ₹15,000,000 a month; an EMI of ₹1,000 pays almost none of it.
    const LoanDetails l = loan(1e9, 18, 24, 1000);
    const AmortizationSchedule schedule = generate_amortization_schedule(l, kToday);
    ASSERT_EQ(schedule.size(), 24u);
    // Leaves out the last row, which repays the whole debt and is checked separately below.
    for (std::size_t i = 0; i + 1 < schedule.size(); ++i) {
        EXPECT_EQ(schedule[i].principal_amount, 0.0) << i;
        EXPECT_EQ(schedule[i].interest_amount, 1000.0) << i;
        EXPECT_EQ(schedule[i].remaining_balance, 1e9) << i;
    }
    EXPECT_EQ(schedule.back().principal_amount, 1e9);
    EXPECT_EQ(schedule.back().interest_amount, 15000000.0);

    const ScheduleCheck check = validate_amortization_schedule(l, schedule);
    EXPECT_FALSE(check.valid);
    // The missing interest is reported once for the whole schedule, with the first payment as the
    // example. The last payment covers its interest, hence 23 of 24.
    EXPECT_EQ(check.errors, QStringList{QStringLiteral(
                                "Payment does not cover the interest: EMI ₹1,000.00 is below the interest of "
                                "₹15,000,000.00 due in payment 1; 23 of 24 payments leave interest unpaid")});
    EXPECT_EQ(*check.total_payments, 24);

    // Short by less than a cent is rounding, not unpaid interest; an EMI that
    // covers the interest, and a loan without interest, pass.
    for (const LoanDetails& fine : {loan(1e9, 18, 24, 15000000), loan(99999999.99, 100, 999), loan(1000, 0, 24, 1)}) {
        // For the second loan a month's interest is 8,333,333.3325 and the instalment is rounded
        // to 8,333,333.33, so it falls 0.0025 short without being reported. Other messages are not
        // looked at.
        const ScheduleCheck ok = validate_amortization_schedule(fine, generate_amortization_schedule(fine, kToday));
        for (const QString& e : ok.errors)
            EXPECT_FALSE(e.startsWith(QStringLiteral("Payment does not cover"))) << e.toStdString();
    }
}

// The day is cut to the length of the target month, so the steps must be counted from the start
// date: 31 January plus 2 is 31 March, but going on from 29 February would give 29 March. Negative
// steps follow the same rule.
TEST(LoanMonthStep, KeepsTheDayOrTakesTheMonthsLast)
{
    const QDate jan31(2024, 1, 31);
    EXPECT_EQ(add_months_to_date(jan31, 0), jan31);
    EXPECT_EQ(add_months_to_date(jan31, 1), QDate(2024, 2, 29));
    EXPECT_EQ(add_months_to_date(jan31, 2), QDate(2024, 3, 31));
    EXPECT_EQ(add_months_to_date(jan31, 3), QDate(2024, 4, 30));
    EXPECT_EQ(add_months_to_date(jan31, 13), QDate(2025, 2, 28));
    EXPECT_EQ(add_months_to_date(QDate(2024, 11, 15), 2), QDate(2025, 1, 15));
    EXPECT_EQ(add_months_to_date(QDate(2024, 3, 31), -1), QDate(2024, 2, 29));
}

TEST(LoanSummary, SumsTheFreshSchedule)
{
    const LoanDetails l = loan(100000, 12, 12);
    const LoanSummaryStats stats = get_loan_summary_stats(l, kToday);
    EXPECT_EQ(stats.total_payments, 12);
    // Eleven payments of 8,884.88 and one of 8,884.85 make 106,618.53, and taking off the
    // principal leaves 6,618.53.
    EXPECT_EQ(stats.total_interest, 6618.53);
    EXPECT_EQ(stats.total_principal, 100000.0);
    EXPECT_EQ(stats.total_amount_payable, 106618.53);
    EXPECT_EQ(stats.average_monthly_interest, 551.54);
    // The share of interest in everything paid, 6,618.53 / 106,618.53, and not in the amount
    // borrowed, which would be 6.62.
    EXPECT_EQ(stats.interest_percentage, 6.21);
}

TEST(LoanCharts, CarryTheScheduleAndTwentyFourBars)
{
    const LoanChartData twelve = get_chart_data(loan(100000, 12, 12), kToday);
    ASSERT_EQ(twelve.pie_chart_data.size(), 2u);
    EXPECT_EQ(twelve.pie_chart_data[0].first, QStringLiteral("Principal"));
    EXPECT_EQ(twelve.pie_chart_data[1].second, 6618.53);
    ASSERT_EQ(twelve.line_chart_data.size(), 12u);
    // The line follows the total of each payment, so its last point is the slightly smaller final
    // instalment.
    EXPECT_EQ(twelve.line_chart_data[11].value, 8884.85);
    // The first balance is the one after payment 1, not the full amount of the loan.
    EXPECT_EQ(twelve.balance_chart_data[0].value, 92115.12);
    EXPECT_EQ(twelve.balance_chart_data[0].date, QDate(2025, 1, 15));
    ASSERT_EQ(twelve.bar_chart_data.size(), 12u);
    EXPECT_EQ(twelve.bar_chart_data[0].month, QStringLiteral("Jan 2025"));
    EXPECT_EQ(twelve.bar_chart_data[0].principal, 7884.88);
    // The bars stop at 24 months however long the loan is.
    EXPECT_EQ(get_chart_data(loan(100000, 12, 240), kToday).bar_chart_data.size(), 24u);
}

// The fields of one payment and the messages expected for it; dated set to false leaves the
// payment without a date.
struct PaymentCase {
    const char* name;
    qint64 loan_id;
    bool dated;
    double principal, interest, total, balance;
    QStringList errors;
};

void PrintTo(const PaymentCase& c, std::ostream* os) { *os << c.name; }

class LoanPaymentChecks : public ::testing::TestWithParam<PaymentCase> {};

TEST_P(LoanPaymentChecks, ReportInOrder)
{
    const PaymentCase& c = GetParam();
    LoanPayment p;
    p.loan_id = c.loan_id;
    if (c.dated)
        p.payment_date = QDate(2025, 3, 5);
    p.principal_amount = c.principal;
    p.interest_amount = c.interest;
    p.total_payment = c.total;
    p.remaining_balance = c.balance;
    // Compares the whole list, so a missing message, an extra one or a different order fails.
    EXPECT_EQ(validate_loan_payment(p), c.errors);
}

// 800 + 199.99 is 0.01 below the total of 1,000 and passes, while 199.98 leaves a gap of 0.02 and
// fails. In the last case the checks do not stop at the first fault: the parts add up to -3
// against a total of 0, so the sum is reported along with the rest.
INSTANTIATE_TEST_SUITE_P(
    Loans, LoanPaymentChecks,
    ::testing::Values(
        PaymentCase{"passes_within_a_paisa", 1, true, 800, 199.99, 1000, 5, {}},
        PaymentCase{"fails_two_paise_off",
                    1,
                    true,
                    800,
                    199.98,
                    1000,
                    5,
                    {QStringLiteral("Total payment must equal principal + interest amounts")}},
        PaymentCase{"everything_wrong",
                    0,
                    false,
                    -1,
                    -2,
                    0,
                    -3,
                    {QStringLiteral("Valid loan ID is required"), QStringLiteral("Payment date is required"),
                     QStringLiteral("Total payment amount must be greater than 0"),
                     QStringLiteral("Principal amount cannot be negative"),
                     QStringLiteral("Interest amount cannot be negative"),
                     QStringLiteral("Total payment must equal principal + interest amounts"),
                     QStringLiteral("Remaining balance cannot be negative")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
