// The holding details and the growth chart: 36,500 growth records (20
// holdings over five years) made into the chart's page against the chart
// base's own 36,500-point, 20-trace time series; and the longest stall of the
// GUI thread from opening a holding's details (the double-click) to its first
// data on screen, with 50 symbols in the market-data store and every
// connectivity probe silent, against the 100 ms a user notices.
#include "silent_server.h"
#include "modules/investments/portfolio/models/growth_history.h"
#include "modules/investments/market/models/investment_market_services.h"
#include "modules/investments/market/widgets/investment_details_dialog.h"
#include "core/store/data_manager.h"
#include "modules/investments/portfolio/widgets/growth_chart_host.h"
#include "modules/investments/page/widgets/holdings_page_extensions.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/portfolio/widgets/portfolio_analysis_tab.h"
#include "kit/charts/chart_figure.h"
#include "kit/charts/plotly_widget.h"
#include "kit/themes/theme_resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include <unistd.h>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// Measures how long the growth chart's page takes to make and how long opening a holding's details
// stalls the GUI thread, or saves screenshots instead when an environment variable names a folder.
// The chart benchmark and its reference share the constants below, so both handle the same number
// of points. The stall benchmark creates the process-wide market services against a silent local
// server, fills their store, and destroys them when done. A reporter in main collects times and
// stall counters by benchmark name and prints the ratios at the end.
constexpr int kHoldings = 20;
// Five years of 365 days; times 20 holdings this gives the 36,500 records.
constexpr int kDays = 1825;

// A fixed time instead of the clock, so the figure is the same on each run. It is noon on the day
// after the last record, which leaves no record in the future.
const Stamp kNow = Stamp::from(QDate(2025, 1, 1).addDays(kDays), 12);

// The records are made on the first call and kept for the process, so later callers share one
// vector. They are ordered by day, and within a day by holding.
const std::vector<IndividualInvestmentGrowth>& growth_records()
{
    static const std::vector<IndividualInvestmentGrowth> records = [] {
        std::vector<IndividualInvestmentGrowth> out;
        out.reserve(size_t(kHoldings * kDays));
        for (int d = 0; d < kDays; ++d)
            for (int h = 0; h < kHoldings; ++h) {
                IndividualInvestmentGrowth r;
                r.id = d * kHoldings + h;
                r.snapshot_date = Stamp::from(QDate(2025, 1, 1).addDays(d), 10);
                r.investment_name = u"Holding %1 - Direct Growth"_s.arg(h + 1);
                r.investment_symbol = u"SYM%1"_s.arg(h + 1);
                r.units = 10 + h;
                // Holdings start 10,000 apart and rise by at most 1,824 * 3.25 = 5,928, so the 20
                // lines never cross.
                r.current_value = 10000.0 * (h + 1) + d * 3.25;
                r.notes = u"Growth snapshot for "_s + r.investment_name;
                out.push_back(r);
            }
        return out;
    }();
    return records;
}

void BM_GrowthChartPage(benchmark::State& state)
{
    for (auto _ : state) {
        GrowthFigure figure = growth_figure(growth_records(), u"All Time"_s, kNow);
        // Themes the figure in place, so it has to come before the page is written from it.
        charts::theme_figure(figure.figure, u"dark"_s);
        benchmark::DoNotOptimize(charts::chart_page_html(figure.figure, u"dark"_s));
    }
}
BENCHMARK(BM_GrowthChartPage)->Unit(benchmark::kMillisecond);

// The chart base given the same series as ready data: 20 line traces of
// 1,825 points on a date axis (dates in the growth chart's own form,
// milliseconds), themed and written into its page.
void BM_ChartBaseTimeSeriesReference(benchmark::State& state)
{
    charts::Figure base = {{"data", charts::Figure::array()},
                           {"layout", {{"title", {{"text", "Time series"}}}, {"showlegend", true},
                                       {"xaxis", {{"type", "date"}}}}}};
    for (int h = 0; h < kHoldings; ++h) {
        charts::Figure x = charts::Figure::array(), y = charts::Figure::array();
        for (int d = 0; d < kDays; ++d) {
            // Stamp counts microseconds, and the division gives the milliseconds the date axis
            // takes.
            x.push_back(Stamp::from(QDate(2025, 1, 1).addDays(d), 10).usec / 1000);
            y.push_back(10000.0 * (h + 1) + d * 3.25);
        }
        base["data"].push_back({{"type", "scatter"}, {"mode", "lines+markers"}, {"name", "Holding " + std::to_string(h + 1)},
                                {"x", x}, {"y", y}});
    }
    for (auto _ : state) {
        // A fresh copy for each iteration, because theming changes the figure; without it the
        // second iteration would theme an already themed one. The copy is part of the reference
        // time.
        charts::Figure figure = base;
        charts::theme_figure(figure, u"dark"_s);
        benchmark::DoNotOptimize(charts::chart_page_html(figure, u"dark"_s));
    }
}
BENCHMARK(BM_ChartBaseTimeSeriesReference)->Unit(benchmark::kMillisecond);

using kestrova::bench::SilentServer;

// Gives each of the 50 symbols a record of each kind: quote, a year's history, performance,
// financials, profile and dividends. The symbols STOCK0.NS to STOCK49.NS must match those that the
// stall benchmark and the screenshots open, or their dialogs would find nothing stored.
void fill_store(InvestmentDataStorage& store)
{
    for (int i = 0; i < 50; ++i) {
        const QString symbol = u"STOCK%1.NS"_s.arg(i);
        store.store_real_time_data(symbol, {{u"available"_s, true}, {u"current_price"_s, 100.0 + i},
                                            {u"previous_close"_s, 99.0 + i}, {u"open"_s, 99.5 + i},
                                            {u"day_high"_s, 101.0 + i}, {u"day_low"_s, 98.0 + i},
                                            {u"volume"_s, 120000 + i}, {u"currency"_s, u"INR"_s},
                                            {u"data_source"_s, u"yahoo_finance"_s}});
        QVariantList days;
        for (int d = 0; d < 250; ++d)
            days.append(QVariantMap{{u"date"_s, QDate(2024, 1, 1).addDays(d).toString(Qt::ISODate)},
                                    {u"open"_s, 100.0 + d}, {u"high"_s, 101.0 + d}, {u"low"_s, 99.0 + d},
                                    {u"close"_s, 100.5 + d}, {u"volume"_s, 1000 + d}});
        store.store_historical_data(symbol, days, u"1y"_s);
        store.store_performance_data(symbol, {{u"available"_s, true}, {u"beta"_s, 1.1}, {u"trailing_pe"_s, 21.5},
                                              {u"week_52_high"_s, 150.0}, {u"week_52_low"_s, 80.0}});
        store.store_financial_data(symbol, {{u"available"_s, true}, {u"total_revenue"_s, 1.0e9}, {u"ebitda"_s, 2.0e8}});
        store.store_portfolio_data(symbol, {{u"available"_s, true}, {u"sector"_s, u"Technology"_s},
                                            {u"industry"_s, u"Software"_s}, {u"country"_s, u"India"_s}});
        store.store_dividend_data(symbol, {{u"available"_s, true}, {u"dividend_yield"_s, 0.012}});
    }
}

// The services with every address on the silent server and 50 symbols stored.
bool offline_services(const SilentServer& silent, const QString& dir, int timeout_ms, QString* error)
{
    MarketServiceSettings settings;
    settings.yahoo_query_url = settings.yahoo_home_url = settings.amfi_url = silent.url();
    settings.search_engine_url = settings.test_service_url = silent.url();
    // A silent server never answers, so a request to it ends only by this timeout. It sets how
    // long the services stay busy.
    settings.timeout_ms = timeout_ms;
    // On failure the store is left unfilled and the caller gets false. After a true result the
    // caller has to call destroy_investment_market_services.
    if (!create_investment_market_services(dir, error, settings))
        return false;
    fill_store(*investment_market_services().investment_data_storage);
    return true;
}

// The longest gap between two turns of the GUI thread's event loop, from just
// before the details dialog is built to its first data.
void BM_DetailsFirstDataLongestStall(benchmark::State& state)
{
    // Declared before the services are created and destroyed after them, so their requests have a
    // server, and their store a folder, for as long as they live.
    SilentServer silent;
    QTemporaryDir dir;
    QString error;
    if (!offline_services(silent, dir.path(), 2000, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    auto& services = investment_market_services();
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        MutualFundStock holding;
        holding.name = u"Stock %1"_s.arg(i % 50);
        // A new symbol for each iteration, so the five iterations open STOCK0.NS to STOCK4.NS and
        // none repeats a dialog already shown.
        holding.symbol = u"STOCK%1.NS"_s.arg(i % 50);
        holding.units = 10;
        ++i;
        QElapsedTimer clock;
        qint64 last = 0;
        double longest = 0;
        QTimer tick;
        // An interval of 0 fires on each turn of the event loop, so the time between two ticks is
        // the time the loop was held up.
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, double(now - last) / 1e6);
            last = now;
        });
        // The clock starts before the dialog is constructed and last is 0, so construction and
        // show() count as one gap: 40 ms and 20 ms would appear as at least 60 ms in the first
        // tick.
        clock.start();
        tick.start();
        auto* dialog = new InvestmentDetailsDialog(holding, services);
        dialog->show();
        QElapsedTimer bound;
        bound.start();
        // Ends at the first data, or after 30 s so that a dialog that gets none cannot hang the
        // benchmark.
        while (dialog->detailed_data().isEmpty() && bound.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // One more turn lets work queued by the arriving data, such as painting, run inside the
        // measured span.
        QCoreApplication::processEvents();
        // Closes the last gap by hand: the time since the latest tick would otherwise go unseen if
        // no further tick came.
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        // Stopped before the teardown, so the event loop turns there do not add to the gaps.
        tick.stop();
        worst = std::max(worst, longest);
        // Closing the dialog and handling its leftover events is kept out of the iteration's time.
        state.PauseTiming();
        dialog->reject();
        delete dialog;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The worst gap over all iterations, not an average. The reporter in main looks this counter
    // up by the same name.
    state.counters["longest_stall_ms"] = worst;
    destroy_investment_market_services();
}
BENCHMARK(BM_DetailsFirstDataLongestStall)->Iterations(5)->Unit(benchmark::kMillisecond);

// Waits while still processing events, so that painting, timers and the web view go on; a plain
// sleep would freeze them and the pictures would show an unfinished page.
void wait_ms(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// With KESTROVA_GROWTH_SHOTS set to a folder (under a display with OpenGL):
// the analysis tab's growth chart of 20 holdings over five years and its
// analysis table, in each theme, saved as PNGs for review.
void save_screenshots(const QString& folder)
{
    for (const QString theme : {u"light"_s, u"dark"_s, u"colorwave"_s}) {
        qApp->setStyleSheet(read_theme_sheet(theme));
        QTemporaryDir dir;
        DataManager data(dir.path());
        InvestmentPageOptions options;
        auto extensions = std::make_unique<HoldingsPageExtensions>();
        // Ownership moves into the options and then on to the page, so this plain pointer is kept
        // to reach the analysis tab. It must not be used after the page is gone.
        HoldingsPageExtensions* ext = extensions.get();
        options.extensions = std::move(extensions);
        options.prompts.tell = [](QWidget*, QMessageBox::Icon, const QString&, const QString&) {};
        options.prompts.ask_yes_no = [](QWidget*, const QString&, const QString&) { return true; };
        options.prompts.run_dialog = [](QDialog&) { return false; };
        options.services = MarketServiceSettings{};
        InvestmentTrackerWidget page(&data, AppConfig{}, nullptr, std::move(options));
        for (int h = 0; h < kHoldings; ++h) {
            MutualFundStock m = new_record<MutualFundStock>();
            // The same names as in growth_records(), so holdings and growth records belong
            // together in the tab.
            m.name = u"Holding %1 - Direct Growth"_s.arg(h + 1);
            m.units = 10 + h;
            // The current price is 100 above the purchase price. Holding h = 3 has 13 units,
            // bought at 1,200 and now at 1,300, so 15,600 became 16,900.
            m.unit_price = 900.0 + 100 * h;
            m.current_price = 1000.0 + 100 * h;
            m.current_amount = m.units * m.current_price;
            m.amount = m.units * m.unit_price;
            m.category = h % 2 ? u"Equity"_s : u"Debt"_s;
            m.geographic_classification = u"Indian"_s;
            page.mutual_funds_stocks.push_back(m);
        }
        page.individual_investment_growth = growth_records();
        PortfolioAnalysisTab* tab = ext->analysis_tab();
        page.resize(1400, 1300);
        page.show();
        // windowHandle() is null until the native window exists, and a window has to be exposed
        // before it paints, so both are awaited before the tab is shown.
        while (!page.windowHandle() || !page.windowHandle()->isExposed())
            QCoreApplication::processEvents();
        for (auto* t : page.findChildren<QTabWidget*>())
            if (t->indexOf(tab) >= 0)
                t->setCurrentWidget(tab);
        tab->sub_tabs->setCurrentIndex(0);
        // The lists above were filled directly, so the tab is told to rebuild from them before the
        // picture is taken.
        tab->refresh_portfolio_analysis();
        wait_ms(300);
        page.grab().save(folder + u"/holdings-analysis-%1.png"_s.arg(theme));
        tab->sub_tabs->setCurrentIndex(1);
        tab->history_tabs->setCurrentIndex(1);
        QElapsedTimer clock;
        clock.start();
        // The chart does not have to exist as soon as its tab is selected, so it is awaited for up
        // to 10 s; without one the picture is taken anyway.
        while (!tab->growth_chart->chart() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (auto* chart = tab->growth_chart->chart()) {
            bool drawn = false;
            QObject::connect(chart, &charts::PlotlyWidget::chart_rendered, chart, [&] { drawn = true; });
            // The page draws asynchronously in the web view. The clock is not restarted, so 40 s
            // is the limit for both waits together.
            while (!drawn && clock.elapsed() < 40000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        wait_ms(1000);
        // The folder must already exist, since QPixmap::save does not create folders.
        page.grab().save(folder + u"/holdings-growth-%1.png"_s.arg(theme));
    }
    // The details offline (every service silent): a stored stock, and a fund id with nothing stored.
    SilentServer silent;
    QTemporaryDir dir;
    QString error;
    if (!offline_services(silent, dir.path(), 1000, &error))
        return;
    auto& services = investment_market_services();
    for (const QString theme : {u"light"_s, u"dark"_s, u"colorwave"_s}) {
        qApp->setStyleSheet(read_theme_sheet(theme));
        for (const QString symbol : {u"STOCK1.NS"_s, u"AXIS_ELSS_TAX_SAVER"_s}) {
            MutualFundStock holding;
            holding.name = u"Holding "_s + symbol;
            holding.symbol = symbol;
            holding.units = 10;
            InvestmentDetailsDialog dialog(holding, services);
            dialog.resize(1200, 900);
            dialog.show();
            // 400 ms is less than the 1,000 ms timeout given to the services, so requests to the
            // silent server are still open in this picture.
            wait_ms(400);
            dialog.grab().save(folder + u"/holdings-details-loading-%1-%2.png"_s.arg(symbol, theme));
            QElapsedTimer clock;
            clock.start();
            // Waits for both the end of the fetch and some data in the dialog, for at most 30 s.
            while ((services.progressive_fetcher->is_fetching() || dialog.detailed_data().isEmpty()) && clock.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            wait_ms(500);
            dialog.grab().save(folder + u"/holdings-details-%1-%2.png"_s.arg(symbol, theme));
            dialog.reject();
        }
    }
    // The loop above may have stopped at its time limit with a fetch still running, so the worker
    // is awaited before the services it uses are destroyed.
    services.progressive_fetcher->wait_for_worker();
    destroy_investment_market_services();
}

} // namespace

int main(int argc, char** argv)
{
    // Software rendering, and no sandbox when running as root (as the web tests do).
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Only a default: a platform set by the caller is kept, which the screenshots need to run
    // under a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Screenshots replace the benchmarks: the program saves them and leaves before the benchmark
    // library is initialized.
    if (const QString shots = qEnvironmentVariable("KESTROVA_GROWTH_SHOTS"); !shots.isEmpty()) {
        save_screenshots(shots);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    struct Figures : benchmark::ConsoleReporter {
        std::map<std::string, double> ms;
        std::map<std::string, double> stall;
        void ReportRuns(const std::vector<Run>& runs) override
        {
            // The base class still prints the usual table; the loop after it only takes copies of
            // the figures.
            ConsoleReporter::ReportRuns(runs);
            for (const Run& r : runs) {
                // The key is the full name, which gains a suffix from some settings, such as
                // /iterations:5 for the stall benchmark. The time is in the unit of the benchmark,
                // so both chart benchmarks have to stay in milliseconds.
                ms[r.benchmark_name()] = r.GetAdjustedRealTime();
                if (const auto it = r.counters.find("longest_stall_ms"); it != r.counters.end())
                    stall[r.benchmark_name()] = it->second;
            }
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These lookups need names without a suffix. Giving either chart benchmark a fixed iteration
    // count or minimum time would change its name and drop this line. The check also avoids
    // dividing by a missing time when a filter left one out.
    if (reporter.ms.count("BM_GrowthChartPage") && reporter.ms.count("BM_ChartBaseTimeSeriesReference")) {
        const double f = reporter.ms["BM_GrowthChartPage"], r = reporter.ms["BM_ChartBaseTimeSeriesReference"];
        std::printf("BM_GrowthChartPage: %.2f ms, reference %.2f ms, ratio %.3f, target at most 1.500\n", f, r, f / r);
    }
    // Goes through the map instead of asking for a name, so the suffix does not matter. A stall of
    // 42 ms prints a ratio of 0.420.
    for (const auto& [name, longest] : reporter.stall)
        std::printf("%s: longest GUI stall %.1f ms, reference 100.0 ms, ratio %.3f, target at most 1.000\n", name.c_str(),
                    longest, longest / 100.0);
    return 0;
}
