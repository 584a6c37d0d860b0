#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>

namespace kestrova::attendance {

// One day of attendance: eight periods, the two flags and free notes.
struct SimpleAttendanceRecord {
    static constexpr int kPeriods = 8;

    int id = 0;
    QString date;          // %Y-%m-%d, the key of the record
    QString day;           // English weekday name
    int semester = 1;
    QString academic_year; // "2025-2026"
    std::array<QString, kPeriods> periods = default_periods();
    int total_periods = 8;
    int present_periods = 0;
    double percentage = 0.0;
    bool is_holiday = false;
    bool is_unofficial_leave = false;
    QString notes;
    QString created_at;
    QString updated_at;

    // Counts the "Present" periods (trimmed, case kept) and sets the percentage:
    // 0 for a holiday or an unofficial leave, else present over total times 100.
    void calculate_attendance();

    // The 21 columns in file order, as text in the file's form.
    QList<QPair<QString, QString>> to_dict() const;

    // Reads one row (column name to text); unknown columns are ignored and
    // missing ones keep their defaults. The counts are recomputed afterwards.
    static SimpleAttendanceRecord from_dict(const QMap<QString, QString>& row);

    // A record built from its fields, with the counts computed.
    static SimpleAttendanceRecord make(const QString& date, const QString& day, int semester,
                                       const QString& academic_year, const std::array<QString, kPeriods>& periods,
                                       bool is_holiday, const QString& notes);

    static std::array<QString, kPeriods> default_periods();
};

// The 21 columns of attendance_records.csv, in order.
const QStringList& attendance_columns();

// "Present", "Absent", "Holiday".
inline const QString kPresent = QStringLiteral("Present");
inline const QString kAbsent = QStringLiteral("Absent");
inline const QString kHoliday = QStringLiteral("Holiday");

} // namespace kestrova::attendance
