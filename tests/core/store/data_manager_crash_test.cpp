/*
 * Kills a process in the middle of rewriting a CSV file, 200 times, and checks that the file is
 * then whole. The program starts itself again with a filter that selects WriterLoop, and an
 * environment variable tells that child which folder to write. The child prints "ready" once a
 * first version is on disk, then alternates two versions until it is killed. The parent compares
 * the raw bytes and also reads the file through a new store.
 */
#include "core/store/data_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kWriterFolder = "KESTROVA_CRASH_WRITER_DIR";
constexpr int kRows = 4000;

// Must describe the same content as version_bytes() below: the store's encoding of this table is
// compared with those bytes.
Table version(const QString& text)
{
    Table table({u"id"_s, u"note"_s});
    for (int row = 1; row <= kRows; ++row)
        table.append_row({Cell(row), Cell(text)});
    return table;
}

// Both texts have eleven letters, so the two versions are equally long and only a comparison of
// the bytes tells them apart.
QByteArray version_bytes(const char* text)
{
    QByteArray bytes = "id,note\n";
    for (int row = 1; row <= kRows; ++row)
        bytes += QByteArray::number(row) + ',' + text + '\n';
    return bytes;
}

// Not a test of its own: the body of the child process that the crash test
// starts and kills. It rewrites the file through the store until killed.
TEST(DataManagerCrashTest, WriterLoop)
{
    const QString folder = qEnvironmentVariable(kWriterFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the crash test's child process";
    DataManager store(folder);
    const Table first = version(u"old version"_s), second = version(u"new version"_s);
    // Written before "ready" is printed, so the data file exists whenever the kill comes.
    store.write_csv(u"expenses"_s, u"expenses.csv"_s, first);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (bool flip = false;; flip = !flip)
        store.write_csv(u"expenses"_s, u"expenses.csv"_s, flip ? first : second);
}

TEST(DataManagerCrashTest, KilledWriterLeavesOldOrNewContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray old_bytes = version_bytes("old version"), new_bytes = version_bytes("new version");
    const QString data_file = dir.filePath(u"expenses/expenses.csv"_s);
    int saw_old = 0, saw_new = 0;
    for (int kill = 0; kill < 200; ++kill) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWriterFolder), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=DataManagerCrashTest.WriterLoop"_s});
        ASSERT_TRUE(child.waitForStarted(5000));
        // The child also prints the test framework's own lines, so the loop waits until the word
        // turns up.
        while (!child.readAllStandardOutput().contains("ready"))
            ASSERT_TRUE(child.waitForReadyRead(10000)) << "writer did not start";
        // Waits 0 to 19999 microseconds, so that the kill falls at varying points of a write.
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(5000));

        QFile file(data_file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes == old_bytes || bytes == new_bytes)
            << "kill " << kill << ": " << bytes.size() << " bytes of torn content";
        saw_old += bytes == old_bytes;
        saw_new += bytes == new_bytes;

        // A fresh store reads the data file, never a half-written temporary one.
        DataManager reader(dir.path());
        const Table table = reader.read_csv(u"expenses"_s, u"expenses.csv"_s);
        ASSERT_EQ(table.row_count(), kRows);
        const QString note = table.cell(kRows - 1, u"note"_s).text_value();
        ASSERT_TRUE(note == u"old version"_s || note == u"new version"_s);
    }
    // The kills landed at different points of the loop.
    EXPECT_GT(saw_old, 0);
    // If one version were never seen, the kills would not have covered both directions of the
    // replacement.
    EXPECT_GT(saw_new, 0);
}

} // namespace
