#pragma once

#include "modules/trading/models/order_book.h"
#include "modules/trading/widgets/trading_desk.h"

#include <QStyledItemDelegate>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;

namespace kestrova::trading {

class TradingTableModel;

// The "Modify" and "Cancel" buttons of an active order's row, painted rather
// than built as widgets, so a long list fills at once.
class OrderActionsDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderActionsDelegate)
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int button_width = 60;
    // 0: Modify, 1: Cancel.
    static QRect button_rect(const QRect& cell, int which);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void modify_clicked(int row);
    void cancel_clicked(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The "Orders" tab: active orders with Modify and Cancel, the filtered
// history with its CSV export, and the order statistics.
class OrderViews final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderViews)
public:
    explicit OrderViews(TradingDesk desk, QWidget* parent = nullptr);

    // The three fills from one order list.
    void update_orders_table(const QList<Order>& orders);
    void refresh_orders_data();
    void apply_history_filters();
    void cancel_all_pending_orders();
    void export_order_history();
    void modify_order(const Order& order);
    void cancel_order(const QString& order_id);

    OrderHistoryFilter history_filter() const;
    QComboBox* status_filter() const { return status_filter_; }
    QLineEdit* symbol_filter() const { return symbol_filter_; }
    QSpinBox* days_filter() const { return days_filter_; }
    TradingTableModel* active_model() const { return active_model_; }
    TradingTableModel* history_model() const { return history_model_; }
    TradingTableModel* breakdown_model() const { return breakdown_model_; }
    TradingTableModel* recent_model() const { return recent_model_; }
    QTableView* active_table() const { return active_table_; }
    QLabel* statistic(const QString& name) const; // "Total Orders:", …, "Success Rate:"

private:
    QWidget* build_active_tab();
    QWidget* build_history_tab();
    QWidget* build_analytics_tab();
    void update_active_orders_table(const QList<Order>& orders);
    void update_order_history_table(const QList<Order>& orders);
    void update_order_analytics(const QList<Order>& orders);

    TradingDesk desk_;
    QComboBox* status_filter_ = nullptr;
    QLineEdit* symbol_filter_ = nullptr;
    QSpinBox* days_filter_ = nullptr;
    TradingTableModel* active_model_ = nullptr;
    TradingTableModel* history_model_ = nullptr;
    TradingTableModel* breakdown_model_ = nullptr;
    TradingTableModel* recent_model_ = nullptr;
    QTableView* active_table_ = nullptr;
    QHash<QString, QLabel*> statistics_;
    QList<Order> active_; // the rows of the active orders table
};

} // namespace kestrova::trading
