// The modules' own files on two installations of one account (two data
// folders, two stores, two engines), each written through the module's own
// store class and read back by it after the sync: against the stand-in and,
// where it is installed, firebase-server.

#include "core/cloud/sync_test_fixture.h"
#include "support/eventually.h"

#include "modules/attendance/models/simple_attendance_data_manager.h"
#include "modules/habits/models/habit_data_model.h"
#include "modules/income/models/income_data_model.h"
#include "modules/income/models/income_records.h"
#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/todos/models/todo_data_model.h"

#include <QSet>
#include <QSignalSpy>

#include <functional>
#include <map>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEmail = u"anil@example.com"_s;
const QString kPassword = u"home-and-office"_s;

// Drops order and repeats, so a comparison of sets ignores row order; where repeats matter, the
// tests also compare the size with that of the list.
QSet<QString> as_set(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Every line of the file ends in CR LF (the investments files' form).
bool every_line_crlf(const QByteArray& bytes)
{
    // Looks at each LF for a CR just before it. The test for position 0 comes first, so that the
    // byte before it is never read from outside the array.
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1))
        if (at == 0 || bytes.at(at - 1) != '\r')
            return false;
    // Also turns away an empty file and a last line without an ending, which the loop lets
    // through.
    return bytes.endsWith("\r\n");
}

// Two installations of one account whose clocks start nine hours apart on the same day, the laptop
// at 9:00 and the desktop at 18:00. When both change the same thing between two syncs, the
// desktop's change therefore carries the later time. Tests use the clock of the installation they
// write on, so the stamps follow that order.
class ModuleFilesSync : public TwoInstallationsTest {
protected:
    ModuleFilesSync()
        : TwoInstallationsTest(kEmail, kPassword, QDateTime(QDate(2025, 7, 1), QTime(9, 0, 0)),
                               QDateTime(QDate(2025, 7, 1), QTime(18, 0, 0)), sync_settings(true))
    {
    }
};

// Turns the record type's own key into the QString that the load and save calls take, so a test
// cannot pair a type with another type's file.
template <class R>
QString key_of()
{
    return QString::fromLatin1(R::key);
}

// Builds a day of eight periods in which the first `present` ones are attended and the rest
// missed: with 6, indexes 0 to 5 are present and 6 and 7 absent. The note contains a comma and
// quotation marks, so it survives the CSV file only if it is quoted and read back properly.
attendance::SimpleAttendanceRecord day_of(const QString& date, const QString& day, int present)
{
    std::array<QString, 8> periods;
    for (int p = 0; p < 8; ++p)
        periods[size_t(p)] = p < present ? attendance::kPresent : attendance::kAbsent;
    return attendance::SimpleAttendanceRecord::make(date, day, 3, u"2025-2026"_s, periods, false,
                                                    u"Lab, then \"viva\""_s);
}

} // namespace

TEST_P(ModuleFilesSync, AttendanceMarkedOnOneComputerArrivesOnTheOtherWithoutAClick)
{
    // Both computers have the attendance page open; the desktop syncs on its own.
    const attendance::SimpleAttendanceDataManager on_laptop(laptop->store.get(), clocks[laptop.get()]);
    const attendance::SimpleAttendanceDataManager on_desktop(desktop->store.get(), clocks[desktop.get()]);
    // The day is saved and synced by hand before anything automatic is switched on, so the two
    // copies start from a common state and the later arrival can be told from this first exchange.
    ASSERT_TRUE(on_desktop.save_record(day_of(u"2025-07-01"_s, u"Tuesday"_s, 8)));
    sync_both();
    // With no delay, the save below leads to a sync without further waiting. The engine is
    // attached only now, so earlier writes could not start one through this store.
    laptop->store->set_sync_delay(std::chrono::milliseconds(0));
    laptop->store->set_sync_engine(laptop->engine);
    desktop->engine->start_auto_sync(1);

    // Marked on the laptop: its store triggers the laptop's sync, the
    // desktop's periodic sync brings the day.
    ASSERT_TRUE(on_laptop.save_record(day_of(u"2025-07-02"_s, u"Wednesday"_s, 6)));
    // The sync runs in its own time, so the test polls for the day instead of reading it once. It
    // has to be an assertion, because the record is dereferenced right after it.
    ASSERT_TRUE(eventually([&] { return on_desktop.get_record_by_date(u"2025-07-02"_s).has_value(); }, 30000));

    const auto arrived = on_desktop.get_record_by_date(u"2025-07-02"_s);
    EXPECT_EQ(arrived->present_periods, 6);
    EXPECT_EQ(arrived->total_periods, 8);
    // 6 of 8 periods gives 75 percent, a value with an exact binary form.
    EXPECT_DOUBLE_EQ(arrived->percentage, 75.0);
    EXPECT_EQ(arrived->notes, u"Lab, then \"viva\""_s);
    // Index 6 is the first missed period, so this catches a list of periods that arrived shifted
    // or filled in from the count alone.
    EXPECT_EQ(arrived->periods[6], attendance::kAbsent);
    const auto kept = on_desktop.get_record_by_date(u"2025-07-01"_s);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->present_periods, 8);
    EXPECT_EQ(on_desktop.get_all_records().size(), 2);
    // Ends the periodic sync before the fixture takes the engine and the store apart.
    desktop->engine->stop_auto_sync();
}

TEST_P(ModuleFilesSync, AttendanceDaysMarkedOnBothComputersAreBothKept)
{
    const attendance::SimpleAttendanceDataManager on_laptop(laptop->store.get(), clocks[laptop.get()]);
    const attendance::SimpleAttendanceDataManager on_desktop(desktop->store.get(), clocks[desktop.get()]);
    ASSERT_TRUE(on_laptop.save_record(day_of(u"2025-07-01"_s, u"Tuesday"_s, 8)));
    sync_both();
    // Each marks another day: both take the next id of their own copy.
    ASSERT_TRUE(on_laptop.save_record(day_of(u"2025-07-02"_s, u"Wednesday"_s, 4)));
    ASSERT_TRUE(on_desktop.save_record(day_of(u"2025-07-03"_s, u"Thursday"_s, 2)));
    // And the laptop corrects the first day.
    ASSERT_TRUE(on_laptop.save_record(day_of(u"2025-07-01"_s, u"Tuesday"_s, 7)));
    sync_both();

    // The days of 2 and 3 July were saved under the same id, one on each side. Merging by id alone
    // would let one replace the other, so the merge has to keep both rows and give one of them a
    // new id. The corrected first day must replace its old row and not add another.
    for (const attendance::SimpleAttendanceDataManager* side : {&on_laptop, &on_desktop}) {
        QStringList dates;
        QSet<int> ids;
        for (const auto& record : side->get_all_records()) {
            dates << record.date;
            ids.insert(record.id);
        }
        EXPECT_EQ(as_set(dates), (QSet<QString>{u"2025-07-01"_s, u"2025-07-02"_s, u"2025-07-03"_s}));
        // The set above hides a repeated date; the length of the list does not.
        EXPECT_EQ(dates.size(), 3);
        EXPECT_EQ(ids.size(), 3) << "every day keeps an id of its own";
        EXPECT_EQ(side->get_record_by_date(u"2025-07-01"_s)->present_periods, 7);
        EXPECT_EQ(side->get_record_by_date(u"2025-07-02"_s)->present_periods, 4);
        EXPECT_EQ(side->get_record_by_date(u"2025-07-03"_s)->present_periods, 2);
    }
}

// Follows two files through edits that do not overlap: each side changes or adds rows the other
// leaves alone, then both are synced. The merge has to combine them by row, because each side's
// file still holds old values for the rows changed on the other. Taking either file whole would
// lose a change.
TEST_P(ModuleFilesSync, InvestmentsChangedOnBothComputersReadBackWithEveryValue)
{
    using namespace kestrova::investments;
    InvestmentCSVManager at_laptop(*laptop->store);
    InvestmentCSVManager at_desktop(*desktop->store);

    // The id and creation date stay as new_record gives them; the test later finds the row by that
    // id and expects the date to be unchanged.
    MutualFundStock fund = new_record<MutualFundStock>();
    fund.name = u"Index fund, \"direct\""_s;
    fund.symbol = u"IDX"_s;
    // The figures agree with each other, 150 x 12.125 = 1818.75 and 150 x 13 = 1950, and have
    // exact binary forms, so a difference after the sync comes from writing, merging or reading.
    fund.units = 150.0;
    fund.unit_price = 12.125;
    fund.amount = 1818.75;
    fund.current_price = 13.0;
    fund.current_amount = 1950.0;
    ASSERT_TRUE(at_laptop.save_data(key_of<MutualFundStock>(), std::vector<MutualFundStock>{fund}));
    LoanDetails home = new_record<LoanDetails>();
    home.loan_name = u"Home loan"_s;
    home.outstanding_amount = 2500000.0;
    home.interest_rate = 8.5;
    home.remaining_period_months = 180;
    home.emi_amount = 24618.0;
    ASSERT_TRUE(at_laptop.save_data(key_of<LoanDetails>(), std::vector<LoanDetails>{home}));
    sync_both();
    // The edits below index the first fund of the desktop's list, so the test stops here if it did
    // not arrive.
    ASSERT_EQ(at_desktop.load_data<MutualFundStock>(key_of<MutualFundStock>()).size(), 1u);
    // The desktop had no such file: it is written in the module's form.
    EXPECT_TRUE(every_line_crlf(desktop->file_bytes(u"investments"_s, u"loan_details.csv"_s)))
        << desktop->file_bytes(u"investments"_s, u"loan_details.csv"_s).toStdString();

    // The laptop buys more of the fund and adds a car loan; the desktop adds
    // a second holding and pays the home loan down.
    auto laptop_funds = at_laptop.load_data<MutualFundStock>(key_of<MutualFundStock>());
    // 200 x 12.125 = 2425. The unit price is left as it was and has to come back as 12.125.
    laptop_funds[0].units = 200.0;
    laptop_funds[0].amount = 2425.0;
    ASSERT_TRUE(at_laptop.save_data(key_of<MutualFundStock>(), laptop_funds));
    auto laptop_loans = at_laptop.load_data<LoanDetails>(key_of<LoanDetails>());
    LoanDetails car = new_record<LoanDetails>();
    // Set by hand from the home loan's id so that the two loans cannot share one, whatever
    // new_record gives.
    car.id = home.id + 1;
    car.loan_name = u"Car loan"_s;
    car.outstanding_amount = 450000.5;
    car.interest_rate = 9.25;
    car.remaining_period_months = 48;
    laptop_loans.push_back(car);
    ASSERT_TRUE(at_laptop.save_data(key_of<LoanDetails>(), laptop_loans));

    auto desktop_funds = at_desktop.load_data<MutualFundStock>(key_of<MutualFundStock>());
    MutualFundStock gold = new_record<MutualFundStock>();
    // An id away from the first fund's, so the merge must see a new row and not an edit of the old
    // one.
    gold.id = fund.id + 7;
    gold.name = u"Gold ETF"_s;
    gold.units = 10.0;
    gold.unit_price = 55.5;
    gold.amount = 555.0;
    desktop_funds.push_back(gold);
    ASSERT_TRUE(at_desktop.save_data(key_of<MutualFundStock>(), desktop_funds));
    auto desktop_loans = at_desktop.load_data<LoanDetails>(key_of<LoanDetails>());
    // The laptop's file still says 2500000.0 for this loan. It did not change that row since the
    // last sync, so its value must give way to this one.
    desktop_loans[0].outstanding_amount = 2400000.0;
    desktop_loans[0].remaining_period_months = 175;
    ASSERT_TRUE(at_desktop.save_data(key_of<LoanDetails>(), desktop_loans));

    sync_both();

    for (InvestmentCSVManager* side : {&at_laptop, &at_desktop}) {
        const auto funds = side->load_data<MutualFundStock>(key_of<MutualFundStock>());
        ASSERT_EQ(funds.size(), 2u);
        EXPECT_EQ(side->held_row_count(key_of<MutualFundStock>()), 0);
        // The order of rows after a merge is not fixed by this test, so each row is picked by its
        // id. If neither id matched, the checks on the first row would fail.
        const auto& first = funds[0].id == fund.id ? funds[0] : funds[1];
        const auto& second = funds[0].id == fund.id ? funds[1] : funds[0];
        EXPECT_EQ(first.name, fund.name);
        EXPECT_DOUBLE_EQ(first.units, 200.0);
        EXPECT_DOUBLE_EQ(first.unit_price, 12.125);
        EXPECT_DOUBLE_EQ(first.amount, 2425.0);
        EXPECT_EQ(first.created_date, fund.created_date);
        EXPECT_EQ(second.id, gold.id);
        EXPECT_EQ(second.name, u"Gold ETF"_s);
        EXPECT_DOUBLE_EQ(second.unit_price, 55.5);

        const auto loans = side->load_data<LoanDetails>(key_of<LoanDetails>());
        ASSERT_EQ(loans.size(), 2u);
        const auto& house = loans[0].id == home.id ? loans[0] : loans[1];
        const auto& vehicle = loans[0].id == home.id ? loans[1] : loans[0];
        EXPECT_DOUBLE_EQ(house.outstanding_amount, 2400000.0);
        EXPECT_EQ(house.remaining_period_months, 175);
        // Neither side touched the instalment, so it must come through the merge of its row as it
        // was entered.
        EXPECT_DOUBLE_EQ(house.emi_amount, 24618.0);
        EXPECT_EQ(vehicle.loan_name, u"Car loan"_s);
        EXPECT_DOUBLE_EQ(vehicle.outstanding_amount, 450000.5);
        EXPECT_EQ(vehicle.remaining_period_months, 48);
    }
    // The files keep the form the module writes: CR LF, decimals with a point.
    for (Installation* side : {laptop.get(), desktop.get()}) {
        for (const char* name : {"mutual_funds_stocks.csv", "loan_details.csv"}) {
            const QByteArray bytes = side->file_bytes(u"investments"_s, QString::fromLatin1(name));
            EXPECT_TRUE(every_line_crlf(bytes)) << name << ":\n" << bytes.toStdString();
        }
        const QByteArray loans = side->file_bytes(u"investments"_s, u"loan_details.csv"_s);
        // Checked in the text itself, because reading the values back would not show how they are
        // written: "2400000.0" keeps its decimal, has no exponent and uses a point, and the
        // neighbouring columns keep their order.
        EXPECT_TRUE(loans.contains(",2400000.0,8.5,175,")) << loans.toStdString();
    }
}

TEST_P(ModuleFilesSync, HabitsTodosAndTheIncomeGoalChangedOnBothComputersKeepBothChanges)
{
    const habits::HabitDataModel habits_laptop(laptop->store.get(), clocks[laptop.get()]);
    const habits::HabitDataModel habits_desktop(desktop->store.get(), clocks[desktop.get()]);
    todos::TodoDataModel todos_laptop(laptop->store.get(), {}, clocks[laptop.get()]);
    todos::TodoDataModel todos_desktop(desktop->store.get(), {}, clocks[desktop.get()]);
    income::IncomeDataModel income_laptop(laptop->store.get(), clocks[laptop.get()]);
    income::IncomeDataModel income_desktop(desktop->store.get(), clocks[desktop.get()]);
    // One habit and one task are shared by both sides first, so the later changes start from a
    // common copy.
    habits::HabitDefinition walk;
    walk.name = u"Evening walk"_s;
    ASSERT_TRUE(habits_laptop.add_habit(walk));
    todos::TodoItem plan = todos::TodoItem::make(todos_laptop.clock());
    plan.title = u"Plan the week"_s;
    ASSERT_TRUE(todos_laptop.add_todo(plan));
    sync_both();

    habits::HabitDefinition read;
    read.name = u"Read 20 pages"_s;
    ASSERT_TRUE(habits_laptop.add_habit(read));
    habits::HabitDefinition stretch;
    stretch.name = u"Stretch"_s;
    stretch.target_count = 3;
    ASSERT_TRUE(habits_desktop.add_habit(stretch));
    todos::TodoItem taxes = todos::TodoItem::make(todos_laptop.clock());
    taxes.title = u"File taxes"_s;
    ASSERT_TRUE(todos_laptop.add_todo(taxes));
    const Table desktop_todos = todos_desktop.get_all_todos();
    ASSERT_EQ(desktop_todos.row_count(), 1);
    // The id is taken from the desktop's own copy, not from the laptop's item, so the right row is
    // completed even if the two differ. The row count asserted above makes row 0 valid.
    ASSERT_TRUE(todos_desktop.set_completed(*desktop_todos.cell(0, u"id"_s).to_int(), true));
    // The laptop raises the default goal; the desktop adds a weekly one.
    ASSERT_TRUE(laptop->store->update_row(u"income"_s, u"goal_settings.csv"_s, QVariant(1),
                                          {{u"amount"_s, QVariant(5000.0)}}));
    ASSERT_TRUE(desktop->store->append_row(u"income"_s, u"goal_settings.csv"_s,
                                           {{u"name"_s, QVariant(u"Weekly"_s)}, {u"period"_s, QVariant(u"Weekly"_s)},
                                            {u"amount"_s, QVariant(7000.0)}, {u"is_active"_s, QVariant(true)}},
                                           income::goal_setting_columns()));
    sync_both();

    for (Installation* side : {laptop.get(), desktop.get()}) {
        // New models are built over the stores after the sync, so nothing an earlier model may
        // keep in memory can answer for the files.
        const habits::HabitDataModel habits_model(side->store.get());
        const Table habit_table = habits_model.get_all_habits();
        const QStringList names = local_column(habit_table, u"name"_s);
        // Asks only that the three names are present, so further habits in the list do not fail
        // the test.
        EXPECT_TRUE(names.contains(u"Evening walk"_s) && names.contains(u"Read 20 pages"_s)
                    && names.contains(u"Stretch"_s))
            << names.join(u", "_s).toStdString();
        // A habit was added on each side before the sync, so both could take the same next id.
        // Fewer distinct ids than rows would mean that two habits still share one.
        const QStringList ids = local_column(habit_table, u"id"_s);
        EXPECT_EQ(as_set(ids).size(), ids.size()) << ids.join(u',').toStdString();

        todos::TodoDataModel todo_model(side->store.get());
        const Table todo_table = todo_model.get_all_todos();
        EXPECT_EQ(as_set(local_column(todo_table, u"title"_s)), (QSet<QString>{u"Plan the week"_s, u"File taxes"_s}));
        // The titles compared above prove that the shared task is there, so the check inside the
        // loop is reached. Its completion on the desktop has to survive the laptop adding a task
        // to the same file.
        for (qsizetype row = 0; row < todo_table.row_count(); ++row) {
            if (todo_table.cell(row, u"title"_s).to_display_text() == u"Plan the week"_s) {
                EXPECT_EQ(todo_table.cell(row, u"status"_s).to_display_text(), u"Completed"_s);
            }
        }

        income::IncomeDataModel income_model(side->store.get());
        const Table goals = income_model.get_all_goals();
        EXPECT_EQ(goals.row_count(), 2);
        // A set, as the row order does not matter. An amount that cannot be read as a number
        // becomes 0 and fails the comparison.
        QSet<double> amounts;
        for (qsizetype row = 0; row < goals.row_count(); ++row)
            amounts.insert(goals.cell(row, u"amount"_s).to_double().value_or(0));
        EXPECT_EQ(amounts, (QSet<double>{5000.0, 7000.0}));
    }
}

TEST_P(ModuleFilesSync, HabitsAddedAndDoneOnBothComputersKeepTheirOwnDays)
{
    const QDate day(2025, 7, 1);
    const habits::HabitDataModel on_laptop(laptop->store.get(), clocks[laptop.get()]);
    const habits::HabitDataModel on_desktop(desktop->store.get(), clocks[desktop.get()]);
    // Gives both sides the same list first, so that the habits added next really do compete for
    // the same id.
    sync_both();
    // Each adds a habit (both take the next id of their own list) and does it today.
    const auto add_and_do = [&](const habits::HabitDataModel& model, const QString& name) {
        habits::HabitDefinition habit;
        habit.name = name;
        ASSERT_TRUE(model.add_habit(habit));
        // The record is taken by copy, because it is changed and then saved through the model.
        // Records of other habits are passed over.
        for (habits::HabitRecord record : model.get_or_create_daily_records(day)) {
            if (record.habit_name != name)
                continue;
            record.completed_count = 1;
            ASSERT_TRUE(model.save_habit_record(record));
        }
    };
    add_and_do(on_laptop, u"Read 20 pages"_s);
    add_and_do(on_desktop, u"Stretch"_s);
    sync_both();

    for (const habits::HabitDataModel* model : {&on_laptop, &on_desktop}) {
        QStringList done;
        QStringList listed;
        // Reading the day also creates records that are missing, so the listed names show which
        // habits exist and a count above zero shows which were done. If a record followed its old
        // id to the other habit after the merge, one of the two names would be absent from the
        // done list.
        for (const habits::HabitRecord& record : model->get_or_create_daily_records(day)) {
            listed << record.habit_name;
            if (record.completed_count > 0)
                done << record.habit_name;
        }
        EXPECT_EQ(as_set(done), (QSet<QString>{u"Read 20 pages"_s, u"Stretch"_s}))
            << "listed: " << listed.join(u", "_s).toStdString();
    }
}

TEST_P(ModuleFilesSync, OneDayMarkedOnBothComputersCountsOnceWithTheLaterMarking)
{
    const attendance::SimpleAttendanceDataManager on_laptop(laptop->store.get(), clocks[laptop.get()]);
    const attendance::SimpleAttendanceDataManager on_desktop(desktop->store.get(), clocks[desktop.get()]);
    sync_both();
    // The same day on both (the desktop's clock is later), and a holiday on the desktop.
    ASSERT_TRUE(on_laptop.save_record(day_of(u"2025-07-04"_s, u"Friday"_s, 3)));
    // The laptop's 3 periods are stamped in the morning and the desktop's 5 in the evening, so 5
    // must win on both sides. A merge that kept both rows would count the day twice in the
    // summary.
    ASSERT_TRUE(on_desktop.save_record(day_of(u"2025-07-04"_s, u"Friday"_s, 5)));
    auto holiday = day_of(u"2025-07-05"_s, u"Saturday"_s, 0);
    holiday.is_holiday = true;
    // The flag is set after the record was made, so the figures derived from it have to be worked
    // out again before saving.
    holiday.calculate_attendance();
    ASSERT_TRUE(on_desktop.save_record(holiday));
    sync_both();

    for (const attendance::SimpleAttendanceDataManager* side : {&on_laptop, &on_desktop}) {
        EXPECT_EQ(side->get_all_records().size(), 2);
        EXPECT_EQ(side->get_record_by_date(u"2025-07-04"_s)->present_periods, 5);
        EXPECT_TRUE(side->get_record_by_date(u"2025-07-05"_s)->is_holiday);
        const attendance::AttendanceSummary summary = side->get_summary();
        // The holiday counts as one of the two days but adds no present periods, which leaves the
        // 5 of the 4th.
        EXPECT_EQ(summary.total_days, 2);
        EXPECT_EQ(summary.holiday_days, 1);
        EXPECT_EQ(summary.present_periods, 5);
    }
    // A later marking of the day on the laptop leaves one row of it on both.
    ASSERT_TRUE(on_laptop.save_record(day_of(u"2025-07-04"_s, u"Friday"_s, 8)));
    // The desktop has not touched this day since the last sync, so there is no rival marking and
    // the laptop's 8 must reach it.
    sync_both();
    for (Installation* side : {laptop.get(), desktop.get()}) {
        // Counted in the raw file, since a lookup by date returns one record and would not show a
        // second row.
        const QByteArray bytes = side->file_bytes(u"attendance"_s, u"attendance_records.csv"_s);
        EXPECT_EQ(bytes.count("2025-07-04"), 1) << bytes.toStdString();
    }
    EXPECT_EQ(on_desktop.get_record_by_date(u"2025-07-04"_s)->present_periods, 8);
}

TEST_P(ModuleFilesSync, OneFileKeptWithDifferentLineEndsOnEachComputerSettlesWithoutFurtherUploads)
{
    const QByteArray crlf = "id,loan_name,outstanding_amount\r\n1798407020596557,Home loan,2500000.0\r\n";
    // The same rows with other line ends: the content is equal although the bytes differ.
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    laptop->write_file(u"investments"_s, u"loan_details.csv"_s, crlf);
    desktop->write_file(u"investments"_s, u"loan_details.csv"_s, lf);
    sync_both();
    // The second round lets whatever the first one exchanged settle, so that the count below
    // starts from a quiet state.
    sync_both();
    EXPECT_EQ(laptop->file_bytes(u"investments"_s, u"loan_details.csv"_s), crlf);
    // Each side keeps the line ends it had; a sync that rewrote the file in one common form would
    // change one of them.
    EXPECT_EQ(desktop->file_bytes(u"investments"_s, u"loan_details.csv"_s), lf);
    if (GetParam() != Server::StandIn)
        return; // the writes are counted by the stand-in
    // Counts the requests that change data since the test began, so it is read before and after a
    // sync and the two totals are compared.
    const auto writes = [this] {
        int count = 0;
        for (const auto& request : stand_in.requests())
            count += request.method == u"PATCH"_s || request.method == u"PUT"_s ? 1 : 0;
        return count;
    };
    const int before = writes();
    sync_both();
    EXPECT_EQ(writes(), before) << "each computer's form is its own: nothing to send";
}

// Each test above runs once per server, and server_name supplies the ending of its name.
INSTANTIATE_TEST_SUITE_P(Databases, ModuleFilesSync, ::testing::Values(Server::StandIn, Server::FirebaseServer),
                         server_name);
