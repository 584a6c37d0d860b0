#include "core/store/data_folder_lock.h"
#include "data_folder_lock_holder.h"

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
    ASSERT_TRUE(QFile::exists(QDir(folder_).filePath(QString::fromLatin1(kDataFolderLockName))));
    DataFolderLock next(folder_);
    EXPECT_EQ(next.lock(), DataFolderLock::Outcome::Locked);
}

TEST_F(DataFolderLockTest, FirstStartCreatesTheFolder)
{
    DataFolderLock lock(folder_ + u"/nested"_s);
    EXPECT_EQ(lock.lock(), DataFolderLock::Outcome::Locked);
    EXPECT_TRUE(QDir(folder_ + u"/nested"_s).exists());
}

} // namespace
} // namespace kestrova::testing
