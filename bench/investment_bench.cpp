// The portfolio over five generated years: 50 holdings, 2,000 transactions,
// 36,500 growth records, 20 loans and 2,400 payments.
//  1. growth file load and save against the core's read_csv / write_csv of it (target <= 1.5x);
//  2. building the page over it minus over an empty folder, against the plain
//     read_csv of every file (target <= 3x);
//  3. a 50-holding price update against instant stand-ins, against the waits
//     of the update itself (0.1 s spacing and pause per symbol, target <= 1.15x),
//     with the longest pause of the GUI thread's event loop (target <= 100 ms).
#include "modules/investments/market_stand_in.h"
#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"

#include "core/store/data_manager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// Times the investments store and its page over a generated portfolio and prints each figure
// beside its reference and target. main writes the portfolio once into a temporary folder, then
// runs the registered benchmarks over it. Each benchmark times its own section with a Timer and
// leaves the fastest run, in seconds, in g_seconds under a name. main reads those names back for
// its table afterwards, so a name must be spelled alike in both places. The QApplication has to
// exist before a page is built, and the portfolio before a benchmark runs.
std::map<std::string, double> g_seconds; // fastest iteration in seconds, by measurement

// The fastest iteration of each measurement: the machine is shared, and the
// fastest run is the one least disturbed by other work, for figure and reference alike.
struct Timer {
    QElapsedTimer clock;
    double best = 0;
    int runs = 0;
    void start() { clock.start(); }
    void stop()
    {
        const double seconds = clock.nsecsElapsed() / 1e9;
        // The first run sets best outright, because best starts at 0 and a plain minimum would
        // stay there. With runs of 12, 9 and 10 ms, best goes 12, 9, 9.
        best = runs++ ? std::min(best, seconds) : seconds;
    }
    // Overwrites the entry. The library may call a benchmark function several times while it
    // settles the iteration count for MinTime, and each call has its own Timer, so the figure of
    // the last call is the one that stays.
    void keep(const char* name) const { g_seconds[name] = best; }
};

QTemporaryDir& folder()
{
    // The static keeps one folder for the whole process; its files are removed when the static is
    // destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

QString data_dir() { return folder().filePath(u"data"_s); }

// Builds each record list in memory and hands it to the store in one save. Everything derives from
// the loop counters, so each run of the program gets the same records. The holdings are made first
// because transactions and growth records copy their names and symbols.
void generate_portfolio()
{
    InvestmentCSVManager store(data_dir());
    const Stamp start = Stamp::from(QDate(2021, 1, 1), 9, 30, 0, 123456);
    std::vector<MutualFundStock> holdings;
    for (int i = 0; i < 50; ++i) {
        MutualFundStock h;
        h.id = 1'700'000'000'000'000 + i;
        h.name = u"Holding %1"_s.arg(i);
        h.symbol = u"SYM%1"_s.arg(i);
        h.category = i % 2 ? u"Equity"_s : u"Debt"_s;
        h.units = 10 + i * 1.5;
        h.unit_price = 100 + i;
        h.current_price = 110 + i * 1.25;
        // The comma and the quotes make the CSV writer quote and escape this field, so that work
        // is part of the measured files.
        h.remarks = u"generated, \"quoted\" remark"_s;
        h.prepare();
        holdings.push_back(h);
    }
    store.save_data(u"mutual_funds_stocks"_s, holdings);
    std::vector<TransactionHistory> transactions;
    for (int i = 0; i < 2000; ++i) {
        TransactionHistory t;
        t.id = 1'710'000'000'000'000 + i;
        t.asset_name = holdings[std::size_t(i % 50)].name;
        t.symbol = holdings[std::size_t(i % 50)].symbol;
        // 78,840 s is 21.9 hours, and 2,000 such steps make 1,825 days, so the transactions spread
        // evenly over the five years. The 64-bit arithmetic is needed: one step is already
        // 78,840,000,000 microseconds.
        t.transaction_date = Stamp{start.usec + qint64(i) * 78840LL * 1000000};
        t.units_purchased = 1 + i % 7;
        t.price_per_unit = 100 + i % 90;
        t.prepare();
        transactions.push_back(t);
    }
    store.save_data(u"transaction_history"_s, transactions);
    std::vector<IndividualInvestmentGrowth> growth;
    growth.reserve(36500);
    for (int day = 0; day < 1825; ++day)
        for (int h = 0; h < 20; ++h) {
            IndividualInvestmentGrowth g;
            // Twenty ids for each day keep the ids unique: day 2, holding 3 adds 43, and the last
            // record adds 36,499.
            g.id = 1'720'000'000'000'000 + day * 20 + h;
            g.snapshot_date = Stamp{start.usec + qint64(day) * 86400LL * 1000000};
            g.investment_name = holdings[std::size_t(h)].name;
            g.investment_symbol = holdings[std::size_t(h)].symbol;
            g.units = 10 + h;
            g.unit_price = 100 + day * 0.01 + h;
            g.current_value = g.units * g.unit_price;
            g.invested_amount = g.units * 100;
            g.notes = u"Daily snapshot"_s;
            g.prepare();
            growth.push_back(g);
        }
    store.save_data(u"individual_investment_growth"_s, growth);
    std::vector<LoanDetails> loans;
    std::vector<LoanPayment> payments;
    for (int l = 0; l < 20; ++l) {
        LoanDetails loan;
        loan.id = 1'730'000'000'000'000 + l;
        loan.loan_name = u"Loan %1"_s.arg(l);
        loan.outstanding_amount = 100000 + l * 5000;
        loan.interest_rate = 8.5;
        loan.net_tenure = 120;
        loan.prepare();
        loans.push_back(loan);
        for (int p = 0; p < 120; ++p) {
            LoanPayment payment;
            payment.id = 1'740'000'000'000'000 + l * 120 + p;
            payment.loan_id = loan.id;
            // The month wraps after 60 payments, which keeps the dates within five years: payments
            // 0 and 60 of a loan both fall on 5 January 2021.
            payment.payment_date = QDate(2021, 1, 5).addMonths(p % 60);
            payment.total_payment = 1500;
            payment.principal_amount = 1000;
            payment.interest_amount = 500;
            payment.remaining_balance = loan.outstanding_amount - 1000.0 * (p + 1);
            payment.prepare();
            payments.push_back(payment);
        }
    }
    store.save_data(u"loan_details"_s, loans);
    store.save_data(u"loan_payment_history"_s, payments);
}

void BM_GrowthLoad(benchmark::State& state)
{
    InvestmentCSVManager store(data_dir());
    Timer t;
    for (auto _ : state) {
        t.start();
        auto rows = store.load_data<IndividualInvestmentGrowth>(u"individual_investment_growth"_s);
        // Stopped before rows goes out of scope, so freeing the 36,500 records is not in the kept
        // figure. The core's read_csv is timed the same way below.
        t.stop();
        benchmark::DoNotOptimize(rows);
    }
    t.keep("growth load");
}

void BM_GrowthReadCsv(benchmark::State& state)
{
    DataManager core(data_dir());
    Timer t;
    for (auto _ : state) {
        t.start();
        auto table = core.read_csv(u"investments"_s, u"individual_investment_growth.csv"_s);
        t.stop();
        benchmark::DoNotOptimize(table);
    }
    t.keep("core read_csv");
}

void BM_GrowthSave(benchmark::State& state)
{
    InvestmentCSVManager store(data_dir());
    // Loaded once outside the timer, so only the save is measured. The same rows go back into the
    // file, which leaves the portfolio's records as they were for the benchmarks that follow.
    const auto rows = store.load_data<IndividualInvestmentGrowth>(u"individual_investment_growth"_s);
    Timer t;
    for (auto _ : state) {
        t.start();
        store.save_data(u"individual_investment_growth"_s, rows);
        t.stop();
    }
    t.keep("growth save");
}

void BM_GrowthWriteCsv(benchmark::State& state)
{
    DataManager core(data_dir());
    const Table table = core.read_csv(u"investments"_s, u"individual_investment_growth.csv"_s);
    const QString copy = u"growth_copy.csv"_s; // the page's file stays as the store wrote it
    Timer t;
    for (auto _ : state) {
        t.start();
        core.write_csv(u"investments"_s, copy, table);
        t.stop();
    }
    t.keep("core write_csv");
}

void BM_PlainLoadsOfEveryFile(benchmark::State& state)
{
    DataManager core(data_dir());
    // The folder is listed before the loop, so the directory scan is not part of the reference
    // time.
    const QStringList files = QDir(data_dir() + u"/investments"_s).entryList({u"*.csv"_s}, QDir::Files);
    Timer t;
    for (auto _ : state) {
        t.start();
        for (const QString& file : files)
            benchmark::DoNotOptimize(core.read_csv(u"investments"_s, file));
        t.stop();
    }
    t.keep("plain loads");
}

// Replaces the page's prompts with answers given at once: messages are dropped, questions get yes,
// and dialogs count as declined. Nobody is there to close a modal window, which would otherwise
// hold up the run.
InvestmentPageOptions quiet_options()
{
    InvestmentPageOptions options;
    options.prompts.tell = [](QWidget*, QMessageBox::Icon, const QString&, const QString&) {};
    options.prompts.ask_yes_no = [](QWidget*, const QString&, const QString&) { return true; };
    options.prompts.run_dialog = [](QDialog&) { return false; };
    return options;
}

void build_page(benchmark::State& state, const QString& dir, const char* name)
{
    DataManager core(dir);
    Timer t;
    for (auto _ : state) {
        t.start();
        // The page lives for one iteration and is destroyed after t.stop(), so the kept figure
        // covers construction only, while the library's own printed time also includes the
        // teardown. core is declared outside the loop and outlives each page that points to it.
        InvestmentTrackerWidget page(&core, AppConfig{}, nullptr, quiet_options());
        t.stop();
    }
    t.keep(name);
}

void BM_PageOverPortfolio(benchmark::State& state) { build_page(state, data_dir(), "page over portfolio"); }
void BM_PageOverEmptyFolder(benchmark::State& state)
{
    QTemporaryDir empty;
    build_page(state, empty.path(), "page over empty folder");
}

void BM_PriceUpdate50(benchmark::State& state)
{
    kestrova::testing::MarketStandIn server;
    server.set_handler([](const QString& path, const QUrlQuery&, const QByteArray&) -> kestrova::testing::MarketStandIn::Reply {
        // Any symbol gets the same quote of 123.45 INR at once; any other path, such as the home
        // page, gets a plain 200 answer. The time left over is then the update's own waits and
        // work.
        if (path.startsWith(u"/v8/finance/chart/"_s))
            return {200, R"({"chart":{"result":[{"meta":{"regularMarketPrice":123.45,"currency":"INR"}}],"error":null}})"};
        return {200, "ok", "text/html"};
    });
    DataManager core(data_dir());
    InvestmentPageOptions options = quiet_options();
    MarketServiceSettings services;
    services.yahoo_query_url = services.yahoo_home_url = services.amfi_url = QUrl(server.base_url());
    options.services = services; // the real 0.1 s spacing and pause
    InvestmentTrackerWidget page(&core, AppConfig{}, nullptr, std::move(options));
    QElapsedTimer gap;
    qint64 longest_gap_ms = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        // The gap includes the timer's own 5 ms interval, so an idle loop reads about 5 ms and a
        // handler that blocks for 80 ms reads at least 80.
        longest_gap_ms = std::max(longest_gap_ms, gap.elapsed());
        gap.restart();
    });
    Timer t;
    for (auto _ : state) {
        t.start();
        // Started before update_all_prices, so a block inside that call shows up in the first
        // tick's gap.
        gap.start();
        tick.start();
        page.update_all_prices();
        // The update goes on after update_all_prices returns, so events are processed here until
        // it reports its end. The tick timer, too, fires only while this loop turns.
        while (page.price_update_in_progress())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        tick.stop();
        t.stop();
    }
    t.keep("50-holding update");
    // 50 symbols at 0.1 s make a reference of 5 s; with the target of 1.15 the update may take up
    // to 5.75 s.
    g_seconds["update waits"] = 50 * 0.1;
    g_seconds["longest GUI pause"] = longest_gap_ms / 1000.0;
    state.counters["longest_gui_pause_ms"] = double(longest_gap_ms);
}

void report(const char* figure, double value, const char* reference, double ref, double target)
{
    const double ratio = ref > 0 ? value / ref : 0;
    std::printf("%-28s %9.3f ms | %-24s %9.3f ms | ratio %5.2f (target <= %.2f) %s\n", figure, value * 1e3, reference,
                ref * 1e3, ratio, target, ratio <= target ? "ok" : "OVER");
}

} // namespace

BENCHMARK(BM_GrowthLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GrowthReadCsv)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GrowthSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GrowthWriteCsv)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainLoadsOfEveryFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// A fixed count gives both page builds the same twelve tries at their fastest run, since one is
// subtracted from the other.
BENCHMARK(BM_PageOverPortfolio)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_PageOverEmptyFolder)->Unit(benchmark::kMillisecond)->Iterations(12);
// One iteration, because the waits alone come to about 5 s.
BENCHMARK(BM_PriceUpdate50)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"*.info=false\n*.debug=false\n*.warning=false"_s);
    generate_portfolio();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto s = [](const char* name) { return g_seconds[name]; };
    std::printf("\n");
    report("growth load", s("growth load"), "core read_csv", s("core read_csv"), 1.5);
    report("growth save", s("growth save"), "core write_csv", s("core write_csv"), 1.5);
    // Subtracting the build over an empty folder leaves the cost of the data alone: 80 ms less 50
    // ms is 30 ms, which against plain loads of 10 ms is just within the target of 3.
    report("page build (data - empty)", s("page over portfolio") - s("page over empty folder"), "plain loads of every file",
           s("plain loads"), 3.0);
    report("50-holding update", s("50-holding update"), "the update's waits", s("update waits"), 1.15);
    std::printf("%-28s %9.3f ms | target <= 100 ms %s\n", "longest GUI pause", s("longest GUI pause") * 1e3,
                s("longest GUI pause") <= 0.1 ? "ok" : "OVER");
    // The exit code is 0 even when a line says OVER; the targets are judged from the printed
    // table.
    return 0;
}
