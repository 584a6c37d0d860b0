#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace kestrova {
class DataManager;
struct AppConfig;
} // namespace kestrova

// The one door through which the home page builds the dashboards that live in
// other parts of the application (expense basic charts and analytics, the
// interactive dashboards). A builder returns the widget, or throws with the
// reason it cannot; without a builder the tab shows its retry panel.
namespace kestrova::dashboard {

// Keys of the tabs built through here.
inline constexpr auto kBasicPieChart = "basic_pie_chart";
inline constexpr auto kBasicBarChart = "basic_bar_chart";
inline constexpr auto kBasicLineChart = "basic_line_chart";
inline constexpr auto kBasicDashboard = "basic_dashboard";
inline constexpr auto kAdvancedExpenseAnalytics = "advanced_expense_analytics";
inline constexpr auto kExpenseAnalyticsDashboard = "expense_analytics_dashboard";
inline constexpr auto kHabitAnalyticsDashboard = "habit_analytics_dashboard";
inline constexpr auto kAttendanceAnalyticsDashboard = "attendance_analytics_dashboard";
inline constexpr auto kTodoAnalyticsDashboard = "todo_analytics_dashboard";

struct TabBuildContext {
    DataManager* data_manager;
    const AppConfig& config;
    QString theme;
    QWidget* parent;
};

using TabBuilder = std::function<QWidget*(const QString& key, const TabBuildContext& context)>;

// Replaces the builder (an empty one restores the default, which builds nothing).
void set_tab_builder(TabBuilder builder);
// The widget for `key`; throws std::runtime_error when no builder makes one.
QWidget* build_tab(const QString& key, const TabBuildContext& context);

} // namespace kestrova::dashboard
