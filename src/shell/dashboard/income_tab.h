#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

namespace kestrova {
class DataManager;
struct AppConfig;
} // namespace kestrova

namespace kestrova::dashboard {

// The income analytics tab of the home page over the shared store.
QWidget* build_income_analytics_tab(DataManager* data_manager, const AppConfig& config, const QString& theme,
                                    QWidget* parent, const std::function<QDateTime()>& clock);

} // namespace kestrova::dashboard
