#include "modules/investments/loans/models/loan_payments.h"

#include "core/base/number_format.h"
#include "modules/investments/loans/models/loan_calculations.h"

#include <algorithm>
#include <set>

namespace kestrova::investments {

namespace {

QDate day_of(const LoanPayment& p) { return p.payment_date && p.payment_date->isValid() ? *p.payment_date : QDate(); }

// An absent day sorts as the earliest possible one.
bool later(const QDate& a, const QDate& b)
{
    if (!a.isValid())
        return false;
    return !b.isValid() || a > b;
}

std::set<std::pair<int, int>> paid_months_of(const std::vector<LoanPayment>& payments)
{
    std::set<std::pair<int, int>> months;
    for (const LoanPayment& p : payments) {
        const QDate d = day_of(p);
        if (d.isValid())
            months.insert({d.year(), d.month()});
    }
    return months;
}

constexpr int kMaxMonths = 1001;

struct Walk {
    double balance = 0.0;
    QDate cursor;
};

// Where generation begins: the start month with the outstanding amount, or
// the month after the latest payment with its balance.
Walk walk_start(const LoanDetails& loan, const std::vector<LoanPayment>& payments)
{
    const QDate start = loan.emi_start_date->date();
    Walk walk{loan.outstanding_amount, QDate(start.year(), start.month(), 1)};
    const LoanPayment* latest = nullptr;
    for (const LoanPayment& p : payments) {
        const QDate d = day_of(p);
        // The last in list order among equal days.
        if (d.isValid() && (!latest || d >= day_of(*latest)))
            latest = &p;
    }
    if (latest) {
        walk.balance = latest->remaining_balance;
        const QDate d = day_of(*latest);
        // A payment dated before the loan starts does not move generation before it.
        walk.cursor = std::max(walk.cursor, QDate(d.year(), d.month(), 1).addMonths(1));
    }
    return walk;
}

} // namespace

void sort_payments_newest_first(std::vector<LoanPayment>& payments)
{
    std::stable_sort(payments.begin(), payments.end(),
                     [](const LoanPayment& a, const LoanPayment& b) { return later(day_of(a), day_of(b)); });
}

std::vector<LoanPayment> payments_of_loan(const LoanDetails& loan, const std::vector<LoanPayment>& all)
{
    std::vector<LoanPayment> own;
    std::copy_if(all.begin(), all.end(), std::back_inserter(own),
                 [&](const LoanPayment& p) { return p.loan_id == loan.id; });
    return own;
}

double balance_before_payment(const LoanDetails& loan, const std::vector<LoanPayment>& payments, const QDate& day,
                              qint64 exclude_id)
{
    const LoanPayment* latest = nullptr;
    for (const LoanPayment& p : payments) {
        const QDate d = day_of(p);
        if (p.loan_id != loan.id || (exclude_id != 0 && p.id == exclude_id) || !d.isValid() || d > day)
            continue;
        if (!latest || d > day_of(*latest))
            latest = &p;
    }
    return latest ? latest->remaining_balance : loan.outstanding_amount;
}

PaymentSplit split_payment(double balance, double annual_rate_percent, double total)
{
    PaymentSplit split;
    split.interest = balance * annual_rate_percent / 100 / 12;
    split.principal = std::max(0.0, total - split.interest);
    split.remaining_balance = std::max(0.0, balance - split.principal);
    return split;
}

QDate month_end(const QDate& month) { return QDate(month.year(), month.month(), month.daysInMonth()); }

namespace {

// The walk of the generation; `take` receives each record and returns false to stop.
void walk_months(const LoanDetails& loan, const std::vector<LoanPayment>& payments, const QDate& end_day,
                 const std::function<bool(LoanPayment&&)>& take)
{
    const QDate start = loan.emi_start_date->date();
    const std::set<std::pair<int, int>> paid = paid_months_of(payments);
    const double rate = loan.interest_rate / 100 / 12;
    const double emi = loan.emi_amount;
    Walk walk = walk_start(loan, payments);
    for (int examined = 0; examined < kMaxMonths && walk.cursor <= end_day && walk.balance > 0.01; ++examined) {
        if (!paid.count({walk.cursor.year(), walk.cursor.month()})) {
            double interest = walk.balance * rate;
            double principal = std::min(emi - interest, walk.balance);
            if (principal < 0) {
                principal = 0;
                interest = emi;
            }
            const double total = principal + interest;
            const double balance = std::max(0.0, walk.balance - principal);
            LoanPayment p = new_record<LoanPayment>();
            p.loan_id = loan.id;
            // A start day the month lacks becomes its last day, never a day before the start.
            p.payment_date = QDate(walk.cursor.year(), walk.cursor.month(),
                                   std::min(start.day(), walk.cursor.daysInMonth()));
            p.principal_amount = round_half_even(principal, 2);
            p.interest_amount = round_half_even(interest, 2);
            p.total_payment = round_half_even(total, 2);
            p.remaining_balance = round_half_even(balance, 2);
            p.payment_method = QStringLiteral("Auto-Generated");
            p.notes = QStringLiteral("Generated payment record");
            walk.balance = balance;
            if (!take(std::move(p)))
                return;
        }
        walk.cursor = walk.cursor.addMonths(1);
    }
}

} // namespace

GenerationPreview preview_generation(const LoanDetails& loan, const std::vector<LoanPayment>& payments,
                                     const QDate& end_day)
{
    GenerationPreview preview;
    preview.paid_months = int(paid_months_of(payments).size());
    preview.end_month = end_day;
    if (!loan.emi_start_date) {
        preview.state = GenerationPreview::State::NoStartDate;
        return preview;
    }
    const QDate start = loan.emi_start_date->date();
    preview.start_month = start;
    if (end_day < start) {
        preview.state = GenerationPreview::State::EndBeforeStart;
        return preview;
    }
    if (loan.emi_amount <= 0)
        return preview; // nothing to generate without an instalment
    walk_months(loan, payments, end_day, [&](LoanPayment&& p) {
        if (preview.count == 0)
            preview.start_month = *p.payment_date; // generation begins after the latest payment
        ++preview.count;
        return true;
    });
    return preview;
}

GenerationResult generate_payments_to_date(const LoanDetails& loan, const std::vector<LoanPayment>& payments,
                                           const QDate& end_day, const std::function<bool(int)>& step)
{
    GenerationResult result;
    if (!loan.emi_start_date || loan.emi_amount == 0) {
        result.error = QStringLiteral("Loan EMI start date and amount must be set");
        return result;
    }
    walk_months(loan, payments, end_day, [&](LoanPayment&& p) {
        result.made.push_back(std::move(p));
        return !step || step(int(result.made.size()));
    });
    return result;
}

} // namespace kestrova::investments
