#include "core/store/data_manager_test_support.h"

#include "core/store/sync_scheduler.h"
#include "core/store/sync_target.h"
#include "support/log_capture.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Generous bound for an event that should come at once: only a fault reaches it.
constexpr auto kEventBound = 10s;
// Longer than any test: a sync scheduled with it waits until the delay is changed.
constexpr auto kNever = std::chrono::milliseconds(std::chrono::hours(1));

// Records each sync_module call; can hold a sync open until released.
class FakeEngine final : public SyncTarget {
public:
    void sync_module(const QString& module, bool) override
    {
        std::unique_lock lock(mutex_);
        calls_.append(module);
        ++running_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
        --running_;
        ++finished_;
        changed_.notify_all();
        if (throw_)
            throw std::runtime_error("remote refused");
    }

    QStringList modules() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void hold(bool on)
    {
        std::lock_guard lock(mutex_);
        hold_ = on;
        changed_.notify_all();
    }
    bool wait_running(int count) { return wait_for([&] { return running_ >= count; }); }
    bool wait_finished(int count) { return wait_for([&] { return finished_ >= count; }); }
    int finished() const
    {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    void set_throw(bool on) { throw_ = on; }

private:
    template <typename Predicate>
    bool wait_for(Predicate done)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kEventBound, done);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList calls_;
    int running_ = 0;
    int finished_ = 0;
    bool hold_ = false;
    std::atomic<bool> throw_ = false;
};

class DataManagerSyncTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        engine_ = std::make_shared<FakeEngine>();
    }

    void append(const QString& module)
    {
        ASSERT_TRUE(store_->append_row(module, u"f.csv"_s, {{u"name"_s, u"x"_s}}, {u"id"_s, u"name"_s}));
    }

    LogCapture logs_;
    std::shared_ptr<FakeEngine> engine_;
};

TEST_F(DataManagerSyncTest, BurstOfChangesGivesOneSyncPerModuleAfterTheDelay)
{
    EXPECT_EQ(store_->sync_delay(), 2000ms);
    store_->set_sync_engine(engine_);
    store_->set_sync_delay(kNever);
    append(u"expenses"_s);
    append(u"expenses"_s);
    append(u"income"_s);
    append(u"expenses"_s);
    EXPECT_TRUE(engine_->modules().isEmpty()) << "nothing runs before the delay has passed";
    store_->set_sync_delay(0ms);
    ASSERT_TRUE(engine_->wait_finished(2));
    QStringList modules = engine_->modules();
    modules.sort();
    EXPECT_EQ(modules, (QStringList{u"expenses"_s, u"income"_s}));

    // After the sync has ended, the next change schedules a new one.
    append(u"expenses"_s);
    ASSERT_TRUE(engine_->wait_finished(3));
    EXPECT_EQ(engine_->modules().count(u"expenses"_s), 2);
}

TEST_F(DataManagerSyncTest, WithoutEngineChangesStillWriteAndSignal)
{
    store_->set_sync_delay(0ms);
    append(u"todos"_s);
    EXPECT_EQ(change_log(), (QStringList{u"todos:write"_s, u"todos:append"_s}));
    EXPECT_TRUE(LogCapture::contains(u"Sync not enabled, skipping sync for todos"_s));
    store_->set_sync_engine(engine_);
    append(u"habits"_s);
    ASSERT_TRUE(engine_->wait_finished(1));
    EXPECT_EQ(engine_->modules(), QStringList{u"habits"_s}) << "the change made before the engine is not synced";
    EXPECT_FALSE(LogCapture::contains(u"skipping duplicate request"_s)) << "one append asks for one sync";
}

TEST_F(DataManagerSyncTest, ChangeDuringRunningSyncRunsItOnceMore)
{
    store_->set_sync_engine(engine_);
    store_->set_sync_delay(0ms);
    engine_->hold(true);
    append(u"habits"_s);
    ASSERT_TRUE(engine_->wait_running(1));
    store_->set_sync_delay(kNever);
    append(u"habits"_s); // during the sync
    append(u"habits"_s);
    engine_->hold(false);
    ASSERT_TRUE(engine_->wait_finished(1));
    EXPECT_EQ(engine_->modules().size(), 1) << "the rerun waits its own delay";
    store_->set_sync_delay(0ms);
    ASSERT_TRUE(engine_->wait_finished(2));
    EXPECT_EQ(engine_->modules(), (QStringList{u"habits"_s, u"habits"_s}));
    EXPECT_EQ(LogCapture::count(QtInfoMsg, u"🔄 Changes to habits arrived during its sync, syncing again"_s), 1);
}

TEST_F(DataManagerSyncTest, SyncsOfDifferentModulesRunTogether)
{
    store_->set_sync_engine(engine_);
    store_->set_sync_delay(0ms);
    engine_->hold(true);
    append(u"expenses"_s);
    append(u"income"_s);
    EXPECT_TRUE(engine_->wait_running(2));
    engine_->hold(false);
}

TEST_F(DataManagerSyncTest, FailingSyncIsOnlyLoggedAndTheModuleIsFreed)
{
    store_->set_sync_engine(engine_);
    store_->set_sync_delay(0ms);
    engine_->set_throw(true);
    append(u"budget"_s);
    ASSERT_TRUE(engine_->wait_finished(1));
    append(u"budget"_s);
    ASSERT_TRUE(engine_->wait_finished(2));
    EXPECT_EQ(errors_->count(), 0);
    changes_.reset();
    errors_.reset();
    store_.reset(); // joins the threads, so every log line is written
    // A change that lands while the first failed sync is ending runs it once more: each run is logged once.
    const qsizetype runs = engine_->modules().size();
    EXPECT_GE(runs, 2);
    EXPECT_EQ(LogCapture::count(QtCriticalMsg, u"Background sync failed for budget: remote refused"_s), runs);
}

TEST_F(DataManagerSyncTest, DestroyingTheStoreCancelsScheduledSyncs)
{
    store_->set_sync_engine(engine_);
    store_->set_sync_delay(kNever);
    append(u"expenses"_s);
    append(u"income"_s);
    changes_.reset();
    errors_.reset();
    store_.reset(); // returns without waiting out the delay, its threads joined
    EXPECT_TRUE(engine_->modules().isEmpty());
}

TEST_F(DataManagerSyncTest, DestroyingTheStoreWaitsForARunningSync)
{
    store_->set_sync_engine(engine_);
    store_->set_sync_delay(0ms);
    engine_->hold(true);
    append(u"expenses"_s);
    ASSERT_TRUE(engine_->wait_running(1));
    // Let the sync go only once the store's shutdown is waiting for it.
    auto release = std::async(std::launch::async, [this] {
        while (!LogCapture::contains(u"⏳ Waiting for 1 running background sync(s) to finish"_s))
            std::this_thread::yield();
        engine_->hold(false);
    });
    changes_.reset();
    errors_.reset();
    store_.reset();
    EXPECT_EQ(engine_->finished(), 1);
    release.get();
}

// The store lock is free again when a write made under it is announced.
TEST_F(DataManagerSyncTest, WritesUnderTheStoreLockAreAnnouncedAfterItIsReleased)
{
    store_->set_sync_engine(engine_);
    store_->set_sync_delay(kNever);
    bool lock_free_at_signal = false;
    int signals_under_lock = 0;
    QObject::connect(store_.get(), &DataManager::data_changed, store_.get(), [&] {
        // Another thread can take the lock only when no one holds it.
        lock_free_at_signal = std::async(std::launch::async, [&] {
            if (!store_->store_lock().tryLock())
                return false;
            store_->store_lock().unlock();
            return true;
        }).get();
        signals_under_lock += lock_free_at_signal ? 0 : 1;
    }, Qt::DirectConnection);
    {
        DataManager::StoreLock outer(*store_);
        {
            DataManager::StoreLock inner(*store_);
            Table table;
            table.add_column(u"id"_s);
            store_->write_csv(u"expenses"_s, u"f.csv"_s, table);
        }
        EXPECT_TRUE(change_log().isEmpty()) << "held back while the outer lock is held";
    }
    EXPECT_EQ(change_log(), QStringList{u"expenses:write"_s});
    EXPECT_TRUE(lock_free_at_signal);
    EXPECT_EQ(signals_under_lock, 0);
    // The sync trigger was held back too, and then scheduled.
    store_->set_sync_delay(0ms);
    ASSERT_TRUE(engine_->wait_finished(1));
    EXPECT_EQ(engine_->modules(), QStringList{u"expenses"_s});
}

// A shutdown from inside a module's own sync cannot join that thread: the
// thread ends on the state it shares, not on the destroyed scheduler.
TEST(SyncSchedulerTest, ShutdownFromInsideItsOwnSyncIsSafe)
{
    auto scheduler = std::make_unique<SyncScheduler>(0ms);
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    EXPECT_EQ(scheduler->schedule(u"expenses"_s, [&](const QString&) {
        scheduler.reset();
        destroyed.set_value();
    }), SyncScheduler::Outcome::Scheduled);
    ASSERT_EQ(done.wait_for(kEventBound), std::future_status::ready);
    EXPECT_EQ(scheduler, nullptr);
}

} // namespace
