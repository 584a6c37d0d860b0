// Files the store cannot read are reported and never written over; typed
// values survive a rewrite; interrupted writes leave no temporary files.
#include "core/base/atomic_file.h"
#include "core/store/data_manager.h"
#include "data_manager_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace Qt::StringLiterals;

namespace kestrova::testing {
namespace {

// One content for records.csv that the store has to refuse. The tests carry an index into the
// table below, and the name becomes the first half of the test's name.
struct Damage {
    const char* name;
    QByteArray bytes;
    int line; // the line the message points at
};

const Damage kDamages[] = {
    {"unclosed_quote", "id,name,amount\n1,lunch,120\n2,\"dinner,80\n3,tea,10\n", 3},
    {"extra_fields", "id,name,amount\n1,lunch,120\n2,dinner,80,oops\n3,tea,10\n", 3},
    {"not_utf8", "id,name,amount\n1,lunch,120\n2,d\xe9jeuner,80\n3,tea,10\n", 3},
};

// One write a page, a data model or the sync engine makes; false when it was refused.
struct Write {
    const char* name;
    // True means the store accepted the write. The write_csv entry has no result to pass on and
    // gives a plain false.
    std::function<bool(DataManager&)> run;
};

// The row `1,only,5` occurs in none of the damaged contents, so a write that slipped through would
// show in the file.
Table one_row_table()
{
    Table table({u"id"_s, u"name"_s, u"amount"_s});
    table.append_row({Cell(1), Cell(u"only"_s), Cell(5)});
    return table;
}

// The order matters: the row operations must stay at indexes 2, 3 and 4, because the second suite
// picks them with Range(2, 5). An entry added in front of them would move a whole-table write into
// that range.
const Write kWrites[] = {
    {"write_csv", [](DataManager& s) {
         s.write_csv(u"income"_s, u"records.csv"_s, one_row_table());
         return false; // judged by the file and the signals
     }},
    {"sync_merge_write", [](DataManager& s) {
         // This call returns the error text, so an empty string is success, while the row
         // operations return true for it.
         return s.write_csv_checked(u"income"_s, u"records.csv"_s, one_row_table()).isEmpty();
     }},
    {"append_row", [](DataManager& s) {
         return s.append_row(u"income"_s, u"records.csv"_s, {{u"name"_s, u"new"_s}, {u"amount"_s, 1}},
                             {u"id"_s, u"name"_s, u"amount"_s});
     }},
    {"update_row", [](DataManager& s) {
         // Row 1 stands on the good line before the damage, so the refusal cannot come from a
         // missing id. A reader that kept the rows it understood would find it and write back a
         // shortened file.
         return s.update_row(u"income"_s, u"records.csv"_s, 1, {{u"amount"_s, 999}});
     }},
    {"delete_row", [](DataManager& s) { return s.delete_row(u"income"_s, u"records.csv"_s, 1); }},
    {"module_encoded_write", [](DataManager& s) {
         // The caller hands over finished bytes instead of a table, and the guard has to cover
         // this path as well.
         return s.write_bytes(u"income"_s, u"records.csv"_s, "id,name\r\n1,only\r\n").isEmpty();
     }},
};

using DamageCase = std::tuple<int, int>;

class DamagedFileTest : public StoreFixture, public ::testing::WithParamInterface<DamageCase> {};

// The read records the failure and the write that follows is refused because of it. That makes two
// messages in all: the report of the read, then the refusal of the write.
TEST_P(DamagedFileTest, IsReportedAndNeverWrittenOver)
{
    const Damage& damage = kDamages[std::get<0>(GetParam())];
    const Write& write = kWrites[std::get<1>(GetParam())];
    put(u"income"_s, u"records.csv"_s, damage.bytes);

    // The page reads first and sees nothing: the user is told which file and line.
    EXPECT_EQ(store_->read_csv(u"income"_s, u"records.csv"_s, {u"id"_s}).row_count(), 0);
    ASSERT_EQ(errors_->count(), 1);
    const QString report = error_log().first();
    EXPECT_TRUE(report.startsWith(u"Error reading income/records.csv: line %1: "_s.arg(damage.line)))
        << report.toStdString();
    // No copy was ever made: the message sends the user to no folder that does not exist.
    EXPECT_TRUE(report.contains(u"No backup copy of it has been made yet."_s)) << report.toStdString();
    EXPECT_FALSE(report.contains(u"/income/.backups"_s)) << report.toStdString();
    EXPECT_FALSE(store_->read_failure(u"income"_s, u"records.csv"_s).isEmpty());
    // Files are listed as module and name joined by a slash, the same form the messages use.
    EXPECT_EQ(store_->unreadable_files(), QStringList{u"income/records.csv"_s});

    // For write_csv this check cannot fail, as its entry gives false in any case. There the
    // unchanged bytes, the empty change log and the second message decide.
    EXPECT_FALSE(write.run(*store_));
    EXPECT_EQ(contents(u"income"_s, u"records.csv"_s), damage.bytes);
    EXPECT_TRUE(change_log().isEmpty());
    ASSERT_EQ(errors_->count(), 2);
    const QString refusal = error_log().last();
    EXPECT_TRUE(refusal.contains(u"income/records.csv: the file could not be read (line %1: "_s.arg(damage.line)))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(u"No backup copy of it has been made yet."_s)) << refusal.toStdString();
    // The refusal has to come before any part of the replacement starts, so neither a temporary
    // file nor a backup of the damaged content may appear.
    EXPECT_FALSE(QFile::exists(path(u"income"_s, u"records.tmp"_s)));
    EXPECT_TRUE(QDir(data_dir_ + u"/income/.backups"_s).isEmpty());
}

// A whole-table write knows the file only from a read; a row operation reads it itself.
class DamagedFileRowOperationTest : public StoreFixture, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileRowOperationTest, RefusesWithoutAnEarlierRead)
{
    const Damage& damage = kDamages[std::get<0>(GetParam())];
    const Write& write = kWrites[std::get<1>(GetParam())];
    put(u"income"_s, u"records.csv"_s, damage.bytes);
    EXPECT_FALSE(write.run(*store_));
    EXPECT_EQ(contents(u"income"_s, u"records.csv"_s), damage.bytes);
    // One message only: the operation's own read found the damage, and the refusal already carries
    // the line and the reason.
    ASSERT_EQ(errors_->count(), 1);
    EXPECT_TRUE(error_log().first().contains(u"the file could not be read (line %1: "_s.arg(damage.line)))
        << error_log().first().toStdString();
    // A failure found by a row operation is remembered just as one found by read_csv().
    EXPECT_EQ(store_->unreadable_files(), QStringList{u"income/records.csv"_s});
}

// Gives names such as "unclosed_quote_then_append_row"; the test framework needs them to be unique
// within a suite.
std::string damage_case_name(const ::testing::TestParamInfo<DamageCase>& info)
{
    return std::string(kDamages[std::get<0>(info.param)].name) + "_then_" + kWrites[std::get<1>(info.param)].name;
}

// Three damages with six writes make 18 cases. The end of Range is exclusive, so both tables can
// grow without a change here.
INSTANTIATE_TEST_SUITE_P(EveryDamageEveryWrite, DamagedFileTest,
                         ::testing::Combine(::testing::Range(0, int(std::size(kDamages))),
                                            ::testing::Range(0, int(std::size(kWrites)))),
                         damage_case_name);
// The row operations: append_row, update_row and delete_row.
INSTANTIATE_TEST_SUITE_P(EveryDamageEveryRowOperation, DamagedFileRowOperationTest,
                         ::testing::Combine(::testing::Range(0, int(std::size(kDamages))), ::testing::Range(2, 5)),
                         damage_case_name);

class DamageLifetimeTest : public StoreFixture {};

TEST_F(DamageLifetimeTest, AFileAModuleParsesItselfIsGuardedOnItsWord)
{
    const QByteArray kept = "id,name\r\n1,\"open\r\n";
    put(u"investments"_s, u"goals.csv"_s, kept);
    // The module parsed the file with its own code and passes the store the reason and the line.
    // From then on the store treats the file as damaged, although it has not parsed it.
    store_->report_read(u"investments"_s, u"goals.csv"_s, u"unclosed quoted field"_s, 2);
    store_->report_read(u"investments"_s, u"goals.csv"_s, u"unclosed quoted field"_s, 2);
    ASSERT_EQ(errors_->count(), 1) << "told once";
    EXPECT_TRUE(error_log().first().startsWith(u"Error reading investments/goals.csv: line 2: unclosed quoted field"_s));
    // write_bytes() returns the error text, so a string that is not empty means the write was
    // refused.
    EXPECT_FALSE(store_->write_bytes(u"investments"_s, u"goals.csv"_s, "id\r\n").isEmpty());
    EXPECT_EQ(contents(u"investments"_s, u"goals.csv"_s), kept);

    // Read well again: written through the store, backed up and announced.
    store_->report_read(u"investments"_s, u"goals.csv"_s, {});
    // An empty reason in the report above withdrew the earlier failure, which is what lets this
    // write through.
    EXPECT_TRUE(store_->write_bytes(u"investments"_s, u"goals.csv"_s, "id,name\r\n1,shut\r\n").isEmpty());
    EXPECT_EQ(contents(u"investments"_s, u"goals.csv"_s), QByteArray("id,name\r\n1,shut\r\n"));
    // The file already had content before this write, so a copy of it had to be made first.
    EXPECT_FALSE(QDir(data_dir_ + u"/investments/.backups"_s).isEmpty());
    EXPECT_FALSE(change_log().isEmpty());
}

TEST_F(DamageLifetimeTest, RepairedFileReadsAndTakesWritesAgain)
{
    put(u"income"_s, u"records.csv"_s, kDamages[0].bytes);
    store_->read_csv(u"income"_s, u"records.csv"_s);
    // Refused because of the read just before it. Without that read a whole-table write would not
    // know of the damage.
    store_->write_csv(u"income"_s, u"records.csv"_s, one_row_table());
    EXPECT_EQ(contents(u"income"_s, u"records.csv"_s), kDamages[0].bytes);

    // Mended outside the application: the next read sees the rows, and only then may a write follow.
    put(u"income"_s, u"records.csv"_s, "id,name,amount\n1,lunch,120\n");
    // Still refused although the file is now good: the store goes by its last read, and writing
    // here would replace the row `1,lunch,120` that nobody has seen yet.
    store_->write_csv(u"income"_s, u"records.csv"_s, one_row_table());
    EXPECT_EQ(contents(u"income"_s, u"records.csv"_s), QByteArray("id,name,amount\n1,lunch,120\n"));
    EXPECT_EQ(store_->read_csv(u"income"_s, u"records.csv"_s).row_count(), 1);
    EXPECT_TRUE(store_->read_failure(u"income"_s, u"records.csv"_s).isEmpty());
    EXPECT_TRUE(store_->unreadable_files().isEmpty());
    // The same call as before goes through now, because the successful read in between cleared the
    // failure.
    store_->write_csv(u"income"_s, u"records.csv"_s, one_row_table());
    EXPECT_EQ(contents(u"income"_s, u"records.csv"_s), QByteArray("id,name,amount\n1,only,5\n"));
    // Three writes were tried and one signal was sent, so the two refused ones announced nothing.
    EXPECT_EQ(change_log(), QStringList{u"income:write"_s});
}

TEST_F(DamageLifetimeTest, OtherFilesOfTheModuleStillWrite)
{
    put(u"income"_s, u"records.csv"_s, kDamages[1].bytes);
    store_->read_csv(u"income"_s, u"records.csv"_s);
    // The guard belongs to a single file, not to its module. goals.csv does not exist yet, so the
    // append creates it with the given columns and gives the row id 1.
    EXPECT_TRUE(store_->append_row(u"income"_s, u"goals.csv"_s, {{u"name"_s, u"g"_s}}, {u"id"_s, u"name"_s}));
    EXPECT_EQ(contents(u"income"_s, u"goals.csv"_s), QByteArray("id,name\n1,g\n"));
    EXPECT_EQ(contents(u"income"_s, u"records.csv"_s), kDamages[1].bytes);
}

TEST_F(DamageLifetimeTest, SummaryOfADamagedModuleMarksTheFile)
{
    put(u"income"_s, u"records.csv"_s, kDamages[2].bytes);
    // One damaged file leaves the whole summary empty, as a total without its rows would be wrong.
    EXPECT_TRUE(store_->get_module_summary(u"income"_s).isEmpty());
    EXPECT_EQ(store_->unreadable_files(), QStringList{u"income/records.csv"_s});
    // No read_csv() came before this; the summary's own read is enough to make the store refuse.
    store_->write_csv(u"income"_s, u"records.csv"_s, one_row_table());
    EXPECT_EQ(contents(u"income"_s, u"records.csv"_s), kDamages[2].bytes);
}

// ---- typed values through a rewrite ------------------------------------------

struct RoundTrip {
    const char* name;
    // Returns nothing because the ASSERT macros used inside need a void function. A failed one
    // leaves only the lambda, and the test body goes on with its checks.
    std::function<void(DataManager&)> rewrite;
};

const RoundTrip kRewrites[] = {
    {"write_unchanged", [](DataManager& s) {
         // The table goes straight from the reader to the writer, so any difference in the file
         // comes from the typing of the cells.
         s.write_csv(u"todos"_s, u"contacts.csv"_s, s.read_csv(u"todos"_s, u"contacts.csv"_s));
     }},
    {"update_another_column", [](DataManager& s) {
         ASSERT_TRUE(s.update_row(u"todos"_s, u"contacts.csv"_s, 3, {{u"name"_s, u"Chitra"_s}}));
     }},
    {"delete_another_row", [](DataManager& s) { ASSERT_TRUE(s.delete_row(u"todos"_s, u"contacts.csv"_s, 4)); }},
};

class TypedValuesTest : public StoreFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TypedValuesTest, PlusDigitsAndDateOnlyValuesComeBackAsWritten)
{
    // The phone numbers would lose their plus sign if they were taken as whole numbers. The word
    // "someday" keeps the date column from being made up of dates alone.
    put(u"todos"_s, u"contacts.csv"_s,
        "id,name,phone,date\n"
        "1,Asha,+911234567890,2025-03-14\n"
        "2,Bala,+14155550100,2025-03-15\n"
        "3,Chandra,+442071838750,someday\n"
        "4,Devi,+61293744000,2025-03-17\n");
    kRewrites[GetParam()].rewrite(*store_);
    const QByteArray after = contents(u"todos"_s, u"contacts.csv"_s);
    // Row 3 is checked without its id and name, since one rewrite changes Chandra to Chitra. Row 4
    // is not checked at all, since another rewrite deletes it.
    for (const char* kept : {"1,Asha,+911234567890,2025-03-14\n", "2,Bala,+14155550100,2025-03-15\n",
                             ",+442071838750,someday\n"})
        EXPECT_TRUE(after.contains(kept)) << kept << " missing from:\n" << after.toStdString();
    // A date-only value must not gain a midnight time on its way through the store.
    EXPECT_FALSE(after.contains("00:00:00")) << after.toStdString();
    EXPECT_TRUE(error_log().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryRewrite, TypedValuesTest, ::testing::Range(0, int(std::size(kRewrites))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kRewrites[info.param].name); });

TEST_F(DamageLifetimeTest, AppendToADateColumnWithAnUnreadableCellWritesStampsInFull)
{
    put(u"todos"_s, u"tasks.csv"_s, "id,title,due_date\n1,a,2025-03-14\n2,b,soon\n");
    ASSERT_TRUE(store_->append_row(u"todos"_s, u"tasks.csv"_s, {{u"title"_s, u"c"_s}, {u"due_date"_s, u"2025-03-20"_s}},
                                   {u"id"_s, u"title"_s, u"due_date"_s}));
    // Unlike the rewrites above, an append to such a mixed column writes the dates with their
    // time. The old 2025-03-14 becomes 2025-03-14 00:00:00 as well, while "soon" keeps its text.
    EXPECT_EQ(contents(u"todos"_s, u"tasks.csv"_s),
              QByteArray("id,title,due_date\n1,a,2025-03-14 00:00:00\n2,b,soon\n3,c,2025-03-20 00:00:00\n"));
}

// ---- temporary files -----------------------------------------------------------

QStringList temporaries(const QString& folder)
{
    QStringList found;
    // The Hidden flag is needed twice: to enter the .backups folders and to find partial copies
    // whose own name starts with a dot.
    QDirIterator it(folder, {u"*.tmp"_s, u"*.part"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    // The iterator promises no order, and the callers compare whole lists.
    found.sort();
    return found;
}

TEST_F(DamageLifetimeTest, FailedWriteLeavesNoTemporaryFile)
{
    put(u"expenses"_s, u"expenses.csv"_s, "id\n1\n");
    // Makes writing a path that ends in .tmp fail as if the disk were full. Zero lets other writes
    // go ahead.
    atomic_file::set_write_fault([](const QString& p) { return p.endsWith(u".tmp"_s) ? ENOSPC : 0; });
    Table table({u"id"_s});
    table.append_row({Cell(2)});
    store_->write_csv(u"expenses"_s, u"expenses.csv"_s, table);
    EXPECT_FALSE(store_->append_row(u"expenses"_s, u"new.csv"_s, {{u"id"_s, 1}}, {u"id"_s}));
    // The fault is set outside the fixture, so it has to be taken away here or it would also hit
    // later tests in this process. The checks before it are EXPECT, not ASSERT, so that this line
    // is reached.
    atomic_file::set_write_fault({});
    EXPECT_EQ(contents(u"expenses"_s, u"expenses.csv"_s), QByteArray("id\n1\n"));
    // One message for each failed write: the replaced file and the one that was to be created.
    EXPECT_EQ(errors_->count(), 2);
    EXPECT_EQ(temporaries(data_dir_), QStringList());
}

TEST_F(DamageLifetimeTest, LeftoversOfAnEarlierCrashAreRemovedAtStart)
{
    put(u"expenses"_s, u"expenses.csv"_s, "id\n1\n");
    put(u"expenses"_s, u"expenses.tmp"_s, "id\n1\n2\n");
    put(u"expenses/.backups"_s, u".expenses_20250314_091502.csv.part"_s, "id\n");
    put(u"expenses/.backups"_s, u"expenses_20250314_091502.csv"_s, "id\n1\n");
    // Not the store's: no data file of that name beside them.
    put(u"income"_s, u"notes.tmp"_s, "the user's own");
    put(u"investments"_s, u"download.json.tmp"_s, "another program's");
    // Cleaning up happens when a store is built, and the fixture's store existed before these
    // files did. It is destroyed first, so that two stores do not share the folder.
    store_.reset();
    store_ = std::make_unique<DataManager>(data_dir_);
    // The unfinished temporary file beside expenses.csv and the partial backup are gone, and the
    // two foreign files stay. The expected list is in sorted order, as temporaries() returns it.
    EXPECT_EQ(temporaries(data_dir_),
              (QStringList{data_dir_ + u"/income/notes.tmp"_s, data_dir_ + u"/investments/download.json.tmp"_s}));
    EXPECT_EQ(contents(u"expenses"_s, u"expenses.csv"_s), QByteArray("id\n1\n"));
    EXPECT_TRUE(QFile::exists(data_dir_ + u"/expenses/.backups/expenses_20250314_091502.csv"_s));
}

} // namespace
} // namespace kestrova::testing
