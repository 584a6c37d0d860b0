/*
 * Holds the rules of one semester: which dates it covers, how many working days it has, what it is
 * called and how it maps to JSON. Dates stay as text in the struct and are parsed at each use, so
 * a bad date shows up as a false or zero answer and not as a failed load. from_json is strict
 * about keys and ends with normalise, which makes the semester number the source of the year and
 * the type.
 */
#include "modules/attendance/models/semester_info.h"

#include "core/base/iso_time.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

#include <stdexcept>

namespace kestrova::attendance {

namespace {

// The keys from_json accepts. A key added to to_json must be added here as well, or from_json
// would refuse what to_json wrote.
const char* const kKeys[] = {"semester_number", "academic_year", "start_date", "end_date", "year",
                             "semester_type", "total_working_days", "holidays", "is_active", "created_at"};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString qtext(const nlohmann::ordered_json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QDate parse_plain_date(const QString& text)
{
    // The exact length keeps out a date with a time or spaces around it. An impossible day such as
    // 2025-02-30 has the right length but still comes back invalid.
    if (text.size() != 10)
        return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

void SemesterInfo::normalise(const QDateTime& now)
{
    if (created_at.isEmpty())
        created_at = iso_datetime_text(now);
    // Number 0 leaves year and type as they are. Semester 5 gives n = 4, so year 3 and "Odd";
    // semester 6 gives n = 5, so year 3 and "Even".
    if (semester_number != 0) {
        // Division rounded down (toward minus infinity), so a negative number still gives a year.
        const int n = semester_number - 1;
        year = (n >= 0 ? n / 2 : (n - 1) / 2) + 1;
        // Compared with 0 and not with 1, because the remainder of a negative odd number is -1.
        semester_type = (semester_number % 2 != 0) ? QStringLiteral("Odd") : QStringLiteral("Even");
    }
}

bool SemesterInfo::is_date_in_semester(const QDate& check_date) const
{
    const QDate start = parse_plain_date(start_date);
    const QDate end = parse_plain_date(end_date);
    if (!start.isValid() || !end.isValid() || !check_date.isValid())
        return false;
    return start <= check_date && check_date <= end;
}

int SemesterInfo::get_working_days() const
{
    const QDate start = parse_plain_date(start_date);
    const QDate end = parse_plain_date(end_date);
    if (!start.isValid() || !end.isValid())
        return 0;
    // A set, so a holiday listed twice, or one that falls on a weekend, takes nothing off twice.
    // Holiday texts that are not dates are passed over.
    QSet<QDate> off;
    for (const QString& text : holidays) {
        const QDate day = parse_plain_date(text);
        if (day.isValid())
            off.insert(day);
    }
    int count = 0;
    // Both ends count, Monday to Friday. From Tuesday 2025-07-01 to Monday 2025-07-07 there are 5
    // days, or 4 with 2025-07-04 as a holiday. An end before the start gives 0.
    for (QDate day = start; day <= end; day = day.addDays(1)) {
        if (day.dayOfWeek() <= 5 && !off.contains(day))
            ++count;
    }
    return count;
}

QString SemesterInfo::get_semester_name() const
{
    static const QString names[] = {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third"),
                                    QStringLiteral("Fourth")};
    const QString year_name = (year >= 1 && year <= 4) ? names[year - 1] : QStringLiteral("Year %1").arg(year);
    return year_name + QStringLiteral(" Year - ") + semester_type + QStringLiteral(" Semester");
}

nlohmann::ordered_json SemesterInfo::to_json() const
{
    // The ordered object keeps insertion order, so the order of these assignments is the order of
    // keys in the file.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["semester_number"] = semester_number;
    object["academic_year"] = utf8(academic_year);
    object["start_date"] = utf8(start_date);
    object["end_date"] = utf8(end_date);
    object["year"] = year;
    object["semester_type"] = utf8(semester_type);
    object["total_working_days"] = total_working_days;
    nlohmann::ordered_json days = nlohmann::ordered_json::array();
    for (const QString& day : holidays)
        days.push_back(utf8(day));
    object["holidays"] = days;
    object["is_active"] = is_active;
    object["created_at"] = utf8(created_at);
    return object;
}

SemesterInfo SemesterInfo::from_json(const nlohmann::ordered_json& object, const QDateTime& now)
{
    if (!object.is_object())
        throw std::runtime_error("a semester is not an object");
    for (const auto& [key, value] : object.items()) {
        if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
            throw std::runtime_error("unexpected keyword argument '" + key + "'");
    }
    SemesterInfo info;
    // Absent keys keep the struct's defaults. A null is taken as absent for holidays and
    // created_at only; elsewhere it is a type error. Library exceptions are turned into
    // std::runtime_error, so callers have one type to catch.
    try {
        if (object.contains("semester_number"))
            info.semester_number = object.at("semester_number").get<int>();
        if (object.contains("academic_year"))
            info.academic_year = qtext(object.at("academic_year"));
        if (object.contains("start_date"))
            info.start_date = qtext(object.at("start_date"));
        if (object.contains("end_date"))
            info.end_date = qtext(object.at("end_date"));
        if (object.contains("year"))
            info.year = object.at("year").get<int>();
        if (object.contains("semester_type"))
            info.semester_type = qtext(object.at("semester_type"));
        if (object.contains("total_working_days"))
            info.total_working_days = object.at("total_working_days").get<int>();
        if (object.contains("holidays") && !object.at("holidays").is_null()) {
            for (const auto& day : object.at("holidays"))
                info.holidays.append(qtext(day));
        }
        if (object.contains("is_active"))
            info.is_active = object.at("is_active").get<bool>();
        if (object.contains("created_at") && !object.at("created_at").is_null())
            info.created_at = qtext(object.at("created_at"));
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(error.what());
    }
    // Runs after the fields are read, so for a number other than 0 it overrides the file's year
    // and type: semester 1 stored with year 3 loads as year 1.
    info.normalise(now);
    return info;
}

} // namespace kestrova::attendance
