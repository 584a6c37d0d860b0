#include "sync_test_fixture.h"

#include "core/table/table_merge.h"

#include <QSet>
#include <QTest>

#include <thread>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEmail = u"ravi@example.com"_s;
const QString kPassword = u"two-places"_s;
const QString kModule = u"expenses"_s;
const QString kFile = u"expenses.csv"_s;
const QStringList kColumns{u"id"_s, u"date"_s, u"amount"_s, u"category"_s, u"created_at"_s, u"updated_at"_s};
const QByteArray kStart = "id,date,amount,category,created_at,updated_at\n"
                          "1,2025-01-01,10.0,Start one,2025-01-01 09:00:00,2025-01-01 09:00:00\n"
                          "2,2025-01-02,20.0,Start two,2025-01-02 09:00:00,2025-01-02 09:00:00\n";

// Without an id the row carries none and the store gives it one: appended to kStart, which ends at
// id 2, the next two rows are expected as 3 and 4.
RowData expense(const QString& category, std::optional<qint64> id = std::nullopt)
{
    RowData row;
    if (id)
        row.append({u"id"_s, QVariant(*id)});
    row.append({u"date"_s, QVariant(u"2025-03-01"_s)});
    row.append({u"amount"_s, QVariant(5.0)});
    row.append({u"category"_s, QVariant(category)});
    return row;
}

// Drops order and duplicates, so the checks ask just whether a row is present.
QSet<QString> as_set(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

class SyncRoundTrip : public ::testing::Test {
protected:
    // The declaration order matters: the user must be added to stand_in before laptop signs in as
    // that user, and path needs uid.
    FirebaseStandIn stand_in;
    QString uid = stand_in.add_user(kEmail, kPassword);
    Installation laptop{stand_in, kEmail, kPassword};
    QString path = remote_path(uid, kModule, u"expenses"_s);

    Table local(const Installation& side) { return side.store->read_csv(kModule, kFile); }
};

} // namespace

TEST_F(SyncRoundTrip, TwoInstallationsEditingOneFileKeepEveryRowTheMergeKeeps)
{
    Installation desktop{stand_in, kEmail, kPassword};
    laptop.write_file(kModule, kFile, kStart);
    desktop.write_file(kModule, kFile, kStart);
    // Both sides start from the same bytes and sync once, so they share a common state before they
    // drift apart.
    laptop.engine->sync_module(kModule);
    desktop.engine->sync_module(kModule);

    // Laptop adds two rows; desktop deletes row 2, adds row 100 and edits row 1.
    ASSERT_TRUE(laptop.store->append_row(kModule, kFile, expense(u"Laptop three"_s), kColumns));
    ASSERT_TRUE(laptop.store->append_row(kModule, kFile, expense(u"Laptop four"_s), kColumns));
    ASSERT_TRUE(desktop.store->delete_row(kModule, kFile, QVariant(2)));
    ASSERT_TRUE(desktop.store->append_row(kModule, kFile, expense(u"Desktop hundred"_s, 100), kColumns));
    ASSERT_TRUE(desktop.store->update_row(kModule, kFile, QVariant(1),
                                          {{u"category"_s, QVariant(u"Edited on desktop"_s)},
                                           {u"updated_at"_s, QVariant(u"2025-06-01 10:00:00"_s)}}));

    // The laptop syncs first, so it does not yet have the desktop's changes when it adds row 5.
    // Its second sync brings those in, and the desktop's last one fetches row 5.
    laptop.engine->sync_module(kModule);
    desktop.engine->sync_module(kModule);
    ASSERT_TRUE(laptop.store->append_row(kModule, kFile, expense(u"Laptop later"_s, 5), kColumns));
    laptop.engine->sync_module(kModule);
    desktop.engine->sync_module(kModule);

    // Row 2, deleted on the desktop, stays deleted on both sides.
    const QSet<QString> every_id{u"1"_s, u"3"_s, u"4"_s, u"5"_s, u"100"_s};
    EXPECT_EQ(as_set(local_column(local(laptop), u"id"_s)), every_id);
    EXPECT_EQ(as_set(local_column(local(desktop), u"id"_s)), every_id);
    EXPECT_EQ(as_set(remote_column(stand_in.value(path), u"id"_s)), every_id);
    // The later edit of row 1 reached the laptop.
    EXPECT_TRUE(local_column(local(laptop), u"category"_s).contains(u"Edited on desktop"_s));
    EXPECT_FALSE(local_column(local(desktop), u"category"_s).contains(u"Start two"_s));
    EXPECT_TRUE(tables_equal(local(laptop), local(desktop)))
        << laptop.file_bytes(kModule, kFile).toStdString() << "\n----\n" << desktop.file_bytes(kModule, kFile).toStdString();
}

TEST_F(SyncRoundTrip, RowOperationsDuringSyncsAreNeverLost)
{
    // A long file widens the window between the sync's read and its write.
    QByteArray bytes = kStart;
    // Adds ids 3 to 1499; the rows appended below use ids from 2000 and the remote ones from 5000
    // to stay clear of them.
    for (int id = 3; id < 1500; ++id)
        bytes += QByteArray::number(id) + ",2025-01-03,1.5,Bulk,2025-01-03 09:00:00,2025-01-03 09:00:00\n";
    laptop.write_file(kModule, kFile, bytes);
    laptop.engine->sync_module(kModule);
    QStringList appended;
    QStringList remote_ids;

    for (int round = 0; round < 6; ++round) {
        // Another installation adds a row, so this sync downloads, merges and writes.
        QJsonObject value = stand_in.value(path).toObject();
        QJsonArray records = value.value(u"records"_s).toArray();
        const qint64 remote_id = 5000 + round;
        records.append(QJsonObject{{u"id"_s, remote_id}, {u"date"_s, u"2025-02-01 00:00:00"_s},
                                   {u"amount"_s, 1}, {u"category"_s, u"Remote"_s},
                                   {u"created_at"_s, u"2025-02-01 09:00:00"_s},
                                   {u"updated_at"_s, u"2025-02-01 09:00:00"_s}});
        value.insert(u"records"_s, records);
        // As an installation of an older version uploads: the whole value as
        // its list, with its own stamp (the rows and the writers go).
        value.remove(u"rows"_s);
        QJsonObject metadata = value.value(u"metadata"_s).toObject();
        metadata.remove(u"writers"_s);
        metadata.remove(u"layout"_s);
        // Pads the round to two digits, so round 3 is stamped 2025-02-01T10:00:03 and no two
        // rounds share a stamp.
        metadata.insert(u"uploaded_at"_s, u"2025-02-01T10:00:%1"_s.arg(round, 2, 10, QChar(u'0')));
        metadata.insert(u"row_count"_s, records.size());
        value.insert(u"metadata"_s, metadata);
        stand_in.set_value(path, value);
        remote_ids << QString::number(remote_id);
        // Touch the file so the sync does not skip it.
        ASSERT_TRUE(laptop.store->append_row(kModule, kFile, expense(u"Before %1"_s.arg(round), 2000 + 2 * round),
                                             kColumns));
        appended << u"Before %1"_s.arg(round);
        // The row lands while the sync waits for its download (before its
        // read, merge and write) or for its upload (after them).
        stand_in.hold_next_requests(1, round % 2 == 0 ? u"GET"_s : u"PATCH"_s);
        // The sync runs on its own thread because it blocks while its request is held, and this
        // thread must append the row and then release the request.
        std::thread sync([this] { laptop.engine->sync_module(kModule); });
        // Waiting for the held request proves the sync has reached the chosen point before the row
        // is appended.
        ASSERT_TRUE(stand_in.wait_until_held(1));
        const QString during = u"During %1"_s.arg(round);
        ASSERT_TRUE(laptop.store->append_row(kModule, kFile, expense(during, 2001 + 2 * round), kColumns));
        appended << during;
        stand_in.release_held_requests();
        // The sync has to end before the next round rewrites the remote value.
        sync.join();
    }
    // Round 5 is odd, so its last row landed after that sync's merge and write; it takes a later
    // sync to send it.
    laptop.engine->sync_module(kModule);
    laptop.engine->sync_module(kModule);

    const QSet<QString> local_categories = as_set(local_column(local(laptop), u"category"_s));
    const QSet<QString> remote_categories = as_set(remote_column(stand_in.value(path), u"category"_s));
    for (const QString& category : appended) {
        EXPECT_TRUE(local_categories.contains(category)) << category.toStdString();
        EXPECT_TRUE(remote_categories.contains(category)) << category.toStdString();
    }
    const QSet<QString> local_ids = as_set(local_column(local(laptop), u"id"_s));
    for (const QString& id : remote_ids)
        EXPECT_TRUE(local_ids.contains(id)) << id.toStdString();
}

TEST_F(SyncRoundTrip, StoreWithEngineAttachedUploadsAnAppendedRowSoonAfter)
{
    laptop.store->set_sync_engine(laptop.engine);
    // An hour is far longer than the test, so the append leaves a sync pending and no database
    // request should be seen.
    laptop.store->set_sync_delay(std::chrono::hours(1));

    ASSERT_TRUE(laptop.store->append_row(kModule, kFile, expense(u"Tea"_s), kColumns));
    EXPECT_EQ(stand_in.request_count(u"/db/"_s), 0) << "the sync waits for its delay";

    // No further row is added, so shortening the delay has to reach the sync that is already
    // waiting.
    laptop.store->set_sync_delay(std::chrono::milliseconds(0));
    QStringList remote;
    // Polls for up to ten seconds while events are processed; remote keeps the last value read,
    // which is compared exactly below.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        remote = remote_column(stand_in.value(path), u"category"_s);
        return remote.contains(u"Tea"_s);
    }, 10000));
    EXPECT_EQ(remote, (QStringList{u"Tea"_s}));
    // One upload, after the reads that found no remote copy to merge with.
    int puts = 0;
    for (const auto& request : stand_in.requests())
        puts += request.method == u"PATCH"_s ? 1 : 0;
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(stand_in.requests().last().method, u"PATCH"_s);
}
