/*
 * Keeps income records, goals, weekly targets and base income settings as CSV tables in the data
 * manager, and works out daily goals and bonuses from them. Records and base settings are read
 * through two caches of limited life, which are dropped after a successful change to their data.
 * cache_epoch_ rises whenever a cache is filled, dropped or taken over, so take_caches_from() can
 * tell whether a copy's caches are still current. A day's goal is its base income, and what is
 * earned above it is bonus; amounts are compared and summed as Paise.
 */
#include "modules/income/models/income_data_model.h"

#include "core/base/paise.h"
#include "core/store/data_manager.h"
#include "core/store/default_rows.h"
#include "core/store/row_ids.h"

#include <QLoggingCategory>
#include <QObject>

#include <algorithm>
#include <exception>

namespace kestrova::income {

Q_LOGGING_CATEGORY(lcIncomeModel, "src.modules.income.models.income_data_model.IncomeDataModel")

namespace {

const QString kModule = QStringLiteral("income");
const QString kRecordsFile = QStringLiteral("income_records.csv");
const QString kGoalsFile = QStringLiteral("goal_settings.csv");
const QString kWeeklyFile = QStringLiteral("weekly_targets.csv");
const QString kBaseFile = QStringLiteral("base_income_settings.csv");

// The limit itself is already too old: with a lifetime of 5000 ms an age of 4999 passes and 5000
// does not. A negative age, after the clock was set back, also fails, so a stamp in the future
// cannot keep a cache alive.
bool younger_than(const QDateTime& since, const QDateTime& now, qint64 lifetime_ms)
{
    if (!since.isValid())
        return false;
    const qint64 age = since.msecsTo(now);
    return age >= 0 && age < lifetime_ms;
}

// Rejected input is announced through the data manager's own error signal, so whoever listens for
// storage errors hears of it as well.
void report_validation(DataManager* store, const QStringList& messages)
{
    emit store->error_occurred(QStringLiteral("Validation errors: ") + messages.join(QStringLiteral(", ")));
}

} // namespace

// The message is the result: an empty one means the table was written. `error` may be null;
// otherwise it is overwritten on success too, which clears an older message.
bool write_table_checked(DataManager* data_manager, const QString& module, const QString& filename,
                         const Table& table, QString* error)
{
    const QString failure = data_manager->write_csv_checked(module, filename, table);
    if (error)
        *error = failure;
    return failure.isEmpty();
}

// The manager is used right here and kept as a plain pointer, so it must not be null and has to
// outlive the model.
IncomeDataModel::IncomeDataModel(DataManager* data_manager, Clock clock)
    : data_manager_(data_manager), clock_(std::move(clock))
{
    seed_default_goal();
}

void IncomeDataModel::set_clock(Clock clock)
{
    clock_ = std::move(clock);
}

QDateTime IncomeDataModel::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void IncomeDataModel::seed_default_goal()
{
    GoalSetting goal;
    goal.name = QStringLiteral("Default Daily Goal");
    goal.period = QStringLiteral("Daily");
    goal.amount = 1000.0;
    goal.start_date = today();
    goal.description = QStringLiteral("Default daily income goal");
    // The same id and creation stamp on every installation: the account's default goal and this one are one row.
    goal.created_at = default_rows::stamp_for(goal.name + u'/' + goal.period);
    // The function captures the manager and the goal by value, not the model, so it does not
    // depend on the model still existing when it runs.
    data_manager_->seed_default(kModule, kGoalsFile, [store = data_manager_, goal] {
        Table table(goal_setting_columns());
        // Cells meet their columns by position alone, so a change to the order or number of
        // goal_setting_columns() needs the same change here.
        std::vector<Cell> cells = {Cell(std::int64_t(1)),
                                   Cell(goal.name),
                                   Cell(goal.period),
                                   Cell(goal.amount),
                                   Cell(date_text(goal.start_date)),
                                   Cell(QString()),
                                   Cell(true),
                                   Cell(goal.description),
                                   Cell(goal.created_at)};
        table.append_row(cells);
        store->write_csv(kModule, kGoalsFile, table);
    });
}

// ---- records ----

const Table& IncomeDataModel::get_all_income_records()
{
    const QDateTime current = now();
    if (records_cache_ && younger_than(records_cached_at_, current, kRecordCacheMs))
        return *records_cache_;
    records_cache_ = data_manager_->read_csv(kModule, kRecordsFile, income_record_columns());
    // The stamp is the time from before the read, so the time spent reading counts towards the
    // age.
    records_cached_at_ = current;
    ++cache_epoch_;
    // The reference points into the cache. The next reload or invalidate_caches() changes or
    // removes what it refers to, so callers should not hold it across a write.
    return *records_cache_;
}

// The epoch rises even when both caches were empty, so a copy made before this call can no longer
// hand its caches back.
void IncomeDataModel::invalidate_caches()
{
    records_cache_.reset();
    records_cached_at_ = {};
    base_cache_.reset();
    base_cached_at_ = {};
    ++cache_epoch_;
}

// Takes over what a copy of this model has read. `epoch_at_copy` is cache_epoch_ at the time of
// copying; a different value now means that a cache here has changed since, and the copy may hold
// older data. Copied at epoch 7, with a record added afterwards, the model stands at 8 or more and
// ignores the copy. A copy working on another data manager is ignored too.
void IncomeDataModel::take_caches_from(IncomeDataModel&& copy, std::uint64_t epoch_at_copy)
{
    if (cache_epoch_ != epoch_at_copy || copy.data_manager_ != data_manager_)
        return;
    records_cache_ = std::move(copy.records_cache_);
    records_cached_at_ = copy.records_cached_at_;
    base_cache_ = std::move(copy.base_cache_);
    base_cached_at_ = copy.base_cached_at_;
    ++cache_epoch_;
}

bool IncomeDataModel::add_income_record(const IncomeRecord& record)
{
    if (const QStringList messages = record.validate(); !messages.isEmpty()) {
        report_validation(data_manager_, messages);
        return false;
    }
    // A day holds one record at most when added this way; a second one is refused with a message
    // that points to editing.
    if (record_id_on_date(record.date)) {
        report_validation(data_manager_, {duplicate_day_message(record.date)});
        return false;
    }
    const bool ok = data_manager_->append_row(kModule, kRecordsFile, record.to_dict(), income_record_columns());
    if (ok)
        invalidate_caches();
    return ok;
}

bool IncomeDataModel::update_income_record(std::int64_t record_id, const IncomeRecord& record)
{
    if (const QStringList messages = record.validate(); !messages.isEmpty()) {
        report_validation(data_manager_, messages);
        return false;
    }
    // The record's own id is left out of the search, or saving it with its date unchanged would
    // clash with itself. Record 4 may be saved again on its own day, but moving record 5 to that
    // day is refused.
    if (record_id_on_date(record.date, record_id)) {
        report_validation(data_manager_, {duplicate_day_message(record.date)});
        return false;
    }
    RowData values = record.to_dict();
    // A record built without an id takes the id of the row it replaces, so the update does not
    // leave the row without one. An id set in the record wins.
    for (auto& entry : values) {
        if (entry.first == u"id")
            entry.second = record.id ? QVariant(qlonglong(*record.id)) : QVariant(qlonglong(record_id));
    }
    const bool ok = data_manager_->update_row(kModule, kRecordsFile, QVariant(qlonglong(record_id)), values);
    if (ok)
        invalidate_caches();
    return ok;
}

bool IncomeDataModel::delete_income_record(std::int64_t record_id)
{
    const bool ok = data_manager_->delete_row(kModule, kRecordsFile, QVariant(qlonglong(record_id)));
    if (ok)
        invalidate_caches();
    return ok;
}

std::optional<IncomeRecord> IncomeDataModel::get_income_record_by_id(std::int64_t record_id)
{
    const Table& records = get_all_income_records();
    const int id_column = records.column_index(QStringLiteral("id"));
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        if (cell_id(records.cell(row, id_column)) == record_id)
            return IncomeRecord::from_row(records, row, now());
    }
    return std::nullopt;
}

std::optional<IncomeRecord> IncomeDataModel::get_income_record_by_date(const QDate& day)
{
    const Table& records = get_all_income_records();
    const int date_column = records.column_index(QStringLiteral("date"));
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        if (cell_date(records.cell(row, date_column)) == day)
            return IncomeRecord::from_row(records, row, now());
    }
    return std::nullopt;
}

// Nothing is stored here: when today has no record, the new one exists in memory until the caller
// passes it to add_income_record().
IncomeRecord IncomeDataModel::get_or_create_today_record()
{
    if (auto record = get_income_record_by_date(today()))
        return *record;
    IncomeRecord record;
    record.date = today();
    record.goal_inc = get_current_daily_goal();
    record.normalise(now());
    return record;
}

// Finds the first record on the day whose id is not `except`. A row with an unreadable id yields 0
// rather than nullopt, so its day still counts as taken.
std::optional<std::int64_t> IncomeDataModel::record_id_on_date(const QDate& day, std::optional<std::int64_t> except)
{
    const Table& records = get_all_income_records();
    const int date_column = records.column_index(QStringLiteral("date"));
    const int id_column = records.column_index(QStringLiteral("id"));
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        if (cell_date(records.cell(row, date_column)) != day)
            continue;
        const std::optional<std::int64_t> id = cell_id(records.cell(row, id_column));
        if (!except || id != except)
            return id.value_or(0);
    }
    return std::nullopt;
}

QString IncomeDataModel::duplicate_day_message(const QDate& day)
{
    return QStringLiteral("An income record for %1 already exists; edit that record instead.").arg(date_text(day));
}

Table IncomeDataModel::get_income_records_by_date_range(const QDate& start, const QDate& end)
{
    const Table& records = get_all_income_records();
    if (!records.has_rows())
        return records;
    const int date_column = records.column_index(QStringLiteral("date"));
    // Both ends belong to the range. Rows without a readable date are left out, and a start after
    // the end matches nothing.
    return records.filter([&](const Table& table, qsizetype row) {
        const auto day = cell_date(table.cell(row, date_column));
        return day && *day >= start && *day <= end;
    });
}

// ---- goals ----

Table IncomeDataModel::get_all_goals()
{
    return data_manager_->read_csv(kModule, kGoalsFile, goal_setting_columns());
}

double IncomeDataModel::get_current_monthly_goal()
{
    const Table goals = get_all_goals();
    const int period = goals.column_index(QStringLiteral("period"));
    const int active = goals.column_index(QStringLiteral("is_active"));
    const int amount = goals.column_index(QStringLiteral("amount"));
    // Searched from the last row up, so of several active monthly goals the one lowest in the
    // table wins. Without one, the fixed amount below is returned and no goal is stored.
    for (qsizetype row = goals.row_count() - 1; row >= 0; --row) {
        if (cell_flag(goals.cell(row, active)) && goals.cell(row, period).to_display_text() == u"Monthly")
            return cell_number(goals.cell(row, amount));
    }
    return 30000.0;
}

// The goal of a day comes from the base income settings; neither the goals table nor the weekly
// targets have a say in it.
double IncomeDataModel::get_day_goal(const QDate& day)
{
    return get_base_income_for_date(day);
}

double IncomeDataModel::get_current_daily_goal()
{
    return get_day_goal(today());
}

// ---- weekly targets ----

Table IncomeDataModel::get_weekly_targets()
{
    return data_manager_->read_csv(kModule, kWeeklyFile, weekly_target_columns());
}

bool IncomeDataModel::add_weekly_target(const WeeklyGoalTarget& target)
{
    return data_manager_->append_row(kModule, kWeeklyFile, target.to_dict(), weekly_target_columns());
}

// The week is compared as text, so week_start has to be stored in the form date_text() gives, and
// `monday` must be the first day of the week. The search runs upwards, so the lowest active row
// wins.
IncomeDataModel::WeekRow IncomeDataModel::active_week_row(const Table& targets, const QDate& monday,
                                                          const QDateTime& now)
{
    const QString wanted = date_text(monday);
    const int week = targets.column_index(QStringLiteral("week_start"));
    const int active = targets.column_index(QStringLiteral("is_active"));
    for (qsizetype row = targets.row_count() - 1; row >= 0; --row) {
        if (targets.cell(row, week).to_display_text() == wanted && cell_flag(targets.cell(row, active)))
            return {true, WeeklyGoalTarget::from_row(targets, row, now)};
    }
    return {};
}

// This getter can write: if the current week has no active row, it stores a new target. The time
// is taken once, so the Monday and the stamps agree even when the call runs across midnight.
WeeklyGoalTarget IncomeDataModel::get_current_weekly_target()
{
    const QDateTime current = now();
    const QDate monday = monday_of(current.date());
    if (WeekRow found = active_week_row(get_weekly_targets(), monday, current); found.found)
        return found.target;
    WeeklyGoalTarget target;
    target.week_start = monday;
    target.normalise(current);
    // A failed save is logged and the caller still gets the target. The next call finds no row and
    // tries again.
    if (!add_weekly_target(target))
        qCWarning(lcIncomeModel).noquote() << QStringLiteral("⚠️ Could not store the weekly targets of ")
                                                  + date_text(monday);
    return target;
}

double IncomeDataModel::get_daily_target_for_date(const QDate& day)
{
    return get_current_weekly_target().get_target_for_date(day);
}

// ---- base income ----

BaseIncomeSettings IncomeDataModel::get_current_base_income_settings()
{
    const QDateTime current = now();
    if (base_cache_ && younger_than(base_cached_at_, current, kBaseCacheMs))
        return *base_cache_;
    // These values stay in force when no row is active.
    BaseIncomeSettings settings;
    settings.created_at = settings.updated_at = current;
    const Table table = data_manager_->read_csv(kModule, kBaseFile, base_income_columns());
    const int active = table.column_index(QStringLiteral("is_active"));
    // The lowest active row wins, as with the monthly goal.
    for (qsizetype row = table.row_count() - 1; row >= 0; --row) {
        if (cell_flag(table.cell(row, active))) {
            settings = BaseIncomeSettings::from_row(table, row, current);
            break;
        }
    }
    // The defaults are cached like stored settings, so a table without an active row is not read
    // again on each call.
    base_cache_ = settings;
    base_cached_at_ = current;
    ++cache_epoch_;
    return settings;
}

bool IncomeDataModel::update_base_income_settings(BaseIncomeSettings settings)
{
    // One whole-table write: the old rows turn inactive in the same write that
    // adds the new row, so a failed save leaves the previous settings in force.
    QString read_error;
    // read_csv() returns a table and no error, so the manager's error signal is watched during
    // this one read. Going on after a failed read could write the table back without its old rows.
    QObject listener;
    QObject::connect(data_manager_, &DataManager::error_occurred, &listener,
                     [&read_error](const QString& message) { read_error = message; });
    Table table = data_manager_->read_csv(kModule, kBaseFile, base_income_columns());
    // Disconnected before the write, whose failure comes back through write_table_checked()
    // instead.
    QObject::disconnect(data_manager_, nullptr, &listener, nullptr);
    if (!read_error.isEmpty()) {
        qCCritical(lcIncomeModel).noquote() << QStringLiteral("Error updating base income settings: ") + read_error;
        return false;
    }
    // put() below looks columns up by name and has to find them, so a table stored without some of
    // them gets them first.
    for (const QString& column : base_income_columns()) {
        if (!table.has_column(column))
            table.add_column(column);
    }
    const int active = table.column_index(QStringLiteral("is_active"));
    for (qsizetype row = 0; row < table.row_count(); ++row)
        table.set_cell(row, active, Cell(false));

    const QDateTime current = now();
    settings.is_active = true;
    settings.updated_at = current;
    // A creation time that came with the settings is kept, while updated_at is set anew at each
    // save.
    if (!settings.created_at.isValid())
        settings.created_at = current;
    if (!settings.id)
        settings.id = row_ids::next_id(table);
    // Sized by the table and not by the known columns, so further columns in the file survive and
    // get an empty cell in the new row.
    std::vector<Cell> cells(size_t(table.column_count()));
    auto put = [&](const QString& column, const Cell& value) { cells[size_t(table.column_index(column))] = value; };
    put(QStringLiteral("id"), Cell(*settings.id));
    put(QStringLiteral("weekday_base"), Cell(settings.weekday_base));
    put(QStringLiteral("saturday_base"), Cell(settings.saturday_base));
    put(QStringLiteral("sunday_base"), Cell(settings.sunday_base));
    put(QStringLiteral("is_active"), Cell(true));
    put(QStringLiteral("created_at"), Cell(settings.created_at));
    put(QStringLiteral("updated_at"), Cell(settings.updated_at));
    table.append_row(cells);

    QString error;
    if (!write_table_checked(data_manager_, kModule, kBaseFile, table, &error)) {
        qCCritical(lcIncomeModel).noquote() << QStringLiteral("Error updating base income settings: ") + error;
        return false;
    }
    // Reached after a successful write only. The records cache can stay, since the records did not
    // change.
    invalidate_base_income_cache();
    return true;
}

void IncomeDataModel::invalidate_base_income_cache()
{
    base_cache_.reset();
    base_cached_at_ = {};
    ++cache_epoch_;
    qCInfo(lcIncomeModel).noquote() << QStringLiteral("Base income settings cache invalidated");
}

double IncomeDataModel::get_base_income_for_date(const QDate& day)
{
    return get_current_base_income_settings().get_base_for_date(day);
}

// Splits the earnings at the day's base. Against a base of 800, earning 1000 gives 800 achieved
// and a bonus of 200; earning 500 gives 500 achieved and no bonus. The percentage compares the
// achieved part, not all earnings, with the base.
BonusBreakdown IncomeDataModel::calculate_bonus_income(const QDate& day, double actual_earned)
{
    const Paise base = to_paise(get_base_income_for_date(day));
    const Paise earned = to_paise(actual_earned);
    const Paise achieved = std::min(earned, base);
    BonusBreakdown result;
    result.base_target = from_paise(base);
    result.actual_earned = actual_earned;
    result.bonus_amount = from_paise(std::max<Paise>(0, earned - base));
    result.base_achieved = from_paise(achieved);
    result.base_percentage = percent_of(achieved, base);
    return result;
}

std::vector<DayBonus> IncomeDataModel::get_daily_base_vs_bonus(const QDate& first, const QDate& last)
{
    // A day is one figure however many records it holds, and is measured once against its goal.
    QHash<QDate, Paise> earned_by_day;
    const Table records = get_income_records_by_date_range(first, last);
    const int date_column = records.column_index(QStringLiteral("date"));
    const int earned_column = records.column_index(QStringLiteral("earned"));
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        if (const auto day = cell_date(records.cell(row, date_column)))
            earned_by_day[*day] += to_paise(cell_number(records.cell(row, earned_column)));
    }
    // Fetched once for the whole range, so the settings now in force also measure past days.
    const BaseIncomeSettings base = get_current_base_income_settings();
    std::vector<DayBonus> days;
    // Both ends count: Monday to Sunday is 6 + 1 = 7 days. A reversed range can go below zero and
    // is raised to 0 before the cast to an unsigned size; the loop then does not run.
    days.reserve(size_t(std::max<qint64>(0, first.daysTo(last) + 1)));
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const Paise target = to_paise(base.get_base_for_date(day));
        // A day without records still gets an entry, with 0 earned against its full target.
        const Paise earned = earned_by_day.value(day, 0);
        const Paise achieved = std::min(earned, target);
        DayBonus entry;
        entry.date = day;
        entry.day_name = english_day_name(day);
        entry.base_target = from_paise(target);
        entry.actual_earned = from_paise(earned);
        entry.base_achieved = from_paise(achieved);
        entry.bonus_amount = from_paise(std::max<Paise>(0, earned - target));
        entry.base_percentage = percent_of(achieved, target);
        days.push_back(entry);
    }
    return days;
}

WeeklyBonusSummary IncomeDataModel::get_weekly_base_vs_bonus_summary(std::optional<QDate> start_date)
{
    WeeklyBonusSummary summary;
    summary.start_date = start_date.value_or(monday_of(today()));
    // A given start date is used as it is, without moving it to a Monday, so the summary covers
    // the seven days from there.
    summary.end_date = summary.start_date.addDays(6);
    summary.daily_breakdown = get_daily_base_vs_bonus(summary.start_date, summary.end_date);
    Paise target = 0, achieved = 0, bonus = 0, earned = 0;
    // The parts are summed from the daily figures, so a strong day does not make up for a weak
    // one. With a base of 800, days of 1000 and 600 give 1400 achieved and a bonus of 200,
    // although the 1600 earned equals the total target.
    for (const DayBonus& day : summary.daily_breakdown) {
        target += to_paise(day.base_target);
        achieved += to_paise(day.base_achieved);
        bonus += to_paise(day.bonus_amount);
        earned += to_paise(day.actual_earned);
    }
    summary.total_base_target = from_paise(target);
    summary.total_base_achieved = from_paise(achieved);
    summary.total_bonus = from_paise(bonus);
    summary.total_earned = from_paise(earned);
    return summary;
}

} // namespace kestrova::income
