#pragma once

// The income page: today's entry, period views, goals, records and settings. Uses the income models and the
// kit's themes.

#include "modules/income/models/income_data_model.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/config/app_config.h"
#include "kit/common/page_contract.h"

#include "kit/common/first_show_load.h"

#include <QThreadPool>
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
    int refresh_count() const { return refresh_count_; } // full refreshes asked for
    int refreshes_shown() const { return refreshes_shown_; } // full refreshes on screen
    bool is_loaded() const { return refreshes_shown_ > 0; } // the first load, after the page is first shown

signals:
    // A full refresh, worked out off the window's thread, is on screen.
    void refreshed();

public slots:
    // The full refresh: the figures are worked out on a worker over a copy of
    // the page's model and shown when they come back; a refresh asked for
    // while one is under way follows it.
    void refresh_data();
    void on_data_changed(const QString& module, const QString& operation);
    void on_base_income_updated();
    void on_tab_changed(int index);
    void prev_week();
    void next_week();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Load;
    void setup_ui();
    void style_parts(const QString& theme);
    void set_own_sheet(const QString& sheet);
    void start_load();
    void show_load(Load& load);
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
    int refreshes_shown_ = 0;
    bool loading_ = false;
    bool load_again_ = false;
    QString pending_theme_; // a theme given while the page was out of view, applied before it is shown again
    QString applied_theme_; // the theme the page's widgets carry
    QString own_sheet_;     // the page's part of its sheet, after what the window put there
    bool shown_once_ = false;
    FirstShowLoad first_load_{this, [this] { refresh_data(); }};
    // Last: its destructor waits for a load under way, which reads through the store.
    QThreadPool load_pool_;
};

} // namespace kestrova::income

namespace kestrova {
using income::IncomeTrackerWidget;
}
