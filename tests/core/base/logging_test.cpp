#include "core/base/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova::logging;

TEST(LoggingTest, LineHasFiveFieldsWithMillisecondStamp)
{
    const QDateTime when(QDate(2025, 3, 14), QTime(9, 15, 2, 41));
    const QString line = format_line(when, QStringLiteral("src.core.data_manager.DataManager"), QtWarningMsg,
                                     "void kestrova::DataManager::write_csv(const QString&, const QString&)", 120,
                                     QStringLiteral("Warning: expenses/expenses.csv is empty"));
    EXPECT_EQ(line.toStdString(),
              "2025-03-14 09:15:02,041 - src.core.data_manager.DataManager - WARNING - write_csv:120 - "
              "Warning: expenses/expenses.csv is empty");
}

TEST(LoggingTest, FunctionNamesAreShortened)
{
    const std::pair<const char*, const char*> cases[] = {
        {"int main(int, char**)", "main"},
        {"bool kestrova::DataManager::append_row(const QString&, const RowData&)", "append_row"},
        {"kestrova::DataManager::DataManager(const QString&, QObject*)", "DataManager"},
        {"auto kestrova::Foo::run()::<lambda()>", "run"},
        {"", "<module>"},
    };
    for (const auto& [signature, expected] : cases)
        EXPECT_EQ(short_function_name(signature).toStdString(), expected) << signature;
}

TEST(LoggingTest, CriticalIsTheErrorLevel)
{
    EXPECT_EQ(level_name(QtCriticalMsg).toStdString(), "ERROR");
    EXPECT_EQ(level_name(QtDebugMsg).toStdString(), "DEBUG");
}

TEST(LoggingTest, TestsRunWithTheirEnvironment)
{
    // CTest hands every test the offscreen platform and the tree's paths.
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
    EXPECT_FALSE(qgetenv("KESTROVA_BINARY_DIR").isEmpty());
}

TEST(LoggingTest, LogFileIsReadableByItsOwnerOnly)
{
    QTemporaryDir app_dir;
    ASSERT_TRUE(app_dir.isValid());
    const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner;
    const QString log = app_dir.filePath(QStringLiteral("logs/app_debug.log"));
    const auto permissions = [&log] {
        return QFile::permissions(log) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    // A fresh log, and the log an earlier copy left readable by everyone.
    ASSERT_TRUE(setup_logging(app_dir.path()));
    EXPECT_EQ(permissions(), owner_only);
    shutdown_logging();
    ASSERT_TRUE(QFile::setPermissions(log, owner_only | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(setup_logging(app_dir.path()));
    EXPECT_EQ(permissions(), owner_only);
    shutdown_logging();
}

TEST(LoggingTest, ACopyStartedBesideARunningOneAddsToTheLogInsteadOfWipingIt)
{
    QTemporaryDir app_dir;
    ASSERT_TRUE(app_dir.isValid());
    const QString log = app_dir.filePath(QStringLiteral("logs/app_debug.log"));
    const auto log_text = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(setup_logging(app_dir.path()));
    qInfo("first copy's line");
    // The running copy holds the log: a second one (here, this process again) appends.
    ASSERT_TRUE(setup_logging(app_dir.path()));
    EXPECT_TRUE(log_text().contains("first copy's line"));
    shutdown_logging();
    // With no copy running, a start rewrites the log as before.
    ASSERT_TRUE(setup_logging(app_dir.path()));
    shutdown_logging();
    EXPECT_FALSE(log_text().contains("first copy's line"));
}
