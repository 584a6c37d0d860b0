#pragma once

// The holding detail dialog and the market-data widgets. Uses the market models.

#include "modules/investments/common/models/portfolio_records.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTextEdit;

namespace kestrova::investments {

class InvestmentLoadingWidget;
struct InvestmentMarketServices;
class UnavailabilityContainer;

// A holding's market data in nine tabs: the stored copy at once, then what the
// background refresh brings. Results arrive queued with the dialog as their
// context, so none reaches a closed dialog; closing never waits for the network.
class InvestmentDetailsDialog : public QDialog {
    Q_OBJECT
public:
    InvestmentDetailsDialog(const MutualFundStock& holding, InvestmentMarketServices& services, QWidget* parent = nullptr);
    ~InvestmentDetailsDialog() override;

    void load_investment_data(bool force = false);
    void refresh_data();
    void clear_cache_and_retry();
    void debug_network_connectivity();
    void reload_history(const QString& period);

    // Read by tests and screenshots.
    QString status_text(const QString& category) const;
    QTableWidget* table(const QString& category) const { return tables_.value(category); }
    UnavailabilityContainer* card(const QString& category) const { return cards_.value(category); }
    QTabWidget* tabs() const { return tabs_; }
    InvestmentLoadingWidget* loading_panel() const { return panel_; }
    bool is_loading() const { return loading_; }
    QComboBox* period_choice() const { return period_; }
    QStringList history_steps() const { return steps_; }
    const QVariantMap& detailed_data() const { return detailed_data_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void on_progress(int value, const QString& text);
    void on_category_completed(const QString& category, bool success);
    void on_data_loaded(const QVariantMap& data);
    void on_error(const QString& message);
    void hide_panel();
    void update_tabs();
    void fill_category(const QString& category);
    void fill_data_sources();
    void show_card(const QString& category);
    void set_rows(QTableWidget* table, const QList<QPair<QString, QString>>& rows);
    void shut_down();

    MutualFundStock holding_;
    InvestmentMarketServices& services_;
    QVariantMap detailed_data_;
    QTabWidget* tabs_ = nullptr;
    InvestmentLoadingWidget* panel_ = nullptr;
    QMap<QString, QLabel*> status_;
    QMap<QString, QTableWidget*> tables_;
    QMap<QString, QStackedWidget*> stacks_;
    QMap<QString, UnavailabilityContainer*> cards_;
    QTextEdit* regulatory_text_ = nullptr;
    QLabel *dividend_yield_ = nullptr, *dividend_rate_ = nullptr;
    QComboBox* period_ = nullptr;
    QTableWidget *recognition_ = nullptr, *sources_ = nullptr, *reliability_ = nullptr;
    QStringList steps_;
    bool loading_ = false;
    bool closing_ = false;
    QList<QMetaObject::Connection> connections_;
};

} // namespace kestrova::investments
