/*
 * Works out loan instalments and repayment schedules, and derives checks, summary figures and
 * chart data from them. generate_amortization_schedule is the centre: it takes its term and
 * instalment from the small helpers above it, runs the balance down in LoanDecimal and stores rows
 * rounded to cents. The summary and the charts build their schedule through it, while
 * validate_amortization_schedule takes a finished one and measures it against the same loan. The
 * functions keep no shared state, so the results follow from the arguments alone.
 */
#include "modules/investments/loans/models/loan_calculations.h"

#include "core/base/number_format.h"
#include "modules/investments/loans/models/loan_decimal.h"

#include <QLocale>

#include <cmath>

namespace kestrova::investments {

// Uses the annuity formula P × r × g / (g − 1), with r the monthly rate and g = (1 + r)^months.
// For 100000 at 12% over 12 months, r is 0.01 and g about 1.1268, which gives 8884.88. A principal
// or term of zero or less gives 0.
double calculate_emi(double principal, double annual_rate_percent, qint64 months)
{
    if (principal <= 0 || months <= 0)
        return 0.0;
    const double r = annual_rate_percent / 100 / 12;
    // Without interest g would be 1 and the formula would divide by zero, so the principal is
    // split evenly. This result is not rounded.
    if (r == 0)
        return principal / double(months);
    const double growth = std::pow(1 + r, double(months));
    return round_half_even(principal * r * growth / (growth - 1), 2);
}

// Counts the instalments already behind the loan: a tenure of 60 with 48 remaining gives 12. A
// remaining period that is zero, negative or not below the tenure counts as nothing paid.
qint64 instalments_paid(const LoanDetails& loan)
{
    const qint64 remaining = loan.remaining_period_months;
    return remaining > 0 && remaining < loan.net_tenure ? loan.net_tenure - remaining : 0;
}

// Gives the number of instalments still owed: 48 in the case of 60 with 12 paid, or the full
// tenure when none counts as paid. For a positive tenure it is at least 1.
qint64 schedule_term(const LoanDetails& loan)
{
    return loan.net_tenure - instalments_paid(loan);
}

double calculate_emi(const LoanDetails& loan)
{
    return calculate_emi(loan.outstanding_amount, loan.interest_rate, schedule_term(loan));
}

// An instalment entered on the loan wins over the calculated one, so it may be too small to cover
// the interest or large enough to end the loan early.
double schedule_instalment(const LoanDetails& loan)
{
    return loan.emi_amount > 0 ? loan.emi_amount : calculate_emi(loan);
}

QDate add_months_to_date(const QDate& start, int months)
{
    // Months are counted from year 0 so that a carry into the next year needs no special case:
    // January 2024 plus 1 is 24289, which divides back into year 2024 and month 2.
    const int total = start.year() * 12 + (start.month() - 1) + months;
    const int year = total / 12;
    const int month = total % 12 + 1;
    const QDate first(year, month, 1);
    // The day is capped at the month's length, so 31 January 2024 plus one month is 29 February.
    // The schedule counts from the start date each time, so March returns to the 31st.
    return QDate(year, month, std::min(start.day(), first.daysInMonth()));
}

AmortizationSchedule generate_amortization_schedule(const LoanDetails& loan, const QDate& today)
{
    AmortizationSchedule rows;
    if (loan.outstanding_amount <= 0 || loan.net_tenure <= 0)
        return rows;
    const double instalment = schedule_instalment(loan);
    // Leaving here and above with no rows means that the term is at least 1 further down, so the
    // loop adds at least one row and rows.back() is valid.
    if (instalment <= 0)
        return rows;

    const LoanDecimal zero;
    const LoanDecimal principal_start = LoanDecimal::from_double(loan.outstanding_amount);
    LoanDecimal balance = principal_start;
    const LoanDecimal emi = LoanDecimal::from_double(instalment);
    const LoanDecimal monthly_rate = loan.interest_rate > 0
        ? LoanDecimal::from_double(loan.interest_rate) / LoanDecimal::from_int(100) / LoanDecimal::from_int(12)
        : zero;
    // The outstanding amount of a partly paid loan is owed over its remaining
    // instalments, which continue the loan's numbering and calendar.
    const qint64 paid = instalments_paid(loan);
    const QDate start = loan.emi_start_date ? loan.emi_start_date->date() : today;
    const qint64 tenure = schedule_term(loan);
    // The cap limits the memory reserved up front for a very long tenure; it does not limit the
    // number of rows.
    rows.reserve(std::size_t(std::min<qint64>(tenure, 100000)));

    LoanDecimal principal_sum;
    for (qint64 k = 1; k <= tenure; ++k) {
        LoanDecimal interest = balance * monthly_rate;
        LoanDecimal principal, total;
        // The last instalment clears whatever is still owed, so it can differ from the regular
        // one, and by far if earlier months repaid little.
        if (k == tenure) {
            principal = balance;
            total = principal + interest;
            balance = zero;
        } else {
            principal = emi - interest;
            // The instalment does not even cover the interest. With 100000 owed at 2% a month and
            // an instalment of 1500, the interest is 2000, so the row shows 1500 of interest, no
            // principal and an unchanged balance.
            if (principal.sign() < 0) {
                principal = zero;
                interest = emi;
            }
            // The instalment is more than what is left, so the row pays just the balance plus its
            // interest and the loop ends before the full term.
            if (principal > balance) {
                principal = balance;
                total = principal + interest;
                balance = zero;
            } else {
                total = emi;
                balance = balance - principal;
            }
        }
        const LoanDecimal shown_principal = principal.cents_half_up();
        principal_sum = principal_sum + shown_principal;
        // Numbers and dates continue after the paid instalments: with 12 paid, the first row is
        // payment 13, dated 12 months after the start. Only the stored figures are rounded; the
        // balance carried to the next month keeps its precision.
        rows.push_back(AmortizationRow{int(paid + k), add_months_to_date(start, int(paid + k - 1)), shown_principal.to_double(),
                                       interest.cents_half_up().to_double(), total.cents_half_up().to_double(),
                                       balance.cents_half_up().to_double()});
        if (balance <= zero)
            break;
    }

    AmortizationRow& last = rows.back();
    // Set outright because validate_amortization_schedule compares the final balance with exactly
    // 0.0.
    last.remaining_balance = 0.0;
    // Rounding each row's principal to cents drifts; the last row takes it up
    // so the principals sum to the loan amount.
    const LoanDecimal drift = principal_start - principal_sum;
    if (!drift.is_zero()) {
        // If the rounded principals add up to 99.99 for a loan of 100, the last row gets 0.01
        // more. The total moves by the same amount, so it stays in step with the principal.
        const double adjustment = drift.cents_half_up().to_double();
        last.principal_amount = round_half_even(last.principal_amount + adjustment, 2);
        last.total_payment = round_half_even(last.total_payment + adjustment, 2);
    }
    return rows;
}

// Collects every problem it finds instead of stopping at the first; an empty schedule is the
// exception, as there is nothing further to check. The totals are filled in even when there are
// errors.
ScheduleCheck validate_amortization_schedule(const LoanDetails& loan, const AmortizationSchedule& schedule)
{
    ScheduleCheck check;
    if (schedule.empty()) {
        check.errors << QStringLiteral("Empty schedule");
        return check;
    }
    double principal_sum = 0, interest_sum = 0;
    for (const AmortizationRow& row : schedule) {
        principal_sum += row.principal_amount;
        interest_sum += row.interest_amount;
    }
    const double final_balance = schedule.back().remaining_balance;
    if (final_balance != 0.0)
        check.errors << QStringLiteral("Final balance is not zero: ") + format_money_plain(final_balance);
    // The margin of 0.1 leaves room for small differences from adding cents as doubles.
    if (std::fabs(principal_sum - loan.outstanding_amount) > 0.1)
        check.errors << QStringLiteral("Principal sum mismatch: Expected ") + format_money_plain(loan.outstanding_amount)
                + QStringLiteral(", Got ") + format_money_plain(principal_sum);
    // The schedule repays the outstanding amount: its rows are counted against
    // the instalments that amount is owed over, remaining with remaining.
    if (qint64(schedule.size()) != schedule_term(loan))
        check.errors << QStringLiteral("Payment count mismatch: Expected %1, Got %2")
                            .arg(schedule_term(loan))
                            .arg(schedule.size());
    for (const AmortizationRow& row : schedule) {
        const QString number = QString::number(row.payment_number);
        if (row.principal_amount < 0)
            check.errors << QStringLiteral("Negative principal in payment ") + number + QStringLiteral(": ")
                    + format_money_plain(row.principal_amount);
        if (row.interest_amount < 0)
            check.errors << QStringLiteral("Negative interest in payment ") + number + QStringLiteral(": ")
                    + format_money_plain(row.interest_amount);
        if (row.remaining_balance < 0)
            check.errors << QStringLiteral("Negative balance in payment ") + number + QStringLiteral(": ")
                    + format_money_plain(row.remaining_balance);
    }
    // A month whose interest exceeds the instalment is shown as all interest
    // with the balance kept, so the interest the payment leaves unpaid appears
    // nowhere in the rows: the schedule cannot be trusted and says so.
    if (loan.interest_rate > 0) {
        const double monthly_rate = loan.interest_rate / 100 / 12;
        double balance_before = loan.outstanding_amount;
        int short_months = 0;
        const AmortizationRow* first_short = nullptr;
        double first_due = 0;
        // The last row is skipped because it pays its month's interest in full along with the
        // balance. A schedule of one row therefore never reaches this check.
        for (std::size_t i = 0; i + 1 < schedule.size(); ++i) {
            const AmortizationRow& row = schedule[i];
            // The interest due is rebuilt from the balance shown in the row before, starting from
            // the outstanding amount. With 100000 owed at 2% a month, 2000 is due; a row showing
            // 1500 counts as short.
            const double due = balance_before * monthly_rate;
            if (due - row.interest_amount > 0.01) { // beyond the rows' rounding to cents
                if (!first_short) {
                    first_short = &row;
                    first_due = due;
                }
                ++short_months;
            }
            balance_before = row.remaining_balance;
        }
        if (first_short)
            check.errors << QStringLiteral("Payment does not cover the interest: EMI ")
                    + format_money(schedule_instalment(loan)) + QStringLiteral(" is below the interest of ")
                    + format_money(first_due) + QStringLiteral(" due in payment %1; %2 of %3 payments leave interest unpaid")
                                                    .arg(first_short->payment_number)
                                                    .arg(short_months)
                                                    .arg(schedule.size());
    }
    check.valid = check.errors.isEmpty();
    check.total_principal = principal_sum;
    check.total_interest = interest_sum;
    check.total_payments = int(schedule.size());
    return check;
}

namespace {

LoanSummaryStats summary_of(const AmortizationSchedule& schedule)
{
    LoanSummaryStats stats;
    if (schedule.empty())
        return stats;
    double interest = 0, principal = 0;
    for (const AmortizationRow& row : schedule) {
        interest += row.interest_amount;
        principal += row.principal_amount;
    }
    const double payable = interest + principal;
    stats.total_payments = int(schedule.size());
    stats.total_interest = round_half_even(interest, 2);
    stats.total_principal = round_half_even(principal, 2);
    stats.total_amount_payable = round_half_even(payable, 2);
    // The average is taken from the rounded total and over the rows actually made, not over the
    // loan's tenure.
    stats.average_monthly_interest = round_half_even(stats.total_interest / double(schedule.size()), 2);
    // This is the interest's share of everything paid, not of the principal: 25 of interest on 100
    // of principal gives 25 / 125, or 20%.
    stats.interest_percentage = stats.total_amount_payable != 0
        ? round_half_even(stats.total_interest / stats.total_amount_payable * 100, 2)
        : 0.0;
    return stats;
}

} // namespace

LoanSummaryStats get_loan_summary_stats(const LoanDetails& loan, const QDate& today)
{
    return summary_of(generate_amortization_schedule(loan, today));
}

LoanChartData get_chart_data(const LoanDetails& loan, const QDate& today)
{
    LoanChartData data;
    const AmortizationSchedule schedule = generate_amortization_schedule(loan, today);
    if (schedule.empty())
        return data;
    // The summary generates the schedule a second time from the same loan and date, so its totals
    // agree with the rows used below.
    const LoanSummaryStats stats = get_loan_summary_stats(loan, today);
    data.pie_chart_data = {{QStringLiteral("Principal"), stats.total_principal},
                           {QStringLiteral("Interest"), stats.total_interest}};
    data.line_chart_data.reserve(schedule.size());
    data.balance_chart_data.reserve(schedule.size());
    for (const AmortizationRow& row : schedule) {
        data.line_chart_data.push_back({row.payment_date, row.total_payment});
        data.balance_chart_data.push_back({row.payment_date, row.remaining_balance});
    }
    // The English locale keeps the month labels the same whatever the system language is.
    const QLocale english(QLocale::English);
    // The bars cover at most the first 24 payments, while the line and balance series hold the
    // whole schedule.
    for (std::size_t i = 0; i < std::min<std::size_t>(24, schedule.size()); ++i) {
        const AmortizationRow& row = schedule[i];
        data.bar_chart_data.push_back(
            {english.toString(row.payment_date, QStringLiteral("MMM yyyy")), row.principal_amount, row.interest_amount});
    }
    return data;
}

// Replaces pairs of dots, slashes, backslashes and control characters with underscores, so a loan
// name cannot add folders to a path: "a/../b" becomes "a___b". A single dot is kept, and an empty
// name stays empty.
QString loan_file_stem(const QString& loan_name)
{
    QString stem = loan_name;
    stem.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar& c : stem)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    return stem;
}

// Gathers the messages for all failed rules, so they can be shown together; an empty list means
// the payment passed.
QStringList validate_loan_payment(const LoanPayment& payment)
{
    QStringList errors;
    if (payment.loan_id <= 0)
        errors << QStringLiteral("Valid loan ID is required");
    if (!payment.payment_date || !payment.payment_date->isValid())
        errors << QStringLiteral("Payment date is required");
    if (payment.total_payment <= 0)
        errors << QStringLiteral("Total payment amount must be greater than 0");
    if (payment.principal_amount < 0)
        errors << QStringLiteral("Principal amount cannot be negative");
    if (payment.interest_amount < 0)
        errors << QStringLiteral("Interest amount cannot be negative");
    // Allows a cent for rounding: a total of 1000 passes with 900 and 99.995, but not with 900 and
    // 99.95.
    if (std::fabs(payment.total_payment - (payment.principal_amount + payment.interest_amount)) > 0.01)
        errors << QStringLiteral("Total payment must equal principal + interest amounts");
    if (payment.remaining_balance < 0)
        errors << QStringLiteral("Remaining balance cannot be negative");
    return errors;
}

} // namespace kestrova::investments
