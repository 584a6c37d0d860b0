/*
 * Builds the portfolio screen and turns lists of positions and holdings into table rows, summary
 * labels and analytics. Each table update formats its rows, hands the whole list to the table's
 * model and then sets the summary labels above it. The stock list and the combined list share one
 * holdings table, so whichever was applied last decides its columns.
 * calculate_portfolio_analytics() takes its figures from the analytics functions and refreshes the
 * allocation, risk, performance, concentration and mover sections in one pass. Number cells carry
 * a raw value beside their text, so sorting follows the value.
 */
#include "modules/trading/widgets/views/trading_portfolio_view.h"

#include "core/base/number_format.h"
#include "modules/trading/widgets/views/trading_dashboard_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

// Green above 0, red below, the view's own colour at 0.
QColor strict_colour(double value)
{
    // An invalid QColor stands for "no colour": the model then returns nothing for the foreground
    // role and the view uses its own.
    return value > 0 ? gain_colour() : value < 0 ? loss_colour() : QColor();
}

// The raw value goes into the cell beside its text, because sorting by text would put 1000 before
// 900.
TableCell money(double value, QColor colour = {}) { return number_cell(format_money(value), value, colour); }
TableCell whole_money(double value, QColor colour = {}) { return number_cell(format_money(value, 0), value, colour); }
// The count becomes a double for the sort value, which is exact up to 2^53.
TableCell whole(qint64 value) { return number_cell(QString::number(value), double(value)); }
TableCell percent(double value, QColor colour = {}) { return number_cell(signed_fixed(value, 2) + u"%"_s, value, colour); }
TableCell share(double value) { return number_cell(format_fixed(value, 1) + u"%"_s, value); }

// Adds a bold label at the end of a summary row. The label's parent is the widget the row lays
// out, so the row must already be installed on its group box.
QLabel* summary_label(QHBoxLayout* row, const QString& text)
{
    auto* label = new QLabel(text, row->parentWidget());
    label->setStyleSheet(u"font-weight: bold;"_s);
    row->addWidget(label);
    return label;
}

// The value must be the number the text was made from, since colour_by_sign() is given only the
// value.
void set_coloured(QLabel* label, const QString& text, double value)
{
    label->setText(text);
    colour_by_sign(label, value);
}

// Quantity with its type, so 10 units of type "equity" read "10 (equity)". A quantity of zero or
// less shows "--".
QString collateral_text(const Holding& h)
{
    if (h.collateral_quantity > 0)
        return QString::number(h.collateral_quantity) + u" ("_s + h.collateral_type + u")"_s;
    return u"--"_s;
}

QString mtf_text(const Holding& h)
{
    if (!h.mtf)
        return u"--"_s;
    const double quantity = h.mtf->value("quantity"_L1).toDouble();
    if (quantity <= 0)
        return u"--"_s;
    // A whole quantity such as 5.0 is printed through qint64 as "5", while 2.5 keeps its fraction.
    const QString shown = quantity == std::floor(quantity) ? QString::number(qint64(quantity)) : format_shortest(quantity);
    return u"Qty: "_s + shown + u", Value: "_s + format_money(h.mtf->value("value"_L1).toDouble(), 0);
}

} // namespace

// The order has to match the cells appended in update_positions_table(), 16 in each. The model
// cuts or pads a row to the header count, so a mismatch shows up as values under the wrong heading
// and not as an error.
const QStringList& TradingPortfolioView::position_headers()
{
    static const QStringList h{u"Symbol"_s, u"Quantity"_s, u"Overnight Qty"_s, u"Multiplier"_s, u"Avg Price"_s,
                               u"LTP"_s, u"Close Price"_s, u"P&L"_s, u"P&L %"_s, u"M2M"_s, u"Buy Qty"_s,
                               u"Buy Price"_s, u"Sell Qty"_s, u"Sell Price"_s, u"Product"_s, u"Exchange"_s};
    return h;
}

// The 15 columns filled by update_holdings_table(). The holdings table starts with them, and that
// method puts them back after the combined layout was shown.
const QStringList& TradingPortfolioView::stock_holding_headers()
{
    static const QStringList h{u"Symbol"_s, u"ISIN"_s, u"Quantity"_s, u"T1 Qty"_s, u"Realised Qty"_s,
                               u"Avg Price"_s, u"LTP"_s, u"Close Price"_s, u"P&L"_s, u"P&L %"_s,
                               u"Day Change"_s, u"Day Change %"_s, u"Value"_s, u"Collateral"_s, u"MTF"_s};
    return h;
}

// The 10 columns filled by update_combined_holdings_table(), in the same order. Stocks and mutual
// funds share them, so fields of the stock layout such as ISIN, T1 quantity and collateral have no
// column here.
const QStringList& TradingPortfolioView::combined_holding_headers()
{
    static const QStringList h{u"Type"_s, u"Symbol"_s, u"Name"_s, u"Quantity"_s, u"Avg Price"_s,
                               u"LTP"_s, u"P&L"_s, u"P&L %"_s, u"Day Change"_s, u"Value"_s};
    return h;
}

// Creates every label and table that the update methods write to, which is why those use the
// pointers without null checks. The zero amounts and "--" are what the user sees until the first
// figures arrive.
TradingPortfolioView::TradingPortfolioView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* analytics = new QGroupBox(u"Portfolio Analytics"_s, this);
    auto* grid = new QGridLayout(analytics);
    total_value = add_pair(grid, 0, 0, u"Total Portfolio Value:"_s, u"₹0.00"_s);
    total_invested = add_pair(grid, 0, 1, u"Total Invested:"_s, u"₹0.00"_s);
    total_pnl = add_pair(grid, 1, 0, u"Total P&L:"_s, u"₹0.00"_s);
    total_pnl_percent = add_pair(grid, 1, 1, u"Total P&L %:"_s, u"0.00%"_s);
    best_performer = add_pair(grid, 2, 0, u"Best Performer:"_s, u"--"_s);
    worst_performer = add_pair(grid, 2, 1, u"Worst Performer:"_s, u"--"_s);
    layout->addWidget(analytics);

    inner_tabs = new QTabWidget(this);
    // Each builder returns a tab without a parent, and addTab() takes ownership of it.
    inner_tabs->addTab(build_positions_tab(), u"Positions"_s);
    inner_tabs->addTab(build_holdings_tab(), u"Holdings"_s);
    inner_tabs->addTab(build_allocation_tab(), u"Asset Allocation"_s);
    inner_tabs->addTab(build_risk_tab(), u"Risk Analysis"_s);
    inner_tabs->addTab(build_performance_tab(), u"Performance"_s);
    // Only the tabs have a stretch factor, so spare height goes to them and not to the analytics
    // box.
    layout->addWidget(inner_tabs, 1);
}

// The summary row gets its figures from summarise_positions() and not from the table, so sorting
// or editing cells doesn't change it.
QWidget* TradingPortfolioView::build_positions_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* summary = new QGroupBox(u"Positions Summary"_s, tab);
    auto* row = new QHBoxLayout(summary);
    positions_total_pnl = summary_label(row, u"Total P&L: ₹0.00"_s);
    positions_day_pnl = summary_label(row, u"Day P&L: ₹0.00"_s);
    open_positions = summary_label(row, u"Open Positions: 0"_s);
    // The stretch takes up the spare width and keeps the labels together at the start of the row.
    row->addStretch();
    layout->addWidget(summary);
    positions = make_trading_table(position_headers(), true, tab);
    layout->addWidget(positions.view, 1);
    return tab;
}

// The table starts in the stock layout. update_combined_holdings_table() swaps the columns later
// in the same model and view, so the pointers in `holdings` stay the same.
QWidget* TradingPortfolioView::build_holdings_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* summary = new QGroupBox(u"Holdings Summary"_s, tab);
    auto* row = new QHBoxLayout(summary);
    holdings_total_value = summary_label(row, u"Total Value: ₹0.00"_s);
    holdings_total_pnl = summary_label(row, u"Total P&L: ₹0.00"_s);
    holdings_count = summary_label(row, u"Holdings: 0"_s);
    row->addStretch();
    layout->addWidget(summary);
    holdings = make_trading_table(stock_holding_headers(), true, tab);
    layout->addWidget(holdings.view, 1);
    return tab;
}

// The four asset classes are fixed and get plain labels, while the sectors vary with the holdings
// and get a sortable table.
QWidget* TradingPortfolioView::build_allocation_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* assets = new QGroupBox(u"Asset Allocation"_s, tab);
    auto* row = new QHBoxLayout(assets);
    row->setSpacing(24);
    row->addWidget(new QLabel(u"Asset Distribution:"_s, assets));
    equity_share = summary_label(row, u"Equity: 0%"_s);
    debt_share = summary_label(row, u"Debt: 0%"_s);
    commodity_share = summary_label(row, u"Commodity: 0%"_s);
    cash_share = summary_label(row, u"Cash: 0%"_s);
    row->addStretch();
    layout->addWidget(assets);
    sectors = make_trading_table({u"Sector"_s, u"Value"_s, u"Allocation %"_s, u"P&L"_s}, true, tab);
    layout->addWidget(boxed(u"Sector Allocation"_s, sectors.view, tab), 1);
    return tab;
}

// The start texts repeat the name of the figure. The first update with a result replaces them with
// the bare value or "--".
QWidget* TradingPortfolioView::build_risk_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* metrics = new QGroupBox(u"Risk Metrics"_s, tab);
    auto* grid = new QGridLayout(metrics);
    beta = add_pair(grid, 0, 0, u"Portfolio Beta:"_s, u"Beta: --"_s);
    volatility = add_pair(grid, 0, 1, u"Volatility:"_s, u"Volatility: --"_s);
    sharpe = add_pair(grid, 1, 0, u"Sharpe Ratio:"_s, u"Sharpe Ratio: --"_s);
    max_drawdown = add_pair(grid, 1, 1, u"Max Drawdown:"_s, u"Max Drawdown: --"_s);
    value_at_risk = add_pair(grid, 2, 0, u"Value at Risk:"_s, u"VaR (95%): --"_s);
    concentration_risk = add_pair(grid, 2, 1, u"Concentration Risk:"_s, u"Concentration Risk: --"_s);
    layout->addWidget(metrics);
    // Not sortable, so the rows stay in the order in which concentration_rows() returns them.
    concentration = make_trading_table({u"Symbol"_s, u"Value"_s, u"% of Portfolio"_s}, false, tab);
    layout->addWidget(boxed(u"Top Holdings Concentration"_s, concentration.view, tab), 1);
    return tab;
}

QWidget* TradingPortfolioView::build_performance_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* metrics = new QGroupBox(u"Performance Metrics"_s, tab);
    auto* grid = new QGridLayout(metrics);
    total_return = add_pair(grid, 0, 0, u"Total Return:"_s, u"Total Return: --"_s);
    annualized_return = add_pair(grid, 0, 1, u"Annualized Return:"_s, u"Annualized Return: --"_s);
    ytd_return = add_pair(grid, 1, 0, u"YTD Return:"_s, u"YTD Return: --"_s);
    monthly_return = add_pair(grid, 1, 1, u"Monthly Return:"_s, u"Monthly Return: --"_s);
    weekly_return = add_pair(grid, 2, 0, u"Weekly Return:"_s, u"Weekly Return: --"_s);
    daily_return = add_pair(grid, 2, 1, u"Daily Return:"_s, u"Daily Return: --"_s);
    layout->addWidget(metrics);
    // "&&" shows as one "&" rather than marking a shortcut.
    auto* movers = new QGroupBox(u"Top Gainers && Losers"_s, tab);
    auto* row = new QHBoxLayout(movers);
    const QStringList headers{u"Symbol"_s, u"P&L"_s, u"P&L %"_s};
    // Neither table is sortable, so both keep the order that gainers_and_losers() gives them.
    gainers = make_trading_table(headers, false, movers);
    losers = make_trading_table(headers, false, movers);
    row->addWidget(boxed(u"Top Gainers"_s, gainers.view, movers));
    row->addWidget(boxed(u"Top Losers"_s, losers.view, movers));
    layout->addWidget(movers, 1);
    return tab;
}

// Rebuilds the table and the summary from the same list, so the two agree. An empty list gives an
// empty table.
void TradingPortfolioView::update_positions_table(const QList<Position>& list)
{
    QList<TableRow> rows;
    rows.reserve(list.size());
    for (const Position& p : list) {
        // One colour, taken from the P&L amount, serves both the amount and its percentage, so the
        // two cells match. M2M is coloured by its own sign.
        const QColor pnl_colour = strict_colour(p.pnl);
        rows.append({text_cell(p.tradingsymbol), whole(p.quantity), whole(p.overnight_quantity), whole(p.multiplier),
                     money(p.average_price), money(p.last_price), money(p.close_price), money(p.pnl, pnl_colour),
                     percent(position_pnl_percent(p), pnl_colour), money(p.m2m, strict_colour(p.m2m)),
                     whole(p.buy_quantity), money(p.buy_price), whole(p.sell_quantity), money(p.sell_price),
                     text_cell(p.product), text_cell(p.exchange)});
    }
    positions.model->set_rows(std::move(rows));
    const PositionsSummary s = summarise_positions(list);
    set_coloured(positions_total_pnl, u"Total P&L: "_s + format_money(s.total_pnl), s.total_pnl);
    set_coloured(positions_day_pnl, u"Day P&L: "_s + format_money(s.day_pnl), s.day_pnl);
    open_positions->setText(u"Open Positions: %1"_s.arg(s.open_positions));
}

// Shows stocks and mutual funds in one table. The total P&L and the counts come ready made in
// `all`; only the total value is added up here, from the rows.
void TradingPortfolioView::update_combined_holdings_table(const AllHoldings& all)
{
    QList<TableRow> rows;
    double value_sum = 0;
    for (const CombinedHoldingRow& h : combined_holding_rows(all)) {
        const QColor pnl_colour = strict_colour(h.pnl);
        // Units times last price: 12.5 units at 40 give 500, which is both the row's Value cell
        // and its part of the total.
        const double value = h.quantity * h.last_price;
        value_sum += value;
        TableCell type = text_cell(h.type);
        // Blue marks a mutual fund, green any other type.
        type.colour = h.type == "Mutual Fund"_L1 ? QColor(0x1E, 0x6F, 0xD9) : QColor(0x1B, 0x7F, 0x3B);
        // The quantity gets three decimals, since fund units can be fractional. Day Change stays
        // uncoloured here, unlike in the stock layout.
        rows.append({type, text_cell(h.symbol), text_cell(shortened_name(h.name)),
                     number_cell(format_fixed(h.quantity, 3), h.quantity), money(h.average_price),
                     money(h.last_price), money(h.pnl, pnl_colour),
                     percent(pnl_percent(h.pnl, h.quantity, h.average_price), pnl_colour), money(h.day_change),
                     money(value)});
    }
    // The headers must be set first: set_headers() drops the rows, and set_rows() fits each row to
    // the header count of that moment. In the reverse order the table would end up empty.
    holdings.model->set_headers(combined_holding_headers());
    holdings.model->set_rows(std::move(rows));
    // The value of every row shown, so the figure matches the table.
    holdings_total_value->setText(u"Total Value: "_s + format_money(value_sum));
    set_coloured(holdings_total_pnl, u"Total P&L: "_s + format_money(all.total_pnl), all.total_pnl);
    holdings_count->setText(u"Holdings: %1 (Stocks: %2, MF: %3)"_s.arg(all.total_count).arg(all.regular_count)
                                .arg(all.mutual_fund_count));
}

// Shows stocks alone, in the same table the combined layout uses. Each call replaces the headers,
// the rows and all three summary labels, so nothing of the other layout remains.
void TradingPortfolioView::update_holdings_table(const QList<Holding>& list)
{
    QList<TableRow> rows;
    rows.reserve(list.size());
    // Both totals are summed from the listed rows, whereas the combined layout is handed its P&L
    // total.
    double value_sum = 0, pnl_sum = 0;
    for (const Holding& h : list) {
        const double value = double(h.quantity) * h.last_price;
        value_sum += value;
        pnl_sum += h.pnl;
        // Total and day figures are coloured apart: a holding up 500 overall but down 20 today has
        // green P&L cells and red day change cells.
        const QColor pnl_colour = strict_colour(h.pnl);
        const QColor day_colour = strict_colour(h.day_change);
        rows.append({text_cell(h.tradingsymbol), text_cell(h.isin), whole(h.quantity), whole(h.t1_quantity),
                     whole(h.realised_quantity), money(h.average_price), money(h.last_price), money(h.close_price),
                     money(h.pnl, pnl_colour), percent(pnl_percent(h.pnl, double(h.quantity), h.average_price), pnl_colour),
                     money(h.day_change, day_colour), percent(day_change_percent(h.day_change, h.last_price), day_colour),
                     money(value), text_cell(collateral_text(h)), text_cell(mtf_text(h))});
    }
    // Needed on each call, as the combined layout may have left its ten columns in place. It also
    // has to come before set_rows(), because it clears the rows.
    holdings.model->set_headers(stock_holding_headers());
    holdings.model->set_rows(std::move(rows));
    holdings_total_value->setText(u"Total Value: "_s + format_money(value_sum));
    set_coloured(holdings_total_pnl, u"Total P&L: "_s + format_money(pnl_sum), pnl_sum);
    holdings_count->setText(u"Holdings: %1"_s.arg(list.size()));
}

// Fills the analytics box and then the figures on the other tabs from the same two lists, so all
// of them describe one moment. Positions count in the box and in the performance metrics; the
// remaining sections use the holdings alone. The positions and holdings tables aren't touched and
// have their own update methods.
PortfolioFigures TradingPortfolioView::calculate_portfolio_analytics(const QList<Position>& position_list,
                                                                     const QList<Holding>& holding_list)
{
    const PortfolioFigures f = portfolio_figures(position_list, holding_list);
    total_value->setText(format_money(f.portfolio_value));
    total_invested->setText(format_money(f.invested));
    set_coloured(total_pnl, format_money(f.total_pnl), f.total_pnl);
    set_coloured(total_pnl_percent, signed_fixed(f.total_pnl_percent, 2) + u"%"_s, f.total_pnl_percent);
    // There may be no best or worst performer, so each is tested before it is dereferenced.
    best_performer->setText(f.best ? best_performer_text(*f.best) : u"--"_s);
    worst_performer->setText(f.worst ? worst_performer_text(*f.worst) : u"--"_s);
    update_asset_allocation(holding_list);
    update_sector_allocation(holding_list);
    update_risk_metrics(holding_list);
    update_performance_metrics(position_list, holding_list);
    update_concentration_analysis(holding_list);
    update_gainers_losers(holding_list);
    return f;
}

// asset_allocation() can return no result, and the four labels then keep the text they have.
void TradingPortfolioView::update_asset_allocation(const QList<Holding>& list)
{
    const std::optional<AssetShares> s = asset_allocation(list);
    if (!s)
        return;
    equity_share->setText(u"Equity: "_s + format_fixed(s->equity, 1) + u"%"_s);
    debt_share->setText(u"Debt: "_s + format_fixed(s->debt, 1) + u"%"_s);
    commodity_share->setText(u"Commodity: "_s + format_fixed(s->commodity, 1) + u"%"_s);
    cash_share->setText(u"Cash: "_s + format_fixed(s->cash, 1) + u"%"_s);
}

// Replaces all sector rows. A sector with a P&L of exactly 0 is green here, because sign_colour()
// counts 0 as a gain, while strict_colour() would leave it uncoloured.
void TradingPortfolioView::update_sector_allocation(const QList<Holding>& list)
{
    QList<TableRow> rows;
    for (const SectorRow& s : sector_allocation(list))
        rows.append({text_cell(s.sector), whole_money(s.value), share(s.share), whole_money(s.pnl, sign_colour(s.pnl))});
    sectors.model->set_rows(std::move(rows));
}

// Shows concentration and volatility from risk_metrics(). Without a result the method returns
// before it touches a label.
void TradingPortfolioView::update_risk_metrics(const QList<Holding>& list)
{
    const std::optional<PortfolioRisk> r = risk_metrics(list);
    if (!r)
        return;
    // Red for "High", orange for "Medium" and green for any other level. The match is on the exact
    // text.
    const QColor level = r->level == "High"_L1 ? loss_colour()
        : r->level == "Medium"_L1             ? QColor(0xFD, 0x7E, 0x14)
                                              : gain_colour();
    // A concentration of 42 at level "High" reads "42.0% (High)".
    concentration_risk->setText(format_fixed(r->concentration, 1) + u"% ("_s + r->level + u")"_s);
    // name() gives the colour as #rrggbb, a form style sheets accept.
    concentration_risk->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(level.name()));
    // Volatility is optional by itself, so it can be missing while the concentration is known.
    volatility->setText(r->volatility ? format_fixed(*r->volatility, 2) + u"%"_s : u"--"_s);
    // No figure is computed for these four, and the dash replaces their start text.
    for (QLabel* label : {beta, sharpe, max_drawdown, value_at_risk})
        label->setText(u"--"_s);
}

// Total and daily return come from performance_metrics(), and each can be missing without the
// other.
void TradingPortfolioView::update_performance_metrics(const QList<Position>& position_list,
                                                      const QList<Holding>& holding_list)
{
    const PerformanceFigures p = performance_metrics(position_list, holding_list);
    auto show = [](QLabel* label, const std::optional<double>& value) {
        if (value) {
            set_coloured(label, signed_fixed(*value, 2) + u"%"_s, *value);
        } else {
            label->setText(u"--"_s);
            // Clearing the style sheet drops the colour of an earlier figure; otherwise the dash
            // could stay green or red.
            label->setStyleSheet(QString());
        }
    };
    show(total_return, p.total_return);
    show(daily_return, p.daily_return);
    // The returns over the other periods have no computed figure and show a dash.
    for (QLabel* label : {annualized_return, ytd_return, monthly_return, weekly_return})
        label->setText(u"--"_s);
}

// Lists each holding that concentration_rows() picks, with its value in whole units of money and
// its share to one decimal.
void TradingPortfolioView::update_concentration_analysis(const QList<Holding>& list)
{
    QList<TableRow> rows;
    for (const ConcentrationRow& c : concentration_rows(list))
        rows.append({text_cell(c.symbol), whole_money(c.value), share(c.share)});
    concentration.model->set_rows(std::move(rows));
}

// Fills both mover tables from one call, so they rest on the same holdings.
void TradingPortfolioView::update_gainers_losers(const QList<Holding>& list)
{
    const GainersLosers g = gainers_and_losers(list);
    // The colour belongs to the list and not to the single value, so a whole table is in one
    // colour. The table is passed by reference, but only the model it points to changes.
    auto fill = [](TradingTable& table, const QList<MoverRow>& movers, QColor colour) {
        QList<TableRow> rows;
        for (const MoverRow& m : movers)
            rows.append({text_cell(m.symbol), whole_money(m.pnl, colour),
                         number_cell(signed_fixed(m.pnl_percent, 1) + u"%"_s, m.pnl_percent, colour)});
        table.model->set_rows(std::move(rows));
    };
    fill(gainers, g.gainers, gain_colour());
    fill(losers, g.losers, loss_colour());
}

// Empties the positions and holdings tables but keeps their headers. The summary labels and the
// analytics stay as they are until the next update.
void TradingPortfolioView::clear_tables()
{
    positions.model->clear();
    holdings.model->clear();
}

} // namespace kestrova::trading
