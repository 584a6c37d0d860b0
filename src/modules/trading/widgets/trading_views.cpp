/*
 * Owns the making of the trading tabs' views and passes incoming data on to them. The dashboard is
 * made at once, while each other view is made on first need, either when its tab is first shown or
 * when data for it arrives earlier. Both ways go through the same accessor, which keeps the
 * pointer so that a second view is never made. Orders, order entry and analytics need a desk with
 * a client callback; without one their accessors return null and calls meant for them do nothing.
 */
#include "modules/trading/widgets/trading_views.h"

#include "modules/trading/widgets/orders/order_entry_view.h"
#include "modules/trading/widgets/orders/order_views.h"
#include "modules/trading/widgets/views/trading_analytics_view.h"
#include "modules/trading/widgets/views/trading_dashboard_view.h"
#include "modules/trading/widgets/views/trading_market_view.h"
#include "modules/trading/widgets/views/trading_portfolio_view.h"

#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace kestrova::trading {

namespace {

// A tab whose view is made the first time the tab is shown.
class LazyViewTab final : public QWidget {
public:
    explicit LazyViewTab(std::function<void()> make) : make_(std::move(make))
    {
        // The layout is there from the start because placed() adds the view to it, possibly before
        // the tab is ever shown.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The member is emptied before the maker runs, so it runs only once, even if making the
        // view triggers another show event. The function being called lives on in the temporary.
        if (make_)
            std::exchange(make_, {})();
        QWidget::showEvent(event);
    }

private:
    std::function<void()> make_;
};

} // namespace

TradingFrames::TradingFrames(const TradingContext& context, const TradingDesk& desk)
    : context_(context), desk_(desk), dashboard_(new TradingDashboardView)
{
    // The makers capture this object, so it must still exist when a tab is first shown. If data
    // has already created the view, the accessor called here simply finds it.
    tabs_[int(Tab::Portfolio)] = new LazyViewTab([this] { portfolio(); });
    tabs_[int(Tab::Market)] = new LazyViewTab([this] { market(); });
    if (desk_.client) {
        tabs_[int(Tab::Orders)] = new LazyViewTab([this] { orders(); });
        tabs_[int(Tab::OrderEntry)] = new LazyViewTab([this] { order_entry(); });
        tabs_[int(Tab::Analytics)] = new LazyViewTab([this] { analytics(); });
    }
}

QWidget* TradingFrames::tab(Tab which) const
{
    return tabs_[int(which)];
}

namespace {

// Adding the view to the layout makes the tab its parent, so Qt deletes it together with the tab.
template <typename View>
View* placed(QWidget* tab, View* view)
{
    tab->layout()->addWidget(view);
    return view;
}

} // namespace

TradingPortfolioView* TradingFrames::portfolio()
{
    if (!portfolio_)
        portfolio_ = placed(tabs_[int(Tab::Portfolio)], new TradingPortfolioView);
    return portfolio_;
}

TradingMarketView* TradingFrames::market()
{
    if (!market_)
        market_ = placed(tabs_[int(Tab::Market)], new TradingMarketView(context_));
    return market_;
}

OrderViews* TradingFrames::orders()
{
    // The test of the client callback also protects placed(), since the constructor makes this tab
    // only when the callback is set.
    if (!orders_ && desk_.client)
        orders_ = placed(tabs_[int(Tab::Orders)], new OrderViews(desk_));
    return orders_;
}

OrderEntryView* TradingFrames::order_entry()
{
    if (!order_entry_ && desk_.client) {
        // A copy, so that the replaced callback applies to the order entry view alone and the
        // other views keep the page's own.
        TradingDesk entry_desk = desk_;
        // Placing an order refreshes the orders tab, made for it if it is not yet.
        entry_desk.refresh_orders = [this] {
            if (OrderViews* views = orders())
                views->refresh_orders_data();
        };
        order_entry_ = placed(tabs_[int(Tab::OrderEntry)], new OrderEntryView(entry_desk));
    }
    return order_entry_;
}

TradingAnalyticsView* TradingFrames::analytics()
{
    if (!analytics_ && desk_.client)
        analytics_ = placed(tabs_[int(Tab::Analytics)], new TradingAnalyticsView(desk_));
    return analytics_;
}

void TradingFrames::update_profile_view(ZerodhaAPIClient* client) { dashboard_->update_user_profile_display(client); }

void TradingFrames::update_account_summary(const QJsonObject& margins) { dashboard_->update_account_summary(margins); }

// Uses the accessor, not the pointer, so positions that arrive before the tab was opened create
// the view and are waiting in it.
void TradingFrames::fill_positions(const QList<Position>& positions) { portfolio()->update_positions_table(positions); }

void TradingFrames::fill_holdings(const AllHoldings& holdings) { portfolio()->update_combined_holdings_table(holdings); }

void TradingFrames::fill_stock_holdings(const QList<Holding>& holdings) { portfolio()->update_holdings_table(holdings); }

void TradingFrames::compute_portfolio_analytics(const QList<Position>& positions, const QList<Holding>& holdings)
{
    // The figures are calculated by the portfolio view but shown on the dashboard, so this may
    // create the portfolio view too.
    dashboard_->show_portfolio_figures(portfolio()->calculate_portfolio_analytics(positions, holdings));
}

void TradingFrames::refresh_market(bool whole_table, std::shared_ptr<void> while_out)
{
    // Moving the token on leaves no copy here, so the group stays out only as long as the view
    // keeps it.
    market()->refresh_market(whole_table, std::move(while_out));
}

void TradingFrames::fill_orders(const QList<Order>& orders)
{
    // Without order views the list is dropped.
    if (OrderViews* views = this->orders())
        views->update_orders_table(orders);
}

void TradingFrames::refresh_order_history()
{
    if (OrderViews* views = orders())
        views->apply_history_filters();
}

void TradingFrames::refresh_analytics(std::shared_ptr<void> while_out)
{
    // If there is no view, the token is released when this call is over, so the group doesn't stay
    // out.
    if (TradingAnalyticsView* view = analytics())
        view->refresh_analytics_data(false, std::move(while_out));
}

void TradingFrames::set_counts(int positions, int holdings, int todays_orders)
{
    dashboard_->set_counts(positions, holdings, todays_orders);
}

void TradingFrames::clear_displays()
{
    if (portfolio_) // a view not made yet has nothing to clear
        portfolio_->clear_tables();
    dashboard_->clear();
}

} // namespace kestrova::trading
