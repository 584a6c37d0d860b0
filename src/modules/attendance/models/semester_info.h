#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace kestrova::attendance {

// One semester of the plan; the fields are the file's ten keys, in order.
struct SemesterInfo {
    int semester_number = 1;
    QString academic_year;
    QString start_date; // %Y-%m-%d
    QString end_date;   // %Y-%m-%d, inclusive
    int year = 1;       // derived from the number
    QString semester_type = QStringLiteral("Odd");
    int total_working_days = 0;
    QStringList holidays;
    bool is_active = false;
    QString created_at; // ISO 8601 local date-time

    // Derives year and type from the number; fills an empty created_at with `now`.
    void normalise(const QDateTime& now);

    bool is_date_in_semester(const QDate& check_date) const;
    int get_working_days() const;
    QString get_semester_name() const;

    nlohmann::ordered_json to_json() const;
    // Throws std::runtime_error on a key outside the ten or a value of the wrong type.
    static SemesterInfo from_json(const nlohmann::ordered_json& object, const QDateTime& now);
};


// A %Y-%m-%d text as a date; invalid when it does not parse.
QDate parse_plain_date(const QString& text);

} // namespace kestrova::attendance
