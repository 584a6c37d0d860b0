/*
 * Checks how rows are appended, updated and deleted in CSV files, and how single values are
 * cleaned by column name. Most tests put raw bytes in place, call the store, then compare the
 * file's contents and the change and error logs. An append cleans its values and fills in ids and
 * stamps, while an update stores what it is given. The store's clock stands at 2025-03-14
 * 09:15:02, so that stamp marks a value the store filled in. The cleaning tests skip the store and
 * pass the time themselves.
 */
#include "data_manager_test_support.h"

#include "core/store/value_cleaning.h"

#include <cmath>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

using DataManagerRowsTest = StoreFixture;

// Sets the header order of a new file; the order of the fields in the appended row does not
// matter.
const QStringList kExpenseColumns = {u"id"_s, u"date"_s, u"amount"_s, u"notes"_s, u"created_at"_s, u"updated_at"_s};

TEST_F(DataManagerRowsTest, AppendToMissingFileCreatesDefaultsInOrder)
{
    // Only two fields are given, in reverse order. The id starts at 1, the three date columns take
    // the clock's time, 150 is written as 150.0 and the note is trimmed.
    ASSERT_TRUE(store_->append_row(u"expenses"_s, u"e.csv"_s, {{u"notes"_s, u" lunch "_s}, {u"amount"_s, 150}},
                                   kExpenseColumns));
    EXPECT_EQ(contents(u"expenses"_s, u"e.csv"_s),
              QByteArray("id,date,amount,notes,created_at,updated_at\n"
                         "1,2025-03-14 09:15:02,150.0,lunch,2025-03-14 09:15:02,2025-03-14 09:15:02\n"));
    // The write is announced before the operation that caused it, so listeners hear of two changes
    // for one append.
    EXPECT_EQ(change_log(), (QStringList{u"expenses:write"_s, u"expenses:append"_s}));
    EXPECT_EQ(errors_->count(), 0);
}

struct IdCase {
    const char* name;
    // Empty means that no file is created, so the append starts from nothing.
    QByteArray file;
    // An invalid QVariant means that the row carries no id field, which differs from an id that is
    // present but unusable.
    QVariant id;
    qint64 stored;
};

class AppendIdTest : public StoreFixture, public ::testing::WithParamInterface<IdCase> {};

TEST_P(AppendIdTest, GivesTheExpectedId)
{
    if (!GetParam().file.isEmpty())
        put(u"todos"_s, u"t.csv"_s, GetParam().file);
    RowData row = {{u"title"_s, u"x"_s}};
    if (GetParam().id.isValid())
        row.append({u"id"_s, GetParam().id});
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s, row, {u"id"_s, u"title"_s}));
    const Table table = store_->read_csv(u"todos"_s, u"t.csv"_s);
    // Appending adds at the end, so the last row is the new one.
    const Cell last = table.cell(table.row_count() - 1, u"id"_s);
    EXPECT_EQ(last.to_int(), std::optional<std::int64_t>(GetParam().stored));
}

// An id that is absent, unusable or already taken is replaced by the largest id plus one. For
// duplicate_after_cleaning, the text 0 is first raised to 1, which row 1 already has, so 2 is
// stored. For decimal_ids_cut, 4.7 counts as 4 and gives 5. Ids that are not numbers are passed
// over when looking for the largest, and a free id such as 100 is kept even if it leaves a gap.
INSTANTIATE_TEST_SUITE_P(
    Ids, AppendIdTest,
    ::testing::Values(IdCase{"first", {}, {}, 1}, IdCase{"largest_plus_one", "id,title\n2,a\n5,b\n", {}, 6},
                      IdCase{"duplicate_replaced", "id,title\n3,a\n", 3, 4},
                      IdCase{"duplicate_text_replaced", "id,title\n3,a\n", u"3"_s, 4},
                      IdCase{"duplicate_after_cleaning", "id,title\n1,a\n", u"0"_s, 2},
                      IdCase{"high_id_kept", "id,title\n5,a\n", 100, 100},
                      IdCase{"empty_text", "id,title\n5,a\n", u""_s, 6},
                      IdCase{"nan_text", "id,title\n5,a\n", u"nan"_s, 6},
                      IdCase{"none_text", "id,title\n5,a\n", u"None"_s, 6},
                      IdCase{"null_text", "id,title\n5,a\n", u"null"_s, 6},
                      IdCase{"nan_number", "id,title\n5,a\n", std::nan(""), 6},
                      IdCase{"non_numeric_ignored", "id,title\na,x\n,y\n7,z\n", {}, 8},
                      IdCase{"decimal_ids_cut", "id,title\n4.7,a\n", {}, 5},
                      IdCase{"comma_text", "id,title\n5,a\n", u" 1,200 "_s, 1200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataManagerRowsTest, NextIdAfterHighIdAndAfterDeletingTheLargest)
{
    // The ids 5 and 100 are free and are kept; the row without one then gets 101.
    for (const QVariant& id : {QVariant(5), QVariant(100), QVariant()}) {
        RowData row = {{u"title"_s, u"x"_s}};
        if (id.isValid())
            row.append({u"id"_s, id});
        ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s, row, {u"id"_s, u"title"_s}));
    }
    EXPECT_EQ(store_->read_csv(u"todos"_s, u"t.csv"_s).cell(2, u"id"_s).to_int(), std::optional<std::int64_t>(101));
    // The next id comes from the rows in the file, not from a stored counter, so once 101 is
    // deleted the following append hands out 101 again.
    ASSERT_TRUE(store_->delete_row(u"todos"_s, u"t.csv"_s, 101));
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s, {{u"title"_s, u"y"_s}}, {u"id"_s, u"title"_s}));
    EXPECT_EQ(store_->read_csv(u"todos"_s, u"t.csv"_s).cell(2, u"id"_s).to_int(), std::optional<std::int64_t>(101));
}

struct CleanCase {
    const char* name;
    const char* column;
    QVariant value;
    // Holds the kind as well as the value: 0.0, the whole number 0 and false are different
    // results.
    Cell expected;
};

class CleaningTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleaningTest, CleansByColumnName)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 15, 2));
    const Cell cleaned = value_cleaning::clean_value(QString::fromUtf8(GetParam().column), GetParam().value, now);
    // The kind is checked besides the text, so the text True cannot pass for the flag true.
    EXPECT_EQ(cleaned.kind(), GetParam().expected.kind());
    EXPECT_EQ(cleaned.to_display_text(), GetParam().expected.to_display_text());
}

// The same moment as now in CleansByColumnName, in stored form; the two must be changed together.
const QString kNow = u"2025-03-14 09:15:02"_s;

// The column name picks the rule. Amounts stop at 0, progress stays within 0 to 100, counts drop
// their decimals, and an id of 0 becomes 1 while a word gives 0. Dates are read day first, so
// 03/04/2025 is 3 April; 04/25/2025 has no month 25 and is read month first. An unusable date
// becomes the current time, but a missing due date stays empty. Texts lose outer spaces and
// control characters, though an inner tab is kept.
INSTANTIATE_TEST_SUITE_P(
    Values, CleaningTest,
    ::testing::Values(
        CleanCase{"amount_comma_text", "amount", u" 1,234.50 "_s, Cell(1234.5)},
        CleanCase{"amount_negative", "amount", -20, Cell(0.0)},
        CleanCase{"amount_word", "amount", u"lots"_s, Cell(0.0)},
        CleanCase{"amount_inf", "earned", u"inf"_s, Cell(0.0)},
        CleanCase{"amount_missing_word", "zomato", u"None"_s, Cell(0.0)},
        CleanCase{"progress_high", "progress", 140, Cell(100.0)},
        CleanCase{"progress_low", "progress", u"-3"_s, Cell(0.0)},
        CleanCase{"count_decimal", "target_count", 7.9, Cell(std::int64_t(7))},
        CleanCase{"count_negative", "completed_count", -2, Cell(std::int64_t(0))},
        CleanCase{"count_bad", "extra", u"many"_s, Cell(std::int64_t(0))},
        CleanCase{"id_zero", "id", 0, Cell(std::int64_t(1))},
        CleanCase{"id_word", "id", u"abc"_s, Cell(std::int64_t(0))},
        CleanCase{"flag_yes", "is_completed", u" Yes "_s, Cell(true)},
        CleanCase{"flag_no", "is_completed", u"no"_s, Cell(false)},
        CleanCase{"flag_completed", "is_active", u"COMPLETED"_s, Cell(true)},
        CleanCase{"flag_number", "is_holiday", 2.5, Cell(true)},
        CleanCase{"flag_zero", "is_holiday", 0, Cell(false)},
        CleanCase{"flag_missing", "is_unofficial_leave", QVariant(), Cell(false)},
        CleanCase{"date_day_first", "date", u"03/04/2025"_s, Cell(u"2025-04-03 00:00:00"_s)},
        CleanCase{"date_month_first", "date", u"04/25/2025"_s, Cell(u"2025-04-25 00:00:00"_s)},
        CleanCase{"date_iso", "created_at", u" 2025-01-02 "_s, Cell(u"2025-01-02 00:00:00"_s)},
        CleanCase{"date_full", "updated_at", u"2025-01-02 03:04:05"_s, Cell(u"2025-01-02 03:04:05"_s)},
        CleanCase{"date_invalid_day", "date", u"2025-02-30"_s, Cell(kNow)},
        CleanCase{"date_word", "date", u"tomorrow"_s, Cell(kNow)},
        CleanCase{"date_blank", "date", u"   "_s, Cell(kNow)},
        CleanCase{"date_number", "date", 5, Cell(kNow)},
        CleanCase{"date_value", "date", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), Cell(u"2024-01-02 03:04:05"_s)},
        CleanCase{"due_missing", "due_date", u"null"_s, Cell(u""_s)},
        CleanCase{"due_word", "deadline", u"soon"_s, Cell(kNow)},
        CleanCase{"text_trimmed", "notes", u"  hi\tthere \n"_s, Cell(u"hi\tthere"_s)},
        CleanCase{"text_controls", "notes", QString::fromUtf16(u"a\u0001b\u007fc\u000bd"), Cell(u"abcd"_s)},
        CleanCase{"text_spaces_not_missing", "notes", u"   "_s, Cell(u""_s)},
        CleanCase{"text_nan_missing", "notes", u"NaN"_s, Cell(u""_s)},
        CleanCase{"text_number", "notes", 2.5, Cell(u"2.5"_s)},
        CleanCase{"text_bool", "category", true, Cell(u"True"_s)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CleaningLimits, LongTextsAreCutToAThousandCharacters)
{
    // Any time will do, because text columns do not use it.
    const QDateTime now = QDateTime::currentDateTime();
    const Cell cut = value_cleaning::clean_value(u"notes"_s, QString(1200, u'x'), now);
    EXPECT_EQ(cut.text_value(), QString(1000, u'x') + u"..."_s);
    // Exactly 1000 characters is still within the limit, so nothing is cut and no dots are added.
    EXPECT_EQ(value_cleaning::clean_value(u"notes"_s, QString(1000, u'y'), now).text_value(), QString(1000, u'y'));
    // Characters outside the basic plane count once and are never split.
    QString emoji;
    // 1001 characters take 2002 UTF-16 units. The cut keeps 1000 of them, which is 2000 units, and
    // the dots add 3. Counting units instead would keep only 500.
    for (int i = 0; i < 1001; ++i)
        emoji += QString::fromUtf16(u"\U0001F600");
    const QString cut_emoji = value_cleaning::clean_value(u"notes"_s, emoji, now).text_value();
    EXPECT_EQ(cut_emoji.size(), 2000 + 3);
    EXPECT_TRUE(cut_emoji.endsWith(QString::fromUtf16(u"\U0001F600...")));
}

TEST_F(DataManagerRowsTest, InvalidRowDataIsRefused)
{
    EXPECT_FALSE(store_->append_row(u"todos"_s, u"t.csv"_s, {}, {u"id"_s}));
    EXPECT_EQ(error_log(), QStringList{u"Invalid row data provided"_s});
    // The refusal comes before any write, so no file is left behind.
    EXPECT_FALSE(store_->file_exists(u"todos"_s, u"t.csv"_s));
}

TEST_F(DataManagerRowsTest, AppendKeepsEarlierStampsAndAddsNewColumnsLast)
{
    // The file has no tag column, so it is added after the existing ones and row 1 gets an empty
    // cell there. The old created_at keeps its day but gains 00:00:00, because the new row brings
    // a time of day into that column.
    put(u"todos"_s, u"t.csv"_s, "id,title,created_at\n1,a,2025-01-01\n");
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s, {{u"title"_s, u"b"_s}, {u"tag"_s, u"x"_s}},
                                   {u"id"_s, u"title"_s, u"created_at"_s}));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s),
              QByteArray("id,title,created_at,tag\n1,a,2025-01-01 00:00:00,\n2,b,2025-03-14 09:15:02,x\n"));
}

TEST_F(DataManagerRowsTest, AppendWritesEveryDateColumnValueInFullForm)
{
    // Date-only columns, a blank due date and a stamped row: after the append
    // each touched date column is written with its time of day throughout.
    put(u"todos"_s, u"t.csv"_s, "id,date,due_date,note\n1,2025-01-01,2025-02-01,a\n2,2025-01-02,,b\n");
    // The new row has no due date, and that cell stays empty like the one in row 2; only date is
    // filled in by cleaning, as midnight of the given day.
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s, {{u"date"_s, u"2025-03-01"_s}, {u"note"_s, u"c"_s}},
                                   {u"id"_s, u"date"_s, u"due_date"_s, u"note"_s}));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s),
              QByteArray("id,date,due_date,note\n1,2025-01-01 00:00:00,2025-02-01 00:00:00,a\n"
                         "2,2025-01-02 00:00:00,,b\n3,2025-03-01 00:00:00,,c\n"));
}

struct UpdateCase {
    const char* name;
    QVariant id;
    bool ok;
    // The whole error log must equal this one message, so a second message fails the test too.
    QString error; // empty: none
};

class UpdateIdTest : public StoreFixture, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateIdTest, MatchesIdsAsTheStoreNormalisesThem)
{
    put(u"expenses"_s, u"e.csv"_s, "id,amount,notes\n12,5.0,a\n13,6.0,b\n");
    EXPECT_EQ(store_->update_row(u"expenses"_s, u"e.csv"_s, GetParam().id, {{u"notes"_s, u"changed"_s}}),
              GetParam().ok);
    EXPECT_EQ(error_log(), GetParam().error.isEmpty() ? QStringList() : QStringList{GetParam().error});
    // Looks for the new note beside id 12 and its amount, so a change to row 13 would not count.
    const bool changed = contents(u"expenses"_s, u"e.csv"_s).contains("12,5.0,changed");
    EXPECT_EQ(changed, GetParam().ok);
}

// A number is cut to a whole one, so 12.7 finds row 12, but a text has to match the id as written:
// 12 is found and 12.0 is not. Ids that stand for nothing get a message of their own, and a null
// is shown there as None.
INSTANTIATE_TEST_SUITE_P(
    Ids, UpdateIdTest,
    ::testing::Values(UpdateCase{"number", 12, true, {}}, UpdateCase{"digit_text", u"12"_s, true, {}},
                      UpdateCase{"decimal_cut", 12.7, true, {}},
                      UpdateCase{"decimal_text", u"12.0"_s, false, u"Row with id=12.0 not found"_s},
                      UpdateCase{"absent", 99, false, u"Row with id=99 not found"_s},
                      UpdateCase{"null", QVariant(), false, u"Invalid id provided: None"_s},
                      UpdateCase{"empty", u""_s, false, u"Invalid id provided: "_s},
                      UpdateCase{"nan_text", u"NaN"_s, false, u"Invalid id provided: NaN"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataManagerRowsTest, UpdateStoresValuesUncleanedAndEmptiesNumbers)
{
    put(u"expenses"_s, u"e.csv"_s, "id,amount,date,notes\n1,5.0,2025-01-01,a\n2,6.0,2025-01-02,b\n");
    // Nothing is cleaned here: the spaces around raw stay, and the empty amount becomes an empty
    // cell. The date column holds no time of day, so it keeps its short form. A field without a
    // column is dropped, whereas an append would add the column.
    ASSERT_TRUE(store_->update_row(u"expenses"_s, u"e.csv"_s, 1,
                                   {{u"amount"_s, u""_s}, {u"notes"_s, u"  raw "_s}, {u"date"_s, u"2025-02-03"_s},
                                    {u"ignored"_s, 1}}));
    EXPECT_EQ(contents(u"expenses"_s, u"e.csv"_s),
              QByteArray("id,amount,date,notes\n1,,2025-02-03,  raw \n2,6.0,2025-01-02,b\n"));
    EXPECT_EQ(change_log(), (QStringList{u"expenses:write"_s, u"expenses:update"_s}));
}

TEST_F(DataManagerRowsTest, DeleteRemovesEveryMatchingRow)
{
    // Id 1 appears twice, and one delete takes both rows with a single write.
    put(u"habits"_s, u"h.csv"_s, "id,name\n1,a\n2,b\n1,c\n");
    ASSERT_TRUE(store_->delete_row(u"habits"_s, u"h.csv"_s, u"1"_s));
    EXPECT_EQ(contents(u"habits"_s, u"h.csv"_s), QByteArray("id,name\n2,b\n"));
    EXPECT_EQ(change_log(), (QStringList{u"habits:write"_s, u"habits:delete"_s}));

    // Three ways to fail, each with its own message: an id that is not in the file, an id that
    // stands for nothing, and an id column that the file lacks.
    EXPECT_FALSE(store_->delete_row(u"habits"_s, u"h.csv"_s, 7));
    EXPECT_FALSE(store_->delete_row(u"habits"_s, u"h.csv"_s, u"nan"_s));
    EXPECT_FALSE(store_->delete_row(u"habits"_s, u"h.csv"_s, 2, u"code"_s));
    EXPECT_EQ(error_log(), (QStringList{u"Row with id=7 not found for deletion"_s,
                                        u"Invalid id provided for deletion: nan"_s,
                                        u"Error deleting from habits/h.csv: 'code'"_s}));
}

TEST_F(DataManagerRowsTest, UpdateOrDeleteOnEmptyFileIsSilent)
{
    // A file with only a header and a file that does not exist are treated alike: there is no row
    // to find, so the call returns false without logging an error.
    put(u"habits"_s, u"h.csv"_s, "id,name\n");
    EXPECT_FALSE(store_->update_row(u"habits"_s, u"h.csv"_s, 1, {{u"name"_s, u"x"_s}}));
    EXPECT_FALSE(store_->delete_row(u"habits"_s, u"missing.csv"_s, 1));
    EXPECT_EQ(errors_->count(), 0);
    EXPECT_TRUE(change_log().isEmpty());
}

// A file that exists but cannot be read is never replaced by one row.
TEST_F(DataManagerRowsTest, UnreadableFilesAreNotOverwritten)
{
    // The first text holds a byte that cannot occur in UTF-8, the second a quote that is never
    // closed, so one fails at decoding and the other at splitting into cells.
    const QByteArray not_utf8 = "id,name\n1,\xff\n";
    const QByteArray unsplittable = "id,name\n1,\"open\n";
    for (const QByteArray& bytes : {not_utf8, unsplittable}) {
        put(u"todos"_s, u"t.csv"_s, bytes);
        // Cleared for each file so that the count and positions below belong to this round alone.
        errors_->clear();
        EXPECT_FALSE(store_->append_row(u"todos"_s, u"t.csv"_s, {{u"name"_s, u"x"_s}}, {u"id"_s, u"name"_s}));
        EXPECT_FALSE(store_->update_row(u"todos"_s, u"t.csv"_s, 1, {{u"name"_s, u"x"_s}}));
        EXPECT_FALSE(store_->delete_row(u"todos"_s, u"t.csv"_s, 1));
        EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), bytes);
        // Must stop the test on a wrong count, since the lines below index the log, in the order
        // append, update, delete.
        ASSERT_EQ(errors_->count(), 3);
        EXPECT_TRUE(error_log()[0].startsWith(u"Error appending to todos/t.csv: "_s)) << error_log()[0].toStdString();
        EXPECT_TRUE(error_log()[1].startsWith(u"Error updating todos/t.csv: "_s));
        EXPECT_TRUE(error_log()[2].startsWith(u"Error deleting from todos/t.csv: "_s));
    }
    EXPECT_TRUE(change_log().isEmpty());
}

TEST_F(DataManagerRowsTest, FailedWriteInsideRowOperationsReturnsFalse)
{
    put(u"todos"_s, u"t.csv"_s, "id,name\n1,a\n");
    // A folder now holds the name t.tmp, which a write of t.csv needs for its temporary file, so
    // the write fails while t.csv can still be read.
    ASSERT_TRUE(QDir().mkpath(path(u"todos"_s, u"t.tmp"_s)));
    EXPECT_FALSE(store_->append_row(u"todos"_s, u"t.csv"_s, {{u"name"_s, u"x"_s}}, {u"id"_s, u"name"_s}));
    EXPECT_FALSE(store_->update_row(u"todos"_s, u"t.csv"_s, 1, {{u"name"_s, u"x"_s}}));
    EXPECT_FALSE(store_->delete_row(u"todos"_s, u"t.csv"_s, 1));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), QByteArray("id,name\n1,a\n"));
    // Changes are announced only after a write has succeeded, so listeners are not told of rows
    // that did not reach the disk.
    EXPECT_TRUE(change_log().isEmpty());
    // One message for each call: the failed write reports itself, and the row operation returns
    // false without adding its own.
    ASSERT_EQ(errors_->count(), 3);
    for (const QString& error : error_log())
        EXPECT_TRUE(error.startsWith(u"Error writing todos/t.csv: "_s)) << error.toStdString();
}

} // namespace
