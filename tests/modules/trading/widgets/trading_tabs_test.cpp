#include "../trading_fixture_data.h"
#include "trading_page_fixture.h"
#include "modules/trading/widgets/orders/order_entry_view.h"
#include "modules/trading/widgets/orders/order_views.h"
#include "modules/trading/widgets/views/trading_table_model.h"
#include "../trading_fixture_day.h"

#include "modules/trading/widgets/views/trading_dashboard_view.h"
#include "modules/trading/widgets/views/trading_market_view.h"
#include "modules/trading/widgets/views/trading_portfolio_view.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

// Reads through the proxy when the table has one, so the cells come in the order shown on screen
// and not in the order of the model. An empty table gives an empty list.
QStringList column(const trading::TradingTable& table, int c)
{
    QStringList cells;
    QAbstractItemModel* shown = table.proxy ? static_cast<QAbstractItemModel*>(table.proxy) : table.model;
    for (int r = 0; r < shown->rowCount(); ++r)
        cells << shown->index(r, c).data().toString();
    return cells;
}

// Gives every test the same small account, whose amounts are chosen so that totals and percentages
// can be checked by hand.
class TradingTabsTest : public TradingPageFixture {
protected:
    void SetUp() override
    {
        TradingPageFixture::SetUp();
        views_.reset(); // the page's own tabs
        kite_.set_data(u"/user/margins"_s,
                       QJsonObject{{u"equity"_s, QJsonObject{{u"net"_s, 125000.5}}},
                                   {u"commodity"_s, QJsonObject{{u"net"_s, 4999.5}}}});
        // SBIN is reported in both lists; the short INFY only in net.
        kite_.set_data(u"/portfolio/positions"_s,
                       QJsonObject{{u"day"_s, QJsonArray{position_json(u"SBIN"_s, 5, 600, 100, 40)}},
                                   {u"net"_s, QJsonArray{position_json(u"SBIN"_s, 5, 600, 100, 40),
                                                         position_json(u"INFY"_s, -10, 100, 50, -5)}}});
        // Quantity, average price, last price and P&L: GOLDBEES is 10 at 55, worth 550, with a
        // gain of 10 x (55 - 50) = 50. BIOCON is the one loser, 4 x (240 - 250) = -40.
        kite_.set_data(u"/portfolio/holdings"_s,
                       QJsonArray{holding_json(u"GOLDBEES"_s, 10, 50, 55, 50), holding_json(u"BIOCON"_s, 4, 250, 240, -40),
                                  holding_json(u"HDFCBANK"_s, 2, 1500, 1650, 300),
                                  holding_json(u"TCS"_s, 1, 3000, 3300, 300)});
        kite_.set_data(u"/mf/holdings"_s,
                       QJsonArray{fund_json(u"INF179K01BE2"_s, fund_name, 12.345, 100, 110)});
        save_token();
    }
    trading::TradingFrames& frames() { return *page().frames(); }
    trading::TradingDashboardView& dashboard() { return *frames().dashboard(); }
    trading::TradingPortfolioView& portfolio() { return *frames().portfolio(); }
    trading::TradingMarketView& market() { return *frames().market(); }
    // The assertion ends this helper only; a calling test goes on after a failed connection and
    // will report further failures.
    void connect_page()
    {
        page().connect_to_zerodha();
        settle();
        ASSERT_EQ(page().status_text(), u"Connected to Zerodha"_s);
    }
    // Replaces the whole reply, so a symbol left out has no quote from then on.
    void set_quotes(const QJsonObject& quotes) { kite_.set_data(u"/quote"_s, quotes); }
    // Returns the raw file, which lets a test pin the exact JSON layout. A file that cannot be
    // opened gives an empty array, the same as an empty file.
    QByteArray watchlist_bytes() const
    {
        QFile f(data_dir_ + u"/watchlist.json"_s);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const QString fund_name = u"Axis Long Term Equity Fund Direct Plan Growth"_s; // 45 characters
};

// SBIN arrives in both the day and the net list. Counting it twice would give three active
// positions and a P&L of 250 instead of 100 + 50 = 150.
TEST_F(TradingTabsTest, FullRefreshFillsDashboardAndPortfolioCountingNetPositionsOnce)
{
    ASSERT_EQ(fund_name.size(), 45);
    connect_page();
    EXPECT_EQ(dashboard().equity->text(), u"₹125,000.50"_s);
    EXPECT_EQ(dashboard().commodity->text(), u"₹4,999.50"_s);
    EXPECT_EQ(dashboard().total_available->text(), u"₹130,000.00"_s);
    EXPECT_EQ(dashboard().active_positions->text(), u"2"_s);
    // Four stocks and one fund.
    EXPECT_EQ(dashboard().holdings_count->text(), u"5"_s);
    // Day P&L adds the last figure of each net position: 40 - 5 = 35.
    EXPECT_EQ(dashboard().day_pnl->text(), u"₹35.00"_s);
    EXPECT_EQ(dashboard().realised_pnl->text(), u"₹150.00"_s);
    EXPECT_TRUE(dashboard().profile->text().contains(u"• Name: Asha Rao"_s));

    EXPECT_EQ(column(portfolio().positions, 0), (QStringList{u"SBIN"_s, u"INFY"_s}));
    // P&L over cost: 100 / (5 x 600) = 3.33% and 50 / (10 x 100) = 5%. The short INFY uses the
    // size of its quantity, otherwise its gain would show as a loss.
    EXPECT_EQ(column(portfolio().positions, 8), (QStringList{u"+3.33%"_s, u"+5.00%"_s}));
    EXPECT_EQ(portfolio().positions_total_pnl->text(), u"Total P&L: ₹150.00"_s);
    EXPECT_EQ(portfolio().open_positions->text(), u"Open Positions: 2"_s);

    EXPECT_EQ(portfolio().holdings.model->headers(), trading::TradingPortfolioView::combined_holding_headers());
    EXPECT_EQ(column(portfolio().holdings, 0).last(), u"Mutual Fund"_s);
    // The 45-character name is cut to 37 plus three dots, 40 in all.
    EXPECT_EQ(column(portfolio().holdings, 2).last(), fund_name.left(37) + u"..."_s);
    EXPECT_EQ(column(portfolio().holdings, 3).last(), u"12.345"_s);
    EXPECT_EQ(portfolio().holdings_count->text(), u"Holdings: 5 (Stocks: 4, MF: 1)"_s);

    // Fund holdings count in no analytics figure.
    EXPECT_EQ(portfolio().total_value->text(), u"₹8,110.00"_s);
    // GOLDBEES, HDFCBANK and TCS all stand at +10%; the tie goes to the first one in the broker's
    // reply.
    EXPECT_EQ(portfolio().best_performer->text(), u"GOLDBEES (+10.0%)"_s);
    EXPECT_EQ(portfolio().worst_performer->text(), u"BIOCON (-4.0%)"_s);
    EXPECT_EQ(column(portfolio().gainers, 0).size(), 4);
    EXPECT_TRUE(column(portfolio().losers, 0).isEmpty());
    EXPECT_TRUE(column(portfolio().sectors, 0).contains(u"Energy"_s));
    // GOLDBEES alone makes up this share: 550 of 550 + 960 + 3300 + 3300 = 8110 is 6.8%.
    EXPECT_EQ(portfolio().commodity_share->text(), u"Commodity: 6.8%"_s);
}

// The full refresh on connecting lays out stocks and funds together, while the portfolio tick
// shows stocks only and under other headers. Headers and rows must change together, or values
// would stand under the wrong titles.
TEST_F(TradingTabsTest, TickPortfolioGroupLaysOutStockHeadersItFills)
{
    connect_page();
    page().start_intelligent_refresh_system();
    settle();
    pass(5000);
    const auto& model = *portfolio().holdings.model;
    EXPECT_EQ(model.headers(), trading::TradingPortfolioView::stock_holding_headers());
    EXPECT_EQ(model.rowCount(), 4);
    // Value is column 12 in this layout but column 9 in the combined one, so column numbers cannot
    // be carried over between the two.
    EXPECT_EQ(column(portfolio().holdings, 12).first(), u"₹550.00"_s);
    EXPECT_EQ(column(portfolio().holdings, 14).first(), u"--"_s);
    EXPECT_EQ(portfolio().holdings_count->text(), u"Holdings: 4"_s);
    EXPECT_EQ(column(portfolio().positions, 0).size(), 2);
}

// The cells hold formatted text, and sorting by that text would put ₹50.00 above ₹300.00. The
// expected orders hold only if the proxy compares the numbers behind the cells.
TEST_F(TradingTabsTest, TablesSortAmountsByValue)
{
    connect_page();
    const auto& table = portfolio().holdings;
    ASSERT_TRUE(table.proxy);
    table.proxy->sort(6, Qt::DescendingOrder); // P&L
    // The fund's P&L is 12.345 x (110 - 100) = 123.45.
    EXPECT_EQ(column(table, 6), (QStringList{u"₹300.00"_s, u"₹300.00"_s, u"₹123.45"_s, u"₹50.00"_s, u"₹-40.00"_s}));
    table.proxy->sort(9, Qt::AscendingOrder); // value: ₹1,358 sorts below ₹3,300 and above ₹960
    EXPECT_EQ(column(table, 1).mid(0, 3), (QStringList{u"GOLDBEES"_s, u"BIOCON"_s, u"INF179K01BE2"_s}));
}

// Connecting first matters: the tables must have held rows for their emptiness to prove anything.
TEST_F(TradingTabsTest, DisconnectEmptiesTablesAndBalances)
{
    connect_page();
    page().disconnect_from_zerodha();
    settle();
    EXPECT_EQ(portfolio().positions.model->rowCount(), 0);
    EXPECT_EQ(portfolio().holdings.model->rowCount(), 0);
    EXPECT_EQ(dashboard().equity->text(), u"₹0.00"_s);
    EXPECT_EQ(dashboard().active_positions->text(), u"0"_s);
}

TEST_F(TradingTabsTest, WatchlistStoresUpperCaseRefusesDuplicatesAndQuotesOnce)
{
    set_quotes({{u"NSE:INFY"_s, quote_json(1505, 1500, 5)}, {u"NSE:NIFTY 50"_s, quote_json(24100, 24000, 100)}});
    market().watchlist_input->setText(u" infy "_s);
    settle();
    market().add_to_watchlist(); // without a connection: stored, the table refresh warns first
    settle();
    // The typed " infy " is stored trimmed and in upper case.
    EXPECT_EQ(watchlist_bytes(), QByteArray("[\n  \"INFY\"\n]"));
    ASSERT_GE(prompts_->boxes.size(), 2u);
    EXPECT_EQ(prompts_->boxes.at(0).title, u"Not Connected"_s);
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"INFY added to watchlist."_s));
    // Differs from the stored symbol in case only, so the duplicate check has to compare the
    // upper-case form.
    market().watchlist_input->setText(u"Infy"_s);
    settle();
    market().add_to_watchlist();
    settle();
    EXPECT_TRUE(prompts_->has(u"Duplicate"_s, u"INFY is already in watchlist."_s));

    // Writes the file directly, without the view, so that connecting has to read it; NOQUOTE has
    // no quote in the reply.
    trading::WatchlistFile(data_dir_).save({u"INFY"_s, u"NOQUOTE"_s});
    // Drops earlier requests so that the count below covers the connection alone.
    kite_.clear_requests();
    connect_page();
    EXPECT_EQ(kite_.count(u"/quote"_s), 1); // watchlist and indices together
    const auto& rows = market().watchlist.model->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].text, u"₹1,505.00"_s);
    EXPECT_EQ(rows[0][2].text, u"₹+5.00"_s);
    // 1505 against a close of 1500 is +5, and 5 / 1500 = 0.33%.
    EXPECT_EQ(rows[0][3].text, u"+0.33%"_s);
    EXPECT_EQ(rows[0][4].text, u"1,234,567"_s);
    EXPECT_EQ(rows[0][7].text, u"09:00:00"_s);
    // A symbol without a quote keeps its row, with a placeholder in each column after the symbol.
    for (int c = 1; c < 8; ++c)
        EXPECT_EQ(rows[1][c].text, u"--"_s) << c;
    // Index levels are shown without a rupee sign or thousands separators, unlike the prices in
    // the watchlist.
    EXPECT_EQ(market().indices.model->text(0, 1), u"24100.00"_s);
    EXPECT_EQ(market().indices.model->text(0, 2), u"+100.00"_s);
}

// A tick's quote may carry fewer fields than the one before. Cells it has no value for keep their
// old text, and an index missing from the reply keeps its row.
TEST_F(TradingTabsTest, TickRewritesOnlyQuoteCellsAndKeepsIndexRowsWithoutQuote)
{
    trading::WatchlistFile(data_dir_).save({u"INFY"_s});
    set_quotes({{u"NSE:INFY"_s, quote_json(1505, 1500, 5)}, {u"NSE:NIFTY BANK"_s, quote_json(51000, 51500, -500)}});
    connect_page();
    // Holds only a last price and a close, so the change has to be worked out: 1490 - 1500 = -10.
    // NIFTY BANK is left out on purpose.
    set_quotes({{u"NSE:INFY"_s, QJsonObject{{u"last_price"_s, 1490.0}, {u"ohlc"_s, QJsonObject{{u"close"_s, 1500.0}}}}}});
    page().start_intelligent_refresh_system();
    settle();
    // Cleared after the refresh system has started, so that only the request of the next tick is
    // counted.
    kite_.clear_requests();
    pass(5000);
    EXPECT_EQ(kite_.count(u"/quote"_s), 1);
    const auto& row = market().watchlist.model->rows().at(0);
    EXPECT_EQ(row[1].text, u"₹1,490.00"_s);
    EXPECT_EQ(row[2].text, u"₹-10.00"_s);
    EXPECT_EQ(row[4].text, u"1,234,567"_s); // volume kept
    EXPECT_EQ(row[5].text, u"₹1,515.00"_s); // high kept
    EXPECT_EQ(row[7].text, u"09:00:05"_s);
    EXPECT_EQ(market().indices.model->text(1, 1), u"51000.00"_s); // the reply lacked it
    // Still the figure from connecting: -500 / 51500 = -0.97%.
    EXPECT_EQ(market().indices.model->text(1, 3), u"-0.97%"_s);
}

// The file order is AAA, ZZZ, MMM. Sorted downwards, ZZZ is row 0 on screen but row 1 in the
// model, so using the screen row without mapping it through the proxy would remove AAA.
TEST_F(TradingTabsTest, RemoveActsOnTheRowShownAfterSorting)
{
    trading::WatchlistFile(data_dir_).save({u"AAA"_s, u"ZZZ"_s, u"MMM"_s});
    connect_page();
    market().remove_from_watchlist();
    settle();
    EXPECT_TRUE(prompts_->has(u"No Selection"_s, u"Please select a symbol to remove."_s));

    auto& table = market().watchlist;
    table.proxy->sort(0, Qt::DescendingOrder);
    table.view->setCurrentIndex(table.proxy->index(0, 0)); // ZZZ shown on top
    // Answering no must leave all three symbols in the file.
    prompts_->answer_yes = false;
    market().remove_from_watchlist();
    settle();
    EXPECT_TRUE(prompts_->has(u"Confirm Removal"_s, u"Remove ZZZ from watchlist?"_s));
    EXPECT_EQ(market().load_watchlist().size(), 3);
    prompts_->answer_yes = true;
    market().remove_from_watchlist();
    settle();
    // The remaining symbols keep their file order; sorting the view does not rewrite the list.
    EXPECT_EQ(market().load_watchlist(), (QStringList{u"AAA"_s, u"MMM"_s}));
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"ZZZ removed from watchlist."_s));
}

TEST_F(TradingTabsTest, LiveQuoteShowsChangeAndDepthOrClearsWithoutQuote)
{
    set_quotes({{u"NSE:RELIANCE"_s, quote_json(495, 500, -5)}});
    connect_page();
    market().symbol_input->setText(u"reliance"_s);
    settle();
    market().get_market_quote();
    settle();
    EXPECT_EQ(market().quote_symbol->text(), u"RELIANCE"_s);
    // The change is -5 on a close of 500, which is -1%.
    EXPECT_EQ(market().change->text(), u"₹-5.00 (-1.00%)"_s);
    EXPECT_TRUE(market().change->styleSheet().contains(trading::loss_colour().name()));
    EXPECT_EQ(market().volume->text(), u"1,234,567"_s);
    EXPECT_EQ(market().last_trade->text(), u"2026-12-26 10:15:02"_s);
    EXPECT_EQ(market().buy_depth.model->rowCount(), 5);
    EXPECT_EQ(market().sell_depth.model->text(0, 0), u"₹495.05"_s);

    // TCS has no quote. The fields must be cleared, or RELIANCE's prices would stay on screen
    // after a request for another symbol.
    market().symbol_input->setText(u"TCS"_s);
    settle();
    market().get_market_quote();
    settle();
    EXPECT_TRUE(prompts_->has(u"Quote Error"_s, u"Could not get quote for TCS"_s));
    EXPECT_EQ(market().quote_symbol->text(), u"--"_s);
    EXPECT_EQ(market().buy_depth.model->rowCount(), 0);

    // Spaces alone count as no symbol and are refused with a prompt.
    market().symbol_input->setText(u"   "_s);
    settle();
    market().get_market_quote();
    settle();
    EXPECT_TRUE(prompts_->has(u"Invalid Input"_s, u"Please enter a symbol."_s));
}

// The last price is text instead of a number and the other fields are absent. Numbers fall back to
// zero, and a zero close must still give a printable percentage.
TEST_F(TradingTabsTest, QuoteMissingFieldsShowsZerosAndPlaceholders)
{
    set_quotes({{u"NSE:ODD"_s, QJsonObject{{u"last_price"_s, u"n/a"_s}}}});
    connect_page();
    market().symbol_input->setText(u"ODD"_s);
    settle();
    market().get_market_quote();
    settle();
    EXPECT_EQ(market().ltp->text(), u"₹0.00"_s);
    EXPECT_EQ(market().last_trade->text(), u"--"_s);
    // A change of zero takes the plus sign, placed before the rupee sign, while a loss has its
    // minus after it, as in ₹-5.00.
    EXPECT_EQ(market().change->text(), u"+₹0.00 (+0.00%)"_s);
}

// Turns the callback interface into a plain return value: answer_of supplies the receiver object
// and the callback, and hands back the list the callback was given.
QStringList suggest(trading::InstrumentCatalogue& catalogue, trading::ZerodhaAPIClient* client, const QDateTime& now,
                    const QString& text)
{
    return answer_of<QStringList>([&](QObject* o, auto done) {
        trading::suggest_instruments(catalogue, client, now, text, o, done);
    });
}

TEST_F(TradingTabsTest, InstrumentListIsFetchedOncePerLocalDay)
{
    kite_.set_instruments_csv(instruments_csv(2000));
    trading::InstrumentCatalogue catalogue;
    // The time is passed in by hand, so the test can ask for the next day without moving the
    // fixture's clock.
    const QDateTime now = time_->now();
    EXPECT_TRUE(suggest(catalogue, page().api_client(), now, u"SYM1"_s).isEmpty());
    EXPECT_EQ(kite_.count(u"/instruments"_s), 0); // no client: nothing asked

    connect_page();
    kite_.clear_requests();
    // Lower-case input matches too, the exact symbol comes first, and the list stops at ten.
    const QStringList first = suggest(catalogue, page().api_client(), now, u"sym19"_s);
    EXPECT_EQ(first.size(), 10);
    EXPECT_EQ(first.front(), u"SYM19 (CDS)"_s);
    // Answered from the list already loaded, so the count below stays at one.
    EXPECT_EQ(suggest(catalogue, page().api_client(), now, u"INFY"_s), QStringList{u"INFY (NSE)"_s});
    EXPECT_EQ(kite_.count(u"/instruments"_s), 1);
    // A new day makes the loaded list stale and causes a second download.
    suggest(catalogue, page().api_client(), now.addDays(1), u"INFY"_s);
    EXPECT_EQ(kite_.count(u"/instruments"_s), 2);
}

// Without a pause after a failure, each typed letter would start the large download again. The
// clock stands still during the first ten keystrokes, so they all fall into the first pause.
TEST_F(TradingTabsTest, FailedInstrumentDownloadWaitsAGrowingPauseNotTheNextKeystroke)
{
    connect_page();
    trading::OrderEntryView* entry = frames().order_entry();
    ASSERT_NE(entry, nullptr);
    // Ten failures are more than the three requests made here, so no download succeeds and ends
    // the pauses early.
    kite_.fail_next(u"/instruments"_s, {500, KiteStandIn::error_body(u"GeneralException"_s, u"down"_s)}, 10);
    kite_.clear_requests();
    QString typed = u"IN"_s;
    entry->symbol_edit()->setText(typed);
    settle();
    // The first request must have failed before typing goes on, since the pause follows the
    // failure.
    ASSERT_TRUE(eventually([&] { return !page().broker_queue().is_busy(); }));
    for (int key = 0; key < 10; ++key) {
        typed += u'F';
        entry->symbol_edit()->setText(typed);
        settle();
        EXPECT_FALSE(page().broker_queue().is_busy()) << "a keystroke in the pause must not ask the broker";
    }
    EXPECT_EQ(kite_.count(u"/instruments"_s), 1);

    // The pauses grow: 30 s, then 60 s; within a pause nothing is asked.
    const struct {
        // Seconds since the step before, not since the start: 29 + 1 ends the first pause, and 59
        // + 1 ends the second.
        int advance_s;
        // Total requests since the count was cleared, including the first failed one.
        int requests_after;
    } steps[] = {{29, 1}, {1, 2}, {59, 2}, {1, 3}};
    for (const auto& step : steps) {
        time_->set_now(time_->now().addSecs(step.advance_s));
        // The text has to differ each time, because setting a line edit to the text it already
        // holds sends no change signal.
        entry->symbol_edit()->setText(typed += u'Y');
        settle();
        settle();
        EXPECT_EQ(kite_.count(u"/instruments"_s), step.requests_after) << "after " << step.advance_s << " s more";
    }
}

TEST(TradingTableModel, PassesModelTester)
{
    trading::TradingTableModel model({u"A"_s, u"B"_s});
    // Attached before the first change, so it sees the signals of each one; in Fatal mode a broken
    // model rule aborts the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The first row has one cell for two columns. Short rows are allowed, and the next call fills
    // the missing cell.
    model.set_rows({{trading::text_cell(u"x"_s)}, {trading::text_cell(u"y"_s), trading::number_cell(u"₹1"_s, 1)}});
    model.set_cell(0, 1, trading::number_cell(u"₹2"_s, 2));
    // New headers drop the rows, since the old cells belong to the old columns.
    model.set_headers({u"A"_s, u"B"_s, u"C"_s});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
}

// A tab's content may be needed before the user opens it. The refresh must create the orders view
// inside its tab, and opening the tab must then reuse it, or the orders would sit in a view nobody
// sees.
TEST_F(TradingTabsTest, OrdersReachTheOrdersTabsViewBeforeTheTabWasEverShown)
{
    kite_.set_data(u"/orders"_s, QJsonArray{order_json(u"1"_s, u"OPEN"_s), order_json(u"2"_s, u"COMPLETE"_s),
                                            order_json(u"3"_s, u"TRIGGER PENDING"_s)});
    connect_page();
    QWidget* orders_tab = page().tabs()->widget(3);
    ASSERT_NE(orders_tab, nullptr);
    // The first tick runs every group, the orders group included, on a tab never opened.
    page().intelligent_refresh_data();
    settle();
    trading::OrderViews* views = frames().orders();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->parentWidget(), orders_tab);
    // OPEN and TRIGGER PENDING count as active, COMPLETE does not, which leaves two of the three
    // orders.
    EXPECT_EQ(views->active_model()->rowCount(), 2);
    // Opening the tab later shows that same view, not a second one.
    page().resize(1400, 900);
    settle();
    page().show();
    settle();
    page().tabs()->setCurrentIndex(3);
    settle();
    EXPECT_EQ(orders_tab->findChildren<trading::OrderViews*>().size(), 1);
    EXPECT_EQ(frames().orders(), views);
}

} // namespace
