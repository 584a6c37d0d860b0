/*
 * Keeps the semester plan file: seeds it, loads it, changes it and sums up attendance for one
 * semester. No plan is cached, so each lookup goes through load, and each change reads the full
 * list, edits it and hands it to save_semesters. The store's lock is held across that whole
 * sequence, so the list written is based on the one just read. An unreadable plan looks like an
 * empty list to the lookups; load carries the error text, which save_semesters uses to decide
 * whether to keep a copy first.
 */
#include "modules/attendance/models/semester_manager.h"

#include "core/base/iso_time.h"
#include "core/base/number_format.h"
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "core/store/default_rows.h"
#include "modules/attendance/models/simple_attendance_data_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSemesterManager, "src.modules.attendance.models.SemesterManager")

namespace kestrova::attendance {

const QString SemesterManager::kFile = QStringLiteral("semesters.json");

namespace {
const QString kModule = QStringLiteral("attendance");
}

SemesterManager::SemesterManager(DataManager* store, const AppConfig* config, Clock clock)
    : store_(store)
    , file_path_(store->get_file_path(kModule, kFile))
    , clock_(std::move(clock))
{
    // Without a config, the plan starts in the clock's current year.
    const int joining_year = config ? config->college_joining_year : now().date().year();
    // The callback captures copies and the store pointer, not this object, so it does not depend
    // on the manager still being there when it runs. The store itself must outlive it.
    store_->seed_default(kModule, kFile, [store, joining_year, stamp = now(), path = file_path_] {
        const QString error = store->write_bytes(kModule, kFile, plan_bytes(default_plan(joining_year, stamp)));
        if (error.isEmpty())
            qCInfo(lcSemesterManager).noquote() << QStringLiteral("Created default semesters: ") + path;
        else
            qCCritical(lcSemesterManager).noquote() << QStringLiteral("Error creating default semesters: ") + error;
    });
}

QDateTime SemesterManager::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

QList<SemesterInfo> SemesterManager::default_plan(int joining_year, const QDateTime& now)
{
    QList<SemesterInfo> plan;
    for (int n = 1; n <= 8; ++n) {
        // Two semesters share one academic year. With a joining year of 2024, semesters 3 and 4
        // both have base 2025 and "2025-2026"; semester 3 runs from 2025-07-01 to 2025-12-31 and
        // semester 4 from 2026-01-01 to 2026-06-30. The eight ranges follow on without a gap, up
        // to 2028-06-30.
        const int base = joining_year + (n - 1) / 2;
        SemesterInfo info;
        info.semester_number = n;
        info.academic_year = QStringLiteral("%1-%2").arg(base).arg(base + 1);
        if (n % 2 == 1) {
            info.start_date = QStringLiteral("%1-07-01").arg(base);
            info.end_date = QStringLiteral("%1-12-31").arg(base);
        } else {
            info.start_date = QStringLiteral("%1-01-01").arg(base + 1);
            info.end_date = QStringLiteral("%1-06-30").arg(base + 1);
        }
        // Made from what the semester is, so every installation writes the same plan.
        info.created_at = iso_datetime_text(
            default_rows::stamp_for(QStringLiteral("semester %1 from %2").arg(n).arg(info.start_date)));
        info.normalise(now);
        plan.append(info);
    }
    // The user has chosen no semester yet: the current one is the one that
    // holds today, and semester 1 when today lies outside the plan.
    int active = 1;
    // For a joining year of 2024, 2026-03-10 falls in semester 4, which becomes the active one.
    for (const SemesterInfo& info : plan) {
        if (info.is_date_in_semester(now.date())) {
            active = info.semester_number;
            break;
        }
    }
    for (SemesterInfo& info : plan)
        info.is_active = info.semester_number == active;
    return plan;
}

QByteArray SemesterManager::plan_bytes(const QList<SemesterInfo>& semesters)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const SemesterInfo& info : semesters)
        array.push_back(info.to_json());
    const std::string text = array.dump(2);
    return QByteArray(text.data(), qsizetype(text.size()));
}

SemesterManager::Load SemesterManager::load() const
{
    Load result;
    // Taken once, so all semesters without a created_at get the same time in one load.
    const QDateTime stamp = now();
    const DataManager::BytesRead read = store_->read_bytes(kModule, kFile, [&](const QByteArray& bytes) {
        try {
            const auto document = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
            if (!document.is_array())
                throw std::runtime_error("the plan is not a list of semesters");
            for (const auto& object : document)
                result.semesters.append(SemesterInfo::from_json(object, stamp));
        } catch (const std::exception& error) {
            // One bad semester rejects the whole plan. Those before it are already in the list, so
            // it is emptied to keep a partial plan from being taken for a full one.
            result.semesters.clear();
            return qMakePair(QString::fromUtf8(error.what()), qsizetype(0));
        }
        return qMakePair(QString(), qsizetype(0));
    });
    // Any read error leaves the list empty, so get_all_semesters never returns part of a plan.
    if (!read.error.isEmpty()) {
        result.semesters.clear();
        result.error = read.error;
        qCCritical(lcSemesterManager).noquote() << QStringLiteral("Error loading semesters: ") + result.error;
    }
    return result;
}

std::optional<SemesterInfo> SemesterManager::get_semester_by_number(int number) const
{
    // The first match in file order wins. An unreadable plan gives the same empty answer as an
    // unknown number; call load to tell them apart.
    for (const SemesterInfo& info : get_all_semesters()) {
        if (info.semester_number == number)
            return info;
    }
    return std::nullopt;
}

std::optional<SemesterInfo> SemesterManager::get_active_semester() const
{
    for (const SemesterInfo& info : get_all_semesters()) {
        if (info.is_active)
            return info;
    }
    return std::nullopt;
}

std::optional<SemesterInfo> SemesterManager::get_semester_for_date(const QDate& date) const
{
    // Both end dates belong to a semester. Should two ranges overlap, the one earlier in the file
    // is returned.
    for (const SemesterInfo& info : get_all_semesters()) {
        if (info.is_date_in_semester(date))
            return info;
    }
    return std::nullopt;
}

bool SemesterManager::set_active_semester(int number) const
{
    // Taken before the read, so no other holder of the lock can change the plan between this read
    // and the save. save_semesters takes it again while it is held, so the lock has to allow
    // nesting.
    const DataManager::StoreLock lock(*store_);
    QList<SemesterInfo> semesters = get_all_semesters();
    bool found = false;
    for (SemesterInfo& info : semesters) {
        // Clears the flag on all others in the same pass. The found test lets just the first of
        // two semesters with the same number become active.
        info.is_active = !found && info.semester_number == number;
        found = found || info.is_active;
    }
    return save_semesters(semesters);
}

bool SemesterManager::update_semester(const SemesterInfo& semester) const
{
    const DataManager::StoreLock lock(*store_);
    QList<SemesterInfo> semesters = get_all_semesters();
    auto it = std::find_if(semesters.begin(), semesters.end(),
                           [&](const SemesterInfo& info) { return info.semester_number == semester.semester_number; });
    // The semester is stored as passed, without normalise, and the active flags of the others are
    // not touched. A new number goes to the end of the list, not into number order.
    if (it != semesters.end())
        *it = semester;
    else
        semesters.append(semester);
    return save_semesters(semesters);
}

bool SemesterManager::save_semesters(const QList<SemesterInfo>& semesters) const
{
    auto fail = [](const QString& why) {
        qCCritical(lcSemesterManager).noquote() << QStringLiteral("Error saving semesters: ") + why;
        return false;
    };
    const DataManager::StoreLock lock(*store_);
    // A plan that could not be read is kept aside before it is replaced.
    if (QFile::exists(file_path_) && !load().error.isEmpty()) {
        const QString error
            = store_->keep_unreadable_copy(kModule, kFile, QFileInfo(corrupted_copy_path()).fileName());
        if (!error.isEmpty())
            return fail(QStringLiteral("cannot keep the unreadable plan: ") + error);
    }
    const QString error = store_->write_bytes(kModule, kFile, plan_bytes(semesters));
    if (!error.isEmpty())
        return fail(error);
    qCInfo(lcSemesterManager).noquote() << QStringLiteral("Saved %1 semesters").arg(semesters.size());
    return true;
}

std::optional<SemesterSummary> SemesterManager::get_semester_summary(int number) const
{
    const std::optional<SemesterInfo> semester = get_semester_by_number(number);
    if (!semester)
        return std::nullopt;
    SemesterSummary summary;
    summary.semester_number = number;
    summary.semester_name = semester->get_semester_name();
    summary.academic_year = semester->academic_year;
    summary.start_date = semester->start_date;
    summary.end_date = semester->end_date;
    summary.is_active = semester->is_active;
    summary.total_working_days = semester->get_working_days();
    const SimpleAttendanceDataManager store(store_, clock_);
    for (const SimpleAttendanceRecord& record : store.get_all_records()) {
        // Records are matched by their stored semester number, not by whether their date lies in
        // the semester's range.
        if (record.semester != number)
            continue;
        // Holidays are counted apart, and their periods stay out of the totals. An unofficial
        // leave is not skipped: it counts as a present or absent day by its periods, and its total
        // is added.
        if (record.is_holiday) {
            ++summary.holiday_days;
            continue;
        }
        ++summary.total_days;
        if (record.present_periods > 0)
            ++summary.present_days;
        else
            ++summary.absent_days;
        summary.total_periods += record.total_periods;
        summary.present_periods += record.present_periods;
    }
    // Worked out from the summed periods, not as an average of daily percentages: days of 8, 8 and
    // 4 present out of 8 give 20 / 24, so 83.33. With no periods it stays 0.0 and the division is
    // avoided.
    if (summary.total_periods > 0)
        summary.attendance_percentage
            = round_half_even(double(summary.present_periods) / double(summary.total_periods) * 100.0, 2);
    return summary;
}

} // namespace kestrova::attendance
