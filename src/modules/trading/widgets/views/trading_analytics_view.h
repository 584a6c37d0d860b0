#pragma once

#include "modules/trading/models/trading_analytics.h"
#include "modules/trading/widgets/trading_desk.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace kestrova::trading {

class TradingTableModel;

// The "Analytics" tab: trade figures, daily, product and exchange P&L, a
// filterable trade history, monthly and per-symbol performance, holding risk
// and a JSON report. Order P&L is estimated by a fixed rule (see estimate_order).
class TradingAnalyticsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingAnalyticsView)
public:
    explicit TradingAnalyticsView(TradingDesk desk, QWidget* parent = nullptr);

    // `announce`: the button and a period change close with the success box;
    // the refresh tick only logs.
    // `while_out` is held until its calls are over.
    void refresh_analytics_data(bool announce, std::shared_ptr<void> while_out = {});
    void apply_analytics_filters();
    void clear_analytics_filters();
    void export_analytics_report();

    void update_analytics_dashboard(const QList<Order>& orders, const QJsonArray& trades);
    void update_pnl_analysis(const QList<Order>& orders);
    void update_trade_history_analytics(const QList<Order>& orders);
    void update_performance_analysis(const QList<Order>& orders);
    void update_risk_analysis(const QList<Holding>& holdings);

    std::optional<QDateTime> cutoff() const;
    AnalyticsFilter filter() const;
    QLabel* figure(const QString& name) const; // "Total Trades:", …, "Market Correlation:"
    QComboBox* period_box() const { return period_; }
    QComboBox* status_box() const { return status_; }
    QLineEdit* symbol_box() const { return symbol_; }
    QDoubleSpinBox* min_pnl_box() const { return min_pnl_; }
    QDoubleSpinBox* max_pnl_box() const { return max_pnl_; }
    TradingTableModel* model(const QString& name) const; // "daily", "product", "exchange", "history", "monthly", "symbol", "strategy", "risk"

private:
    QWidget* build_controls();
    QWidget* build_dashboard();
    QWidget* build_tabs();
    QWidget* build_pnl_tab();
    QWidget* build_history_tab();
    QWidget* build_performance_tab();
    QWidget* build_risk_tab();
    TradingTableModel* add_model(const QString& name, const QStringList& headers);
    void set_figure(const QString& name, const QString& text, const QString& colour = {}, bool bold = false);
    void reset_dashboard();

    TradingDesk desk_;
    QComboBox* period_ = nullptr;
    QComboBox* status_ = nullptr;
    QLineEdit* symbol_ = nullptr;
    QComboBox* product_ = nullptr;
    QComboBox* exchange_ = nullptr;
    QDoubleSpinBox* min_pnl_ = nullptr;
    QDoubleSpinBox* max_pnl_ = nullptr;
    QHash<QString, QLabel*> figures_;
    QHash<QString, TradingTableModel*> models_;
};

} // namespace kestrova::trading
