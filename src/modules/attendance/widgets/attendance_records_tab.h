#pragma once

#include "modules/attendance/models/attendance_record.h"

#include <QDate>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

namespace kestrova::attendance {

class SimpleAttendanceDataManager;

// What the filter fields ask for.
struct AttendanceFilter {
    QDate from{2020, 1, 1};
    QDate to{2030, 12, 31};
    int month = 0;          // 0: all
    int year = 0;           // 0: all
    QString type;           // empty: all; "Present", "Absent", "Holiday", "Partial"
    int semester = 0;       // 0: all
    double min_percent = 0.0;
    double max_percent = 100.0;
    QString search;
};

// The records that pass the filter, in the given order; undated ones are left out.
QList<SimpleAttendanceRecord> filter_records(const QList<SimpleAttendanceRecord>& records,
                                             const AttendanceFilter& filter);

// The "All Records" tab: filters, the sortable table and the delete actions.
class AttendanceRecordsTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AttendanceRecordsTab)

public:
    enum Column { Select, Date, Day, Semester, P1, Present = P1 + 8, Total, Percentage, Holiday, Notes, ColumnCount };

    AttendanceRecordsTab(const SimpleAttendanceDataManager* store, int semester_choices, QWidget* parent = nullptr);

    void set_theme(const QString& theme);
    void load_all_records(); // every record, whatever the filters
    void apply_filters();    // the records the filter fields ask for
    AttendanceFilter current_filter() const;
    QStringList ticked_dates() const; // in table order
    QTableWidget* table() const { return table_; }

signals:
    void edit_requested(const QString& date);
    void records_deleted();

private:
    QWidget* create_header();
    QWidget* create_filters(int semester_choices);
    void fill_table(const QList<SimpleAttendanceRecord>& records);
    void set_row(int row, const SimpleAttendanceRecord& record);
    void clear_filters();
    void update_buttons();
    void on_item_changed(QTableWidgetItem* item);
    void set_all_ticked(bool ticked);
    QString selected_date() const;
    void edit_selected();
    void delete_selected();
    void delete_multiple();
    void after_delete();

    const SimpleAttendanceDataManager* store_;
    QString theme_;
    bool filling_ = false;
    QSet<QString> ticked_; // by date, so a header sort cannot mix them up

    QTableWidget* table_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* delete_multiple_button_ = nullptr;
    QDateEdit* from_edit_ = nullptr;
    QDateEdit* to_edit_ = nullptr;
    QComboBox* month_combo_ = nullptr;
    QComboBox* year_combo_ = nullptr;
    QComboBox* type_combo_ = nullptr;
    QComboBox* semester_combo_ = nullptr;
    QSpinBox* min_spin_ = nullptr;
    QSpinBox* max_spin_ = nullptr;
    QLineEdit* search_edit_ = nullptr;
};

} // namespace kestrova::attendance
