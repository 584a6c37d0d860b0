#pragma once

#include "modules/trading/models/market_data.h"
#include "modules/trading/models/order_ticket.h"
#include "modules/trading/widgets/trading_desk.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kestrova::trading {

class ScheduledTimer;

// The "Place Order" tab: the order form, its live preview with charges and
// margin use, placement after a confirmation, quick orders and Square Off All.
class OrderEntryView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderEntryView)
public:
    explicit OrderEntryView(TradingDesk desk, QWidget* parent = nullptr);
    ~OrderEntryView() override;

    OrderForm form() const;
    void on_order_type_changed();
    void on_validity_changed();
    void get_symbol_quote();
    void update_order_preview();
    void place_order();
    void clear_order_form();
    void quick_order(const QString& side);
    void square_off_all_positions();
    // A chosen instrument suggestion: symbol and exchange, then its quote.
    void choose_instrument(const QString& symbol, const QString& exchange);
    // The suggestions for a symbol text, from the day's instrument list.
    void search_instruments(const QString& text);

    // Margins older than this are fetched again, once typing pauses.
    static constexpr int margin_reuse_seconds = 10;
    static constexpr int margin_fetch_delay_ms = 300;

    QLineEdit* symbol_edit() const { return symbol_; }
    QPushButton* search_button() const { return search_; }
    QListWidget* suggestion_list() const { return suggestions_; }
    QComboBox* exchange_box() const { return exchange_; }
    QComboBox* transaction_box() const { return transaction_; }
    QSpinBox* quantity_box() const { return quantity_; }
    QComboBox* order_type_box() const { return order_type_; }
    QDoubleSpinBox* price_box() const { return price_; }
    QDoubleSpinBox* trigger_price_box() const { return trigger_price_; }
    QComboBox* product_box() const { return product_; }
    QComboBox* validity_box() const { return validity_; }
    QSpinBox* ttl_box() const { return ttl_; }
    QSpinBox* disclosed_box() const { return disclosed_; }
    QLabel* current_price_label() const { return current_price_; }
    QLabel* preview(const QString& name) const; // "Symbol:", …, "Risk Level:"
    ScheduledTimer* margin_timer() const { return margin_timer_.get(); }
    bool is_order_under_way() const { return order_out_; }

private:
    QWidget* build_form();
    QWidget* build_panel();
    void update_margin_risk(double required);
    void fetch_margins();
    void estimate_value(ZerodhaAPIClient* client, const ZerodhaAPIClient::OrderRequest& order,
                        std::function<void(double)> done);
    void set_order_out(bool out);
    void square_off_next(QList<ZerodhaAPIClient::OrderRequest> orders, int next, int squared, int failed);

    TradingDesk desk_;
    InstrumentCatalogue catalogue_; // the day's instrument list, downloaded once a day
    bool choosing_ = false;          // the symbol text is being set from a suggestion
    bool order_out_ = false;         // an order (or its confirmation) is under way
    QList<QPushButton*> order_buttons_; // Place Order, the quick orders and Square Off All
    QLineEdit* symbol_ = nullptr;
    QPushButton* search_ = nullptr;
    QListWidget* suggestions_ = nullptr;
    QComboBox* exchange_ = nullptr;
    QComboBox* transaction_ = nullptr;
    QSpinBox* quantity_ = nullptr;
    QComboBox* order_type_ = nullptr;
    QDoubleSpinBox* price_ = nullptr;
    QDoubleSpinBox* trigger_price_ = nullptr;
    QComboBox* product_ = nullptr;
    QComboBox* validity_ = nullptr;
    QSpinBox* ttl_ = nullptr;
    QLabel* ttl_label_ = nullptr;
    QSpinBox* disclosed_ = nullptr;
    QLabel* current_price_ = nullptr;
    QHash<QString, QLabel*> preview_;
    std::unique_ptr<ScheduledTimer> margin_timer_;
    std::optional<QJsonObject> margins_;
    QDateTime margins_at_;
    double last_required_ = 0;
};

} // namespace kestrova::trading
