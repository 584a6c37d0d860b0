/*
 * Keeps habit definitions and daily completion records as two CSV tables behind DataManager, and
 * works out a day's record list, streaks and completion rates from them. Nothing is cached in the
 * model: reads go to the store on each call, and changes that depend on what was read hold a
 * StoreLock from the read to the write. The constructor seeds the defaults, numbers records that
 * lack an id, then relinks records whose habit moved. For statistics, index_records turns the
 * records table into parallel arrays that the streaks and the summary share, so one read serves a
 * whole day view.
 */
#include "modules/habits/models/habit_data_model.h"

#include "core/store/data_manager.h"
#include "core/store/default_rows.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <map>

Q_LOGGING_CATEGORY(lcHabitModel, "src.modules.habits.models.HabitDataModel")

namespace kestrova::habits {

const QString HabitDataModel::kModule = QStringLiteral("habits");
const QString HabitDataModel::kDefinitionsFile = QStringLiteral("habit_definitions.csv");
const QString HabitDataModel::kRecordsFile = QStringLiteral("habit_records.csv");

namespace {

// A record's id is usable when it is a whole number; "nan" and blanks are not.
bool id_missing(const Cell& cell)
{
    return !cell_whole(cell).has_value();
}

// Runs a store write and tells whether it reported a failure.
bool write_succeeded(DataManager* store, const std::function<void()>& write)
{
    // The failure arrives through the error_occurred signal, not a return value, so any error the
    // store reports while the write runs counts as a failure of this write.
    bool failed = false;
    // Declared after the flag, so it is destroyed first; its destruction ends the connection, and
    // the lambda can't touch the flag once this function has returned.
    QObject guard;
    QObject::connect(store, &DataManager::error_occurred, &guard, [&failed](const QString&) { failed = true; });
    write();
    return !failed;
}

} // namespace

HabitDataModel::HabitDataModel(DataManager* data_manager, Clock clock)
    : data_manager_(data_manager)
    , clock_(std::move(clock))
{
    // The pointer is kept but not owned: the store has to outlive the model. Refusing null here
    // lets the other methods use it without a check.
    if (!data_manager_)
        throw std::invalid_argument("HabitDataModel needs a data store");
    // The twelve defaults are the same rows on every installation, and wait
    // for the account's own list like every default file.
    data_manager_->seed_default(kModule, kDefinitionsFile, [store = data_manager_, stamp = now()] {
        // The lambda holds the store pointer and the time by value and does not capture this, so
        // it doesn't depend on the model still existing when it runs.
        Table table(HabitDefinition::columns());
        for (const HabitDefinition& habit : default_habits(stamp)) {
            // The stored creation stamp is made from the habit's name, as in "habit/Reading", and
            // not from the clock, so the rows come out the same wherever they are written.
            // Renaming a default changes the text its stamp is made from.
            const QString created = default_rows::stamp_text(QStringLiteral("habit/") + habit.name);
            table.append_row({Cell(std::int64_t(*habit.id)), Cell(habit.name), Cell(habit.description), Cell(habit.category),
                              Cell(habit.frequency), Cell(habit.target_count), Cell(habit.is_active),
                              Cell(habit.color), Cell(habit.icon), Cell(created)});
        }
        // These positions are the id, the target count and the active flag in the append_row order
        // above; a change to that order has to be made here too.
        for (const int column : {0, 5, 6})
            table.set_column_kind_inferred(column);
        store->write_csv(kModule, kDefinitionsFile, table);
        qCInfo(lcHabitModel).noquote() << QStringLiteral("Created default habit definitions");
    });
    // Ids are repaired before the relinking, because relinking addresses records by their id and
    // passes over those without one.
    repair_invalid_record_ids();
    relink_moved_habit_records();
}

QDateTime HabitDataModel::now() const
{
    // An empty clock means system time. The rest of the model takes the time from here, so a
    // supplied clock also decides what counts as today for streaks and summaries.
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

QList<HabitDefinition> HabitDataModel::default_habits(const QDateTime& now)
{
    struct Default {
        const char16_t* name;
        const char16_t* description;
        const char16_t* category;
        const char16_t* icon;
        const char16_t* color;
    };
    // The position in this list decides the id: the first entry gets 1 and the last 12. Inserting
    // or reordering entries shifts the ids that records refer to, while appending leaves them
    // alone. Icon comes before color here, the reverse of the column order in the seeded table.
    static const Default defaults[] = {
        {u"Face wash (Morning)", u"Morning face wash routine", u"Personal Care", u"🧴", u"#4CAF50"},
        {u"Face wash (Night)", u"Night face wash routine", u"Personal Care", u"🌙", u"#2196F3"},
        {u"Serum Application", u"Apply facial serum", u"Personal Care", u"💧", u"#FF9800"},
        {u"Sunscreen Application", u"Apply sunscreen protection", u"Personal Care", u"☀️", u"#FFC107"},
        {u"Study Session", u"Dedicated study time", u"Learning & Development", u"📚", u"#9C27B0"},
        {u"Project Work", u"Work on personal projects", u"Productivity", u"💻", u"#607D8B"},
        {u"Aptitude Practice", u"Practice aptitude questions", u"Learning & Development", u"🧮", u"#795548"},
        {u"Handwriting Practice", u"Improve handwriting skills", u"Learning & Development", u"✍️", u"#E91E63"},
        {u"Record Updates", u"Update personal records and logs", u"Productivity", u"📝", u"#3F51B5"},
        {u"Exercise", u"Physical exercise or workout", u"Fitness", u"💪", u"#F44336"},
        {u"Reading", u"Read books or articles", u"Learning & Development", u"📖", u"#009688"},
        {u"Meditation", u"Mindfulness and meditation practice", u"Mindfulness", u"🧘", u"#8BC34A"},
    };
    QList<HabitDefinition> habits;
    qint64 id = 1;
    for (const Default& d : defaults) {
        // Frequency, target count and the active flag are not set here, so they keep the initial
        // values of HabitDefinition.
        HabitDefinition habit;
        habit.id = id++;
        habit.name = QString::fromUtf16(d.name);
        habit.description = QString::fromUtf16(d.description);
        habit.category = QString::fromUtf16(d.category);
        habit.icon = QString::fromUtf16(d.icon);
        habit.color = QString::fromUtf16(d.color);
        habit.created_at = now;
        habits.append(habit);
    }
    return habits;
}

Table HabitDataModel::get_all_habits() const
{
    return data_manager_->read_csv(kModule, kDefinitionsFile, HabitDefinition::columns());
}

Table HabitDataModel::get_active_habits() const
{
    const Table all = get_all_habits();
    const int column = all.column_index(QStringLiteral("is_active"));
    return all.filter([column](const Table& t, qsizetype row) { return cell_flag(t.cell(row, column)); });
}

bool HabitDataModel::add_habit(const HabitDefinition& habit) const
{
    HabitDefinition added = habit;
    added.id.reset(); // the store gives the next id
    // A creation time given by the caller is kept; an invalid one becomes the current time.
    if (!added.created_at.isValid())
        added.created_at = now();
    return data_manager_->append_row(kModule, kDefinitionsFile, added.to_dict(), HabitDefinition::columns());
}

bool HabitDataModel::update_habit(qint64 habit_id, const HabitDefinition& habit) const
{
    HabitDefinition updated = habit;
    // The argument decides which habit is changed, whatever id the passed definition carries.
    updated.id = habit_id;
    if (!updated.created_at.isValid())
        updated.created_at = now();
    // Held over both writes, so others taking the lock don't see the new name in one file and the
    // old one in the other. The definition goes first: if that fails, the records are left
    // untouched.
    const DataManager::StoreLock lock(*data_manager_);
    if (!data_manager_->update_row(kModule, kDefinitionsFile, QVariant(qlonglong(habit_id)), updated.to_dict()))
        return false;
    return rename_records(habit_id, updated.name);
}

// Expects the caller to hold the store lock, since it reads the whole records table and writes it
// back. Keeping the names in step also matters to relink_moved_habit_records, which takes a
// differing name as a sign that the record belongs to another habit.
bool HabitDataModel::rename_records(qint64 habit_id, const QString& name) const
{
    // Records carry the habit's name too: renamed with it, the history stays one habit.
    Table records = get_all_records();
    const int habit_column = records.column_index(QStringLiteral("habit_id"));
    const int name_column = records.column_index(QStringLiteral("habit_name"));
    bool changed = false;
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        // An unreadable habit id is an empty optional and equals no number, so such rows are left
        // alone. Rows that already carry the name are passed over, so saving a habit without
        // renaming it doesn't rewrite the records file.
        if (cell_whole(records.cell(row, habit_column)) != habit_id || cell_text(records.cell(row, name_column)) == name)
            continue;
        records.set_cell(row, name_column, Cell(name));
        changed = true;
    }
    if (!changed)
        return true;
    // The checked write returns an error text; empty means success.
    if (!data_manager_->write_csv_checked(kModule, kRecordsFile, records).isEmpty()) {
        qCCritical(lcHabitModel).noquote()
            << QStringLiteral("Error renaming the records of habit %1 to %2").arg(habit_id).arg(name);
        return false;
    }
    return true;
}

bool HabitDataModel::delete_habit(qint64 habit_id) const
{
    // The lock covers the read, the removal and both writes, so a record saved through this model
    // in the meantime can't be lost when the table is written back.
    const DataManager::StoreLock lock(*data_manager_);
    Table records = get_all_records();
    const int column = records.column_index(QStringLiteral("habit_id"));
    const qsizetype before = records.row_count();
    records.remove_rows([&](qsizetype row) { return cell_whole(records.cell(row, column)) == habit_id; });
    // A habit that has no records goes straight to the removal of its definition, without a write
    // of the records file.
    if (records.row_count() != before) {
        const bool written = write_succeeded(
            data_manager_, [&] { data_manager_->write_csv(kModule, kRecordsFile, records); });
        if (!written) {
            // The definition stays, so the habit and its records are kept together.
            qCCritical(lcHabitModel).noquote()
                << QStringLiteral("Error deleting records of habit %1; the habit is kept").arg(habit_id);
            return false;
        }
    }
    return data_manager_->delete_row(kModule, kDefinitionsFile, QVariant(qlonglong(habit_id)));
}

Table HabitDataModel::get_all_records() const
{
    return data_manager_->read_csv(kModule, kRecordsFile, HabitRecord::columns());
}

Table HabitDataModel::get_records_by_date(const QDate& date) const
{
    const Table all = get_all_records();
    const int column = all.column_index(QStringLiteral("date"));
    // A cell without a readable day gives an empty optional, which matches no date, not even an
    // invalid one.
    return all.filter([&](const Table& t, qsizetype row) { return cell_day(t.cell(row, column)) == date; });
}

// Gives one entry per habit with a usable id, in the order of the habits table: the stored record
// if the day has one, else a fresh one. Fresh records exist in the returned list but are not
// written here; they reach the file through save_habit_record.
QList<HabitRecord> HabitDataModel::daily_records(const Table& habits, const Table& records, const QDate& date) const
{
    QList<HabitRecord> result;
    if (!habits.has_rows()) {
        qCInfo(lcHabitModel).noquote()
            << QStringLiteral("No active habits found for date ") + date.toString(QStringLiteral("yyyy-MM-dd"));
        return result;
    }
    const QDateTime stamp = now();
    // The day's first record of each habit.
    const int date_column = records.column_index(QStringLiteral("date"));
    const int habit_column = records.column_index(QStringLiteral("habit_id"));
    // Maps a habit id to its first row of the day; later duplicates are ignored. With rows 3 and 7
    // both for habit 5, row 3 is shown, which is also the row save_habit_record looks at first, so
    // what is displayed and what is updated agree.
    QHash<qint64, qsizetype> first_of_day;
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        if (cell_day(records.cell(row, date_column)) != date)
            continue;
        if (const auto habit_id = cell_whole(records.cell(row, habit_column)); habit_id && !first_of_day.contains(*habit_id))
            first_of_day.insert(*habit_id, row);
    }
    for (qsizetype row = 0; row < habits.row_count(); ++row) {
        const auto id = cell_whole(habits.cell(row, QStringLiteral("id")));
        if (!id) {
            qCWarning(lcHabitModel).noquote() << QStringLiteral("Skipping habit without a usable id: ")
                                                     + cell_text(habits.cell(row, QStringLiteral("name")));
            continue;
        }
        QString name = cell_text(habits.cell(row, QStringLiteral("name"))).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Habit %1").arg(*id);
        // A target that is missing, unreadable, zero or negative becomes 1, so a fresh record
        // always starts with a positive target.
        int target = int(cell_whole(habits.cell(row, QStringLiteral("target_count"))).value_or(1));
        if (target <= 0)
            target = 1;
        const auto found = first_of_day.constFind(*id);
        if (found == first_of_day.constEnd()) {
            result.append(HabitRecord::make(date, *id, name, target, stamp));
            continue;
        }
        HabitRecord record = HabitRecord::from_row(records, *found, stamp);
        // Empty cells of the stored record take the habit's values.
        if (records.cell(*found, QStringLiteral("target_count")).is_missing())
            record.target_count = 1;
        if (cell_text(records.cell(*found, QStringLiteral("habit_name"))).isEmpty())
            record.habit_name = name;
        // Runs after the empty cells have been filled, so the status is worked out on the finished
        // record and not on the stored flag alone.
        record.update_completion_status(stamp);
        result.append(record);
    }
    return result;
}

QList<HabitRecord> HabitDataModel::get_or_create_daily_records(const QDate& date) const
{
    // The default argument is an invalid date, which stands for today by the model's clock.
    const QDate day = date.isValid() ? date : now().date();
    // Done before the lookup, so that records still naming a habit's old id are found under its
    // new one.
    relink_moved_habit_records();
    try {
        // An exception becomes an empty list, the same result as having no active habits; the log
        // tells the two apart.
        return daily_records(get_active_habits(), get_records_by_date(day), day);
    } catch (const std::exception& error) {
        qCCritical(lcHabitModel).noquote() << QStringLiteral("Error creating daily records: ")
                                                  + QString::fromUtf8(error.what());
        return {};
    }
}

bool HabitDataModel::save_habit_record(const HabitRecord& record) const
{
    if (record.habit_id == 0 || !record.date.isValid()) {
        qCCritical(lcHabitModel).noquote() << QStringLiteral("Invalid habit record: it needs a habit_id and a date");
        return false;
    }
    // Held from the lookup to the write, so two saves for the same habit and day can't both find
    // nothing and append a row each.
    const DataManager::StoreLock lock(*data_manager_);
    const Table day = get_records_by_date(record.date);
    const int habit_column = day.column_index(QStringLiteral("habit_id"));
    for (qsizetype row = 0; row < day.row_count(); ++row) {
        if (cell_whole(day.cell(row, habit_column)) != record.habit_id)
            continue;
        if (const auto id = cell_whole(day.cell(row, QStringLiteral("id")))) {
            HabitRecord stored = record;
            // The stored row's id replaces the caller's. A record freshly made by daily_records
            // can therefore be saved repeatedly, and it updates the one row instead of adding
            // more.
            stored.id = *id;
            return data_manager_->update_row(kModule, kRecordsFile, QVariant(qlonglong(*id)), stored.to_dict());
        }
        qCWarning(lcHabitModel).noquote() << QStringLiteral("Found habit record with invalid ID for habit %1, will create new record instead")
                                                 .arg(record.habit_id);
        break;
    }
    HabitRecord appended = record;
    appended.id.reset();
    return data_manager_->append_row(kModule, kRecordsFile, appended.to_dict(), HabitRecord::columns());
}

bool HabitDataModel::repair_invalid_record_ids() const
{
    try {
        const DataManager::StoreLock lock(*data_manager_);
        Table records = get_all_records();
        const int column = records.column_index(QStringLiteral("id"));
        // The first pass finds the largest usable id, the second numbers on from it, so new ids
        // can't collide with existing ones further down. Ids 3, blank, 8, nan become 3, 9, 8, 10;
        // a table with no usable ids starts at 1.
        qint64 largest = 0;
        qsizetype invalid = 0;
        for (qsizetype row = 0; row < records.row_count(); ++row) {
            const Cell cell = records.cell(row, column);
            if (id_missing(cell))
                ++invalid;
            else
                largest = std::max(largest, *cell_whole(cell));
        }
        // The usual case: nothing to repair counts as success, and the file isn't rewritten.
        if (invalid == 0)
            return true;
        qCInfo(lcHabitModel).noquote() << QStringLiteral("Found %1 records with invalid IDs, repairing...").arg(invalid);
        for (qsizetype row = 0; row < records.row_count(); ++row) {
            if (id_missing(records.cell(row, column)))
                records.set_cell(row, column, Cell(std::int64_t(++largest)));
        }
        // Every id is whole now: written as 8, not 8.0.
        records.convert_column(column, ColumnKind::Int);
        // The throw leads to the handler below, so a failed write and an exception from the store
        // are logged and reported the same way, as false.
        if (!write_succeeded(data_manager_, [&] { data_manager_->write_csv(kModule, kRecordsFile, records); }))
            throw std::runtime_error("the records file could not be written");
        qCInfo(lcHabitModel).noquote() << QStringLiteral("Successfully repaired %1 invalid record IDs").arg(invalid);
        return true;
    } catch (const std::exception& error) {
        qCCritical(lcHabitModel).noquote()
            << QStringLiteral("Error repairing invalid record IDs: ") + QString::fromUtf8(error.what());
        return false;
    }
}

bool HabitDataModel::relink_moved_habit_records() const
{
    const DataManager::StoreLock lock(*data_manager_);
    // Inactive habits are included, since their records can need moving as well.
    const Table habits = get_all_habits();
    QHash<qint64, QString> name_of;
    // Keeps all ids that share a name, so an ambiguous name can be recognised below and left
    // alone.
    QHash<QString, QList<qint64>> ids_named;
    for (qsizetype row = 0; row < habits.row_count(); ++row) {
        const auto id = cell_whole(habits.cell(row, QStringLiteral("id")));
        if (!id)
            continue;
        const QString name = cell_text(habits.cell(row, QStringLiteral("name")));
        name_of.insert(*id, name);
        ids_named[name].append(*id);
    }
    const Table records = get_all_records();
    const int habit_column = records.column_index(QStringLiteral("habit_id"));
    const int name_column = records.column_index(QStringLiteral("habit_name"));
    if (habit_column < 0 || name_column < 0)
        return true;
    QList<DataManager::RowUpdate> moves;
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        const auto habit_id = cell_whole(records.cell(row, habit_column));
        const QString name = cell_text(records.cell(row, name_column));
        // Leaves a record alone when its habit id or name is missing, when no habit has that id,
        // or when the names already agree. Names are compared exactly, including case and spaces.
        if (!habit_id || name.isEmpty() || !name_of.contains(*habit_id) || name_of.value(*habit_id) == name)
            continue;
        const QList<qint64> named = ids_named.value(name);
        const auto id = cell_whole(records.cell(row, QStringLiteral("id")));
        // With habit 13 named Yoga and 14 named Walking, a record for 13 that says Walking moves
        // to 14. A record for 14 that says Yoga stays, because moves go only to a larger id. Two
        // habits named Walking also stop the move, as does a record without an id to address it
        // by.
        if (named.size() != 1 || named.first() <= *habit_id || !id)
            continue;
        // Names just the habit_id cell as changed, so the completion data is not part of the
        // update.
        moves.append({QVariant(qlonglong(*id)), {{QStringLiteral("habit_id"), QVariant(qlonglong(named.first()))}}});
    }
    if (moves.isEmpty())
        return true;
    qCInfo(lcHabitModel).noquote()
        << QStringLiteral("Linking %1 records to the habit of their name, moved to a new id by the sync").arg(moves.size());
    return data_manager_->apply_rows(kModule, kRecordsFile, moves, {}, HabitRecord::columns()).isEmpty();
}

RecordIndex index_records(const Table& records)
{
    const int date_column = records.column_index(QStringLiteral("date"));
    const int habit_column = records.column_index(QStringLiteral("habit_id"));
    const int done_column = records.column_index(QStringLiteral("is_completed"));
    RecordIndex index;
    const auto rows = size_t(records.row_count());
    // The three arrays run in step: position n in each is row n of the table. get_day_view relies
    // on this when it turns positions back into table rows.
    index.dates.resize(rows);
    index.habits.resize(rows);
    index.done.resize(rows);
    for (size_t row = 0; row < rows; ++row) {
        index.dates[row] = cell_day(records.cell(qsizetype(row), date_column)).value_or(QDate());
        index.habits[row] = cell_whole(records.cell(qsizetype(row), habit_column));
        index.done[row] = cell_flag(records.cell(qsizetype(row), done_column));
    }
    return index;
}

QHash<qint64, int> streaks_by_habit(const RecordIndex& index, const QDate& today)
{
    struct Day {
        QDate date;
        bool complete;
    };
    QHash<qint64, QList<Day>> by_habit;
    for (size_t row = 0; row < index.dates.size(); ++row) {
        // Rows without a readable habit id or day can't belong to a streak and are left out.
        if (index.habits[row] && index.dates[row].isValid())
            by_habit[*index.habits[row]].append({index.dates[row], index.done[row] != 0});
    }
    QHash<qint64, int> streaks;
    for (auto it = by_habit.begin(); it != by_habit.end(); ++it) {
        QList<Day>& days = it.value();
        // Newest day first. The sort is stable, so rows of the same day keep their file order and
        // the first one decides, as in daily_records.
        std::stable_sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.date > b.date; });
        QDate looking_for = today;
        int count = 0;
        for (const Day& day : std::as_const(days)) {
            // Passes over days after today, and also further rows of a day already counted, since
            // the expected day has moved back by then.
            if (day.date > looking_for)
                continue;
            // A missing day or an incomplete one ends the streak. With today the 10th and the
            // 10th, 9th, 8th and 6th completed, the count is 3; with nothing completed on the 10th
            // it is 0.
            if (day.date < looking_for || !day.complete)
                break;
            ++count;
            looking_for = looking_for.addDays(-1);
        }
        streaks.insert(it.key(), count);
    }
    return streaks;
}

int HabitDataModel::get_habit_streak(qint64 habit_id) const
{
    // Works out the streaks of all habits to return one, so a caller that needs several should use
    // streaks_by_habit with a single index.
    return streaks_by_habit(index_records(get_all_records()), now().date()).value(habit_id, 0);
}

HabitSummary HabitDataModel::summary_of(const Table& active, const RecordIndex& records) const
{
    HabitSummary summary;
    // Without active habits the whole summary stays at zero, the record count included. This also
    // keeps the division for today's rate away from a zero divisor.
    if (!active.has_rows())
        return summary;
    const QDate today = now().date();
    summary.total_habits = int(active.row_count());
    summary.habits_total_today = summary.total_habits;
    summary.total_records = int(records.dates.size());
    int completed = 0;
    for (size_t row = 0; row < records.dates.size(); ++row) {
        if (!records.done[row])
            continue;
        ++completed;
        if (records.dates[row] == today)
            ++summary.habits_completed_today;
    }
    // Covers the full history: 30 completed rows out of 40 give 75.0. With no records the rate
    // stays 0.
    if (summary.total_records > 0)
        summary.overall_completion_rate = double(completed) / double(summary.total_records) * 100.0;
    const QHash<qint64, int> streaks = streaks_by_habit(records, today);
    for (qsizetype row = 0; row < active.row_count(); ++row) {
        // The best streak is taken among active habits, so the streak of a deactivated habit
        // doesn't show. A habit without records has no entry and counts as 0.
        if (const auto id = cell_whole(active.cell(row, QStringLiteral("id"))))
            summary.best_streak = std::max(summary.best_streak, streaks.value(*id, 0));
    }
    summary.today_completion_rate = double(summary.habits_completed_today) / double(summary.habits_total_today) * 100.0;
    return summary;
}

HabitSummary HabitDataModel::get_habit_summary() const
{
    return summary_of(get_active_habits(), index_records(get_all_records()));
}

HabitDayView HabitDataModel::get_day_view(const QDate& date) const
{
    // The date is used as given, without the fallback to today or the relinking that
    // get_or_create_daily_records does.
    const Table active = get_active_habits();
    const Table records = get_all_records();
    // Each row's day, habit and flag are read once, for the day's slots, the summary and the streaks.
    const RecordIndex index = index_records(records);
    std::vector<qsizetype> day_rows;
    for (size_t row = 0; row < index.dates.size(); ++row) {
        if (index.dates[row] == date)
            day_rows.push_back(qsizetype(row));
    }
    HabitDayView view;
    // Passes just the day's rows, in file order, so the first row of each habit stays the one
    // chosen.
    view.records = daily_records(active, records.take_rows(day_rows), date);
    const QDateTime stamp = now();
    for (qsizetype row = 0; row < active.row_count(); ++row) {
        // Habits without a usable id are left out here as in daily_records, so each record in the
        // view has its definition under the same id.
        if (const auto id = cell_whole(active.cell(row, QStringLiteral("id"))))
            view.definitions.insert(*id, HabitDefinition::from_row(active, row, stamp));
    }
    // Takes the index of the whole table, not of the day's rows, because the totals and streaks
    // reach back beyond this date. Its figures for today follow the clock, even when the view is
    // for another day.
    view.summary = summary_of(active, index);
    return view;
}

} // namespace kestrova::habits
