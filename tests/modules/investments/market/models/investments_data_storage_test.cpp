/*
 * Runs InvestmentDataStorage against real CSV files in a temporary folder, one file per data
 * category. The fixture owns the folder and a clock that tests move by hand, so backups,
 * timestamps and staleness are checked without waiting. Tests store through the public calls and
 * then read back either through the matching load call or as raw bytes, which shows whether a
 * refused write left the file as it was. The later tests edit files behind the store's back and
 * write from two threads, to cover its in-memory reads and its locking.
 */
#include "modules/investments/market/models/investment_data_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and the
// clock at 09:00:00. The order of the members matters: store uses dir and now while it is built or
// later, so both must be declared before it, and it is destroyed before the folder is removed.
class DataStorageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QDateTime now{QDate(2025, 3, 1), QTime(9, 0, 0)};
    // The lambda captures the fixture and reads now at every call, so assigning to now changes the
    // time the store sees from then on.
    InvestmentDataStorage store{dir.filePath(u"data/investments"_s), [this] { return now; }};

    QStringList backups() const
    {
        return QDir(dir.filePath(u"data/investments/backups"_s)).entryList({u"*.csv"_s}, QDir::Files, QDir::Name);
    }
    // Gives the raw bytes, or an empty array when the file cannot be opened, so a missing file and
    // an empty one look the same here.
    QByteArray file(const QString& category) const
    {
        QFile f(store.file_path(category));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(DataStorageTest, RealTimeKeepsOneRowPerSymbolAndTenBackups)
{
    ASSERT_TRUE(store.ok());
    // The folders must exist as soon as the store is built, before the first write.
    for (const auto sub : {u"cache"_s, u"historical_archive"_s, u"metadata"_s})
        EXPECT_TRUE(QDir(dir.filePath(u"data/investments/"_s + sub)).exists());
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1500.5}, {u"data_source"_s, u"Yahoo Finance"_s}}));
    // The first write backs up the header-only file it has just made.
    ASSERT_EQ(backups().size(), 1);
    // Backups are told apart by the second, so the clock has to move for the next write to get a
    // backup of its own.
    now = now.addSecs(1);
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1510.0}}));
    const auto record = store.load_real_time_data(u"INFY.NS"_s);
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->value(u"current_price"_s).toDouble(), 1510.0);
    // The second write did not name a source. It reads "Unknown" and not "Yahoo Finance", so a
    // write replaces the whole row and does not merge with the old one.
    EXPECT_EQ(record->value(u"data_source"_s).toString(), u"Unknown"_s);
    EXPECT_EQ(record->value(u"currency"_s).toString(), u"INR"_s);
    EXPECT_TRUE(record->value(u"available"_s).toBool());
    EXPECT_EQ(file(u"real_time"_s).count('\n'), 2); // header and one row

    // The writes so far fell on 09:00:00 and 09:00:01, and these ten fall on 09:00:02 to 09:00:11.
    // That makes twelve different seconds, of which ten backups remain.
    for (int i = 0; i < 10; ++i) {
        now = now.addSecs(1);
        ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1600.0 + i}}));
    }
    EXPECT_EQ(backups().size(), 10);
    const QStringList before = backups();
    // The clock has not moved since the last write, so the set of backup names stays the same:
    // nothing is added and no older backup is pushed out.
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1.0}})); // same second
    EXPECT_EQ(backups(), before);
}

TEST_F(DataStorageTest, RealTimeValidation)
{
    // The ampersand in scheme_name is accepted because it is in a value. The same character in a
    // symbol is refused further down.
    const QVariantMap amfi{{u"available"_s, true},       {u"source"_s, u"AMFI"_s},
                           {u"current_price"_s, 21.54},  {u"nav"_s, 21.54},
                           {u"scheme_name"_s, u"HDFC Banking & PSU"_s}, {u"data_freshness"_s, u"Today"_s},
                           {u"nav_date"_s, u"2025-02-28"_s}};
    EXPECT_TRUE(store.store_real_time_data(u"119551"_s, amfi));
    // A free-form fund id keeps its AMFI answer.
    EXPECT_TRUE(store.store_real_time_data(u"KOTAK_FLEX-CAP"_s, amfi));
    // An empty list means the data is valid. A negative day_high passes while a negative
    // current_price does not, so the sign check does not cover every numeric field.
    EXPECT_TRUE(InvestmentDataStorage::validate_numeric_data({{u"day_high"_s, -1}}).isEmpty());
    EXPECT_EQ(InvestmentDataStorage::validate_numeric_data({{u"current_price"_s, -1}}),
              QStringList{u"current_price cannot be negative: -1"_s});
    EXPECT_EQ(InvestmentDataStorage::validate_numeric_data({{u"volume"_s, u"abc"_s}}),
              QStringList{u"Invalid numeric value for volume: abc"_s});
    EXPECT_EQ(InvestmentDataStorage::validate_numeric_data({{u"market_cap"_s, 2e15}}),
              QStringList{u"market_cap value too large: 2e+15"_s});
    // A good row is stored first, so that the refused write after it can be shown to leave the old
    // price of 10.0 in place.
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 10.0}}));
    EXPECT_FALSE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, -1}}));
    EXPECT_DOUBLE_EQ(store.load_real_time_data(u"INFY.NS"_s)->value(u"current_price"_s).toDouble(), 10.0);
    // Refused symbols: a single character, an ampersand, markup, and a name of 21 letters.
    for (const auto bad : {u"X"_s, u"A&B"_s, u"<b>AB</b>"_s, u"ABCDEFGHIJKLMNOPQRSTU"_s})
        EXPECT_FALSE(store.store_real_time_data(bad, {{u"current_price"_s, 1.0}})) << bad.toStdString();
}

TEST_F(DataStorageTest, HistoryByPeriodDividendsAndFreshness)
{
    const QVariantList one_year{QVariantMap{{u"date"_s, u"2025-02-27"_s}, {u"close"_s, 10.0}},
                                QVariantMap{{u"date"_s, u"2025-02-28"_s}, {u"close"_s, 11.0}}};
    const QVariantList five_years{QVariantMap{{u"date"_s, u"2020-03-02"_s}, {u"close"_s, 5.0}}};
    ASSERT_TRUE(store.store_historical_data(u"INFY.NS"_s, one_year, u"1y"_s));
    // The two periods get different times, 09:00:00 and 09:01:00, so the freshness check can tell
    // which one is reported: the later.
    now = now.addSecs(60);
    ASSERT_TRUE(store.store_historical_data(u"INFY.NS"_s, five_years, u"5y"_s));
    EXPECT_EQ(store.get_data_freshness(u"INFY.NS"_s, u"historical"_s), now);
    // Storing a period again replaces its rows. The 1y history had two records and now has one,
    // while the 5y history keeps its own.
    ASSERT_TRUE(store.store_historical_data(u"INFY.NS"_s, {one_year.front()}, u"1y"_s));
    EXPECT_EQ(store.load_historical_data(u"INFY.NS"_s, u"1y"_s)->value(u"total_records"_s).toInt(), 1);
    EXPECT_EQ(store.load_historical_data(u"INFY.NS"_s, u"5y"_s)->value(u"total_records"_s).toInt(), 1);
    // A period that was not stored gives no result, even though other periods exist for the
    // symbol.
    EXPECT_FALSE(store.load_historical_data(u"INFY.NS"_s, u"1mo"_s));
    EXPECT_FALSE(store.store_historical_data(u"INFY.NS"_s, {}, u"1y"_s));

    const QVariantMap dividends{{u"dividends"_s, QVariantList{QVariantMap{{u"date"_s, u"2024-06-01"_s}, {u"amount"_s, 8.0}},
                                                              QVariantMap{{u"date"_s, u"2024-11-01"_s}, {u"amount"_s, 9.5}}}},
                                {u"dividend_yield"_s, 0.021}};
    ASSERT_TRUE(store.store_dividend_data(u"INFY.NS"_s, dividends));
    // An empty dividend list is refused and does not wipe what is there: the load below still
    // finds two records.
    EXPECT_FALSE(store.store_dividend_data(u"INFY.NS"_s, {{u"dividends"_s, QVariantList{}}}));
    const auto loaded = store.load_dividend_data(u"INFY.NS"_s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value(u"total_records"_s).toInt(), 2);
    // The yield belongs to the symbol and not to one payment, yet it comes back next to the list
    // of two payments.
    EXPECT_DOUBLE_EQ(loaded->value(u"dividend_yield"_s).toDouble(), 0.021);

    ASSERT_TRUE(store.store_performance_data(u"INFY.NS"_s, {{u"52_week_high"_s, 2000.0}, {u"beta"_s, 0.8}}));
    EXPECT_DOUBLE_EQ(store.load_performance_data(u"INFY.NS"_s)->value(u"52_week_high"_s).toDouble(), 2000.0);
    // A nested map has to survive the trip through a flat CSV cell and come back as a map.
    ASSERT_TRUE(store.store_portfolio_data(u"INFY_X"_s, {{u"sector"_s, u"IT"_s},
                                                         {u"headquarters"_s, QVariantMap{{u"city"_s, u"Bengaluru"_s}}}}));
    EXPECT_EQ(store.load_portfolio_data(u"INFY_X"_s)->value(u"headquarters"_s).toMap().value(u"city"_s).toString(),
              u"Bengaluru"_s);

    const QDateTime written = now;
    // The limit is in hours, so 0.5 is 30 minutes. At age zero the data is fresh, and at 31
    // minutes it is stale.
    EXPECT_FALSE(store.is_data_stale(u"INFY.NS"_s, u"performance"_s, 0.5));
    now = written.addSecs(31 * 60);
    EXPECT_TRUE(store.is_data_stale(u"INFY.NS"_s, u"performance"_s, 0.5));
    // Data that was never stored counts as stale, so a caller can use this one check to decide on
    // a fetch.
    EXPECT_TRUE(store.is_data_stale(u"NONE.NS"_s, u"performance"_s));
}

TEST_F(DataStorageTest, ClearStatisticsAndReliability)
{
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1.0}, {u"data_source"_s, u"Yahoo Finance"_s}}));
    ASSERT_TRUE(store.store_real_time_data(u"TCS.NS"_s, {{u"current_price"_s, 2.0}, {u"data_source"_s, u"Yahoo Finance"_s}}));
    ASSERT_TRUE(store.store_performance_data(u"INFY.NS"_s, {{u"beta"_s, 1.0}, {u"data_source"_s, u"Yahoo Finance"_s}}));
    // No data_source is given here, so of the four rows written three count for Yahoo Finance.
    ASSERT_TRUE(store.store_fees_data(u"INFY.NS"_s, {{u"expense_ratio"_s, 0.01}}));

    const QVariantMap stats = store.get_data_source_statistics();
    EXPECT_EQ(stats.value(u"total_records"_s).toInt(), 4);
    // There are two different symbols but the figure is 4: INFY.NS counts in three categories and
    // TCS.NS in one.
    EXPECT_EQ(stats.value(u"symbols_analyzed"_s).toInt(), 4);
    EXPECT_EQ(stats.value(u"by_source"_s).toMap().value(u"Yahoo Finance"_s).toInt(), 3);
    const QVariantMap reliability = store.get_source_reliability_score(u"Yahoo Finance"_s);
    EXPECT_DOUBLE_EQ(reliability.value(u"coverage_percentage"_s).toDouble(), 25.0);
    EXPECT_DOUBLE_EQ(reliability.value(u"reliability_score"_s).toDouble(), 100.0);

    ASSERT_TRUE(store.clear_symbol_data(u"INFY.NS"_s));
    EXPECT_FALSE(store.load_real_time_data(u"INFY.NS"_s));
    EXPECT_FALSE(store.load_fees_data(u"INFY.NS"_s));
    EXPECT_TRUE(store.load_real_time_data(u"TCS.NS"_s));
    // Clearing goes through the categories but must not create a file for one that has no data.
    EXPECT_FALSE(QFile::exists(store.file_path(u"regulatory"_s)));
}

TEST_F(DataStorageTest, DamagedFilesAreReportedAndLeftAlone)
{
    ASSERT_TRUE(store.store_fees_data(u"AXIS_FUND"_s, {{u"expense_ratio"_s, 0.01}}));
    // The quote before AXIS_FUND is not closed, so the rest of the file belongs to one unfinished
    // field and cannot be read as rows.
    const QByteArray damaged = "symbol,expense_ratio\n\"AXIS_FUND,0.01\n";
    {
        // The inner block closes the file, and so flushes it, before the store reads it.
        QFile f(store.file_path(u"fees"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    EXPECT_FALSE(store.load_fees_data(u"AXIS_FUND"_s));
    // A write has to keep the other rows of the file. When these cannot be read the write is
    // refused, since rewriting the file would lose them.
    EXPECT_FALSE(store.store_fees_data(u"AXIS_FUND"_s, {{u"expense_ratio"_s, 0.02}}));
    EXPECT_EQ(file(u"fees"_s), damaged);
    const auto [ok, issues] = store.verify_data_integrity(u"fees"_s);
    EXPECT_FALSE(ok);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_TRUE(issues.front().startsWith(u"Error reading file: "_s));

    // Columns in another order are read by name and written back in order.
    {
        QFile f(store.file_path(u"financial"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("timestamp,symbol,net_income\n2025-03-01T08:00:00.000000,TCS.NS,5\n");
    }
    // The file parses, but its header differs from the expected one, which is reported as a single
    // issue. Loading still works.
    EXPECT_EQ(store.verify_data_integrity(u"financial"_s).second.size(), 1);
    EXPECT_DOUBLE_EQ(store.load_financial_data(u"TCS.NS"_s)->value(u"net_income"_s).toDouble(), 5.0);
    // Storing another symbol rewrites the file with the full header. The integrity check then
    // passes, and the TCS.NS row is carried over.
    ASSERT_TRUE(store.store_financial_data(u"INFY.NS"_s, {{u"net_income"_s, 7.0}}));
    EXPECT_TRUE(store.verify_data_integrity(u"financial"_s).first);
    EXPECT_DOUBLE_EQ(store.load_financial_data(u"TCS.NS"_s)->value(u"net_income"_s).toDouble(), 5.0);
}

// Reads are kept in memory while a file is unchanged; an edit by anyone else
// (here by hand, of the same size, a second later) is read again.
TEST_F(DataStorageTest, FileChangedOutsideTheStoreIsReadAgain)
{
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1500.5}}));
    // This load also puts the file's content in memory, without which the edits below would prove
    // nothing.
    ASSERT_DOUBLE_EQ(store.load_real_time_data(u"INFY.NS"_s)->value(u"current_price"_s).toDouble(), 1500.5);
    const QByteArray before = file(u"real_time"_s);
    struct Edit {
        const char* label;
        QByteArray from, to;
        double price;
    };
    // The first edit swaps six characters for six, so the size cannot give it away and the
    // modification time must. The second starts from the result of the first, so the order of the
    // two counts.
    const Edit edits[] = {{"same size", "1500.5", "1600.5", 1600.5}, {"longer", "1600.5", "17000.25", 17000.25}};
    // Taken from the file itself, because the fixture's clock has no effect on file system times.
    QDateTime stamp = QFileInfo(store.file_path(u"real_time"_s)).lastModified();
    for (const Edit& e : edits) {
        QByteArray bytes = file(u"real_time"_s);
        ASSERT_TRUE(bytes.contains(e.from)) << e.label;
        bytes.replace(e.from, e.to);
        QFile f(store.file_path(u"real_time"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        stamp = stamp.addSecs(1);
        // Set by hand because two quick writes may otherwise get the same time on a coarse file
        // system. Qt needs the file to be open for this call.
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        f.close();
        const auto record = store.load_real_time_data(u"INFY.NS"_s);
        ASSERT_TRUE(record) << e.label;
        EXPECT_DOUBLE_EQ(record->value(u"current_price"_s).toDouble(), e.price) << e.label;
    }
    // A file damaged by hand is not answered from memory either.
    QFile f(store.file_path(u"real_time"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("symbol,current_price\n\"INFY.NS,1");
    f.close();
    // The earlier good row must not be served once the file can no longer be parsed.
    EXPECT_FALSE(store.load_real_time_data(u"INFY.NS"_s));
    EXPECT_NE(before, file(u"real_time"_s));
}

TEST_F(DataStorageTest, TwoThreadsWritingAtOnceLoseNothing)
{
    // Both threads may set the flag, hence the atomic. It is checked after the join, in the test's
    // own thread.
    std::atomic<bool> failed{false};
    // Both writers add rows to the same fees file under different symbols, W0 to W39 and G0 to
    // G39. If two writes read the file at once and then both saved it, the later would drop the
    // other's row.
    auto writer = [&](const QString& prefix) {
        for (int i = 0; i < 40; ++i)
            if (!store.store_fees_data(prefix + QString::number(i), {{u"expense_ratio"_s, 0.01 * i}}))
                failed = true;
    };
    std::thread worker(writer, u"W"_s);
    writer(u"G"_s);
    // The worker uses the lambda's captures by reference, so it must end before they go out of
    // scope and before the results are read.
    worker.join();
    EXPECT_FALSE(failed);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(store.load_fees_data(u"W"_s + QString::number(i)));
        EXPECT_TRUE(store.load_fees_data(u"G"_s + QString::number(i)));
    }
}

} // namespace
