/*
 * Checks what the store does with files on disk: reading CSV into typed columns, writing it back,
 * keeping backups, copying the whole data folder and announcing changes and errors. Most tests put
 * raw bytes in a module folder, act through the fixture's store, then compare the exact bytes and
 * the recorded signals. The fixture's clock and file times are set by hand, so that backup names
 * and their order are known beforehand. Errors and change signals are counted, since announcing
 * too often is a failure too.
 */
#include "data_manager_test_support.h"
#include "support/log_capture.h"

#include "core/store/file_backups.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <nlohmann/json.hpp>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

using DataManagerFilesTest = StoreFixture;

TEST_F(DataManagerFilesTest, ConstructorCreatesTheModuleFolders)
{
    for (const QString& module : {u"expenses"_s, u"income"_s, u"habits"_s, u"attendance"_s, u"todos"_s,
                                  u"investments"_s, u"budget"_s, u"config"_s})
        EXPECT_TRUE(QFileInfo(QDir(data_dir_).filePath(module)).isDir()) << module.toStdString();
    EXPECT_EQ(store_->data_dir(), data_dir_);
    // The path is put together without a check that the module or the file exists; "x" is not one
    // of the folders above.
    EXPECT_EQ(store_->get_file_path(u"x"_s, u"y.csv"_s), data_dir_ + u"/x/y.csv"_s);
    EXPECT_FALSE(store_->file_exists(u"x"_s, u"y.csv"_s));
}

// One way for a file to hold no rows. Each case is read twice, with default columns and without.
struct EmptyCase {
    const char* name;
    std::optional<QByteArray> bytes; // nothing: no file
    QStringList own_header;          // what a read without default columns keeps
};

class EmptyFileTest : public StoreFixture, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyFileTest, ReadsAsEmptyTableOfExactlyTheDefaults)
{
    // Without bytes nothing is put in place, which is the case of a file that does not exist.
    if (GetParam().bytes)
        put(u"todos"_s, u"t.csv"_s, *GetParam().bytes);
    const Table with = store_->read_csv(u"todos"_s, u"t.csv"_s, {u"id"_s, u""_s, u"title"_s});
    // The empty name among the defaults is dropped. The file's own header gives way as well: the
    // case with a,b,c also comes back as id,title. That holds only without rows; a file with rows
    // keeps its columns and has the missing defaults added.
    EXPECT_EQ(with.columns(), (QStringList{u"id"_s, u"title"_s}));
    EXPECT_EQ(with.row_count(), 0);
    const Table without = store_->read_csv(u"todos"_s, u"t.csv"_s);
    EXPECT_EQ(without.columns(), GetParam().own_header);
    EXPECT_EQ(without.row_count(), 0);
    // An absent or empty file is a normal first start, not an error to show.
    EXPECT_EQ(errors_->count(), 0);
}

TEST_F(DataManagerFilesTest, HeaderOnlyFileIsWrittenBackWithItsHeader)
{
    put(u"todos"_s, u"t.csv"_s, "id,title,due_date\n");
    // Read without defaults, so the columns can come only from the file. If the reader dropped
    // them, this write would leave a file without its header.
    store_->write_csv(u"todos"_s, u"t.csv"_s, store_->read_csv(u"todos"_s, u"t.csv"_s));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), QByteArray("id,title,due_date\n"));
    EXPECT_EQ(errors_->count(), 0);
}

// Blank lines after the header do not count as rows, so the last case is as empty as the one
// before it.
INSTANTIATE_TEST_SUITE_P(Files, EmptyFileTest,
                         ::testing::Values(EmptyCase{"missing", std::nullopt}, EmptyCase{"zero", QByteArray()},
                                           EmptyCase{"header", QByteArray("a,b,c\n"), {u"a"_s, u"b"_s, u"c"_s}},
                                           EmptyCase{"blank_lines", QByteArray("a,b\n\n\n"), {u"a"_s, u"b"_s}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataManagerFilesTest, ColumnKindsFollowTheData)
{
    put(u"expenses"_s, u"e.csv"_s,
        "id,amount,gap,flag,note,mixed\n1,1.5,7,True,a,1\n2,2,,False,,x\n");
    const Table table = store_->read_csv(u"expenses"_s, u"e.csv"_s);
    EXPECT_EQ(table.column_kind(0), ColumnKind::Int);
    EXPECT_EQ(table.column_kind(1), ColumnKind::Float);
    // A gap alone turns whole numbers into decimals: the column holds 7 and an empty cell, and is
    // a Float column.
    EXPECT_EQ(table.column_kind(2), ColumnKind::Float);
    EXPECT_EQ(table.column_kind(3), ColumnKind::Bool);
    EXPECT_EQ(table.column_kind(4), ColumnKind::Text);
    // An empty cell in a text column is a missing value, not an empty text.
    EXPECT_TRUE(table.cell(1, u"note"_s).is_missing());
    // One "x" among numbers makes the whole column text, which is why its 1 is written back as 1
    // and not 1.0.
    EXPECT_EQ(table.column_kind(5), ColumnKind::Text);

    // Whole numbers with a gap come back as decimals, as the reader holds them.
    store_->write_csv(u"expenses"_s, u"e.csv"_s, table);
    // The type of the column decides the form: 2 in the amount column becomes 2.0 and 7 in the gap
    // column becomes 7.0, while the missing cells stay empty.
    EXPECT_EQ(contents(u"expenses"_s, u"e.csv"_s),
              QByteArray("id,amount,gap,flag,note,mixed\n1,1.5,7.0,True,a,1\n2,2.0,,False,,x\n"));
}

TEST_F(DataManagerFilesTest, MissingDefaultsAreAddedAfterTheFileColumns)
{
    put(u"habits"_s, u"h.csv"_s, "name,extra\nrun,x\n");
    const Table table = store_->read_csv(u"habits"_s, u"h.csv"_s, {u"id"_s, u"name"_s, u"streak"_s});
    // Of the defaults id, name and streak, the file has only name. Its own columns come first in
    // their order, then id and streak in theirs.
    EXPECT_EQ(table.columns(), (QStringList{u"name"_s, u"extra"_s, u"id"_s, u"streak"_s}));
    EXPECT_TRUE(table.cell(0, u"id"_s).is_missing());
    store_->write_csv(u"habits"_s, u"h.csv"_s, table);
    EXPECT_EQ(contents(u"habits"_s, u"h.csv"_s), QByteArray("name,extra,id,streak\nrun,x,,\n"));
}

struct DateCase {
    const char* name;
    QByteArray column;  // rows of a `date` column and a text column
    QByteArray written; // the same column after a read and a rewrite
    // The kind expected after the read; the cases that do not come out as plain dates name their
    // own.
    ColumnKind kind = ColumnKind::DateTime;
};

class DateColumnTest : public StoreFixture, public ::testing::WithParamInterface<DateCase> {};

// The time is kept or dropped for a column as a whole. If every date in it is at midnight, the
// dates are written alone; a single other time makes all of them carry one.
TEST_P(DateColumnTest, RewriteKeepsTimesUnlessAllAtMidnight)
{
    put(u"todos"_s, u"d.csv"_s, "date,n\n" + GetParam().column);
    const Table table = store_->read_csv(u"todos"_s, u"d.csv"_s);
    EXPECT_EQ(table.column_kind(0), GetParam().kind);
    store_->write_csv(u"todos"_s, u"d.csv"_s, table);
    EXPECT_EQ(contents(u"todos"_s, u"d.csv"_s), "date,n\n" + GetParam().written);
}

// In "stamp_kept" the time 09:15:02 forces 2025-03-15 to be written as 2025-03-15 00:00:00. The
// microseconds case stays text because QDateTime holds no more than milliseconds and would cut
// .417305 short. In "other_forms_kept" the quotes go, as a leading space does not need them, but
// the space itself stays.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateColumnTest,
    ::testing::Values(DateCase{"midnight_dropped", "2025-03-14 00:00:00,a\n2025-03-15,b\n", "2025-03-14,a\n2025-03-15,b\n"},
                      DateCase{"stamp_kept", "2025-03-14 09:15:02,a\n2025-03-15,b\n",
                               "2025-03-14 09:15:02,a\n2025-03-15 00:00:00,b\n"},
                      // A cell that is not a date keeps its text; the dates beside it keep their date-only form.
                      DateCase{"bad_date_kept", "2025-13-45,a\n2025-03-15,b\n", "2025-13-45,a\n2025-03-15,b\n",
                               ColumnKind::Mixed},
                      DateCase{"bad_date_beside_a_stamp", "2025-13-45,a\n2025-03-15 09:15:02,b\n2025-03-16,c\n",
                               "2025-13-45,a\n2025-03-15 09:15:02,b\n2025-03-16 00:00:00,c\n", ColumnKind::Mixed},
                      DateCase{"other_forms_kept",
                               "14/03/2025,a\n2025/03/14,b\n2025-03-14 09:15,c\n\" 2025-03-14\",d\ntomorrow,e\n",
                               "14/03/2025,a\n2025/03/14,b\n2025-03-14 09:15,c\n 2025-03-14,d\ntomorrow,e\n", ColumnKind::Text},
                      DateCase{"missing_words_empty", "N/A,a\n2025-03-15,b\n", ",a\n2025-03-15,b\n"},
                      DateCase{"milliseconds_kept", "2025-03-14 09:15:02.250,a\n2025-03-15,b\n",
                               "2025-03-14 09:15:02.250,a\n2025-03-15 00:00:00,b\n"},
                      DateCase{"microseconds_kept", "2025-03-14 09:15:02.417305,a\n", "2025-03-14 09:15:02.417305,a\n",
                               ColumnKind::Text},
                      DateCase{"iso_t_form", "2025-03-14T09:15:02,a\n", "2025-03-14 09:15:02,a\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataManagerFilesTest, QuotedFieldsRoundTrip)
{
    // Covers the contents that need quotes: a comma, quotes doubled inside a field and a line
    // break, so that record 3 spans two lines of the file. The last row needs none and must not
    // gain them.
    const QByteArray file = "id,note\n1,\"a, b\"\n2,\"say \"\"hi\"\"\"\n3,\"two\nlines\"\n4,plain\n";
    put(u"todos"_s, u"q.csv"_s, file);
    const Table table = store_->read_csv(u"todos"_s, u"q.csv"_s);
    EXPECT_EQ(table.cell(0, u"note"_s).text_value(), u"a, b"_s);
    EXPECT_EQ(table.cell(1, u"note"_s).text_value(), u"say \"hi\""_s);
    EXPECT_EQ(table.cell(2, u"note"_s).text_value(), u"two\nlines"_s);
    store_->write_csv(u"todos"_s, u"q.csv"_s, table);
    // Byte for byte the same, so the writer quotes just the fields that need it.
    EXPECT_EQ(contents(u"todos"_s, u"q.csv"_s), file);
}

TEST_F(DataManagerFilesTest, UnreadableAndCorruptFilesAreEachAnnouncedOnce)
{
    put(u"todos"_s, u"bad.csv"_s, "id,name\n1,\xff\xfe\n");
    const Table bad = store_->read_csv(u"todos"_s, u"bad.csv"_s, {u"id"_s});
    // A file that cannot be read gives an empty table with the default columns, so a caller can
    // use it without a special case.
    EXPECT_EQ(bad.columns(), QStringList{u"id"_s});
    EXPECT_EQ(bad.row_count(), 0);
    ASSERT_EQ(errors_->count(), 1);
    EXPECT_TRUE(error_log().first().startsWith(u"Error reading todos/bad.csv: line 2: "_s)) << error_log().first().toStdString();

    put(u"todos"_s, u"split.csv"_s, "id,name\n1,\"unterminated\n");
    EXPECT_EQ(store_->read_csv(u"todos"_s, u"split.csv"_s, {u"id"_s}).row_count(), 0);
    ASSERT_EQ(errors_->count(), 2);
    EXPECT_TRUE(error_log().last().startsWith(u"Error reading todos/split.csv: line 2: "_s)) << error_log().last().toStdString();
    // Every page reading the damaged file again would repeat it: said once.
    store_->read_csv(u"todos"_s, u"split.csv"_s, {u"id"_s});
    // The two files are read again in the other order, so the store must remember the failure for
    // each file and not just the latest one.
    store_->read_csv(u"todos"_s, u"bad.csv"_s, {u"id"_s});
    EXPECT_EQ(errors_->count(), 2);
}

TEST_F(DataManagerFilesTest, WriteSignalsOnceAndLeftoverTempIsNeverData)
{
    // Put there after the fixture's store was built, so the cleaning at start has not touched it.
    // It has the very name the next write of b.csv uses for its temporary file.
    put(u"budget"_s, u"b.tmp"_s, "garbage\n");
    put(u"budget"_s, u"b.csv"_s, "id\n1\n");
    EXPECT_EQ(store_->read_csv(u"budget"_s, u"b.csv"_s).columns(), QStringList{u"id"_s});
    Table table({u"id"_s});
    table.append_row({Cell(5)});
    store_->write_csv(u"budget"_s, u"b.csv"_s, table);
    EXPECT_EQ(contents(u"budget"_s, u"b.csv"_s), QByteArray("id\n5\n"));
    // A single write sends a single signal, and the read before it sends none.
    EXPECT_EQ(change_log(), QStringList{u"budget:write"_s});
    // The write used up the leftover: the temporary file was replaced and then took the place of
    // the data file.
    EXPECT_FALSE(QFile::exists(path(u"budget"_s, u"b.tmp"_s)));
}

TEST_F(DataManagerFilesTest, FailedWriteKeepsOldFileAndSendsOnlyTheError)
{
    put(u"income"_s, u"i.csv"_s, "id\n1\n");
    // A folder where the temporary file must go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(path(u"income"_s, u"i.tmp"_s)));
    Table table({u"id"_s});
    table.append_row({Cell(2)});
    store_->write_csv(u"income"_s, u"i.csv"_s, table);
    // The new content goes to the temporary file first, so a failure there has not yet touched the
    // data file.
    EXPECT_EQ(contents(u"income"_s, u"i.csv"_s), QByteArray("id\n1\n"));
    EXPECT_TRUE(change_log().isEmpty());
    ASSERT_EQ(errors_->count(), 1);
    EXPECT_TRUE(error_log().first().startsWith(u"Error writing income/i.csv: "_s)) << error_log().first().toStdString();
}

TEST_F(DataManagerFilesTest, FirstWriteMakesNoBackupLaterOnesKeepTheConfiguredNewest)
{
    store_->set_kept_backups(5); // the user's max_backup_files
    Table table({u"id"_s});
    table.append_row({Cell(1)});
    store_->write_csv(u"expenses"_s, u"expenses.csv"_s, table);
    const QString data_file = path(u"expenses"_s, u"expenses.csv"_s);
    // There was no earlier content to copy.
    EXPECT_TRUE(file_backups::list_backups(data_file).isEmpty());

    QStringList stamps;
    for (int i = 0; i < 7; ++i) {
        // Backup names are exact to the second, so the clock has to move on or two copies would
        // share a name.
        now_ = now_.addSecs(1);
        // Each version of the file is a second newer than the one before.
        set_mtime(data_file, QDateTime(QDate(2025, 1, 1), QTime(0, 0, i)));
        stamps.append(now_.toString(u"yyyyMMdd_HHmmss"_s));
        // Before this step the file holds i + 1, which is what the backup of this round keeps. In
        // the last round, with i = 6, the backup holds 7 and the file gets 8.
        table.set_cell(0, 0, Cell(i + 2));
        store_->write_csv(u"expenses"_s, u"expenses.csv"_s, table);
    }
    const QStringList backups = file_backups::list_backups(data_file);
    // Seven copies were made and five kept. The list starts with the newest, so it runs from
    // stamps[6] down to stamps[2].
    ASSERT_EQ(backups.size(), 5);
    EXPECT_EQ(QFileInfo(backups.first()).fileName(), u"expenses_"_s + stamps.last() + u".csv"_s);
    EXPECT_EQ(QFileInfo(backups.last()).fileName(), u"expenses_"_s + stamps[2] + u".csv"_s);
    // The backup keeps the modification time of the content it holds.
    EXPECT_EQ(QFileInfo(backups.first()).lastModified(), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 6)));
    QFile newest(backups.first());
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_EQ(newest.readAll(), QByteArray("id\n7\n"));
}

TEST_F(DataManagerFilesTest, WithoutASettingTheConfigurationDefaultOfTenIsKept)
{
    Table table({u"id"_s});
    table.append_row({Cell(0)});
    const QString data_file = path(u"habits"_s, u"h.csv"_s);
    // Thirteen writes make twelve backups, as the first finds no file. The limit then leaves ten.
    for (int i = 0; i < 13; ++i) {
        now_ = now_.addSecs(1);
        table.set_cell(0, 0, Cell(i));
        store_->write_csv(u"habits"_s, u"h.csv"_s, table);
        set_mtime(data_file, QDateTime(QDate(2025, 1, 1), QTime(0, 0, i)));
    }
    EXPECT_EQ(file_backups::list_backups(data_file).size(), 10);
}

TEST_F(DataManagerFilesTest, BytesFilesAreBackedUpAnnouncedAndGuardedLikeTables)
{
    // The store knows nothing of JSON, so the caller passes in the check. An empty error text
    // means the bytes are good.
    const auto json_check = [](const QByteArray& bytes) {
        QJsonParseError error;
        QJsonDocument::fromJson(bytes, &error);
        return qMakePair(error.error == QJsonParseError::NoError ? QString() : error.errorString(), qsizetype(0));
    };
    EXPECT_EQ(store_->write_bytes(u"attendance"_s, u"plan.json"_s, "[1]"), QString());
    EXPECT_EQ(store_->write_bytes(u"attendance"_s, u"plan.json"_s, "[2]"), QString());
    EXPECT_EQ(change_log(), (QStringList{u"attendance:write"_s, u"attendance:write"_s}));
    // The second write saved "[1]"; the first had nothing to save.
    EXPECT_EQ(file_backups::list_backups(path(u"attendance"_s, u"plan.json"_s)).size(), 1);
    EXPECT_EQ(store_->read_bytes(u"attendance"_s, u"plan.json"_s, json_check).bytes, QByteArray("[2]"));

    put(u"attendance"_s, u"plan.json"_s, "[2, oops");
    // The check runs on the bytes just read, so damage made outside the store is found at this
    // point and blocks the writes that follow.
    const DataManager::BytesRead damaged = store_->read_bytes(u"attendance"_s, u"plan.json"_s, json_check);
    EXPECT_FALSE(damaged.error.isEmpty());
    ASSERT_EQ(errors_->count(), 1);
    EXPECT_TRUE(error_log().first().startsWith(u"Error reading attendance/plan.json: "_s));
    // Here the message may name the folder, because the second write left a copy in it.
    EXPECT_TRUE(error_log().first().contains(QDir(data_dir_ + u"/attendance/.backups"_s).absolutePath()))
        << "a folder that holds a copy";
    EXPECT_FALSE(store_->write_bytes(u"attendance"_s, u"plan.json"_s, "[3]").isEmpty());
    EXPECT_EQ(contents(u"attendance"_s, u"plan.json"_s), QByteArray("[2, oops"));

    // Putting the damaged bytes aside under another name is the way out of the guard: nothing is
    // lost any more, and the next write is accepted.
    EXPECT_EQ(store_->keep_unreadable_copy(u"attendance"_s, u"plan.json"_s, u"plan.json.corrupted.bak"_s), QString());
    EXPECT_EQ(contents(u"attendance"_s, u"plan.json.corrupted.bak"_s), QByteArray("[2, oops"));
    EXPECT_EQ(store_->write_bytes(u"attendance"_s, u"plan.json"_s, "[3]"), QString());
}

TEST_F(DataManagerFilesTest, ManyRowChangesAreOneReadAndOneWrite)
{
    put(u"todos"_s, u"t.csv"_s, "id,title\n1,a\n2,b\n");
    // The first list holds changes by id, the second new rows, and the last the columns. Id 9 does
    // not exist and is passed over. The row without an id gets 3, and the one asking for the taken
    // id 2 gets 4.
    const QString error = store_->apply_rows(u"todos"_s, u"t.csv"_s,
                                             {{QVariant(2), {{u"title"_s, u"B"_s}}}, {QVariant(9), {{u"title"_s, u"x"_s}}}},
                                             {{{u"title"_s, u"c"_s}}, {{u"id"_s, 2}, {u"title"_s, u"d"_s}}},
                                             {u"id"_s, u"title"_s});
    EXPECT_EQ(error, QString());
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), QByteArray("id,title\n1,a\n2,B\n3,c\n4,d\n"))
        << "an update of a missing id changes nothing; a taken id gets the next one";
    // One signal for each kind of change, not for each row: two updates and two new rows were
    // passed in.
    EXPECT_EQ(change_log(), (QStringList{u"todos:write"_s, u"todos:update"_s, u"todos:append"_s}));
}

TEST_F(DataManagerFilesTest, BackupsOfSimilarNamesAreKeptApart)
{
    const QString income = path(u"income"_s, u"income.csv"_s);
    const QString folder = file_backups::backup_folder(income);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the second name is a backup of income.csv. The first belongs to income_records.csv, the
    // third has no full time stamp, the fourth has one digit too many and the last has another
    // ending.
    for (const char* name : {"income_records_20250101_000000.csv", "income_20250101_000000.csv",
                             "income_2025_01.csv", "income_20250101_0000001.csv", "income_20250101_000000.csv.bak"}) {
        QFile file(QDir(folder).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList backups = file_backups::list_backups(income);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(QFileInfo(backups.first()).fileName(), u"income_20250101_000000.csv"_s);
    // The same folder seen from the other file: a name that merely starts alike must not be
    // counted, or thinning out one file's backups would delete those of another.
    EXPECT_EQ(file_backups::list_backups(path(u"income"_s, u"income_records.csv"_s)).size(), 1);
}

TEST_F(DataManagerFilesTest, RestorePutsNewestBackupInPlaceWithItsTime)
{
    const QString data_file = path(u"income"_s, u"i.csv"_s);
    put(u"income"_s, u"i.csv"_s, "id\n1\n");
    const QDateTime written(QDate(2024, 5, 1), QTime(8, 0, 0));
    // A time well in the past, so that a restore which left the file with the current time would
    // be noticed.
    set_mtime(data_file, written);
    ASSERT_TRUE(file_backups::create_backup(data_file, now_).has_value());
    put(u"income"_s, u"i.csv"_s, "id\nbroken");
    // The second path is the temporary file the copy goes through before it takes the place of the
    // data file; it must not be left behind.
    file_backups::restore_newest(data_file, path(u"income"_s, u"i.tmp"_s));
    EXPECT_EQ(contents(u"income"_s, u"i.csv"_s), QByteArray("id\n1\n"));
    // The backup carried the time of the content it holds, and the restore hands that time back.
    EXPECT_EQ(QFileInfo(data_file).lastModified(), written);
    EXPECT_FALSE(QFile::exists(path(u"income"_s, u"i.tmp"_s)));
}

TEST_F(DataManagerFilesTest, BackupDataCopiesTheFolderAndDescribesIt)
{
    put(u"expenses"_s, u"expenses.csv"_s, "id\n1\n");
    Table table({u"id"_s});
    table.append_row({Cell(2)});
    store_->write_csv(u"expenses"_s, u"expenses.csv"_s, table); // leaves a .backups copy

    // Without a name, the folder is called after the fixture's clock. It lies beside the data
    // folder, not inside it, so a backup does not contain earlier ones.
    ASSERT_TRUE(store_->backup_data());
    const QString root = tmp_.filePath(u"backups/backup_20250314_091502"_s);
    EXPECT_TRUE(QFile::exists(root + u"/data/expenses/expenses.csv"_s));
    EXPECT_TRUE(QFile::exists(root + u"/data/expenses/.backups/expenses_20250314_091502.csv"_s));
    QFile info(root + u"/backup_info.json"_s);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray bytes = info.readAll();
    // Compared as text because the layout counts too: the order of the keys, two spaces of
    // indentation and six digits of fraction.
    EXPECT_TRUE(bytes.startsWith("{\n  \"created_at\": \"2025-03-14T09:15:02.000000\",\n  \"version\": \"1.0.0\",\n"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\"description\": \"Automatic backup created on 2025-03-14 09:15:02\""));

    // A second backup under the same name merges into it.
    EXPECT_TRUE(store_->backup_data(u"backup_20250314_091502"_s));
    EXPECT_EQ(errors_->count(), 0);
}

TEST_F(DataManagerFilesTest, BackupLeavesOutEverySecretFileAndSaysWhich)
{
    // Each pair is a module folder and a file name; "." is the data folder itself. The first four
    // are ordinary data, there to show that the filter does not leave out too much.
    const std::pair<const char*, const char*> files[] = {
        {"expenses", "expenses.csv"},
        {"config", "settings.csv"},
        {"trading", "orders.csv"},
        {".", "watchlist.json"},
        // Secrets: the broker's settings and access token, the Google client and
        // token, the cloud session and its copy.
        {".", "trading_settings.json"},
        {"trading", "tokens.json"},
        {"config", "google_oauth_credentials.json"},
        {"config", "0123abcd_google_tasks_token.json"},
        {"config", "firebase_session.json"},
        {"config", "firebase_session.json.backup"},
        // The folder lock of the running copy.
        {".", ".kestrova.lock"},
    };
    for (const auto& [module, name] : files)
        put(QString::fromLatin1(module), QString::fromLatin1(name), "x\n");
    // Must exist before the backup starts, as it has to catch a line logged during the call.
    kestrova::testing::LogCapture logs;
    ASSERT_TRUE(store_->backup_data(u"b"_s));
    const QString copy = tmp_.filePath(u"backups/b/data/"_s);
    for (const char* kept : {"expenses/expenses.csv", "config/settings.csv", "trading/orders.csv", "watchlist.json"})
        EXPECT_TRUE(QFile::exists(copy + QString::fromLatin1(kept))) << kept;
    const char* secrets[] = {"trading_settings.json", "trading/tokens.json", "config/google_oauth_credentials.json",
                             "config/0123abcd_google_tasks_token.json", "config/firebase_session.json",
                             "config/firebase_session.json.backup"};
    for (const char* secret : secrets)
        EXPECT_FALSE(QFile::exists(copy + QString::fromLatin1(secret))) << secret;
    // The lock is left out too, but it holds no secret, so the logged line below does not name it.
    EXPECT_FALSE(QFile::exists(copy + u".kestrova.lock"_s));
    // The names are sorted by path, and the whole line must match. "trading/" comes before
    // "trading_" because the slash has the lower character code.
    const QString line = u"🔒 Left out of the backup, as they hold passwords, keys or tokens: "_s
                         + QStringList{u"config/0123abcd_google_tasks_token.json"_s,
                                       u"config/firebase_session.json"_s,
                                       u"config/firebase_session.json.backup"_s,
                                       u"config/google_oauth_credentials.json"_s,
                                       u"trading/tokens.json"_s,
                                       u"trading_settings.json"_s}
                               .join(u", "_s);
    EXPECT_TRUE(logs.lines().contains(line)) << logs.lines().join(u'\n').toStdString();
}

TEST_F(DataManagerFilesTest, BackupDataFailureIsAnnounced)
{
    put(u"expenses"_s, u"expenses.csv"_s, "id\n1\n");
    QFile blocker(tmp_.filePath(u"backups"_s)); // a file where the folder must go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder cannot be created where a file of that name lies, so the call returns false and
    // the reason goes out as an error signal.
    EXPECT_FALSE(store_->backup_data(u"b1"_s));
    ASSERT_EQ(errors_->count(), 1);
    EXPECT_TRUE(error_log().first().startsWith(u"Error creating backup: "_s));
}

TEST_F(DataManagerFilesTest, ModuleSummaryCountsCsvFilesOnly)
{
    // Two rows, one of them with a text in the date column. That is an odd value, not damage, so
    // both rows count.
    put(u"habits"_s, u"a.csv"_s, "id,date\n1,not a date\n2,2025-01-01\n");
    put(u"habits"_s, u"b.csv"_s, "id\n");
    put(u"habits"_s, u"c.txt"_s, "id\n1\n");
    put(u"habits"_s, u"d.tmp"_s, "id\n1\n2\n3\n");
    const QDateTime newest(QDate(2025, 2, 2), QTime(2, 2, 2));
    // The newest time is given to the file without rows, so the summary has to take the latest
    // time over all CSV files and not that of the largest or the first.
    set_mtime(path(u"habits"_s, u"b.csv"_s), newest);
    set_mtime(path(u"habits"_s, u"a.csv"_s), newest.addDays(-1));

    const QVariantMap summary = store_->get_module_summary(u"habits"_s);
    EXPECT_EQ(summary.value(u"total_files"_s).toLongLong(), 2);
    EXPECT_EQ(summary.value(u"total_records"_s).toLongLong(), 2);
    EXPECT_EQ(summary.value(u"last_modified"_s).toDateTime(), newest);
    QStringList names;
    for (const QVariant& file : summary.value(u"files"_s).toList())
        names.append(file.toMap().value(u"name"_s).toString());
    // Sorted because the test does not depend on the order in which the summary lists the files.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"a.csv"_s, u"b.csv"_s}));

    // A module without a folder gives an empty summary and no error; the count of one further down
    // confirms it.
    EXPECT_TRUE(store_->get_module_summary(u"nowhere"_s).isEmpty());
    put(u"habits"_s, u"e.csv"_s, "id\n\"open\n");
    // a.csv and b.csv are still good, but one damaged file is enough to leave the whole summary
    // empty.
    EXPECT_TRUE(store_->get_module_summary(u"habits"_s).isEmpty());
    ASSERT_EQ(errors_->count(), 1);
    // The damaged file by its name and line, not the module.
    EXPECT_TRUE(error_log().first().startsWith(u"Error reading habits/e.csv: line 2: "_s)) << error_log().first().toStdString();
    // Found again (by a page, by the next summary), it is not told again.
    store_->read_csv(u"habits"_s, u"e.csv"_s);
    EXPECT_TRUE(store_->get_module_summary(u"habits"_s).isEmpty());
    EXPECT_EQ(errors_->count(), 1);
}

TEST_F(DataManagerFilesTest, ErrorsACallerShowsItselfAreMarkedForTheWindow)
{
    bool shown_by_caller = false;
    QObject window;
    // The connection is direct, as everything runs in one thread: the lambda is called while the
    // store is still inside its read or write, so it sees the mark as it stands then. The window
    // is declared after the flag and destroyed before it, which ends the connection while the flag
    // still exists.
    QObject::connect(store_.get(), &DataManager::error_occurred, &window,
            [&shown_by_caller](const QString&) { shown_by_caller = DataManager::errors_shown_here(); });
    put(u"todos"_s, u"t.csv"_s, "id\n\"open\n");
    store_->read_csv(u"todos"_s, u"t.csv"_s);
    EXPECT_FALSE(shown_by_caller);
    {
        // The mark lasts as long as this object, so it needs a name; an unnamed temporary would be
        // gone before the write.
        const DataManager::ErrorsShownHere page;
        // Refused because of the failed read above, which is what raises the second error.
        store_->write_csv(u"todos"_s, u"t.csv"_s, Table({u"id"_s}));
    }
    EXPECT_EQ(errors_->count(), 2) << "still announced to every listener";
    EXPECT_TRUE(shown_by_caller);
    // Leaving the block took the mark away, so later errors are again left to the window.
    EXPECT_FALSE(DataManager::errors_shown_here());
}

} // namespace
