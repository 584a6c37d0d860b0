/*
 * Shows single quotes, market depth, a stored watchlist and index values, all drawn from one
 * client that the context supplies on demand. User actions go through require_connection, which
 * warns when there is no session, while the background updates return silently. Each request
 * builds its "exchange:symbol" keys first, and the callback looks the reply up by the same keys,
 * so both sides must build them alike. The watchlist lives in the file, not in a member: it is
 * read again for each action, and changes are saved before the table is refreshed from it. Table
 * cells are addressed by column number, so headers, enum and row builders must keep one order.
 */
#include "modules/trading/widgets/views/trading_market_view.h"

#include "core/base/number_format.h"
#include "modules/trading/models/portfolio_analytics.h"
#include "modules/trading/models/time_source.h"
#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/views/trading_dashboard_view.h"
#include "modules/trading/widgets/trading_prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcMarket, "src.modules.trading.trading_widget.TradingWidget")

enum WatchlistColumn { Symbol, Ltp, Change, ChangePercent, Volume, High, Low, LastUpdated, WatchlistColumnCount };

// Gives one key per symbol in the same order. The fill methods call watchlist_quote_key again to
// find each quote in the reply, so a different key format here would leave the rows without data.
QStringList quote_keys(const QStringList& symbols)
{
    QStringList keys;
    for (const QString& s : symbols)
        keys << watchlist_quote_key(s);
    return keys;
}

// Carries the raw number beside the text, with the prefix standing ahead of the sign. The
// watchlist passes a rupee sign and the index table an empty prefix.
TableCell change_cell(double value, const QString& prefix)
{
    return number_cell(prefix + signed_fixed(value, 2), value, sign_colour(value));
}

// The value is already a percentage and is not scaled: 1.25 is shown as 1.25 with a percent sign,
// not as 125.
TableCell percent_cell(double value)
{
    return number_cell(signed_fixed(value, 2) + u"%"_s, value, sign_colour(value));
}

// Caps the height at 150 pixels, so the depth tables scroll instead of pushing the quote figures
// off the tab.
QTableView* short_table(TradingTable& table)
{
    table.view->setMaximumHeight(150);
    return table.view;
}

} // namespace

// Builds one full table row in the order of WatchlistColumn. That order is a contract: other
// methods read the symbol and replace cells by these enum values. The quote pointer is only read
// during the call and may be null.
TableRow watchlist_row(const QString& symbol, const QJsonObject* quote, const QString& updated)
{
    TableRow row{text_cell(symbol)};
    if (!quote) {
        // Columns 1 to 7 get a placeholder, so a row without a quote is as wide as any other. The
        // time column is among them, which shows that no quote has arrived for this symbol.
        for (int c = Ltp; c < WatchlistColumnCount; ++c)
            row.append(text_cell(u"--"_s));
        return row;
    }
    const QuoteChange c = change_from_close(*quote);
    const double volume = quote_number(*quote, "volume");
    // High and low sit one level down, inside the quote's "ohlc" object, unlike the volume.
    const double high = quote_number(*quote, "ohlc", "high");
    const double low = quote_number(*quote, "ohlc", "low");
    row << number_cell(format_money(c.last_price), c.last_price) << change_cell(c.change, u"₹"_s)
        << percent_cell(c.percent) << number_cell(format_grouped(volume, 0), volume)
        << number_cell(format_money(high), high) << number_cell(format_money(low), low) << text_cell(updated);
    return row;
}

// The context parameter is moved from in the initialiser list, so file_ must take its directory
// from the member context_. This relies on context_ being declared before file_, because members
// are initialised in order of declaration.
TradingMarketView::TradingMarketView(Context context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), file_(context_.data_directory)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_controls());
    inner_tabs = new QTabWidget(this);
    inner_tabs->addTab(build_live_quote_tab(), u"Live Quote"_s);
    inner_tabs->addTab(build_history_tab(), u"Historical Data"_s);
    inner_tabs->addTab(build_watchlist_tab(), u"Watchlist"_s);
    inner_tabs->addTab(build_overview_tab(), u"Market Overview"_s);
    layout->addWidget(inner_tabs, 1);
}

QWidget* TradingMarketView::build_controls()
{
    auto* box = new QGroupBox(u"Market Data Controls"_s, this);
    auto* row = new QHBoxLayout(box);
    row->addWidget(new QLabel(u"Symbol:"_s, box));
    symbol_input = new QLineEdit(box);
    symbol_input->setPlaceholderText(u"Enter symbol (e.g., RELIANCE)"_s);
    // Enter in the symbol field and the Get Quote button run the same method, so both pass through
    // the same checks.
    connect(symbol_input, &QLineEdit::returnPressed, this, &TradingMarketView::get_market_quote);
    row->addWidget(symbol_input, 1);
    row->addWidget(new QLabel(u"Exchange:"_s, box));
    exchange = new QComboBox(box);
    // The chosen text becomes the first half of the quote key unchanged, so an entry added here
    // must be a code the broker's quote service accepts.
    exchange->addItems({u"NSE"_s, u"BSE"_s, u"NFO"_s, u"MCX"_s});
    row->addWidget(exchange);
    auto* quote_button = new QPushButton(u"Get Quote"_s, box);
    connect(quote_button, &QPushButton::clicked, this, &TradingMarketView::get_market_quote);
    row->addWidget(quote_button);
    auto* history_button = new QPushButton(u"Get Historical Data"_s, box);
    connect(history_button, &QPushButton::clicked, this, &TradingMarketView::get_historical_data);
    row->addWidget(history_button);
    return box;
}

QWidget* TradingMarketView::build_live_quote_tab()
{
    // Created without a parent, like the other tab pages. The tab widget takes ownership when the
    // constructor passes the page to addTab.
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* current = new QGroupBox(u"Current Quote"_s, tab);
    auto* grid = new QGridLayout(current);
    quote_symbol = add_pair(grid, 0, 0, u"Symbol:"_s, u"--"_s);
    ltp = add_pair(grid, 0, 1, u"LTP:"_s, u"₹0.00"_s);
    change = add_pair(grid, 1, 0, u"Change:"_s, u"₹0.00 (0.00%)"_s);
    volume = add_pair(grid, 1, 1, u"Volume:"_s, u"0"_s);
    high = add_pair(grid, 2, 0, u"High:"_s, u"₹0.00"_s);
    low = add_pair(grid, 2, 1, u"Low:"_s, u"₹0.00"_s);
    open = add_pair(grid, 3, 0, u"Open:"_s, u"₹0.00"_s);
    close = add_pair(grid, 3, 1, u"Close:"_s, u"₹0.00"_s);
    average_price = add_pair(grid, 4, 0, u"Avg Price:"_s, u"₹0.00"_s);
    last_trade = add_pair(grid, 4, 1, u"Last Trade:"_s, u"--"_s);
    buy_quantity = add_pair(grid, 5, 0, u"Buy Qty:"_s, u"0"_s);
    sell_quantity = add_pair(grid, 5, 1, u"Sell Qty:"_s, u"0"_s);
    open_interest = add_pair(grid, 6, 0, u"Open Interest:"_s, u"0"_s);
    oi_high = add_pair(grid, 6, 1, u"OI High:"_s, u"0"_s);
    oi_low = add_pair(grid, 7, 0, u"OI Low:"_s, u"0"_s);
    upper_circuit = add_pair(grid, 7, 1, u"Upper Circuit:"_s, u"₹0.00"_s);
    lower_circuit = add_pair(grid, 8, 0, u"Lower Circuit:"_s, u"₹0.00"_s);
    layout->addWidget(current);

    auto* depth = new QGroupBox(u"Market Depth"_s, tab);
    auto* row = new QHBoxLayout(depth);
    const QStringList headers{u"Price"_s, u"Quantity"_s, u"Orders"_s};
    buy_depth = make_trading_table(headers, false, depth);
    sell_depth = make_trading_table(headers, false, depth);
    row->addWidget(boxed(u"Buy Depth"_s, short_table(buy_depth), depth));
    row->addWidget(boxed(u"Sell Depth"_s, short_table(sell_depth), depth));
    layout->addWidget(depth);
    layout->addStretch();
    return tab;
}

QWidget* TradingMarketView::build_history_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* settings = new QGroupBox(u"Historical Data Settings"_s, tab);
    auto* row = new QHBoxLayout(settings);
    row->addWidget(new QLabel(u"Interval:"_s, settings));
    interval = new QComboBox(settings);
    interval->addItems({u"minute"_s, u"3minute"_s, u"5minute"_s, u"15minute"_s, u"30minute"_s, u"60minute"_s, u"day"_s});
    // Without this the box would start on its first entry, "minute".
    interval->setCurrentText(u"day"_s);
    row->addWidget(interval);
    row->addWidget(new QLabel(u"Days:"_s, settings));
    days = new QSpinBox(settings);
    days->setRange(1, 365);
    days->setValue(30);
    row->addWidget(days);
    row->addStretch();
    layout->addWidget(settings);
    history = make_trading_table({u"Date"_s, u"Open"_s, u"High"_s, u"Low"_s, u"Close"_s, u"Volume"_s}, false, tab);
    layout->addWidget(history.view, 1);
    return tab;
}

QWidget* TradingMarketView::build_watchlist_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* manage = new QGroupBox(u"Watchlist Management"_s, tab);
    auto* row = new QHBoxLayout(manage);
    row->addWidget(new QLabel(u"Add Symbol:"_s, manage));
    watchlist_input = new QLineEdit(manage);
    watchlist_input->setPlaceholderText(u"Enter symbol to add to watchlist"_s);
    connect(watchlist_input, &QLineEdit::returnPressed, this, &TradingMarketView::add_to_watchlist);
    row->addWidget(watchlist_input, 1);
    auto* add = new QPushButton(u"Add to Watchlist"_s, manage);
    connect(add, &QPushButton::clicked, this, &TradingMarketView::add_to_watchlist);
    auto* remove = new QPushButton(u"Remove Selected"_s, manage);
    connect(remove, &QPushButton::clicked, this, &TradingMarketView::remove_from_watchlist);
    auto* refresh = new QPushButton(u"Refresh All"_s, manage);
    connect(refresh, &QPushButton::clicked, this, &TradingMarketView::refresh_watchlist);
    row->addWidget(add);
    row->addWidget(remove);
    row->addWidget(refresh);
    layout->addWidget(manage);
    // These eight headers must stay in the order of WatchlistColumn, which watchlist_row follows
    // when it fills the cells.
    watchlist = make_trading_table({u"Symbol"_s, u"LTP"_s, u"Change"_s, u"Change %"_s, u"Volume"_s, u"High"_s,
                                    u"Low"_s, u"Last Updated"_s},
                                   true, tab);
    // Removal works on one current row, so the view must not let several rows look selected.
    watchlist.view->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(watchlist.view, 1);
    return tab;
}

QWidget* TradingMarketView::build_overview_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    // fill_overview writes these columns by plain number, 0 for the name up to 3 for the
    // percentage, so a column inserted here means changing the numbers there.
    indices = make_trading_table({u"Index"_s, u"Value"_s, u"Change"_s, u"Change %"_s}, false, tab);
    // All four indices in view without scrolling.
    indices.view->setMinimumHeight(indices.view->horizontalHeader()->sizeHint().height()
                                   + 4 * indices.view->verticalHeader()->defaultSectionSize()
                                   + 2 * indices.view->frameWidth() + 2);
    layout->addWidget(boxed(u"Market Indices"_s, indices.view, tab));
    auto* movers = new QGroupBox(u"Market Movers"_s, tab);
    auto* row = new QHBoxLayout(movers);
    const QStringList headers{u"Symbol"_s, u"LTP"_s, u"Change %"_s};
    top_gainers = make_trading_table(headers, false, movers);
    top_losers = make_trading_table(headers, false, movers);
    row->addWidget(boxed(u"Top Gainers"_s, top_gainers.view, movers));
    row->addWidget(boxed(u"Top Losers"_s, top_losers.view, movers));
    layout->addWidget(movers);
    most_active = make_trading_table({u"Symbol"_s, u"LTP"_s, u"Volume"_s, u"Turnover"_s}, false, tab);
    layout->addWidget(boxed(u"Most Active (by Volume)"_s, most_active.view, tab));
    return tab;
}

// Gives null when no client getter was set, when the getter returns null and when the client has
// no session. It asks again on each call, so callers follow a client that is replaced or logged
// out in the meantime.
ZerodhaAPIClient* TradingMarketView::connected_client() const
{
    ZerodhaAPIClient* client = context_.client ? context_.client() : nullptr;
    return client && client->is_authenticated() ? client : nullptr;
}

// Has a visible side effect: a failed check opens a warning box. Background updates therefore call
// connected_client directly, as a timer would otherwise raise the box again and again.
bool TradingMarketView::require_connection()
{
    if (connected_client())
        return true;
    context_.prompts->warning(this, u"Not Connected"_s, u"Please connect to Zerodha first."_s);
    return false;
}

QString TradingMarketView::clock_text() const
{
    // Takes the time from the context's time source, not straight from the system clock, so the
    // shown time follows whatever source the view was given.
    return context_.time->now().toString(u"HH:mm:ss"_s);
}

void TradingMarketView::get_market_quote()
{
    if (!require_connection())
        return;
    const QString symbol = normalised_symbol(symbol_input->text());
    if (symbol.isEmpty()) {
        context_.prompts->warning(this, u"Invalid Input"_s, u"Please enter a symbol."_s);
        return;
    }
    // NSE and RELIANCE give "NSE:RELIANCE". The callback captures this key and the symbol, so
    // editing the input while the request is out does not change which quote is looked up or how
    // it is labelled.
    const QString key = exchange->currentText() + u":"_s + symbol;
    // The result of connected_client is used without a null test here, which holds only because
    // require_connection passed earlier in the same call.
    connected_client()->get_quote({key}, this, [this, key, symbol](const QJsonObject& quotes) {
        const QJsonValue quote = quotes.value(key);
        // A key absent from the reply yields an undefined value, which is not an object, so an
        // unknown symbol takes the warning branch.
        if (quote.isObject()) {
            update_quote_display(quote.toObject(), symbol);
            update_market_depth(quote.toObject());
        } else {
            context_.prompts->warning(this, u"Quote Error"_s, u"Could not get quote for "_s + symbol);
            clear_quote_display();
        }
    });
}

void TradingMarketView::update_quote_display(const QJsonObject& q, const QString& symbol)
{
    // Reads a top-level number and formats it with digit grouping and no decimals, for quantities
    // and open interest.
    auto grouped = [&](const char* key) { return format_grouped(quote_number(q, key), 0); };
    quote_symbol->setText(symbol);
    ltp->setText(format_money(quote_number(q, "last_price")));
    open->setText(format_money(quote_number(q, "ohlc", "open")));
    high->setText(format_money(quote_number(q, "ohlc", "high")));
    low->setText(format_money(quote_number(q, "ohlc", "low")));
    close->setText(format_money(quote_number(q, "ohlc", "close")));
    average_price->setText(format_money(quote_number(q, "average_price")));
    upper_circuit->setText(format_money(quote_number(q, "upper_circuit_limit")));
    lower_circuit->setText(format_money(quote_number(q, "lower_circuit_limit")));
    volume->setText(grouped("volume"));
    buy_quantity->setText(grouped("buy_quantity"));
    sell_quantity->setText(grouped("sell_quantity"));
    open_interest->setText(grouped("oi"));
    oi_high->setText(grouped("oi_day_high"));
    oi_low->setText(grouped("oi_day_low"));
    const QJsonValue traded = q.value("last_trade_time"_L1);
    // The broker's time text is shown as received, without parsing. A missing, non-string or empty
    // value becomes the placeholder.
    last_trade->setText(traded.isString() && !traded.toString().isEmpty() ? traded.toString() : u"--"_s);
    // The quote panel takes its change from change_from_net, whereas the watchlist and index rows
    // use change_from_close. Keep the two apart when changing either.
    const QuoteChange c = change_from_net(q);
    change->setText(net_change_text(c));
    colour_by_sign(change, c.change);
}

void TradingMarketView::update_market_depth(const QJsonObject& quote)
{
    const QJsonObject depth = quote.value("depth"_L1).toObject();
    auto fill = [&](TradingTable& table, const char* side) {
        QList<TableRow> rows;
        // A quote without depth, or without this side, yields an empty array. The table is then
        // set to no rows, so levels of the symbol shown before do not linger.
        for (const QJsonValue& level : depth.value(QLatin1StringView(side)).toArray()) {
            const QJsonObject l = level.toObject();
            const double price = quote_number(l, "price");
            rows.append({number_cell(format_money(price), price),
                         number_cell(format_grouped(quote_number(l, "quantity"), 0), quote_number(l, "quantity")),
                         number_cell(format_grouped(quote_number(l, "orders"), 0), quote_number(l, "orders"))});
        }
        table.model->set_rows(std::move(rows));
    };
    fill(buy_depth, "buy");
    fill(sell_depth, "sell");
}

void TradingMarketView::clear_quote_display()
{
    quote_symbol->setText(u"--"_s);
    ltp->setText(u"₹0.00"_s);
    change->setText(u"₹0.00 (0.00%)"_s);
    // Drops the colour set by the last quote, so the neutral zero text does not stay green or red.
    change->setStyleSheet(QString());
    volume->setText(u"0"_s);
    for (QLabel* label : {high, low, open, close})
        label->setText(u"₹0.00"_s);
    buy_depth.model->clear();
    sell_depth.model->clear();
}

void TradingMarketView::get_historical_data()
{
    if (!require_connection())
        return;
    if (normalised_symbol(symbol_input->text()).isEmpty()) {
        context_.prompts->warning(this, u"Invalid Input"_s, u"Please enter a symbol."_s);
        return;
    }
    context_.prompts->information(this, u"Historical Data"_s,
                                  u"Historical data requires instrument token lookup. "
                                  "This feature will be enhanced in the next update."_s);
}

// Reads the file on each call and keeps no copy. A load error is only logged, and the caller works
// on with whatever symbols came back with it.
QStringList TradingMarketView::load_watchlist() const
{
    const WatchlistFile::Load load = file_.load();
    if (!load.error.isEmpty())
        qCCritical(lcMarket).noquote() << u"Failed to load watchlist: "_s + load.error;
    return load.symbols;
}

// Only logs a failed save. Adding and removing call file_.save themselves, because they need the
// error to stop and to tell the user.
void TradingMarketView::save_watchlist(const QStringList& symbols)
{
    const QString error = file_.save(symbols);
    if (!error.isEmpty())
        qCCritical(lcMarket).noquote() << u"Failed to save watchlist: "_s + error;
}

void TradingMarketView::add_to_watchlist()
{
    const QString symbol = normalised_symbol(watchlist_input->text());
    if (symbol.isEmpty()) {
        context_.prompts->warning(this, u"Invalid Input"_s, u"Please enter a symbol."_s);
        return;
    }
    QStringList list = load_watchlist();
    // The comparison uses the normalised symbol, the same form that is stored, so two spellings
    // that normalise alike count as one entry.
    if (list.contains(symbol)) {
        context_.prompts->warning(this, u"Duplicate"_s, symbol + u" is already in watchlist."_s);
        return;
    }
    list.append(symbol);
    if (const QString error = file_.save(list); !error.isEmpty()) {
        // Nothing was kept: saying "added" would be wrong.
        qCCritical(lcMarket).noquote() << u"Failed to add to watchlist: "_s + error;
        context_.prompts->critical(this, u"Error"_s, u"Failed to add to watchlist: "_s + error);
        return;
    }
    // Must come after the save, since the refresh reads the list back from the file. It also needs
    // a session, which adding does not: without one the connection warning appears here although
    // the symbol is already stored.
    refresh_watchlist();
    watchlist_input->clear();
    context_.prompts->information(this, u"Success"_s, symbol + u" added to watchlist."_s);
}

void TradingMarketView::remove_from_watchlist()
{
    // The row indexes the model, which is how it is used below to read the symbol. It is negative
    // when nothing is selected.
    const int row = watchlist.current_source_row();
    if (row < 0) {
        context_.prompts->warning(this, u"No Selection"_s, u"Please select a symbol to remove."_s);
        return;
    }
    const QString symbol = watchlist.model->text(row, Symbol);
    if (!context_.prompts->question(this, u"Confirm Removal"_s, u"Remove "_s + symbol + u" from watchlist?"_s))
        return;
    // Read after the user has answered, so the removal is applied to the file as it stands now,
    // not as it was when the question opened.
    QStringList list = load_watchlist();
    // The symbol is already gone from the file, so there is nothing to save and the method ends
    // without a message.
    if (!list.contains(symbol))
        return;
    // Takes out repeated entries too: a file holding AAA, BBB, AAA is left with BBB alone.
    list.removeAll(symbol);
    if (const QString error = file_.save(list); !error.isEmpty()) {
        qCCritical(lcMarket).noquote() << u"Failed to remove from watchlist: "_s + error;
        context_.prompts->critical(this, u"Error"_s, u"Failed to remove from watchlist: "_s + error);
        return;
    }
    refresh_watchlist();
    context_.prompts->information(this, u"Success"_s, symbol + u" removed from watchlist."_s);
}

// Rebuilds the whole table, so rows appear and vanish with the file. An empty list clears the
// table without sending a request.
void TradingMarketView::refresh_watchlist()
{
    if (!require_connection())
        return;
    const QStringList symbols = load_watchlist();
    if (symbols.isEmpty()) {
        watchlist.model->clear();
        return;
    }
    // The list is captured by value: the rows built from the reply match the symbols that were
    // asked for, even if the file changes while the request is out.
    connected_client()->get_quote(quote_keys(symbols), this,
                                  [this, symbols](const QJsonObject& quotes) { fill_watchlist(symbols, quotes); });
}

// The quiet counterpart of refresh_watchlist: no warning without a session, and rows already in
// the table are updated in place rather than rebuilt.
void TradingMarketView::refresh_watchlist_quotes()
{
    ZerodhaAPIClient* client = connected_client();
    const QStringList symbols = load_watchlist();
    if (!client || symbols.isEmpty())
        return;
    client->get_quote(quote_keys(symbols), this, [this](const QJsonObject& quotes) { fill_watchlist_quotes(quotes); });
}

void TradingMarketView::update_market_overview()
{
    if (ZerodhaAPIClient* client = connected_client())
        client->get_quote(market_index_keys(), this, [this](const QJsonObject& quotes) { fill_overview(quotes); });
}

// Covers the watchlist and the indices with one request instead of two. The flag picks between
// rebuilding the table, with a warning when there is no session, and a silent update of its
// existing rows.
void TradingMarketView::refresh_market(bool whole_table, std::shared_ptr<void> while_out)
{
    ZerodhaAPIClient* client = connected_client();
    if (!client) {
        if (whole_table)
            require_connection(); // its warning, as the table refresh gives it
        return;
    }
    const QStringList symbols = load_watchlist();
    // Three symbols and four indices make one request of seven keys, and each fill method picks
    // only its own keys from the shared reply. Capturing while_out keeps the caller's token alive
    // as long as this callback exists. On the early return above no callback holds it.
    client->get_quote(quote_keys(symbols) + market_index_keys(), this, [this, symbols, whole_table, while_out](const QJsonObject& quotes) {
        if (whole_table) {
            if (symbols.isEmpty())
                watchlist.model->clear();
            else
                fill_watchlist(symbols, quotes);
        } else if (!symbols.isEmpty()) {
            fill_watchlist_quotes(quotes);
        }
        fill_overview(quotes);
    });
}

// Replaces the rows in one step, in the order of the given symbols. All rows share one time, taken
// before the loop, and a symbol missing from the reply still gets its row, filled with
// placeholders.
void TradingMarketView::fill_watchlist(const QStringList& symbols, const QJsonObject& quotes)
{
    const QString now = clock_text();
    QList<TableRow> rows;
    rows.reserve(symbols.size());
    for (const QString& s : symbols) {
        const QJsonValue q = quotes.value(watchlist_quote_key(s));
        const QJsonObject quote = q.toObject();
        // The row builder takes an address, so the object needs a named local. It lives until the
        // end of this pass, longer than the call that reads it.
        rows.append(watchlist_row(s, q.isObject() ? &quote : nullptr, now));
    }
    watchlist.model->set_rows(std::move(rows));
}

// Goes by the symbols in the table, not by the file, so it neither adds nor removes rows.
void TradingMarketView::fill_watchlist_quotes(const QJsonObject& quotes)
{
    const QString now = clock_text();
    for (int r = 0; r < watchlist.model->rowCount(); ++r) {
        const QString symbol = watchlist.model->text(r, Symbol);
        const QJsonValue q = quotes.value(watchlist_quote_key(symbol));
        // A row without a fresh quote keeps its old cells and its old time, so the last column
        // still tells how old its figures are.
        if (symbol.isEmpty() || !q.isObject())
            continue;
        const QJsonObject quote = q.toObject();
        const TableRow fresh = watchlist_row(symbol, &quote, now);
        // Only price, change, percentage and time are replaced. Volume, high and low keep the
        // values of the last full fill.
        for (int c : {Ltp, Change, ChangePercent, LastUpdated})
            watchlist.model->set_cell(r, c, fresh.at(c));
    }
}

void TradingMarketView::fill_overview(const QJsonObject& quotes)
{
    const QStringList& keys = market_index_keys();
    // Builds the name column on the first fill, or if the number of indices differs. Later fills
    // reuse the rows, where row r always belongs to key r.
    if (indices.model->rowCount() != keys.size()) {
        QList<TableRow> rows;
        for (const QString& key : keys)
            rows.append({text_cell(key.section(u':', 1))});
        indices.model->set_rows(std::move(rows));
    }
    for (int r = 0; r < keys.size(); ++r) {
        const QJsonValue q = quotes.value(keys.at(r));
        // An index missing from the reply keeps its previous figures.
        if (!q.isObject())
            continue;
        const QuoteChange c = change_from_close(q.toObject());
        // Index levels are points, not money, so they are formatted without the rupee sign, and
        // the change cell below gets an empty prefix for the same reason.
        indices.model->set_cell(r, 1, number_cell(format_fixed(c.last_price, 2), c.last_price));
        indices.model->set_cell(r, 2, change_cell(c.change, QString()));
        indices.model->set_cell(r, 3, percent_cell(c.percent));
    }
    qCInfo(lcMarket).noquote() << u"Market overview updated successfully"_s;
}

} // namespace kestrova::trading
