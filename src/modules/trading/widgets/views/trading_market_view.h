#pragma once

#include "modules/trading/models/market_data.h"
#include "modules/trading/widgets/trading_context.h"
#include "modules/trading/widgets/views/trading_table_model.h"

#include <QJsonObject>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kestrova::trading {

// The "Market Data" tab: a live quote with depth, the watchlist with its
// quotes, and the four market indices.
class TradingMarketView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingMarketView)
public:
    using Context = TradingContext;

    explicit TradingMarketView(Context context, QWidget* parent = nullptr);

    void get_market_quote();
    void update_quote_display(const QJsonObject& quote, const QString& symbol);
    void update_market_depth(const QJsonObject& quote);
    void clear_quote_display();
    void get_historical_data();
    void add_to_watchlist();
    void remove_from_watchlist();
    void refresh_watchlist();        // the whole table
    void refresh_watchlist_quotes(); // only the quote cells of the rows shown
    void update_market_overview();
    // The watchlist and the indices from one quote request: the broker
    // refuses a second request within a second. `whole_table` rebuilds the
    // watchlist table, else only its quote cells change.
    // `while_out` is held until its call is over.
    void refresh_market(bool whole_table, std::shared_ptr<void> while_out = {});

    QStringList load_watchlist() const;
    void save_watchlist(const QStringList& symbols);

    QLineEdit* symbol_input = nullptr;
    QComboBox* exchange = nullptr;
    QTabWidget* inner_tabs = nullptr;
    // Live Quote
    QLabel* quote_symbol = nullptr;
    QLabel* ltp = nullptr;
    QLabel* change = nullptr;
    QLabel* volume = nullptr;
    QLabel* high = nullptr;
    QLabel* low = nullptr;
    QLabel* open = nullptr;
    QLabel* close = nullptr;
    QLabel* average_price = nullptr;
    QLabel* last_trade = nullptr;
    QLabel* buy_quantity = nullptr;
    QLabel* sell_quantity = nullptr;
    QLabel* open_interest = nullptr;
    QLabel* oi_high = nullptr;
    QLabel* oi_low = nullptr;
    QLabel* upper_circuit = nullptr;
    QLabel* lower_circuit = nullptr;
    TradingTable buy_depth;
    TradingTable sell_depth;
    // Historical Data
    QComboBox* interval = nullptr;
    QSpinBox* days = nullptr;
    TradingTable history;
    // Watchlist
    QLineEdit* watchlist_input = nullptr;
    TradingTable watchlist;
    // Market Overview
    TradingTable indices;
    TradingTable top_gainers;
    TradingTable top_losers;
    TradingTable most_active;

private:
    QWidget* build_controls();
    QWidget* build_live_quote_tab();
    QWidget* build_history_tab();
    QWidget* build_watchlist_tab();
    QWidget* build_overview_tab();
    ZerodhaAPIClient* connected_client() const; // authenticated, else none
    bool require_connection();
    void fill_watchlist(const QStringList& symbols, const QJsonObject& quotes);
    void fill_watchlist_quotes(const QJsonObject& quotes);
    void fill_overview(const QJsonObject& quotes);
    QString clock_text() const;

    Context context_;
    WatchlistFile file_;
};

// The watchlist row of a symbol and its quote: 8 cells, "--" without a quote.
TableRow watchlist_row(const QString& symbol, const QJsonObject* quote, const QString& updated);

} // namespace kestrova::trading
