#pragma once

// The expense analytics dashboard: cards, date ranges and the interactive charts. Uses the expense charts,
// its texts and the kit.

#include "core/table/table.h"
#include "kit/common/table_export.h"
#include "kit/common/page_contract.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kestrova {
struct AppConfig;
class SummaryCardWidget;
class PieChartWidget;
class BarChartWidget;
class LineChartWidget;
} // namespace kestrova

namespace kestrova::expenses {

namespace analytics {
struct AnalyticsRows;
}
class ExpenseDataModel;
class InteractiveDashboardWidget;
class InteractivePieChartWidget;
class InteractiveBarChartWidget;
class InteractiveTimeSeriesWidget;
class InteractiveHeatmapWidget;
class InteractiveScatterPlotWidget;
class InteractiveExpenseChart;

// The expenses of a chosen date range as six cards, interactive charts and
// text panels in four tabs; refreshed every five minutes, on a change of the
// range and on "🔄 Refresh".
class ExpenseAnalyticsDashboard final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseAnalyticsDashboard)
public:
    static constexpr int kRefreshMs = 300'000;

    ExpenseAnalyticsDashboard(std::shared_ptr<ExpenseDataModel> expense_model, const AppConfig* config = nullptr,
                              QWidget* parent = nullptr);
    ~ExpenseAnalyticsDashboard() override;

    void update_theme(const QString& theme) override;
    void refresh_data();
    // Writes what the dashboard shows: CSV (the rows) or XLSX (the rows and the category figures).
    table_export::ExportResult export_to(const QString& path) const;

    // Where "📊 Export" writes; the default asks with a file dialog (an empty path cancels).
    std::function<QString()> choose_export_path;
    // How the outcome of an export is shown; the default is a message box.
    std::function<void(const table_export::ExportResult&, const QString& path)> show_export_result;

    QString current_theme;
    Table current_data;
    bool ui_initialized = false;
    QComboBox* date_range_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* export_button = nullptr;
    QTabWidget* tabs = nullptr;
    QTimer* refresh_timer = nullptr;
    SummaryCardWidget* total_expenses_card = nullptr;
    SummaryCardWidget* avg_daily_card = nullptr;
    SummaryCardWidget* transaction_count_card = nullptr;
    SummaryCardWidget* top_category_card = nullptr;
    SummaryCardWidget* largest_expense_card = nullptr;
    SummaryCardWidget* spending_trend_card = nullptr;
    InteractiveDashboardWidget* interactive_dashboard = nullptr;
    InteractivePieChartWidget* category_pie_chart = nullptr;
    InteractiveBarChartWidget* category_bar_chart = nullptr;
    InteractiveTimeSeriesWidget* time_series_chart = nullptr;
    InteractiveHeatmapWidget* time_heatmap = nullptr;
    InteractiveScatterPlotWidget* scatter_plot = nullptr;
    // The static stand-ins when an interactive chart cannot be built.
    PieChartWidget* static_pie_chart = nullptr;
    BarChartWidget* static_bar_chart = nullptr;
    LineChartWidget* static_line_chart = nullptr;
    QLabel* heatmap_fallback_label = nullptr;
    QLabel* scatter_fallback_label = nullptr;
    QLabel* category_summary_label = nullptr;
    QLabel* advanced_insights_label = nullptr;
    QLabel* advanced_stats_label = nullptr;

    // Builders of the interactive charts; a test may make one throw to see its stand-in.
    struct ChartMakers {
        std::function<InteractivePieChartWidget*(QWidget*)> pie;
        std::function<InteractiveBarChartWidget*(QWidget*)> bar;
        std::function<InteractiveTimeSeriesWidget*(QWidget*)> time_series;
        std::function<InteractiveHeatmapWidget*(QWidget*)> heatmap;
        std::function<InteractiveScatterPlotWidget*(QWidget*)> scatter;
    };
    ExpenseAnalyticsDashboard(std::shared_ptr<ExpenseDataModel> expense_model, const AppConfig* config,
                              QWidget* parent, ChartMakers makers);

signals:
    void data_export_requested(const QString& what);
    // A refresh (read and worked out off the window's thread) is on screen.
    void refreshed_shown();

private:
    void setup_ui();
    void apply_theme_styling();
    QWidget* create_header();
    QWidget* scrolled_tab(const QString& title, const QString& description, QWidget* body);
    QWidget* create_overview_tab();
    QWidget* create_categories_tab();
    QWidget* create_time_tab();
    QWidget* create_advanced_tab();
    struct Refreshed;
    void show_refreshed(const Refreshed& refreshed);
    std::vector<InteractiveExpenseChart*> interactive_charts() const;
    void show_empty_state();
    void export_data();

    std::shared_ptr<ExpenseDataModel> expense_model_;
    quint64 refreshes_ = 0; // only the latest refresh is shown
    const AppConfig* config_;
    ChartMakers makers_;
};

} // namespace kestrova::expenses
