/*
 * Runs FirebaseSyncEngine against a FirebaseStandIn server and checks four things after a sync:
 * the requests sent, the remote value, the local CSV file and the engine's record of the last
 * sync. Most tests first sync once to get such a record, then change the local file, the remote
 * value or both, and sync again. That makes each merge a three-way one between record, local and
 * remote. Tests of concurrency hold a request at the server, act while the sync is stuck on it,
 * then release it and join the worker; releasing must come before joining.
 */
#include "sync_test_fixture.h"

#include "core/cloud/module_sync_registry.h"
#include "core/cloud/remote_table_codec.h"
#include "core/cloud/sync_merge.h"
#include "core/cloud/sync_remote_file.h"
#include "support/eventually.h"
#include "support/log_capture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <future>
#include <thread>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEmail = u"asha@example.com"_s;
const QString kPassword = u"secret-pass"_s;

// The exact bytes matter: one test hashes them and others compare the file with them. The final
// newline lets tests append a third row by plain concatenation.
const QByteArray kExpenses = "id,date,amount,category,created_at\n"
                             "1,2025-01-01,100.0,Food,2025-01-01 09:00:00\n"
                             "2,2025-01-02,250.5,Travel,2025-01-02 09:00:00\n";

// Holds one signed-in installation and its server. The helpers give tests a synced starting point,
// a competing engine and a remote copy written by someone else.
class SyncEngineTest : public ::testing::Test {
protected:
    FirebaseStandIn stand_in;
    // Members are built in the order they are declared: the server first, then the account on it,
    // then the installation that uses its credentials. Destruction runs the other way, so home
    // goes before the server.
    QString uid = stand_in.add_user(kEmail, kPassword);
    Installation home{stand_in, kEmail, kPassword};

    // Looks up home.engine on every call, so a test that replaces the engine, as after a restart,
    // gets the new one from here on.
    FirebaseSyncEngine& engine() { return *home.engine; }
    QString expenses_path() const { return remote_path(uid, u"expenses"_s, u"expenses"_s); }
    QJsonValue remote_expenses() const { return stand_in.value(expenses_path()); }

    QList<FirebaseStandIn::Request> database_requests(const QString& method) const
    {
        // The prefix keeps only database traffic, leaving out requests such as sign-in. Counts
        // cover everything since the last clear_requests(), in the order received, and include
        // requests still held.
        QList<FirebaseStandIn::Request> out;
        for (const auto& request : stand_in.requests()) {
            if (request.path.startsWith(u"/db/"_s) && request.method == method)
                out << request;
        }
        return out;
    }

    // A first sync that leaves a record for expenses.csv.
    void synced_once()
    {
        // Writes the two rows, syncs them and requires a record, without which later changes would
        // be judged as a first sync. The requests are cleared at the end, so each test counts only
        // its own.
        home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
        engine().sync_module(u"expenses"_s);
        ASSERT_NE(engine().sync_metadata().find(u"expenses/expenses.csv"_s), nullptr);
        stand_in.clear_requests();
    }

    // The Sync tab's engine beside the store's, waiting a short bound for a busy module.
    std::unique_ptr<FirebaseSyncEngine> second_engine() const
    {
        // Shares the store, the client and the metadata path with the first engine but keeps its
        // own records in memory. It is given plain pointers into home, so it must not outlive it.
        // The 50 ms bound keeps tests of a busy module short.
        SyncEngineOptions options;
        options.metadata_file = home.metadata_path();
        options.config = sync_settings();
        options.module_busy_wait = std::chrono::milliseconds(50);
        return std::make_unique<FirebaseSyncEngine>(home.store.get(), home.client.get(), options);
    }

    // The remote copy as another installation would leave it.
    void set_remote_rows(const QJsonArray& records, const QJsonArray& columns)
    {
        // Uses the list form, with records and columns but neither rows by key nor writers'
        // stamps, so the engine also has to merge a copy in that form.
        stand_in.set_value(expenses_path(),
                           QJsonObject{{u"records"_s, records}, {u"columns"_s, columns},
                                       {u"metadata"_s, QJsonObject{{u"backend"_s, u"direct_firebase"_s}}}});
    }
};

} // namespace

// With no record and nothing stored remotely, the whole file goes up. The test then checks both
// the request and the record made from it.
TEST_F(SyncEngineTest, FileWithoutRecordIsUploadedToTheUsersPath)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);

    engine().sync_module(u"expenses"_s);

    // One multi-path PATCH at the file's node: a row per child, the list
    // for older installations, and this installation's stamp.
    const auto patches = database_requests(u"PATCH"_s);
    ASSERT_EQ(patches.size(), 1);
    EXPECT_TRUE(database_requests(u"PUT"_s).isEmpty());
    EXPECT_EQ(patches[0].path, u"/db/"_s + expenses_path() + u".json"_s);
    // No request follows the PATCH, so the record's stamps are known without reading the table
    // back. The GET required below therefore came first: even a first sync looks at the remote
    // side before it writes.
    EXPECT_EQ(stand_in.requests().last().method, u"PATCH"_s);
    EXPECT_FALSE(database_requests(u"GET"_s).isEmpty());

    const QJsonObject body = QJsonDocument::fromJson(patches[0].body).object();
    EXPECT_EQ(body.value(u"columns"_s).toArray(),
              (QJsonArray{u"id"_s, u"date"_s, u"amount"_s, u"category"_s, u"created_at"_s}));
    // In a multi-path update the whole path is one flat key in the body. The row's part comes from
    // id and created_at: 1 and 2025-01-01 09:00:00 give r1_20250101090000.
    const QJsonObject first = body.value(u"rows/r1_20250101090000"_s).toObject();
    EXPECT_EQ(first.value(u"id"_s).toInteger(), 1);
    // The file holds a date alone; it is sent with midnight as its time.
    EXPECT_EQ(first.value(u"date"_s).toString(), u"2025-01-01 00:00:00"_s);
    EXPECT_EQ(first.value(u"amount"_s).toDouble(), 100.0);
    EXPECT_EQ(first.value(u"category"_s).toString(), u"Food"_s);
    EXPECT_TRUE(body.contains(u"rows/r2_20250102090000"_s));
    // Each metadata value has its own path, so the update replaces these values and leaves other
    // children of the metadata node alone.
    EXPECT_EQ(body.value(u"metadata/row_count"_s).toInteger(), 2);
    EXPECT_EQ(body.value(u"metadata/column_count"_s).toInteger(), 5);
    EXPECT_EQ(body.value(u"metadata/backend"_s).toString(), u"direct_firebase"_s);
    EXPECT_EQ(body.value(u"metadata/layout"_s).toInt(), 2);
    EXPECT_EQ(remote_column(remote_expenses(), u"category"_s), (QStringList{u"Food"_s, u"Travel"_s}));

    const SyncMetadata* record = engine().sync_metadata().find(u"expenses/expenses.csv"_s);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sync_count, 1);
    // The hash is the MD5 of the file's raw bytes, not of the parsed table, so it can be computed
    // here from the constant.
    EXPECT_EQ(record->local_hash, QString::fromLatin1(QCryptographicHash::hash(kExpenses, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(record->last_modified,
              FirebaseSyncEngine::get_file_modified_time(home.store->get_file_path(u"expenses"_s, u"expenses.csv"_s)));
    // The writers' stamps as they stand after the write, so the next sync sees a change made elsewhere.
    const QJsonObject writers = remote_expenses().toObject().value(u"metadata"_s).toObject().value(u"writers"_s).toObject();
    EXPECT_EQ(writers.size(), 1);
    EXPECT_EQ(record->remote_hash, writers_digest(writers));
    // The base keeps one entry for each synced row, here two. A later merge needs it to tell a
    // deleted row from one that is new on the other side.
    ASSERT_TRUE(record->row_base.has_value());
    EXPECT_EQ(unpack_base(*record->row_base)->size(), 2);
}

// The local file is unchanged, so the difference in the remote stamp alone must lead to the
// download. Row 3 then reaches the local file.
TEST_F(SyncEngineTest, UnchangedFileTakesARemoteChangeMadeElsewhere)
{
    synced_once();
    // Another installation added row 3 and uploaded the table.
    Table elsewhere = home.store->read_csv(u"expenses"_s, u"expenses.csv"_s);
    // The cells follow the column order of the CSV header: id, date, amount, category, created_at.
    elsewhere.append_row({Cell(std::int64_t(3)), Cell(QDateTime(QDate(2025, 1, 3), QTime(0, 0))), Cell(3.5),
                          Cell(u"Elsewhere"_s), Cell(QDateTime(QDate(2025, 1, 3), QTime(9, 0)))});
    // Stamped five seconds ahead, so this upload is later than the first sync's even when both
    // fall within the same second.
    stand_in.set_value(expenses_path(), encode_remote_table(elsewhere, QDateTime::currentDateTime().addSecs(5)));

    engine().sync_module(u"expenses"_s);

    EXPECT_EQ(local_column(home.store->read_csv(u"expenses"_s, u"expenses.csv"_s), u"category"_s),
              (QStringList{u"Food"_s, u"Travel"_s, u"Elsewhere"_s}));
    stand_in.clear_requests();
    // Now both match the record: a sync costs one small read of the stamps.
    engine().sync_module(u"expenses"_s);
    ASSERT_EQ(stand_in.requests().size(), 1);
    EXPECT_EQ(stand_in.requests()[0].path, u"/db/"_s + expenses_path() + u"/metadata/writers.json"_s);
}

// The record knows rows 1 and 2, the remote copy has 1 and 5, the local file 1, 2 and 3. Row 2 is
// known but gone remotely, so it is dropped; 5 and 3 are unknown to the record, so both are kept.
// The order 1, 5, 3 follows created_at; sorting by id or by date would put 5 last.
TEST_F(SyncEngineTest, ChangedFileIsMergedByIdInTimestampOrderAndUploaded)
{
    synced_once();
    // Remote: row 2 edited later elsewhere, row 5 added elsewhere.
    set_remote_rows(QJsonArray{QJsonObject{{u"id"_s, 1}, {u"date"_s, u"2025-01-01 00:00:00"_s},
                                           {u"amount"_s, 100}, {u"category"_s, u"Food"_s},
                                           {u"created_at"_s, u"2025-01-01 09:00:00"_s}},
                               QJsonObject{{u"id"_s, 5}, {u"date"_s, u"2025-01-05 00:00:00"_s},
                                           {u"amount"_s, 5}, {u"category"_s, u"Remote"_s},
                                           {u"created_at"_s, u"2025-01-01 12:00:00"_s}}},
                    QJsonArray{u"id"_s, u"date"_s, u"amount"_s, u"category"_s, u"created_at"_s});
    // Local: a third row. Row 2, synced before and gone remotely, was deleted there.
    home.write_file(u"expenses"_s, u"expenses.csv"_s,
                    kExpenses + "3,2025-01-03,7.0,Local,2025-01-03 09:00:00\n");

    engine().sync_module(u"expenses"_s);

    const Table merged = home.store->read_csv(u"expenses"_s, u"expenses.csv"_s);
    EXPECT_EQ(local_column(merged, u"id"_s), (QStringList{u"1"_s, u"5"_s, u"3"_s}));
    EXPECT_EQ(local_column(merged, u"category"_s), (QStringList{u"Food"_s, u"Remote"_s, u"Local"_s}));
    // The merged table has to be the same on both sides, in the same order, or the next sync would
    // find a difference again.
    EXPECT_EQ(remote_column(remote_expenses(), u"id"_s), (QStringList{u"1"_s, u"5"_s, u"3"_s}));
    EXPECT_EQ(database_requests(u"GET"_s).size(), 1); // the local file changed: the table at once
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
    EXPECT_EQ(engine().sync_metadata().find(u"expenses/expenses.csv"_s)->sync_count, 2);
}

TEST_F(SyncEngineTest, MergedWriteIsAnnouncedOnceTheStoreLockIsFree)
{
    // The remote copy below holds only row 9, so the merge drops rows 1 and 2 and adds 9. That
    // forces a write of the local file, which is what gets announced.
    synced_once();
    set_remote_rows(QJsonArray{QJsonObject{{u"id"_s, 9}, {u"date"_s, u"2025-01-09 00:00:00"_s}, {u"amount"_s, 9},
                                           {u"category"_s, u"Remote"_s}, {u"created_at"_s, u"2025-01-09 09:00:00"_s}}},
                    QJsonArray{u"id"_s, u"date"_s, u"amount"_s, u"category"_s, u"created_at"_s});
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses + "3,2025-01-03,7.0,Local,2025-01-03 09:00:00\n");
    QStringList announced;
    bool lock_free = true;
    // Runs on the sync's thread, as a direct listener would.
    QObject::connect(home.store.get(), &DataManager::data_changed, home.store.get(), [&](const QString& module, const QString& op) {
        announced << module + u':' + op;
        // The lock is tried from a separate thread, since a try by the thread that may own it
        // would prove nothing. get() keeps the listener waiting for the answer, and once lock_free
        // is false it stays false.
        lock_free = lock_free && std::async(std::launch::async, [this] {
            const bool free = home.store->store_lock().tryLock();
            if (free)
                home.store->store_lock().unlock();
            return free;
        }).get();
    }, Qt::DirectConnection);
    // The direct connection runs the listener on this worker, so both results may be read only
    // after join().
    std::thread worker([this] { engine().sync_module(u"expenses"_s); });
    worker.join();
    EXPECT_EQ(announced, QStringList{u"expenses:write"_s});
    EXPECT_TRUE(lock_free);
}

// The record knows Food/5000. Remotely only Rent/9000 is left, locally only Food/6000, so the old
// row is gone on both sides and each side adds one. The result is Rent/9000 and Food/6000, not a
// conflict over Food.
TEST_F(SyncEngineTest, FileWithoutIdIsMergedByItsRows)
{
    home.write_file(u"budget"_s, u"plan.csv"_s, "category,limit\nFood,5000\n");
    engine().sync_module(u"budget"_s);
    stand_in.set_value(remote_path(uid, u"budget"_s, u"plan"_s),
                       QJsonObject{{u"records"_s, QJsonArray{QJsonObject{{u"category"_s, u"Rent"_s}, {u"limit"_s, 9000}}}},
                                   {u"columns"_s, QJsonArray{u"category"_s, u"limit"_s}}});
    home.write_file(u"budget"_s, u"plan.csv"_s, "category,limit\nFood,6000\n");
    stand_in.clear_requests();

    engine().sync_module(u"budget"_s);

    // A row is known by its values: each side's edit is a row gone and a row new, and both land.
    EXPECT_EQ(home.file_bytes(u"budget"_s, u"plan.csv"_s), "category,limit\nRent,9000\nFood,6000\n");
    EXPECT_EQ(remote_column(stand_in.value(remote_path(uid, u"budget"_s, u"plan"_s)), u"category"_s),
              (QStringList{u"Rent"_s, u"Food"_s}));
}

TEST_F(SyncEngineTest, EmptyMarkerKeepsOnlyNewLocalRowsAFailedDownloadSendsNothing)
{
    // The upload count is checked after the first sync and again after the second. Both cases end
    // with one upload in total, but only the empty marker allows it in the first sync.
    struct Case {
        const char* name;
        bool empty_marker;
        int puts_first; // uploads by the first sync
        QStringList remote_ids;
    };
    // Emptied elsewhere after the record: the rows synced before were deleted there; the new row is sent.
    for (const Case& c : {Case{"empty marker", true, 1, {u"3"_s}},
                          Case{"download fails", false, 0, {u"1"_s, u"2"_s, u"3"_s}}}) {
        SCOPED_TRACE(c.name);
        // Both cases run on the same installation, so this also resets it: the second case starts
        // with row 3 left from the first, and writing and syncing the two original rows brings
        // both sides back to 1 and 2.
        synced_once();
        // An encoded empty table states that the rows were deleted, so 1 and 2 go and only 3 is
        // sent. A failed GET says nothing about the remote rows, so none may be dropped or
        // overwritten.
        if (c.empty_marker)
            stand_in.set_value(expenses_path(), encode_remote_table(Table(), QDateTime::currentDateTime()));
        else
            stand_in.fail_next_requests(1, 500, u"GET"_s);
        home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses + "3,2025-01-03,1.0,New,2025-01-03 09:00:00\n");

        engine().sync_module(u"expenses"_s);
        // Without the remote copy nothing is sent over it; the next sync sends the change.
        EXPECT_EQ(database_requests(u"PATCH"_s).size(), c.puts_first);
        engine().sync_module(u"expenses"_s);

        // The count runs on from the first sync: for the marker it stays at 1, after the failed
        // download it rises from 0 to 1.
        EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
        EXPECT_EQ(remote_column(remote_expenses(), u"id"_s), c.remote_ids);
        EXPECT_EQ(local_column(home.store->read_csv(u"expenses"_s, u"expenses.csv"_s), u"id"_s), c.remote_ids);
    }
}

// The header without rows is a valid table in which both recorded rows were deleted. It must be
// uploaded, not taken for a missing or unreadable file.
TEST_F(SyncEngineTest, DeletingEveryRowUploadsTheEmptyTable)
{
    synced_once();
    home.write_file(u"expenses"_s, u"expenses.csv"_s, "id,date,amount,category,created_at\n");

    engine().sync_module(u"expenses"_s);

    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
    EXPECT_TRUE(remote_column(remote_expenses(), u"id"_s).isEmpty());
    // The Realtime Database does not store empty lists or objects, so the emptied table needs an
    // explicit flag to differ from one that was never uploaded.
    EXPECT_TRUE(remote_expenses().toObject().value(u"metadata"_s).toObject().value(u"empty"_s).toBool());
    EXPECT_EQ(engine().sync_metadata().find(u"expenses/expenses.csv"_s)->sync_count, 2);
    // The base is present and holds no rows, which is different from having no base at all.
    EXPECT_EQ(unpack_base(*engine().sync_metadata().find(u"expenses/expenses.csv"_s)->row_base)->size(), 0);
}

TEST_F(SyncEngineTest, IdenticalDataAfterATouchNeedsNoUploadOrWrite)
{
    synced_once();
    const QString path = home.store->get_file_path(u"expenses"_s, u"expenses.csv"_s);
    QFile file(path);
    // setFileTime() works only on an open file. The sixty seconds below make the new time differ
    // clearly from the recorded one while the bytes stay the same.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();

    engine().sync_module(u"expenses"_s);

    EXPECT_EQ(database_requests(u"GET"_s).size(), 1); // the stamp only
    EXPECT_TRUE(database_requests(u"PATCH"_s).isEmpty());
    EXPECT_EQ(home.file_bytes(u"expenses"_s, u"expenses.csv"_s), kExpenses);
    // The record takes over the new modification time although nothing was uploaded, so it matches
    // the file again.
    EXPECT_EQ(engine().sync_metadata().find(u"expenses/expenses.csv"_s)->last_modified,
              FirebaseSyncEngine::get_file_modified_time(path));
}

TEST_F(SyncEngineTest, FailedUploadReportsAndLeavesNoRecordSoTheNextSyncRetries)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    QSignalSpy errors(&engine(), &FirebaseSyncEngine::sync_error);
    // Only the PATCH fails, once; reads still succeed. The sync therefore gets as far as its
    // upload, and the second sync meets no failure.
    stand_in.fail_next_requests(1, 500, u"PATCH"_s);

    engine().sync_module(u"expenses"_s);

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0][0].toString().startsWith(u"Upload failed: "_s)) << errors[0][0].toString().toStdString();
    // A record left here would make the file look synced, and the retry below would have nothing
    // to send.
    EXPECT_EQ(engine().sync_metadata().find(u"expenses/expenses.csv"_s), nullptr);

    engine().sync_module(u"expenses"_s);
    EXPECT_EQ(remote_column(remote_expenses(), u"id"_s), (QStringList{u"1"_s, u"2"_s}));
}

TEST_F(SyncEngineTest, RowOperationsDoNotWaitForTheServiceDuringASync)
{
    // The store lock covers the file's read, merge and write, never a network
    // call: a slow service must not freeze the user's changes.
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    stand_in.hold_next_requests(1);
    std::thread worker([this] { engine().sync_module(u"expenses"_s); });
    ASSERT_TRUE(stand_in.wait_until_held(1)); // the sync now waits for its upload
    // Runs on its own thread so that the test can give up after ten seconds if the append is
    // blocked, instead of hanging with it.
    auto append = std::async(std::launch::async, [this] {
        return home.store->append_row(u"expenses"_s, u"expenses.csv"_s,
                                      {{u"amount"_s, 12.5}, {u"category"_s, u"Food"_s}},
                                      {u"id"_s, u"date"_s, u"amount"_s, u"category"_s, u"created_at"_s});
    });
    // The append ends while the upload is still held.
    const bool appended_during_upload = append.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The result was stored before the release, and the checks come after the join. Even an append
    // that had to wait for the sync can then finish, and the worker ends before the test does.
    stand_in.release_held_requests();
    worker.join();
    EXPECT_TRUE(appended_during_upload);
    EXPECT_TRUE(append.get());
}

// The same failed upload reports one error when the sync runs on the engine's own thread. Here it
// runs on a plain worker thread, and the spy must stay empty.
TEST_F(SyncEngineTest, SignalsFromAnotherThreadAreDropped)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    QSignalSpy errors(&engine(), &FirebaseSyncEngine::sync_error);
    stand_in.fail_next_requests(1, 500, u"PATCH"_s);

    std::thread worker([this] { engine().sync_module(u"expenses"_s); });
    worker.join();

    // Proves that the sync did reach the failing upload, without which the absence of errors would
    // mean nothing.
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
    EXPECT_EQ(errors.size(), 0);
}

// A folder without CSV files and a module without a folder both end before the first request: not
// even the remote stamps are read, and no record is made.
TEST_F(SyncEngineTest, MissingFolderOrNoCsvFilesDoesNothing)
{
    home.write_file(u"habits"_s, u"notes.txt"_s, "not a table");
    engine().sync_module(u"habits"_s);
    engine().sync_module(u"no_such_module"_s);
    EXPECT_EQ(stand_in.request_count(u"/db/"_s), 0);
    EXPECT_EQ(engine().sync_metadata().size(), 0);
}

TEST_F(SyncEngineTest, SecondModuleSyncOfTheSameEngineReturnsAtOnce)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    // Holding the PATCH keeps the first sync inside the module. If the second call waited for it,
    // the test would hang, because the release comes only afterwards.
    stand_in.hold_next_requests(1, u"PATCH"_s);
    std::thread first([this] { engine().sync_module(u"expenses"_s); });
    ASSERT_TRUE(stand_in.wait_until_held(1));

    engine().sync_module(u"expenses"_s); // returns while the first sync's upload is held
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
    stand_in.release_held_requests();
    first.join();
    // Still one upload after the first sync ends: the second call was dropped, not queued for
    // later.
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
}

TEST_F(SyncEngineTest, OtherEngineLeavesABusyModuleToTheNextSync)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    const auto settings_tab = second_engine();
    FirebaseSyncEngine& settings_tab_engine = *settings_tab;
    stand_in.hold_next_requests(1, u"PATCH"_s);
    std::thread store_sync([this] { engine().sync_module(u"expenses"_s); });
    ASSERT_TRUE(stand_in.wait_until_held(1));

    LogCapture logs;
    // Gives up after the 50 ms set in second_engine(). The upload is still held at this point, so
    // waiting for the other sync to finish would never end.
    settings_tab_engine.sync_module(u"expenses"_s); // waits its short bound, not for the whole other sync
    EXPECT_TRUE(LogCapture::contains(u"Module expenses is busy with another sync, leaving it to the next sync"_s));
    // A module that was left out must not get a record, or this engine would take its files for
    // synced.
    EXPECT_EQ(settings_tab_engine.sync_metadata().find(u"expenses/expenses.csv"_s), nullptr);
    stand_in.release_held_requests();
    store_sync.join();
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);

    // Free again: the next sync of the other engine takes the module.
    settings_tab_engine.sync_module(u"expenses"_s);
    EXPECT_NE(settings_tab_engine.sync_metadata().find(u"expenses/expenses.csv"_s), nullptr);
    // Without a record of its own it compares with the remote copy (the same) instead of uploading over it.
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
}

TEST_F(SyncEngineTest, FullSyncCountsAModuleBusyElsewhereAsSkipped)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    const auto settings_tab = second_engine();
    FirebaseSyncEngine& settings_tab_engine = *settings_tab;
    QSignalSpy completed(&settings_tab_engine, &FirebaseSyncEngine::sync_completed);
    {
        // The store's engine is on the module.
        ModuleSyncLease busy(home.store->data_dir() + u"/expenses"_s, std::chrono::milliseconds(0));
        // With a wait of zero the lease is either free now or refused. It lasts to the end of the
        // block, so it covers the whole full sync and is given back before the checks.
        ASSERT_TRUE(busy.held());
        settings_tab_engine.sync_all_data();
    }

    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0][1].toString(), u"Successfully synced 6 modules, 1 skipped (busy with another sync)"_s);
    const SyncReport report = settings_tab_engine.last_report();
    // Of the seven modules only expenses is taken, which leaves six synced and one skipped. A busy
    // module counts neither as synced nor as failed.
    EXPECT_EQ(report.synced_modules, 6);
    EXPECT_EQ(report.skipped_modules, 1);
    EXPECT_EQ(report.failed_modules, 0);
    EXPECT_EQ(settings_tab_engine.get_sync_status().value(u"skipped_modules"_s).toInt(), 1);
}

TEST_F(SyncEngineTest, OneEnginePerDataFolder)
{
    SyncEngineOptions options;
    options.metadata_file = home.metadata_path();
    options.config = sync_settings();
    auto first = FirebaseSyncEngine::for_data_folder(home.store.get(), home.client.get(), options);
    EXPECT_EQ(FirebaseSyncEngine::for_data_folder(home.store.get(), home.client.get(), options), first);
    // A weak pointer watches the engine without keeping it alive. The second caller's pointer was
    // a temporary and is already gone, so first is the only owner left and reset() destroys the
    // engine.
    const std::weak_ptr<FirebaseSyncEngine> watched = first;
    first.reset();
    EXPECT_TRUE(watched.expired()) << "the folder's engine lives as long as its users";
    // Once the old engine is gone, the next request must create another one rather than return an
    // empty pointer. Addresses are not compared, since the new engine may land at the old one's.
    EXPECT_NE(FirebaseSyncEngine::for_data_folder(home.store.get(), home.client.get(), options), nullptr);
}

TEST_F(SyncEngineTest, FirstSyncOfThisVersionMovesAnOlderCopyToRowsAndKeepsItsDeletions)
{
    // An older version synced rows 1 and 2 (its record knows their keys only)
    // and left the list form remotely; row 2 was deleted here since.
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    const Table both = home.store->read_csv(u"expenses"_s, u"expenses.csv"_s);
    // The remote copy still has both rows. Only the older record can show that row 2 was known
    // here and then deleted, rather than added elsewhere.
    stand_in.set_value(expenses_path(), encode_remote_table(both, QDateTime::currentDateTime()));
    SyncMetadataMap older;
    SyncMetadata record;
    record.module = u"expenses"_s;
    record.filename = u"expenses.csv"_s;
    record.last_sync = u"2025-01-02T10:00:00"_s;
    // This text cannot equal an MD5 of the file, so the local file counts as changed since the
    // record.
    record.local_hash = u"older"_s;
    record.remote_hash = u"2025-01-02T10:00:00|2|5"_s;
    record.sync_count = 3;
    const QChar unit(0x1f);
    // An older key joins id and created_at with the separator character, one key for each row
    // synced then. It holds no other cell values.
    record.row_keys = QStringList{u"1"_s + unit + u"2025-01-01 09:00:00"_s, u"2"_s + unit + u"2025-01-02 09:00:00"_s};
    older.insert_or_assign(record);
    // Saving returns an error text, so an empty result means the file was written.
    ASSERT_TRUE(save_sync_metadata_file(home.metadata_path(), older).isEmpty());
    home.write_file(u"expenses"_s, u"expenses.csv"_s, "id,date,amount,category,created_at\n"
                                                      "1,2025-01-01,100.0,Food,2025-01-01 09:00:00\n");
    // The new engine is created after the metadata file is saved, so that it starts from the older
    // record; the fixture's first engine was built before that file existed.
    home.engine = home.new_engine();

    engine().sync_module(u"expenses"_s);

    const QJsonObject value = remote_expenses().toObject();
    // Row 2 is in the old keys but not in the local file, so it is removed remotely. Without the
    // keys it would look new and come back to the local file.
    EXPECT_EQ(value.value(u"rows"_s).toObject().keys(), QStringList{u"r1_20250101090000"_s});
    EXPECT_EQ(remote_column(value, u"id"_s), QStringList{u"1"_s});
    EXPECT_EQ(local_column(home.store->read_csv(u"expenses"_s, u"expenses.csv"_s), u"id"_s), QStringList{u"1"_s});
    EXPECT_EQ(value.value(u"metadata"_s).toObject().value(u"layout"_s).toInt(), 2);
}

TEST_F(SyncEngineTest, OtherEngineTakesTheModuleWhenItIsFreedWithinTheWait)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    auto settings_tab_engine = home.new_engine(); // the 2 s bound
    ASSERT_TRUE(ModuleSyncRegistry::instance().try_acquire(u"expenses"_s, std::chrono::milliseconds(0)));
    auto waiting = std::async(std::launch::async, [&] { settings_tab_engine->sync_module(u"expenses"_s); });
    // Freed while the other engine waits (or before it asked): it syncs either way.
    ModuleSyncRegistry::instance().release(u"expenses"_s);
    // Waits for the other thread to finish, so that the engine's records are read only after its
    // sync is over.
    waiting.get();
    EXPECT_NE(settings_tab_engine->sync_metadata().find(u"expenses/expenses.csv"_s), nullptr);
}

TEST_F(SyncEngineTest, AutoSyncRunsOnAWorkerAndReportsOnTheEnginesThread)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    // Both signals are queued from the worker to this thread, so the spies see nothing until an
    // event loop runs, which happens in completed.wait() below.
    QSignalSpy started(&engine(), &FirebaseSyncEngine::sync_started);
    QSignalSpy completed(&engine(), &FirebaseSyncEngine::sync_completed);
    // Keeps the worker busy, so that auto_sync_running() and the second tick are tested while a
    // sync is certain to be under way.
    stand_in.hold_next_requests(1);
    engine().auto_sync(); // the timer's slot returns at once
    EXPECT_EQ(started.size(), 0) << "queued to this thread, not emitted inside the slot";
    ASSERT_TRUE(stand_in.wait_until_held(1));
    EXPECT_TRUE(engine().auto_sync_running());
    engine().auto_sync(); // a second tick while it runs starts nothing
    stand_in.release_held_requests();
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(completed.at(0).at(0).toBool(), true);
    // Seven modules are reported though only expenses has a file: a module with nothing to sync
    // counts as synced.
    EXPECT_EQ(completed.at(0).at(1).toString().toStdString(), "Successfully synced 7 modules");
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
}

TEST_F(SyncEngineTest, ForcedBackgroundSyncUploadsUnchangedFilesOnTheWorker)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    // Runs on this thread and leaves the record that makes the file unchanged for the two
    // background syncs. The spy is created after it and so counts only those two.
    engine().sync_all_data();
    ASSERT_EQ(database_requests(u"PATCH"_s).size(), 1);
    QSignalSpy completed(&engine(), &FirebaseSyncEngine::sync_completed);
    // Unchanged since its record: a plain sync sends nothing, a forced one sends it again.
    ASSERT_TRUE(engine().start_background_sync(false));
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
    // Its report comes just before its worker ends.
    ASSERT_TRUE(kestrova::testing::eventually([&] { return !engine().auto_sync_running(); }));
    // The held request keeps the forced sync running, so the next start is sure to meet it and
    // must be refused.
    stand_in.hold_next_requests(1);
    ASSERT_TRUE(engine().start_background_sync(true));
    ASSERT_TRUE(stand_in.wait_until_held(1));
    EXPECT_FALSE(engine().start_background_sync(true)) << "one sync at a time";
    stand_in.release_held_requests();
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_EQ(completed.size(), 2);
    EXPECT_TRUE(completed.at(1).at(0).toBool());
    // One upload from the first full sync and one from the forced sync; the plain one in between
    // added none.
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 2);
}

TEST_F(SyncEngineTest, DestroyingTheEngineStopsAndJoinsItsAutoSync)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    // A separate engine in a local variable, which hides the fixture's engine() in this test. It
    // can be destroyed here while home keeps its own.
    auto engine = home.new_engine();
    stand_in.hold_next_requests(1, u"PATCH"_s);
    engine->auto_sync();
    ASSERT_TRUE(stand_in.wait_until_held(1));
    // The request is still held while the destructor runs. If it waited for the server's answer
    // instead of cancelling, this line would never return.
    engine.reset(); // the held upload is cancelled, the worker joined
    stand_in.release_held_requests();
    EXPECT_EQ(database_requests(u"PATCH"_s).size(), 1);
}

TEST_F(SyncEngineTest, FullSyncReportsProgressAndCompletion)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    QSignalSpy started(&engine(), &FirebaseSyncEngine::sync_started);
    QSignalSpy progress(&engine(), &FirebaseSyncEngine::sync_progress);
    QSignalSpy completed(&engine(), &FirebaseSyncEngine::sync_completed);
    QSignalSpy errors(&engine(), &FirebaseSyncEngine::sync_error);

    engine().sync_all_data();

    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(errors.size(), 0);
    QStringList seen;
    for (const auto& args : progress)
        seen << u"%1 %2/%3"_s.arg(args[0].toString()).arg(args[1].toInt()).arg(args[2].toInt());
    // The preparing step counts to 8, the seven modules plus itself, and the modules then count to
    // 7. Each number is the count of modules finished before the named one, so the last is 6/7 and
    // the end is told by sync_completed.
    EXPECT_EQ(seen, (QStringList{u"Initializing database... 0/8"_s, u"Syncing expenses... 0/7"_s,
                                 u"Syncing income... 1/7"_s, u"Syncing habits... 2/7"_s,
                                 u"Syncing attendance... 3/7"_s, u"Syncing todos... 4/7"_s,
                                 u"Syncing investments... 5/7"_s, u"Syncing budget... 6/7"_s}));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0][0].toBool(), true);
    EXPECT_EQ(completed[0][1].toString(), u"Successfully synced 7 modules"_s);

    const QJsonObject status = engine().get_sync_status();
    EXPECT_EQ(status.value(u"status"_s).toString(), u"idle"_s);
    EXPECT_EQ(status.value(u"available"_s).toBool(), true);
    EXPECT_TRUE(status.value(u"last_sync"_s).toString().endsWith(u"+00:00"_s));
    // Counts files with a record, not modules: one, although seven modules were synced.
    EXPECT_EQ(status.value(u"synced_files"_s).toInteger(), 1);
    EXPECT_EQ(status.value(u"auto_sync_enabled"_s).toBool(), false);
    EXPECT_TRUE(QFileInfo::exists(engine().metadata_file()));
}

TEST_F(SyncEngineTest, FullSyncWhileOneRunsIsRefused)
{
    QSignalSpy errors(&engine(), &FirebaseSyncEngine::sync_error);
    QSignalSpy completed(&engine(), &FirebaseSyncEngine::sync_completed);
    // The slot runs inside the first sync's own signal on the same thread, so the nested call can
    // neither wait for it nor start. The refusal must also come before sync_started is emitted, or
    // the slot would call itself without end.
    QObject::connect(&engine(), &FirebaseSyncEngine::sync_started, &engine(), [this] { engine().sync_all_data(); });

    engine().sync_all_data();

    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), u"Sync already in progress"_s);
    // Only the outer sync completes; the refused call reports its error and no completion.
    EXPECT_EQ(completed.size(), 1);
}

TEST_F(SyncEngineTest, SignedOutClientMakesEverySyncUnavailable)
{
    home.write_file(u"expenses"_s, u"expenses.csv"_s, kExpenses);
    home.client->sign_out();
    QSignalSpy started(&engine(), &FirebaseSyncEngine::sync_started);
    QSignalSpy progress(&engine(), &FirebaseSyncEngine::sync_progress);
    QSignalSpy errors(&engine(), &FirebaseSyncEngine::sync_error);

    engine().sync_all_data();
    engine().sync_module(u"expenses"_s);

    EXPECT_EQ(started.size(), 0);
    EXPECT_EQ(progress.size(), 0);
    // Two syncs were asked for but only one error is reported, and no start or progress signal
    // comes with it. The check comes before any database request.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(),
              u"Sync unavailable: Please sign in to Firebase to enable data synchronization"_s);
    EXPECT_EQ(stand_in.request_count(u"/db/"_s), 0);
    EXPECT_EQ(engine().get_sync_status().value(u"available"_s).toBool(), false);
    EXPECT_TRUE(engine().get_sync_status().value(u"last_sync"_s).isNull());
}

TEST_F(SyncEngineTest, ModuleSyncSavesMetadataSoARestartSkipsUnchangedFiles)
{
    synced_once();
    ASSERT_TRUE(QFileInfo::exists(home.metadata_path()));

    // Stands for a restart: a new engine on the same metadata path, which has to find the record
    // the first engine saved after a single module sync.
    auto after_restart = home.new_engine();
    after_restart->sync_module(u"expenses"_s);

    EXPECT_EQ(after_restart->sync_metadata().size(), 1);
    // Only the remote stamp is read: neither the table nor an upload.
    ASSERT_EQ(stand_in.requests().size(), 1);
    EXPECT_TRUE(stand_in.requests()[0].path.endsWith(u"/metadata/writers.json"_s));
}

TEST_F(SyncEngineTest, AutoSyncRunsOnlyWhenEnabledAndSignedIn)
{
    // The default settings leave auto sync off, so the call must not start the timer.
    engine().start_auto_sync(1);
    EXPECT_FALSE(engine().auto_sync_timer_active());

    // Same installation and sign-in, with auto sync enabled in the settings; only that difference
    // lets the timer start.
    auto periodic = home.new_engine(sync_settings(true));
    QSignalSpy completed(periodic.get(), &FirebaseSyncEngine::sync_completed);
    periodic->start_auto_sync(1);
    EXPECT_TRUE(periodic->auto_sync_timer_active());
    // The wait also runs the event loop, which the timer needs to fire and the worker's report
    // needs to arrive.
    EXPECT_TRUE(completed.wait(10000)) << "the one-second timer's sync reports back";
    periodic->stop_auto_sync();
    EXPECT_FALSE(periodic->auto_sync_timer_active());
}
