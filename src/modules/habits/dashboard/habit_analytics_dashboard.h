#pragma once

#include "modules/habits/analytics/habit_analytics.h"
#include "modules/habits/models/habit_data_model.h"
#include "modules/trackers/dashboard/store_file_cache.h"
#include "modules/trackers/dashboard/tracker_dashboard_frame.h"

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
    const Table& current_data() const { return *current_data_; }

private:
    // The records of the chosen range, kept until the files, the range or the day change.
    void select_range(const QDate& today);

    std::unique_ptr<HabitDataModel> model_;
    tracker_charts::StoreFileCache* records_file_ = nullptr;
    tracker_charts::StoreFileCache* habits_file_ = nullptr;
    struct Selection {
        quint64 records = 0, habits = 0;
        QString range;
        QDate today;
        bool operator==(const Selection&) const = default;
    };
    Selection selected_;
    bool figures_shown_ = false; // the cards, quick charts and insights show the selection
    QList<analytics::HabitRow> rows_; // current_data_ as read by the statistics
    QComboBox* range_ = nullptr;
    QString theme_ = QStringLiteral("light");
    QStringList insights_;
    // Shared with the charts, which keep the records they draw.
    std::shared_ptr<const Table> current_data_ = std::make_shared<const Table>();
    bool unreadable_logged_ = false;
};

} // namespace kestrova::habits
