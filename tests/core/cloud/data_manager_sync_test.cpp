#include "core/store/data_manager_test_support.h"

#include "core/store/sync_target.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Records each sync_module call; can hold a sync open until released.
class FakeEngine final : public SyncTarget {
public:
    void sync_module(const QString& module, bool) override
    {
        std::unique_lock lock(mutex_);
        calls_.append({module, timer_.elapsed()});
        ++running_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
        --running_;
        if (throw_)
            throw std::runtime_error("remote refused");
    }

    QStringList modules() const
    {
        std::lock_guard lock(mutex_);
        QStringList names;
        for (const auto& call : calls_)
            names.append(call.first);
        return names;
    }
    qint64 first_call_ms() const
    {
        std::lock_guard lock(mutex_);
        return calls_.isEmpty() ? -1 : calls_.first().second;
    }
    void hold(bool on)
    {
        std::lock_guard lock(mutex_);
        hold_ = on;
        changed_.notify_all();
    }
    bool wait_running(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return running_ >= count; });
    }
    void set_throw(bool on) { throw_ = on; }
    void restart_clock() { timer_.start(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QList<QPair<QString, qint64>> calls_;
    QElapsedTimer timer_;
    int running_ = 0;
    bool hold_ = false;
    std::atomic<bool> throw_ = false;
};

class DataManagerSyncTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        engine_ = std::make_shared<FakeEngine>();
        engine_->restart_clock();
    }

    void append(const QString& module)
    {
        ASSERT_TRUE(store_->append_row(module, u"f.csv"_s, {{u"name"_s, u"x"_s}}, {u"id"_s, u"name"_s}));
    }

    static void wait_ms(int ms) { QThread::msleep(ms); }

    std::shared_ptr<FakeEngine> engine_;
};

TEST_F(DataManagerSyncTest, BurstOfChangesGivesOneSyncPerModuleAfterTwoSeconds)
{
    store_->set_sync_engine(engine_);
    append(u"expenses"_s);
    append(u"expenses"_s);
    append(u"income"_s);
    append(u"expenses"_s);
    wait_ms(1500);
    EXPECT_TRUE(engine_->modules().isEmpty());
    wait_ms(1000);
    QStringList modules = engine_->modules();
    modules.sort();
    EXPECT_EQ(modules, (QStringList{u"expenses"_s, u"income"_s}));
    EXPECT_GE(engine_->first_call_ms(), 1900);

    // After the sync has ended, the next change schedules a new one.
    append(u"expenses"_s);
    wait_ms(2400);
    EXPECT_EQ(engine_->modules().count(u"expenses"_s), 2);
}

TEST_F(DataManagerSyncTest, WithoutEngineChangesStillWriteAndSignal)
{
    append(u"todos"_s);
    EXPECT_EQ(change_log(), (QStringList{u"todos:write"_s, u"todos:append"_s}));
    store_->set_sync_engine(engine_);
    wait_ms(2300);
    EXPECT_TRUE(engine_->modules().isEmpty());
}

TEST_F(DataManagerSyncTest, ChangeDuringRunningSyncRunsItOnceMore)
{
    store_->set_sync_engine(engine_);
    engine_->hold(true);
    append(u"habits"_s);
    ASSERT_TRUE(engine_->wait_running(1));
    append(u"habits"_s); // during the sync
    append(u"habits"_s);
    engine_->hold(false);
    wait_ms(1500);
    EXPECT_EQ(engine_->modules().size(), 1); // the rerun waits its own two seconds
    wait_ms(1000);
    EXPECT_EQ(engine_->modules(), (QStringList{u"habits"_s, u"habits"_s}));
    wait_ms(2200);
    EXPECT_EQ(engine_->modules().size(), 2);
}

TEST_F(DataManagerSyncTest, SyncsOfDifferentModulesRunTogether)
{
    store_->set_sync_engine(engine_);
    engine_->hold(true);
    append(u"expenses"_s);
    append(u"income"_s);
    EXPECT_TRUE(engine_->wait_running(2));
    engine_->hold(false);
}

TEST_F(DataManagerSyncTest, FailingSyncIsOnlyLoggedAndTheModuleIsFreed)
{
    store_->set_sync_engine(engine_);
    engine_->set_throw(true);
    append(u"budget"_s);
    wait_ms(2300);
    EXPECT_EQ(engine_->modules().size(), 1);
    EXPECT_EQ(errors_->count(), 0);
    append(u"budget"_s);
    wait_ms(2300);
    EXPECT_EQ(engine_->modules().size(), 2);
}

TEST_F(DataManagerSyncTest, DestroyingTheStoreCancelsScheduledSyncs)
{
    store_->set_sync_engine(engine_);
    append(u"expenses"_s);
    append(u"income"_s);
    QElapsedTimer timer;
    timer.start();
    changes_.reset();
    errors_.reset();
    store_.reset();
    EXPECT_LT(timer.elapsed(), 500);
    wait_ms(2300);
    EXPECT_TRUE(engine_->modules().isEmpty());
}

TEST_F(DataManagerSyncTest, DestroyingTheStoreWaitsForARunningSync)
{
    store_->set_sync_engine(engine_);
    engine_->hold(true);
    append(u"expenses"_s);
    ASSERT_TRUE(engine_->wait_running(1));
    std::thread release([this] {
        QThread::msleep(300);
        engine_->hold(false);
    });
    QElapsedTimer timer;
    timer.start();
    changes_.reset();
    errors_.reset();
    store_.reset();
    EXPECT_GE(timer.elapsed(), 250);
    release.join();
}

} // namespace
