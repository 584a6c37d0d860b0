/*
 * Turns rows of the habit tables into structs and back, and holds the rule that decides when a
 * day's record is complete. Reading goes from table cells through tolerant readers, which accept
 * several cell kinds, into from_row; writing goes through to_dict, whose entries follow the order
 * of columns(). A cell that can't be read gives an empty optional or a default instead of an
 * error. The completed flag is derived from the counts, so update_completion_status has to run
 * once the counts and any stored completion time are in place.
 */
#include "modules/habits/models/habit_records.h"

#include "core/base/date_parse.h"

#include <cmath>

namespace kestrova::habits {

namespace {

// Whole seconds are the finest unit written, so milliseconds are lost on a round trip. An invalid
// date-time becomes an empty text.
QString stamp_text(const QDateTime& when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Takes a date-time cell or a text the store's parser understands; numbers and flags give no
// stamp. An invalid date-time and a failed parse both end as nullopt, which leaves the fallback to
// the caller's value_or.
std::optional<QDateTime> cell_stamp(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value().isValid() ? std::optional(cell.datetime_value()) : std::nullopt;
    if (cell.kind() != CellKind::Text)
        return std::nullopt;
    const auto parsed = parse_store_datetime(cell.text_value().trimmed());
    if (!parsed)
        return std::nullopt;
    // Wall-clock fields into a local date-time, as the clock gives them.
    return QDateTime(parsed->date(), parsed->time());
}

} // namespace

// Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2. A bool cell is not
// taken as 0 or 1 but gives nullopt.
std::optional<qint64> cell_whole(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Int: return cell.int_value();
    case CellKind::Float:
        // NaN and infinity have no whole-number value, and casting them to qint64 would be
        // undefined behaviour.
        if (!std::isfinite(cell.float_value()))
            return std::nullopt;
        return qint64(cell.float_value());
    case CellKind::Text: {
        QString text = cell.text_value().trimmed();
        // Commas count as digit grouping: " 1,250.7 " is trimmed, becomes 1250.7 and ends as 1250.
        // Parsing as a double also lets "3.0" through, which an integer parse would reject.
        text.remove(u',');
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        return qint64(value);
    }
    default: return std::nullopt;
    }
}

// Text is matched against four words after trimming and lower-casing, so " YES " is true, while
// the text "2" is false although the integer 2 is true. Unknown words and other kinds count as
// false.
bool cell_flag(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Bool: return cell.bool_value();
    case CellKind::Int: return cell.int_value() != 0;
    // NaN compares unequal to 0.0, so without the second test it would count as true.
    case CellKind::Float: return cell.float_value() != 0.0 && !std::isnan(cell.float_value());
    case CellKind::Text: {
        const QString text = cell.text_value().trimmed().toLower();
        return text == u"true" || text == u"1" || text == u"yes" || text == u"on";
    }
    default: return false;
    }
}

QString cell_text(const Cell& cell)
{
    if (cell.kind() == CellKind::Text)
        return cell.text_value();
    return cell.to_display_text();
}

// Drops the time of day, so a cell holding a full date-time and one holding just its date give the
// same day.
std::optional<QDate> cell_day(const Cell& cell)
{
    if (const auto stamp = cell_stamp(cell))
        return stamp->date();
    return std::nullopt;
}

// The list is built on the first call and then kept, so the returned reference stays valid. Its
// order matters beyond display: HabitForm::fill falls back to index 0 for a category it can't
// find.
const QStringList& habit_categories()
{
    static const QStringList names = {QStringLiteral("Health & Wellness"), QStringLiteral("Productivity"),
                                      QStringLiteral("Learning & Development"), QStringLiteral("Personal Care"),
                                      QStringLiteral("Fitness"), QStringLiteral("Mindfulness"), QStringLiteral("Other")};
    return names;
}

const QStringList& habit_frequencies()
{
    static const QStringList names = {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Custom")};
    return names;
}

// The names and their order match the entries of to_dict, so a new column has to be added here,
// there and in from_row.
const QStringList& HabitDefinition::columns()
{
    static const QStringList names = {QStringLiteral("id"),           QStringLiteral("name"),
                                      QStringLiteral("description"),  QStringLiteral("category"),
                                      QStringLiteral("frequency"),    QStringLiteral("target_count"),
                                      QStringLiteral("is_active"),    QStringLiteral("color"),
                                      QStringLiteral("icon"),         QStringLiteral("created_at")};
    return names;
}

RowData HabitDefinition::to_dict() const
{
    RowData row;
    // A habit without an id leaves the entry out; writing 0 instead would read back as a real id.
    if (id)
        row.append({QStringLiteral("id"), QVariant(qlonglong(*id))});
    row.append({QStringLiteral("name"), name});
    row.append({QStringLiteral("description"), description});
    row.append({QStringLiteral("category"), category});
    row.append({QStringLiteral("frequency"), frequency});
    row.append({QStringLiteral("target_count"), target_count});
    row.append({QStringLiteral("is_active"), is_active});
    row.append({QStringLiteral("color"), color});
    row.append({QStringLiteral("icon"), icon});
    row.append({QStringLiteral("created_at"), stamp_text(created_at)});
    return row;
}

// Overwrites the struct's defaults with what the cells hold, so an empty icon or colour text stays
// empty here and is replaced where it is shown. The caller's now fills in for an unreadable
// created_at.
HabitDefinition HabitDefinition::from_row(const Table& table, qsizetype row, const QDateTime& now)
{
    HabitDefinition habit;
    auto cell = [&](const char* column) { return table.cell(row, QLatin1StringView(column)); };
    habit.id = cell_whole(cell("id"));
    habit.name = cell_text(cell("name"));
    habit.description = cell_text(cell("description"));
    habit.category = cell_text(cell("category"));
    habit.frequency = cell_text(cell("frequency"));
    habit.target_count = int(cell_whole(cell("target_count")).value_or(1));
    habit.is_active = cell_flag(cell("is_active"));
    habit.color = cell_text(cell("color"));
    habit.icon = cell_text(cell("icon"));
    habit.created_at = cell_stamp(cell("created_at")).value_or(now);
    return habit;
}

const QStringList& HabitRecord::columns()
{
    static const QStringList names = {
        QStringLiteral("id"),           QStringLiteral("date"),         QStringLiteral("habit_id"),
        QStringLiteral("habit_name"),   QStringLiteral("completed_count"), QStringLiteral("target_count"),
        QStringLiteral("is_completed"), QStringLiteral("completion_time"), QStringLiteral("notes"),
        QStringLiteral("created_at"),   QStringLiteral("updated_at")};
    return names;
}

// The id stays empty and the count at 0, so with a target of 1 or more the record starts open and
// without a completion time.
HabitRecord HabitRecord::make(const QDate& date, qint64 habit_id, const QString& name, int target,
                              const QDateTime& now)
{
    HabitRecord record;
    record.date = date;
    record.habit_id = habit_id;
    record.habit_name = name;
    record.target_count = target;
    record.created_at = now;
    record.updated_at = now;
    record.update_completion_status(now);
    return record;
}

// Must be called again after a change to either count. With target 3, reaching 3 sets the flag and
// the time; going back to 2 clears the flag but leaves the time, and a later return to 3 keeps
// that first time.
void HabitRecord::update_completion_status(const QDateTime& now)
{
    is_completed = completed_count >= target_count;
    if (is_completed && !completion_time.isValid())
        completion_time = now;
}

double HabitRecord::get_completion_percentage() const
{
    // Guards the division below; a zero target reports 0 percent.
    if (target_count == 0)
        return 0.0;
    // Doing more than the target stays at 100: 1 of 3 gives about 33.3, and 5 of 3 gives 100
    // instead of 166.7.
    return std::min(100.0, double(completed_count) / double(target_count) * 100.0);
}

RowData HabitRecord::to_dict() const
{
    RowData row;
    if (id)
        row.append({QStringLiteral("id"), QVariant(qlonglong(*id))});
    row.append({QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))});
    row.append({QStringLiteral("habit_id"), QVariant(qlonglong(habit_id))});
    row.append({QStringLiteral("habit_name"), habit_name});
    row.append({QStringLiteral("completed_count"), completed_count});
    row.append({QStringLiteral("target_count"), target_count});
    row.append({QStringLiteral("is_completed"), is_completed});
    row.append({QStringLiteral("completion_time"), stamp_text(completion_time)});
    row.append({QStringLiteral("notes"), notes});
    row.append({QStringLiteral("created_at"), stamp_text(created_at)});
    row.append({QStringLiteral("updated_at"), stamp_text(updated_at)});
    return row;
}

// The stored is_completed and updated_at are not read: the flag is worked out from the counts, and
// updated_at becomes now. A row without a readable date lands on the day of now.
HabitRecord HabitRecord::from_row(const Table& table, qsizetype row, const QDateTime& now)
{
    HabitRecord record;
    auto cell = [&](const char* column) { return table.cell(row, QLatin1StringView(column)); };
    record.id = cell_whole(cell("id"));
    record.date = cell_day(cell("date")).value_or(now.date());
    record.habit_id = cell_whole(cell("habit_id")).value_or(0);
    record.habit_name = cell_text(cell("habit_name"));
    record.completed_count = int(cell_whole(cell("completed_count")).value_or(0));
    record.target_count = int(cell_whole(cell("target_count")).value_or(1));
    // Has to be loaded before update_completion_status runs below, or a completed record would get
    // now in place of its stored time.
    record.completion_time = cell_stamp(cell("completion_time")).value_or(QDateTime());
    record.notes = cell_text(cell("notes"));
    record.created_at = cell_stamp(cell("created_at")).value_or(now);
    record.updated_at = now;
    record.update_completion_status(now);
    return record;
}

} // namespace kestrova::habits
