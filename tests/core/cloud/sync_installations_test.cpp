// Two installations of one account, each with its own data folder, session
// client and engine, syncing through one database: the stand-in, and (where
// it is installed) the npm firebase-server. Each case checks both files and
// the database afterwards.

#include "sync_test_fixture.h"
#include "support/sync_databases.h"

#include "core/cloud/remote_table_codec.h"
#include "core/table/table_merge.h"
#include "support/eventually.h"
#include "support/full_disk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>

#include <thread>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the sync engine end to end against a database and checks that no row is lost, doubled or
// brought back. The parameterised cases change rows through the two stores, sync laptop and
// desktop, then compare the CSV files with the database. The single-installation cases stage a
// fault such as an outage, a full disk or a held request, then check what was sent and what the
// file still holds. Rows are told apart by their category text, because a merge may give a row
// another id.
const QString kEmail = u"meera@example.com"_s;
const QString kPassword = u"two-computers"_s;
const QString kModule = u"expenses"_s;
const QString kFile = u"expenses.csv"_s;
const QStringList kColumns{u"id"_s, u"date"_s, u"amount"_s, u"category"_s, u"created_at"_s, u"updated_at"_s};

// Leaves out id and created_at for the store to fill in on append. The date is fixed, so category
// and amount are what a test uses to set its rows apart.
RowData expense(const QString& category, double amount = 5.0)
{
    return {{u"date"_s, QVariant(u"2025-03-01"_s)}, {u"amount"_s, QVariant(amount)}, {u"category"_s, QVariant(category)}};
}

// Drops order and repeats, since a merge may place rows in another order than they were added.
// Where repeats matter, the sizes have to be compared too, as expect_all_hold does for ids.
QSet<QString> as_set(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Two installations of one account. Each store has its own clock, so the
// rows each makes carry creation stamps of their own, as on two computers.
class TwoInstallations : public TwoInstallationsTest {
protected:
    // An hour apart: however often a store reads its clock, the two never
    // stamp the same second (a shared id and stamp would be one row).
    TwoInstallations()
        : TwoInstallationsTest(kEmail, kPassword, QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0)),
                               QDateTime(QDate(2025, 3, 1), QTime(11, 0, 0)))
    {
    }

    // The name is the one used in the database, without the extension: "expenses" for the file
    // "expenses.csv". remote() follows the same rule, while local() takes the full file name.
    QString path_of(const QString& module, const QString& name) const { return remote_path(uid, module, name); }
    Table local(const Installation& side, const QString& module = kModule, const QString& file = kFile) const
    {
        return side.store->read_csv(module, file);
    }
    QStringList remote(const QString& column, const QString& module = kModule, const QString& name = u"expenses"_s) const
    {
        return remote_column(database->value(path_of(module, name)), column);
    }
    // "Sync Now" on the laptop, the desktop, the laptop again; the first
    // sync of an installation also takes the files it lacks.
    // Both files and the database hold the same rows.
    void expect_all_hold(const QSet<QString>& categories)
    {
        EXPECT_EQ(as_set(local_column(local(*laptop), u"category"_s)), categories);
        EXPECT_EQ(as_set(local_column(local(*desktop), u"category"_s)), categories);
        EXPECT_EQ(as_set(remote(u"category"_s)), categories);
        // Sets hide repeats, so the laptop's ids are kept as a list as well: ids 1, 2, 2 give a
        // set of 2 against a list of 3 and fail. The desktop and the database are then held to the
        // same ids, which catches a renumbering that reached only one side.
        const QStringList ids = local_column(local(*laptop), u"id"_s);
        EXPECT_EQ(as_set(ids).size(), ids.size()) << "every id once: " << ids.join(u',').toStdString();
        EXPECT_EQ(as_set(local_column(local(*desktop), u"id"_s)), as_set(ids));
        EXPECT_EQ(as_set(remote(u"id"_s)), as_set(ids));
    }
};

} // namespace

TEST_P(TwoInstallations, NewRowsMadeOnBothSidesWithTheSameIdAreBothKept)
{
    // Synced first so that both copies hold row 1 and a common base. Without it this would be the
    // case of two first uploads, which has its own test.
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Shared start"_s), kColumns));
    sync_both();
    // Both take the next id of their own copy: 2.
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Laptop lunch"_s, 12), kColumns));
    ASSERT_TRUE(desktop->store->append_row(kModule, kFile, expense(u"Desktop taxi"_s, 30), kColumns));

    // One of the two rows numbered 2 has to move to another id. The test leaves open which one,
    // and asks only for three rows with three different ids that are the same everywhere.
    sync_both();

    expect_all_hold({u"Shared start"_s, u"Laptop lunch"_s, u"Desktop taxi"_s});
    EXPECT_TRUE(tables_equal(local(*laptop), local(*desktop)));
}

TEST_P(TwoInstallations, RowsAddedAtTheSameMomentOnBothAreNeverLost)
{
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Shared start"_s), kColumns));
    sync_both();
    QSet<QString> every{u"Shared start"_s};
    // Repeated because a harmful interleaving need not show up in one try. Each round adds one row
    // per side: 3 rows are expected after round 0 and 41 after round 19.
    for (int round = 0; round < 20; ++round) {
        const QString mine = u"Laptop %1"_s.arg(round);
        const QString theirs = u"Desktop %1"_s.arg(round);
        ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(mine, round + 1), kColumns));
        ASSERT_TRUE(desktop->store->append_row(kModule, kFile, expense(theirs, round + 2), kColumns));
        every << mine << theirs;
        // Both send at once.
        std::thread other([this] { desktop->engine->sync_module(kModule); });
        // No ASSERT may stand between starting the thread and join(): a failure would return early
        // and destroy a joinable std::thread, which terminates the program. Joining also ends the
        // race before the ordered passes begin.
        laptop->engine->sync_module(kModule);
        other.join();
        // After the race one side may still lack the other's row. A pass is laptop then desktop,
        // so what the desktop merges in the first pass can reach the laptop in the second.
        for (int pass = 0; pass < 2; ++pass) {
            laptop->engine->sync_module(kModule);
            desktop->engine->sync_module(kModule);
        }
        // Checked inside the loop with ASSERT, so a lost row stops the test at the round that lost
        // it.
        ASSERT_EQ(as_set(local_column(local(*laptop), u"category"_s)), every) << "round " << round;
    }
    expect_all_hold(every);
}

TEST_P(TwoInstallations, FirstUploadsOfTwoInstallationsDoNotOverwriteEachOther)
{
    // Neither has a sync record yet.
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Only on the laptop"_s), kColumns));
    // Both rows take id 1 of an empty copy, and there is no base to tell them apart. Only the
    // creation stamps, an hour apart, keep them from counting as one row.
    ASSERT_TRUE(desktop->store->append_row(kModule, kFile, expense(u"Only on the desktop"_s), kColumns));

    sync_both();

    expect_all_hold({u"Only on the laptop"_s, u"Only on the desktop"_s});
}

TEST_P(TwoInstallations, OneRowEditedOnBothSidesKeepsTheLaterEdit)
{
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Groceries"_s), kColumns));
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Rent"_s), kColumns));
    sync_both();
    // The edit times are given explicitly, so the winner follows from updated_at and not from the
    // store clocks: 18:00 on the desktop beats 09:00 on the laptop.
    ASSERT_TRUE(laptop->store->update_row(kModule, kFile, QVariant(1),
                                          {{u"category"_s, u"Edited first"_s},
                                           {u"updated_at"_s, u"2025-03-02 09:00:00"_s}}));
    ASSERT_TRUE(desktop->store->update_row(kModule, kFile, QVariant(1),
                                           {{u"category"_s, u"Edited later"_s},
                                            {u"updated_at"_s, u"2025-03-02 18:00:00"_s}}));

    sync_both();

    // Rent is the untouched neighbour: settling row 1 must not drop it.
    expect_all_hold({u"Edited later"_s, u"Rent"_s});
}

TEST_P(TwoInstallations, DeletedRowsStayDeletedOnBothSidesDownToTheLastRow)
{
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Keep"_s), kColumns));
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Delete on desktop"_s), kColumns));
    sync_both();
    // The laptop still has row 2 when it next syncs. The last synced state is what tells a
    // deletion from a row the desktop never had; a merge without a base keeps rows found on one
    // side only, so the row would come back.
    ASSERT_TRUE(desktop->store->delete_row(kModule, kFile, QVariant(2)));
    sync_both();
    expect_all_hold({u"Keep"_s});

    // Deleting the last row sends the empty table.
    ASSERT_TRUE(laptop->store->delete_row(kModule, kFile, QVariant(1)));
    sync_both();
    expect_all_hold({});
    // An empty set of categories alone would not show that the table itself survived, so the
    // header is checked as well.
    EXPECT_FALSE(local(*desktop).has_rows());
    EXPECT_TRUE(local(*desktop).has_column(u"id"_s)) << "the file keeps its header";
}

TEST_P(TwoInstallations, NewInstallationReceivesEveryFile)
{
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Books"_s), kColumns));
    laptop->write_file(u"habits"_s, u"habits.csv"_s, "id,name,created_at\n1,Walk,2025-01-01 08:00:00\n");
    // This table has neither an id nor a created_at column, so the transfer must also work for
    // files whose rows carry no such key.
    laptop->write_file(u"budget"_s, u"plan.csv"_s, "category,limit\nFood,5000\n");
    laptop->engine->sync_all_data();
    // The desktop is new: empty module folders, no sync record.
    ASSERT_FALSE(desktop->store->file_exists(kModule, kFile));

    // Attached to the desktop's engine after the laptop has finished, so exactly one report is
    // expected. Argument 0 is the success flag and argument 1 the message.
    QSignalSpy completed(desktop->engine.get(), &FirebaseSyncEngine::sync_completed);
    desktop->engine->sync_all_data();

    ASSERT_EQ(completed.size(), 1);
    EXPECT_TRUE(completed[0][0].toBool()) << completed[0][1].toString().toStdString();
    for (const auto& [module, file] : {std::pair{kModule, kFile}, std::pair{u"habits"_s, u"habits.csv"_s},
                                       std::pair{u"budget"_s, u"plan.csv"_s}}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(desktop->store->file_exists(module, file));
        EXPECT_TRUE(tables_equal(local(*desktop, module, file), local(*laptop, module, file)));
    }
    // Receiving must not add anything to the database: after the desktop's sync there is still one
    // Books row.
    EXPECT_EQ(remote(u"category"_s), QStringList{u"Books"_s});
}

TEST_P(TwoInstallations, ChangeMadeDuringAnOutageArrivesWhenTheDatabaseIsBack)
{
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Before"_s), kColumns));
    laptop->engine->sync_module(kModule);
    // From here on a change in the store starts a sync by itself, and the zero delay removes the
    // wait before it. The first row was sent by a direct call, so only the second depends on this
    // path.
    laptop->store->set_sync_engine(laptop->engine);
    laptop->store->set_sync_delay(std::chrono::milliseconds(0));

    database->set_down(true);
    ASSERT_TRUE(laptop->store->append_row(kModule, kFile, expense(u"Offline"_s), kColumns));
    // The count must reach 1 before the database returns. Otherwise the change might go out
    // without ever meeting the outage, and the retry would not be tested.
    ASSERT_TRUE(eventually([&] { return laptop->engine->get_sync_status().value(u"pending_files"_s).toInt() == 1; }))
        << "the status says changes are waiting";
    database->set_down(false);

    // No click, no further change: the retry sends it.
    EXPECT_TRUE(eventually([&] { return remote(u"category"_s).contains(u"Offline"_s); }, 15000));
    EXPECT_TRUE(eventually([&] { return laptop->engine->get_sync_status().value(u"pending_files"_s).toInt() == 0; }));
    EXPECT_TRUE(remote(u"category"_s).contains(u"Before"_s));
    laptop->store->set_sync_delay(std::chrono::hours(1));
}

TEST_P(TwoInstallations, DamagedFileSendsNothingOverTheRemoteCopy)
{
    ASSERT_TRUE(desktop->store->append_row(kModule, kFile, expense(u"Remote"_s), kColumns));
    desktop->engine->sync_all_data();
    // Kept as the whole JSON value, so that the comparison at the end notices a rewrite even if
    // the rows come out alike.
    const QJsonValue before = database->value(path_of(kModule, u"expenses"_s));
    ASSERT_EQ(remote(u"category"_s), QStringList{u"Remote"_s});
    // An unclosed quote: the file does not parse.
    const QByteArray damaged = "id,date,amount,category,created_at\n1,2025-01-01,\"10.0,Food,2025-01-01 09:00:00\n";
    laptop->write_file(kModule, kFile, damaged);

    QSignalSpy completed(laptop->engine.get(), &FirebaseSyncEngine::sync_completed);
    laptop->engine->sync_all_data();      // the first sync of this installation
    laptop->engine->sync_all_data(true);  // forced

    ASSERT_EQ(completed.size(), 2);
    // The plain and the forced sync must both report the failure: forcing a sync does not let an
    // unreadable file through.
    for (const auto& report : completed) {
        EXPECT_FALSE(report[0].toBool());
        EXPECT_TRUE(report[1].toString().contains(u"could not be read"_s)) << report[1].toString().toStdString();
    }
    EXPECT_EQ(database->value(path_of(kModule, u"expenses"_s)), before);
    EXPECT_EQ(laptop->file_bytes(kModule, kFile), damaged);
}

// Runs each TEST_P above once per server, with server_name supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Databases, TwoInstallations, ::testing::Values(Server::StandIn, Server::FirebaseServer),
                         server_name);

// ---- faults the stand-in can stage --------------------------------------

namespace {

class SyncFaults : public ::testing::Test {
protected:
    FirebaseStandIn stand_in;
    QString uid = stand_in.add_user(kEmail, kPassword);
    Installation laptop{stand_in, kEmail, kPassword};
    QString path = remote_path(uid, kModule, u"expenses"_s);

    // Counts the PUT requests in the log. Tests that use it call clear_requests() after their
    // set-up, so that only the sync under test counts.
    int puts() const
    {
        int count = 0;
        for (const auto& request : stand_in.requests())
            count += request.method == u"PUT"_s ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(SyncFaults, DamagedFileIsNeverUploadedNorWrittenOver)
{
    const QByteArray good = "id,date,amount,category,created_at\n1,2025-01-01,10.0,Food,2025-01-01 09:00:00\n";
    struct Damage {
        const char* name;
        QByteArray bytes;
    };
    // Each damage follows a good row, so part of the file would still be readable: a quote that
    // never closes, seven fields under a five-column header, and a 0xFF byte, which UTF-8 never
    // contains. Accepting just the readable part would lose the rest.
    const Damage damages[] = {
        {"unclosed quote", good + "2,2025-01-02,\"20.0,Travel,2025-01-02 09:00:00\n"},
        {"extra fields", good + "2,2025-01-02,20.0,Travel,2025-01-02 09:00:00,extra,more\n"},
        {"not UTF-8", good + "2,2025-01-02,20.0,Caf\xe9\xff,2025-01-02 09:00:00\n"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Another installation's copy is there: it must survive every attempt.
        Table remote_table;
        remote_table.add_column(u"id"_s, ColumnKind::Int);
        remote_table.add_column(u"category"_s);
        remote_table.append_row({Cell(std::int64_t(7)), Cell(u"Remote"_s)});
        stand_in.set_value(path, encode_remote_table(remote_table, QDateTime::currentDateTime()));
        laptop.write_file(kModule, kFile, damage.bytes);
        auto engine = laptop.new_engine();
        stand_in.clear_requests();

        // Three ways of sending are tried on the same file, because each must refuse it by itself.
        engine->sync_module(kModule);                        // first sync, no record
        engine->sync_all_data(true);                         // forced
        EXPECT_FALSE(engine->upload_file(kModule, kFile).ok); // "Sync To Firebase"

        EXPECT_EQ(puts(), 0);
        EXPECT_EQ(laptop.file_bytes(kModule, kFile), damage.bytes);
        EXPECT_EQ(remote_column(stand_in.value(path), u"category"_s), QStringList{u"Remote"_s});
        // A record left here would pass the damaged file off as a synced state, and a later sync
        // could take the remote rows it lacks for deletions. Its absence also keeps the next round
        // a first sync.
        EXPECT_EQ(engine->sync_metadata().find(u"expenses/expenses.csv"_s), nullptr);
    }
}

TEST_F(SyncFaults, MergeWhoseLocalWriteFailsUploadsNothingAndIsRetriedLater)
{
    laptop.write_file(kModule, kFile, "id,category,created_at\n1,Food,2025-01-01 09:00:00\n");
    // Leaves a base that holds row 1. Measured against it, row 2 is new in the database and row 3
    // is new here, so neither copy can simply replace the other.
    laptop.engine->sync_module(kModule);
    // Changed on both sides: the sync must merge and write.
    Table elsewhere = laptop.store->read_csv(kModule, kFile);
    elsewhere.append_row({Cell(std::int64_t(2)), Cell(u"Elsewhere"_s), Cell(QDateTime(QDate(2025, 1, 2), QTime(9, 0)))});
    // Stamped three seconds ahead, so the remote copy counts as later than the sync made a moment
    // ago even if both fall in one second.
    stand_in.set_value(path, encode_remote_table(elsewhere, QDateTime::currentDateTime().addSecs(3)));
    laptop.write_file(kModule, kFile, "id,category,created_at\n1,Food,2025-01-01 09:00:00\n3,Here,2025-01-03 09:00:00\n");
    const QByteArray before = laptop.file_bytes(kModule, kFile);
    stand_in.clear_requests();

    SyncResult result;
    {
        // The inner braces end the simulated full disk when this object is destroyed, so the
        // second sync_file can write. The result is declared outside to outlive them.
        FullDisk full(u"expenses"_s); // the file and its temporary copy
        result = laptop.engine->sync_file(kModule, kFile);
    }
    EXPECT_FALSE(result.ok);
    // The local write has to come before the upload. If the merged table were uploaded and
    // recorded first, Elsewhere would be in the base but not in this file, and the next sync would
    // read it as deleted here.
    EXPECT_EQ(puts(), 0);
    EXPECT_EQ(laptop.file_bytes(kModule, kFile), before);
    EXPECT_EQ(remote_column(stand_in.value(path), u"category"_s), (QStringList{u"Food"_s, u"Elsewhere"_s}));

    // Nothing is changed between the attempts. The failed one left both sides as they were, so the
    // repeat merges the same three rows.
    EXPECT_TRUE(laptop.engine->sync_file(kModule, kFile).ok);
    EXPECT_EQ(as_set(remote_column(stand_in.value(path), u"category"_s)),
              (QSet<QString>{u"Food"_s, u"Elsewhere"_s, u"Here"_s}));
}

TEST_F(SyncFaults, SyncNowOfflineSaysHowManyFilesFailedAndKeepsLastSync)
{
    laptop.write_file(kModule, kFile, "id,category\n1,Food\n");
    laptop.write_file(u"habits"_s, u"habits.csv"_s, "id,name\n1,Walk\n");
    QSignalSpy completed(laptop.engine.get(), &FirebaseSyncEngine::sync_completed);
    // The spy is already listening, so the single report expected below also shows that
    // sync_module does not emit sync_completed.
    laptop.engine->sync_module(kModule); // synced once before, so only this sync's failures count
    // Changed since its last sync, so it needs the database and fails. habits.csv was never synced
    // and fails too; with the failed listing that makes three errors.
    laptop.write_file(kModule, kFile, "id,category\n1,Food\n2,Tea\n");
    stand_in.set_database_down(true);

    laptop.engine->sync_all_data();

    ASSERT_EQ(completed.size(), 1);
    EXPECT_FALSE(completed[0][0].toBool());
    const QString message = completed[0][1].toString();
    // The account's files were never listed here: that counts too, until one listing went through.
    EXPECT_TRUE(message.startsWith(u"Sync completed with 3 errors:\n"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"Error fetching the remote files"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"expenses/expenses.csv"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"habits/habits.csv"_s)) << message.toStdString();
    // The earlier sync_module did not set last_sync either: it stays null until a full sync ends
    // without errors.
    EXPECT_TRUE(laptop.engine->get_sync_status().value(u"last_sync"_s).isNull());

    stand_in.set_database_down(false);
    laptop.engine->sync_all_data();
    ASSERT_EQ(completed.size(), 2);
    EXPECT_TRUE(completed[1][0].toBool()) << completed[1][1].toString().toStdString();
    // The total counts modules, not files: two files were written here, yet seven modules are
    // reported.
    EXPECT_EQ(completed[1][1].toString(), u"Successfully synced 7 modules"_s);
    EXPECT_TRUE(laptop.engine->get_sync_status().value(u"last_sync"_s).isString());
}

TEST_F(SyncFaults, QuitDuringAHeldRequestEndsWithinASecondAndTheFileSyncsNextTime)
{
    laptop.store->set_sync_engine(laptop.engine);
    laptop.store->set_sync_delay(std::chrono::milliseconds(0));
    // Set before the row is appended, so the upload cannot slip past. wait_until_held then
    // confirms that it is stuck midway before the clock starts.
    stand_in.hold_next_requests(1, u"PATCH"_s);
    ASSERT_TRUE(laptop.store->append_row(kModule, kFile, expense(u"Interrupted"_s), kColumns));
    ASSERT_TRUE(stand_in.wait_until_held(1));

    QElapsedTimer quitting;
    quitting.start();
    // The store goes before the engine because its sync thread is still working with the engine
    // until it is joined.
    laptop.store.reset(); // cancels the held upload and joins the sync thread
    laptop.engine.reset();
    EXPECT_LT(quitting.elapsed(), 1000);
    // Released only after the time is taken, so an answer from the server cannot be what ended the
    // wait.
    stand_in.release_held_requests();

    // The next start syncs the interrupted file.
    laptop.store = std::make_unique<DataManager>(laptop.root.filePath(u"data"_s));
    // The new store opens the same data folder, so the row is found only if append_row had put it
    // on disk before the quit.
    laptop.engine = laptop.new_engine();
    laptop.engine->sync_module(kModule);
    EXPECT_EQ(remote_column(stand_in.value(path), u"category"_s), QStringList{u"Interrupted"_s});
}

TEST_F(SyncFaults, RemoteNamesThatAreNotPlainFileNamesAreLeftOut)
{
    Table table;
    table.add_column(u"id"_s, ColumnKind::Int);
    table.append_row({Cell(std::int64_t(1))});
    const QJsonObject value = encode_remote_table(table, QDateTime::currentDateTime());
    // All three names carry the same valid table, so only the name can decide what is left out.
    stand_in.set_value(remote_path(uid, kModule, u"plain"_s), value);
    stand_in.set_value(remote_path(uid, kModule, u".."_s), value);
    stand_in.set_value(remote_path(uid, kModule, u".hidden"_s), value);

    const QList<FetchedFile> fetched = laptop.engine->download_missing_files();

    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched[0].filename, u"plain.csv"_s);
    EXPECT_TRUE(laptop.store->file_exists(kModule, u"plain.csv"_s));
    // The path of expenses.csv, which does not exist here, serves only to find the module's
    // folder. Listing it shows what was written, which the returned list alone would not.
    const QStringList files = QDir(QFileInfo(laptop.store->get_file_path(kModule, kFile)).path()).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{u"plain.csv"_s});
}
