#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Payment history of one loan: ordering, the balance before a payment, the
// amount split of a new payment and the month-by-month generation.
namespace kestrova::investments {

// Newest first by payment day; a payment without a day counts as the
// earliest; equal days keep their order.
void sort_payments_newest_first(std::vector<LoanPayment>& payments);

// The payments of `loan` among `all`, in file order.
std::vector<LoanPayment> payments_of_loan(const LoanDetails& loan, const std::vector<LoanPayment>& all);

// The remaining balance of the loan's latest payment other than `exclude_id`
// dated on or before `day` (the first in list order among equal days), else
// the loan's outstanding amount.
double balance_before_payment(const LoanDetails& loan, const std::vector<LoanPayment>& payments, const QDate& day,
                              qint64 exclude_id);

struct PaymentSplit {
    double interest = 0.0;
    double principal = 0.0;
    double remaining_balance = 0.0;
};
// One month's interest on `balance`; the rest of `total` repays principal.
PaymentSplit split_payment(double balance, double annual_rate_percent, double total);

struct GenerationPreview {
    enum class State { NoStartDate, EndBeforeStart, Ready };
    State state = State::Ready;
    int count = 0;       // records Generate would make
    int paid_months = 0; // distinct months that already have a payment
    QDate start_month, end_month; // the first month made (the loan's start when none), the last allowed
    QDate last_month;             // the last month made: before end_month when the walk stops earlier
};

// The last day of the month of `month`.
QDate month_end(const QDate& month);

// What a generation up to `end_day` would make, counted by the same walk.
GenerationPreview preview_generation(const LoanDetails& loan, const std::vector<LoanPayment>& payments,
                                     const QDate& end_day);

struct GenerationResult {
    std::vector<LoanPayment> made; // in date order
    QString error;                 // set when the loan cannot be generated
};

// Monthly records from after the latest payment up to `end_day`, one per
// month without a payment. `step` is told the number made so far and returns
// false to stop.
GenerationResult generate_payments_to_date(const LoanDetails& loan, const std::vector<LoanPayment>& payments,
                                           const QDate& end_day, const std::function<bool(int)>& step = {});

} // namespace kestrova::investments
