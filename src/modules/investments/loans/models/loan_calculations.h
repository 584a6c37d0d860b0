#pragma once

// Loans: exact-decimal amortisation schedules, payments and the schedule document. Uses the common models.

#include "modules/investments/common/models/portfolio_records.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The calculations on a loan: instalment, amortisation schedule, its check,
// the calendar-month step, summary figures and chart data. Pure: they read
// the loan and return values; `today` stands in for a missing start date.
namespace kestrova::investments {

struct AmortizationRow {
    int payment_number = 0;
    QDate payment_date;
    double principal_amount = 0.0;
    double interest_amount = 0.0;
    double total_payment = 0.0;
    double remaining_balance = 0.0;
};
using AmortizationSchedule = std::vector<AmortizationRow>;

struct ScheduleCheck {
    bool valid = false;
    QStringList errors;
    // Present for a non-empty schedule.
    std::optional<double> total_principal, total_interest;
    std::optional<int> total_payments;
};

struct LoanSummaryStats {
    int total_payments = 0;
    double total_interest = 0.0;
    double total_principal = 0.0;
    double total_amount_payable = 0.0;
    double average_monthly_interest = 0.0;
    double interest_percentage = 0.0;
};

struct LoanBarPoint {
    QString month; // "Jan 2025"
    double principal = 0.0;
    double interest = 0.0;
};

struct LoanDatedValue {
    QDate date;
    double value = 0.0;
};

struct LoanChartData {
    std::vector<std::pair<QString, double>> pie_chart_data;
    std::vector<LoanDatedValue> line_chart_data;
    std::vector<LoanDatedValue> balance_chart_data;
    std::vector<LoanBarPoint> bar_chart_data;
};

// The instalments the loan's terms say are already paid: net tenure less the
// remaining period, when the remaining period lies strictly between 0 and the
// tenure; else 0 (the outstanding amount is then the amount at the start).
qint64 instalments_paid(const LoanDetails& loan);
// The instalments the outstanding amount is still to be repaid in: the
// remaining period of a partly paid loan, else the net tenure.
qint64 schedule_term(const LoanDetails& loan);

// EMI in double precision, rounded to 2 places (half to even on the binary
// value); P / n unrounded at 0 %.
double calculate_emi(double principal, double annual_rate_percent, qint64 months);
double calculate_emi(const LoanDetails& loan); // the outstanding amount over the schedule's term
// The instalment the schedule's rows pay: the stored EMI when above 0, else the computed one.
double schedule_instalment(const LoanDetails& loan);

// The start's day of month in the month `months` later, or that month's last day.
QDate add_months_to_date(const QDate& start, int months);

AmortizationSchedule generate_amortization_schedule(const LoanDetails& loan, const QDate& today);
ScheduleCheck validate_amortization_schedule(const LoanDetails& loan, const AmortizationSchedule& schedule);
LoanSummaryStats get_loan_summary_stats(const LoanDetails& loan, const QDate& today);
LoanChartData get_chart_data(const LoanDetails& loan, const QDate& today);

// The loan's name made safe as a proposed file name: path separators, ".."
// and control characters become "_".
QString loan_file_stem(const QString& loan_name);

// Error texts of a payment record, empty when it is valid.
QStringList validate_loan_payment(const LoanPayment& payment);

} // namespace kestrova::investments
