#pragma once

// The income page: today's entry, period views, goals, records and settings. Uses the income models and the
// kit's themes.

#include "modules/income/models/income_data_model.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/config/app_config.h"
#include "kit/common/page_contract.h"

#include "kit/common/first_show_load.h"

#include <QWidget>

#include <memory>

class QTabWidget;
class QTimer;

namespace kestrova::income {

class BaseIncomeSettingsWidget;
class EnhancedWeeklyViewWidget;
class IncomeRecordsTab;
class IncomeStatsWidget;
class IncomeTodayTab;
class MonthlyViewWidget;
class YearlyViewWidget;

// The income page: a header and seven tabs over one model, refreshed every
// 60 s (hidden or not) and on every change of the income files.
class IncomeTrackerWidget final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomeTrackerWidget)
public:
    static constexpr int kRefreshIntervalMs = 60'000;

    IncomeTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    ~IncomeTrackerWidget() override;

    void update_theme(const QString& theme) override;
    void apply_theme(const QString& theme = QStringLiteral("dark"));
    static QHash<QString, QString> theme_colors(const QString& theme) { return get_theme_colors(theme); }

    IncomeDataModel* income_model() const { return income_model_.get(); }
    QTabWidget* tab_widget() const { return tabs_; }
    QTimer* refresh_timer() const { return refresh_timer_; }
    IncomeTodayTab* today_tab() const { return today_; }
    EnhancedWeeklyViewWidget* weekly_widget() const { return weekly_; }
    MonthlyViewWidget* monthly_widget() const { return monthly_; }
    YearlyViewWidget* yearly_widget() const { return yearly_; }
    IncomeRecordsTab* records_tab() const { return records_; }
    IncomeStatsWidget* stats_widget() const { return stats_; }
    BaseIncomeSettingsWidget* base_income_tab() const { return base_income_; }
    QDate current_week_start() const { return current_week_start_; }
    QString current_theme() const { return current_theme_; }
    int refresh_count() const { return refresh_count_; }
    bool is_loaded() const { return first_load_.loaded(); } // the first load, after the page is first shown

public slots:
    void refresh_data();
    void on_data_changed(const QString& module, const QString& operation);
    void on_base_income_updated();
    void on_tab_changed(int index);
    void prev_week();
    void next_week();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();
    void report_refresh_error(const QString& error);

    DataManager* data_manager_;
    AppConfig config_;
    std::unique_ptr<IncomeDataModel> income_model_;
    QDate current_week_start_;
    QString current_theme_ = QStringLiteral("dark");
    QTabWidget* tabs_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    IncomeTodayTab* today_ = nullptr;
    EnhancedWeeklyViewWidget* weekly_ = nullptr;
    MonthlyViewWidget* monthly_ = nullptr;
    YearlyViewWidget* yearly_ = nullptr;
    IncomeRecordsTab* records_ = nullptr;
    IncomeStatsWidget* stats_ = nullptr;
    BaseIncomeSettingsWidget* base_income_ = nullptr;
    QString last_refresh_error_;
    int refresh_count_ = 0;
    QString pending_theme_; // a theme given while the page was hidden, applied when it is shown
    FirstShowLoad first_load_{this, [this] { refresh_data(); }};
};

} // namespace kestrova::income

namespace kestrova {
using income::IncomeTrackerWidget;
}
