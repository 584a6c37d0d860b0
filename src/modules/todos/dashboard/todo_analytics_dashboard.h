#pragma once

// The to-do analytics dashboard on the shared tracker dashboard frame.

#include "modules/todos/analytics/todo_analytics.h"
#include "modules/todos/models/todo_item.h"
#include "modules/trackers/dashboard/store_file_cache.h"
#include "modules/trackers/dashboard/tracker_dashboard_frame.h"

#include <memory>

class QComboBox;

namespace kestrova::todos {

class TodoDataModel;

// The home page's to-do tab: cards, quick charts, insights and the to-do charts under two filters.
class TodoAnalyticsDashboard final : public tracker_charts::TrackerDashboardFrame {
    Q_OBJECT

public:
    explicit TodoAnalyticsDashboard(DataManager* data_manager, QWidget* parent = nullptr, Clock clock = system_now);
    ~TodoAnalyticsDashboard() override;

    QComboBox* status_filter() const { return status_; }
    QComboBox* priority_filter() const { return priority_; }

private:
    // The items passing the two filters, kept until the file or a filter changes.
    bool select_records() override;
    void show_figures() override;
    void report_refresh_error(const QString& reason) override;

    std::unique_ptr<TodoDataModel> model_;
    Clock clock_;
    tracker_charts::StoreFileCache* items_file_ = nullptr;
    struct Selection {
        quint64 items = 0;
        QString status, priority;
        bool operator==(const Selection&) const = default;
    };
    Selection selected_;
    QList<analytics::TodoRow> rows_; // current_data_ as read by the statistics
    QComboBox* status_ = nullptr;
    QComboBox* priority_ = nullptr;
};

// The fixed insight label style: light, with dark text so it reads in every theme.
QString todo_insight_style();

} // namespace kestrova::todos
