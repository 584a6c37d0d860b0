// Opening the payment history of a 999-month loan (every tab filled, the four
// charts drawn, offscreen) against the same for a 12-month loan.
#include "trackers_bench_report.h"

#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/loans/widgets/loan_chart_widget.h"
#include "modules/investments/loans/widgets/loan_payment_history_dialog.h"
#include "modules/investments/loans/widgets/loan_visualization_view.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QTemporaryDir>

using namespace kestrova::investments;

namespace {

// Times constructing a loan's payment history dialog and grabbing its charts, for two loans that
// differ only in net_tenure. open_history holds the timed loop that both benchmarks share. The
// callback in main looks the two results up by function name, so renaming a benchmark means
// changing the string there too.
LoanDetails loan_of(int months)
{
    LoanDetails loan = new_record<LoanDetails>();
    loan.loan_name = QStringLiteral("Home Loan");
    loan.outstanding_amount = 4500000;
    loan.interest_rate = 8.75;
    loan.net_tenure = months;
    loan.emi_start_date = Stamp::from(QDate(2025, 1, 5));
    return loan;
}

void open_history(benchmark::State& state, int months)
{
    // The folder, store, prompts and loan are set up once, outside the timed loop. The dialog is
    // built and destroyed inside it, so both costs count.
    QTemporaryDir dir;
    InvestmentCSVManager store(dir.path());
    UserPrompts prompts;
    // Every prompt returns at once: a real modal dialog would wait for a click and stall the run.
    prompts.tell = [](QWidget*, QMessageBox::Icon, const QString&, const QString&) {};
    prompts.ask_yes_no = [](QWidget*, const QString&, const QString&) { return false; };
    prompts.run_dialog = [](QDialog&) { return false; };
    const LoanDetails loan = loan_of(months);
    for (auto _ : state) {
        LoanPaymentHistoryDialog dialog(loan, store, prompts);
        // Drawn at the figure's size, as the tab shows them.
        LoanVisualizationView* charts = dialog.visualization_view;
        for (LoanChartWidget* chart : {charts->pie_chart, charts->line_chart, charts->balance_chart, charts->bar_chart}) {
            // The dialog is never shown, so grab() is what makes a chart paint, into a pixmap of
            // the widget's current size; the resize therefore has to come first.
            chart->resize(1000, 600);
            benchmark::DoNotOptimize(chart->grab());
        }
    }
}

void BM_OpenHistory999(benchmark::State& state) { open_history(state, 999); }
BENCHMARK(BM_OpenHistory999)->Unit(benchmark::kMillisecond);

void BM_OpenHistory12(benchmark::State& state) { open_history(state, 12); }
BENCHMARK(BM_OpenHistory12)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_widget_benchmarks(argc, argv, [](const bench::RatioReporter& r) {
        bench::RatioReporter::print("Payment history of a 999-month loan vs a 12-month loan",
                                    r.get("BM_OpenHistory999"), r.get("BM_OpenHistory12"), 3.0);
    });
}
