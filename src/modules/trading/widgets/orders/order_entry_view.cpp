/*
 * Order entry page: a form with symbol search and quotes, a preview with charges and margin risk,
 * and the buttons that send orders to the broker. Field changes lead to update_order_preview,
 * which works out the required amount and passes it to update_margin_risk; that one uses held
 * margins and schedules a fetch when they are too old. Placing and squaring off share order_out_,
 * which locks both from the first step to the last answer. Broker answers arrive in callbacks, so
 * the order client is looked up again after a question box.
 */
#include "modules/trading/widgets/orders/order_entry_view.h"

#include "core/base/number_format.h"
#include "kit/themes/theme_utils.h"
#include "modules/trading/models/order_book.h"
#include "modules/trading/widgets/orders/modify_order_dialog.h"
#include "modules/trading/widgets/trading_prompts.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
// Log filters match on this text, not on the file's path, so changing it changes which filters
// catch these messages.
Q_LOGGING_CATEGORY(lcEntry, "src.modules.trading.trading_widget.TradingWidget")

const QString no_answer_text =
    u"No answer from the broker: the order may have been placed. Check the Orders tab before trying again."_s;

QPushButton* coloured_button(const QString& text, const QString& background, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet(u"QPushButton { background-color: %1; color: white; font-weight: bold; padding: 8px;"
                     " border-radius: 4px; }"_s.arg(background));
    return b;
}

// The first value becomes the current one, so the order of `values` also sets the form's default.
QComboBox* list_of(const QStringList& values, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(values);
    return box;
}

} // namespace

// The desk must come with a time source, since the margin timer is made from it here. The form and
// the panel are built before the connections because these need the widgets; setting start values
// therefore triggers no preview, and the preview labels show -- until a field changes.
OrderEntryView::OrderEntryView(TradingDesk desk, QWidget* parent)
    : QWidget(parent), desk_(std::move(desk)), margin_timer_(desk_.time->make_timer())
{
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->addWidget(build_form(), 3);
    row->addWidget(build_panel(), 2);
    tabs->addTab(page, u"Place Order"_s);
    layout->addWidget(tabs);

    connect(margin_timer_.get(), &ScheduledTimer::fired, this, [this] {
        // The timer keeps running: the margins come on the turn after the calls under way.
        if (ZerodhaAPIClient* client = desk_.connected(); client && client->queue().is_busy())
            return;
        // Stopped before the fetch, so one start of the timer leads to one fetch.
        margin_timer_->stop();
        fetch_margins();
    });
    connect(order_type_, &QComboBox::currentTextChanged, this, &OrderEntryView::on_order_type_changed);
    connect(validity_, &QComboBox::currentTextChanged, this, &OrderEntryView::on_validity_changed);
    connect(transaction_, &QComboBox::currentTextChanged, this, &OrderEntryView::update_order_preview);
    connect(product_, &QComboBox::currentTextChanged, this, &OrderEntryView::update_order_preview);
    connect(quantity_, &QSpinBox::valueChanged, this, &OrderEntryView::update_order_preview);
    connect(price_, &QDoubleSpinBox::valueChanged, this, &OrderEntryView::update_order_preview);
    connect(trigger_price_, &QDoubleSpinBox::valueChanged, this, &OrderEntryView::update_order_preview);

    connect(symbol_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Set while choose_instrument writes the symbol, so that taking a suggestion does not
        // start a search that opens the list again.
        if (choosing_)
            return;
        try {
            // Searching while typing waits for two characters; the Search button accepts a single
            // one.
            if (text.size() >= 2)
                search_instruments(text);
        } catch (const std::exception& e) {
            qCWarning(lcEntry).noquote() << u"Failed to handle symbol search: "_s + QString::fromUtf8(e.what());
        }
    });
    connect(search_, &QPushButton::clicked, this, [this] {
        if (const QString text = symbol_->text().trimmed(); !text.isEmpty())
            search_instruments(text);
    });
    // Taken on the user's own choice (a click or Enter), not when filling the list makes an entry current.
    const auto selected = [this](QListWidgetItem* item) {
        try {
            if (!item)
                return;
            // The choice is read back from the entry's text, so the wording of the suggestions and
            // parse_suggestion have to agree. Text that does not parse is ignored.
            if (const auto suggestion = parse_suggestion(item->text()))
                choose_instrument(suggestion->symbol, suggestion->exchange);
        } catch (const std::exception& e) {
            qCWarning(lcEntry).noquote() << u"Failed to handle symbol selection: "_s + QString::fromUtf8(e.what());
        }
    };
    connect(suggestions_, &QListWidget::itemClicked, this, selected);
    connect(suggestions_, &QListWidget::itemActivated, this, selected);
}

// Shows the matches for `text` in the list below the symbol, or does nothing without a connected
// client. The catch covers the call itself, which the Search button relies on, as its handler has
// none; a callback that runs later is outside it.
void OrderEntryView::search_instruments(const QString& text)
{
    try {
        ZerodhaAPIClient* client = desk_.connected();
        if (!client)
            return;
        const QDateTime now = desk_.time ? desk_.time->now() : QDateTime::currentDateTime();
        suggest_instruments(catalogue_, client, now, text, this, [this, text](const QStringList& matches) {
            // The list came after more typing: the catalogue answers the current text at once.
            if (symbol_->text() != text && catalogue_.size() > 0) {
                // Typing REL and then RELI before the answer drops the matches for REL and
                // searches RELI. The new request carries the present text, so the repetition ends
                // when the typing does. With an empty catalogue there is nothing to answer from,
                // and the matches are used as they came.
                search_instruments(symbol_->text());
                return;
            }
            if (matches.isEmpty()) {
                suggestions_->hide();
                return;
            }
            suggestions_->clear();
            suggestions_->addItems(matches);
            suggestions_->show();
        });
    } catch (const std::exception& e) {
        qCWarning(lcEntry).noquote() << u"Failed to search instruments: "_s + QString::fromUtf8(e.what());
    }
}

OrderEntryView::~OrderEntryView() = default;

// Creates the input widgets that form() reads. The group is returned without a parent; adding it
// to the constructor's row gives it one.
QWidget* OrderEntryView::build_form()
{
    auto* group = new QGroupBox(u"Place Order"_s);
    auto* form = new QFormLayout(group);
    auto* symbol_row = new QHBoxLayout;
    symbol_ = new QLineEdit(group);
    symbol_->setPlaceholderText(u"e.g., RELIANCE, TCS, INFY"_s);
    search_ = new QPushButton(u"Search"_s, group);
    symbol_row->addWidget(symbol_, 1);
    symbol_row->addWidget(search_);
    form->addRow(u"Symbol:"_s, symbol_row);
    suggestions_ = new QListWidget(group);
    suggestions_->setMaximumHeight(120);
    suggestions_->hide();
    form->addRow(suggestions_);
    exchange_ = list_of({u"NSE"_s, u"BSE"_s, u"NFO"_s, u"BFO"_s, u"CDS"_s, u"MCX"_s}, group);
    form->addRow(u"Exchange:"_s, exchange_);
    transaction_ = list_of({u"BUY"_s, u"SELL"_s}, group);
    form->addRow(u"Transaction:"_s, transaction_);
    quantity_ = new QSpinBox(group);
    quantity_->setRange(1, 999999);
    quantity_->setGroupSeparatorShown(true);
    form->addRow(u"Quantity:"_s, quantity_);
    order_type_ = list_of({u"MARKET"_s, u"LIMIT"_s, u"SL"_s, u"SL-M"_s}, group);
    form->addRow(u"Order Type:"_s, order_type_);
    price_ = make_price_box(group);
    form->addRow(u"Price:"_s, price_);
    trigger_price_ = make_price_box(group);
    trigger_price_->setEnabled(false);
    form->addRow(u"Trigger Price:"_s, trigger_price_);
    product_ = list_of({u"CNC"_s, u"MIS"_s, u"NRML"_s}, group);
    form->addRow(u"Product:"_s, product_);
    validity_ = list_of({u"DAY"_s, u"IOC"_s, u"TTL"_s}, group);
    form->addRow(u"Validity:"_s, validity_);
    ttl_ = new QSpinBox(group);
    ttl_->setRange(1, 1440);
    ttl_->setValue(60);
    ttl_->setSuffix(u" minutes"_s);
    // Kept as a member so that the label can be hidden and shown together with its box.
    ttl_label_ = new QLabel(u"TTL Duration:"_s, group);
    form->addRow(ttl_label_, ttl_);
    // Matches the opening validity DAY; on_validity_changed shows the pair again for TTL.
    ttl_->hide();
    ttl_label_->hide();
    disclosed_ = new QSpinBox(group);
    disclosed_->setRange(0, 999999);
    form->addRow(u"Disclosed Qty:"_s, disclosed_);
    auto* quote = new QPushButton(u"Get Quote"_s, group);
    connect(quote, &QPushButton::clicked, this, &OrderEntryView::get_symbol_quote);
    form->addRow(quote);
    // This label is state as well as display: update_order_preview reads the price of a MARKET
    // order back out of its text. Its wording and number format must stay readable for
    // price_in_quote_text.
    current_price_ = new QLabel(u"Current Price: --"_s, group);
    set_tone(current_price_, u"info"_s, u"font-weight: bold;"_s);
    form->addRow(current_price_);
    auto* place = coloured_button(u"Place Order"_s, u"#2e7d32"_s, group);
    // Buttons in this list are the ones set_order_out disables, so a new button that sends orders
    // has to be added here.
    order_buttons_ << place;
    connect(place, &QPushButton::clicked, this, &OrderEntryView::place_order);
    form->addRow(place);
    return group;
}

// Builds the preview, the risk figures and the quick orders. Like the form, the panel gets its
// parent from the constructor's row.
QWidget* OrderEntryView::build_panel()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    const auto group_of = [&](const QString& title, const QStringList& names) {
        auto* group = new QGroupBox(title, panel);
        auto* form = new QFormLayout(group);
        for (const QString& name : names) {
            auto* value = new QLabel(u"--"_s, group);
            form->addRow(name, value);
            // The visible row name is also the key, so the names must differ across both groups,
            // and renaming a row means changing the lookups in update_order_preview and
            // update_margin_risk as well.
            preview_.insert(name, value);
        }
        column->addWidget(group);
    };
    group_of(u"Order Preview"_s, {u"Symbol:"_s, u"Transaction:"_s, u"Quantity:"_s, u"Price:"_s, u"Order Value:"_s,
                                  u"Est. Charges:"_s, u"Total Required:"_s});
    group_of(u"Risk Analysis"_s, {u"Available Margin:"_s, u"Required Margin:"_s, u"Margin Utilization:"_s,
                                  u"Risk Level:"_s});
    auto* quick = new QGroupBox(u"Quick Orders"_s, panel);
    auto* grid = new QGridLayout(quick);
    auto* buy = coloured_button(u"Quick Buy"_s, u"#2e7d32"_s, quick);
    auto* sell = coloured_button(u"Quick Sell"_s, u"#d32f2f"_s, quick);
    auto* square = coloured_button(u"Square Off All"_s, u"#b35c00"_s, quick);
    order_buttons_ << buy << sell << square;
    connect(buy, &QPushButton::clicked, this, [this] { quick_order(u"BUY"_s); });
    connect(sell, &QPushButton::clicked, this, [this] { quick_order(u"SELL"_s); });
    connect(square, &QPushButton::clicked, this, &OrderEntryView::square_off_all_positions);
    grid->addWidget(buy, 0, 0);
    grid->addWidget(sell, 0, 1);
    grid->addWidget(square, 1, 0, 1, 2);
    column->addWidget(quick);
    column->addStretch();
    return panel;
}

// `name` is the row's full visible text, colon included; an unknown name gives null.
QLabel* OrderEntryView::preview(const QString& name) const
{
    return preview_.value(name);
}

// Takes one snapshot of the inputs as they stand: the symbol is not trimmed, and disabled or
// hidden boxes give their values too. Whoever uses it has to look at the order type and the
// validity before relying on a price or the TTL.
OrderForm OrderEntryView::form() const
{
    OrderForm f;
    f.symbol = symbol_->text();
    f.exchange = exchange_->currentText();
    f.transaction = transaction_->currentText();
    f.quantity = quantity_->value();
    f.order_type = order_type_->currentText();
    f.price = price_->value();
    f.trigger_price = trigger_price_->value();
    f.product = product_->currentText();
    f.validity = validity_->currentText();
    f.ttl_minutes = ttl_->value();
    f.disclosed_quantity = disclosed_->value();
    return f;
}

// The type decides which price counts, so the preview is worked out again after the boxes are
// switched. Their numbers are kept.
void OrderEntryView::on_order_type_changed()
{
    const QString type = order_type_->currentText();
    price_->setEnabled(order_type_takes_price(type));
    trigger_price_->setEnabled(order_type_takes_trigger(type));
    update_order_preview();
}

void OrderEntryView::on_validity_changed()
{
    const bool ttl = validity_->currentText() == "TTL"_L1;
    ttl_->setVisible(ttl);
    ttl_label_->setVisible(ttl);
    update_order_preview();
}

// Takes over a suggestion. The exchange is set before the quote is requested, because
// get_symbol_quote builds its key from the exchange box.
void OrderEntryView::choose_instrument(const QString& symbol, const QString& exchange)
{
    choosing_ = true;
    symbol_->setText(symbol);
    choosing_ = false;
    const int index = exchange_->findText(exchange);
    if (index >= 0)
        exchange_->setCurrentIndex(index);
    suggestions_->hide();
    get_symbol_quote();
}

void OrderEntryView::get_symbol_quote()
{
    ZerodhaAPIClient* client = desk_.connected_or_warn(this);
    if (!client)
        return;
    const QString symbol = symbol_->text().trimmed().toUpper();
    if (symbol.isEmpty()) {
        desk_.prompts->warning(this, u"Invalid Input"_s, u"Please enter a symbol."_s);
        return;
    }
    // The key, such as NSE:INFY, is captured for the reply, so the lookup still fits when the user
    // has edited the fields in the meantime.
    const QString key = exchange_->currentText() + u':' + symbol;
    client->get_quote({key}, this, [this, key, symbol](const QJsonObject& quotes) {
        const QJsonValue last = quotes.value(key).toObject().value("last_price"_L1);
        // A missing instrument and a missing last_price both end as a value that is not a number,
        // so this one test covers both.
        if (!last.isDouble()) {
            current_price_->setText(u"Current Price: Not Available"_s);
            desk_.prompts->warning(this, u"Quote Error"_s, u"Could not get quote for "_s + symbol);
            return;
        }
        current_price_->setText(u"Current Price: ₹"_s + format_fixed(last.toDouble(), 2));
        // Only a LIMIT order takes the quote as its price; for the other types a price already
        // entered stays.
        if (order_type_->currentText() == "LIMIT"_L1)
            price_->setValue(last.toDouble());
        // Changing a label raises no signal, and a MARKET preview depends on this one, so the call
        // is made by hand.
        update_order_preview();
    });
}

// Works out order value, charges and total from the present form, then hands the total to the risk
// figures. It sends no order, though through update_margin_risk it may start the timer for a
// margin fetch.
void OrderEntryView::update_order_preview()
{
    const OrderForm f = form();
    const QString symbol = f.symbol.trimmed().toUpper();
    preview_.value(u"Symbol:"_s)->setText(symbol.isEmpty() ? u"--"_s : symbol);
    preview_.value(u"Transaction:"_s)->setText(f.transaction);
    preview_.value(u"Quantity:"_s)->setText(format_grouped(double(f.quantity), 0));
    double value = 0;
    if (f.order_type == "MARKET"_L1) {
        preview_.value(u"Price:"_s)->setText(u"Market Price"_s);
        // A quote of 1500.50 and a quantity of 10 give 15005.00. When price_in_quote_text finds no
        // price in the label, the value is 0.
        value = price_in_quote_text(current_price_->text()).value_or(0) * double(f.quantity);
    } else {
        // The disabled price box still holds a number, so a type that takes no price is set to 0
        // here explicitly.
        const double price = order_type_takes_price(f.order_type) ? f.price : 0;
        preview_.value(u"Price:"_s)->setText(format_money(price));
        value = price * double(f.quantity);
    }
    const OrderCharges charges = estimate_charges(value, f.transaction);
    const double required = total_required(value, charges, f.transaction);
    preview_.value(u"Order Value:"_s)->setText(format_money(value));
    preview_.value(u"Est. Charges:"_s)->setText(format_money(charges.total));
    preview_.value(u"Total Required:"_s)->setText(format_money(required));
    // Kept for the answer to a margin fetch, which arrives later and has to be set against the
    // latest amount.
    last_required_ = required;
    update_margin_risk(required);
}

// Shows the risk with the margins already held, even old ones, and arranges new ones when needed.
// fetch_margins calls back here once they arrive; they count as fresh then, so no further fetch is
// started.
void OrderEntryView::update_margin_risk(double required)
{
    if (!desk_.connected())
        return;
    const bool fresh = margins_ && margins_at_.isValid()
        && margins_at_.secsTo(desk_.time->now()) <= margin_reuse_seconds;
    // A running timer is not started again: typing 1, 10 and 100 in quick succession leads to one
    // fetch, timed from the first change.
    if (!fresh && !margin_timer_->is_active())
        margin_timer_->start(margin_fetch_delay_ms);
    if (!margins_)
        return;
    const MarginRisk risk = margin_risk(*margins_, required);
    preview_.value(u"Available Margin:"_s)->setText(format_money(risk.available));
    preview_.value(u"Required Margin:"_s)->setText(format_money(risk.required));
    QLabel* utilisation = preview_.value(u"Margin Utilization:"_s);
    QLabel* level = preview_.value(u"Risk Level:"_s);
    // Without a utilisation there is no level to judge, so both labels go back to -- and the style
    // is cleared to remove the colour of an earlier level.
    if (!risk.utilisation) {
        utilisation->setText(u"--"_s);
        level->setText(u"--"_s);
        level->setStyleSheet({});
        return;
    }
    utilisation->setText(format_fixed(*risk.utilisation, 1) + u'%');
    level->setText(risk.level);
    // Any level other than Low or Medium gets the red, including a name added later.
    const QString colour = risk.level == "Low"_L1 ? u"#4CAF50"_s : risk.level == "Medium"_L1 ? u"#FF9800"_s
                                                                                             : u"#f44336"_s;
    level->setStyleSheet(u"font-weight: bold; color: %1;"_s.arg(colour));
}

// Called when the margin timer fires. The connection may have ended since the timer was started,
// so the client is looked up afresh.
void OrderEntryView::fetch_margins()
{
    ZerodhaAPIClient* client = desk_.connected();
    if (!client)
        return;
    client->get_margins(this, [this](const std::optional<QJsonObject>& margins) {
        margins_at_ = desk_.time->now();
        if (!margins) {
            qCWarning(lcEntry).noquote() << u"Failed to update risk analysis: no margins from the broker"_s;
            // Margins from an earlier answer stay in place, so the risk labels keep their last
            // figures.
            return;
        }
        margins_ = margins;
        // Uses the stored amount because the form may have changed since the request went out.
        update_margin_risk(last_required_);
    });
}

// Hands the estimated value to `done`. A MARKET order needs a quote first, so `done` runs from the
// reply; for other types it runs before this method returns, and callers must cope with both. A
// quote without a price gives 0.
void OrderEntryView::estimate_value(ZerodhaAPIClient* client, const ZerodhaAPIClient::OrderRequest& order,
                                    std::function<void(double)> done)
{
    if (order.order_type == "MARKET"_L1) {
        const QString key = order.exchange + u':' + order.tradingsymbol;
        const qint64 quantity = order.quantity;
        // Key, quantity and `done` are copied because the reply can come after the caller's
        // `order` is gone.
        client->get_quote({key}, this, [key, quantity, done](const QJsonObject& quotes) {
            const QJsonValue last = quotes.value(key).toObject().value("last_price"_L1);
            done(last.isDouble() ? last.toDouble() * double(quantity) : 0);
        });
        return;
    }
    // The limit price counts first, then the trigger price, then 0. With no limit price, a trigger
    // of 250 and a quantity of 4, the estimate is 1000.
    done(order.price.value_or(order.trigger_price.value_or(0)) * double(order.quantity));
}

// Whoever sets this to true has to set it back on each way out, or the order buttons stay
// disabled.
void OrderEntryView::set_order_out(bool out)
{
    // While an order waits for its confirmation or the broker's answer, nothing here starts another.
    order_out_ = out;
    // as_const keeps the loop from detaching the shared Qt list.
    for (QPushButton* button : std::as_const(order_buttons_))
        button->setEnabled(!out);
}

// Validates the form, estimates the value, asks the user, then sends. The lock is set before the
// estimate, since a quote may have to be awaited there, and it is released before the result boxes
// open.
void OrderEntryView::place_order()
{
    // One order at a time: a second click waits for the first one's answer.
    if (order_out_)
        return;
    ZerodhaAPIClient* client = desk_.connected_or_warn(this);
    if (!client || !desk_.order_client())
        return;
    const OrderForm f = form();
    const QString problem = validate_order_inputs(f);
    if (!problem.isEmpty()) {
        desk_.prompts->warning(this, u"Invalid Input"_s, problem);
        return;
    }
    // The request is fixed here and copied into the callbacks, so the order the user confirms is
    // the order that is sent, whatever happens to the fields meanwhile.
    const ZerodhaAPIClient::OrderRequest order = order_request(f);
    set_order_out(true);
    estimate_value(client, order, [this, order](double estimate) {
        if (!desk_.prompts->question(this, u"Confirm Order"_s, order_confirmation_text(order, estimate))) {
            set_order_out(false);
            return;
        }
        // Timers may have cleared or replaced the token while the question was open.
        ZerodhaAPIClient* client = desk_.order_client();
        if (!client) {
            set_order_out(false);
            return;
        }
        client->place_order(order, this, [this, order](const PlacedOrder& placed) {
            set_order_out(false);
            // Three outcomes are kept apart: an id means the order was placed, an answer without
            // an id means it was refused, and no answer leaves the result unknown.
            if (placed.order_id) {
                desk_.prompts->information(this, u"Success"_s,
                                           u"Order placed successfully!\n\nOrder ID: %1\nSymbol: %2\nQuantity: %3"_s.arg(
                                               *placed.order_id, order.tradingsymbol, QString::number(order.quantity)));
                if (desk_.full_refresh)
                    desk_.full_refresh();
                // Only a placed order clears the form; after a refusal or a missing answer the
                // inputs stay for the user.
                clear_order_form();
                return;
            }
            if (!placed.answered) {
                desk_.prompts->critical(this, u"Error"_s, no_answer_text);
                // The order may exist at the broker, so the list is reloaded for the user to
                // check. The hook is optional.
                if (desk_.refresh_orders)
                    desk_.refresh_orders();
                return;
            }
            desk_.prompts->critical(this, u"Error"_s, u"Failed to place order. Please check your inputs and try again."_s);
        });
    });
}

// Resets the fields that describe a single order. Exchange, validity, TTL and disclosed quantity
// keep their values. The prices go to the lower end of their boxes, which is the smallest number
// these can hold.
void OrderEntryView::clear_order_form()
{
    symbol_->clear();
    quantity_->setValue(1);
    price_->setValue(price_box_minimum);
    trigger_price_->setValue(price_box_minimum);
    current_price_->setText(u"Current Price: --"_s);
    order_type_->setCurrentText(u"MARKET"_s);
    transaction_->setCurrentText(u"BUY"_s);
    product_->setCurrentText(u"CNC"_s);
}

// Writes the side and MARKET into the form and then takes the normal way through place_order, so
// validation and the confirmation apply here too. The quantity and product are those the form
// shows.
void OrderEntryView::quick_order(const QString& side)
{
    if (symbol_->text().trimmed().isEmpty()) {
        desk_.prompts->warning(this, u"Missing Symbol"_s, u"Please enter a symbol first."_s);
        return;
    }
    transaction_->setCurrentText(side);
    order_type_->setCurrentText(u"MARKET"_s);
    place_order();
}

// Loads the net positions, turns them into closing orders and sends these after a single
// confirmation for the whole list. The lock is set before the positions are requested and stays
// until square_off_next has finished.
void OrderEntryView::square_off_all_positions()
{
    if (order_out_)
        return;
    ZerodhaAPIClient* client = desk_.connected_or_warn(this);
    if (!client || !desk_.order_client())
        return;
    set_order_out(true);
    client->get_position_lists(this, [this](const PositionLists& lists) {
        const QList<Position>& net = lists.net;
        if (net.isEmpty()) {
            set_order_out(false);
            return;
        }
        const QList<ZerodhaAPIClient::OrderRequest> orders = square_off_orders(net);
        // There are net positions at this point, but square_off_orders found none that needs
        // closing.
        if (orders.isEmpty()) {
            set_order_out(false);
            desk_.prompts->information(this, u"No Positions"_s, u"No open positions to square off."_s);
            return;
        }
        // The question comes first and the client test second, because the order client may be
        // lost while the box is open.
        if (!desk_.prompts->question(this, u"Confirm Square Off"_s, square_off_confirmation_text(orders))
            || !desk_.order_client()) {
            set_order_out(false);
            return;
        }
        square_off_next(orders, 0, 0, 0);
    });
}

// Sends the order at `next` and calls itself from the broker's answer, so progress lives in the
// arguments. At each call squared + failed equals next, which makes the two totals add up to the
// number of orders at the end.
void OrderEntryView::square_off_next(QList<ZerodhaAPIClient::OrderRequest> orders, int next, int squared, int failed)
{
    ZerodhaAPIClient* client = desk_.order_client();
    if (next >= orders.size() || !client) {
        set_order_out(false);
        // Adds 0 when the list is done. If the order client has gone, the orders left count as
        // failed: with 5 orders and next at 2, that is 3 more.
        failed += int(orders.size()) - next;
        desk_.prompts->information(this, u"Square Off Complete"_s, square_off_summary(squared, failed));
        if (desk_.full_refresh)
            desk_.full_refresh();
        return;
    }
    // One order after another: the next goes out only once the broker has answered the one before.
    const ZerodhaAPIClient::OrderRequest order = orders.at(next);
    // Capturing the list by value costs little, since a QList shares its data until one copy is
    // changed.
    client->place_order(order, this, [this, orders, next, squared, failed, order](const PlacedOrder& placed) {
        if (placed.order_id) {
            square_off_next(orders, next + 1, squared + 1, failed);
            return;
        }
        qCCritical(lcEntry).noquote() << u"Failed to square off position "_s + order.tradingsymbol
                + (placed.answered ? u": the broker refused the order"_s : u": no answer from the broker"_s);
        // A refusal concerns this order alone, so the run goes on with the next one.
        if (placed.answered) {
            square_off_next(orders, next + 1, squared, failed + 1);
            return;
        }
        // Never sent the rest: the broker stopped answering.
        set_order_out(false);
        // Includes the unanswered order itself. With 5 orders, next at 3, 2 squared and 1 failed,
        // this is 2, and the summary reports 2 squared and 3 failed.
        const int unsent = int(orders.size()) - next;
        desk_.prompts->information(this, u"Square Off Complete"_s, square_off_summary(squared, failed + unsent));
        // The summary counts the unanswered order as failed, so this second box tells the user
        // that it may have been placed after all.
        desk_.prompts->critical(this, u"Error"_s, no_answer_text);
        if (desk_.full_refresh)
            desk_.full_refresh();
    });
}

} // namespace kestrova::trading
