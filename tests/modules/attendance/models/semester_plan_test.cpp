/*
 * Tests the plan of eight semesters kept in a JSON file: how the default plan is worked out from
 * the joining year, how it is stored, read back and changed, and how attendance records are summed
 * up per semester. Building a SemesterManager may itself write the default plan, so tests often
 * call manager() just to create the file, then replace its contents and build another. Managers
 * from the fixture share one DataManager and clock, and so see each other's changes through the
 * file. Other cases cover malformed files and the wait for a plan arriving by sync.
 */
#include "modules/attendance/models/semester_manager.h"
#include "core/base/iso_time.h"
#include "core/store/data_manager.h"
#include "core/store/default_rows.h"
#include "modules/attendance/models/simple_attendance_data_manager.h"

#include "core/config/app_config.h"

#include <QFile>
#include <QTemporaryDir>

#include "modules/attendance/tracker_test_files.h"

#include <gtest/gtest.h>

using namespace kestrova::attendance;

namespace {

using kestrova::test::read_all;
using kestrova::test::write_all;

// The clock stands on 2024-07-01, the first day of semester 1 for the default joining year 2024.
// data is mutable because the const helper manager() passes on a non-const pointer.
class SemesterPlanTest : public ::testing::Test {
protected:
    SemesterManager manager(int joining_year = 2024) const
    {
        kestrova::AppConfig config;
        config.college_joining_year = joining_year;
        return SemesterManager(&data, &config, [this] { return clock; });
    }
    QTemporaryDir dir;
    mutable kestrova::DataManager data{dir.path()};
    QDateTime clock{QDate(2024, 7, 1), QTime(9, 15, 2, 507)};
};

// Input and expected semester for one joining year and number. Two semesters make a year: number 8
// for 2024 is in the fourth year, 2027-2028, and being even it runs from January to June of the
// later year, 2028.
struct PlanCase {
    int joining_year;
    int number;
    const char* academic_year;
    const char* start;
    const char* end;
    const char* name;
};

class DefaultPlanTest : public SemesterPlanTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(DefaultPlanTest, SemesterHasItsRangeAndName)
{
    const PlanCase& c = GetParam();
    const auto semester = manager(c.joining_year).get_semester_by_number(c.number);
    ASSERT_TRUE(semester);
    EXPECT_EQ(semester->academic_year, QString::fromLatin1(c.academic_year));
    EXPECT_EQ(semester->start_date, QString::fromLatin1(c.start));
    EXPECT_EQ(semester->end_date, QString::fromLatin1(c.end));
    EXPECT_EQ(semester->get_semester_name(), QString::fromLatin1(c.name));
    // True for the cases listed, but not a general rule. With joining year 2024 the clock falls in
    // semester 1; with 2023 it falls in semester 3, so a new case for 2023 with number 1 or 3
    // would not fit this line.
    EXPECT_EQ(semester->is_active, c.number == 1);
}

INSTANTIATE_TEST_SUITE_P(Years, DefaultPlanTest,
                         ::testing::Values(
                             PlanCase{2024, 1, "2024-2025", "2024-07-01", "2024-12-31", "First Year - Odd Semester"},
                             PlanCase{2024, 2, "2024-2025", "2025-01-01", "2025-06-30", "First Year - Even Semester"},
                             PlanCase{2024, 5, "2026-2027", "2026-07-01", "2026-12-31", "Third Year - Odd Semester"},
                             PlanCase{2024, 8, "2027-2028", "2028-01-01", "2028-06-30", "Fourth Year - Even Semester"},
                             PlanCase{2023, 4, "2024-2025", "2025-01-01", "2025-06-30", "Second Year - Even Semester"},
                             PlanCase{2023, 7, "2026-2027", "2026-07-01", "2026-12-31", "Fourth Year - Odd Semester"}));

// A new plan starts on the semester that holds today; before or after the
// degree it starts on semester 1.
TEST_F(SemesterPlanTest, NewPlanIsActiveOnTheSemesterThatHoldsToday)
{
    struct Case {
        QDate today;
        int active;
    };
    // Covers the first and last days of semesters, a day inside semester 5, and one date each
    // before and after the degree, which both give 1.
    const Case cases[] = {
        {QDate(2024, 7, 1), 1},   {QDate(2024, 12, 31), 1}, {QDate(2025, 1, 1), 2},  {QDate(2026, 12, 27), 5},
        {QDate(2028, 6, 30), 8},  {QDate(2024, 3, 1), 1},   {QDate(2029, 1, 1), 1},
    };
    for (const Case& c : cases) {
        // A new folder for each date, because a plan already on disk would be read instead of
        // being made for that day.
        QTemporaryDir folder;
        kestrova::DataManager store(folder.path());
        kestrova::AppConfig config;
        config.college_joining_year = 2024;
        const SemesterManager plan(&store, &config, [&c] { return QDateTime(c.today, QTime(8, 0)); });
        const auto active = plan.get_active_semester();
        ASSERT_TRUE(active) << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(active->semester_number, c.active) << c.today.toString(Qt::ISODate).toStdString();
        // Counts the flags as well, since get_active_semester() alone would not show a second
        // active entry.
        int count = 0;
        for (const SemesterInfo& info : plan.get_all_semesters())
            count += info.is_active ? 1 : 0;
        EXPECT_EQ(count, 1) << c.today.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(SemesterPlanTest, YearEdgesFallInDifferentSemestersAndOutsideInNone)
{
    const SemesterManager plan = manager();
    // Turns "no semester" into 0, which is not a semester number, so that dates outside the plan
    // can be compared like the rest.
    auto number_for = [&](int y, int m, int d) {
        const auto semester = plan.get_semester_for_date(QDate(y, m, d));
        return semester ? semester->semester_number : 0;
    };
    // Semesters include both their first and last day and follow each other without a gap: 30 June
    // is still in 2 and 1 July already in 3.
    EXPECT_EQ(number_for(2025, 6, 30), 2);
    EXPECT_EQ(number_for(2025, 7, 1), 3);
    EXPECT_EQ(number_for(2024, 12, 31), 1);
    EXPECT_EQ(number_for(2025, 1, 1), 2);
    EXPECT_EQ(number_for(2024, 6, 30), 0);
    EXPECT_EQ(number_for(2028, 7, 1), 0);
    // The number of Mondays to Fridays from 2024-07-01 to 2024-12-31: 23 + 22 + 21 + 23 + 21 + 22
    // = 132.
    EXPECT_EQ(plan.get_semester_by_number(1)->get_working_days(), 132);
}

TEST_F(SemesterPlanTest, FileIsWrittenByteForByte)
{
    manager();
    const QByteArray bytes = read_all(dir.filePath(QStringLiteral("attendance/semesters.json")));
    // Fixes key order, two-space indent and the empty list written as []. The stored
    // total_working_days is 0 even though get_working_days() gives 132 for the same semester.
    const QByteArray first = "[\n  {\n    \"semester_number\": 1,\n    \"academic_year\": \"2024-2025\",\n"
                             "    \"start_date\": \"2024-07-01\",\n    \"end_date\": \"2024-12-31\",\n"
                             "    \"year\": 1,\n    \"semester_type\": \"Odd\",\n    \"total_working_days\": 0,\n"
                             "    \"holidays\": [],\n    \"is_active\": true,\n"
                             "    \"created_at\": \""
                             + kestrova::iso_datetime_text(kestrova::default_rows::stamp_for(
                                   QStringLiteral("semester 1 from 2024-07-01"))).toUtf8()
                             + "\"\n  },\n  {\n"
                               "    \"semester_number\": 2,\n";
    EXPECT_TRUE(bytes.startsWith(first)) << bytes.left(400).toStdString();
    // Every installation writes the same plan: its stamps come from the semesters, not the clock.
    const QByteArray last = "\"created_at\": \""
                            + kestrova::iso_datetime_text(
                                  kestrova::default_rows::stamp_for(QStringLiteral("semester 8 from 2028-01-01")))
                                  .toUtf8()
                            + "\"\n  }\n]";
    // The file ends right after the closing bracket, with no line break.
    EXPECT_TRUE(bytes.endsWith(last));

    // A copy is changed and handed back through another manager, so the update has to find the
    // semester by its number.
    SemesterInfo named = *manager().get_semester_by_number(3);
    named.academic_year = QStringLiteral("२०२५-२६");
    named.holidays = {QStringLiteral("2025-08-15")};
    ASSERT_TRUE(manager().update_semester(named));
    const QByteArray after = read_all(dir.filePath(QStringLiteral("attendance/semesters.json")));
    EXPECT_TRUE(after.contains(QStringLiteral("\"academic_year\": \"२०२५-२६\"").toUtf8()));
    // A list with entries is spread over lines, one entry each, unlike the empty list above.
    EXPECT_TRUE(after.contains("\"holidays\": [\n      \"2025-08-15\"\n    ],"));
}

TEST_F(SemesterPlanTest, LoadDerivesYearAndTypeFromNumber)
{
    manager();
    // The stored year 3 and type "Even" contradict number 1. The number wins, giving year 1 and
    // "Odd", and the absent created_at is filled in on loading.
    write_all(dir.filePath(QStringLiteral("attendance/semesters.json")),
              R"([{"semester_number": 1, "year": 3, "semester_type": "Even", "start_date": "2024-07-01",
                   "end_date": "2024-12-31"}])");
    const auto semester = manager().get_semester_by_number(1);
    ASSERT_TRUE(semester);
    EXPECT_EQ(semester->year, 1);
    EXPECT_EQ(semester->semester_type, QStringLiteral("Odd"));
    EXPECT_FALSE(semester->created_at.isEmpty());
}

struct MalformedCase {
    const char* name;
    const char* text;
};

// Each text fails at a different point: broken JSON, a key that is not known, a value of the wrong
// type, and an object where a list is expected. In each case the whole plan is refused, not just
// one entry.
class MalformedPlanTest : public SemesterPlanTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPlanTest, ReadsEmptyAndIsKeptAsideOnFirstSave)
{
    // Creates the folder and a good file first; the malformed text then takes its place.
    manager();
    const QString path = dir.filePath(QStringLiteral("attendance/semesters.json"));
    write_all(path, GetParam().text);
    const SemesterManager plan = manager();
    // An empty list alone does not tell a damaged file from an empty one, so the error text has to
    // be checked too.
    const SemesterManager::Load load = plan.load();
    EXPECT_TRUE(load.semesters.isEmpty());
    EXPECT_FALSE(load.error.isEmpty());
    EXPECT_EQ(read_all(path), QByteArray(GetParam().text)); // construction left it alone

    // The first change replaces the damaged file, so its exact bytes must be kept in the corrupted
    // copy first. After that the plan loads without an error.
    ASSERT_TRUE(plan.set_active_semester(1));
    EXPECT_EQ(read_all(plan.corrupted_copy_path()), QByteArray(GetParam().text));
    EXPECT_TRUE(plan.load().error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedPlanTest,
                         ::testing::Values(MalformedCase{"BadJson", "[{\"semester_number\": 1,"},
                                           MalformedCase{"UnknownKey", "[{\"semester_number\": 1, \"colour\": \"red\"}]"},
                                           MalformedCase{"WrongType", "[{\"semester_number\": \"one\"}]"},
                                           MalformedCase{"NotAList", "{}"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemesterPlanTest, SetActiveLeavesExactlyOneActive)
{
    const SemesterManager plan = manager();
    ASSERT_TRUE(plan.set_active_semester(8));
    int active = 0;
    for (const SemesterInfo& info : plan.get_all_semesters())
        active += info.is_active ? 1 : 0;
    EXPECT_EQ(active, 1);
    EXPECT_EQ(plan.get_active_semester()->semester_number, 8);
    // An unknown number is not refused: the call returns true and clears the flag everywhere,
    // leaving no active semester. Callers have to check the number themselves.
    ASSERT_TRUE(plan.set_active_semester(42));
    EXPECT_FALSE(plan.get_active_semester());
}

TEST_F(SemesterPlanTest, DefaultPlanWaitsForTheAccountsPlan)
{
    // Must come before the manager is built, since construction is what would otherwise write the
    // default plan.
    data.hold_defaults();
    const SemesterManager plan = manager();
    EXPECT_FALSE(QFile::exists(plan.file_path())) << "no plan of this computer's own before the first download";
    // The account's plan arrives with the first sync: semester 3 is the current one there.
    QList<SemesterInfo> account = SemesterManager::default_plan(2024, clock);
    // Moves the active flag to semester 3. The default plan for this clock has it on 1, so the two
    // plans can be told apart.
    for (SemesterInfo& info : account)
        info.is_active = info.semester_number == 3;
    // write_bytes() returns an error text, so an empty string means success.
    ASSERT_EQ(data.write_bytes(QStringLiteral("attendance"), SemesterManager::kFile, SemesterManager::plan_bytes(account)),
              QString());
    // Releasing the defaults must not overwrite a plan that arrived in the meantime.
    data.release_defaults();
    EXPECT_EQ(read_all(plan.file_path()), SemesterManager::plan_bytes(account));
    EXPECT_EQ(plan.get_active_semester()->semester_number, 3) << "one current semester, the account's";

    // An account without a plan: the default is written once the download has run.
    QTemporaryDir other;
    kestrova::DataManager joining(other.path());
    joining.hold_defaults();
    kestrova::AppConfig config;
    const SemesterManager own(&joining, &config, [this] { return clock; });
    // Nothing is called on the manager between its construction and this release, yet afterwards
    // the full plan of eight semesters is there.
    joining.release_defaults();
    EXPECT_EQ(own.get_all_semesters().size(), 8);
}

TEST_F(SemesterPlanTest, SummaryCountsRecordsByStoredSemester)
{
    const SemesterManager plan = manager();
    // Uses the same DataManager as the plan, which is how the plan can find these records.
    const SimpleAttendanceDataManager store(&data);
    auto periods = SimpleAttendanceRecord::default_periods();
    periods[0] = periods[1] = kPresent;
    // Dated inside semester 4's range, but stamped semester 3.
    ASSERT_TRUE(store.save_record(SimpleAttendanceRecord::make(QStringLiteral("2026-02-02"), QStringLiteral("Monday"),
                                                               3, QStringLiteral("2025-2026"), periods, false, {})));
    ASSERT_TRUE(store.save_record(SimpleAttendanceRecord::make(
        QStringLiteral("2025-08-15"), QStringLiteral("Friday"), 3, QStringLiteral("2025-2026"),
        SimpleAttendanceRecord::default_periods(), true, QStringLiteral("Holiday"))));
    auto leave = SimpleAttendanceRecord::make(QStringLiteral("2025-08-18"), QStringLiteral("Monday"), 3,
                                              QStringLiteral("2025-2026"), SimpleAttendanceRecord::default_periods(),
                                              false, {});
    leave.is_unofficial_leave = true;
    // The flag was set after make(), so the derived values are calculated again.
    leave.calculate_attendance();
    ASSERT_TRUE(store.save_record(leave));

    const auto summary = plan.get_semester_summary(3);
    ASSERT_TRUE(summary);
    // Here total_days leaves out the holiday, whereas the attendance store's own summary counts it
    // in its total.
    EXPECT_EQ(summary->total_days, 2);
    EXPECT_EQ(summary->holiday_days, 1);
    EXPECT_EQ(summary->present_days, 1);
    // The day of leave counts as absent and its 8 periods are included: 2 / (8 + 8) = 12.5
    // percent. The attendance store's summary leaves such days out, so the two percentages can
    // differ for the same records.
    EXPECT_EQ(summary->absent_days, 1);
    EXPECT_EQ(summary->total_periods, 16);
    EXPECT_EQ(summary->present_periods, 2);
    EXPECT_DOUBLE_EQ(summary->attendance_percentage, 12.5);
    // Counted from the Mondays to Fridays between the semester's dates. The holiday record on
    // Friday 2025-08-15 does not reduce it.
    EXPECT_EQ(summary->total_working_days, 132);
    // A number outside the plan gives no summary at all, while semester 4, which exists but has no
    // records, gives one filled with zeros.
    EXPECT_FALSE(plan.get_semester_summary(9));
    EXPECT_EQ(plan.get_semester_summary(4)->total_days, 0);
}

} // namespace
