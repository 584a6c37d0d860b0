// What the store leaves on disk when a write fails, and the user's values
// that must survive every rewrite.
#include "data_manager_test_support.h"

#include "core/store/file_backups.h"
#include "support/full_disk.h"

#include <QDirIterator>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Adds to the shared fixture a way to snapshot the backup folder and a way to fill it, so a test
// can compare the folder before and after a write that fails.
class DataManagerNoLossTest : public StoreFixture {
protected:
    // Every file in the module's backup folder, hidden ones too, with its size.
    QStringList backup_folder_listing(const QString& module) const
    {
        QStringList listing;
        // Hidden files are included so that a half-written leftover with a dot name would show up,
        // and the size beside the name exposes a backup cut short.
        QDirIterator it(QDir(data_dir_).filePath(module + u"/.backups"_s), QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            listing.append(it.fileName() + u':' + QString::number(it.fileInfo().size()));
        }
        // QDirIterator promises no order, so two listings can be compared only after sorting.
        listing.sort();
        return listing;
    }

    // Five backups of e.csv made by five writes, one second apart.
    void make_five_backups()
    {
        // The file must exist before the loop, because a write backs up the contents it is about
        // to replace.
        put(u"expenses"_s, u"e.csv"_s, "id,amount\n1,10.0\n");
        for (int i = 0; i < 5; ++i) {
            // Backup names carry the time to the second, so the clock moves on before each write.
            // Starting from 09:15:02, the five backups are stamped 09:15:03 to 09:15:07.
            now_ = now_.addSecs(1);
            Table table = store_->read_csv(u"expenses"_s, u"e.csv"_s);
            table.append_row({Cell(i + 2), Cell(20.0)});
            store_->write_csv(u"expenses"_s, u"e.csv"_s, table);
        }
        ASSERT_EQ(file_backups::list_backups(path(u"expenses"_s, u"e.csv"_s)).size(), 5);
    }
};

TEST_F(DataManagerNoLossTest, BackupThatCannotBeWrittenLeavesNoFile)
{
    // The limit equals the number of backups made next, so a failed copy that left a file behind
    // would count against it and could push out a real backup.
    store_->set_kept_backups(5);
    make_five_backups();
    const QStringList before = backup_folder_listing(u"expenses"_s);
    {
        // Only paths containing this text are refused, so the data file itself can still be
        // written. The block ends the fault before the last append.
        const FullDisk full(u"/.backups/"_s);
        for (int i = 0; i < 3; ++i) {
            now_ = now_.addSecs(1);
            // A failed backup does not stop the append: the row is stored and the call returns
            // true.
            ASSERT_TRUE(store_->append_row(u"expenses"_s, u"e.csv"_s, {{u"amount"_s, 5}}, {u"id"_s, u"amount"_s}));
        }
        // Three refusals for three appends show that the backup step really ran into the full
        // disk.
        EXPECT_EQ(full.refused(), 3);
    }
    // The failed copies left nothing: the five real backups are still the five kept.
    EXPECT_EQ(backup_folder_listing(u"expenses"_s), before);
    // The stamps run on through the failed attempts: 09:15:07 for the last good backup, 08 to 10
    // for the refused ones, 11 for this one. The list is newest first, hence the ending 091511
    // below.
    now_ = now_.addSecs(1);
    ASSERT_TRUE(store_->append_row(u"expenses"_s, u"e.csv"_s, {{u"amount"_s, 5}}, {u"id"_s, u"amount"_s}));
    const QStringList backups = file_backups::list_backups(path(u"expenses"_s, u"e.csv"_s));
    ASSERT_EQ(backups.size(), 5);
    for (const QString& backup : backups)
        EXPECT_GT(QFileInfo(backup).size(), 0) << backup.toStdString();
    EXPECT_TRUE(QFileInfo(backups.first()).fileName().endsWith(u"091511.csv"_s)) << backups.first().toStdString();
}

TEST_F(DataManagerNoLossTest, FullTmpfsKeepsTheFileAndEveryBackup)
{
    // The mount has to come before any file is made, since mounting over the folder later would
    // hide what it holds. Data file and backups then share the same 64 KiB.
    const SmallTmpfs disk(QDir(data_dir_).filePath(u"expenses"_s), 64 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    make_five_backups();
    // Both snapshots are taken while there is still room; filling the disk comes after them.
    const QByteArray file = contents(u"expenses"_s, u"e.csv"_s);
    const QStringList before = backup_folder_listing(u"expenses"_s);
    disk.fill();

    now_ = now_.addSecs(1);
    Table table = store_->read_csv(u"expenses"_s, u"e.csv"_s);
    table.append_row({Cell(99), Cell(1.0)});
    store_->write_csv(u"expenses"_s, u"e.csv"_s, table);

    // The old bytes must still be there, which rules out truncating the file in place before the
    // new contents are known to fit.
    EXPECT_EQ(contents(u"expenses"_s, u"e.csv"_s), file);
    EXPECT_EQ(backup_folder_listing(u"expenses"_s), before);
    ASSERT_EQ(error_log().size(), 1);
    EXPECT_TRUE(error_log().first().startsWith(u"Error writing expenses/e.csv: "_s)) << error_log().first().toStdString();
}

// Each file is appended to, updated and deleted from; the listed cells must come back as written.
struct SurvivalCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the list.
    const char* name;
    QByteArray file;
    QByteArray after; // the file after an append of row 9, an update of row 1 and a delete of row 9
};

class SurvivingValuesTest : public StoreFixture, public ::testing::WithParamInterface<SurvivalCase> {};

TEST_P(SurvivingValuesTest, SurviveEveryRowOperation)
{
    put(u"todos"_s, u"s.csv"_s, GetParam().file);
    // Passing the file's own columns keeps the header order, so a difference in the result can
    // come only from the values.
    const QStringList columns = store_->read_csv(u"todos"_s, u"s.csv"_s).columns();
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"s.csv"_s, {{u"id"_s, 9}, {u"title"_s, u"new"_s}}, columns));
    ASSERT_TRUE(store_->update_row(u"todos"_s, u"s.csv"_s, 1, {{u"title"_s, u"changed"_s}}));
    // Removing the appended row leaves the new title in row 1 as the one intended change, after
    // three full rewrites of the file.
    ASSERT_TRUE(store_->delete_row(u"todos"_s, u"s.csv"_s, 9));
    EXPECT_EQ(contents(u"todos"_s, u"s.csv"_s).toStdString(), GetParam().after.toStdString());
    EXPECT_EQ(errors_->count(), 0) << error_log().join(u" | "_s).toStdString();
}

// The column decides what a word means. Beside 12.5 the amount N/A comes back as an empty cell,
// while in a column of notes it stays as text. Likewise 08123 keeps its zero, and a plain date
// beside a stamp with a time gains 00:00:00.
INSTANTIATE_TEST_SUITE_P(
    Values, SurvivingValuesTest,
    ::testing::Values(
        SurvivalCase{"missing_words_as_notes", "id,title,notes\n1,a,N/A\n2,b,NA\n3,c,null\n4,d,nan\n5,e,#N/A\n",
                     "id,title,notes\n1,changed,N/A\n2,b,NA\n3,c,null\n4,d,nan\n5,e,#N/A\n"},
        SurvivalCase{"missing_words_in_numbers", "id,title,amount\n1,a,N/A\n2,b,12.5\n",
                     "id,title,amount\n1,changed,\n2,b,12.5\n"},
        SurvivalCase{"leading_zeros", "id,title,zip,phone\n1,a,08123,0044 20 7946\n2,b,560001,0\n",
                     "id,title,zip,phone\n1,changed,08123,0044 20 7946\n2,b,560001,0\n"},
        SurvivalCase{"dates_that_are_not_dates",
                     "id,title,date\n1,a,14/03/2025\n2,b,2025/03/14\n3,c,2025-03-14 09:15\n4,d,2025-03-14\n",
                     // The date beside texts that are no dates keeps its date-only form through the rewrite.
                     "id,title,date\n1,changed,14/03/2025\n2,b,2025/03/14\n3,c,2025-03-14 09:15\n"
                     "4,d,2025-03-14\n"},
        SurvivalCase{"fractional_seconds", "id,title,updated_at\n1,a,2025-03-14 09:15:02.500\n2,b,2025-03-14\n",
                     "id,title,updated_at\n1,changed,2025-03-14 09:15:02.500\n2,b,2025-03-14 00:00:00\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataManagerNoLossTest, OneTextIdDoesNotHideTheNumericOnes)
{
    // The id x7 stands among numbers, yet the number 3 and the decimal 1.0 must still find the
    // rows written as 3 and 1.
    put(u"todos"_s, u"t.csv"_s, "id,title\n1,a\nx7,b\n3,c\n");
    ASSERT_TRUE(store_->update_row(u"todos"_s, u"t.csv"_s, 3, {{u"title"_s, u"C"_s}}));
    ASSERT_TRUE(store_->update_row(u"todos"_s, u"t.csv"_s, u"x7"_s, {{u"title"_s, u"B"_s}}));
    ASSERT_TRUE(store_->delete_row(u"todos"_s, u"t.csv"_s, 1.0));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), QByteArray("id,title\nx7,B\n3,C\n"));
    EXPECT_EQ(errors_->count(), 0);
}

TEST_F(DataManagerNoLossTest, AppendedIdsThatAreNotNumbersGetDistinctIds)
{
    put(u"todos"_s, u"t.csv"_s, "id,title\n5,a\n");
    // Each of these counts as no id at all, so the row gets the largest id plus one: 6, 7 and 8
    // after the 5 in the file.
    for (const QVariant& id : {QVariant(u"nan"_s), QVariant(u"None"_s), QVariant(std::nan(""))})
        ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s, {{u"id"_s, id}, {u"title"_s, u"x"_s}},
                                       {u"id"_s, u"title"_s}));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), QByteArray("id,title\n5,a\n6,x\n7,x\n8,x\n"));
    // With distinct ids, an update of 7 touches one row only.
    ASSERT_TRUE(store_->update_row(u"todos"_s, u"t.csv"_s, 7, {{u"title"_s, u"y"_s}}));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), QByteArray("id,title\n5,a\n6,x\n7,y\n8,x\n"));
}

// Local time of a zone that skips 02:00-03:00 on 2025-03-30, for one test.
class BerlinTime {
public:
    // An unset variable and an empty one both read as empty, so had_ records which it was. Both
    // members are filled before the body changes TZ.
    BerlinTime() : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
    }
    // Puts the variable back, or removes it if it was not set, and makes the C library read it
    // again so that later tests run in the former zone.
    ~BerlinTime()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

TEST_F(DataManagerNoLossTest, StampInASkippedHourIsWrittenAsGiven)
{
    // Named, so that it lives until the end of the test and covers each read and write below.
    const BerlinTime berlin;
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s,
                                   {{u"title"_s, u"a"_s}, {u"date"_s, u"2025-03-30 02:30:00"_s},
                                    {u"due_date"_s, u"2025-03-30 02:15:00"_s}},
                                   {u"id"_s, u"title"_s, u"date"_s, u"due_date"_s}));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s),
              QByteArray("id,title,date,due_date\n1,a,2025-03-30 02:30:00,2025-03-30 02:15:00\n"));
    // The update reads the stamps back from disk and writes them again, so parsing must not shift
    // 02:30 to an hour that exists.
    ASSERT_TRUE(store_->update_row(u"todos"_s, u"t.csv"_s, 1, {{u"title"_s, u"b"_s}}));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s),
              QByteArray("id,title,date,due_date\n1,b,2025-03-30 02:30:00,2025-03-30 02:15:00\n"));

    // A local date-time in that hour is invalid to Qt; its date and time are still the value.
    const QDateTime skipped(QDate(2025, 3, 30), QTime(2, 45));
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"t.csv"_s, {{u"title"_s, u"c"_s}, {u"date"_s, skipped}},
                                   {u"id"_s, u"title"_s, u"date"_s, u"due_date"_s}));
    ASSERT_TRUE(store_->update_row(u"todos"_s, u"t.csv"_s, 1, {{u"due_date"_s, skipped}}));
    EXPECT_EQ(contents(u"todos"_s, u"t.csv"_s), QByteArray("id,title,date,due_date\n"
                                                           "1,b,2025-03-30 02:30:00,2025-03-30 02:45:00\n"
                                                           "2,c,2025-03-30 02:45:00,\n"));
}

} // namespace
