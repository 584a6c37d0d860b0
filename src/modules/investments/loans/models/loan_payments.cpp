/*
 * Turns a loan's terms and its recorded payments into payment records, and works out the split and
 * the balance around a single payment. Preview and generation share one month-by-month walk that
 * hands each record to a callback; the preview counts them, the generation collects them. A loan
 * whose terms say instalments are already paid is worked back from its outstanding amount in exact
 * fractions. Other loans are walked forward in doubles from the start month or the month after the
 * latest payment. The walks do not check whose payments they get, so callers must pass only those
 * of the loan.
 */
#include "modules/investments/loans/models/loan_payments.h"

#include "core/base/number_format.h"
#include "modules/investments/loans/models/loan_calculations.h"
#include "modules/investments/loans/models/loan_decimal.h"

#include <algorithm>
#include <set>

namespace kestrova::investments {

namespace {

// A missing and an invalid date both come back as a null date, so callers need only one isValid
// test.
QDate day_of(const LoanPayment& p) { return p.payment_date && p.payment_date->isValid() ? *p.payment_date : QDate(); }

// An absent day sorts as the earliest possible one.
bool later(const QDate& a, const QDate& b)
{
    // Two absent days are later than neither one, which keeps this a strict ordering as the sort
    // requires.
    if (!a.isValid())
        return false;
    return !b.isValid() || a > b;
}

// Keyed by year and month, so several payments in one month count once and undated payments not at
// all.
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

// Bounds the forward walk. An instalment that does not cover the interest never lowers the
// balance, so with a distant end day the balance test alone would not stop it soon.
constexpr int kMaxMonths = 1001;

// The state of the forward walk: the unrounded balance still owed and the first day of the month
// to do next.
struct Walk {
    double balance = 0.0;
    QDate cursor;
};

// Where generation begins: the start month with the outstanding amount, or
// the month after the latest payment with its balance.
Walk walk_start(const LoanDetails& loan, const std::vector<LoanPayment>& payments)
{
    // The start date must be set; both public entry points check it before they walk.
    const QDate start = loan.emi_start_date->date();
    Walk walk{loan.outstanding_amount, QDate(start.year(), start.month(), 1)};
    // Only the latest dated payment matters, so a month left unpaid before it is not filled in by
    // the forward walk.
    const LoanPayment* latest = nullptr;
    for (const LoanPayment& p : payments) {
        const QDate d = day_of(p);
        // The last in list order among equal days.
        if (d.isValid() && (!latest || d >= day_of(*latest)))
            latest = &p;
    }
    if (latest) {
        // The recorded balance replaces the loan's outstanding amount even if the payment is dated
        // before the start.
        walk.balance = latest->remaining_balance;
        const QDate d = day_of(*latest);
        // A payment dated before the loan starts does not move generation before it.
        walk.cursor = std::max(walk.cursor, QDate(d.year(), d.month(), 1).addMonths(1));
    }
    return walk;
}

} // namespace

// Undated payments go last, and payments of the same day keep their order in the list.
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

// The balance left by the latest payment of this loan on or before `day`, or the outstanding
// amount if there is none. `exclude_id` leaves out one payment, such as the one being edited; 0
// excludes nothing.
double balance_before_payment(const LoanDetails& loan, const std::vector<LoanPayment>& payments, const QDate& day,
                              qint64 exclude_id)
{
    const LoanPayment* latest = nullptr;
    for (const LoanPayment& p : payments) {
        const QDate d = day_of(p);
        if (p.loan_id != loan.id || (exclude_id != 0 && p.id == exclude_id) || !d.isValid() || d > day)
            continue;
        // The strict comparison keeps the first in list order among equal days, while `walk_start`
        // takes the last.
        if (!latest || d > day_of(*latest))
            latest = &p;
    }
    return latest ? latest->remaining_balance : loan.outstanding_amount;
}

// One month's interest comes off the payment first and the rest is principal: 5000 on a balance of
// 100000 at 12 % is 1000 interest and 4000 principal, leaving 96000. A payment below the interest
// gives no principal and leaves the balance unchanged. Nothing is rounded here.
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

// Builds one record dated on the loan's start day within `month`; a start on the 31st gives 30
// April. The amounts are stored as passed, so callers round them first.
LoanPayment generated_payment(const LoanDetails& loan, const QDate& month, double principal, double interest,
                              double total, double balance)
{
    const QDate start = loan.emi_start_date->date();
    LoanPayment p = new_record<LoanPayment>();
    p.loan_id = loan.id;
    // A start day the month lacks becomes its last day, never a day before the start.
    p.payment_date = QDate(month.year(), month.month(), std::min(start.day(), month.daysInMonth()));
    p.principal_amount = principal;
    p.interest_amount = interest;
    p.total_payment = total;
    p.remaining_balance = balance;
    p.payment_method = QStringLiteral("Auto-Generated");
    p.notes = QStringLiteral("Generated payment record");
    return p;
}

// The walk of the generation; `take` receives each record and returns false to stop.
void walk_months(const LoanDetails& loan, const std::vector<LoanPayment>& payments, const QDate& end_day,
                 const std::function<bool(LoanPayment&&)>& take)
{
    const std::set<std::pair<int, int>> paid = paid_months_of(payments);
    const double rate = loan.interest_rate / 100 / 12;
    const double emi = loan.emi_amount;
    Walk walk = walk_start(loan, payments);
    // The cursor is the first of a month, so the month of `end_day` is included even when its
    // instalment falls later than that day. A balance of 0.01 or less counts as repaid.
    for (int examined = 0; examined < kMaxMonths && walk.cursor <= end_day && walk.balance > 0.01; ++examined) {
        if (!paid.count({walk.cursor.year(), walk.cursor.month()})) {
            double interest = walk.balance * rate;
            // The last instalment is capped at the balance: with 1000 owed at 1 % a month and an
            // EMI of 5000, it is 1000 principal plus 10 interest, and the balance reaches 0.
            double principal = std::min(emi - interest, walk.balance);
            // The EMI is below the interest due, so all of it is recorded as interest and the
            // balance stands still; the unpaid interest is not added. With 1000 due and an EMI of
            // 800, the record shows 800 interest.
            if (principal < 0) {
                principal = 0;
                interest = emi;
            }
            const double total = principal + interest;
            const double balance = std::max(0.0, walk.balance - principal);
            // The unrounded balance is carried on and only the record gets rounded figures, so
            // rounding does not build up over the months.
            walk.balance = balance;
            if (!take(generated_payment(loan, walk.cursor, round_half_even(principal, 2), round_half_even(interest, 2),
                                        round_half_even(total, 2), round_half_even(balance, 2))))
                return;
        }
        walk.cursor = walk.cursor.addMonths(1);
    }
}

// A partly paid loan's outstanding amount is its balance after the instalments
// its terms say are paid: those instalments are worked back from it, exactly,
// so the latest of them leaves the outstanding amount as it is. Each
// instalment k satisfies B(k) = B(k-1) × (1 + m) − EMI.
struct BackwardHistory {
    struct Instalment {
        QDate month;
        double principal = 0, interest = 0, total = 0, balance = 0;
    };
    std::vector<Instalment> instalments; // in date order
    // Set when the history cannot be worked out; `instalments` is then empty.
    QString error;
};

BackwardHistory work_back_from_outstanding(const LoanDetails& loan)
{
    BackwardHistory history;
    const qint64 paid = instalments_paid(loan);
    // The amounts go through their decimal text into fractions, so an EMI of 0.1 is exactly 1/10.
    // Dividing the yearly percentage by 1200 gives the monthly rate: 12 becomes 1/100.
    const mpq_class emi = LoanDecimal::from_double(loan.emi_amount).exact();
    const mpq_class rate = loan.interest_rate > 0
        ? mpq_class(LoanDecimal::from_double(loan.interest_rate).exact() / 1200)
        : mpq_class(0);
    const QDate start = loan.emi_start_date->date();
    mpq_class after = LoanDecimal::from_double(loan.outstanding_amount).exact();
    history.instalments.resize(std::size_t(paid));
    // Runs from the latest instalment to the first, because each earlier balance follows from the
    // later one; storing at k - 1 still leaves the list in date order.
    for (qint64 k = paid; k >= 1; --k) {
        // The formula above solved for B(k-1). With 10000 left, an EMI of 1110 and a rate of
        // 1/100, the balance before was 11110 / 1.01 = 11000, so the interest was 110 and the
        // principal 1000.
        const mpq_class before = (after + emi) / (1 + rate);
        const double interest = rupees_half_up(before * rate);
        const double total = rupees_half_up(emi);
        const double principal = rupees_half_up(mpq_class(emi - before * rate));
        // Negative principal means the balance would have grown in that month. The whole history
        // is then given up, not just this instalment. The test follows rounding, so a shortfall
        // under half a paisa counts as zero.
        if (principal < 0) {
            history.error = QStringLiteral("The EMI of %1 does not cover the interest of %2 due in instalment %3, so the "
                                           "payments before the outstanding amount cannot be worked out")
                                .arg(format_money(loan.emi_amount), format_money(interest))
                                .arg(k);
            history.instalments.clear();
            return history;
        }
        // The interest is what rounding leaves of the instalment, so each record adds up exactly.
        history.instalments[std::size_t(k - 1)] = {QDate(start.year(), start.month(), 1).addMonths(int(k - 1)),
                                                   principal, round_half_even(total - principal, 2), total,
                                                   rupees_half_up(after)};
        // Carried on as an exact fraction; only the stored figures are rounded.
        after = before;
    }
    return history;
}

// The instalments worked back from the outstanding amount, in the months up to
// `end_day` that have no payment yet; never past the outstanding amount.
QString walk_back(const LoanDetails& loan, const std::vector<LoanPayment>& payments, const QDate& end_day,
                  const std::function<bool(LoanPayment&&)>& take)
{
    // The whole history is worked out before any record is handed over, so an error never follows
    // a partial run.
    const BackwardHistory history = work_back_from_outstanding(loan);
    if (!history.error.isEmpty())
        return history.error;
    const std::set<std::pair<int, int>> paid = paid_months_of(payments);
    for (const auto& i : history.instalments) {
        // The list is in date order, so no later instalment can qualify either.
        if (i.month > end_day)
            break;
        // Skipping a paid month does not change the others, since their figures come from the
        // loan's terms and not from the payments.
        if (paid.count({i.month.year(), i.month.month()}))
            continue;
        if (!take(generated_payment(loan, i.month, i.principal, i.interest, i.total, i.balance)))
            break;
    }
    return {};
}

// One walk for the preview and the generation.
QString generation_walk(const LoanDetails& loan, const std::vector<LoanPayment>& payments, const QDate& end_day,
                        const std::function<bool(LoanPayment&&)>& take)
{
    // Returns an error text, empty on success; only the walk back can fail.
    if (instalments_paid(loan) > 0)
        return walk_back(loan, payments, end_day, take);
    walk_months(loan, payments, end_day, take);
    return {};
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
    // Compares full days, so an end day in the start month but before the start day also ends
    // here, although the walk itself goes by months.
    if (end_day < start) {
        preview.state = GenerationPreview::State::EndBeforeStart;
        return preview;
    }
    if (loan.emi_amount <= 0)
        return preview; // nothing to generate without an instalment
    // Builds the same records as the generation but keeps only their count and the first and last
    // dates.
    generation_walk(loan, payments, end_day, [&](LoanPayment&& p) {
        if (preview.count == 0)
            preview.start_month = *p.payment_date; // generation begins after the latest payment
        preview.last_month = *p.payment_date;
        ++preview.count;
        return true;
    });
    return preview;
}

// Returns the new records without adding them to `payments`. `step`, if given, receives the number
// made so far and returns false to stop.
GenerationResult generate_payments_to_date(const LoanDetails& loan, const std::vector<LoanPayment>& payments,
                                           const QDate& end_day, const std::function<bool(int)>& step)
{
    GenerationResult result;
    if (!loan.emi_start_date || loan.emi_amount == 0) {
        result.error = QStringLiteral("Loan EMI start date and amount must be set");
        return result;
    }
    result.error = generation_walk(loan, payments, end_day, [&](LoanPayment&& p) {
        // The record is added before `step` is asked, so stopping keeps it and all before it, and
        // leaves the error empty.
        result.made.push_back(std::move(p));
        return !step || step(int(result.made.size()));
    });
    if (!result.error.isEmpty())
        result.made.clear();
    return result;
}

} // namespace kestrova::investments
