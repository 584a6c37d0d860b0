#pragma once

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

    void refresh_data() override;

    QComboBox* status_filter() const { return status_; }
    QComboBox* priority_filter() const { return priority_; }
    const Table& current_data() const { return *current_data_; }

private:
    // The items passing the two filters, kept until the file or a filter changes.
    void select_items();

    std::unique_ptr<TodoDataModel> model_;
    Clock clock_;
    tracker_charts::StoreFileCache* items_file_ = nullptr;
    struct Selection {
        quint64 items = 0;
        QString status, priority;
        bool operator==(const Selection&) const = default;
    };
    Selection selected_;
    bool figures_shown_ = false; // the cards, quick charts and insights show the selection
    QList<analytics::TodoRow> rows_; // current_data_ as read by the statistics
    QComboBox* status_ = nullptr;
    QComboBox* priority_ = nullptr;
    // Shared with the charts, which keep the records they draw.
    std::shared_ptr<const Table> current_data_ = std::make_shared<const Table>();
};

// The fixed insight label style: light, with dark text so it reads in every theme.
QString todo_insight_style();

} // namespace kestrova::todos
