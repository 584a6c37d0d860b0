// The GUI thread's share of the orders and analytics groups of the refresh
// tick with a full day (500 orders, their trades, 200 holdings), reply waits
// excluded, against one repaint of the trading page at 1400 × 900 in the same run.

#include "modules/trading/trading_fixture_day.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/trading/models/private_file.h"
#include "modules/trading/models/trading_records.h"
#include "modules/trading/widgets/orders/order_views.h"
#include "modules/trading/widgets/views/trading_analytics_view.h"
#include "modules/trading/widgets/trading_views.h"
#include "modules/trading/widgets/trading_widget.h"

#include "core/http/http_client.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;
namespace trading = kestrova::trading;
using kestrova::testing::KiteStandIn;

namespace {

// Kept as JSON rather than as records, so that each tick pays for the conversion again, as it
// would with a fresh reply.
struct Day {
    QJsonArray orders, trades, holdings;
};

// What the broker answered, as the page receives it.
Day fetch_day(KiteStandIn& kite)
{
    Day day;
    // Sends one blocking GET with the version and token headers and unwraps the "data" array of
    // the reply. A body that isn't JSON, or has no such array, ends up as an empty array rather
    // than an error, which shows as a zero count in the printed report.
    const auto get = [&](const QString& path) {
        kestrova::HttpRequest request;
        request.url = QUrl(kite.base_url() + path);
        request.headers.append(qMakePair(QByteArray("X-Kite-Version"), QByteArray("3")));
        request.headers.append(qMakePair(QByteArray("Authorization"),
                                         QByteArray(QByteArray("token ") + KiteStandIn::api_key + ':'
                                                    + kite.current_access_token().toUtf8())));
        return QJsonDocument::fromJson(kestrova::HttpClient::send(request).body).object().value("data"_L1).toArray();
    };
    day.orders = get(u"/orders"_s);
    day.trades = get(u"/trades"_s);
    day.holdings = get(u"/portfolio/holdings"_s);
    return day;
}

// Expects entries that convert: `record` is dereferenced directly for each one.
QList<trading::Order> orders_of(const QJsonArray& entries)
{
    QList<trading::Order> out;
    out.reserve(entries.size());
    for (const QJsonValue& e : entries)
        out.append(*trading::order_from_json(e.toObject()).record);
    return out;
}

QList<trading::Holding> holdings_of(const QJsonArray& entries)
{
    QList<trading::Holding> out;
    for (const QJsonValue& e : entries)
        out.append(*trading::holding_from_json(e.toObject()).record);
    return out;
}

// Wall-clock time of the fastest run. The minimum is the figure least disturbed by other load on
// the machine.
template <typename Action>
double best_seconds(int repetitions, Action&& action)
{
    double best = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

struct Page {
    KiteStandIn kite;
    QTemporaryDir dir;
    std::unique_ptr<kestrova::DataManager> data;
    kestrova::AppConfig config;
    std::unique_ptr<trading::TradingWidget> widget;
    Day day;

    // The order of the steps counts: the config and token files and the broker's data have to be
    // in place before the widget is built and connected, and the page is filled before the raw
    // replies are fetched for the ticks.
    Page()
    {
        const QString data_dir = dir.filePath(u"data"_s);
        QDir().mkpath(data_dir + u"/trading"_s);
        const QString config_file = dir.filePath(u"trading_config.json"_s);
        kestrova::atomic_file::replace_private_file(
            config_file, u"{\"api_key\": \"%1\", \"api_secret\": \"%2\", \"api_root\": \"%3\", \"login_url\": \"%4\"}"_s
                             .arg(QString::fromLatin1(KiteStandIn::api_key), QString::fromLatin1(KiteStandIn::api_secret),
                                  kite.base_url(), kite.login_url())
                             .toUtf8());
        kestrova::atomic_file::replace_private_file(
            data_dir + u"/trading/tokens.json"_s,
            u"{\"access_token\": \"%1\", \"public_token\": \"p\", \"user_id\": \"AB1234\", \"timestamp\": \"%2\"}"_s
                .arg(kite.issue_access_token(), QDateTime::currentDateTime().toString(Qt::ISODateWithMs))
                .toUtf8());
        // Loaded before connecting, so the first fill already shows the full day.
        kestrova::testing::load_fixture_day(kite, QDateTime::currentDateTime());
        data = std::make_unique<kestrova::DataManager>(data_dir);
        trading::TradingWidget::Options options;
        options.config_file = config_file;
        widget = std::make_unique<trading::TradingWidget>(data.get(), config, options);
        // A fixed size keeps repaint figures comparable between runs, and the report's text names
        // it too.
        widget->resize(1400, 900);
        widget->show();
        widget->connect_to_zerodha(); // fills every tab once
        // This tab stays in front for all measurements, so it is the one that every grab() paints.
        // Handling the pending events here keeps the work of showing it out of the first timing.
        widget->tabs()->setCurrentIndex(3);
        QCoreApplication::processEvents();
        day = fetch_day(kite);
    }
    // The views as the page reaches them: a tab holds its view only once the
    // tab was shown or the view was first asked for.
    trading::OrderViews& orders() { return *widget->frames()->orders(); }
    trading::TradingAnalyticsView& analytics() { return *widget->frames()->analytics(); }
    // The orders group: the orders converted and shown in the three views.
    void orders_tick() { orders().update_orders_table(orders_of(day.orders)); }
    // Converts the orders once and passes the same list to four updates. The trades go in as JSON,
    // while the holdings are converted on the way. As orders_tick() converts the orders too, the
    // sum of both ticks contains that conversion twice.
    void analytics_tick()
    {
        const QList<trading::Order> list = orders_of(day.orders);
        trading::TradingAnalyticsView& view = analytics();
        view.update_analytics_dashboard(list, day.trades);
        view.update_pnl_analysis(list);
        view.update_trade_history_analytics(list);
        view.update_performance_analysis(list);
        view.update_risk_analysis(holdings_of(day.holdings));
    }
};

// Built on first use, dropped before the application object goes.
std::unique_ptr<Page> the_page;

// Must first be called after the QApplication exists, since it creates widgets; that is why the
// page isn't a plain static object.
Page& page()
{
    if (!the_page)
        the_page = std::make_unique<Page>();
    return *the_page;
}

// grab() renders the widget and its children into a pixmap before it returns, so the whole paint
// falls inside the timing.
void BM_Repaint(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(page().widget->grab());
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

void BM_OrdersTick(benchmark::State& state)
{
    for (auto _ : state)
        page().orders_tick();
}
BENCHMARK(BM_OrdersTick)->Unit(benchmark::kMillisecond);

// The first half of orders_tick() alone; BM_FillOrders times the other half, which shows where a
// slower tick lost its time.
void BM_ConvertOrders(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(orders_of(page().day.orders));
}
BENCHMARK(BM_ConvertOrders)->Unit(benchmark::kMillisecond);

void BM_FillOrders(benchmark::State& state)
{
    // Converted once before the loop, so only the update of the views is timed.
    const QList<trading::Order> list = orders_of(page().day.orders);
    for (auto _ : state)
        page().orders().update_orders_table(list);
}
BENCHMARK(BM_FillOrders)->Unit(benchmark::kMillisecond);

void BM_AnalyticsTick(benchmark::State& state)
{
    for (auto _ : state)
        page().analytics_tick();
}
BENCHMARK(BM_AnalyticsTick)->Unit(benchmark::kMillisecond);

bool report_target()
{
    // Builds the page, if no benchmark has done so, before any timing starts.
    Page& p = page();
    const double repaint = best_seconds(15, [&] { benchmark::DoNotOptimize(p.widget->grab()); });
    const double orders = best_seconds(15, [&] { p.orders_tick(); });
    const double analytics = best_seconds(15, [&] { p.analytics_tick(); });
    // The sum of two separate minimums, not one measured run of both. With a repaint of 8 ms and 6
    // ms for each group, orders give 0.75 and PASS, and both together 1.50, which is printed
    // without a verdict.
    const double both = orders + analytics;
    std::printf("\nTrading page, %lld orders, %lld trades, %lld holdings (best of 15):\n",
                static_cast<long long>(p.day.orders.size()), static_cast<long long>(p.day.trades.size()),
                static_cast<long long>(p.day.holdings.size()));
    std::printf("  one repaint (grab 1400x900)  %8.2f ms\n", repaint * 1e3);
    std::printf("  orders tick                  %8.2f ms   ratio %.2f   (target <= 1.00)   %s\n", orders * 1e3,
                orders / repaint, orders <= repaint ? "PASS" : "FAIL");
    std::printf("  orders + analytics groups    %8.2f ms   ratio %.2f   (the whole tick's target <= 2.00, "
                "with the market and portfolio groups)\n",
                both * 1e3, both / repaint);
    return orders <= repaint;
}

} // namespace

int main(int argc, char** argv)
{
    // A platform already chosen in the environment wins. Qt reads the variable when the
    // application object is built, so it has to be set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const bool ok = report_target();
    // Widgets must be destroyed while the QApplication is alive. Left to itself, this global would
    // go only after main() had returned and `app` was gone.
    the_page.reset();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
