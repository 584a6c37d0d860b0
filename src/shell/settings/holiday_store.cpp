/*
 * Keeps the chosen holidays in a JSON file and marks them in the attendance records. merge() loads
 * the file, adds dates it does not have yet, sorts the list and replaces the file as a whole;
 * mark_attendance() works on the choices alone and never reads the file. No entries are cached
 * between calls. Parsing reports trouble by exception, which load() turns into an error text;
 * callers see only texts and counts.
 */
#include "shell/settings/holiday_store.h"

#include "core/base/atomic_file.h"
#include "modules/attendance/models/simple_attendance_data_manager.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QMap>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHolidayStore, "src.ui.settings.holiday_management.HolidayManagementWidget")

namespace kestrova {

namespace {

using ordered_json = nlohmann::ordered_json;

// Strict on purpose of the caller's check: one entry without a date text rejects the whole file. A
// missing name becomes empty, while a name that is not text makes the JSON library throw, as
// malformed JSON does.
QList<HolidayChoice> parse_entries(const QByteArray& bytes)
{
    const ordered_json document = ordered_json::parse(bytes.toStdString());
    if (!document.is_array())
        throw std::runtime_error("the file does not hold a list");
    QList<HolidayChoice> entries;
    for (const auto& item : document) {
        if (!item.is_object() || !item.contains("date") || !item["date"].is_string())
            throw std::runtime_error("an entry has no date text");
        const std::string name = item.value("name", std::string());
        entries.append({QString::fromStdString(item["date"].get<std::string>()), QString::fromStdString(name)});
    }
    return entries;
}

QByteArray serialise(const QList<HolidayChoice>& entries)
{
    ordered_json document = ordered_json::array();
    for (const auto& [date, name] : entries)
        document.push_back(ordered_json{{"date", date.toStdString()}, {"name", name.toStdString()}});
    return QByteArray::fromStdString(document.dump(2, ' ', false));
}

// Looks for a free name so that earlier backups survive: .corrupted.bak first, then
// .corrupted.1.bak, .corrupted.2.bak and so on. An empty return means the move worked.
QString move_aside(const QString& path)
{
    QString backup = path + u".corrupted.bak"_s;
    for (int n = 1; QFile::exists(backup); ++n)
        backup = path + u".corrupted.%1.bak"_s.arg(n);
    return QFile::rename(path, backup) ? QString() : u"could not move the unreadable file aside"_s;
}

} // namespace

HolidayStore::HolidayStore(const QString& data_directory, DataManager* store)
    : data_dir_(data_directory), path_(QDir(data_directory).filePath(u"holidays.json"_s)), store_(store)
{
}

QList<HolidayChoice> HolidayStore::load(QString* error) const
{
    QFile file(path_);
    if (!file.exists())
        return {};
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the file cannot be opened");
        return parse_entries(file.readAll());
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return {};
    }
}

HolidayMergeResult HolidayStore::merge(const QList<HolidayChoice>& chosen) const
{
    HolidayMergeResult result;
    QString load_error;
    QList<HolidayChoice> entries = load(&load_error);
    if (!load_error.isEmpty()) {
        qCWarning(lcHolidayStore).noquote() << u"Could not load existing holidays: "_s + load_error;
        // If the move fails, merge() stops here, because going on would replace the unreadable
        // file. After a successful move the list is empty and the new file starts with the choices
        // alone.
        if (const QString moved = move_aside(path_); !moved.isEmpty()) {
            result.error = moved;
            qCCritical(lcHolidayStore).noquote() << u"Error saving holidays: "_s + moved;
            return result;
        }
    }
    for (const auto& choice : chosen) {
        // The search covers entries added earlier in this loop too. Two choices dated 2025-01-26
        // therefore give one entry with the first one's name, and added rises by 1.
        const bool known = std::any_of(entries.cbegin(), entries.cend(),
                                       [&](const HolidayChoice& entry) { return entry.first == choice.first; });
        if (!known) {
            entries.append(choice);
            ++result.added;
        }
    }
    // Year-first dates sort correctly as plain text: 2025-01-26 comes before 2025-03-14.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HolidayChoice& a, const HolidayChoice& b) { return a.first < b.first; });
    // The counts are filled in before the write, so they mean stored entries only if error is
    // empty.
    result.total = int(entries.size());
    QDir().mkpath(data_dir_);
    const auto written = atomic_file::replace_file(path_, path_ + u".tmp"_s, serialise(entries));
    if (!written.error.isEmpty()) {
        result.error = written.error;
        qCCritical(lcHolidayStore).noquote() << u"Error saving holidays: "_s + written.error;
        return result;
    }
    qCInfo(lcHolidayStore).noquote()
        << u"Added %1 new holidays. Total holidays: %2"_s.arg(result.added).arg(result.total);
    return result;
}

HolidayMarkResult HolidayStore::mark_attendance(const QList<HolidayChoice>& chosen) const
{
    HolidayMarkResult result;
    if (!store_) {
        result.error = u"the data store is not open"_s;
        return result;
    }
    const attendance::SimpleAttendanceDataManager store(store_);
    // Day names are written in English whatever the user's locale is: 2025-01-26 is stored with
    // Sunday.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const auto& [date_text, name] : chosen) {
        // Cuts off a time part: 2025-03-20T14:31:00+05:30 becomes 2025-03-20. Text without a T
        // stays whole.
        const QString day_text = date_text.section(u'T', 0, 0);
        const QDate date = QDate::fromString(day_text, u"yyyy-MM-dd"_s);
        if (!date.isValid()) {
            // One arg() call takes both texts, so a %2 inside the name is not mistaken for a
            // placeholder. A bad date is counted and the loop goes on with the others.
            qCWarning(lcHolidayStore).noquote() << u"Could not parse date for holiday %1: %2"_s.arg(name, date_text);
            ++result.failed;
            continue;
        }
        std::array<QString, attendance::SimpleAttendanceRecord::kPeriods> periods;
        periods.fill(attendance::kHoliday);
        const auto record = attendance::SimpleAttendanceRecord::make(
            date.toString(u"yyyy-MM-dd"_s), english.dayName(date.dayOfWeek(), QLocale::LongFormat), 1,
            u"%1-%2"_s.arg(date.year()).arg(date.year() + 1), periods, true, u"Holiday: "_s + name);
        if (store.save_record(record)) {
            ++result.saved;
        } else {
            qCCritical(lcHolidayStore).noquote()
                << u"Error applying holiday %1: the attendance record could not be saved"_s.arg(name);
            ++result.failed;
        }
    }
    return result;
}

QString HolidayStore::summary_text(const QList<HolidayChoice>& entries)
{
    if (entries.isEmpty())
        return {};
    QMap<QString, int> by_year;
    // The first four characters serve as the year, and QMap keeps its keys sorted. The dates
    // 2025-01-26, 2025-08-15 and 2026-01-26 give 2 for 2025, 1 for 2026, and a total of 3 across 2
    // years.
    for (const auto& entry : entries)
        ++by_year[entry.first.left(4)];
    QStringList lines{u"📅 **Existing Holidays Summary**"_s, QString()};
    for (auto it = by_year.cbegin(); it != by_year.cend(); ++it)
        lines << u"**%1**: %2 holidays"_s.arg(it.key()).arg(it.value());
    lines << QString() << u"**Total**: %1 holidays across %2 years"_s.arg(entries.size()).arg(by_year.size())
          << QString() << u"💡 **Tip**: You can add holidays for any year without losing existing ones!"_s;
    return lines.join(u'\n');
}

} // namespace kestrova
