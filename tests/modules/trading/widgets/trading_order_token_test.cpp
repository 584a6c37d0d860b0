// The trading page refuses orders on a token from an earlier trading day:
// it forgets the token as Force Reconnect does and offers a new login.

#include "trading_page_fixture.h"
#include "../trading_fixture_day.h"

#include "modules/trading/widgets/orders/order_entry_view.h"

#include <QFile>

#include <algorithm>
#include <QLineEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace kestrova::testing {
namespace {

class TradingOrderTokenTest : public TradingPageFixture {
protected:
    // Null while the page has no frames of its own, so the tests drop views_ before using it.
    trading::OrderEntryView* entry()
    {
        return page().frames() ? page().frames()->order_entry() : nullptr;
    }
    int placed() const { return kite_.count(u"/orders/regular"_s); }
};

TEST_F(TradingOrderTokenTest, SavedTokenWithoutItsMomentIsNotUsedForOrders)
{
    // page() hands views_ to the widget once, when it builds it, so this must come before the
    // first call that reaches page().
    views_.reset(); // the built-in tabs
    // The saved file holds the token and user but no time of login. That is enough to connect, yet
    // not to place an order.
    save_token();
    page().connect_to_zerodha();
    settle();
    ASSERT_TRUE(page().api_client()->is_authenticated());
    ASSERT_NE(entry(), nullptr);
    prompts_->answer_yes = false; // decline the new login
    entry()->symbol_edit()->setText(u"INFY"_s);
    settle();
    entry()->place_order();
    settle();
    EXPECT_EQ(placed(), 0);
    // Without a confirmation box the refusal came before the user was asked about the order, not
    // after a declined one.
    EXPECT_TRUE(std::none_of(prompts_->boxes.begin(), prompts_->boxes.end(),
                             [](const Box& b) { return b.title == u"Confirm Order"_s; }));
    EXPECT_TRUE(prompts_->has(u"Token Expired"_s,
                              u"Your Zerodha access token has expired. Would you like to reconnect now?"_s));
    EXPECT_FALSE(QFile::exists(token_file()));
    EXPECT_FALSE(page().api_client()->is_authenticated());
    EXPECT_EQ(page().status_text(), u"Token Expired - Please reconnect"_s);
}

TEST_F(TradingOrderTokenTest, TokenOfThisRunsLoginCarriesOrdersUntilSixOClock)
{
    views_.reset();
    login();
    ASSERT_TRUE(page().api_client() && page().api_client()->is_authenticated());
    entry()->symbol_edit()->setText(u"INFY"_s);
    settle();
    entry()->place_order();
    settle();
    EXPECT_EQ(placed(), 1);
    // The clock started at nine the day before; this is one second past six on the next morning,
    // when the login's token no longer counts for orders.
    time_->set_now(QDateTime(QDate(2026, 12, 27), QTime(6, 0, 1)));
    settle();
    // Filled in again so that an empty symbol can't be what stops the second order.
    entry()->symbol_edit()->setText(u"INFY"_s);
    settle();
    prompts_->answer_yes = false;
    entry()->place_order();
    settle();
    // Still the one order from before six, as the count runs over the whole test.
    EXPECT_EQ(placed(), 1);
    EXPECT_FALSE(QFile::exists(token_file()));
}

} // namespace
} // namespace kestrova::testing

namespace kestrova::testing {
namespace {

TEST_F(TradingOrderTokenTest, OrdersTickAsksForTheOrdersOnce)
{
    views_.reset(); // the built-in tabs
    kite_.set_data(u"/orders"_s, QJsonArray{order_json(u"O1"_s, u"OPEN"_s)});
    save_token();
    page().connect_to_zerodha();
    settle();
    page().start_intelligent_refresh_system();
    settle();
    pass(trading::TradingWidget::tick_interval_ms); // every group once
    // Drops the requests of connecting and of the first tick, which would otherwise be counted
    // below.
    kite_.clear_requests();
    pass(10000); // the orders group alone is due
    int order_lists = 0;
    for (const auto& r : kite_.requests())
        order_lists += r.method == "GET" && r.path == u"/orders"_s;
    EXPECT_EQ(order_lists, 1);
}

} // namespace
} // namespace kestrova::testing
