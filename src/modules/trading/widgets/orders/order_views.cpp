/*
 * Shows the account's orders in three tabs, active, history and statistics, and lets the user
 * modify, cancel or export them. refresh_orders_data fetches the list and passes it to
 * update_orders_table, which refills all three tabs, while the filter button refills the history
 * alone. The two buttons in an active row are painted, not real widgets: OrderActionsDelegate
 * reports a click as a row number, which is looked up in active_, so that list and the active
 * table have to change together. Actions that wait for a dialog ask desk_ for the client again
 * afterwards, because the connection can change in the meantime.
 */
#include "modules/trading/widgets/orders/order_views.h"

#include "core/base/number_format.h"
#include "modules/trading/widgets/orders/modify_order_dialog.h"
#include "modules/trading/widgets/trading_prompts.h"
#include "modules/trading/widgets/views/trading_table_model.h"
#include "kit/common/table_export.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
// Qt's logging rules match this string, so changing it would detach any rule that selects these
// messages by category.
Q_LOGGING_CATEGORY(lcOrders, "src.modules.trading.trading_widget.TradingWidget")

const QStringList statistic_names{u"Total Orders:"_s, u"Completed:"_s, u"Cancelled:"_s,
                                  u"Rejected:"_s, u"Pending:"_s, u"Success Rate:"_s};

// The parent owns the button. The background is pasted into the style sheet as text, so it has to
// be a colour that Qt style sheets accept, such as #c62828.
QPushButton* coloured_button(const QString& text, const QString& background, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet(u"QPushButton { background-color: %1; color: white; font-weight: bold; padding: 4px 10px;"
                     " border-radius: 3px; }"_s.arg(background));
    return b;
}

// Zero, negative and NaN values all fail the comparison and show as dashes. Callers still pass the
// raw number to number_cell beside this text, so only the display changes.
QString price_or_dashes(double value)
{
    return value > 0 ? format_money(value) : u"--"_s;
}

// Expects a value already on the 0 to 100 scale, so 66.7 gives 66.7%. Nothing is multiplied here,
// and a fraction such as 0.667 would show as 0.7%.
QString percent(double value)
{
    return format_fixed(value, 1) + u'%';
}

} // namespace

// Places button 0 (Modify) or 1 (Cancel) as a pair around the middle of the cell, 4 pixels apart
// and 3 pixels clear of the top and bottom. With button_width at least 64, a cell 140 wide
// starting at x 0 gives width (140 - 12) / 2 = 64 and centre 69, so the buttons start at 3 and 71.
// Painting and click testing both use this, which keeps the clickable area on the drawn one.
QRect OrderActionsDelegate::button_rect(const QRect& cell, int which)
{
    const int width = std::min(button_width, (cell.width() - 12) / 2);
    const int left = cell.center().x() - width - 2 + which * (width + 4);
    return QRect(left, cell.top() + 3, width, std::max(0, cell.height() - 6));
}

void OrderActionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The view uses one painter for many cells, so the font, pen, brush and antialiasing set below
    // have to be undone by the matching restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    // Positions in this list are the `which` values of button_rect: editorEvent treats 0 as modify
    // and 1 as cancel, so swapping the entries here alone would make each button do the other's
    // work.
    const QList<QPair<QString, QColor>> buttons{{u"Modify"_s, QColor(u"#2196F3"_s)}, {u"Cancel"_s, QColor(u"#f44336"_s)}};
    for (int i = 0; i < buttons.size(); ++i) {
        const QRect r = button_rect(option.rect, i);
        painter->setPen(Qt::NoPen);
        painter->setBrush(buttons.at(i).second);
        painter->drawRoundedRect(r, 3, 3);
        painter->setPen(Qt::white);
        painter->drawText(r, Qt::AlignCenter, buttons.at(i).first);
    }
    painter->restore();
}

// At this width button_rect computes (2 * button_width + 16 - 12) / 2 = button_width + 2, so the
// buttons get their full button_width. A narrower column shrinks them instead. The 12 extra pixels
// of height leave 6 for the buttons beyond the text, after the 3 pixel gaps.
QSize OrderActionsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {2 * button_width + 16, option.fontMetrics.height() + 12};
}

// Turns a mouse release over a painted button into a signal with the row number. Returning true
// marks the event as handled; false, for other events and for releases beside the buttons, leaves
// it to the view.
bool OrderActionsDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    // The cast is valid because the type check above lets only mouse releases through. The
    // position is in the same viewport coordinates as option.rect, so no mapping is needed.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (button_rect(option.rect, 0).contains(at))
        emit modify_clicked(index.row());
    else if (button_rect(option.rect, 1).contains(at))
        emit cancel_clicked(index.row());
    else
        return false;
    return true;
}

OrderViews::OrderViews(TradingDesk desk, QWidget* parent) : QWidget(parent), desk_(std::move(desk))
{
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    // The builders create the models, filter fields and statistic labels that the update methods
    // later use without null checks, so all three have to run before any order list is shown.
    tabs->addTab(build_active_tab(), u"Active Orders"_s);
    tabs->addTab(build_history_tab(), u"Order History"_s);
    tabs->addTab(build_analytics_tab(), u"Order Analytics"_s);
    layout->addWidget(tabs);
}

QWidget* OrderViews::build_active_tab()
{
    // Created without a parent: addTab in the constructor takes the page over, and with it the
    // widgets inside. The model is given this view as its parent instead.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(u"Active Orders Management"_s, page);
    auto* row = new QHBoxLayout(group);
    auto* refresh = new QPushButton(u"Refresh Orders"_s, group);
    connect(refresh, &QPushButton::clicked, this, &OrderViews::refresh_orders_data);
    auto* cancel_all = coloured_button(u"Cancel All Pending"_s, u"#c62828"_s, group);
    connect(cancel_all, &QPushButton::clicked, this, &OrderViews::cancel_all_pending_orders);
    row->addWidget(refresh);
    row->addWidget(cancel_all);
    row->addStretch();
    layout->addWidget(group);
    active_model_ = new TradingTableModel({u"Order ID"_s, u"Symbol"_s, u"Type"_s, u"Transaction"_s, u"Quantity"_s,
                                          u"Price"_s, u"Trigger Price"_s, u"Status"_s, u"Product"_s, u"Time"_s,
                                          u"Actions"_s}, this);
    active_table_ = make_rows_view(active_model_, page);
    // A view does not take ownership of a delegate set for a column, so the table is made its
    // parent to have it deleted with the table.
    auto* actions = new OrderActionsDelegate(active_table_);
    // Column 10 is Actions, the last of the eleven headers counted from zero. Inserting a column
    // before it means changing this number, the resize below and the cells in
    // update_active_orders_table together.
    active_table_->setItemDelegateForColumn(10, actions);
    // Empty arguments are enough because only the width is used, and sizeHint derives that from
    // button_width alone.
    active_table_->horizontalHeader()->resizeSection(10, actions->sizeHint({}, {}).width());
    // Each button acts on the order its row shows.
    connect(actions, &OrderActionsDelegate::modify_clicked, this, [this](int row) {
        if (row >= 0 && row < active_.size())
            modify_order(active_.at(row));
    });
    connect(actions, &OrderActionsDelegate::cancel_clicked, this, [this](int row) {
        if (row >= 0 && row < active_.size())
            cancel_order(active_.at(row).order_id);
    });
    layout->addWidget(active_table_);
    return page;
}

QWidget* OrderViews::build_history_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(u"Order History Filters"_s, page);
    auto* row = new QHBoxLayout(group);
    status_filter_ = new QComboBox(group);
    status_filter_->addItems({u"All"_s, u"COMPLETE"_s, u"CANCELLED"_s, u"REJECTED"_s});
    symbol_filter_ = new QLineEdit(group);
    symbol_filter_->setPlaceholderText(u"Filter by symbol"_s);
    days_filter_ = new QSpinBox(group);
    days_filter_->setRange(1, 365);
    days_filter_->setValue(30);
    auto* apply = new QPushButton(u"Apply Filters"_s, group);
    // Changing a filter field does nothing by itself; the values are read when the orders for this
    // button, a refresh or an export arrive.
    connect(apply, &QPushButton::clicked, this, &OrderViews::apply_history_filters);
    auto* export_button = new QPushButton(u"Export to CSV"_s, group);
    connect(export_button, &QPushButton::clicked, this, &OrderViews::export_order_history);
    row->addWidget(new QLabel(u"Status:"_s, group));
    row->addWidget(status_filter_);
    row->addWidget(new QLabel(u"Symbol:"_s, group));
    row->addWidget(symbol_filter_, 1);
    row->addWidget(new QLabel(u"Days:"_s, group));
    row->addWidget(days_filter_);
    row->addWidget(apply);
    row->addWidget(export_button);
    layout->addWidget(group);
    history_model_ = new TradingTableModel({u"Order ID"_s, u"Parent ID"_s, u"Exchange Order ID"_s, u"Symbol"_s,
                                           u"Type"_s, u"Transaction"_s, u"Quantity"_s, u"Filled Qty"_s,
                                           u"Pending Qty"_s, u"Cancelled Qty"_s, u"Price"_s, u"Trigger Price"_s,
                                           u"Average Price"_s, u"Status"_s, u"Status Message"_s, u"Product"_s,
                                           u"Variety"_s, u"Order Time"_s}, this);
    layout->addWidget(make_rows_view(history_model_, page, true));
    return page;
}

QWidget* OrderViews::build_analytics_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* stats = new QGroupBox(u"Order Statistics"_s, page);
    auto* grid = new QGridLayout(stats);
    // Lays the statistics out three to a row, each taking a caption column and a value column: i =
    // 4 lands in row 1, with its caption in column 2 and its value in column 3. The last entry is
    // the rate, which is why it starts as 0% and the others as 0.
    for (int i = 0; i < statistic_names.size(); ++i) {
        auto* value = new QLabel(i + 1 == statistic_names.size() ? u"0%"_s : u"0"_s, stats);
        grid->addWidget(new QLabel(statistic_names.at(i), stats), i / 3, (i % 3) * 2);
        grid->addWidget(value, i / 3, (i % 3) * 2 + 1);
        // The caption doubles as the lookup key. update_order_analytics repeats these strings and
        // uses the result unchecked, so a caption reworded in only one place would give it a null
        // label.
        statistics_.insert(statistic_names.at(i), value);
    }
    layout->addWidget(stats);
    auto* breakdown = new QGroupBox(u"Order Breakdown"_s, page);
    auto* breakdown_layout = new QVBoxLayout(breakdown);
    breakdown_model_ = new TradingTableModel({u"Order Type"_s, u"Count"_s, u"Success Rate"_s, u"Avg Fill Time"_s}, this);
    breakdown_layout->addWidget(make_rows_view(breakdown_model_, breakdown));
    layout->addWidget(breakdown, 1);
    auto* recent = new QGroupBox(u"Recent Order Activity"_s, page);
    // Maximum makes the size hint the upper limit for the height, so together with the stretch of
    // 1 on the breakdown group the spare space goes to the breakdown table.
    recent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* recent_layout = new QVBoxLayout(recent);
    recent_model_ = new TradingTableModel({u"Time"_s, u"Symbol"_s, u"Transaction"_s, u"Quantity"_s, u"Price"_s,
                                          u"Status"_s}, this);
    QTableView* recent_view = make_rows_view(recent_model_, recent);
    recent_view->setMaximumHeight(200);
    recent_layout->addWidget(recent_view);
    layout->addWidget(recent);
    return page;
}

// Takes the caption with its colon, such as "Pending:"; any other name gives null.
QLabel* OrderViews::statistic(const QString& name) const
{
    return statistics_.value(name);
}

// Reads the fields as they stand at the moment of the call, including edits made after the last
// Apply Filters.
OrderHistoryFilter OrderViews::history_filter() const
{
    return {status_filter_->currentText(), symbol_filter_->text(), days_filter_->value()};
}

// Each step gets the full list and makes its own selection, so the history filters affect neither
// the active orders nor the statistics.
void OrderViews::update_orders_table(const QList<Order>& orders)
{
    update_active_orders_table(orders);
    update_order_history_table(orders);
    update_order_analytics(orders);
}

void OrderViews::update_active_orders_table(const QList<Order>& orders)
{
    const QList<Order> active = pending_orders(orders);
    QList<TableRow> rows;
    rows.reserve(active.size());
    // The cells follow the header order set in build_active_tab. The empty last one only holds the
    // place of the Actions column, whose content the delegate paints.
    for (const Order& o : active)
        rows.append({text_cell(o.order_id), text_cell(o.tradingsymbol), text_cell(o.order_type),
                     text_cell(o.transaction_type), number_cell(QString::number(o.quantity), double(o.quantity)),
                     number_cell(format_money(o.price), o.price),
                     number_cell(price_or_dashes(o.trigger_price), o.trigger_price),
                     text_cell(o.status, status_colour(o.status)), text_cell(o.product),
                     text_cell(format_local(o.order_timestamp, u"HH:mm:ss"_s)), text_cell({})});
    // Stored from the same list, in the same order, as the rows: a click carries just a row
    // number, so table row 2 has to be active_.at(2). Filtering or reordering one without the
    // other would modify or cancel the wrong order.
    active_ = active;
    active_model_->set_rows(std::move(rows));
}

void OrderViews::update_order_history_table(const QList<Order>& orders)
{
    // The clock comes from desk_.time, as it does in the export, so both judge the day limit by
    // the same source.
    const QList<Order> shown = apply_order_filters(orders, history_filter(), desk_.time->now());
    QList<TableRow> rows;
    rows.reserve(shown.size());
    for (const Order& o : shown) {
        // The text is made from the integer itself; the double beside it is exact for quantities
        // up to 2^53.
        const auto whole = [](qint64 v) { return number_cell(QString::number(v), double(v)); };
        // Eighteen cells in the header order of build_history_tab. A parent or exchange ID that is
        // absent shows as dashes. The last cell is built by hand to carry the timestamp along with
        // its text, since the text begins with the day and does not follow time: 02-01-2025
        // compares below 31-12-2024.
        rows.append({text_cell(o.order_id), text_cell(o.parent_order_id.value_or(u"--"_s)),
                     text_cell(o.exchange_order_id.value_or(u"--"_s)), text_cell(o.tradingsymbol),
                     text_cell(o.order_type), text_cell(o.transaction_type), whole(o.quantity),
                     whole(o.filled_quantity), whole(o.pending_quantity), whole(o.cancelled_quantity),
                     number_cell(format_money(o.price), o.price),
                     number_cell(price_or_dashes(o.trigger_price), o.trigger_price),
                     number_cell(price_or_dashes(o.average_price), o.average_price),
                     text_cell(o.status, status_colour(o.status)), text_cell(shown_status_message(o.status_message)),
                     text_cell(o.product), text_cell(o.variety),
                     {format_local(o.order_timestamp, u"dd-MM-yyyy HH:mm:ss"_s), o.order_timestamp, {}, false}});
    }
    history_model_->set_rows(std::move(rows));
}

void OrderViews::update_order_analytics(const QList<Order>& orders)
{
    const OrderStatistics s = order_statistics(orders);
    statistics_.value(u"Total Orders:"_s)->setText(QString::number(s.total));
    statistics_.value(u"Completed:"_s)->setText(QString::number(s.completed));
    statistics_.value(u"Cancelled:"_s)->setText(QString::number(s.cancelled));
    statistics_.value(u"Rejected:"_s)->setText(QString::number(s.rejected));
    statistics_.value(u"Pending:"_s)->setText(QString::number(s.pending));
    QLabel* rate = statistics_.value(u"Success Rate:"_s);
    rate->setText(percent(s.success_rate));
    // Green from 80 percent, orange from 60 up to but not including 80, red below that; a rate of
    // 72.5 is orange.
    const QString colour = s.success_rate >= 80 ? u"#4CAF50"_s : s.success_rate >= 60 ? u"#FF9800"_s : u"#f44336"_s;
    rate->setStyleSheet(u"font-weight: bold; color: %1;"_s.arg(colour));
    QList<TableRow> breakdown;
    for (const OrderTypeShare& t : s.breakdown)
        breakdown.append({text_cell(t.order_type), number_cell(QString::number(t.count), t.count),
                          number_cell(percent(t.success_rate), t.success_rate), text_cell(u"--"_s)});
    breakdown_model_->set_rows(std::move(breakdown));
    QList<TableRow> recent;
    for (const Order& o : s.recent)
        recent.append({text_cell(format_local(o.order_timestamp, u"HH:mm:ss"_s)), text_cell(o.tradingsymbol),
                       text_cell(o.transaction_type), number_cell(QString::number(o.quantity), double(o.quantity)),
                       number_cell(format_money(o.price), o.price), text_cell(o.status, status_colour(o.status))});
    recent_model_->set_rows(std::move(recent));
}

void OrderViews::refresh_orders_data()
{
    ZerodhaAPIClient* client = desk_.connected();
    // Without a connection this method ends with no message of its own, and the tables keep their
    // rows.
    if (!client)
        return;
    client->get_orders(this, [this](const QList<Order>& orders) {
        // An empty list is not passed on, so the rows and statistics already on screen stay.
        if (!orders.isEmpty())
            update_orders_table(orders);
        qCDebug(lcOrders).noquote() << u"Orders data refreshed successfully"_s;
    });
}

void OrderViews::apply_history_filters()
{
    ZerodhaAPIClient* client = desk_.connected();
    if (!client) {
        // The callback may be unset, so it is tested before it is called. A user who skipped the
        // login gets only a log entry; everyone else gets the warning box.
        if (desk_.authentication_skipped && desk_.authentication_skipped())
            qCInfo(lcOrders).noquote() << u"Cannot apply filters - authentication was skipped"_s;
        else
            desk_.prompts->warning(this, u"Not Connected"_s, u"Please connect to Zerodha first."_s);
        return;
    }
    // Fetches fresh orders instead of filtering the rows on screen, because those have already
    // lost what the previous filter left out. The active orders and statistics are not touched.
    client->get_orders(this, [this](const QList<Order>& orders) { update_order_history_table(orders); });
}

// Asks first, then fetches the orders anew and sends one cancel request for each pending one. The
// client is looked up again after the question and once more in the reply, since it can be gone
// after either wait.
void OrderViews::cancel_all_pending_orders()
{
    if (!desk_.connected_or_warn(this))
        return;
    if (!desk_.order_client())
        return;
    if (!desk_.prompts->question(this, u"Confirm Cancellation"_s, u"Are you sure you want to cancel ALL pending orders?"_s))
        return;
    ZerodhaAPIClient* client = desk_.order_client();
    if (!client)
        return;
    client->get_orders(this, [this](const QList<Order>& orders) {
        // Chosen from the fresh list and not from active_, so orders that were filled or added
        // since the last refresh are judged by their present status.
        const QList<Order> pending = pending_orders(orders);
        if (pending.isEmpty()) {
            desk_.prompts->information(this, u"No Pending Orders"_s, u"No pending orders to cancel."_s);
            return;
        }
        ZerodhaAPIClient* client = desk_.order_client();
        if (!client)
            return;
        // Queued together, answered one after another; the last answer sums them up.
        struct Tally {
            int cancelled = 0, failed = 0, left = 0;
        };
        auto tally = std::make_shared<Tally>();
        // Has to hold the full count before the first request goes out; counting up inside the
        // loop could let an early answer reach zero and report too soon. With 3 orders and one
        // refusal, the answers take it 2, 1, 0, and the summary gets 2 cancelled and 1 failed.
        tally->left = int(pending.size());
        for (const Order& o : pending) {
            client->cancel_order(u"regular"_s, o.order_id, this, [this, tally](bool ok) {
                // The conditional yields the counter itself, not a copy, so exactly one of the two
                // goes up for each answer.
                ++(ok ? tally->cancelled : tally->failed);
                if (--tally->left > 0)
                    return;
                desk_.prompts->information(this, u"Cancellation Complete"_s,
                                           cancellation_summary(tally->cancelled, tally->failed));
                // Runs once, after the last answer, so the tables are fetched a single time
                // however many orders were cancelled.
                refresh_orders_data();
            });
        }
    });
}

// Exports a newly fetched list, not the rows on screen. The file name is asked for first, so
// giving up in the dialog costs no request.
void OrderViews::export_order_history()
{
    if (!desk_.connected_or_warn(this))
        return;
    const QString path = desk_.prompts->save_file_name(this, u"Export Order History"_s, u"order_history.csv"_s);
    if (path.isEmpty())
        return;
    // The connection can drop while the dialog is open; an empty file would look like a day without orders.
    ZerodhaAPIClient* client = desk_.connected_or_warn(this);
    if (!client)
        return;
    client->get_orders(this, [this, path](const QList<Order>& all) {
        if (desk_.client && desk_.client() && desk_.client()->unreachable()) {
            // No answer is not a day without orders: nothing is written.
            desk_.prompts->critical(this, u"Error"_s,
                                    u"Failed to export order history: "_s + desk_.client()->last_failure());
            return;
        }
        // The filters are read when the answer arrives, so the file follows the fields as they are
        // then, even if Apply Filters was not pressed.
        const QList<Order> orders = apply_order_filters(all, history_filter(), desk_.time->now());
        const table_export::ExportResult written = table_export::export_csv(order_history_export(orders), path);
        if (!written.ok) {
            qCCritical(lcOrders).noquote() << u"Failed to export order history: "_s + written.error;
            desk_.prompts->critical(this, u"Error"_s, u"Failed to export order history: "_s + written.error);
            return;
        }
        desk_.prompts->information(this, u"Export Complete"_s, u"Order history exported to "_s + path);
    });
}

// Lets the user edit the order in a dialog and sends only what get_modifications returns. The
// opening check avoids showing a form that could not be sent.
void OrderViews::modify_order(const Order& order)
{
    if (!desk_.connected() || !desk_.order_client())
        return;
    ModifyOrderDialog dialog(order, this);
    // The dialog lives on the stack and its result is read on the next line, so run_dialog has to
    // return only once the user has finished.
    desk_.prompts->run_dialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    const FormValues changes = dialog.get_modifications();
    // Accepting the dialog without any modifications sends nothing and shows no message.
    if (changes.isEmpty())
        return;
    ZerodhaAPIClient* client = desk_.order_client();
    if (!client)
        return;
    const QString id = order.order_id;
    client->modify_order(u"regular"_s, id, changes, this, [this, id](bool ok) {
        if (!ok) {
            desk_.prompts->critical(this, u"Error"_s, u"Failed to modify order."_s);
            return;
        }
        desk_.prompts->information(this, u"Success"_s, u"Order "_s + id + u" modified successfully!"_s);
        // Runs only after a success, and only if the desk supplied the callback. It replaces the
        // orders-only refresh that follows a mass cancellation.
        if (desk_.full_refresh)
            desk_.full_refresh();
    });
}

// Cancels one order after a confirmation. A missing connection ends it without a message from
// here, unlike cancel_all_pending_orders, which goes through connected_or_warn.
void OrderViews::cancel_order(const QString& order_id)
{
    if (!desk_.connected() || !desk_.order_client())
        return;
    if (!desk_.prompts->question(this, u"Confirm Cancellation"_s,
                                 u"Are you sure you want to cancel order "_s + order_id + u"?"_s))
        return;
    ZerodhaAPIClient* client = desk_.order_client();
    if (!client)
        return;
    // The reply decides what the user is told: a refusal shows an error and leaves the tables
    // alone, while a success reports it and then asks the desk for a full refresh.
    client->cancel_order(u"regular"_s, order_id, this, [this](bool ok) {
        if (!ok) {
            desk_.prompts->critical(this, u"Error"_s, u"Failed to cancel order."_s);
            return;
        }
        desk_.prompts->information(this, u"Success"_s, u"Order cancelled successfully!"_s);
        if (desk_.full_refresh)
            desk_.full_refresh();
    });
}

} // namespace kestrova::trading
