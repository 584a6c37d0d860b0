/*
 * Exercises the store's conditional write: a snapshot of a file's bytes and stamp is taken, and
 * new bytes go in only if the file still matches that stamp. The tests change the file between the
 * two calls, through the store or around it, then check the outcome, the bytes left on disk, the
 * backup and the emitted signal. The snapshot must be taken before the change, as its stamp is
 * what the write compares against.
 */
#include "core/store/data_manager_test_support.h"

#include <QFileInfo>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kModule = u"expenses"_s;
const QString kFile = u"expenses.csv"_s;

class SnapshotWrite : public StoreFixture {};

} // namespace

TEST_F(SnapshotWrite, WritesOnlyTheVersionItRead)
{
    struct Case {
        const char* name;
        bool exists;                                  // a file to begin with
        std::function<void()> meanwhile; // between the read and the write
        // A lost race is reported as FileChanged, apart from Failed, which the last test expects
        // for a damaged file.
        DataManager::ConditionalWrite outcome;
        QByteArray after;
    };
    const QByteArray mine = "id,category\n1,Food\n2,Mine\n";
    const std::vector<Case> cases{
        {"unchanged file is written", true, [] {}, DataManager::ConditionalWrite::Written, mine},
        {"a store write meanwhile wins", true,
         [this] { store_->write_csv(kModule, kFile, Table(QStringList{u"id"_s, u"other"_s})); },
         DataManager::ConditionalWrite::FileChanged, "id,other\n"},
        {"a write outside the store meanwhile wins", true,
         [this] { put(kModule, kFile, "id,category\n1,Changed by hand!\n"); },
         DataManager::ConditionalWrite::FileChanged, "id,category\n1,Changed by hand!\n"},
        {"a missing file is written while it is missing", false, [] {},
         DataManager::ConditionalWrite::Written, mine},
        {"a file made meanwhile is kept", false, [this] { put(kModule, kFile, "id\n9\n"); },
         DataManager::ConditionalWrite::FileChanged, "id\n9\n"},
    };
    for (const Case& c : cases) {
        // The cases share one store and one file, so the leftover of the case before has to go
        // first.
        QFile::remove(path(kModule, kFile));
        if (c.exists)
            put(kModule, kFile, "id,category\n1,Food\n");
        const DataManager::FileSnapshot snapshot = store_->read_file_snapshot(kModule, kFile);
        EXPECT_EQ(snapshot.stamp.exists, c.exists) << c.name;
        // A missing file gives a snapshot with empty bytes, so only stamp.exists tells it from an
        // empty file.
        EXPECT_EQ(snapshot.bytes, c.exists ? QByteArray("id,category\n1,Food\n") : QByteArray()) << c.name;
        c.meanwhile();
        const auto result = store_->write_bytes_if_unchanged(kModule, kFile, mine, 2, snapshot.stamp);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(contents(kModule, kFile), c.after) << c.name;
        // The temporary file must be gone after a refused write as well as after a successful one.
        EXPECT_FALSE(QFileInfo::exists(QDir(data_dir_).filePath(u"expenses/expenses.sync.tmp"_s))) << c.name;
        // The returned stamp describes the new file, so it equals one taken afresh from disk.
        if (c.outcome == DataManager::ConditionalWrite::Written)
            EXPECT_EQ(result.stamp, DataManager::stamp_of(path(kModule, kFile))) << c.name;
    }
}

TEST_F(SnapshotWrite, WrittenFileIsBackedUpAndAnnouncedLikeAnyWrite)
{
    put(kModule, kFile, "id,category\n1,Food\n");
    const DataManager::FileSnapshot snapshot = store_->read_file_snapshot(kModule, kFile);
    // Empties the spy so that the log below holds only what the conditional write emits.
    changes_->clear();

    const auto result = store_->write_bytes_if_unchanged(kModule, kFile, "id,category\n1,Food\n2,Tea\n", 2, snapshot.stamp);

    ASSERT_EQ(result.outcome, DataManager::ConditionalWrite::Written);
    EXPECT_EQ(change_log(), QStringList{u"expenses:write"_s});
    const QStringList backups = QDir(QDir(data_dir_).filePath(u"expenses/.backups"_s)).entryList(QDir::Files);
    // Stops here on an empty list, since first() below needs an entry.
    ASSERT_EQ(backups.size(), 1);
    QFile backup(QDir(data_dir_).filePath(u"expenses/.backups/"_s + backups.first()));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // The backup holds the bytes from before the write, without the Tea row.
    EXPECT_EQ(backup.readAll(), QByteArray("id,category\n1,Food\n"));
}

TEST_F(SnapshotWrite, FileThatFailedToReadIsNeverWrittenOver)
{
    put(kModule, kFile, "id,category\n1,\"open quote\n");
    store_->read_csv(kModule, kFile); // remembered as damaged
    const DataManager::FileSnapshot snapshot = store_->read_file_snapshot(kModule, kFile);
    EXPECT_FALSE(snapshot.refusal.isEmpty());

    // Nothing has touched the file since the snapshot, so its stamp still matches; the write must
    // be refused for the damage and not for a change.
    const auto result = store_->write_bytes_if_unchanged(kModule, kFile, "id\n1\n", 1, snapshot.stamp);

    EXPECT_EQ(result.outcome, DataManager::ConditionalWrite::Failed);
    EXPECT_EQ(contents(kModule, kFile), "id,category\n1,\"open quote\n");
    EXPECT_FALSE(QFileInfo::exists(QDir(data_dir_).filePath(u"expenses/expenses.sync.tmp"_s)));
}
