// The trading page's tabs: the GUI thread's CPU time for a tick that runs all
// four groups, and for an orders-only tick, against one repaint of the page at
// 1400 x 900 in the same run (targets: at most 2x and 1x). The stand-in broker
// answers at once on its own thread; thread CPU time leaves out the waits for
// its replies. Also a keystroke's search over 100k instruments (target 16 ms).

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/trading/kite_stand_in.h"
#include "modules/trading/manual_time.h"
#include "modules/trading/models/market_data.h"
#include "modules/trading/models/private_file.h"
#include "modules/trading/trading_fixture_data.h"
#include "modules/trading/widgets/trading_prompts.h"
#include "modules/trading/widgets/trading_widget.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Answers at once, as a user who declines would: no to questions, no token, empty file names. A
// real modal dialog would wait forever here, as nobody is there to close it.
class SilentPrompts final : public trading::TradingPrompts {
public:
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> request_token(QWidget*, const QString&) override { return std::nullopt; }
    QString save_file_name(QWidget*, const QString&, const QString&) override { return {}; }
    QString open_file_name(QWidget*, const QString&) override { return {}; }
    // The dialog is never run, so callers find it as they built it.
    void run_dialog(QDialog&) override {}
};

// The fields cycle at different lengths, so that statuses, types and symbols mix. Order 7 is a
// COMPLETE SL-M buy of STOCK7 at 09:07 with quantity 1 and price 107; each pair of status and type
// returns after 20 orders.
QJsonArray five_hundred_orders()
{
    const char* statuses[] = {"OPEN", "TRIGGER PENDING", "COMPLETE", "CANCELLED", "REJECTED"};
    const char* types[] = {"MARKET", "LIMIT", "SL", "SL-M"};
    QJsonArray list;
    for (int i = 0; i < 500; ++i) {
        QJsonObject o{{u"order_id"_s, QString::number(151220000000000LL + i)}, {u"parent_order_id"_s, QJsonValue()},
                      {u"exchange_order_id"_s, u"X%1"_s.arg(i)}, {u"placed_by"_s, u"AB1234"_s},
                      {u"variety"_s, u"regular"_s}, {u"status"_s, QString::fromLatin1(statuses[i % 5])},
                      {u"tradingsymbol"_s, u"STOCK%1"_s.arg(i % 200)}, {u"exchange"_s, u"NSE"_s},
                      {u"instrument_token"_s, 408065}, {u"transaction_type"_s, i % 2 ? u"BUY"_s : u"SELL"_s},
                      {u"order_type"_s, QString::fromLatin1(types[i % 4])}, {u"product"_s, u"CNC"_s},
                      {u"order_timestamp"_s, u"2026-12-26T09:%1:00"_s.arg(i % 60, 2, 10, QLatin1Char('0'))},
                      {u"exchange_timestamp"_s, u""_s}, {u"status_message"_s, QJsonValue()},
                      {u"status_message_raw"_s, QJsonValue()}, {u"guid"_s, u"g%1"_s.arg(i)}, {u"tag"_s, QJsonValue()}};
        // All whole-number fields of an order share one value from 1 to 7, and all its prices
        // share one from 100 to 599. The filled and pending quantities therefore don't add up to
        // the total; the rows are there for their volume.
        for (const char* whole : {"quantity", "disclosed_quantity", "filled_quantity", "pending_quantity",
                                  "cancelled_quantity", "market_protection"})
            o.insert(QLatin1StringView(whole), 1 + i % 7);
        for (const char* dec : {"price", "trigger_price", "average_price"})
            o.insert(QLatin1StringView(dec), 100.0 + i);
        list.append(o);
    }
    return list;
}

// The page connected to a stand-in that serves the fixtures.
struct PageRig {
    // Each rig has its own broker, directory and clock, so benchmarks don't change each other's
    // state. The broker's data and the files come first, then the page, which is connected and
    // settled before the constructor returns.
    PageRig()
    {
        const QString data = dir.filePath(u"data"_s);
        QDir().mkpath(data + u"/trading"_s);
        const QString config = dir.filePath(u"trading_config.json"_s);
        kestrova::atomic_file::replace_private_file(config, u"{\"api_key\": \"%1\", \"api_secret\": \"%2\", \"api_root\": \"%3\", \"login_url\": \"%4\"}"_s
                                                .arg(QLatin1StringView(KiteStandIn::api_key),
                                                     QLatin1StringView(KiteStandIn::api_secret), kite.base_url(),
                                                     kite.login_url())
                                                .toUtf8());
        kestrova::atomic_file::replace_private_file(data + u"/trading/tokens.json"_s,
                                    u"{\"access_token\": \"%1\"}"_s.arg(kite.issue_access_token()).toUtf8());
        QJsonArray net;
        // The second argument runs through -1, 0, 1, 2 and the fourth from -20 to 46.5, so both
        // signs occur on the page.
        for (int i = 0; i < 20; ++i)
            net.append(position_json(u"STOCK%1"_s.arg(i, 3, 10, QLatin1Char('0')), i % 4 - 1, 100 + i, i * 3.5 - 20, i - 5));
        kite.set_data(u"/portfolio/positions"_s, QJsonObject{{u"day"_s, QJsonArray{net.at(0)}}, {u"net"_s, net}});
        kite.set_data(u"/portfolio/holdings"_s, two_hundred_holdings());
        kite.set_data(u"/mf/holdings"_s, QJsonArray{fund_json(u"INF1"_s, u"A Fund"_s, 10, 10, 11)});
        kite.set_data(u"/orders"_s, five_hundred_orders());
        QJsonObject quotes;
        QStringList symbols;
        for (int i = 0; i < 20; ++i) {
            // Padded to three digits, as in the positions above, so that positions, watchlist and
            // quotes name the same symbols: STOCK000 to STOCK019.
            symbols << u"STOCK%1"_s.arg(i, 3, 10, QLatin1Char('0'));
            quotes.insert(u"NSE:"_s + symbols.last(), quote_json(100 + i, 99, 1));
        }
        for (const QString& key : trading::market_index_keys())
            quotes.insert(key, quote_json(24000, 23900, 100));
        kite.set_data(u"/quote"_s, quotes);
        // Saved under the data directory that the store and the page are about to use.
        trading::WatchlistFile(data).save(symbols);

        manager = std::make_unique<DataManager>(data);
        trading::TradingWidget::Options options;
        options.config_file = config;
        // The page shares this clock with the rig, so a tick can move time forward without
        // waiting.
        options.time = time;
        options.prompts = std::make_shared<SilentPrompts>();
        page = std::make_unique<trading::TradingWidget>(manager.get(), app_config, options);
        page->resize(1400, 900);
        page->show();
        page->connect_to_zerodha();
        // Lets the replies to the connection be handled here, so they don't spill into the first
        // measured tick.
        settle();
        page->tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
    }
    // The answers arrive as continuations: the window's thread handles them as they come.
    void settle()
    {
        // An idle queue has no change to announce, so the loop below would never quit.
        if (!page->broker_queue().is_busy())
            return;
        QEventLoop loop;
        // The loop is the context object of the connection, which therefore ends with it and can't
        // call the lambda once its captured reference is gone.
        QObject::connect(&page->broker_queue(), &trading::BrokerQueue::busy_changed, &loop, [&](bool busy) {
            if (!busy)
                loop.quit();
        });
        loop.exec();
    }

    // The broker and the directory are declared first, so they are destroyed last, after the page
    // and the store that use them.
    KiteStandIn kite;
    QTemporaryDir dir;
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>(QDateTime(QDate(2026, 12, 26), QTime(10, 0)));
    AppConfig app_config;
    std::unique_ptr<DataManager> manager;
    std::unique_ptr<trading::TradingWidget> page;
};

double thread_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

template <typename Action>
double best_thread_seconds(int repetitions, Action&& action)
{
    double best = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        const double start = thread_seconds();
        action();
        best = std::min(best, thread_seconds() - start);
    }
    return best;
}

// Ticks with every group due: a minute after the last, so all four intervals have passed.
void full_tick(PageRig& rig)
{
    rig.time->set_now(rig.time->now().addSecs(60));
    rig.page->intelligent_refresh_data();
    // Part of the tick's cost: the replies are handled on this thread while the loop runs.
    rig.settle();
}

// A tick 10 s after a full one: only the orders group is due.
void orders_tick(PageRig& rig)
{
    // Holds only right after a full tick. Called six times in a row, it would move the clock by a
    // minute and the other groups would come due as well.
    rig.time->set_now(rig.time->now().addSecs(10));
    rig.page->intelligent_refresh_data();
    rig.settle();
}

void BM_TickAllGroups(benchmark::State& state)
{
    PageRig rig;
    for (auto _ : state)
        full_tick(rig);
}
// A fixed count makes the library call the function once, instead of repeatedly to find a count,
// and each call would build a new rig.
BENCHMARK(BM_TickAllGroups)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageRepaint(benchmark::State& state)
{
    PageRig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.page->grab());
}
BENCHMARK(BM_PageRepaint)->Unit(benchmark::kMillisecond)->Iterations(20);

trading::InstrumentCatalogue& catalogue()
{
    // Parsed on first use and kept, since reading 100,000 rows for each search would swamp the
    // figure.
    static trading::InstrumentCatalogue c = [] {
        trading::InstrumentCatalogue out;
        out.set(trading::instruments_from_csv(instruments_csv(100000)), QDate(2026, 12, 26));
        return out;
    }();
    return c;
}

void BM_KeystrokeSearch(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue().search(u"infy"_s)); // the one match is the list's last row
}
BENCHMARK(BM_KeystrokeSearch)->Unit(benchmark::kMillisecond);

void report_targets()
{
    PageRig rig;
    for (int i = 0; i < 3; ++i) { // fonts, styles and caches first
        benchmark::DoNotOptimize(rig.page->grab());
        full_tick(rig);
    }
    const double repaint = best_thread_seconds(15, [&] { benchmark::DoNotOptimize(rig.page->grab()); });
    const double tick = best_thread_seconds(15, [&] { full_tick(rig); });
    double orders = 1e9;
    for (int i = 0; i < 15; ++i) {
        // Untimed: it resets the intervals of all groups, so that the timed tick 10 s later finds
        // only the orders due. That's why the minimum is taken by hand over single runs.
        full_tick(rig);
        orders = std::min(orders, best_thread_seconds(1, [&] { orders_tick(rig); }));
    }
    std::printf("tick, all four groups: %.2f ms GUI-thread CPU; one repaint at 1400x900: %.2f ms; ratio %.2f (target <= 2.00)\n",
                tick * 1e3, repaint * 1e3, tick / repaint);
    std::printf("tick, orders only: %.2f ms; ratio %.2f (target <= 1.00)\n", orders * 1e3, orders / repaint);
    // Unlike the ticks, this is a mean in wall-clock time: 50 searches in 200 ms give 4 ms each, a
    // ratio of 0.25.
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    while (runs < 50) {
        benchmark::DoNotOptimize(catalogue().search(u"infy"_s));
        ++runs;
    }
    const double search = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    std::printf("keystroke search over %lld instruments: %.2f ms (target <= 16 ms, ratio %.2f)\n",
                static_cast<long long>(catalogue().size()), search * 1e3, search * 1e3 / 16);
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps a platform set in the environment and falls back to offscreen. It has to come before
    // the application object, which reads it.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", u"offscreen"_s).toUtf8());
    QApplication app(argc, argv);
    // Writing log messages on the GUI thread would count towards its CPU time.
    QLoggingCategory::setFilterRules(u"*.debug=false\nsrc.*=false\nkestrova.*=false"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    report_targets();
    benchmark::Shutdown();
    // The targets are only printed here; a missed one doesn't change the exit code.
    return 0;
}
