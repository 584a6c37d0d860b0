#pragma once

#include "modules/attendance/models/attendance_record.h"

#include <QCalendarWidget>
#include <QColor>
#include <QHash>

class QAbstractItemView;

namespace kestrova::attendance {

// A calendar that colours each recorded day by its attendance and writes a
// partial day's share ("50%") in its lower half.
class CustomAttendanceCalendar final : public QCalendarWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomAttendanceCalendar)

public:
    explicit CustomAttendanceCalendar(QWidget* parent = nullptr);

    // A later record of the same date wins. Repaints.
    void set_attendance_data(const QList<SimpleAttendanceRecord>& records, const QString& theme);
    QString theme() const { return theme_; }

    // success, warning or error for a record, as the cell shows it.
    static QString state_for(const SimpleAttendanceRecord& record);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    struct DayLook {
        QColor fill;
        int share = -1; // whole percent, -1 when none is written
    };
    QHash<QDate, DayLook> days_; // looked up per cell, never the file
    QString theme_ = QStringLiteral("dark");
    QAbstractItemView* view_ = nullptr; // the calendar's day table
};

} // namespace kestrova::attendance
