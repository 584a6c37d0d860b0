/*
 * Checks the income record and its settings types on their own, without a store or a model. Values
 * are set directly or read from a table row, normalise derives the dependent fields from a fixed
 * moment, and the tests compare the results. Besides status and totals they cover validation, the
 * default weekly target, the base income by kind of day, and names that must stay English under
 * another locale.
 */
#include "modules/income/models/income_records.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrova;
using namespace kestrova::income;

namespace {

// A Saturday, 14 March 2026. Passing the moment in keeps "today" fixed, on which the difference
// between Pending and Missed depends.
const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 15, 2));

// Inputs on the left, the day's earnings, goal and date; the rest is what normalise must derive
// from them.
struct StatusCase {
    double earned;
    double goal;
    QDate date;
    const char* status;
    double progress;
    double extra;
};

class IncomeRecordStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(IncomeRecordStatus, DerivesTotalsAndStatus)
{
    const StatusCase& c = GetParam();
    IncomeRecord r;
    r.date = c.date;
    r.goal_inc = c.goal;
    // One source carries the whole amount, so the expected total equals the input.
    r.set_amount(QStringLiteral("swiggy"), c.earned);
    r.normalise(kNow);
    EXPECT_DOUBLE_EQ(r.earned, c.earned);
    EXPECT_EQ(r.status, QString::fromLatin1(c.status));
    EXPECT_DOUBLE_EQ(r.progress, c.progress);
    EXPECT_DOUBLE_EQ(r.extra, c.extra);
}

// A goal of 0 with 250 earned is Exceeded with progress 0 and extra 250, so no division takes
// place. With nothing earned and no goal, even a day in the past is Pending. The amount of -50
// against 1000 gives progress -5 and is Missed for yesterday but still Pending for today.
INSTANTIATE_TEST_SUITE_P(
    Rules, IncomeRecordStatus,
    ::testing::Values(StatusCase{0, 1000, kNow.date(), "Pending", 0, 0},
                      StatusCase{0, 0, kNow.date().addDays(-5), "Pending", 0, 0},
                      StatusCase{250, 0, kNow.date(), "Exceeded", 0, 250},
                      StatusCase{1000, 1000, kNow.date(), "Completed", 100, 0},
                      StatusCase{1200, 1000, kNow.date(), "Exceeded", 120, 200},
                      StatusCase{400, 1000, kNow.date(), "In Progress", 40, 0},
                      StatusCase{-50, 1000, kNow.date().addDays(-1), "Missed", -5, 0},
                      StatusCase{-50, 1000, kNow.date(), "Pending", -5, 0}),
    [](const ::testing::TestParamInfo<StatusCase>& info) {
        std::string name = info.param.status;
        // GoogleTest does not allow spaces in test names, so "In Progress" becomes "InProgress5".
        // The index keeps cases with the same status apart.
        std::erase(name, ' ');
        return name + std::to_string(info.index);
    });

TEST(IncomeRecord, SumsEverySourceInOrder)
{
    IncomeRecord r;
    // Different amounts from 1 to 10 add up to 55, so a source left out or counted twice would
    // change the sum.
    for (int i = 0; i < kSourceCount; ++i)
        r.amounts[size_t(i)] = i + 1;
    r.normalise(kNow);
    EXPECT_DOUBLE_EQ(r.earned, 55.0);
    const RowData row = r.to_dict();
    // The dictionary must list its 20 fields in the order of the stored columns, which the loop
    // below checks one by one.
    ASSERT_EQ(row.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(row.at(i).first, income_record_columns().at(i));
    // No date was set on the record, so this one comes from kNow.
    EXPECT_EQ(row.at(1).second.toString(), u"2026-03-14");
    EXPECT_EQ(row.at(18).second.toString(), u"2026-03-14 09:15:02");
}

TEST(IncomeRecord, StoredDerivedFieldsAreRecomputed)
{
    Table t(income_record_columns());
    // Cells not filled below stay empty, which also covers reading missing values.
    std::vector<Cell> cells(20);
    cells[0] = Cell(7);
    cells[1] = Cell(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    cells[2] = Cell(300.0);                       // zomato
    cells[4] = Cell(QString());                   // shadow_fax left empty
    // Read back, the stored 9999 and "Exceeded" must give way to values derived from the amounts:
    // 300 against the goal of 500 is 60 percent and In Progress.
    cells[12] = Cell(9999.0);                     // earned, wrong
    cells[13] = Cell(QStringLiteral("Exceeded")); // status, wrong
    cells[14] = Cell(500.0);
    // An unreadable creation stamp and an empty update stamp are both replaced by the moment
    // passed in.
    cells[18] = Cell(QStringLiteral("not a stamp"));
    t.append_row(cells);
    const IncomeRecord r = IncomeRecord::from_row(t, 0, kNow);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.date, QDate(2026, 3, 1));
    EXPECT_DOUBLE_EQ(r.earned, 300.0);
    EXPECT_EQ(r.status, u"In Progress");
    EXPECT_DOUBLE_EQ(r.progress, 60.0);
    EXPECT_EQ(r.created_at, kNow);
    EXPECT_EQ(r.updated_at, kNow);
}

TEST(IncomeRecord, NegativeAmountRefusedWhicheverSource)
{
    for (const QString& key : source_keys()) {
        IncomeRecord r;
        r.set_amount(key, -1.0);
        r.normalise(kNow);
        // The exact list is compared, so a single negative amount must give this one message and
        // no other.
        EXPECT_EQ(r.validate(), QStringList{QStringLiteral("Income amounts cannot be negative")}) << key.toStdString();
    }
    // Validated without normalise first: the goal check does not depend on derived fields.
    IncomeRecord r;
    r.goal_inc = -1;
    EXPECT_EQ(r.validate(), QStringList{QStringLiteral("Goal amount cannot be negative")});
}

TEST(WeeklyGoalTarget, DefaultsCoverTheCurrentWeek)
{
    WeeklyGoalTarget t;
    t.normalise(kNow);
    // The Monday of the week that contains Saturday 14 March.
    EXPECT_EQ(t.week_start, QDate(2026, 3, 9));
    EXPECT_DOUBLE_EQ(t.weekly_target, 4300.0);
    EXPECT_DOUBLE_EQ(t.get_target_for_date(QDate(2026, 3, 15)), 1000.0); // a Sunday
    // The date only selects the kind of day; it need not fall in the target's own week.
    EXPECT_DOUBLE_EQ(t.get_target_for_date(QDate(2030, 1, 5)), 800.0);   // any week's Saturday
}

TEST(BaseIncomeSettings, BaseByKindOfDayAndActiveFlagTexts)
{
    const BaseIncomeSettings s;
    // Friday, Saturday and Sunday in turn, one date for each kind of day.
    EXPECT_DOUBLE_EQ(s.get_base_for_date(QDate(2026, 3, 13)), 500.0);
    EXPECT_DOUBLE_EQ(s.get_base_for_date(QDate(2026, 3, 14)), 700.0);
    EXPECT_DOUBLE_EQ(s.get_base_for_date(QDate(2026, 3, 15)), 1000.0);

    Table t(base_income_columns());
    // Hand-edited files may spell the flag in several ways: "Yes", "YES" and "True" are active,
    // "no" and "0" are not.
    for (const char* flag : {"Yes", "YES", "no", "True", "0"})
        t.append_row({Cell(1), Cell(600.0), Cell(800.0), Cell(900.0), Cell(QString::fromLatin1(flag))});
    EXPECT_TRUE(BaseIncomeSettings::from_row(t, 0, kNow).is_active);
    EXPECT_TRUE(BaseIncomeSettings::from_row(t, 1, kNow).is_active);
    EXPECT_FALSE(BaseIncomeSettings::from_row(t, 2, kNow).is_active);
    EXPECT_TRUE(BaseIncomeSettings::from_row(t, 3, kNow).is_active);
    EXPECT_FALSE(BaseIncomeSettings::from_row(t, 4, kNow).is_active);
}

TEST(IncomeNames, EnglishWhateverTheLocale)
{
    // German would give "März" and "Samstag" if the names followed the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(english_month_name(3), u"March");
    EXPECT_EQ(english_day_name(QDate(2026, 3, 14)), u"Saturday");
    EXPECT_EQ(short_month_day(QDate(2026, 6, 29)), u"Jun 29");
    // The default locale applies to the whole process, so it is set back to C for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

} // namespace
