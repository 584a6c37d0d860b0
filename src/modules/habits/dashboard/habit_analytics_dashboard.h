#pragma once

#include "modules/attendance/dashboard/tracker_dashboard_frame.h"
#include "modules/habits/models/habit_data_model.h"

#include <memory>

class QComboBox;

namespace kestrova::habits {

// The home page's habit tab: cards, quick charts, insights and the habit charts over a range of days.
class HabitAnalyticsDashboard final : public tracker_charts::TrackerDashboardFrame {
    Q_OBJECT

public:
    explicit HabitAnalyticsDashboard(DataManager* data_manager, QWidget* parent = nullptr,
                                     HabitDataModel::Clock clock = {});

    void refresh_data() override;
    void update_theme(const QString& theme);

    QComboBox* range_list() const { return range_; }
    QString current_theme() const { return theme_; }
    const Table& current_data() const { return current_data_; }

private:
    std::unique_ptr<HabitDataModel> model_;
    QComboBox* range_ = nullptr;
    QString theme_ = QStringLiteral("light");
    QStringList insights_;
    Table current_data_;
    bool unreadable_logged_ = false;
};

} // namespace kestrova::habits
