#include "modules/trading/widgets/trading_views.h"

#include "core/base/number_format.h"
#include "modules/trading/widgets/order_entry_view.h"
#include "modules/trading/widgets/order_views.h"
#include "modules/trading/widgets/trading_analytics_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

QLabel* figure(QGridLayout* grid, int row, int column, const QString& title, const QString& initial, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    auto* value = new QLabel(initial, box);
    value->setStyleSheet(u"font-size: 16px; font-weight: bold;"_s);
    layout->addWidget(value);
    grid->addWidget(box, row, column);
    return value;
}

QTableWidget* table(const QStringList& headers, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    return t;
}

void set_row(QTableWidget* t, int row, const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

double cash_of(const QJsonObject& margins, const char* segment)
{
    return margins.value(QLatin1StringView(segment)).toObject().value("available"_L1).toObject().value("cash"_L1).toDouble();
}

} // namespace

TradingFrames::TradingFrames(const TradingDesk& desk)
{
    if (desk.client) {
        orders_ = new OrderViews(desk);
        TradingDesk entry_desk = desk;
        entry_desk.refresh_orders = [orders = orders_] { orders->refresh_orders_data(); };
        order_entry_ = new OrderEntryView(entry_desk);
        analytics_ = new TradingAnalyticsView(desk);
    }

    dashboard_ = new QWidget;
    auto* grid = new QGridLayout(dashboard_);
    profile = new QLabel(u"No user profile"_s, dashboard_);
    grid->addWidget(profile, 0, 0, 1, 3);
    equity = figure(grid, 1, 0, u"Equity"_s, u"₹0.00"_s, dashboard_);
    commodity = figure(grid, 1, 1, u"Commodity"_s, u"₹0.00"_s, dashboard_);
    total_available = figure(grid, 1, 2, u"Total Available"_s, u"₹0.00"_s, dashboard_);
    active_positions = figure(grid, 2, 0, u"Active Positions"_s, u"0"_s, dashboard_);
    holdings_count = figure(grid, 2, 1, u"Holdings"_s, u"0"_s, dashboard_);
    todays_orders = figure(grid, 2, 2, u"Today's Orders"_s, u"0"_s, dashboard_);
    grid->setRowStretch(3, 1);

    portfolio_ = new QWidget;
    auto* layout = new QVBoxLayout(portfolio_);
    layout->addWidget(new QLabel(u"Positions"_s, portfolio_));
    positions_table = table({u"Symbol"_s, u"Exchange"_s, u"Product"_s, u"Quantity"_s, u"Avg Price"_s,
                             u"LTP"_s, u"P&L"_s}, portfolio_);
    layout->addWidget(positions_table);
    layout->addWidget(new QLabel(u"Holdings"_s, portfolio_));
    holdings_table = table({u"Symbol"_s, u"Type"_s, u"Quantity"_s, u"Avg Price"_s, u"LTP"_s, u"P&L"_s}, portfolio_);
    layout->addWidget(holdings_table);
}

QWidget* TradingFrames::take_dashboard() { return dashboard_; }
QWidget* TradingFrames::take_portfolio() { return portfolio_; }

void TradingFrames::update_profile_view(ZerodhaAPIClient* client)
{
    const auto& p = client ? client->user_profile() : std::nullopt;
    profile->setText(p ? p->value("user_name"_L1).toString(u"Unknown User"_s) : u"No user profile"_s);
}

void TradingFrames::update_account_summary(const QJsonObject& margins)
{
    const double e = cash_of(margins, "equity");
    const double c = cash_of(margins, "commodity");
    equity->setText(format_money(e));
    commodity->setText(format_money(c));
    total_available->setText(format_money(e + c));
}

void TradingFrames::fill_positions(const QList<Position>& positions)
{
    positions_table->setRowCount(int(positions.size()));
    for (int r = 0; r < positions.size(); ++r) {
        const Position& p = positions.at(r);
        set_row(positions_table, r, {p.tradingsymbol, p.exchange, p.product, QString::number(p.quantity),
                                     format_money(p.average_price), format_money(p.last_price), format_money(p.pnl)});
    }
}

void TradingFrames::fill_holdings(const AllHoldings& all)
{
    holdings_table->setRowCount(int(all.regular_holdings.size() + all.mutual_fund_holdings.size()));
    int r = 0;
    for (const Holding& h : all.regular_holdings)
        set_row(holdings_table, r++, {h.tradingsymbol, u"Stock"_s, QString::number(h.quantity),
                                      format_money(h.average_price), format_money(h.last_price), format_money(h.pnl)});
    for (const MutualFundHolding& m : all.mutual_fund_holdings)
        set_row(holdings_table, r++, {m.fund.isEmpty() ? m.tradingsymbol : m.fund, u"Mutual Fund"_s,
                                      format_fixed(m.quantity, 3), format_money(m.average_price),
                                      format_money(m.last_price), format_money(m.pnl)});
}

void TradingFrames::fill_stock_holdings(const QList<Holding>& holdings)
{
    AllHoldings all;
    all.regular_holdings = holdings;
    fill_holdings(all);
}

void TradingFrames::fill_orders(const QList<Order>& orders)
{
    if (orders_)
        orders_->update_orders_table(orders);
}

void TradingFrames::refresh_order_history()
{
    if (orders_)
        orders_->apply_history_filters();
}

void TradingFrames::refresh_analytics()
{
    if (analytics_)
        analytics_->refresh_analytics_data(false);
}

void TradingFrames::set_counts(int positions, int holdings, int orders)
{
    active_positions->setText(QString::number(positions));
    holdings_count->setText(QString::number(holdings));
    todays_orders->setText(QString::number(orders));
}

void TradingFrames::clear_displays()
{
    positions_table->setRowCount(0);
    holdings_table->setRowCount(0);
    equity->setText(u"₹0.00"_s);
    commodity->setText(u"₹0.00"_s);
    total_available->setText(u"₹0.00"_s);
    set_counts(0, 0, 0);
}

} // namespace kestrova::trading
