#pragma once

#include "core/table/table.h"
#include "kit/common/first_show_load.h"
#include "kit/common/page_contract.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTabWidget;
class QTimer;

namespace kestrova {

class DataManager;
class SummaryCardWidget;
class PieChartWidget;
class BarChartWidget;
class LineChartWidget;
struct AppConfig;

namespace dashboard {
class SmartDashboardWidget;
}

// The home page: a header and one tab widget gathering the other modules'
// dashboards, the expense tracker tab refreshed every minute from the files.
class DashboardWidget final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardWidget)

public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kRefreshMs = 60'000;
    struct Options {
        Clock clock;                   // the wall clock when empty
        int refresh_ms = kRefreshMs;   // the expense tracker tab
        int smart_refresh_ms = 300'000; // the smart dashboard
    };

    DashboardWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    DashboardWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent, Options options);

    void update_theme(const QString& theme) override;
    void refresh_data();
    // Re-reads the module summaries no widget shows; a store failure reaches the store's error signal.
    void refresh_module_summaries();

    QString current_theme() const { return current_theme_; }
    QTabWidget* main_tabs() const { return main_tabs_; }
    // The Expense Tracker tab's parts are made when the tab is first opened
    // (or asked for here), with the figures of the latest refresh.
    QTabWidget* expense_tracker_tabs() { return ensure_expense_tracker_tab(), tracker_tabs_; }
    SummaryCardWidget* card(const QString& key) { return ensure_expense_tracker_tab(), cards_.value(key); }
    PieChartWidget* static_pie() { return ensure_expense_tracker_tab(), pie_; }
    BarChartWidget* static_bar() { return ensure_expense_tracker_tab(), bar_; }
    LineChartWidget* static_line() { return ensure_expense_tracker_tab(), line_; }
    dashboard::SmartDashboardWidget* smart_dashboard() const { return smart_; }
    QTimer* refresh_timer() const { return timer_; }
    int refresh_count() const { return refresh_count_; }
    bool is_loaded() const { return first_load_.loaded(); } // the first figures, read after the first paint

signals:
    void data_refreshed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TabDesign;
    QWidget* create_header();
    QTabWidget* create_main_tabs();
    void create_expense_tracker_tab();
    void ensure_expense_tracker_tab();
    void load_expense_figures();
    QWidget* scrolled_section(const QString& title, QWidget* content);
    QWidget* build_or_placeholder(const TabDesign& design, QWidget* parent);
    QWidget* placeholder(const TabDesign& design, const QString& error, QWidget* parent);
    void retry(const QString& name);
    TabDesign design_for(const QString& name);
    QWidget* build_sub_tab(const QString& key, const QString& name);
    void fill_cards(const Table& rows, const Table& spent);
    void redraw_charts(const Table& spent); // expense rows only
    QDateTime now() const;

    DataManager* data_manager_;
    const AppConfig& config_;
    Options options_;
    QString current_theme_;
    QTabWidget* main_tabs_ = nullptr;
    QWidget* tracker_holder_ = nullptr; // the Expense Tracker tab, empty until first opened
    QTabWidget* tracker_tabs_ = nullptr;
    QHash<QString, SummaryCardWidget*> cards_;
    PieChartWidget* pie_ = nullptr;
    BarChartWidget* bar_ = nullptr;
    LineChartWidget* line_ = nullptr;
    dashboard::SmartDashboardWidget* smart_ = nullptr; // owned by its tab
    QList<QPointer<QWidget>> themed_tabs_; // embedded dashboards that follow theme changes
    QList<QPointer<QWidget>> tabs_behind_;  // of those, the ones out of view at the last change
    void theme_tabs_now_shown();
    QTimer* timer_ = nullptr;
    int refresh_count_ = 0;
    // The first figures are read once the page has painted, so a large file never holds up the start.
    FirstShowLoad first_load_{this, [this] { refresh_data(); }};
};

} // namespace kestrova
