/*
 * Builds the analytics page and fills it from broker answers: headline figures, daily P&L,
 * filtered order history, monthly and per-symbol performance, and the risk of the holdings. The
 * build functions store value labels in figures_ and table models in models_ under a text key, and
 * the update functions find them again by that key, so both must use the same spelling. A refresh
 * asks for orders, trades and holdings in turn and draws once the third answer is in. The period
 * box and the filter fields are read when drawing, not when the request goes out. Filtering and
 * exporting fetch the orders afresh, as the view keeps no copy.
 */
#include "modules/trading/widgets/views/trading_analytics_view.h"

#include "core/base/number_format.h"
#include "modules/trading/widgets/trading_prompts.h"
#include "modules/trading/widgets/views/trading_table_model.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
// The category carries the name of TradingWidget, so a logging rule for the messages of this view
// has to use that name and not this class's own.
Q_LOGGING_CATEGORY(lcAnalytics, "src.modules.trading.trading_widget.TradingWidget")

const QString green = u"#4CAF50"_s;
const QString red = u"#f44336"_s;

// The name is both the caption on screen and the key in figures_, so rewording a caption means
// changing the set_figure() calls that use it. The initial text is shown until data arrives, and
// reset_dashboard() brings it back for the dashboard.
struct FigureDesign {
    QString name, initial;
};
// The place in this table is the place in the grid, and reset_dashboard() walks the same table, so
// a figure added here is laid out and reset without further code. It still needs its own
// set_figure() call to show a value.
const QList<QList<FigureDesign>> dashboard_rows{
    {{u"Total Trades:"_s, u"0"_s}, {u"Winning Trades:"_s, u"0"_s}, {u"Losing Trades:"_s, u"0"_s}},
    {{u"Win Rate:"_s, u"0.00%"_s}, {u"Total P&L:"_s, u"₹0.00"_s}, {u"Profit Factor:"_s, u"0.00"_s}},
    {{u"Avg Profit:"_s, u"₹0.00"_s}, {u"Avg Loss:"_s, u"₹0.00"_s}, {u"Sharpe Ratio:"_s, u"0.00"_s}},
    {{u"Largest Win:"_s, u"₹0.00"_s}, {u"Largest Loss:"_s, u"₹0.00"_s}, {u"Max Drawdown:"_s, u"₹0.00"_s}}};

// Expects a value already in percent and does not multiply by 100: 62.5 becomes "62.5%", while a
// ratio of 0.625 would show as about 0.6%.
QString percent(double value, int decimals = 1)
{
    return format_fixed(value, decimals) + u'%';
}

// Hands over the plain number beside the formatted text, so the cell's value need not be read back
// from a string with a currency sign.
TableCell money(double value)
{
    return number_cell(format_money(value), value);
}

// The count is stored as a double, which holds whole numbers exactly up to 2^53, far above usual
// trade counts and quantities.
TableCell whole(qint64 value)
{
    return number_cell(QString::number(value), double(value));
}

// The group is returned without a parent, so the caller has to put it into a layout or tab that
// takes ownership. Group box titles treat a single "&" as a shortcut mark, which is why callers
// write "P&&L".
QWidget* grouped(const QString& title, QWidget* content)
{
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

} // namespace

// Asks the broker for nothing: until the first refresh the figures show their initial texts and
// the tables are empty. The stretch factor of 1 gives the spare height to the tabs.
TradingAnalyticsView::TradingAnalyticsView(TradingDesk desk, QWidget* parent) : QWidget(parent), desk_(std::move(desk))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_controls());
    layout->addWidget(build_dashboard());
    auto* caption = new QLabel(
        u"Estimated from a fixed rule (sell +1 %, buy −0.5 %, charges 0.1 %), not the broker's P&L."_s, this);
    caption->setWordWrap(true);
    caption->setProperty("tone", u"muted"_s);
    caption->setStyleSheet(u"font-style: italic;"_s);
    layout->addWidget(caption);
    layout->addWidget(build_tabs(), 1);
}

QWidget* TradingAnalyticsView::build_controls()
{
    auto* group = new QGroupBox(u"Analytics Control Panel"_s, this);
    auto* row = new QHBoxLayout(group);
    auto* refresh = new QPushButton(u"Refresh Analytics"_s, group);
    // The lambda drops the signal's own bool. Connected directly, the button's checked state would
    // arrive as the announce argument.
    connect(refresh, &QPushButton::clicked, this, [this] { refresh_analytics_data(true); });
    period_ = new QComboBox(group);
    for (const AnalyticsPeriod& p : analytics_periods())
        period_->addItem(p.label);
    // Both the first addItem() and this call change the current index, so the signal is connected
    // after them. Connected earlier, they could start a refresh while the filter fields and table
    // models do not exist yet.
    period_->setCurrentIndex(1);
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { refresh_analytics_data(true); });
    auto* export_button = new QPushButton(u"Export Report"_s, group);
    connect(export_button, &QPushButton::clicked, this, &TradingAnalyticsView::export_analytics_report);
    row->addWidget(refresh);
    row->addWidget(new QLabel(u"Period:"_s, group));
    row->addWidget(period_);
    row->addWidget(export_button);
    row->addStretch();
    return group;
}

QWidget* TradingAnalyticsView::build_dashboard()
{
    auto* group = new QGroupBox(u"Trading Performance Dashboard"_s, this);
    auto* grid = new QGridLayout(group);
    for (int r = 0; r < dashboard_rows.size(); ++r) {
        // Each figure takes two grid columns, caption then value. Profit Factor is third in its
        // row, so c = 2 puts its caption in column 4 and its value in column 5.
        for (int c = 0; c < dashboard_rows.at(r).size(); ++c) {
            const FigureDesign& design = dashboard_rows.at(r).at(c);
            auto* value = new QLabel(design.initial, group);
            grid->addWidget(new QLabel(design.name, group), r, c * 2);
            grid->addWidget(value, r, c * 2 + 1);
            // The map only refers to the label, which the group box owns. Names must be unique
            // across the dashboard and the risk tab, as a second insert under one name would hide
            // the first label from set_figure().
            figures_.insert(design.name, value);
        }
    }
    return group;
}

// The view is the model's parent, so the model lives as long as the page and not just as long as
// the table showing it. A name used twice would leave the earlier table without updates.
TradingTableModel* TradingAnalyticsView::add_model(const QString& name, const QStringList& headers)
{
    auto* model = new TradingTableModel(headers, this);
    models_.insert(name, model);
    return model;
}

// The pages are built at once and not when first opened, because a refresh writes to the tables
// and reads the filter fields even if the user has never looked at those tabs.
QWidget* TradingAnalyticsView::build_tabs()
{
    auto* tabs = new QTabWidget(this);
    tabs->addTab(build_pnl_tab(), u"P&&L Analysis"_s); // "&&" shows one "&"
    tabs->addTab(build_history_tab(), u"Trade History"_s);
    tabs->addTab(build_performance_tab(), u"Performance Analysis"_s);
    tabs->addTab(build_risk_tab(), u"Risk Analysis"_s);
    return tabs;
}

QWidget* TradingAnalyticsView::build_pnl_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QTableView* daily = make_rows_view(add_model(u"daily"_s, {u"Date"_s, u"Trades"_s, u"Gross P&L"_s, u"Charges"_s,
                                                              u"Net P&L"_s, u"Cumulative P&L"_s}), page, true);
    // The height limit keeps room below for the two breakdown tables.
    daily->setMaximumHeight(300);
    layout->addWidget(grouped(u"Daily P&&L Trend"_s, daily));
    auto* breakdown = new QGroupBox(u"P&&L Breakdown"_s, page);
    auto* row = new QHBoxLayout(breakdown);
    // Each tuple holds the model key, the box title and the header of the first column. The keys
    // must match those passed to shares() in update_pnl_analysis().
    for (const auto& [name, title, key] : {std::tuple{u"product"_s, u"By Product Type"_s, u"Product"_s},
                                           std::tuple{u"exchange"_s, u"By Exchange"_s, u"Exchange"_s}}) {
        QTableView* view = make_rows_view(add_model(name, {key, u"Trades"_s, u"P&L"_s, u"Percentage"_s}), breakdown);
        // With all sections in Stretch mode the four columns share the width evenly, so the
        // special rule for the last column is switched off.
        view->horizontalHeader()->setStretchLastSection(false);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        row->addWidget(grouped(title, view));
    }
    layout->addWidget(breakdown);
    return page;
}

QWidget* TradingAnalyticsView::build_history_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* filters = new QGroupBox(u"Advanced Filters"_s, page);
    auto* grid = new QGridLayout(filters);
    status_ = new QComboBox(filters);
    status_->addItems({u"All"_s, u"COMPLETE"_s, u"CANCELLED"_s, u"REJECTED"_s});
    symbol_ = new QLineEdit(filters);
    symbol_->setPlaceholderText(u"Filter by symbol..."_s);
    product_ = new QComboBox(filters);
    product_->addItems({u"All"_s, u"CNC"_s, u"MIS"_s, u"NRML"_s});
    exchange_ = new QComboBox(filters);
    exchange_->addItems({u"All"_s, u"NSE"_s, u"BSE"_s, u"NFO"_s, u"BFO"_s, u"CDS"_s, u"MCX"_s});
    const auto bound = [filters](double initial) {
        auto* box = new QDoubleSpinBox(filters);
        // The range has to be set before the value: a new spin box allows 0 to 99.99, so -999999
        // would be cut to 0 and 999999 to 99.99.
        box->setRange(-999999, 999999);
        box->setDecimals(2);
        box->setValue(initial);
        return box;
    };
    // The bounds test the estimated P&L, so the first minimum is the lowest
    // bound: a minimum of 0 would hide every buy until the user cleared it.
    min_pnl_ = bound(-999999);
    // There is no "unbounded" state: an untouched field still hands its number to the filter.
    max_pnl_ = bound(999999);
    grid->addWidget(new QLabel(u"Status:"_s, filters), 0, 0);
    grid->addWidget(status_, 0, 1);
    grid->addWidget(new QLabel(u"Symbol:"_s, filters), 0, 2);
    grid->addWidget(symbol_, 0, 3);
    grid->addWidget(new QLabel(u"Product:"_s, filters), 0, 4);
    grid->addWidget(product_, 0, 5);
    grid->addWidget(new QLabel(u"Exchange:"_s, filters), 1, 0);
    grid->addWidget(exchange_, 1, 1);
    grid->addWidget(new QLabel(u"Min P&L:"_s, filters), 1, 2);
    grid->addWidget(min_pnl_, 1, 3);
    grid->addWidget(new QLabel(u"Max P&L:"_s, filters), 1, 4);
    grid->addWidget(max_pnl_, 1, 5);
    auto* apply = new QPushButton(u"Apply Filters"_s, filters);
    // Editing a field does not redraw the table by itself; the fields take effect with this
    // button, with Clear Filters or at the next refresh.
    connect(apply, &QPushButton::clicked, this, &TradingAnalyticsView::apply_analytics_filters);
    auto* clear = new QPushButton(u"Clear Filters"_s, filters);
    connect(clear, &QPushButton::clicked, this, &TradingAnalyticsView::clear_analytics_filters);
    grid->addWidget(apply, 2, 4);
    grid->addWidget(clear, 2, 5);
    layout->addWidget(filters);
    // These fourteen headers must stay in the order in which update_trade_history_analytics()
    // appends its cells, as rows are matched to columns by position.
    layout->addWidget(make_rows_view(
        add_model(u"history"_s, {u"Date"_s, u"Time"_s, u"Symbol"_s, u"Exchange"_s, u"Type"_s, u"Side"_s, u"Quantity"_s,
                                 u"Price"_s, u"Amount"_s, u"Product"_s, u"Status"_s, u"P&L"_s, u"Charges"_s,
                                 u"Net P&L"_s}),
        page, true));
    return page;
}

// The headers of the monthly and symbol tables must keep the order of the cells built in
// update_performance_analysis().
QWidget* TradingAnalyticsView::build_performance_tab()
{
    auto* tabs = new QTabWidget;
    tabs->addTab(make_rows_view(add_model(u"monthly"_s, {u"Month"_s, u"Trades"_s, u"Win Rate"_s, u"Gross P&L"_s,
                                                         u"Charges"_s, u"Net P&L"_s, u"Best Day"_s, u"Worst Day"_s}),
                                tabs, true),
                 u"Monthly"_s);
    tabs->addTab(make_rows_view(add_model(u"symbol"_s, {u"Symbol"_s, u"Trades"_s, u"Win Rate"_s, u"Total P&L"_s,
                                                        u"Avg P&L"_s, u"Best Trade"_s, u"Worst Trade"_s, u"Volume"_s,
                                                        u"Turnover"_s}),
                                tabs, true),
                 u"By Symbol"_s);
    tabs->addTab(make_rows_view(add_model(u"strategy"_s, {u"Strategy"_s, u"Trades"_s, u"Win Rate"_s, u"Total P&L"_s,
                                                          u"Avg P&L"_s, u"Max Drawdown"_s, u"Sharpe Ratio"_s}),
                                tabs),
                 u"By Strategy"_s);
    return tabs;
}

QWidget* TradingAnalyticsView::build_risk_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* metrics = new QGroupBox(u"Risk Metrics"_s, page);
    auto* grid = new QGridLayout(metrics);
    const QList<FigureDesign> designs{{u"Value at Risk (95%):"_s, u"₹0.00"_s}, {u"Portfolio Volatility:"_s, u"0.00%"_s},
                                  {u"Portfolio Beta:"_s, u"0.00"_s}, {u"Market Correlation:"_s, u"0.00"_s}};
    // Lays the figures out two to a row: i = 3 gives row 1, with the caption in column 2 and the
    // value in column 3.
    for (int i = 0; i < designs.size(); ++i) {
        auto* value = new QLabel(designs.at(i).initial, metrics);
        grid->addWidget(new QLabel(designs.at(i).name, metrics), i / 2, (i % 2) * 2);
        grid->addWidget(value, i / 2, (i % 2) * 2 + 1);
        // The risk figures share the map with the dashboard but are not in dashboard_rows, so
        // reset_dashboard() leaves them alone.
        figures_.insert(designs.at(i).name, value);
    }
    layout->addWidget(metrics);
    layout->addWidget(grouped(u"Risk Breakdown by Position"_s,
                              make_rows_view(add_model(u"risk"_s, {u"Symbol"_s, u"Position Value"_s,
                                                                   u"Risk Contribution"_s, u"Beta"_s,
                                                                   u"Volatility"_s, u"VaR"_s}),
                                             page, true)));
    return page;
}

// Returns null for a name that was not registered while building.
QLabel* TradingAnalyticsView::figure(const QString& name) const
{
    return figures_.value(name);
}

TradingTableModel* TradingAnalyticsView::model(const QString& name) const
{
    return models_.value(name);
}

// The name must already be a key in figures_, because the label is used without a check. The style
// sheet is replaced as a whole, so leaving out colour and bold also removes what an earlier call
// set. Red and bold together give "color: #f44336; font-weight: bold;".
void TradingAnalyticsView::set_figure(const QString& name, const QString& text, const QString& colour, bool bold)
{
    QLabel* label = figures_.value(name);
    label->setText(text);
    QString style;
    if (!colour.isEmpty())
        style += u"color: %1;"_s.arg(colour);
    if (bold)
        style += u" font-weight: bold;"_s;
    label->setStyleSheet(style);
}

// The box was filled from analytics_periods() in order, so its index also addresses that list. The
// clamp turns the -1 of a box without a selection into entry 0; the list itself must not be empty.
std::optional<QDateTime> TradingAnalyticsView::cutoff() const
{
    const int index = std::clamp(period_->currentIndex(), 0, int(analytics_periods().size()) - 1);
    return period_cutoff(analytics_periods().at(index).days, desk_.time->now());
}

// The members are filled by position. Swapping two of the four texts or the two bounds would still
// compile, so this order must follow that of AnalyticsFilter.
AnalyticsFilter TradingAnalyticsView::filter() const
{
    return {status_->currentText(), symbol_->text(), product_->currentText(), exchange_->currentText(),
            min_pnl_->value(), max_pnl_->value()};
}

// announce separates a user's request, which is answered with dialogs, from a quiet one, which
// only logs. while_out is never read: each callback carries a copy, which keeps the object alive
// while the chain is pending, so its release tells the holder that the chain has ended, whether
// finished or broken off.
void TradingAnalyticsView::refresh_analytics_data(bool announce, std::shared_ptr<void> while_out)
{
    ZerodhaAPIClient* client = desk_.connected();
    if (!client) {
        // The callback is optional, so it is tested before the call. A skipped login was the
        // user's own choice and is logged without a dialog, even when announce is set.
        if (desk_.authentication_skipped && desk_.authentication_skipped())
            qCInfo(lcAnalytics).noquote() << u"Cannot refresh analytics - authentication was skipped"_s;
        else if (announce)
            desk_.prompts->warning(this, u"Not Connected"_s, u"Please connect to Zerodha first."_s);
        else
            qCWarning(lcAnalytics).noquote() << u"Failed to refresh analytics data: not connected"_s;
        return;
    }
    // Three answers, one after another; a call without an answer ends the chain.
    client->get_orders(this, [this, announce, while_out](const QList<Order>& orders) {
        // The client is looked up again because the connection may have been closed or replaced
        // while the answer was on its way. Returning here leaves the figures and tables as they
        // were.
        ZerodhaAPIClient* client = desk_.connected();
        if (!client || client->unreachable())
            return;
        client->get_trades(this, [this, announce, orders, while_out](const QJsonArray& trades) {
            ZerodhaAPIClient* client = desk_.connected();
            if (!client || client->unreachable())
                return;
            // The risk figures read the holdings alone, so the positions are not asked for.
            client->get_holdings(this, [this, announce, orders, trades, while_out](const QList<Holding>& holdings) {
                // Drawing waits for the last answer, so a chain that breaks off earlier does not
                // leave some tabs new and others old.
                update_analytics_dashboard(orders, trades);
                update_pnl_analysis(orders);
                update_trade_history_analytics(orders);
                update_performance_analysis(orders);
                update_risk_analysis(holdings);
                if (announce)
                    desk_.prompts->information(this, u"Success"_s, u"Analytics data refreshed successfully."_s);
            });
        });
    });
}

// Passing no colour also clears the green, red and bold left by earlier values.
void TradingAnalyticsView::reset_dashboard()
{
    for (const auto& row : dashboard_rows)
        for (const FigureDesign& design : row)
            set_figure(design.name, design.initial);
}

// Trades and orders are cut at the same moment, so the count and the amounts cover one period. The
// trades decide whether there is anything to show and give the trade count, while the other
// figures are worked out from completed orders.
void TradingAnalyticsView::update_analytics_dashboard(const QList<Order>& orders, const QJsonArray& trades)
{
    const std::optional<QDateTime> from = cutoff();
    const int trade_count = int(filter_trades_by_period(trades, from).size());
    if (trade_count == 0) {
        reset_dashboard();
        return;
    }
    const DashboardFigures f = dashboard_figures(completed_orders(filter_orders_by_period(orders, from)), trade_count);
    set_figure(u"Total Trades:"_s, QString::number(f.total_trades));
    set_figure(u"Winning Trades:"_s, QString::number(f.winning));
    set_figure(u"Losing Trades:"_s, QString::number(f.losing));
    set_figure(u"Win Rate:"_s, percent(f.win_rate));
    // Zero counts as a gain here: a total of exactly 0 is shown in green.
    set_figure(u"Total P&L:"_s, format_money(f.total_pnl), f.total_pnl >= 0 ? green : red, true);
    set_figure(u"Avg Profit:"_s, format_money(f.avg_profit), green);
    set_figure(u"Avg Loss:"_s, format_money(f.avg_loss), red);
    set_figure(u"Largest Win:"_s, format_money(f.largest_win), green, true);
    set_figure(u"Largest Loss:"_s, format_money(f.largest_loss), red, true);
    set_figure(u"Profit Factor:"_s, format_fixed(f.profit_factor, 2));
    set_figure(u"Sharpe Ratio:"_s, format_fixed(f.sharpe, 2));
    set_figure(u"Max Drawdown:"_s, format_money(f.max_drawdown), red);
}

// Works on the completed orders of the chosen period; the fields of the history tab have no effect
// here. The tables are set even when there are no rows, so a period without orders empties them.
void TradingAnalyticsView::update_pnl_analysis(const QList<Order>& orders)
{
    const QList<Order> completed = completed_orders(filter_orders_by_period(orders, cutoff()));
    QList<TableRow> daily;
    for (const DailyPnl& d : daily_pnl(completed))
        daily.append({text_cell(d.date), whole(d.trades), money_cell(d.gross, format_money(d.gross)),
                      money(d.charges), money_cell(d.net, format_money(d.net)),
                      money_cell(d.cumulative, format_money(d.cumulative))});
    models_.value(u"daily"_s)->set_rows(std::move(daily));
    // Fills one breakdown table: name picks the model and key picks the order field to group by,
    // so a further breakdown needs a table in build_pnl_tab() and one more call here.
    const auto shares = [&](const QString& name, const std::function<QString(const Order&)>& key) {
        QList<TableRow> rows;
        for (const PnlShare& s : pnl_by(completed, key))
            rows.append({text_cell(s.key), whole(s.trades), money_cell(s.pnl, format_money(s.pnl)),
                         number_cell(percent(s.percentage), s.percentage)});
        models_.value(name)->set_rows(std::move(rows));
    };
    shares(u"product"_s, [](const Order& o) { return o.product; });
    shares(u"exchange"_s, [](const Order& o) { return o.exchange; });
}

// Unlike the P&L and performance tables, this one is not limited to completed orders; the status
// filter decides, so cancelled and rejected orders can appear too.
void TradingAnalyticsView::update_trade_history_analytics(const QList<Order>& orders)
{
    QList<TableRow> rows;
    const QList<Order> shown = apply_analytics_filters_to_orders(orders, filter(), cutoff());
    rows.reserve(shown.size());
    for (const Order& o : shown) {
        const OrderEstimate e = estimate_order(o);
        // The cell's number is the time in milliseconds, which follows the calendar. The text
        // starts with the day, so compared as text the 2nd of a month would come before the 31st
        // of the month before it.
        rows.append({number_cell(format_local(o.order_timestamp, u"dd-MM-yyyy"_s),
                                 double(o.order_timestamp.toMSecsSinceEpoch())),
                     text_cell(format_local(o.order_timestamp, u"HH:mm:ss"_s)), text_cell(o.tradingsymbol), text_cell(o.exchange),
                     text_cell(o.order_type), text_cell(o.transaction_type), whole(e.quantity),
                     number_cell(format_money(e.price), e.price), money(e.value), text_cell(o.product),
                     text_cell(o.status, status_colour(o.status)), money_cell(e.pnl, format_money(e.pnl)),
                     money(e.charges), money_cell(e.net, format_money(e.net))});
    }
    models_.value(u"history"_s)->set_rows(std::move(rows));
}

void TradingAnalyticsView::update_performance_analysis(const QList<Order>& orders)
{
    const QList<Order> completed = completed_orders(filter_orders_by_period(orders, cutoff()));
    if (completed.isEmpty())
        return;
    QList<TableRow> months;
    for (const MonthlyPerformance& m : monthly_performance(completed))
        months.append({text_cell(m.month), whole(m.trades), number_cell(percent(m.win_rate), m.win_rate),
                       money_cell(m.gross, format_money(m.gross)), money(m.charges),
                       money_cell(m.net, format_money(m.net)), money(m.best), money(m.worst)});
    models_.value(u"monthly"_s)->set_rows(std::move(months));
    // Volume and turnover are shown without decimals, but the cell keeps the unrounded number: a
    // turnover of 1234.56 still carries 1234.56 behind its shorter text.
    QList<TableRow> symbols;
    for (const SymbolPerformance& s : symbol_performance(completed))
        symbols.append({text_cell(s.symbol), whole(s.trades), number_cell(percent(s.win_rate), s.win_rate),
                        money_cell(s.total, format_money(s.total)), money_cell(s.average, format_money(s.average)),
                        money(s.best), money(s.worst),
                        number_cell(format_grouped(double(s.volume), 0), double(s.volume)),
                        number_cell(format_money(s.turnover, 0), s.turnover)});
    models_.value(u"symbol"_s)->set_rows(std::move(symbols));
}

void TradingAnalyticsView::update_risk_analysis(const QList<Holding>& holdings)
{
    const RiskFigures r = risk_figures(holdings);
    if (!r.has_value)
        return;
    // Volatility and value at risk are each optional, so one can be absent while the other is
    // shown and the table below is still filled.
    if (r.volatility)
        set_figure(u"Portfolio Volatility:"_s, percent(*r.volatility, 2));
    if (r.value_at_risk)
        set_figure(u"Value at Risk (95%):"_s, format_money(*r.value_at_risk));
    // Beta is a fixed "--" in each row; the cell must stay, or volatility and VaR would slip one
    // column to the left.
    QList<TableRow> rows;
    for (const PositionRisk& p : r.positions)
        rows.append({text_cell(p.symbol), number_cell(format_money(p.value, 0), p.value),
                     number_cell(percent(p.contribution), p.contribution), text_cell(u"--"_s),
                     number_cell(percent(p.volatility, 2), p.volatility), number_cell(format_money(p.var, 0), p.var)});
    models_.value(u"risk"_s)->set_rows(std::move(rows));
}

// Redraws the history table alone, since no other table reads the filter fields.
// connected_or_warn() takes care of telling the user, so a missing client simply ends the call.
void TradingAnalyticsView::apply_analytics_filters()
{
    ZerodhaAPIClient* client = desk_.connected_or_warn(this);
    if (!client)
        return;
    client->get_orders(this, [this](const QList<Order>& orders) {
        // Tests the fetched orders, not the filtered ones: with no orders at all the table stays
        // as it is, while filters that match nothing give an empty table.
        if (orders.isEmpty()) {
            desk_.prompts->information(this, u"No Data"_s, u"No order data available to filter."_s);
            return;
        }
        update_trade_history_analytics(orders);
        desk_.prompts->information(this, u"Success"_s, u"Analytics filters applied successfully."_s);
    });
}

// Puts back the starting values of build_history_tab(), so the two must be changed together; "All"
// has to match an entry of each box, or its selection would not move. The period stays as chosen.
// The fields send no request of their own, so this makes just the one at the end.
void TradingAnalyticsView::clear_analytics_filters()
{
    status_->setCurrentText(u"All"_s);
    product_->setCurrentText(u"All"_s);
    exchange_->setCurrentText(u"All"_s);
    symbol_->clear();
    min_pnl_->setValue(-999999);
    max_pnl_->setValue(999999);
    apply_analytics_filters();
}

void TradingAnalyticsView::export_analytics_report()
{
    ZerodhaAPIClient* client = desk_.connected_or_warn(this);
    if (!client)
        return;
    // The report is built from the full order list as fetched; neither the period box nor the
    // filter fields are applied here.
    client->get_orders(this, [this](const QList<Order>& orders) {
        if (orders.isEmpty()) {
            desk_.prompts->information(this, u"No Data"_s, u"No order data available for export."_s);
            return;
        }
        // One reading of the clock serves both the report and the suggested file name, so the two
        // agree. At 09:05:07 the name ends in "_090507.json".
        const QDateTime now = desk_.time->now();
        const std::string report = analytics_report(orders, now).dump(2);
        const QString path = desk_.prompts->save_file_name(
            this, u"Export Analytics Report"_s,
            u"trading_analytics_"_s + now.toString(u"yyyyMMdd_HHmmss"_s) + u".json"_s);
        // An empty path means no file was chosen, so the export ends without a message.
        if (path.isEmpty())
            return;
        // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step
        // fails, a report already stored under that name stays intact.
        QSaveFile file(path);
        const QByteArray bytes = QByteArray::fromStdString(report);
        // The steps run in this order and stop at the first failure. A write that takes fewer
        // bytes than given counts as failed, so a cut-off report is not committed.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            const QString error = file.errorString();
            qCCritical(lcAnalytics).noquote() << u"Failed to export analytics report: "_s + error;
            desk_.prompts->critical(this, u"Export Failed"_s, u"Failed to export analytics report:\n"_s + error);
            return;
        }
        desk_.prompts->information(this, u"Export Successful"_s, u"Analytics report exported to:\n"_s + path);
        qCInfo(lcAnalytics).noquote() << u"Analytics report exported to: "_s + path;
    });
}

} // namespace kestrova::trading
