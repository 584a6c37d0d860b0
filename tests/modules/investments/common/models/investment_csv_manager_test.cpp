/*
 * Checks how investment records become CSV text and come back, first cell by cell and then through
 * the store on a real folder. The store tests save a list, look at the bytes on disk and load it
 * again, or plant a file by hand and watch what a load and a save make of it. Data the store
 * cannot read must survive a save, and so must rows that a second store on the same folder wrote
 * in between. The last pair of tests works together: one starts the test program again as a child
 * that runs the other, and kills it in the middle of saving.
 */
#include "modules/investments/common/models/investment_csv_manager.h"

#include "support/log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty bytes, so a missing file and an empty one look the
// same to the caller.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT needs a void function and leaves only this helper when it fails. The file is closed
// on return, so the bytes are there for the store to read.
void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Replaces the clock for the whole process, which is why the destructor must take it out again:
// without that, later tests would run on the frozen time.
struct FixedClock {
    explicit FixedClock(qint64 usec) { clock::set_for_tests([usec] { return usec; }); }
    ~FixedClock() { clock::set_for_tests({}); }
};

// Values are rounded to six decimals and keep at least one: 1234567.1234567 ends in .123457 and
// 0.0000004 becomes 0.0. Very small and very large values switch to an exponent: 0.0001 is still
// plain while 0.00001 is 1e-05, and 1e15 is written out while 1.23e16 is not.
TEST(InvestmentCellTest, DecimalsAsTheFilesWriteThem)
{
    const std::vector<std::pair<double, const char*>> cases{
        {1500, "1500.0"},        {0.1 + 0.2, "0.3"},      {0.0001, "0.0001"},   {0.00001, "1e-05"},
        {1.23e16, "1.23e+16"},   {1e15, "1000000000000000.0"}, {-2.5, "-2.5"},  {1234567.1234567, "1234567.123457"},
        {0.0000004, "0.0"},      {0.0, "0.0"},            {-1.5e17, "-1.50e+17"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(decimal_cell(value), QByteArray(text)) << value;
}

// A fraction of zero is dropped on writing and a short one is filled up to six digits, so .5 comes
// back as .500000. A date alone means midnight. The 1969 stamp lies one microsecond before the
// Unix epoch, where a count from the epoch is negative.
TEST(InvestmentCellTest, StampsKeepMicrosecondsAndReadTheIsoForms)
{
    const std::vector<std::pair<const char*, const char*>> cases{
        {"2025-03-04T05:06:07.123456", "2025-03-04T05:06:07.123456"},
        {"2025-03-04T05:06:07.000000", "2025-03-04T05:06:07"},
        {"2025-03-04 05:06:07.5", "2025-03-04T05:06:07.500000"},
        {"2025-03-04", "2025-03-04T00:00:00"},
        {"1969-12-31T23:59:59.999999", "1969-12-31T23:59:59.999999"},
    };
    for (const auto& [in, out] : cases) {
        const auto stamp = parse_stamp(in);
        ASSERT_TRUE(stamp) << in;
        EXPECT_EQ(stamp_cell(*stamp), QByteArray(out)) << in;
    }
    // Days, months and hours that do not exist are refused and not rolled over into the next valid
    // date.
    for (const char* bad : {"2025-02-30", "2025-13-01T00:00:00", "04/03/2025", "2025-03-04T25:00:00", "abc"})
        EXPECT_FALSE(parse_stamp(bad)) << bad;
}

TEST(InvestmentCellTest, WholeNumbersNeverPassThroughADouble)
{
    QString error;
    qint64 value = 0;
    ASSERT_TRUE(read_whole("1735000000123457", value, error));
    EXPECT_EQ(value, 1735000000123457);
    // Whole numbers that were written as decimals are still accepted, as long as they end in .0.
    ASSERT_TRUE(read_whole("1735000000123457.0", value, error));
    EXPECT_EQ(value, 1735000000123457);
    ASSERT_TRUE(read_whole("5.0", value, error));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(read_whole("abc", value, error));
}

TEST(InvestmentIdTest, OneSourceNeverRepeatsAnId)
{
    // With the clock standing still, the time alone would give the same id a thousand times, so
    // the source has to step on by itself. The set drops duplicates, which makes its size the
    // proof.
    FixedClock frozen(1'735'000'000'000'000);
    std::set<qint64> ids;
    for (int i = 0; i < 1000; ++i)
        ids.insert(new_record<AssetLiability>().id);
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_GE(*ids.begin(), 1'735'000'000'000'000);
}

// Member order matters: the store is built from dir.path(), so dir has to be declared first, and
// it then also outlives the store. Each test gets a new fixture and with it an empty folder.
class InvestmentStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    InvestmentCSVManager store{dir.path()};
    QString path(const char* key) const { return store.file_path(QString::fromLatin1(key)); }
};

TEST_F(InvestmentStoreTest, FolderIsTheInvestmentsSubfolderOrThePathItself)
{
    EXPECT_EQ(store.folder(), dir.path() + u"/investments"_s);
    // A path that already ends in the subfolder's name is taken as it is; adding the name again
    // would lead to investments/investments.
    InvestmentCSVManager direct(dir.path() + u"/investments"_s);
    EXPECT_EQ(direct.folder(), dir.path() + u"/investments"_s);
    EXPECT_TRUE(QDir(store.folder()).exists());
}

// Runs the same test for each record kind. A new kind is covered only once it is added to the list
// of types below.
template <class R>
class InvestmentRoundTripTest : public InvestmentStoreTest {};

using AllKinds = ::testing::Types<CurrentResource, AssetLiability, OwnedAsset, AllocationSettings,
                                  MonthlySavingsTarget, FinancialGoal, LoanDetails, LoanPayment, MutualFundStock,
                                  MutualFundPurchaseHistory, TransactionHistory, InsurancePolicy, LICPolicy,
                                  PortfolioSnapshot, PortfolioGrowthSnapshot, IndividualInvestmentGrowth>;
TYPED_TEST_SUITE(InvestmentRoundTripTest, AllKinds);

// Every kind: a written list reads back to records that write the same bytes,
// with CRLF lines and the kind's full header; an empty list leaves its short header.
TYPED_TEST(InvestmentRoundTripTest, SaveLoadSaveKeepsEveryByte)
{
    const QString key = QString::fromLatin1(TypeParam::key);
    std::vector<TypeParam> list{new_record<TypeParam>(), new_record<TypeParam>()};
    ASSERT_TRUE(this->store.save_data(key, list));
    const QByteArray first = read_all(this->store.file_path(key));
    EXPECT_TRUE(first.startsWith(QByteArray(field_names<TypeParam>().join(u',').toUtf8() + "\r\n")));
    // Three line ends: the header and two records.
    EXPECT_EQ(first.count("\r\n"), 3);

    const auto loaded = this->store.template load_data<TypeParam>(key);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, list[0].id);
    EXPECT_EQ(loaded[1].created_date, list[1].created_date);
    // Comparing the bytes of a second save catches a loss in any column, including those that the
    // two checks above do not look at.
    ASSERT_TRUE(this->store.save_data(key, loaded));
    EXPECT_EQ(read_all(this->store.file_path(key)), first);
    EXPECT_FALSE(QFile::exists(this->store.folder() + u'/' + key + u".tmp"_s));
    EXPECT_FALSE(QFile::exists(this->store.folder() + u'/' + key + u".backup"_s));

    // Saving an empty list does not delete the file: it keeps one header line and loads as no
    // records.
    ASSERT_TRUE(this->store.save_data(key, std::vector<TypeParam>{}));
    EXPECT_EQ(read_all(this->store.file_path(key)), QByteArray(TypeParam::empty_header().join(u',').toUtf8() + "\r\n"));
    EXPECT_TRUE(this->store.template load_data<TypeParam>(key).empty());
}

// The headers are spelled out because the round trip compares with empty_header() itself and would
// follow a change to it unnoticed.
TEST_F(InvestmentStoreTest, ShortHeadersOfEmptyLists)
{
    ASSERT_TRUE(store.save_data(u"insurance_policies"_s, std::vector<InsurancePolicy>{}));
    EXPECT_EQ(read_all(path("insurance_policies")),
              "id,policy_name,policy_type,policy_number,valid_till,premium_amount,premium_due_date,amount_insured,"
              "nominee,remarks,created_date,last_updated\r\n");
    ASSERT_TRUE(store.save_data(u"transaction_history"_s, std::vector<TransactionHistory>{}));
    EXPECT_EQ(read_all(path("transaction_history")), "id\r\n");
}

TEST_F(InvestmentStoreTest, UnknownOrMismatchedKeysTouchNoFile)
{
    kestrova::testing::LogCapture log;
    EXPECT_FALSE(store.save_data(u"nonsense"_s, std::vector<OwnedAsset>{new_record<OwnedAsset>()}));
    // The key exists but belongs to another kind of record. Writing it would put asset columns
    // into the loan file, so the type is checked as well as the name.
    EXPECT_FALSE(store.save_data(u"loan_details"_s, std::vector<OwnedAsset>{new_record<OwnedAsset>()}));
    EXPECT_TRUE(store.load_data<OwnedAsset>(u"nonsense"_s).empty());
    EXPECT_TRUE(log.contains(u"Unknown data type: nonsense"_s));
    // No file at all may be left, which rules out temporary ones too.
    EXPECT_TRUE(QDir(store.folder()).entryList(QDir::Files).isEmpty());
}

// A hand-edited holdings file: microseconds, a quoted line break, an empty id,
// an empty units cell and a row with "abc" in a decimal column.
TEST_F(InvestmentStoreTest, HandEditedFileLoadsAndTheUnreadableRowIsWrittenBack)
{
    const QByteArray header =
        "id,name,symbol,category,sub_category,geographic_classification,unit_price,current_price,units,amount,"
        "current_amount,allocation_percent,remarks,created_date,last_updated,price_last_updated\r\n";
    const QByteArray good =
        "1735000000123457,Infosys,INFY,Equity,Large Cap,Indian,1500.0,1600.0,10.0,15000.0,16000.0,0.0,"
        "\"two\nlines\",2025-01-02T03:04:05.123456,2025-01-02T03:04:05.000001,2025-01-03T10:00:00\r\n";
    const QByteArray no_id = ",Gold,GOLDBEES,Gold,,Indian,50.0,0.0,,0.0,0.0,0.0,,2025-01-02T03:04:05,,\r\n";
    const QByteArray bad = "77,Broken,BRK,Equity,,Indian,abc,0.0,1.0,0.0,0.0,0.0,keep me,2025-01-02T03:04:05,,\r\n";
    write_all(path("mutual_funds_stocks"), header + good + no_id + bad);

    kestrova::testing::LogCapture log;
    const auto funds = store.load_data<MutualFundStock>(u"mutual_funds_stocks"_s);
    ASSERT_EQ(funds.size(), 2u);
    EXPECT_EQ(funds[0].id, 1735000000123457);
    EXPECT_EQ(funds[0].remarks, u"two\nlines"_s);
    EXPECT_EQ(stamp_cell(*funds[0].created_date), "2025-01-02T03:04:05.123456");
    // The row without an id takes its place in the file, 2, as its id.
    EXPECT_EQ(funds[1].id, 2);
    EXPECT_EQ(funds[1].units, 0.0);
    EXPECT_EQ(funds[1].remarks, QString());
    EXPECT_FALSE(funds[1].price_last_updated);
    EXPECT_TRUE(log.contains(u"Error converting dict to MutualFundStock: not a number: 'abc'"_s));
    // The row with "abc" is not among the loaded records, but the store counts it as held so that
    // a later save can put it back.
    EXPECT_EQ(store.held_row_count(u"mutual_funds_stocks"_s), 1);

    ASSERT_TRUE(store.save_data(u"mutual_funds_stocks"_s, funds));
    const QByteArray saved = read_all(path("mutual_funds_stocks"));
    // The line break in the remark was kept in memory and is written as a space, so the saved
    // record fits on one line and needs no quotes.
    EXPECT_TRUE(saved.contains("two lines,2025-01-02T03:04:05.123456,2025-01-02T03:04:05.000001,2025-01-03T10:00:00"))
        << saved.constData();
    // The held row goes to the end, byte for byte as it was read.
    EXPECT_TRUE(saved.endsWith(bad)) << saved.constData();
}

TEST_F(InvestmentStoreTest, OlderTransactionFilesNameTheSymbolAssetSymbol)
{
    write_all(path("transaction_history"),
              "id,asset_name,asset_symbol,transaction_date,units_purchased,price_per_unit,transaction_type\r\n"
              "5,Infosys,INFY,2025-01-02T03:04:05,2.0,100.0,BUY\r\n");
    // The old column asset_symbol fills symbol. The file has no total either, so it is worked out
    // as 2.0 × 100.0 = 200, and with no charges given the net amount is the same.
    const auto rows = store.load_data<TransactionHistory>(u"transaction_history"_s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].symbol, u"INFY"_s);
    EXPECT_EQ(rows[0].total_amount, 200.0); // derived again on load
    EXPECT_EQ(rows[0].net_amount, 200.0);
}

TEST_F(InvestmentStoreTest, FileWithAnOpenQuoteIsNeverOverwritten)
{
    const QByteArray broken = "id,goal_name\r\n1,\"never closed\r\n";
    write_all(path("financial_goals"), broken);
    // An empty result does not mean an empty file. The save below must be refused, or one new goal
    // would replace everything the reader could not parse.
    EXPECT_TRUE(store.load_data<FinancialGoal>(u"financial_goals"_s).empty());
    EXPECT_FALSE(store.save_data(u"financial_goals"_s, std::vector<FinancialGoal>{new_record<FinancialGoal>()}));
    EXPECT_EQ(read_all(path("financial_goals")), broken);
}

TEST_F(InvestmentStoreTest, FundCategoryRowsKeepTheirOrder)
{
    // These rows have no record type and are compared as plain cells. The comma in "Debt, long"
    // forces quoting, so it checks that the name is not split in two.
    QList<PlainRow> rows;
    for (const auto& [type, name] : {std::pair{u"category"_s, u"Equity"_s}, {u"category"_s, u"Debt, long"_s},
                                     {u"subcategory"_s, u"Large Cap"_s}})
        rows.append({{u"type"_s, type}, {u"name"_s, name}, {u"created_date"_s, u"2025-01-02T03:04:05"_s}});
    ASSERT_TRUE(store.save_data(u"fund_categories"_s, rows));
    EXPECT_EQ(store.load_plain(u"fund_categories"_s), rows);
}

// What the page changed goes into the file as it is now: rows the sync merged in
// meanwhile (through the store) stay, whatever the page adds, edits or deletes.
TEST_F(InvestmentStoreTest, ASaveKeepsRowsWrittenBehindThePagesBack)
{
    // The ids are set by hand so that the cases can refer to them and make two of them collide.
    auto goal = [](qint64 id, const QString& name) {
        FinancialGoal g;
        g.id = id;
        g.goal_name = name;
        g.prepare();
        return g;
    };
    using Goals = std::vector<FinancialGoal>;
    // One change made by the page, and the goal names expected afterwards in this order, both in
    // the file and in the page's list.
    struct Case {
        const char* what;
        std::function<void(Goals&)> change;
        QStringList file_after;
    };
    // In the last case the page and the sync both use id 9 for different goals. Neither may
    // replace the other, so one of them has to end up with another id.
    const std::vector<Case> cases{
        {"add", [&](Goals& l) { l.push_back(goal(30, u"Car"_s)); },
         {u"House"_s, u"School there"_s, u"Trip from sync"_s, u"Car"_s}},
        {"edit", [](Goals& l) { l[0].goal_name = u"House here"_s; },
         {u"House here"_s, u"School there"_s, u"Trip from sync"_s}},
        {"delete", [](Goals& l) { l.erase(l.begin()); }, {u"School there"_s, u"Trip from sync"_s}},
        {"add with an id the file now uses", [&](Goals& l) { l.push_back(goal(9, u"Car"_s)); },
         {u"House"_s, u"School there"_s, u"Trip from sync"_s, u"Car"_s}},
    };
    const QString key = QString::fromLatin1(FinancialGoal::key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store.save_data(key, Goals{goal(1, u"House"_s), goal(2, u"School"_s)}));
        // The page loads its list before the other store writes, so it still holds "School" and
        // knows nothing of goal 9.
        Goals list = store.load_data<FinancialGoal>(key);
        // Another installation's change, merged into the file through the store.
        {
            InvestmentCSVManager other(dir.path());
            Goals there = other.load_data<FinancialGoal>(key);
            there[1].goal_name = u"School there"_s;
            there.push_back(goal(9, u"Trip from sync"_s));
            ASSERT_TRUE(other.save_data(key, there));
        }
        // The copy has to be taken before the change, as it is what tells the page's own edits
        // from older data. "School" is the same in both lists, so the file's "School there" wins;
        // a deleted "House" is in the copy but not in the list, so it goes.
        Goals before = list;
        c.change(list);
        ASSERT_TRUE(store.save_or_undo(list, std::move(before)));

        const Goals on_disk = store.load_data<FinancialGoal>(key);
        QStringList names, shown;
        std::set<qint64> ids;
        for (const FinancialGoal& g : on_disk) {
            names << g.goal_name;
            ids.insert(g.id);
        }
        for (const FinancialGoal& g : list)
            shown << g.goal_name;
        EXPECT_EQ(names, c.file_after);
        EXPECT_EQ(shown, c.file_after) << "the list is what was saved";
        EXPECT_EQ(ids.size(), on_disk.size()) << "every row keeps an id of its own";
    }
}

// Not a test of its own: the child process of the kill test, saving until killed.
TEST(InvestmentStoreCrashTest, WriterLoop)
{
    // In an ordinary run the variable is not set and the test is skipped; otherwise the endless
    // loop below would hang the whole run.
    const QString folder = qEnvironmentVariable("KESTROVA_INVESTMENT_WRITER_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the crash test's child process";
    InvestmentCSVManager store(folder);
    // The two lists differ only in the name, so counting the names in the file tells which version
    // it holds.
    std::vector<OwnedAsset> a(3000), b(3000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i].id = b[i].id = qint64(i + 1);
        a[i].name = u"old version"_s;
        b[i].name = u"new version"_s;
    }
    // One full save comes before the signal, so a complete file exists by the time the parent may
    // kill.
    store.save_data(u"owned_assets"_s, a);
    std::fputs("ready\n", stdout);
    // Output to a pipe is buffered; without the flush the parent would wait for "ready" until it
    // timed out.
    std::fflush(stdout);
    for (bool flip = false;; flip = !flip)
        store.save_data(u"owned_assets"_s, flip ? a : b);
}

TEST(InvestmentStoreCrashTest, KilledSaveLeavesOldOrNewContent)
{
    // The folder is shared by all rounds, so each new child also has to cope with whatever the
    // killed one before it left behind.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(u"investments/owned_assets.csv"_s);
    int whole = 0;
    for (int kill = 0; kill < 60; ++kill) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"KESTROVA_INVESTMENT_WRITER_DIR"_s, dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=InvestmentStoreCrashTest.WriterLoop"_s});
        ASSERT_TRUE(child.waitForStarted(5000));
        while (!child.readAllStandardOutput().contains("ready"))
            ASSERT_TRUE(child.waitForReadyRead(10000)) << "writer did not start";
        // A random wait of less than 20 ms lets the kill land at different points of a save.
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(5000));
        const QByteArray bytes = read_all(file);
        // Exactly one of the two must hold. A file cut off after 1,200 rows, or one mixing both
        // versions, reaches 3,000 for neither name and fails.
        const bool old_one = bytes.count("old version") == 3000, new_one = bytes.count("new version") == 3000;
        ASSERT_TRUE(old_one != new_one) << "kill " << kill << ": torn file of " << bytes.size() << " bytes";
        // 3,000 records and the header.
        EXPECT_EQ(bytes.count("\r\n"), 3001);
        ++whole;
    }
    EXPECT_EQ(whole, 60);
}

} // namespace
