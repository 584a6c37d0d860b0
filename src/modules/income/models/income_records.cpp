/*
 * Converts rows of the income tables to typed records and back, and holds the column lists those
 * tables are laid out by. Reading goes by column name, so the order of columns in a table does not
 * matter, and an absent column leaves its field to a fallback. Daily records and weekly targets
 * pass through normalise as the last step of loading, which recomputes their sums from the amounts
 * instead of trusting stored ones. The current time always comes in as `now`, so one load can
 * share one moment across its rows. Writing goes through the to_dict methods, which emit the
 * fields as they stand and recompute nothing.
 */
#include "modules/income/models/income_records.h"

#include "core/base/date_parse.h"
#include "core/base/paise.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrova::income {

namespace {

// Reads up to the terminating zero, so it must only be given zero-terminated constants such as the
// status names.
QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

int column_of(const Table& table, const QString& name)
{
    return table.column_index(name);
}

// An absent column yields a default Cell, which keeps the index -1 from reaching Table::cell. The
// name is searched for on every call; daily records use RecordColumns to avoid that.
Cell cell_at(const Table& table, qsizetype row, const QString& name)
{
    const int column = column_of(table, name);
    return column < 0 ? Cell() : table.cell(row, column);
}

// An unset id is written as empty text and not as 0, because cell_id would read 0 back as a real
// id. The cast is needed where std::int64_t is `long`, for which QVariant has no unambiguous
// constructor.
QVariant id_variant(const std::optional<std::int64_t>& id)
{
    return id ? QVariant(qlonglong(*id)) : QVariant(QString());
}

// Stamps are stored to the second, so milliseconds are lost on a write and re-read.
QVariant stamp_variant(const QDateTime& when)
{
    return when.isValid() ? QVariant(stamp_text(when)) : QVariant(QString());
}

} // namespace

// A key's position here is its index in IncomeRecord::amounts, and loops run at(i) up to
// kSourceCount, so the list may not be shorter than that. The strings are also column names:
// rename one and from_row no longer finds the amounts stored under the old name.
const QStringList& source_keys()
{
    static const QStringList keys = {
        QStringLiteral("zomato"),   QStringLiteral("swiggy"),   QStringLiteral("shadow_fax"),
        QStringLiteral("pc_repair"), QStringLiteral("settings"), QStringLiteral("youtube"),
        QStringLiteral("gp_links"), QStringLiteral("id_sales"), QStringLiteral("other_sources"),
        QStringLiteral("extra_work")};
    return keys;
}

// The comparison is exact, so text in another letter case does not count as met.
bool is_goal_met_status(const QString& value)
{
    return value == text(status::kCompleted) || value == text(status::kExceeded);
}

// Built once, on first use. IncomeRecord::to_dict appends its fields in this same order, so a
// column added or moved here needs the same change there: 2 leading columns, 10 sources and 8
// trailing ones make 20.
const QStringList& income_record_columns()
{
    static const QStringList columns = [] {
        QStringList c = {QStringLiteral("id"), QStringLiteral("date")};
        c += source_keys();
        c += {QStringLiteral("earned"), QStringLiteral("status"), QStringLiteral("goal_inc"),
              QStringLiteral("progress"), QStringLiteral("extra"), QStringLiteral("notes"),
              QStringLiteral("created_at"), QStringLiteral("updated_at")};
        return c;
    }();
    return columns;
}

const QStringList& goal_setting_columns()
{
    static const QStringList columns = {
        QStringLiteral("id"),       QStringLiteral("name"),     QStringLiteral("period"),
        QStringLiteral("amount"),   QStringLiteral("start_date"), QStringLiteral("end_date"),
        QStringLiteral("is_active"), QStringLiteral("description"), QStringLiteral("created_at")};
    return columns;
}

// The seven day columns must equal weekday_key plus "_target", since WeeklyGoalTarget builds those
// names in a loop both when reading and when writing.
const QStringList& weekly_target_columns()
{
    static const QStringList columns = {
        QStringLiteral("id"),              QStringLiteral("week_start"),       QStringLiteral("monday_target"),
        QStringLiteral("tuesday_target"),  QStringLiteral("wednesday_target"), QStringLiteral("thursday_target"),
        QStringLiteral("friday_target"),   QStringLiteral("saturday_target"),  QStringLiteral("sunday_target"),
        QStringLiteral("weekly_target"),   QStringLiteral("is_active"),        QStringLiteral("created_at")};
    return columns;
}

const QStringList& base_income_columns()
{
    static const QStringList columns = {
        QStringLiteral("id"),          QStringLiteral("weekday_base"), QStringLiteral("saturday_base"),
        QStringLiteral("sunday_base"), QStringLiteral("is_active"),    QStringLiteral("created_at"),
        QStringLiteral("updated_at")};
    return columns;
}

const QStringList& monthly_summary_columns()
{
    static const QStringList columns = [] {
        QStringList c = {QStringLiteral("id"), QStringLiteral("month"), QStringLiteral("monthly_target"),
                         QStringLiteral("total_earned")};
        // Each source gets its own column named after its key, for example zomato_earned, so a new
        // source key widens this table as well.
        for (const QString& key : source_keys())
            c.append(key + QStringLiteral("_earned"));
        c += {QStringLiteral("progress_percentage"), QStringLiteral("days_completed"),
              QStringLiteral("days_in_month"), QStringLiteral("average_daily"), QStringLiteral("created_at")};
        return c;
    }();
    return columns;
}

const QStringList& source_weightage_columns()
{
    static const QStringList columns = {
        QStringLiteral("id"),          QStringLiteral("date"),       QStringLiteral("source_name"),
        QStringLiteral("weightage_percentage"), QStringLiteral("total_earned"), QStringLiteral("period_type"),
        QStringLiteral("notes"),       QStringLiteral("created_at")};
    return columns;
}

// Blank text, values that are not numbers, NaN and infinity all give the fallback, so one bad cell
// cannot spoil a sum. A stored 0 is a real value and is kept.
double cell_number(const Cell& cell, double fallback)
{
    if (cell.kind() == CellKind::Text && cell.text_value().trimmed().isEmpty())
        return fallback;
    const auto value = cell.to_double();
    return value && std::isfinite(*value) ? *value : fallback;
}

// Goes through double so that an id held as a float still works: 7.0 gives 7, and any fraction is
// cut off, not rounded. No finite number means no id.
std::optional<std::int64_t> cell_id(const Cell& cell)
{
    const auto value = cell.to_double();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return std::int64_t(std::trunc(*value));
}

// Only date-time and text cells can give a date; a number is never interpreted as one. The time of
// day is dropped.
std::optional<QDate> cell_date(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value().isValid() ? std::optional(cell.datetime_value().date()) : std::nullopt;
    if (cell.kind() == CellKind::Text) {
        if (const auto parsed = parse_store_datetime(cell.text_value().trimmed()))
            return parsed->date();
    }
    return std::nullopt;
}

std::optional<QDateTime> cell_stamp(const Cell& cell)
{
    // Rebuilt from date and time alone, which keeps the clock reading and drops any zone or
    // offset, so the result counts as local time. The text branch below does the same.
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value().isValid()
                   ? std::optional(QDateTime(cell.datetime_value().date(), cell.datetime_value().time()))
                   : std::nullopt;
    if (cell.kind() == CellKind::Text) {
        if (const auto parsed = parse_store_datetime(cell.text_value().trimmed()))
            return QDateTime(parsed->date(), parsed->time());
    }
    return std::nullopt;
}

// Text counts as true only for "true", "1" or "yes", ignoring case and outer spaces. Kinds without
// a case of their own are false.
bool cell_flag(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Bool: return cell.bool_value();
    case CellKind::Int: return cell.int_value() != 0;
    case CellKind::Float: return cell.float_value() != 0.0;
    case CellKind::Text: {
        const QString lower = cell.text_value().trimmed().toLower();
        return lower == u"true" || lower == u"1" || lower == u"yes";
    }
    default: return false;
    }
}

QString stamp_text(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString date_text(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday. Friday 2026-12-25 is day 5, so 1 - 5 moves
// back four days to 2026-12-21; a Sunday moves back six and so closes its week instead of opening
// the next.
QDate monday_of(const QDate& day)
{
    return day.addDays(1 - day.dayOfWeek());
}

// These are parts of stored column names, so they stay fixed English and are never translated. A
// number outside 1 to 7, such as the 0 that an invalid date reports, gives an empty string.
QString weekday_key(int day_of_week)
{
    static const QStringList names = {QStringLiteral("monday"),   QStringLiteral("tuesday"),
                                      QStringLiteral("wednesday"), QStringLiteral("thursday"),
                                      QStringLiteral("friday"),   QStringLiteral("saturday"),
                                      QStringLiteral("sunday")};
    return day_of_week >= 1 && day_of_week <= 7 ? names.at(day_of_week - 1) : QString();
}

// The C locale keeps the name English whatever language the system is set to.
QString english_day_name(const QDate& day)
{
    return QLocale::c().dayName(day.dayOfWeek(), QLocale::LongFormat);
}

QString english_month_name(int month)
{
    return QLocale::c().monthName(month, QLocale::LongFormat);
}

// Gives text such as "Dec 25", with the day always in two digits.
QString short_month_day(const QDate& day)
{
    return QLocale::c().toString(day, QStringLiteral("MMM dd"));
}

// ---- IncomeRecord ----

void IncomeRecord::normalise(const QDateTime& now)
{
    // The date has to be settled before calculate_totals below, because update_status compares it
    // with today.
    if (!date.isValid())
        date = now.date();
    if (!created_at.isValid())
        created_at = now;
    // Set on every call, not only when something changed. Loading also ends in normalise, so a
    // record just read carries the time of reading here.
    updated_at = now;
    calculate_totals(now.date());
}

void IncomeRecord::calculate_totals(const QDate& today)
{
    // Summed in whole paise: amounts that meet the goal exactly read "Completed" and 100 %.
    Paise total = 0;
    // Each amount is converted before adding: 0.1 + 0.2 as doubles is slightly more than 0.3,
    // while 10 + 20 paise is exactly 30 and equals a goal of 0.30.
    for (double value : amounts)
        total += to_paise(value);
    // Must be set before update_status runs, which takes the total from `earned` and not from the
    // amounts.
    earned = from_paise(total);
    progress = percent_of(total, to_paise(goal_inc));
    // Only the part above the goal counts: 620 against a goal of 500 gives 120, and 450 gives 0
    // instead of -50.
    extra = from_paise(std::max<Paise>(0, total - to_paise(goal_inc)));
    update_status(today);
}

void IncomeRecord::update_status(const QDate& today)
{
    const Paise got = to_paise(earned);
    const Paise goal = to_paise(goal_inc);
    // Zero is tested before the goal, so a day with nothing earned and a goal of 0 is pending, not
    // completed. With a goal of 500, earning 320 is in progress, 500 is completed and 620 is
    // exceeded.
    if (got == 0)
        status = text(status::kPending);
    else if (got >= goal)
        status = text(got > goal ? status::kExceeded : status::kCompleted);
    else if (got > 0)
        status = text(status::kInProgress);
    else
        status = text(date < today ? status::kMissed : status::kPending);
}

double IncomeRecord::amount(const QString& source_key) const
{
    // An unknown key reads as 0.0, so a caller cannot tell a misspelt source from one that earned
    // nothing.
    const qsizetype index = source_keys().indexOf(source_key);
    return index < 0 ? 0.0 : amounts[size_t(index)];
}

void IncomeRecord::set_amount(const QString& source_key, double value)
{
    // An unknown key is ignored without any report. A successful change leaves earned, progress,
    // extra and status as they were until calculate_totals or normalise runs.
    const qsizetype index = source_keys().indexOf(source_key);
    if (index >= 0)
        amounts[size_t(index)] = value;
}

// The derived fields go out as they stand, so normalise or calculate_totals must have run after
// the last change to the amounts or the goal.
RowData IncomeRecord::to_dict() const
{
    RowData row;
    row.append({QStringLiteral("id"), id_variant(id)});
    row.append({QStringLiteral("date"), QVariant(date_text(date))});
    for (int i = 0; i < kSourceCount; ++i)
        row.append({source_keys().at(i), QVariant(amounts[size_t(i)])});
    row.append({QStringLiteral("earned"), QVariant(earned)});
    row.append({QStringLiteral("status"), QVariant(status)});
    row.append({QStringLiteral("goal_inc"), QVariant(goal_inc)});
    row.append({QStringLiteral("progress"), QVariant(progress)});
    row.append({QStringLiteral("extra"), QVariant(extra)});
    row.append({QStringLiteral("notes"), QVariant(notes)});
    row.append({QStringLiteral("created_at"), stamp_variant(created_at)});
    row.append({QStringLiteral("updated_at"), stamp_variant(updated_at)});
    return row;
}

namespace {

// The record columns' positions in one table (-1 where absent).
struct RecordColumns {
    // Positions are looked up once for a whole table, which spares a name search per cell and row.
    // They hold only for the table they were taken from.
    int id, date, goal, notes, created;
    std::array<int, kSourceCount> sources{};
    explicit RecordColumns(const Table& t)
        : id(t.column_index(QStringLiteral("id"))), date(t.column_index(QStringLiteral("date"))),
          goal(t.column_index(QStringLiteral("goal_inc"))), notes(t.column_index(QStringLiteral("notes"))),
          created(t.column_index(QStringLiteral("created_at")))
    {
        // Filled in source_keys order, so index i here and index i in IncomeRecord::amounts mean
        // the same source.
        for (int i = 0; i < kSourceCount; ++i)
            sources[size_t(i)] = t.column_index(source_keys().at(i));
    }
};

Cell cell_or_missing(const Table& table, qsizetype row, int column)
{
    return column < 0 ? Cell() : table.cell(row, column);
}

// Reads only what was entered: id, date, amounts, goal, notes and creation time. The stored
// earned, progress, extra and status cells are never looked at; normalise derives them again, so
// editing those cells in the table does not affect the loaded record.
IncomeRecord record_at(const Table& table, qsizetype row, const RecordColumns& c, const QDateTime& now)
{
    IncomeRecord record;
    record.id = cell_id(cell_or_missing(table, row, c.id));
    // An unreadable date stays invalid only until normalise below, which replaces it with the date
    // of `now`.
    record.date = cell_date(cell_or_missing(table, row, c.date)).value_or(QDate());
    // An empty source cell is a source that earned nothing that day.
    for (int i = 0; i < kSourceCount; ++i)
        record.amounts[size_t(i)] = cell_number(cell_or_missing(table, row, c.sources[size_t(i)]));
    record.goal_inc = cell_number(cell_or_missing(table, row, c.goal));
    const Cell notes = cell_or_missing(table, row, c.notes);
    record.notes = notes.is_missing() ? QString() : notes.to_display_text();
    record.created_at = cell_stamp(cell_or_missing(table, row, c.created)).value_or(now);
    record.normalise(now);
    return record;
}

} // namespace

// Looks up all column positions for this one row; use all_from_table when reading many.
IncomeRecord IncomeRecord::from_row(const Table& table, qsizetype row, const QDateTime& now)
{
    return record_at(table, row, RecordColumns(table), now);
}

std::vector<IncomeRecord> IncomeRecord::all_from_table(const Table& table, const QDateTime& now)
{
    // One lookup and one `now` serve all rows, so every status in the result is judged against the
    // same day.
    const RecordColumns columns(table);
    std::vector<IncomeRecord> records;
    records.reserve(size_t(table.row_count()));
    for (qsizetype row = 0; row < table.row_count(); ++row)
        records.push_back(record_at(table, row, columns, now));
    return records;
}

// An empty list means the record passed; both messages can appear together. Zero is accepted for
// the goal and for the amounts. Only this record is examined, so the rule of one record a day has
// to be checked elsewhere.
QStringList IncomeRecord::validate() const
{
    QStringList messages;
    if (goal_inc < 0)
        messages.append(QStringLiteral("Goal amount cannot be negative"));
    if (std::any_of(amounts.begin(), amounts.end(), [](double v) { return v < 0; }))
        messages.append(QStringLiteral("Income amounts cannot be negative"));
    return messages;
}

// ---- GoalSetting ----

RowData GoalSetting::to_dict() const
{
    return {{QStringLiteral("id"), id_variant(id)},
            {QStringLiteral("name"), QVariant(name)},
            {QStringLiteral("period"), QVariant(period)},
            {QStringLiteral("amount"), QVariant(amount)},
            {QStringLiteral("start_date"), QVariant(date_text(start_date))},
            {QStringLiteral("end_date"), QVariant(end_date.isValid() ? date_text(end_date) : QString())},
            {QStringLiteral("is_active"), QVariant(is_active)},
            {QStringLiteral("description"), QVariant(description)},
            {QStringLiteral("created_at"), stamp_variant(created_at)}};
}

GoalSetting GoalSetting::from_row(const Table& table, qsizetype row, const QDateTime& now)
{
    GoalSetting goal;
    goal.id = cell_id(cell_at(table, row, QStringLiteral("id")));
    goal.name = cell_at(table, row, QStringLiteral("name")).to_display_text();
    goal.period = cell_at(table, row, QStringLiteral("period")).to_display_text();
    goal.amount = cell_number(cell_at(table, row, QStringLiteral("amount")));
    // The two dates fall back differently: a missing start becomes today, while a missing end
    // stays invalid, so a goal without an end can still be recognised.
    goal.start_date = cell_date(cell_at(table, row, QStringLiteral("start_date"))).value_or(now.date());
    goal.end_date = cell_date(cell_at(table, row, QStringLiteral("end_date"))).value_or(QDate());
    goal.is_active = cell_flag(cell_at(table, row, QStringLiteral("is_active")));
    goal.description = cell_at(table, row, QStringLiteral("description")).to_display_text();
    goal.created_at = cell_stamp(cell_at(table, row, QStringLiteral("created_at"))).value_or(now);
    return goal;
}

// ---- WeeklyGoalTarget ----

void WeeklyGoalTarget::normalise(const QDateTime& now)
{
    // Only a missing week start is filled in. One that was given is kept even if it is not a
    // Monday.
    if (!week_start.isValid())
        week_start = monday_of(now.date());
    if (!created_at.isValid())
        created_at = now;
    // Cleared first so that repeated calls do not add the week onto itself. The total always
    // follows the seven day targets, and a weekly_target stored in the table is not read.
    weekly_target = 0.0;
    for (double value : day_targets)
        weekly_target += value;
}

double WeeklyGoalTarget::get_target_for_date(const QDate& day) const
{
    // The check guards the index: an invalid date has day 0, which would give -1, so it takes
    // Monday's target instead. Saturday is day 6 and reads index 5. Whether the date lies in this
    // target's week is not tested.
    return day.isValid() ? day_targets[size_t(day.dayOfWeek() - 1)] : day_targets[0];
}

RowData WeeklyGoalTarget::to_dict() const
{
    RowData row = {{QStringLiteral("id"), id_variant(id)},
                   {QStringLiteral("week_start"), QVariant(date_text(week_start))}};
    for (int day = 1; day <= 7; ++day)
        row.append({weekday_key(day) + QStringLiteral("_target"), QVariant(day_targets[size_t(day - 1)])});
    row.append({QStringLiteral("weekly_target"), QVariant(weekly_target)});
    row.append({QStringLiteral("is_active"), QVariant(is_active)});
    row.append({QStringLiteral("created_at"), stamp_variant(created_at)});
    return row;
}

WeeklyGoalTarget WeeklyGoalTarget::from_row(const Table& table, qsizetype row, const QDateTime& now)
{
    WeeklyGoalTarget target;
    target.id = cell_id(cell_at(table, row, QStringLiteral("id")));
    target.week_start = cell_date(cell_at(table, row, QStringLiteral("week_start"))).value_or(QDate());
    for (int day = 1; day <= 7; ++day) {
        double& value = target.day_targets[size_t(day - 1)];
        // `value` still holds the target's initial figure for that weekday and is passed as its
        // own fallback, so a blank or absent cell leaves that default in place.
        value = cell_number(cell_at(table, row, weekday_key(day) + QStringLiteral("_target")), value);
    }
    target.is_active = cell_flag(cell_at(table, row, QStringLiteral("is_active")));
    target.created_at = cell_stamp(cell_at(table, row, QStringLiteral("created_at"))).value_or(now);
    // Comes last because the weekly total needs all seven day targets read.
    target.normalise(now);
    return target;
}

// ---- BaseIncomeSettings ----

double BaseIncomeSettings::get_base_for_date(const QDate& day) const
{
    // An invalid date reports day 0 and therefore falls to the weekday base.
    switch (day.dayOfWeek()) {
    case Qt::Saturday: return saturday_base;
    case Qt::Sunday: return sunday_base;
    default: return weekday_base;
    }
}

RowData BaseIncomeSettings::to_dict() const
{
    return {{QStringLiteral("id"), id_variant(id)},
            {QStringLiteral("weekday_base"), QVariant(weekday_base)},
            {QStringLiteral("saturday_base"), QVariant(saturday_base)},
            {QStringLiteral("sunday_base"), QVariant(sunday_base)},
            {QStringLiteral("is_active"), QVariant(is_active)},
            {QStringLiteral("created_at"), stamp_variant(created_at)},
            {QStringLiteral("updated_at"), stamp_variant(updated_at)}};
}

BaseIncomeSettings BaseIncomeSettings::from_row(const Table& table, qsizetype row, const QDateTime& now)
{
    BaseIncomeSettings settings;
    settings.id = cell_id(cell_at(table, row, QStringLiteral("id")));
    // The fallbacks of 500, 700 and 1000 apply per cell, when it is blank or not a finite number.
    // A base deliberately stored as 0 stays 0.
    settings.weekday_base = cell_number(cell_at(table, row, QStringLiteral("weekday_base")), 500.0);
    settings.saturday_base = cell_number(cell_at(table, row, QStringLiteral("saturday_base")), 700.0);
    settings.sunday_base = cell_number(cell_at(table, row, QStringLiteral("sunday_base")), 1000.0);
    settings.is_active = cell_flag(cell_at(table, row, QStringLiteral("is_active")));
    settings.created_at = cell_stamp(cell_at(table, row, QStringLiteral("created_at"))).value_or(now);
    settings.updated_at = cell_stamp(cell_at(table, row, QStringLiteral("updated_at"))).value_or(now);
    return settings;
}

} // namespace kestrova::income
