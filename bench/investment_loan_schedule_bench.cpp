// A 360-month amortisation schedule in exact 28-digit decimals against the
// same loop in doubles and against the Python decimal reference script.
#include "trackers_bench_report.h"

#include "modules/investments/loans/models/loan_calculations.h"

#include <QProcess>
#include <QStandardPaths>

#include <cmath>

using namespace kestrova::investments;

namespace {

// Times generate_amortization_schedule and a plain loop in doubles on one loan, each as a
// registered benchmark. Once they have run, main's callback fetches both times by name, starts the
// Python script for a third figure, and prints the decimal time against each of the others. The
// loan's numbers appear again as literals in the Python snippet, so a change here must be made
// there too.
LoanDetails home_loan()
{
    LoanDetails loan;
    loan.outstanding_amount = 3206172;
    loan.interest_rate = 12.5;
    loan.net_tenure = 360;
    loan.emi_start_date = Stamp::from(QDate(2025, 1, 31));
    return loan;
}

// The schedule's steps with doubles for every amount.
AmortizationSchedule schedule_in_doubles(const LoanDetails& loan)
{
    AmortizationSchedule rows;
    const double emi = loan.emi_amount > 0 ? loan.emi_amount : calculate_emi(loan);
    // Yearly percent to monthly fraction: 12.5 / 100 / 12 is about 0.0104167. Without a positive
    // rate the interest of every month is 0.
    const double rate = loan.interest_rate > 0 ? loan.interest_rate / 100 / 12 : 0.0;
    const QDate start = loan.emi_start_date->date();
    const auto cents = [](double v) { return std::round(v * 100) / 100; };
    double balance = loan.outstanding_amount, principal_sum = 0;
    rows.reserve(std::size_t(loan.net_tenure));
    for (qint64 k = 1; k <= loan.net_tenure; ++k) {
        // Interest is charged on the balance before this payment, about 33397.63 in month 1. The
        // balance is carried on unrounded; only the stored rows are rounded to cents.
        double interest = balance * rate, principal = 0, total = 0;
        // The last month pays off whatever is left, even if that differs from the EMI.
        if (k == loan.net_tenure) {
            principal = balance;
            total = principal + interest;
            balance = 0;
        } else {
            principal = emi - interest;
            // An EMI smaller than the interest would make the principal negative and the balance
            // grow. Here the whole EMI counts as interest and the balance stays as it was.
            if (principal < 0) {
                principal = 0;
                interest = emi;
            }
            // The EMI would overshoot the debt, so only the remaining balance plus interest is
            // paid and the loop ends early.
            if (principal > balance) {
                principal = balance;
                total = principal + interest;
                balance = 0;
            } else {
                total = emi;
                balance -= principal;
            }
        }
        // Sums the rounded principals, as stored in the rows, because the drift below corrects
        // those.
        principal_sum += cents(principal);
        // Dates are counted from the start date, not from the previous row, so row 1 falls on the
        // start date itself and an adjustment for a short month is not carried into later rows.
        rows.push_back({int(k), add_months_to_date(start, int(k - 1)), cents(principal), cents(interest), cents(total),
                        cents(balance)});
        if (balance <= 0)
            break;
    }
    rows.back().remaining_balance = 0;
    // Rounding each row can leave the principals a little off the loan amount. If they add up to
    // 0.02 less, the last row's principal and total both grow by 0.02. This needs at least one
    // row, so a tenure of 1 or more.
    const double drift = loan.outstanding_amount - principal_sum;
    rows.back().principal_amount = cents(rows.back().principal_amount + drift);
    rows.back().total_payment = cents(rows.back().total_payment + drift);
    return rows;
}

void BM_Schedule360Decimal(benchmark::State& state)
{
    const LoanDetails loan = home_loan();
    for (auto _ : state)
        benchmark::DoNotOptimize(generate_amortization_schedule(loan, QDate(2025, 1, 1)));
}
BENCHMARK(BM_Schedule360Decimal)->Unit(benchmark::kMillisecond);

void BM_Schedule360Doubles(benchmark::State& state)
{
    const LoanDetails loan = home_loan();
    for (auto _ : state)
        benchmark::DoNotOptimize(schedule_in_doubles(loan));
}
BENCHMARK(BM_Schedule360Doubles)->Unit(benchmark::kMillisecond);

// Milliseconds per schedule of the same loan in the Python reference, timed
// inside one interpreter so its start-up does not count; 0 without python3.
double python_reference_ms()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return 0.0;
    // The best of five batches of 20 calls, divided by 20 and multiplied by 1000: a batch of 0.5 s
    // prints 25 ms.
    const QString script = QStringLiteral(
        "import sys, timeit, datetime\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import loan_schedule_reference as r\n"
        "f = lambda: r.schedule(3206172.0, 12.5, 360, 0.0, datetime.date(2025, 1, 31))\n"
        "print(min(timeit.repeat(f, number=20, repeat=5)) / 20 * 1000)\n");
    QProcess process;
    // The folder after the script arrives as sys.argv[1], which the snippet puts on the import
    // path.
    process.start(python, {QStringLiteral("-c"), script,
                           QStringLiteral(KESTROVA_BENCH_DIR "/../tests/modules/investments/models")});
    // A run over two minutes or a non-zero exit code gives 0, which main treats as having no
    // reference.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return 0.0;
    return process.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    return bench::run_widget_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        const double decimal = r.get("BM_Schedule360Decimal");
        bench::RatioReporter::print("360-month schedule, exact decimals vs the loop in doubles", decimal,
                                    r.get("BM_Schedule360Doubles"), 100.0);
        const double python = python_reference_ms();
        if (python > 0)
            bench::RatioReporter::print("360-month schedule, exact decimals vs Python decimal script", decimal,
                                        python, 0.25);
        else
            std::printf("python3 not found: no reference for the Python decimal script\n");
    });
}
