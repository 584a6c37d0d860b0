#pragma once

// The attendance analytics dashboard on the shared tracker dashboard frame.

#include "modules/attendance/analytics/attendance_analytics.h"
#include "modules/attendance/models/attendance_data_model.h"
#include "modules/trackers/dashboard/store_file_cache.h"
#include "modules/trackers/dashboard/tracker_dashboard_frame.h"

#include <memory>

class QComboBox;

namespace kestrova::attendance {

// The home page's attendance tab: cards, quick charts, insights and the attendance charts over a range of days.
class AttendanceAnalyticsDashboard final : public tracker_charts::TrackerDashboardFrame {
    Q_OBJECT

public:
    using Clock = models::AttendanceDataModel::Clock;
    explicit AttendanceAnalyticsDashboard(DataManager* data_manager, QWidget* parent = nullptr, Clock clock = {});

    void update_theme(const QString& theme);

    QComboBox* range_list() const { return range_; }
    QString current_theme() const { return theme_; }

private:
    // The records of the chosen range, kept until the file, the range or the day change.
    bool select_records() override;
    void show_figures() override;
    void report_refresh_error(const QString& reason) override;
    void follow_theme(const QString& theme) override { update_theme(theme); }

    std::unique_ptr<models::AttendanceDataModel> model_;
    Clock clock_;
    tracker_charts::StoreFileCache* records_file_ = nullptr;
    struct Selection {
        quint64 records = 0;
        QString range;
        QDate today;
        bool operator==(const Selection&) const = default;
    };
    Selection selected_;
    analytics::AttendanceDays days_; // current_data_ as read by the statistics
    QComboBox* range_ = nullptr;
    QString theme_ = QStringLiteral("light");
    QStringList insights_;
    bool unreadable_logged_ = false;
};

} // namespace kestrova::attendance
