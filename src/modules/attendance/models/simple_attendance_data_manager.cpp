/*
 * Turns the attendance CSV into day records and back. read_contents parses the file into raw rows,
 * attaches a record where a row reads as one and marks the losing rows of a repeated date; the
 * lookups and get_summary work on what remains. save_record rebuilds the file from those records,
 * while delete_record filters the raw rows and ignores the records. Both stop when the read
 * reports an error, so a failed read is not followed by a write. No parsed data is kept between
 * calls.
 */
#include "modules/attendance/models/simple_attendance_data_manager.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcAttendanceStore, "src.modules.attendance.models.SimpleAttendanceDataManager")

namespace kestrova::attendance {

namespace {

QByteArray header_bytes(const QStringList& header)
{
    QByteArray out;
    append_csv_row(out, header);
    return out;
}

// Zero-padded from year down to second, which is what lets read_contents compare updated_at as
// plain text. Another format here would upset its choice between rows of one date.
QString stamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const QString kModule = QStringLiteral("attendance");
const QString kFile = QStringLiteral("attendance_records.csv");

} // namespace

// Leaves a file holding just the header row when there is none yet; an existing file is not
// touched, whatever its header. Without a store the path stays empty and later reads and writes
// report the store as closed.
SimpleAttendanceDataManager::SimpleAttendanceDataManager(DataManager* store, Clock clock)
    : store_(store)
    , file_path_(store ? store->get_file_path(kModule, kFile) : QString())
    , clock_(std::move(clock))
{
    if (!store_) {
        qCCritical(lcAttendanceStore).noquote() << QStringLiteral("Failed to initialize CSV: no data store");
        return;
    }
    // Held across the existence check and the write, so a file that lands in between is not
    // replaced by a bare header.
    const DataManager::StoreLock lock(*store_);
    if (store_->file_exists(kModule, kFile))
        return;
    const QString error = write_bytes(header_bytes(attendance_columns()));
    if (error.isEmpty())
        qCInfo(lcAttendanceStore).noquote() << QStringLiteral("Initialized attendance CSV: ") + file_path_;
    else
        qCCritical(lcAttendanceStore).noquote() << QStringLiteral("Failed to initialize CSV: ") + error;
}

QDateTime SimpleAttendanceDataManager::now() const
{
    // The default Clock is an empty std::function, which tests false; calling it would throw, so
    // the system time is used instead.
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

QString SimpleAttendanceDataManager::write_bytes(const QByteArray& bytes) const
{
    // store_ is a QPointer and turns null once the DataManager is destroyed. An empty return
    // string means the write succeeded.
    if (!store_)
        return QStringLiteral("the data store is closed");
    return store_->write_bytes(kModule, kFile, bytes);
}

// A missing file gives empty contents without an error, so the first save can start from it. A
// closed store or a failed read sets error, which callers must check before writing.
SimpleAttendanceDataManager::Contents SimpleAttendanceDataManager::read_contents() const
{
    Contents contents;
    if (!store_) {
        contents.error = QStringLiteral("the data store is closed");
        return contents;
    }
    RawCsvRead read;
    // Parsing runs inside the store's read callback, which hands the parse error and line back to
    // the store. The parsed rows stay in `read` and are used after bytes.error has proved empty.
    const DataManager::BytesRead bytes = store_->read_bytes(kModule, kFile, [&read](const QByteArray& content) {
        read = parse_raw_csv(content);
        return qMakePair(read.error, read.line);
    });
    if (!bytes.exists)
        return contents;
    if (!bytes.error.isEmpty()) {
        contents.error = bytes.error;
        qCCritical(lcAttendanceStore).noquote() << QStringLiteral("Error reading records: ") + contents.error;
        return contents;
    }
    contents.raw = std::move(read.csv);
    const QStringList& header = contents.raw.header;
    contents.rows.reserve(contents.raw.rows.size());
    for (const QStringList& fields : std::as_const(contents.raw.rows)) {
        // The record starts empty and stays so for a row wider than the header; its raw fields are
        // kept so that save_record can write them back. A shorter row is still tried, with the
        // trailing columns absent from the map.
        Row row{std::nullopt, fields};
        if (fields.size() > header.size()) {
            qCWarning(lcAttendanceStore).noquote()
                << QStringLiteral("Skipping invalid record: the row has %1 fields, the header %2")
                       .arg(fields.size())
                       .arg(header.size());
        } else {
            QMap<QString, QString> map;
            // If the header repeats a name, the first column of that name supplies the value.
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (!map.contains(header.at(i)))
                    map.insert(header.at(i), fields.at(i));
            }
            row.record = SimpleAttendanceRecord::from_dict(map);
        }
        contents.rows.append(std::move(row));
    }
    // Maps a date to the row that currently stands for it. With three rows of one date stamped
    // 10:00, 12:00 and 11:00, the second supersedes the first and the third then loses to the
    // second. On equal stamps the earlier row stays.
    QHash<QString, qsizetype> day_row;
    for (qsizetype i = 0; i < contents.rows.size(); ++i) {
        const std::optional<SimpleAttendanceRecord>& record = contents.rows.at(i).record;
        if (!record)
            continue;
        const auto seen = day_row.constFind(record->date);
        if (seen == day_row.cend()) {
            day_row.insert(record->date, i);
            continue;
        }
        // Stamps are "yyyy-MM-dd HH:mm:ss": their text order is their time order.
        if (record->updated_at > contents.rows.at(*seen).record->updated_at) {
            contents.rows[*seen].superseded = true;
            day_row.insert(record->date, i);
        } else {
            contents.rows[i].superseded = true;
        }
    }
    return contents;
}

// Records come in file order, not date order. A file that could not be read also gives an empty
// list, since the error is not passed on.
QList<SimpleAttendanceRecord> SimpleAttendanceDataManager::get_all_records() const
{
    QList<SimpleAttendanceRecord> records;
    const Contents contents = read_contents();
    for (const Row& row : contents.rows) {
        if (row.record && !row.superseded)
            records.append(*row.record);
    }
    return records;
}

// Dates are compared as text, so target_date must be written just as in the file. At most one row
// per date is not superseded, so the first match is the sole one.
std::optional<SimpleAttendanceRecord> SimpleAttendanceDataManager::get_record_by_date(const QString& target_date) const
{
    const Contents contents = read_contents();
    for (const Row& row : contents.rows) {
        if (row.record && !row.superseded && row.record->date == target_date)
            return row.record;
    }
    return std::nullopt;
}

// The caller's id, created_at and updated_at are overwritten here: a known date keeps its id and
// creation time, a new one gets fresh values.
bool SimpleAttendanceDataManager::save_record(SimpleAttendanceRecord record) const
{
    if (!store_)
        return false;
    const DataManager::StoreLock lock(*store_);
    Contents contents = read_contents();
    if (!contents.error.isEmpty()) {
        // Writing now would drop whatever the failed read did not reach.
        qCCritical(lcAttendanceStore).noquote()
            << QStringLiteral("Error saving record: the file could not be read: ") + contents.error;
        return false;
    }
    const QString current = stamp(now());
    Row* existing = nullptr;
    int largest_id = 0;
    for (Row& row : contents.rows) {
        if (!row.record)
            continue;
        // Superseded rows count too, so a new id is above those of the duplicates this save drops.
        // With ids 3 and 7 in the file the next is 8; with no records it is 1.
        largest_id = std::max(largest_id, row.record->id);
        if (!existing && !row.superseded && row.record->date == record.date)
            existing = &row;
    }
    if (existing) {
        record.id = existing->record->id;
        record.created_at = existing->record->created_at;
        record.updated_at = current;
    } else {
        record.id = largest_id + 1;
        record.created_at = current;
        record.updated_at = current;
    }

    // The store's 21 columns first, then any others the file has, in its order.
    const QStringList& own = attendance_columns();
    QStringList header = own;
    const QSet<QString> own_set(own.begin(), own.end());
    QList<qsizetype> extra_positions;
    for (qsizetype i = 0; i < contents.raw.header.size(); ++i) {
        const QString& name = contents.raw.header.at(i);
        if (!own_set.contains(name) && !header.contains(name)) {
            header.append(name);
            extra_positions.append(i);
        }
    }
    // Values are appended by position, so to_dict must yield them in attendance_columns order.
    // Extra columns are then copied from the raw row by their place in the old header, or left
    // empty where that row is too short.
    auto fields_of = [&](const SimpleAttendanceRecord& rec, const QStringList& raw) {
        QStringList fields;
        fields.reserve(header.size());
        for (const auto& [name, value] : rec.to_dict())
            fields.append(value);
        for (const qsizetype position : std::as_const(extra_positions))
            fields.append(position < raw.size() ? raw.at(position) : QString());
        return fields;
    };

    QByteArray out = header_bytes(header);
    // existing points into contents.rows and is matched by address below, so the list must not be
    // copied, resized or reordered before this loop ends.
    for (const Row& row : std::as_const(contents.rows)) {
        if (row.superseded)
            continue;
        if (!row.record)
            append_csv_row(out, row.fields); // kept as it was
        else if (&row == existing)
            append_csv_row(out, fields_of(record, row.fields));
        else
            append_csv_row(out, fields_of(*row.record, row.fields));
    }
    if (!existing)
        append_csv_row(out, fields_of(record, {}));

    const QString error = write_bytes(out);
    if (!error.isEmpty()) {
        qCCritical(lcAttendanceStore).noquote() << QStringLiteral("Error writing records: ") + error;
        return false;
    }
    return true;
}

// Matches the raw date text, so all rows of that date go, superseded ones included. True means the
// rewrite worked; it does not tell whether a row matched.
bool SimpleAttendanceDataManager::delete_record(const QString& date_str) const
{
    if (!store_ || !QFile::exists(file_path_))
        return false;
    const DataManager::StoreLock lock(*store_);
    const Contents contents = read_contents();
    auto fail = [&](const QString& why) {
        qCCritical(lcAttendanceStore).noquote()
            << QStringLiteral("Error deleting record for ") + date_str + QStringLiteral(": ") + why;
        return false;
    };
    if (!contents.error.isEmpty())
        return fail(contents.error);
    const qsizetype date_column = contents.raw.header.indexOf(QStringLiteral("date"));
    if (date_column < 0)
        return fail(QStringLiteral("'date'"));
    // Every other row stays exactly as read, under the file's own header.
    QByteArray out = header_bytes(contents.raw.header);
    for (const QStringList& fields : contents.raw.rows) {
        // A row too short to reach the date column cannot match and is kept.
        if (date_column < fields.size() && fields.at(date_column) == date_str)
            continue;
        append_csv_row(out, fields);
    }
    const QString error = write_bytes(out);
    if (!error.isEmpty())
        return fail(error);
    qCInfo(lcAttendanceStore).noquote() << QStringLiteral("Deleted attendance record for date: ") + date_str;
    return true;
}

// Unofficial leave counts as a working day but as neither present nor absent, and its periods are
// left out. Ten records with two holidays and one such leave give 8 working days, of which 7 are
// split into present and absent.
AttendanceSummary SimpleAttendanceDataManager::get_summary() const
{
    const QList<SimpleAttendanceRecord> records = get_all_records();
    AttendanceSummary summary;
    if (records.isEmpty()) {
        // With no records the year comes from the clock, so 2024 gives "2024-2025", and the
        // semester keeps its default of 1.
        const int year = now().date().year();
        summary.academic_year = QStringLiteral("%1-%2").arg(year).arg(year + 1);
        return summary;
    }
    summary.total_days = int(records.size());
    for (const SimpleAttendanceRecord& record : records) {
        if (record.is_holiday)
            ++summary.holiday_days;
        if (record.is_holiday || record.is_unofficial_leave)
            continue;
        if (record.present_periods > 0)
            ++summary.present_days;
        else
            ++summary.absent_days;
        summary.total_periods += record.total_periods;
        summary.present_periods += record.present_periods;
    }
    summary.working_days = summary.total_days - summary.holiday_days;
    // Guards the division when no periods were counted. As an example, 45 of 56 periods gives
    // 80.36.
    if (summary.total_periods > 0)
        summary.overall_percentage
            = round_half_even(double(summary.present_periods) / double(summary.total_periods) * 100.0, 2);
    // Last in file order: save_record appends new dates and rewrites known ones in place, so this
    // is the day added last, not necessarily the latest date.
    summary.current_semester = records.last().semester;
    summary.academic_year = records.last().academic_year;
    return summary;
}

} // namespace kestrova::attendance
