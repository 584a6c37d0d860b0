#pragma once

#include "modules/attendance/dashboard/tracker_dashboard_frame.h"
#include "modules/todos/models/todo_item.h"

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
    const Table& current_data() const { return current_data_; }

private:
    std::unique_ptr<TodoDataModel> model_;
    Clock clock_;
    QComboBox* status_ = nullptr;
    QComboBox* priority_ = nullptr;
    Table current_data_;
};

// The fixed insight label style: light, with dark text so it reads in every theme.
QString todo_insight_style();

} // namespace kestrova::todos
