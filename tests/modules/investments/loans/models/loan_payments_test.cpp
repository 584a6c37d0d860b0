/*
 * Pins down the loan payment functions with exact numbers: sorting a list, finding the balance
 * before a payment, splitting an instalment, and previewing or generating the monthly records up
 * to an end date. The tests build their input with loan() and payment(), whose loan ids match by
 * default, and they share no state. Many loans are 100,000 at 12 %, so a month's interest is 1 %
 * of the balance and can be checked by hand.
 */
#include "modules/investments/loans/models/loan_payments.h"

#include <gtest/gtest.h>

using namespace kestrova::investments;

namespace {

LoanDetails loan(double principal, double rate, double emi, QDate start)
{
    LoanDetails l;
    l.id = 42;
    l.loan_name = QStringLiteral("Car");
    l.outstanding_amount = principal;
    l.interest_rate = rate;
    l.emi_amount = emi;
    l.net_tenure = 12;
    // An invalid start leaves emi_start_date empty, which is how the tests ask for a loan without
    // a start date.
    if (start.isValid())
        l.emi_start_date = Stamp::from(start);
    return l;
}

LoanPayment payment(qint64 id, QDate day, double balance, qint64 loan_id = 42)
{
    LoanPayment p;
    p.id = id;
    p.loan_id = loan_id;
    p.payment_date = day;
    p.remaining_balance = balance;
    // No expected value below depends on these two amounts; the tests vary only id, loan, date and
    // balance.
    p.total_payment = 100;
    p.principal_amount = 100;
    return p;
}

std::vector<QDate> days_of(const std::vector<LoanPayment>& payments)
{
    std::vector<QDate> days;
    // Dereferences the optional date, so the list must hold dated payments only.
    for (const LoanPayment& p : payments)
        days.push_back(*p.payment_date);
    return days;
}

TEST(LoanPaymentOrder, NewestFirstWithTiesInListOrder)
{
    std::vector<LoanPayment> list{payment(1, QDate(2024, 1, 5), 10), payment(2, QDate(2024, 3, 5), 20),
                                  payment(3, QDate(2024, 3, 5), 30), payment(4, QDate(2024, 2, 5), 40)};
    // payment() stores an invalid QDate in the optional; the reset makes it truly empty, and such
    // a payment must stay behind the dated ones.
    list.push_back(payment(5, QDate(), 50));
    list.back().payment_date.reset();
    sort_payments_newest_first(list);
    std::vector<qint64> ids;
    for (const LoanPayment& p : list)
        ids.push_back(p.id);
    // Payments 2 and 3 share 5 March and keep their list order, so ties must not be reordered by
    // the sort.
    EXPECT_EQ(ids, (std::vector<qint64>{2, 3, 4, 1, 5}));
}

TEST(LoanPaymentBalance, UsesTheLatestOtherPaymentOnOrBeforeTheDay)
{
    const LoanDetails l = loan(100000, 12, 8884.88, QDate(2024, 1, 15));
    const std::vector<LoanPayment> list{payment(1, QDate(2024, 1, 15), 92115.12), payment(2, QDate(2024, 2, 15), 84151.39),
                                        payment(3, QDate(2024, 2, 15), 84000.00), payment(4, QDate(2024, 2, 20), 1, 7)};
    // Nothing is paid by 10 January, so the outstanding amount itself is the balance; by 31
    // January payment 1 has replaced it.
    EXPECT_EQ(balance_before_payment(l, list, QDate(2024, 1, 10), 0), 100000.0);
    EXPECT_EQ(balance_before_payment(l, list, QDate(2024, 1, 31), 0), 92115.12);
    // Equal days: the first in list order; other loans' payments do not count.
    EXPECT_EQ(balance_before_payment(l, list, QDate(2024, 3, 1), 0), 84151.39);
    // Editing payment 2 itself: it is not its own balance before.
    EXPECT_EQ(balance_before_payment(l, list, QDate(2024, 2, 15), 2), 84000.00);
    EXPECT_EQ(balance_before_payment(l, {}, QDate(2024, 2, 15), 0), 100000.0);
}

TEST(LoanPaymentSplit, OneMonthsInterestThenPrincipal)
{
    // Interest is 100,000 * 12 % / 12 = 1,000; the other 7,884.88 of the instalment is principal
    // and leaves 92,115.12.
    const PaymentSplit split = split_payment(100000, 12, 8884.88);
    EXPECT_DOUBLE_EQ(split.interest, 1000.0);
    EXPECT_DOUBLE_EQ(split.principal, 7884.88);
    EXPECT_DOUBLE_EQ(split.remaining_balance, 92115.12);
    // An instalment of 500 does not cover the 1,000 of interest: principal stops at zero instead
    // of going negative, and the balance does not grow.
    const PaymentSplit small = split_payment(100000, 12, 500);
    EXPECT_EQ(small.principal, 0.0);
    EXPECT_EQ(small.remaining_balance, 100000.0);
}

TEST(LoanPaymentGeneration, MonthEndStartKeepsTheMonthsLastDay)
{
    const LoanDetails l = loan(100000, 12, 34002.21, QDate(2024, 1, 31));
    // Each due date is worked out from the start day, 31: February is cut to the 29th, yet March
    // returns to the 31st. Stepping from the previous record would give 29 March.
    const GenerationResult result = generate_payments_to_date(l, {}, QDate(2024, 3, 31));
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(days_of(result.made), (std::vector<QDate>{QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 3, 31)}));
    const LoanPayment& first = result.made.front();
    EXPECT_EQ(first.loan_id, 42);
    EXPECT_EQ(first.interest_amount, 1000.0);
    EXPECT_EQ(first.principal_amount, 33002.21);
    EXPECT_EQ(first.remaining_balance, 66997.79);
    EXPECT_EQ(first.payment_method, QStringLiteral("Auto-Generated"));
    EXPECT_EQ(first.notes, QStringLiteral("Generated payment record"));
    EXPECT_EQ(result.made.back().remaining_balance, 0.0);
}

TEST(LoanPaymentGeneration, PreviewCountsWhatGenerateMakes)
{
    const LoanDetails l = loan(100000, 12, 8884.88, QDate(2024, 1, 15));
    const std::vector<LoanPayment> list{payment(1, QDate(2024, 3, 15), 90000)};
    const GenerationPreview preview = preview_generation(l, list, month_end(QDate(2024, 6, 1)));
    EXPECT_EQ(preview.state, GenerationPreview::State::Ready);
    // The latest payment is on 15 March, so records start on 15 April and run to 15 June. January
    // and February have no payment either, but gaps before the latest one are not filled.
    EXPECT_EQ(preview.count, 3);
    EXPECT_EQ(preview.paid_months, 1);
    EXPECT_EQ(preview.start_month, QDate(2024, 4, 15));
    const GenerationResult result = generate_payments_to_date(l, list, QDate(2024, 6, 30));
    // Fatal on a wrong size, because front() and back() below need a non-empty vector.
    ASSERT_EQ(result.made.size(), 3u);
    EXPECT_EQ(*result.made.front().payment_date, QDate(2024, 4, 15));
    EXPECT_EQ(result.made.front().interest_amount, 900.0); // from the March balance
    EXPECT_EQ(*result.made.back().payment_date, QDate(2024, 6, 15));
}

TEST(LoanPaymentGeneration, TheLastOfTiesOnTheLatestDaySetsTheBalance)
{
    const LoanDetails l = loan(100000, 12, 8884.88, QDate(2024, 1, 15));
    const std::vector<LoanPayment> list{payment(1, QDate(2024, 2, 15), 50000), payment(2, QDate(2024, 2, 15), 40000)};
    const GenerationResult result = generate_payments_to_date(l, list, QDate(2024, 3, 31));
    ASSERT_EQ(result.made.size(), 1u);
    // 1 % of 40,000, the balance of payment 2; payment 1 would give 500. This is the opposite tie
    // rule to balance_before_payment, which takes the first in list order.
    EXPECT_EQ(result.made[0].interest_amount, 400.0);
}

TEST(LoanPaymentGeneration, EmiBelowInterestKeepsTheBalance)
{
    const LoanDetails l = loan(100000, 12, 500, QDate(2024, 1, 10));
    const GenerationResult result = generate_payments_to_date(l, {}, QDate(2024, 4, 30));
    ASSERT_EQ(result.made.size(), 4u);
    for (const LoanPayment& p : result.made) {
        EXPECT_EQ(p.principal_amount, 0.0);
        // The month's interest is 1,000, but the record holds only the 500 actually paid, so
        // interest and principal still add up to the instalment.
        EXPECT_EQ(p.interest_amount, 500.0);
        EXPECT_EQ(p.remaining_balance, 100000.0);
    }
}

TEST(LoanPaymentGeneration, StopsAtAPaisaOfBalanceAndWhenTold)
{
    const LoanDetails l = loan(20000, 12, 10200, QDate(2024, 1, 10));
    const GenerationResult paid_off = generate_payments_to_date(l, {}, QDate(2030, 12, 31));
    // The first instalment pays 200 interest and 10,000 principal. The second owes 100 interest,
    // and its principal is held to the 10,000 left instead of 10,100, so nothing follows although
    // the end date is years away.
    ASSERT_EQ(paid_off.made.size(), 2u);
    EXPECT_EQ(paid_off.made.back().remaining_balance, 0.0);
    EXPECT_EQ(preview_generation(l, {}, QDate(2030, 12, 31)).count, 2);

    // This balance never falls, so only the callback can end the run early. It receives the number
    // of records made; returning false at 5 stops the run and keeps those five.
    const LoanDetails slow = loan(100000, 12, 500, QDate(2024, 1, 10));
    const GenerationResult stopped = generate_payments_to_date(slow, {}, QDate(2030, 12, 31), [](int made) {
        return made < 5;
    });
    EXPECT_EQ(stopped.made.size(), 5u);
}

TEST(LoanPaymentGeneration, RefusesWithoutStartOrEmiAndBeforeTheStart)
{
    EXPECT_EQ(generate_payments_to_date(loan(1000, 12, 0, QDate(2024, 1, 1)), {}, QDate(2024, 6, 30)).error,
              QStringLiteral("Loan EMI start date and amount must be set"));
    EXPECT_FALSE(generate_payments_to_date(loan(1000, 12, 100, QDate()), {}, QDate(2024, 6, 30)).error.isEmpty());
    EXPECT_EQ(preview_generation(loan(1000, 12, 100, QDate()), {}, QDate(2024, 6, 30)).state,
              GenerationPreview::State::NoStartDate);
    // The first instalment is due on 1 July, one day after the end date.
    EXPECT_EQ(preview_generation(loan(1000, 12, 100, QDate(2024, 7, 1)), {}, QDate(2024, 6, 30)).state,
              GenerationPreview::State::EndBeforeStart);
    // A stray payment dated before the start does not pull records before it.
    const GenerationResult result = generate_payments_to_date(loan(1000, 0, 100, QDate(2024, 5, 20)),
                                                              {payment(1, QDate(2023, 2, 1), 1000)}, QDate(2024, 6, 30));
    EXPECT_EQ(days_of(result.made), (std::vector<QDate>{QDate(2024, 5, 20), QDate(2024, 6, 20)}));
}

} // namespace
