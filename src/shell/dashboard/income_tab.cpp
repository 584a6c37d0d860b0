#include "shell/dashboard/income_tab.h"

#include "core/config/app_config.h"
#include "modules/income/analytics/widgets/income_analytics_widgets.h"

namespace kestrova::dashboard {

QWidget* build_income_analytics_tab(DataManager* data_manager, const AppConfig& config, const QString& theme,
                                    QWidget* parent, const std::function<QDateTime()>& clock)
{
    // The theme in force when the tab is first opened; later changes reach it through update_theme.
    return new income::analytics::IncomeAnalyticsDashboard(data_manager, theme.isEmpty() ? config.theme : theme,
                                                           parent, clock);
}

} // namespace kestrova::dashboard
