#include "core/update/update_downloader.h"
#include "core/update/release_stand_in.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "support/eventually.h"
#include "support/recorded.h"

#include <gtest/gtest.h>

using namespace kestrova::update;
using namespace kestrova::testing;

namespace {

// Gives the same bytes on every run. The `i / 7` term stretches the repeat from 256 to 1792 bytes,
// and 1048576 is 585 * 1792 + 256, so the data at the 1 MiB resume point differs from the data at
// the start. A body joined at the wrong offset therefore changes the digest.
QByteArray payload(qsizetype size)
{
    // Skipping the zero fill is fine only because the loop below writes each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

// `toHex` yields lower-case digits, which the UpperCase digest case relies on.
QString hex(QCryptographicHash::Algorithm algorithm, const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

// 3 * 1048576 + 17 is 3145745, the number written out in the RangeIgnored message, so change both
// together. The odd 17 bytes also mean the last 8 KiB chunk is a short one.
const QByteArray kFile = payload(3 * 1024 * 1024 + 17);

// Serves kFile at /installer honouring Range, and the broken forms elsewhere.
StandInReply serve(const StandInRequest& request)
{
    // Header names are looked up in lower case. Refusing everything but `identity` means that each
    // test which receives a file also proves the downloader asked for it uncompressed.
    if (request.headers.value("accept-encoding") != "identity")
        return {406, {}, "identity only"};
    const QByteArray range = request.headers.value("range");
    if (request.path == "/installer" && range.startsWith("bytes=")) {
        // The prefix `bytes=` is 6 characters long. For `bytes=1048576-` the dash is at index 13,
        // so 13 - 6 = 7 digits are taken and `from` is 1048576. Whatever follows the dash is
        // ignored, so the reply runs to the end of the file.
        const qsizetype from = range.mid(6, range.indexOf('-') - 6).toLongLong();
        // The last position in Content-Range is inclusive, hence the size minus one. Resuming at
        // 1048576 gives `bytes 1048576-3145744/3145745` with a body of 2097169 bytes.
        return {206, {{"Content-Range", "bytes " + QByteArray::number(from) + "-" + QByteArray::number(kFile.size() - 1)
                                            + "/" + QByteArray::number(kFile.size())}}, kFile.mid(from)};
    }
    // `/installer` gets here only without a usable range, while `/ignores-range` answers 200 with
    // the whole file even when a range was asked for.
    if (request.path == "/installer" || request.path == "/ignores-range")
        return {200, {}, kFile};
    if (request.path == "/no-length")
        return {200, {}, kFile, false};
    if (request.path == "/cut-short")
        return {200, {}, kFile, true, 1000};
    // The 4096 is the number of bytes that arrive before the silence; the silent wait test polls
    // for exactly that count.
    if (request.path == "/stall")
        return {200, {}, kFile, true, -1, 4096};
    return not_found();
}

// Members are destroyed in reverse order, so the downloader goes first, then the site, and the
// temporary folder is removed last. Keep `dir` and `site` declared ahead of `downloader`, whose
// constructor needs the folder's path.
class DownloaderTest : public ::testing::Test {
protected:
    UpdateDownloader::Checksums good() const { return {{QStringLiteral("md5"), QString()}, {QStringLiteral("sha256"), hex(QCryptographicHash::Sha256, kFile)}}; }
    QString final_path() const { return downloader.downloads_dir() + QStringLiteral("/App-1.2.0"); }
    // A resume is found by this name alone, so it has to follow the file name used in `download`.
    QString partial_path() const { return final_path() + QStringLiteral(".tmp"); }
    // Leaves a true prefix of the file, as an interrupted download would. `QFile` creates no
    // folders, so the downloads folder must exist by now.
    void leave_partial(qsizetype size)
    {
        QFile file(partial_path());
        file.open(QIODevice::WriteOnly);
        file.write(kFile.left(size));
    }
    bool download(const QString& path, const std::optional<UpdateDownloader::Checksums>& sums)
    {
        return downloader.download_update(site.url(path), QStringLiteral("App-1.2.0"), sums);
    }
    // The request for the installer, once the site has recorded it.
    StandInRequest installer_request() const
    {
        return first_recorded([this] { return site.requests(); },
                              [](const StandInRequest& request) { return request.path == "/installer"; });
    }

    QTemporaryDir dir;
    ReleaseStandIn site{&serve};
    UpdateDownloader downloader{dir.path()};
};

TEST_F(DownloaderTest, DownloadsChecksAndRenames)
{
    // The spy has to exist before the download starts, because the signal is emitted during the
    // blocking call.
    QSignalSpy completed(&downloader, &UpdateDownloader::download_completed);
    ASSERT_TRUE(download(QStringLiteral("/installer"), good()));
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][1].toString(), final_path());
    QFile file(final_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kFile);
    // The partial name must be gone as well, which tells a rename from a copy.
    EXPECT_FALSE(QFile::exists(partial_path()));
    EXPECT_EQ(installer_request().headers.value("accept-encoding"), "identity");
}

TEST_F(DownloaderTest, ResumesAPartialFileWithARangeRequest)
{
    leave_partial(1048576);
    ASSERT_TRUE(download(QStringLiteral("/installer"), good()));
    // The range starts at the size of the partial file: 1048576 bytes are there, at offsets 0 to
    // 1048575, so the next one wanted is 1048576.
    EXPECT_EQ(installer_request().headers.value("range"), "bytes=1048576-");
    EXPECT_EQ(QFileInfo(final_path()).size(), kFile.size());
}

// The digests cover the bytes an earlier attempt left as well as the new ones:
// a partial file whose start is not the release's fails the check.
TEST_F(DownloaderTest, AResumedFileWithForeignEarlierBytesFailsItsDigest)
{
    {
        // Same length as a genuine partial file, so the range request is the same and only the
        // digest can tell them apart. The inner scope closes the file, which flushes it before the
        // download looks at its size.
        QFile file(partial_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1048576, 'z'));
    }
    QSignalSpy failed(&downloader, &UpdateDownloader::download_failed);
    EXPECT_FALSE(download(QStringLiteral("/installer"), good()));
    EXPECT_EQ(installer_request().headers.value("range"), "bytes=1048576-");
    // `value()` gives a default when no signal came, so a missing signal fails the comparison
    // instead of indexing past the end.
    EXPECT_EQ(failed.value(0).value(1).toString(), QStringLiteral("Download failed: Checksum verification failed"));
    EXPECT_FALSE(QFile::exists(final_path()));
    // The bad partial file has to go, or the next attempt would resume from the same foreign bytes
    // and fail again.
    EXPECT_FALSE(QFile::exists(partial_path()));
}

struct FailureCase {
    const char* name;
    const char* path;
    qsizetype partial;             // bytes left by an earlier attempt
    const char* message_part;
};

class DownloaderFailure : public DownloaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloaderFailure, FailsAndKeepsNoFile)
{
    const FailureCase c = GetParam();
    if (c.partial > 0)
        leave_partial(c.partial);
    // Keeps the stalled case short: the reply never finishes, so this limit is what ends it.
    downloader.set_timeout_ms(300);
    QSignalSpy failed(&downloader, &UpdateDownloader::download_failed);
    EXPECT_FALSE(download(QString::fromUtf8(c.path), good()));
    ASSERT_EQ(failed.count(), 1);
    const QString message = failed[0][1].toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Download failed: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.message_part))) << message.toStdString();
    // A failure removes the partial file, whereas a cancel keeps it for a resume.
    EXPECT_FALSE(QFile::exists(partial_path()));
    EXPECT_FALSE(QFile::exists(final_path()));
}

// RangeIgnored leaves 1 MiB first, so the 200 reply with the whole file does not fit the resume.
// NotFound uses a path that `serve` does not know and falls through to its last line. The suffixes
// built from `name` must be unique and alphanumeric, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, DownloaderFailure, ::testing::Values(
    FailureCase{"RangeIgnored", "/ignores-range", 1048576, "File size mismatch: expected 3145745, got"},
    FailureCase{"NoLength", "/no-length", 0, "Unable to determine file size"},
    FailureCase{"CutShort", "/cut-short", 0, ""},
    FailureCase{"Stalled", "/stall", 0, "timed out"},
    FailureCase{"NotFound", "/missing", 0, "HTTP 404"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DigestCase {
    const char* name;
    // A function rather than a value, so the digests are computed when the test runs and not while
    // the cases are being registered.
    std::function<std::optional<UpdateDownloader::Checksums>()> sums;
    bool accepted;
};

class DownloaderDigests : public DownloaderTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(DownloaderDigests, AcceptsOnlyAMatchingSha256)
{
    QSignalSpy failed(&downloader, &UpdateDownloader::download_failed);
    EXPECT_EQ(download(QStringLiteral("/installer"), GetParam().sums()), GetParam().accepted);
    EXPECT_EQ(QFile::exists(final_path()), GetParam().accepted);
    if (!GetParam().accepted)
        EXPECT_EQ(failed.value(0).value(1).toString(), QStringLiteral("Download failed: Checksum verification failed"));
}

// SHA-256 is required and MD5 is no substitute for it, but an MD5 that is given and wrong still
// refuses the file. UpperCase holds the right digest in capitals, so the comparison is by exact
// text.
INSTANTIATE_TEST_SUITE_P(Cases, DownloaderDigests, ::testing::Values(
    DigestCase{"Sha256Only", [] { return UpdateDownloader::Checksums{{QStringLiteral("sha256"), hex(QCryptographicHash::Sha256, kFile)}}; }, true},
    DigestCase{"BothRight", [] { return UpdateDownloader::Checksums{{QStringLiteral("md5"), hex(QCryptographicHash::Md5, kFile)}, {QStringLiteral("sha256"), hex(QCryptographicHash::Sha256, kFile)}}; }, true},
    DigestCase{"UpperCase", [] { return UpdateDownloader::Checksums{{QStringLiteral("sha256"), hex(QCryptographicHash::Sha256, kFile).toUpper()}}; }, false},
    DigestCase{"WrongMd5", [] { return UpdateDownloader::Checksums{{QStringLiteral("md5"), QStringLiteral("00")}, {QStringLiteral("sha256"), hex(QCryptographicHash::Sha256, kFile)}}; }, false},
    DigestCase{"Md5Alone", [] { return UpdateDownloader::Checksums{{QStringLiteral("md5"), hex(QCryptographicHash::Md5, kFile)}}; }, false},
    DigestCase{"OnlyEmpty", [] { return UpdateDownloader::Checksums{{QStringLiteral("md5"), QString()}, {QStringLiteral("sha256"), QString()}}; }, false},
    DigestCase{"Absent", [] { return std::optional<UpdateDownloader::Checksums>(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, RefusesUnsafeNamesAndAddresses)
{
    // The name climbs out of the downloads folder, although the address is one the site would
    // serve.
    EXPECT_FALSE(downloader.download_update(site.url(QStringLiteral("/installer")), QStringLiteral("../evil"), good()));
    EXPECT_FALSE(downloader.download_update(QStringLiteral("http://example.com/installer"), QStringLiteral("App"), good()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("updates/evil"))));
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(DownloaderTest, CancelKeepsThePartialFileAndASecondCallIsRefused)
{
    QSignalSpy cancelled(&downloader, &UpdateDownloader::download_cancelled);
    QSignalSpy failed(&downloader, &UpdateDownloader::download_failed);
    // Starts as true so that the test fails if the handler never runs, not only if the second call
    // is accepted.
    bool second = true;
    qint64 ticks = 0;
    // Each progress step sees one more second, so the first chunk reports.
    downloader.set_clock([&ticks] { return (ticks++) * 1000; });
    // The direct connection runs this handler inside the first `download_update`, so the second
    // call arrives while that one is still busy. The cancel takes effect once the handler has
    // returned to the download.
    QObject::connect(&downloader, &UpdateDownloader::download_progress, &downloader, [&] {
        second = downloader.download_update(site.url(QStringLiteral("/installer")), QStringLiteral("Other"), good());
        downloader.cancel_download();
    }, Qt::DirectConnection);
    EXPECT_FALSE(download(QStringLiteral("/installer"), good()));
    EXPECT_FALSE(second);
    EXPECT_EQ(cancelled.count(), 1);
    // Covers both events: neither the refused second call nor the cancel counts as a failed
    // download.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(QFile::exists(partial_path()));
    EXPECT_LT(QFileInfo(partial_path()).size(), kFile.size());
    // One request in total, so the refused call never reached the site.
    EXPECT_EQ(recorded([this] { return site.requests(); }).size(), 1);
}

// A server that sent the head and a few bytes, then nothing: a Cancel with the
// worker's interruption ends the wait at once, not at the next byte or the
// 30 s limit, and keeps what arrived for a resume.
TEST_F(DownloaderTest, CancelDuringASilentWaitEndsAtOnce)
{
    QSignalSpy cancelled(&downloader, &UpdateDownloader::download_cancelled);
    QSignalSpy failed(&downloader, &UpdateDownloader::download_failed);
    // Written by the worker and read only after `wait()` has returned, so it needs no atomic.
    bool result = true;
    // Each progress step sees one more second, so every chunk reports what is in.
    std::atomic<qint64> ticks{0};
    // The direct connection runs the handler on the worker thread while this thread polls the
    // value, hence the atomic.
    std::atomic<qint64> arrived{0};
    downloader.set_clock([&ticks] { return (ticks++) * 1000; });
    QObject::connect(&downloader, &UpdateDownloader::download_progress, &downloader,
                     [&arrived](const DownloadProgress& progress) { arrived = progress.bytes_downloaded; },
                     Qt::DirectConnection);
    QThread* worker = QThread::create([&] { result = download(QStringLiteral("/stall"), good()); });
    worker->start();
    ASSERT_TRUE(eventually([&] { return arrived.load() == 4096; }));   // the server is silent now
    downloader.cancel_download();
    // An interruption request only sets a flag on the thread. Nothing wakes by itself, so the wait
    // inside the download has to notice the cancel or the flag.
    worker->requestInterruption();
    // Five seconds is well below the 30 s limit, so a download that merely ran into its timeout
    // cannot pass here.
    EXPECT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_FALSE(result);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(QFileInfo(partial_path()).size(), 4096);
    EXPECT_FALSE(downloader.is_busy());
}

TEST_F(DownloaderTest, ProgressReportsAtMostOnceASecondCountingOnlyNewBytes)
{
    leave_partial(1048576);
    qint64 now = 0;
    downloader.set_clock([&now] { return now += 100; });   // 0.1 s per step
    QList<DownloadProgress> reports;
    QObject::connect(&downloader, &UpdateDownloader::download_progress, &downloader,
                     [&](const DownloadProgress& p) { reports.append(p); }, Qt::DirectConnection);
    ASSERT_TRUE(download(QStringLiteral("/installer"), good()));
    ASSERT_FALSE(reports.isEmpty());
    // Ten chunks of at most 8 KiB per reported second; the resumed bytes are no speed.
    const qint64 fetched = reports[0].bytes_downloaded - 1048576;
    EXPECT_GT(fetched, 0);
    EXPECT_LE(fetched, 10 * 8192);
    // Ten steps of 100 ms make one second, so bytes and bytes per second are the same number. Ten
    // full chunks give 81920; counting the resumed bytes too would give 1130496.
    EXPECT_DOUBLE_EQ(reports[0].speed_bps, double(fetched));
    // The total is the whole file, not the 2097169 bytes still to fetch.
    EXPECT_EQ(reports[0].total_bytes, kFile.size());
    EXPECT_EQ(reports[0].status, QStringLiteral("downloading"));
}

} // namespace
