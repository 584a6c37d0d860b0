/*
 * Checks that sync metadata survives the trip through its JSON file: what a save writes, what a
 * load gives back, and how a merged save treats records already on disk. The tests build a
 * SyncMetadataMap from near-identical records, save it in a temporary folder, then load it again
 * or compare the raw bytes. The save functions return an empty string on success, while a load
 * returns a map together with an error text.
 */
#include "core/cloud/sync_metadata.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

// The local hash, remote hash and last_modified are fixed, so two records differ just by module,
// filename, last_sync and count.
SyncMetadata record(const QString& module, const QString& filename, const QString& last_sync, qint64 count = 1)
{
    return {module, filename, last_sync, u"0123456789abcdef0123456789abcdef"_s, QString(),
            u"2025-01-02T03:04:05.120000"_s, count};
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SyncMetadataFile, SavesFieldsInOrderWithTwoSpaceIndentAndLoadsThemBack)
{
    QTemporaryDir dir;
    // Neither data nor data/config exists in the fresh folder, so the save has to create them.
    const QString path = dir.filePath(u"data/config/sync_metadata.json"_s);
    SyncMetadataMap map;
    // Income goes in before expenses and is expected first in the file, so the order is that of
    // insertion, not of the alphabet.
    map.insert_or_assign(record(u"income"_s, u"income.csv"_s, u"2025-01-02T10:00:00"_s, 3));
    map.insert_or_assign(record(u"expenses"_s, u"expenses.csv"_s, u"2025-01-02T11:00:00"_s));

    ASSERT_EQ(save_sync_metadata_file(path, map), QString());

    const QByteArray expected = R"({
  "income/income.csv": {
    "module": "income",
    "filename": "income.csv",
    "last_sync": "2025-01-02T10:00:00",
    "local_hash": "0123456789abcdef0123456789abcdef",
    "remote_hash": "",
    "last_modified": "2025-01-02T03:04:05.120000",
    "sync_count": 3
  },
  "expenses/expenses.csv": {
    "module": "expenses",
    "filename": "expenses.csv",
    "last_sync": "2025-01-02T11:00:00",
    "local_hash": "0123456789abcdef0123456789abcdef",
    "remote_hash": "",
    "last_modified": "2025-01-02T03:04:05.120000",
    "sync_count": 1
  }
})";
    EXPECT_EQ(read_all(path), expected);

    const SyncMetadataLoad loaded = load_sync_metadata_file(path);
    EXPECT_EQ(loaded.error, QString());
    EXPECT_EQ(loaded.map.records(), map.records());
}

TEST(SyncMetadataFile, MissingFileIsEmptyAndBadFileReportsAnError)
{
    QTemporaryDir dir;
    const SyncMetadataLoad missing = load_sync_metadata_file(dir.filePath(u"none.json"_s));
    EXPECT_EQ(missing.error, QString());
    EXPECT_EQ(missing.map.size(), 0);

    QFile bad(dir.filePath(u"bad.json"_s));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The inner object is never closed, so the text is cut-off JSON.
    bad.write("{\"expenses/expenses.csv\": {");
    bad.close();
    const SyncMetadataLoad broken = load_sync_metadata_file(bad.fileName());
    EXPECT_FALSE(broken.error.isEmpty());
    EXPECT_EQ(broken.map.size(), 0);
}

TEST(SyncMetadataFile, MergedSaveKeepsRecordsAnotherEngineWroteAndTheNewerWins)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sync_metadata.json"_s);
    SyncMetadataMap other_engine;
    other_engine.insert_or_assign(record(u"investments"_s, u"holdings.csv"_s, u"2025-01-02T09:00:00"_s));
    // This record shares its key with one in mine: 12:00 with count 5 on disk against 08:00 with
    // count 2. The later last_sync wins, so 5 stays although mine is saved second.
    other_engine.insert_or_assign(record(u"expenses"_s, u"expenses.csv"_s, u"2025-01-02T12:00:00"_s, 5));
    ASSERT_EQ(save_sync_metadata_file(path, other_engine), QString());

    SyncMetadataMap mine;
    mine.insert_or_assign(record(u"expenses"_s, u"expenses.csv"_s, u"2025-01-02T08:00:00"_s, 2));
    mine.insert_or_assign(record(u"income"_s, u"income.csv"_s, u"2025-01-02T08:30:00.500000"_s));
    ASSERT_EQ(save_sync_metadata_merged(path, mine), QString());

    const SyncMetadataMap saved = load_sync_metadata_file(path).map;
    // Two records on disk plus two in mine, less the shared expenses key, make three.
    ASSERT_EQ(saved.size(), 3);
    ASSERT_NE(saved.find(u"investments/holdings.csv"_s), nullptr);
    EXPECT_EQ(saved.find(u"expenses/expenses.csv"_s)->sync_count, 5);
    EXPECT_EQ(saved.find(u"income/income.csv"_s)->last_sync, u"2025-01-02T08:30:00.500000"_s);
}


TEST(SyncMetadataFile, KeepsTheInstallationTheListingAndEachFilesBase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sync_metadata.json"_s);
    SyncMetadataMap map;
    map.installation_id = u"4f1c0ffee"_s;
    map.remote_listing_applied = true;
    SyncMetadata synced = record(u"expenses"_s, u"expenses.csv"_s, u"2025-01-02T11:00:00"_s);
    // The length is given because the third byte is zero and would end a C string; 0xff is not
    // valid UTF-8, so the bytes also test that the file holds them in a form JSON can carry.
    synced.row_base = QByteArray("\x01\x02\x00\xff", 4);
    map.insert_or_assign(synced);
    ASSERT_EQ(save_sync_metadata_file(path, map), QString());

    const SyncMetadataLoad loaded = load_sync_metadata_file(path);
    ASSERT_TRUE(loaded.error.isEmpty());
    EXPECT_EQ(loaded.map.installation_id, u"4f1c0ffee"_s);
    EXPECT_TRUE(loaded.map.remote_listing_applied);
    ASSERT_EQ(loaded.map.records().size(), 1);
    EXPECT_EQ(loaded.map.records().first(), synced);

    // A save from another engine of the folder keeps the id it found on disk.
    SyncMetadataMap other;
    other.installation_id = u"another"_s;
    ASSERT_EQ(save_sync_metadata_merged(path, other), QString());
    EXPECT_EQ(load_sync_metadata_file(path).map.installation_id, u"4f1c0ffee"_s);
}
