/*
 * Declares the page widget that shows one chosen day at a time and moves between days. Navigation,
 * the tick handler and the refresh are public, so the buttons and other callers go through the
 * same calls. What is shown follows from current_date_ and the model; Qt's parent ownership covers
 * the child widgets, while the page itself owns the model.
 */
#pragma once

// The habit page: cards, panels and the management dialog. Uses the habit models and the kit's themes.

#include <QDate>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace kestrova {
class DataManager;
struct AppConfig;
}

namespace kestrova::habits {

class HabitDataModel;
class HabitGridWidget;
class HabitProgressWidget;
class HabitStatsWidget;

// The habits page: the chosen day's habit cards, its progress and overall statistics.
class HabitTrackerWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitTrackerWidget)

public:
    // Five minutes: 300000 / 1000 / 60.
    static constexpr int kRefreshIntervalMs = 300000;

    HabitTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    ~HabitTrackerWidget() override;

    void refresh_data();
    void go_previous();
    void go_today();
    void go_next();
    void toggle_habit(qint64 habit_id, bool completed);
    void open_management_dialog();

    QDate current_date() const { return current_date_; }
    HabitGridWidget* grid() const { return grid_; }
    HabitProgressWidget* progress() const { return progress_; }
    HabitStatsWidget* stats() const { return stats_; }
    QPushButton* next_button() const { return next_button_; }
    QTimer* refresh_timer() const { return refresh_timer_; }
    // Null when the store could not be opened.
    HabitDataModel* model() const { return model_.get(); }

signals:
    void error_occurred(const QString& message, const QString& title);

private:
    QWidget* create_header();
    void schedule_refresh();
    void show_error(const QString& message, const QString& title);
    void update_navigation();

    std::unique_ptr<HabitDataModel> model_;
    QDate current_date_;
    // True from the moment a refresh is queued until it starts; further requests in that time are
    // dropped.
    bool refresh_queued_ = false;
    QLabel* date_label_ = nullptr;
    QPushButton* next_button_ = nullptr;
    HabitGridWidget* grid_ = nullptr;
    HabitProgressWidget* progress_ = nullptr;
    HabitStatsWidget* stats_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
};

} // namespace kestrova::habits
