// The analytics tab over the stand-in: figures from the estimated P&L, the
// success box only for the user's own refresh, the report on disk.

#include "trading_order_desk_fixture.h"

#include "modules/trading/widgets/views/trading_analytics_view.h"
#include "modules/trading/widgets/views/trading_table_model.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QTableView>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

// Loads three orders and five trades whose figures can be checked by hand; the tests then build
// their own view over desk(). In the estimate the completed sell counts as a gain of 10 and the
// completed buy as a loss of 10.
class AnalyticsViewTest : public OrderDeskFixture {
protected:
    void SetUp() override
    {
        // Has to be called explicitly, since the override replaces the base class's SetUp.
        OrderDeskFixture::SetUp();
        QJsonObject sell = order_json(u"S1"_s, u"COMPLETE"_s, u"MARKET"_s, u"INFY"_s, u"2026-12-24 10:00:00"_s);
        sell[u"transaction_type"_s] = u"SELL"_s;
        sell[u"price"_s] = 100.0;
        QJsonObject buy = order_json(u"B1"_s, u"COMPLETE"_s, u"MARKET"_s, u"TCS"_s, u"2026-12-25 10:00:00"_s);
        buy[u"price"_s] = 200.0;
        QJsonObject cancelled = order_json(u"C1"_s, u"CANCELLED"_s);
        kite_.set_data(u"/orders"_s, QJsonArray{sell, buy, cancelled});
        QJsonArray trades;
        for (int i = 0; i < 5; ++i)
            trades.append(QJsonObject{{u"trade_id"_s, QString::number(i)},
                                      {u"fill_timestamp"_s, u"2026-12-24 10:00:0%1"_s.arg(i)}});
        kite_.set_data(u"/trades"_s, trades);
    }
    QString figure(const trading::TradingAnalyticsView& v, const QString& name) const
    {
        return v.figure(name)->text();
    }
};

TEST_F(AnalyticsViewTest, DashboardFromTheWorkedExample)
{
    connect_today();
    trading::TradingAnalyticsView view(desk());
    view.refresh_analytics_data(true);
    settle();
    // The win rate is one win over the five trades, not over the two completed orders. Gain and
    // loss cancel out: P&L 0, profit factor 10 / 10, and a drawdown of 10 as the running total
    // falls from 10 back to 0.
    const QList<QPair<QString, QString>> expected{
        {u"Total Trades:"_s, u"5"_s},     {u"Winning Trades:"_s, u"1"_s}, {u"Losing Trades:"_s, u"1"_s},
        {u"Win Rate:"_s, u"20.0%"_s},     {u"Total P&L:"_s, u"₹0.00"_s},  {u"Profit Factor:"_s, u"1.00"_s},
        {u"Avg Profit:"_s, u"₹10.00"_s},  {u"Avg Loss:"_s, u"₹-10.00"_s}, {u"Sharpe Ratio:"_s, u"0.00"_s},
        {u"Largest Win:"_s, u"₹10.00"_s}, {u"Largest Loss:"_s, u"₹-10.00"_s}, {u"Max Drawdown:"_s, u"₹10.00"_s}};
    for (const auto& [name, text] : expected)
        EXPECT_EQ(figure(view, name), text) << name.toStdString();
    // Daily has rows for 24 and 25 December but none for the cancelled order of the 26th, which
    // history does list.
    EXPECT_EQ(view.model(u"daily"_s)->rowCount(), 2);
    EXPECT_EQ(view.model(u"history"_s)->rowCount(), 3);
    EXPECT_EQ(prompts_->count(u"Success"_s), 1);
}

TEST_F(AnalyticsViewTest, TickRefreshShowsNoBoxAndMinPnlUsesTheEstimate)
{
    connect_today();
    trading::TradingAnalyticsView view(desk());
    view.refresh_analytics_data(false);
    settle();
    // Checked before the filters are applied, since that step shows a box of its own.
    EXPECT_TRUE(prompts_->boxes.empty());
    EXPECT_EQ(figure(view, u"Total Trades:"_s), u"5"_s);
    // A minimum of 1 shuts out the buy with its -10 and the cancelled order.
    view.min_pnl_box()->setValue(1);
    settle();
    view.apply_analytics_filters();
    settle();
    EXPECT_EQ(view.model(u"history"_s)->rowCount(), 1); // the sell's estimated +10 alone
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"Analytics filters applied successfully."_s));
}

TEST_F(AnalyticsViewTest, PeriodWithoutTradesResetsTheDashboard)
{
    connect_today();
    trading::TradingAnalyticsView view(desk());
    // Fills the dashboard first, so the zeros below come from a reset and not from labels that
    // were never set.
    view.refresh_analytics_data(false);
    settle();
    // Fifteen days after the newest order, so nothing lies within the last seven.
    time_->set_now(QDateTime(QDate(2027, 1, 10), QTime(10, 0)));
    settle();
    view.period_box()->setCurrentText(u"Last 7 Days"_s); // a change of period refreshes, with its box
    settle();
    settle();
    EXPECT_EQ(figure(view, u"Total Trades:"_s), u"0"_s);
    EXPECT_EQ(figure(view, u"Win Rate:"_s), u"0.00%"_s);
    EXPECT_EQ(figure(view, u"Max Drawdown:"_s), u"₹0.00"_s);
    EXPECT_EQ(view.model(u"daily"_s)->rowCount(), 0);
    EXPECT_EQ(view.model(u"monthly"_s)->rowCount(), 1); // performance keeps its rows
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"Analytics data refreshed successfully."_s));
}

TEST_F(AnalyticsViewTest, ReportIsWrittenWithItsKeysInOrder)
{
    connect_today();
    // Set before the export, as it is the path the prompt answers with.
    prompts_->save_path = dir_.filePath(u"report.json"_s);
    trading::TradingAnalyticsView view(desk());
    view.export_analytics_report();
    settle();
    ASSERT_EQ(prompts_->save_requests.size(), 1u);
    EXPECT_EQ(prompts_->save_requests[0].title, u"Export Analytics Report"_s);
    // The proposed name carries the test clock, the same time as generated_at in the report.
    EXPECT_EQ(prompts_->save_requests[0].text, u"trading_analytics_20261226_100000.json"_s);
    QFile file(prompts_->save_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // Compared as bytes because the order of the keys matters. QJsonObject sorts its keys, which
    // would put order_breakdown before total_orders and CANCELLED before COMPLETE, so a report
    // written from one would fail here.
    EXPECT_TRUE(json.startsWith("{\n  \"generated_at\": \"2026-12-26T10:00:00\",\n  \"total_orders\": 3,\n"
                                "  \"order_breakdown\": {\n    \"COMPLETE\": 2,\n    \"CANCELLED\": 1\n  },"))
        << json.toStdString();
    EXPECT_TRUE(prompts_->has(u"Export Successful"_s, u"Analytics report exported to:\n"_s + prompts_->save_path));
}

TEST_F(AnalyticsViewTest, NotConnectedWarnsOnlyForTheUser)
{
    trading::TradingAnalyticsView view(desk());
    // Without connect_today() a refresh with false stays silent and one with true warns, and
    // neither sends a request.
    view.refresh_analytics_data(false);
    settle();
    EXPECT_TRUE(prompts_->boxes.empty());
    view.refresh_analytics_data(true);
    settle();
    EXPECT_TRUE(prompts_->has(u"Not Connected"_s, u"Please connect to Zerodha first."_s));
    EXPECT_TRUE(kite_.requests().isEmpty());
}

} // namespace

namespace {

TEST(TradingTableModelTest, FillsAndSortsByValue)
{
    trading::TradingTableModel model({u"Symbol"_s, u"Amount"_s});
    // Attached before the rows are set, so it watches that change as well; Fatal aborts the run
    // when the model breaks a rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // As text, ₹1,000.00 would sort before ₹900.00 and the order would be C, A, B. The number
    // beside the text is what the sort must use.
    model.set_rows({{trading::text_cell(u"A"_s), trading::number_cell(u"₹1,000.00"_s, 1000)},
                    {trading::text_cell(u"B"_s), trading::number_cell(u"₹900.00"_s, 900)},
                    {trading::text_cell(u"C"_s, Qt::red), trading::number_cell(u"₹-5.00"_s, -5)}});
    QWidget parent;
    QTableView* view = trading::make_rows_view(&model, &parent, true);
    view->sortByColumn(1, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < 3; ++r)
        order << view->model()->index(r, 0).data().toString();
    EXPECT_EQ(order, (QStringList{u"C"_s, u"B"_s, u"A"_s})); // by amount, not by its text
    // Row 2 is still C here: sorting changes what the view's model shows and leaves the rows of
    // the source model in place.
    EXPECT_EQ(model.index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    model.set_rows({});
    EXPECT_EQ(view->model()->rowCount(), 0);
}

} // namespace
