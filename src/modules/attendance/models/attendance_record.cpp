/*
 * Converts one day of attendance between a CSV row of texts and a typed record, and keeps the
 * derived figures in step with the periods. Both from_dict and make fill a record and finish with
 * calculate_attendance, so the present count and the percentage follow from the periods, whatever
 * the row or the caller said. On the way out, to_dict pairs each value with the next name from
 * attendance_columns. A cell that cannot be read does not reject its row: it becomes 0, false or
 * empty.
 */
#include "modules/attendance/models/attendance_record.h"

#include "core/base/number_format.h"

#include <QLoggingCategory>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcAttendanceRecord, "src.modules.attendance.models.SimpleAttendanceRecord")

namespace kestrova::attendance {

namespace {

// Written with a capital letter; read_flag lowers the case first, so both words read back as the
// same flag.
QString flag_text(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A text outside the three accepted words is false, without a warning: blank, "no" and "1.0" all
// end there.
bool read_flag(const QString& text)
{
    const QString value = text.trimmed().toLower();
    return value == u"true" || value == u"1" || value == u"yes";
}

// Whole numbers as the file's reader takes them: blank is 0 quietly, a text
// that is not a whole number ("1.0") is 0 with a warning.
int read_whole(const QString& column, const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok, 10);
    // The text is parsed as 64 bits and checked before narrowing. "3000000000" parses but does not
    // fit an int, so it takes the warning path and gives 0 instead of a wrapped number.
    if (ok && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return int(number);
    qCWarning(lcAttendanceRecord).noquote() << QStringLiteral("Warning: Error converting field ") + column
                                                   + u'=' + text + QStringLiteral(": not a whole number");
    return 0;
}

QString read_text(const QString& text)
{
    // The three words for a missing value count in any letter case. The text is not trimmed, so
    // spaces around a note survive, and " nan " with spaces is kept as text.
    const QString lower = text.toLower();
    if (lower == u"nan" || lower == u"none" || lower == u"null")
        return {};
    return text;
}

} // namespace

const QStringList& attendance_columns()
{
    // Built once, on the first call, so the returned reference stays valid. Five leading names,
    // eight periods and eight trailing names make the 21.
    static const QStringList columns = [] {
        QStringList names = {QStringLiteral("id"), QStringLiteral("date"), QStringLiteral("day"),
                             QStringLiteral("semester"), QStringLiteral("academic_year")};
        for (int i = 1; i <= SimpleAttendanceRecord::kPeriods; ++i)
            names.append(QStringLiteral("period_%1").arg(i));
        names << QStringLiteral("total_periods") << QStringLiteral("present_periods") << QStringLiteral("percentage")
              << QStringLiteral("is_holiday") << QStringLiteral("is_unofficial_leave") << QStringLiteral("notes")
              << QStringLiteral("created_at") << QStringLiteral("updated_at");
        return names;
    }();
    return columns;
}

std::array<QString, SimpleAttendanceRecord::kPeriods> SimpleAttendanceRecord::default_periods()
{
    std::array<QString, kPeriods> periods;
    periods.fill(kAbsent);
    return periods;
}

// Relies on the periods, both flags and total_periods being set already. Six "Present" out of 8
// give 75.0; six out of a total of 4 would give 150 and are held at 100. The total is repaired
// before the division, so it cannot divide by zero. A holiday keeps its count of present periods,
// and only the percentage is forced to 0.
void SimpleAttendanceRecord::calculate_attendance()
{
    present_periods = int(std::count_if(periods.begin(), periods.end(),
                                        [](const QString& p) { return p.trimmed() == kPresent; }));
    // A day holds eight periods; any other count (a hand-edited 2147483647)
    // would only make the sums over many days overflow.
    if (total_periods <= 0 || total_periods > kPeriods)
        total_periods = 8;
    if (is_holiday || is_unofficial_leave) {
        percentage = 0.0;
        return;
    }
    percentage = std::clamp(double(present_periods) / double(total_periods) * 100.0, 0.0, 100.0);
}

QList<QPair<QString, QString>> SimpleAttendanceRecord::to_dict() const
{
    const QStringList& names = attendance_columns();
    QList<QPair<QString, QString>> row;
    row.reserve(names.size());
    int column = 0;
    // Each call takes the next column name, so the calls below must follow the order of
    // attendance_columns exactly. Swapping two of them would file values under the wrong names
    // without an error.
    auto put = [&](const QString& value) { row.append({names.at(column++), value}); };
    put(QString::number(id));
    put(date);
    put(day);
    put(QString::number(semester));
    put(academic_year);
    for (const QString& period : periods)
        put(period);
    put(QString::number(total_periods));
    put(QString::number(present_periods));
    put(format_shortest(percentage));
    put(flag_text(is_holiday));
    put(flag_text(is_unofficial_leave));
    put(notes);
    put(created_at);
    put(updated_at);
    return row;
}

SimpleAttendanceRecord SimpleAttendanceRecord::from_dict(const QMap<QString, QString>& row)
{
    SimpleAttendanceRecord record;
    // The three helpers leave a field alone only when its column is absent. A column that is there
    // but blank overwrites the default: a blank "semester" gives 0, not 1.
    auto text = [&](const char* column, QString& field) {
        const auto it = row.constFind(QLatin1StringView(column));
        if (it != row.constEnd())
            field = read_text(*it);
    };
    auto whole = [&](const char* column, int& field) {
        const auto it = row.constFind(QLatin1StringView(column));
        if (it != row.constEnd())
            field = read_whole(QLatin1StringView(column), *it);
    };
    auto flag = [&](const char* column, bool& field) {
        const auto it = row.constFind(QLatin1StringView(column));
        if (it != row.constEnd())
            field = read_flag(*it);
    };
    whole("id", record.id);
    text("date", record.date);
    text("day", record.day);
    whole("semester", record.semester);
    text("academic_year", record.academic_year);
    for (int i = 0; i < kPeriods; ++i) {
        // Columns count from 1 and the array from 0: period_1 fills periods[0].
        const auto it = row.constFind(QStringLiteral("period_%1").arg(i + 1));
        if (it != row.constEnd())
            record.periods[size_t(i)] = read_text(*it);
    }
    whole("total_periods", record.total_periods);
    whole("present_periods", record.present_periods);
    if (const auto it = row.constFind(QStringLiteral("percentage")); it != row.constEnd()) {
        bool ok = false;
        const double value = it->trimmed().toDouble(&ok);
        record.percentage = ok ? value : 0.0;
    }
    flag("is_holiday", record.is_holiday);
    flag("is_unofficial_leave", record.is_unofficial_leave);
    text("notes", record.notes);
    text("created_at", record.created_at);
    text("updated_at", record.updated_at);
    // Has to come last, as it needs the periods, the flags and the total. It replaces the present
    // count and percentage read above, and turns a blank total_periods, read as 0, into 8.
    record.calculate_attendance();
    return record;
}

SimpleAttendanceRecord SimpleAttendanceRecord::make(const QString& date, const QString& day, int semester,
                                                    const QString& academic_year,
                                                    const std::array<QString, kPeriods>& periods, bool is_holiday,
                                                    const QString& notes)
{
    // The id, the time stamps and the unofficial leave flag keep their defaults, and the total
    // stays 8. A caller that changes a flag or a period afterwards must run calculate_attendance
    // again.
    SimpleAttendanceRecord record;
    record.date = date;
    record.day = day;
    record.semester = semester;
    record.academic_year = academic_year;
    record.periods = periods;
    record.is_holiday = is_holiday;
    record.notes = notes;
    record.calculate_attendance();
    return record;
}

} // namespace kestrova::attendance
