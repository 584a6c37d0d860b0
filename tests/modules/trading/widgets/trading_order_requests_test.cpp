// What reaches the broker from the order tabs: exactly the confirmed orders,
// nothing without a confirmation, on a stale token or without an answer.

#include "trading_order_desk_fixture.h"
#include "../trading_fixture_data.h"
#include "../param_names.h"

#include "core/http/http_client.h"
#include "modules/trading/widgets/modify_order_dialog.h"
#include "modules/trading/widgets/order_entry_view.h"
#include "modules/trading/widgets/order_views.h"
#include "modules/trading/widgets/trading_table_model.h"
#include "support/recorded.h"

#include <QComboBox>
#include <QTest>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QSpinBox>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

// One form entry and the exact request it must produce. The name also labels the generated test.
struct PlaceCase {
    const char* name;
    std::function<void(trading::OrderEntryView&)> fill;
    QStringList form; // of the one order sent
};

class PlaceOrderRequests : public OrderDeskFixture, public ::testing::WithParamInterface<PlaceCase> {};

// Fills the form, confirms, and compares the single request with the expected fields, so a
// missing, extra or reordered field fails.
TEST_P(PlaceOrderRequests, SendsExactlyTheConfirmedValues)
{
    connect_today();
    trading::OrderEntryView view(desk());
    // Typed in lower case on purpose; the request and the success message must carry INFY.
    view.symbol_edit()->setText(u"infy"_s);
    GetParam().fill(view);
    view.place_order();
    const auto sent = order_requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, u"/orders/regular"_s);
    EXPECT_EQ(form_of(sent[0]), GetParam().form);
    EXPECT_EQ(prompts_->count(u"Confirm Order"_s), 1);
    // Field 3 of the expected form is the quantity pair, and the part after its equals sign
    // completes the message: quantity=50 gives 50.
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"Order placed successfully!\n\nOrder ID: 151220000000000\nSymbol: INFY\n"
                                            "Quantity: %1"_s.arg(GetParam().form[3].section(u'=', 1))));
    EXPECT_EQ(full_refreshes_, 1);
    EXPECT_EQ(view.symbol_edit()->text(), QString()); // the form was reset
}

// The fields shared by the default BUY cases. Quantity must stay at index 3, because the test body
// reads it from there.
const QStringList base{u"exchange=NSE"_s, u"tradingsymbol=INFY"_s, u"transaction_type=BUY"_s, u"quantity=1"_s,
                       u"product=CNC"_s};

// Together the cases fix which fields go with which order type: LIMIT sends a price, SL a price
// and a trigger, SL-M only a trigger, and MARKET neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceOrderRequests,
    ::testing::Values(
        PlaceCase{"market", [](auto&) {}, base + QStringList{u"order_type=MARKET"_s, u"validity=DAY"_s}},
        PlaceCase{"limit",
                  [](trading::OrderEntryView& v) {
                      v.order_type_box()->setCurrentText(u"LIMIT"_s);
                      v.price_box()->setValue(1500.5);
                      // A trigger price left in the form must not be sent with a LIMIT order, so
                      // 1400 is missing from the expected fields.
                      v.trigger_price_box()->setValue(1400);
                  },
                  base + QStringList{u"order_type=LIMIT"_s, u"price=1500.5"_s, u"validity=DAY"_s}},
        PlaceCase{"stop loss",
                  [](trading::OrderEntryView& v) {
                      v.order_type_box()->setCurrentText(u"SL"_s);
                      v.price_box()->setValue(1500);
                      v.trigger_price_box()->setValue(1490);
                  },
                  base + QStringList{u"order_type=SL"_s, u"price=1500"_s, u"trigger_price=1490"_s, u"validity=DAY"_s}},
        PlaceCase{"stop loss market",
                  [](trading::OrderEntryView& v) {
                      v.order_type_box()->setCurrentText(u"SL-M"_s);
                      // The same the other way round: SL-M carries its trigger of 1490 but drops
                      // the price entered here.
                      v.price_box()->setValue(1500);
                      v.trigger_price_box()->setValue(1490);
                  },
                  base + QStringList{u"order_type=SL-M"_s, u"trigger_price=1490"_s, u"validity=DAY"_s}},
        PlaceCase{"ttl and disclosed",
                  [](trading::OrderEntryView& v) {
                      v.quantity_box()->setValue(50);
                      v.transaction_box()->setCurrentText(u"SELL"_s);
                      // The lifetime in minutes goes out as validity_ttl only in this TTL case;
                      // the DAY cases expect no such field.
                      v.validity_box()->setCurrentText(u"TTL"_s);
                      v.ttl_box()->setValue(15);
                      v.disclosed_box()->setValue(10);
                  },
                  QStringList{u"exchange=NSE"_s, u"tradingsymbol=INFY"_s, u"transaction_type=SELL"_s,
                              u"quantity=50"_s, u"product=CNC"_s, u"order_type=MARKET"_s, u"validity=TTL"_s,
                              u"validity_ttl=15"_s, u"disclosed_quantity=10"_s}}),
    kestrova::testing::case_name<PlaceCase>);

using OrderEntryGuards = OrderDeskFixture;

// Searching starts at the second character and ignores case. For sym4 the list holds ten rows
// beginning with the exact match, each showing symbol and exchange, which a choice splits again
// into the two form fields.
TEST_F(OrderEntryGuards, TypedSymbolOffersSuggestionsAndAChoiceFillsTheForm)
{
    kite_.set_instruments_csv(instruments_csv(60));
    connect_today();
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"S"_s); // one character: no search
    EXPECT_EQ(kite_.count(u"/instruments"_s), 0);
    view.symbol_edit()->setText(u"sym4"_s);
    QStringList shown;
    for (int i = 0; i < view.suggestion_list()->count(); ++i)
        shown << view.suggestion_list()->item(i)->text();
    EXPECT_EQ(shown, (QStringList{u"SYM4 (CDS)"_s, u"SYM40 (NSE)"_s, u"SYM41 (BSE)"_s, u"SYM42 (NFO)"_s,
                                  u"SYM43 (MCX)"_s, u"SYM44 (CDS)"_s, u"SYM45 (NSE)"_s, u"SYM46 (BSE)"_s,
                                  u"SYM47 (NFO)"_s, u"SYM48 (MCX)"_s}));
    EXPECT_FALSE(view.suggestion_list()->isHidden());
    EXPECT_TRUE(order_requests().isEmpty()) << "a suggestion shown is not yet a choice";

    // The user's choice fills symbol and exchange and hides the list; the day's list is not fetched again.
    QListWidgetItem* bse = view.suggestion_list()->item(2);
    // Emitting the signal stands in for a mouse click, so the view need not be visible.
    emit view.suggestion_list()->itemClicked(bse);
    EXPECT_EQ(view.symbol_edit()->text(), u"SYM41"_s);
    EXPECT_EQ(view.exchange_box()->currentText(), u"BSE"_s);
    EXPECT_TRUE(view.suggestion_list()->isHidden());
    view.symbol_edit()->setText(u"zz-none"_s);
    EXPECT_TRUE(view.suggestion_list()->isHidden());
    EXPECT_EQ(kite_.count(u"/instruments"_s), 1);
}

// A market order has no price of its own, so the estimate uses the quoted price: 20 x 100.5 =
// 2,010.00. Answering No must leave the broker without an order request.
TEST_F(OrderEntryGuards, ConfirmationListsTheMarketEstimateAndNoSendsNothing)
{
    connect_today();
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"INFY"_s);
    view.quantity_box()->setValue(20);
    prompts_->answer_yes = false;
    view.place_order();
    EXPECT_TRUE(order_requests().isEmpty());
    EXPECT_TRUE(prompts_->has(u"Confirm Order"_s,
                              u"Are you sure you want to place this order?\nSymbol: INFY\nExchange: NSE\n"
                              "Transaction: BUY\nQuantity: 20\nOrder Type: MARKET\nPrice: Market\n\nProduct: CNC\n"
                              "Validity: DAY\nEstimated Value: ₹2,010.00"_s)); // the stand-in quotes 100.5
}

// The token was saved at 18:00 the evening before and the clock says 10:00, so the 06:00 expiry
// lies between. Each of the three ways to send orders must notice this before asking for
// confirmation, and each reports it once, hence 3.
TEST_F(OrderEntryGuards, StaleTokenSendsNothingAndAsksForANewLogin)
{
    connect_client(QDateTime(QDate(2026, 12, 25), QTime(18, 0))); // before today's 06:00
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"INFY"_s);
    view.place_order();
    view.quick_order(u"SELL"_s);
    view.square_off_all_positions();
    EXPECT_TRUE(order_requests().isEmpty());
    EXPECT_EQ(prompts_->count(u"Confirm Order"_s), 0);
    EXPECT_EQ(expired_, 3);
}

// The session can end while the question is open. The token therefore has to be checked again
// after the answer; a check made only before the question would let this order through.
TEST_F(OrderEntryGuards, TokenClearedDuringTheConfirmationSendsNothing)
{
    connect_today();
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"INFY"_s);
    prompts_->during_question = [this] { client_->set_connected(false); };
    view.place_order();
    EXPECT_TRUE(order_requests().isEmpty());
    EXPECT_EQ(expired_, 1);
}

// No client is connected here, so the desk returns null. Both actions must tell the user and stop
// without using it.
TEST_F(OrderEntryGuards, WithoutConnectionNothingIsAsked)
{
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"INFY"_s);
    view.place_order();
    view.square_off_all_positions();
    EXPECT_TRUE(kite_.requests().isEmpty());
    EXPECT_EQ(prompts_->count(u"Not Connected"_s), 2);
}

// The reply would come after 1500 ms, but the call gives up after 200 ms. The outcome is then
// unknown, so sending again could place the order twice; the orders are refreshed instead, to let
// the user look. The success in the late reply must not be reported.
TEST_F(OrderEntryGuards, TimedOutPlaceIsNotResentAndRefreshesTheOrders)
{
    connect_today();
    config_->connection_timeout_ms = 200;
    KiteStandIn::Fault slow;
    slow.status = 200;
    slow.body = R"({"status":"success","data":{"order_id":"late"}})";
    slow.delay_ms = 1500;
    kite_.fail_next(u"/orders/regular"_s, slow);
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"INFY"_s);
    view.place_order();
    // The place timed out, so the stand-in may record it after the call ended.
    EXPECT_EQ(recorded([this] { return order_requests(); }).size(), 1);
    EXPECT_TRUE(prompts_->has(u"Error"_s, u"No answer from the broker: the order may have been placed. Check the "
                                          "Orders tab before trying again."_s));
    EXPECT_EQ(order_refreshes_, 1);
    EXPECT_EQ(full_refreshes_, 0);
}

// Here the broker did answer, with a refusal, so the message asks the user to check the inputs and
// does not say that the order may have been placed.
TEST_F(OrderEntryGuards, RefusedPlaceSaysSo)
{
    connect_today();
    kite_.fail_next(u"/orders/regular"_s, {400, KiteStandIn::error_body(u"InputException"_s, u"bad"_s)});
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"INFY"_s);
    view.place_order();
    EXPECT_EQ(order_requests().size(), 1);
    EXPECT_TRUE(prompts_->has(u"Error"_s, u"Failed to place order. Please check your inputs and try again."_s));
}

// A short position of 25 is closed by buying 25, and the flat TCS position is left out. INFY
// stands in both the day and the net list but must give one order: buying for both would leave a
// long position of 25.
TEST_F(OrderEntryGuards, SquareOffSendsExactlyTheListedOrders)
{
    connect_today();
    kite_.set_data(u"/portfolio/positions"_s,
                   QJsonObject{{u"day"_s, QJsonArray{position_json(u"INFY"_s, -25)}},
                               {u"net"_s, QJsonArray{position_json(u"INFY"_s, -25), position_json(u"TCS"_s, 0)}}});
    trading::OrderEntryView view(desk());
    view.square_off_all_positions();
    EXPECT_TRUE(prompts_->has(u"Confirm Square Off"_s,
                              u"Are you sure you want to square off ALL open positions?\n\nBUY 25 INFY"_s));
    const auto sent = order_requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(form_of(sent[0]), (QStringList{u"exchange=NSE"_s, u"tradingsymbol=INFY"_s, u"transaction_type=BUY"_s,
                                             u"quantity=25"_s, u"product=MIS"_s, u"order_type=MARKET"_s,
                                             u"validity=DAY"_s}));
    EXPECT_TRUE(prompts_->has(u"Square Off Complete"_s, u"Square off complete!\nSquared off: 1 positions"_s));
    EXPECT_EQ(full_refreshes_, 1);
}

// A quantity of 0 is not an open position, so the user gets a notice and no question about an
// empty list of orders.
TEST_F(OrderEntryGuards, SquareOffWithOnlyFlatPositionsAsksNothing)
{
    connect_today();
    kite_.set_data(u"/portfolio/positions"_s,
                   QJsonObject{{u"day"_s, QJsonArray{}}, {u"net"_s, QJsonArray{position_json(u"TCS"_s, 0)}}});
    trading::OrderEntryView view(desk());
    view.square_off_all_positions();
    EXPECT_TRUE(prompts_->has(u"No Positions"_s, u"No open positions to square off."_s));
    EXPECT_EQ(prompts_->count(u"Confirm Square Off"_s), 0);
    EXPECT_TRUE(order_requests().isEmpty());
}

// Charges reduce what a sale counts for: 100 x 1000 = 100,000, less 127.67, gives 99,872.33.
// Against 200,000 of cash that is 49.9%, shown as Low; at quantity 150 the share is close to 75%
// and becomes Medium.
TEST_F(OrderEntryGuards, PreviewShowsChargesAndReusesMargins)
{
    connect_today();
    kite_.set_data(u"/user/margins"_s,
                   QJsonObject{{u"equity"_s, QJsonObject{{u"available"_s, QJsonObject{{u"cash"_s, 200000.0}}}}}});
    trading::OrderEntryView view(desk());
    view.order_type_box()->setCurrentText(u"LIMIT"_s);
    view.transaction_box()->setCurrentText(u"SELL"_s);
    view.price_box()->setValue(1000);
    view.quantity_box()->setValue(100);
    EXPECT_EQ(view.preview(u"Order Value:"_s)->text(), u"₹100,000.00"_s);
    EXPECT_EQ(view.preview(u"Est. Charges:"_s)->text(), u"₹127.67"_s);
    EXPECT_EQ(view.preview(u"Total Required:"_s)->text(), u"₹99,872.33"_s);
    EXPECT_EQ(kite_.count(u"/user/margins"_s), 0); // typing waits on nothing
    // Margins are asked for only after this delay, so several quick edits do not each cost a
    // request.
    time_->advance(trading::OrderEntryView::margin_fetch_delay_ms);
    EXPECT_EQ(kite_.count(u"/user/margins"_s), 1);
    EXPECT_EQ(view.preview(u"Available Margin:"_s)->text(), u"₹200,000.00"_s);
    EXPECT_EQ(view.preview(u"Margin Utilization:"_s)->text(), u"49.9%"_s);
    EXPECT_EQ(view.preview(u"Risk Level:"_s)->text(), u"Low"_s);
    view.quantity_box()->setValue(150);
    // One second later the fetched margins are still good enough, and only the calculation is
    // repeated.
    time_->advance(1000);
    EXPECT_EQ(kite_.count(u"/user/margins"_s), 1); // reused
    EXPECT_EQ(view.preview(u"Risk Level:"_s)->text(), u"Medium"_s);
    // After ten more seconds they are too old, so the next edit leads to a second request.
    time_->advance(10000);
    view.quantity_box()->setValue(151);
    time_->advance(trading::OrderEntryView::margin_fetch_delay_ms);
    EXPECT_EQ(kite_.count(u"/user/margins"_s), 2);
}

// ---- the Orders tab ----

using OrderTabRequests = OrderDeskFixture;

// Only fields that both changed and matter to the chosen order type are sent. Moving from LIMIT to
// SL sends type and trigger but not the unchanged price, and moving to MARKET drops the price even
// though it was edited.
TEST_F(OrderTabRequests, ModifySendsOnlyTheChangesThatApply)
{
    connect_today();
    trading::OrderViews view(desk());
    trading::Order order;
    order.order_id = u"O1"_s;
    order.tradingsymbol = u"INFY"_s;
    order.status = u"OPEN"_s;
    order.order_type = u"LIMIT"_s;
    order.quantity = 10;
    order.price = 1500;
    struct Case {
        std::function<void(trading::ModifyOrderDialog&)> edit;
        QStringList form;
    };
    const QList<Case> cases{
        {[](auto& d) { d.quantity_box()->setValue(20); }, {u"quantity=20"_s}},
        {[](auto& d) {
             d.order_type_box()->setCurrentText(u"SL"_s);
             d.trigger_price_box()->setValue(1495);
         },
         {u"order_type=SL"_s, u"trigger_price=1495.00"_s}},
        {[](auto& d) {
             d.order_type_box()->setCurrentText(u"MARKET"_s);
             d.price_box()->setValue(1400);
         },
         {u"order_type=MARKET"_s}},
    };
    for (const Case& c : cases) {
        // Earlier requests are forgotten so that each case can expect exactly one. The order
        // passed in stays the same, so each case starts from quantity 10 and price 1500.
        kite_.clear_requests();
        prompts_->on_dialog = [&](QDialog& dialog) {
            // The hook gets a plain QDialog. Casting to a reference throws if another kind of
            // dialog was opened, so the test fails at this point.
            auto& modify = dynamic_cast<trading::ModifyOrderDialog&>(dialog);
            c.edit(modify);
            modify.accept();
        };
        view.modify_order(order);
        const auto sent = order_requests();
        ASSERT_EQ(sent.size(), 1) << c.form.join(u'&').toStdString();
        EXPECT_EQ(sent[0].method, "PUT");
        EXPECT_EQ(sent[0].path, u"/orders/regular/O1"_s);
        EXPECT_EQ(form_of(sent[0]), c.form);
    }
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"Order O1 modified successfully!"_s));
    // Cancelled dialog, or nothing changed: nothing goes out.
    kite_.clear_requests();
    prompts_->on_dialog = [](QDialog& dialog) { dialog.reject(); };
    view.modify_order(order);
    prompts_->on_dialog = [](QDialog& dialog) { dialog.accept(); };
    // Accepting without an edit leaves no changed field, so no request may go out.
    view.modify_order(order);
    EXPECT_TRUE(order_requests().isEmpty());
}

// One refusal must not stop the rest: O4 is still cancelled after O2 fails, giving 2 cancelled and
// 1 failed. O3 is complete and is not tried.
TEST_F(OrderTabRequests, CancelAllReportsTheRefusal)
{
    connect_today();
    kite_.set_data(u"/orders"_s, QJsonArray{order_json(u"O1"_s, u"OPEN"_s), order_json(u"O2"_s, u"TRIGGER PENDING"_s),
                                            order_json(u"O3"_s, u"COMPLETE"_s), order_json(u"O4"_s, u"OPEN"_s)});
    kite_.fail_next(u"/orders/regular/O2"_s, {400, KiteStandIn::error_body(u"InputException"_s, u"too late"_s)});
    trading::OrderViews view(desk());
    view.cancel_all_pending_orders();
    QStringList cancelled;
    for (const auto& r : order_requests()) {
        EXPECT_EQ(r.method, "DELETE");
        cancelled << r.path;
    }
    EXPECT_EQ(cancelled, (QStringList{u"/orders/regular/O1"_s, u"/orders/regular/O2"_s, u"/orders/regular/O4"_s}));
    EXPECT_TRUE(prompts_->has(u"Cancellation Complete"_s, u"Cancelled 2 orders. Failed to cancel 1 orders."_s));
    EXPECT_EQ(view.active_model()->rowCount(), 3); // refreshed afterwards
}

// First the user says No, then the token runs out. The clock is set to exactly 06:00, which shows
// that the expiry moment itself already counts as expired; both actions report it, hence 2.
TEST_F(OrderTabRequests, NoAnswerOrStaleTokenCancelsNothing)
{
    connect_today();
    kite_.set_data(u"/orders"_s, QJsonArray{order_json(u"O1"_s, u"OPEN"_s)});
    trading::OrderViews view(desk());
    prompts_->answer_yes = false;
    view.cancel_all_pending_orders();
    view.cancel_order(u"O1"_s);
    EXPECT_TRUE(order_requests().isEmpty());
    prompts_->answer_yes = true;
    time_->set_now(QDateTime(QDate(2026, 12, 27), QTime(6, 0))); // the token's day is over
    view.cancel_all_pending_orders();
    view.cancel_order(u"O1"_s);
    EXPECT_TRUE(order_requests().isEmpty());
    EXPECT_EQ(expired_, 2);
}

// The table's rows differ from the list passed in: B is complete and filtered out, so row 1 holds
// C. An action that used the table row as an index into the full list would pick B.
TEST_F(OrderTabRequests, ActionButtonsActOnTheirOwnRow)
{
    connect_today();
    trading::OrderViews view(desk());
    QList<trading::Order> orders;
    for (const QString& id : {u"A"_s, u"B"_s, u"C"_s}) {
        auto converted = trading::order_from_json(order_json(id, id == u"B"_s ? u"COMPLETE"_s : u"OPEN"_s));
        ASSERT_TRUE(converted.record) << converted.error.toStdString();
        orders << *converted.record;
    }
    view.update_orders_table(orders);
    ASSERT_EQ(view.active_model()->rowCount(), 2);
    // The window is made large enough for the action column to lie in the visible part, where the
    // click can reach it.
    view.resize(1400, 900);
    view.show();
    QTableView* table = view.active_table();
    const QRect cell = table->visualRect(table->model()->index(1, 10));
    // Button 1 in the action cell is Cancel. Its place comes from the delegate itself, so the test
    // follows a change of layout.
    const QPoint cancel = trading::OrderActionsDelegate::button_rect(cell, 1).center();
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // table around it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cancel);
    ASSERT_EQ(order_requests().size(), 1);
    EXPECT_EQ(order_requests()[0].path, u"/orders/regular/C"_s);
    // An update replaces the rows, and the only order passed now is complete, so nothing stays
    // active.
    view.update_orders_table({orders[1]});
    EXPECT_EQ(view.active_model()->rowCount(), 0);
}

// Checks the date filter and the text cells of the export. A symbol beginning with an equals sign
// could run as a formula in a spreadsheet, so it gets a leading apostrophe that makes it plain
// text.
TEST_F(OrderTabRequests, ExportWritesTheFilteredHistoryWithFormulaSafeText)
{
    connect_today();
    QJsonObject risky = order_json(u"O2"_s, u"COMPLETE"_s, u"MARKET"_s, u"=CMD()"_s);
    kite_.set_data(u"/orders"_s, QJsonArray{order_json(u"O1"_s, u"COMPLETE"_s), risky,
                                            order_json(u"O3"_s, u"COMPLETE"_s, u"LIMIT"_s, u"TCS"_s,
                                                       u"2026-10-01 09:30:00"_s)});
    // The scripted prompts return this path where the user would pick a file.
    prompts_->save_path = dir_.filePath(u"history.csv"_s);
    trading::OrderViews view(desk());
    view.export_order_history();
    QFile file(prompts_->save_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // The three lines are a heading, O1 and O2, which puts O2 at index 2 below.
    ASSERT_EQ(lines.size(), 3); // the October order is older than 30 days
    EXPECT_TRUE(lines[2].startsWith("O2,'=CMD(),MARKET,BUY,10,0,1500.0,0.0,COMPLETE,CNC,26-12-2026 09:30:00"));
    EXPECT_TRUE(prompts_->has(u"Export Complete"_s, u"Order history exported to "_s + prompts_->save_path));
}

} // namespace
