#pragma once

// The habit analytics dashboard on the shared tracker dashboard frame.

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

    void update_theme(const QString& theme);

    QComboBox* range_list() const { return range_; }
    QString current_theme() const { return theme_; }

private:
    // The records of the chosen range, kept until the files, the range or the day change.
    bool select_records() override;
    void show_figures() override;
    void report_refresh_error(const QString& reason) override;
    void follow_theme(const QString& theme) override { update_theme(theme); }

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
    QList<analytics::HabitRow> rows_; // current_data_ as read by the statistics
    QComboBox* range_ = nullptr;
    QString theme_ = QStringLiteral("light");
    QStringList insights_;
    bool unreadable_logged_ = false;
};

} // namespace kestrova::habits
