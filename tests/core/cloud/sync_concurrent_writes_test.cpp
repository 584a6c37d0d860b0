#include "sync_test_fixture.h"

#include "core/base/atomic_file.h"
#include "core/cloud/remote_table_codec.h"
#include "support/eventually.h"

#include <QSet>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEmail = u"both@example.com"_s;
const QString kPassword = u"secret-pass"_s;

QSet<QString> categories(const Installation& at)
{
    // Returned as a set because merged rows may stand in a different order on each installation.
    const QStringList list = local_column(at.store->read_csv(u"expenses"_s, u"expenses.csv"_s), u"category"_s);
    return QSet<QString>(list.begin(), list.end());
}

// Two installations of one account, each through its own address of the
// stand-in, so one can be held mid-sync while the other runs.
class ConcurrentWrites : public ::testing::Test {
protected:
    FirebaseStandIn stand_in;
    QString uid = stand_in.add_user(kEmail, kPassword);
    std::unique_ptr<Installation> laptop = std::make_unique<Installation>(stand_in, kEmail, kPassword);
    std::unique_ptr<Installation> desktop = std::make_unique<Installation>(
        stand_in, kEmail, kPassword, sync_settings(), stand_in.second_database_url());

    void write(Installation& at, const QByteArray& extra)
    {
        // Replaces the whole file, so extra must hold complete lines ending in a newline, and rows
        // from an earlier call remain only if they are passed again.
        at.write_file(u"expenses"_s, u"expenses.csv"_s,
                      "id,category,created_at\n1,Start,2025-01-01 09:00:00\n" + extra);
    }
    // Both synced the same start, then each added its row 2 within the same moment.
    void both_add_after_one_sync()
    {
        // The first syncs give both sides the same Start row. The later writes stay local, and
        // both new rows take id 2 with different categories and stamps, so a merge that went by id
        // alone would lose one of them.
        write(*laptop, {});
        laptop->engine->sync_module(u"expenses"_s);
        write(*desktop, {});
        desktop->engine->sync_module(u"expenses"_s);
        write(*laptop, "2,Laptop lunch,2025-01-02 10:00:00\n");
        write(*desktop, "2,Desktop taxi,2025-01-02 10:00:05\n");
    }
    // Runs a module sync on its own thread.
    std::unique_ptr<QThread> in_background(Installation& at)
    {
        // The lambda holds a reference, so the installation must outlive the thread. Callers wait
        // for the thread before they read that installation's files.
        std::unique_ptr<QThread> thread(QThread::create([&at] { at.engine->sync_module(u"expenses"_s); }));
        thread->start();
        return thread;
    }
};

} // namespace

// R = an installation's read of the file, W = its write; A is the laptop.
TEST_F(ConcurrentWrites, EveryOrderOfTwoInstallationsWritingOneFileKeepsBothRows)
{
    enum class Order { ReadWriteReadWrite, ReadReadWriteWrite, ReadReadOtherWriteFirst };
    for (const Order order : {Order::ReadWriteReadWrite, Order::ReadReadWriteWrite, Order::ReadReadOtherWriteFirst}) {
        SCOPED_TRACE(int(order));
        // Each order starts from an empty account and two fresh installations; otherwise rows and
        // sync state from the previous order would already hold the expected result.
        stand_in.set_value(u"users/"_s + uid, QJsonValue::Null);
        laptop = std::make_unique<Installation>(stand_in, kEmail, kPassword);
        desktop = std::make_unique<Installation>(stand_in, kEmail, kPassword, sync_settings(),
                                                 stand_in.second_database_url());
        both_add_after_one_sync();

        if (order == Order::ReadWriteReadWrite) {
            // The laptop finishes before the desktop starts, so the desktop reads a remote value
            // that already has the laptop's row.
            laptop->engine->sync_module(u"expenses"_s);
            desktop->engine->sync_module(u"expenses"_s);
        } else {
            // Holding the PATCH stops each sync after its read and before its write. The wait for
            // the first held request comes before the desktop starts, which makes the laptop's
            // request the oldest one.
            stand_in.hold_next_requests(2, u"PATCH"_s);
            auto a = in_background(*laptop);
            ASSERT_TRUE(stand_in.wait_until_held(1));
            auto b = in_background(*desktop);
            ASSERT_TRUE(stand_in.wait_until_held(2));
            if (order == Order::ReadReadWriteWrite) {
                stand_in.release_oldest_held_request(); // the laptop's write first
                // The laptop's sync must be over before the desktop's write is released, or the
                // order of the two writes would be left to chance.
                a->wait();
                stand_in.release_oldest_held_request();
            } else {
                // Both writes are let go by one call, with no wait between them.
                stand_in.release_held_requests();
            }
            a->wait();
            b->wait();
        }
        // A second round brings each the other's row.
        for (int round = 0; round < 2; ++round) {
            // The laptop goes first in each round, so a row the desktop uploads in round one
            // reaches the laptop in round two.
            laptop->engine->sync_module(u"expenses"_s);
            desktop->engine->sync_module(u"expenses"_s);
        }
        const QSet<QString> every{u"Start"_s, u"Laptop lunch"_s, u"Desktop taxi"_s};
        EXPECT_EQ(categories(*laptop), every);
        EXPECT_EQ(categories(*desktop), every);
        const QStringList remote = remote_column(stand_in.value(remote_path(uid, u"expenses"_s, u"expenses"_s)),
                                                 u"category"_s);
        EXPECT_EQ(QSet<QString>(remote.begin(), remote.end()), every);
    }
}

TEST_F(ConcurrentWrites, ConditionalWriteRefusedWithA412MergesAgainAndLosesNothing)
{
    // Switched on before the first sync, so that the setup already uses conditional PUT requests
    // instead of PATCH.
    stand_in.set_etags(true);
    both_add_after_one_sync();

    // The laptop reads, then the desktop writes before the laptop's write lands.
    stand_in.hold_next_requests(1, u"PUT"_s);
    auto a = in_background(*laptop);
    ASSERT_TRUE(stand_in.wait_until_held(1));
    // Only one request was to be held, so the desktop's PUT goes through. It changes the remote
    // value after the laptop's read, which makes the condition on the laptop's held write fail.
    desktop->engine->sync_module(u"expenses"_s);
    stand_in.release_held_requests();
    a->wait();
    // The laptop's row lands only with its retry, after the desktop's last sync, so the desktop
    // has to sync once more to receive it.
    desktop->engine->sync_module(u"expenses"_s);

    const QSet<QString> every{u"Start"_s, u"Laptop lunch"_s, u"Desktop taxi"_s};
    EXPECT_EQ(categories(*laptop), every);
    EXPECT_EQ(categories(*desktop), every);
    EXPECT_GE(stand_in.method_count(u"PUT"_s), 3); // the refused write and its retry
    EXPECT_EQ(stand_in.method_count(u"PATCH"_s), 0);
}

TEST_F(ConcurrentWrites, GoalEditedOnOneComputerSurvivesAnUnrelatedGoalAddedOnTheOther)
{
    // These rows have no created_at column, so the merge has to work without a creation stamp.
    const QByteArray goals = "id,goal_type,amount\n1,daily,1000\n";
    laptop->write_file(u"income"_s, u"goal_settings.csv"_s, goals);
    laptop->engine->sync_module(u"income"_s);
    desktop->write_file(u"income"_s, u"goal_settings.csv"_s, goals);
    desktop->engine->sync_module(u"income"_s);

    laptop->write_file(u"income"_s, u"goal_settings.csv"_s, "id,goal_type,amount\n1,daily,5000\n");
    desktop->write_file(u"income"_s, u"goal_settings.csv"_s, goals + "2,weekly,300\n");
    for (int round = 0; round < 2; ++round) {
        // The desktop goes first, so its unchanged 1000 is synced before the laptop's edit to 5000
        // is uploaded. The old amount must not win merely because it arrived earlier together with
        // a new goal.
        desktop->engine->sync_module(u"income"_s);
        laptop->engine->sync_module(u"income"_s);
    }
    // Comparing bytes also fixes the row order and the number format, which must be the same on
    // both sides.
    for (const Installation* at : {laptop.get(), desktop.get()})
        EXPECT_EQ(at->file_bytes(u"income"_s, u"goal_settings.csv"_s), "id,goal_type,amount\n1,daily,5000\n2,weekly,300\n");
}

TEST_F(ConcurrentWrites, FirstSyncWithOneFileFailingNamesItAndListsAgainLater)
{
    Table remote(QStringList{u"id"_s, u"category"_s});
    remote.append_row({Cell(u"1"_s), Cell(u"Food"_s)});
    stand_in.set_value(remote_path(uid, u"expenses"_s, u"expenses"_s), encode_remote_table(remote, QDateTime::currentDateTime()));
    // The disk refuses the habits file (full, as it were).
    atomic_file::set_write_fault([](const QString& path) { return path.contains(u"habits"_s) ? ENOSPC : 0; });
    stand_in.set_value(remote_path(uid, u"habits"_s, u"habits"_s), encode_remote_table(remote, QDateTime::currentDateTime()));
    // The short delay is set before new_engine() builds the replacement engine, and it keeps the
    // wait for the automatic retry brief.
    laptop->engine_options.retry_first = std::chrono::milliseconds(100);
    laptop->engine = laptop->new_engine();
    // A spy is bound to one object, so it is attached only after the engine has been replaced.
    QSignalSpy completed(laptop->engine.get(), &FirebaseSyncEngine::sync_completed);

    laptop->engine->sync_all_data();

    // The signal has arrived by the time sync_all_data returns; its first argument is the success
    // flag and its second the message.
    ASSERT_EQ(completed.size(), 1);
    EXPECT_FALSE(completed[0][0].toBool());
    EXPECT_TRUE(completed[0][1].toString().contains(u"habits/habits.csv"_s)) << completed[0][1].toString().toStdString();
    EXPECT_FALSE(laptop->engine->remote_listing_applied());
    // One failing file does not hold back the others: the expenses rows were still fetched.
    EXPECT_EQ(categories(*laptop), QSet<QString>{u"Food"_s});

    // No click: the listing is tried again by itself until it went through whole.
    atomic_file::set_write_fault({});
    EXPECT_TRUE(eventually([&] { return laptop->engine->remote_listing_applied(); }));
    EXPECT_TRUE(laptop->store->file_exists(u"habits"_s, u"habits.csv"_s));
    laptop->engine->sync_all_data();
    // A count of two means the automatic retry in between sent no sync_completed of its own.
    ASSERT_EQ(completed.size(), 2);
    EXPECT_TRUE(completed[1][0].toBool()) << completed[1][1].toString().toStdString();
}

TEST_F(ConcurrentWrites, SeededDefaultsOfANewInstallationAreTheAccountsRows)
{
    // The account switched "Fuel" off; the new computer seeded the same
    // defaults (same ids and creation stamps) before its first sync.
    const QByteArray header = "id,category,sub_category,is_active,created_at\n";
    laptop->write_file(u"expenses"_s, u"categories.csv"_s,
                       header + "1,Food,Groceries,True,2024-01-01 00:00:00\n2,Transport,Fuel,False,2024-01-01 00:00:00\n"
                                "3,Custom,Mine,True,2025-05-05 10:00:00\n");
    laptop->engine->sync_module(u"expenses"_s);
    desktop->write_file(u"expenses"_s, u"categories.csv"_s,
                        header + "1,Food,Groceries,True,2024-01-01 00:00:00\n2,Transport,Fuel,True,2024-01-01 00:00:00\n");

    // On this first sync row 2 differs only in is_active, True here and False in the account. The
    // account's False must win, because the seeded True is a default and not an edit by the user.
    desktop->engine->sync_module(u"expenses"_s);
    // The laptop syncs afterwards to show that the desktop uploaded neither its seeded True nor a
    // second copy of the default rows.
    laptop->engine->sync_module(u"expenses"_s);

    const QByteArray account = header + "1,Food,Groceries,True,2024-01-01 00:00:00\n"
                                        "2,Transport,Fuel,False,2024-01-01 00:00:00\n"
                                        "3,Custom,Mine,True,2025-05-05 10:00:00\n";
    EXPECT_EQ(desktop->file_bytes(u"expenses"_s, u"categories.csv"_s), account);
    EXPECT_EQ(laptop->file_bytes(u"expenses"_s, u"categories.csv"_s), account);
}
