#pragma once

// The attendance page: calendar, records and semester management. Uses the attendance models and the kit's
// themes.

#include "modules/attendance/models/simple_attendance_data_manager.h"
#include "kit/common/page_contract.h"

#include <QDate>
#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QLabel;
class QTabWidget;
class QTextEdit;
class QTimer;

namespace kestrova {
class DataManager;
struct AppConfig;
}

namespace kestrova::attendance {

class AttendanceRecordsTab;
class CustomAttendanceCalendar;
class SemesterManagementWidget;

// The attendance page: mark a day's eight periods on a coloured calendar,
// list and delete days, and manage the semester plan.
class SimpleAttendanceTrackerWidget final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimpleAttendanceTrackerWidget)

public:
    static constexpr int kAutoSaveDelayMs = 500;

    SimpleAttendanceTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    ~SimpleAttendanceTrackerWidget() override;

    void update_theme(const QString& theme) override { apply_theme(theme); }
    void apply_theme(const QString& theme);

    // Tests set a shorter delay; the behaviour is the same.
    void set_auto_save_interval(int milliseconds);
    bool auto_save_pending() const;

    // Selects a day (as a calendar click does): a pending change is saved for
    // the day it was made on first.
    void select_date(const QDate& date);
    void highlight_calendar_dates();
    void refresh();

    QDate current_date() const { return current_date_; }
    CustomAttendanceCalendar* calendar() const { return calendar_; }
    AttendanceRecordsTab* records_tab() const { return records_tab_; }
    QTabWidget* tabs() const { return tabs_; }

signals:
    void data_changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* create_mark_tab();
    QWidget* create_date_group();
    QWidget* create_marking_group();
    QWidget* create_summary_group();
    QWidget* create_semester_tab();

    void load_day();
    void fill_form(const std::optional<SimpleAttendanceRecord>& record);
    void update_status();
    void user_changed();
    void set_all_boxes(bool ticked);
    // A day after today is marked present only once the user says so.
    bool may_mark_present();
    void mark_holiday();
    void flush_pending_save();
    SimpleAttendanceRecord build_record(const QDate& date) const;
    void stamp_semester(SimpleAttendanceRecord& record, const QDate& date) const;
    void auto_save();
    void save_attendance();
    void after_save(const SimpleAttendanceRecord& record);
    void update_summary();
    void on_tab_changed(int index);
    void edit_date(const QString& date);

    DataManager* data_manager_;
    QString data_dir_; // kept as text: a pending save may run while the window takes down the store
    const AppConfig& config_;
    SimpleAttendanceDataManager store_;
    QDate current_date_;
    std::optional<SimpleAttendanceRecord> current_record_;
    QString current_theme_;
    bool filling_ = false;
    QDate pending_date_; // the day the pending auto-save belongs to
    QDate future_confirmed_; // the future day the user agreed to mark present

    QTimer* auto_save_timer_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    CustomAttendanceCalendar* calendar_ = nullptr;
    QLabel* day_label_ = nullptr;
    QLabel* status_label_ = nullptr;
    std::array<QCheckBox*, 8> period_boxes_{};
    QTextEdit* notes_edit_ = nullptr;
    std::array<QLabel*, 4> summary_labels_{};
    AttendanceRecordsTab* records_tab_ = nullptr;
    SemesterManagementWidget* semester_widget_ = nullptr;
};

// The page's other name at the module's entry.
using AttendanceTrackerWidget = SimpleAttendanceTrackerWidget;

} // namespace kestrova::attendance
