/*
 * Checks that one data folder is held by one running copy at a time. The tests take the lock in
 * this process through DataFolderLock and, where a real rival is needed, in a child process
 * through FolderHolder. A lock of another computer is imitated by writing the lock file by hand
 * with a chosen modification time. Each test gets a fresh temporary folder.
 */
#include "core/store/data_folder_lock.h"
#include "data_folder_lock_holder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova::testing {
namespace {

class DataFolderLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        // Only the path is set here; the folder itself does not exist yet, so taking the lock has
        // to create it.
        folder_ = tmp_.filePath(u"data"_s);
    }
    QTemporaryDir tmp_;
    QString folder_;
};

TEST_F(DataFolderLockTest, SecondProcessOnTheFolderIsRefusedUntilTheFirstEnds)
{
    FolderHolder first;
    ASSERT_EQ(first.start(folder_), u"locked"_s);
    DataFolderLock second(folder_);
    EXPECT_EQ(second.lock(), DataFolderLock::Outcome::InUse);
    EXPECT_EQ(second.holder_pid(), first.pid());

    // Closing the child's standard input ends its read loop, and finish() waits for the exit, so
    // the lock is free before the next attempt.
    first.finish();
    EXPECT_EQ(second.lock(), DataFolderLock::Outcome::Locked);
    // And now this process holds it against the next one.
    FolderHolder third;
    EXPECT_EQ(third.start(folder_), u"in use"_s);
}

TEST_F(DataFolderLockTest, LockOfACopyThatDiedIsTakenOver)
{
    FolderHolder crashed;
    ASSERT_EQ(crashed.start(folder_), u"locked"_s);
    crashed.kill();
    // The file must still be there, or the test would show a plain first lock and not a takeover.
    ASSERT_TRUE(QFile::exists(QDir(folder_).filePath(QString::fromLatin1(kDataFolderLockName))));
    DataFolderLock next(folder_);
    EXPECT_EQ(next.lock(), DataFolderLock::Outcome::Locked);
}

// A lock written by a copy on another computer (a folder shared between two).
void write_foreign_lock(const QString& folder, const QDateTime& written)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(QString::fromLatin1(kDataFolderLockName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("4242\nkestrova\nother-laptop\n");
    file.close();
    // The time is set in a second opening, after the content is flushed and closed, so that the
    // write cannot move it again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
}

TEST_F(DataFolderLockTest, LockOfAnotherComputerNamesItAndIsTakenOverOnceOld)
{
    const QString lock_file = QDir(folder_).filePath(QString::fromLatin1(kDataFolderLockName));
    write_foreign_lock(folder_, QDateTime::currentDateTime().addSecs(-3600));
    DataFolderLock recent(folder_);
    EXPECT_EQ(recent.lock(), DataFolderLock::Outcome::OtherHost);
    EXPECT_EQ(recent.holder_host(), u"other-laptop"_s);
    EXPECT_TRUE(recent.error().contains(u"other-laptop"_s)) << recent.error().toStdString();
    EXPECT_TRUE(recent.error().contains(lock_file)) << recent.error().toStdString();
    EXPECT_TRUE(QFile::exists(lock_file));

    const auto age = std::chrono::seconds(DataFolderLock::other_host_take_over()).count();
    // One minute past the limit, so the result does not hang on the exact boundary.
    write_foreign_lock(folder_, QDateTime::currentDateTime().addSecs(-age - 60));
    DataFolderLock later(folder_);
    EXPECT_EQ(later.lock(), DataFolderLock::Outcome::Locked);
    FolderHolder other;
    EXPECT_EQ(other.start(folder_), u"in use"_s) << "now this copy holds it";
}

TEST_F(DataFolderLockTest, FirstStartCreatesTheFolder)
{
    DataFolderLock lock(folder_ + u"/nested"_s);
    EXPECT_EQ(lock.lock(), DataFolderLock::Outcome::Locked);
    EXPECT_TRUE(QDir(folder_ + u"/nested"_s).exists());
}

} // namespace
} // namespace kestrova::testing
