/*
 * Tests the import of analyser export files into the expense table, on real files in a temporary
 * folder. The fixture writes exports with a chosen age and reads back the raw expense file, so a
 * test can compare both the reported result and the bytes on disk. The tests cover which exports
 * are offered, how bad rows are reported, and what remains after a refused write or an unreadable
 * table.
 */
#include "core/analyser/analyser_exports.h"
#include "core/store/data_manager.h"
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kestrova::analyser::AnalyserExports;

namespace {

class AnalyserExportsTest : public ::testing::Test {
protected:
    // Sets the file's modification time to hours_old before the fixed clock, so a test controls
    // the age of an export without waiting.
    QString write_export(const QString& name, const QByteArray& bytes, int hours_old = 1)
    {
        QDir().mkpath(exports.exports_folder());
        const QString path = QDir(exports.exports_folder()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The buffered bytes must go out before the time is set, as a later write would move it to
        // the present.
        file.flush();
        file.setFileTime(now.addSecs(-hours_old * 3600), QFileDevice::FileModificationTime);
        return path;
    }
    QByteArray expenses_bytes() const
    {
        QFile file(store.get_file_path(u"expenses"_s, u"expenses.csv"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first because the store and the exports build their paths from it; it is also
    // destroyed last, after both have gone.
    QTemporaryDir dir;
    // Read once per test, so the ages of the files cannot drift while the test runs.
    QDateTime now = QDateTime::currentDateTime();
    kestrova::DataManager store{dir.filePath(u"data"_s)};
    AnalyserExports exports{&store, dir.filePath(u"bank_statement_analyzer"_s), [this] { return now; }};
};

// Only the first of the four rows is valid: the others have a day-first date, a zero amount and an
// amount that is not a number. The bank_ref column has no place in the expense table.
const QByteArray kExport = "date,type,category,sub_category,transaction_mode,amount,notes,bank_ref\n"
                           "2025-07-06,Expense,Food,Lunch,UPI,120.5,thali,R1\n"
                           "06/07/2025,Expense,Food,Lunch,UPI,80,bad date,R2\n"
                           "2025-07-07,Expense,Travel,Bus,Cash,0,zero,R3\n"
                           "2025-07-08,Expense,Travel,Bus,Cash,abc,not a number,R4\n";

TEST_F(AnalyserExportsTest, OnlyRecentExportsAreOfferedNewestFirst)
{
    EXPECT_TRUE(exports.check_for_new_exports().isEmpty());
    // Each of these two files fails for one reason: the first is 25 hours old, the second is
    // recent but lacks the name ending.
    write_export(u"old_main_app_format.csv"_s, kExport, 25);
    write_export(u"notes.csv"_s, kExport, 1);
    EXPECT_TRUE(exports.check_for_new_exports().isEmpty());
    write_export(u"a_main_app_format.csv"_s, kExport, 3);
    write_export(u"b_main_app_format.csv"_s, kExport, 1);
    const auto found = exports.check_for_new_exports();
    ASSERT_EQ(found.size(), 2);
    // By name "a" would come first, so this order can only come from the age: 1 hour before 3.
    EXPECT_EQ(found[0].fileName(), u"b_main_app_format.csv"_s);
}

TEST_F(AnalyserExportsTest, ImportKeepsEachRowsDateReportsBadRowsAndHappensOnce)
{
    const QString path = write_export(u"x_main_app_format.csv"_s, kExport);
    const auto first = exports.import_file(path);
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_EQ(first.added, 1);
    // Four rows went in, so one added and three problems account for them all.
    ASSERT_EQ(first.problems.size(), 3);
    EXPECT_TRUE(first.problems[0].contains(u"06/07/2025"_s));
    EXPECT_TRUE(first.problems[1].contains(u"Amount must be greater than 0"_s));
    const kestrova::Table table = store.read_csv(u"expenses"_s, u"expenses.csv"_s);
    ASSERT_EQ(table.row_count(), 1);
    // Only the first ten characters count here, so a time after the date would not matter.
    EXPECT_EQ(table.cell(0, u"date"_s).to_display_text().left(10), u"2025-07-06"_s);
    EXPECT_FALSE(table.has_column(u"bank_ref"_s));

    // Twice: the same export is neither offered nor imported again.
    EXPECT_TRUE(exports.check_for_new_exports().isEmpty());
    const QByteArray before = expenses_bytes();
    const auto second = exports.import_file(path);
    EXPECT_EQ(second.added, 0);
    EXPECT_FALSE(second.error.isEmpty());
    EXPECT_EQ(expenses_bytes(), before);
}

// A full disk is a failure, not an import: the export is not marked as imported.
TEST_F(AnalyserExportsTest, RefusedWriteReportsTheFailureAndKeepsTheExportOnOffer)
{
    const QString path = write_export(u"z_main_app_format.csv"_s, kExport);
    {
        // The fault lasts as long as this object; the inner scope ends it before the retry.
        const kestrova::testing::FullDisk full(u"/expenses/"_s); // the expense folder only, not the ledger
        const auto refused = exports.import_file(path);
        EXPECT_EQ(refused.added, 0);
        EXPECT_TRUE(refused.error.startsWith(u"The expense file could not be written: "_s)) << refused.error.toStdString();
        // Shows that a write was really refused and the import did not fail for some other reason.
        EXPECT_GT(full.refused(), 0);
    }
    EXPECT_TRUE(expenses_bytes().isEmpty());
    ASSERT_EQ(exports.check_for_new_exports().size(), 1);
    const auto retried = exports.import_file(path);
    EXPECT_TRUE(retried.error.isEmpty()) << retried.error.toStdString();
    EXPECT_EQ(retried.added, 1);
}

TEST_F(AnalyserExportsTest, MissingColumnOrUnreadableExpenseFileImportsNothing)
{
    const QString no_notes = write_export(u"n_main_app_format.csv"_s,
                                          "date,type,category,sub_category,transaction_mode,amount\n2025-07-06,Expense,Food,Lunch,UPI,10\n");
    EXPECT_EQ(exports.import_file(no_notes).error, u"Invalid file format"_s);
    EXPECT_TRUE(expenses_bytes().isEmpty());

    QFile broken(store.get_file_path(u"expenses"_s, u"expenses.csv"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The quote is never closed, so the table cannot be parsed.
    broken.write("id,date\n\"1,2025");
    broken.close();
    const auto result = exports.import_file(write_export(u"y_main_app_format.csv"_s, kExport));
    EXPECT_EQ(result.added, 0);
    EXPECT_FALSE(result.error.isEmpty());
    // The damaged file must keep its exact bytes, so what the user could still recover is not
    // overwritten.
    EXPECT_EQ(expenses_bytes(), QByteArray("id,date\n\"1,2025"));
}

} // namespace
