#include "core/update/update_downloader.h"

#include "core/http/http_client.h"
#include "core/update/update_endpoint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {

Q_LOGGING_CATEGORY(lcDownloader, "src.core.update.update_downloader.UpdateDownloader")

namespace {

constexpr qsizetype kChunkBytes = 8192;
constexpr qsizetype kReadBytes = 64 * 1024;
constexpr qint64 kDigestBlockBytes = 1 << 20;
constexpr qsizetype kWriteBlockBytes = 1 << 20;

// The total size of the file: after the last "/" of Content-Range, else Content-Length.
qint64 total_size(const HttpResponse& head)
{
    const QByteArray range = head.header("Content-Range");
    bool ok = false;
    if (!range.isEmpty()) {
        const qint64 total = range.mid(range.lastIndexOf('/') + 1).trimmed().toLongLong(&ok);
        return ok ? total : 0;
    }
    const qint64 length = head.header("Content-Length").trimmed().toLongLong(&ok);
    return ok ? length : 0;
}

bool is_plain_file_name(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0));
}

} // namespace

FileDigests compute_file_digests(const QString& path)
{
    FileDigests result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // libcrypto's digests use the processor's SHA instructions where it has them.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha256(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!md5 || !sha256 || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1
        || EVP_DigestInit_ex(sha256.get(), EVP_sha256(), nullptr) != 1) {
        result.error = u"digest unavailable"_s;
        return result;
    }
    QByteArray block(kDigestBlockBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) {
            result.error = file.errorString();
            return result;
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(md5.get(), block.constData(), size_t(n));
        EVP_DigestUpdate(sha256.get(), block.constData(), size_t(n));
    }
    const auto hex_of = [](EVP_MD_CTX* context) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length)).toHex());
    };
    result.md5 = hex_of(md5.get());
    result.sha256 = hex_of(sha256.get());
    return result;
}

namespace {

// One digest of the partial file, worked out on a thread of its own while the
// file grows: it reads (from the page cache) only what the download has
// already written, so hashing overlaps the transfer, holds the transfer back
// never and keeps no copy of the data.
class TrailingHasher {
public:
    TrailingHasher(const EVP_MD* algorithm, const QString& path)
        : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
        , path_(path)
    {
        ok_ = context_ && EVP_DigestInit_ex(context_.get(), algorithm, nullptr) == 1;
        thread_ = std::thread([this] { run(); });
    }
    ~TrailingHasher() { stop(); }
    TrailingHasher(const TrailingHasher&) = delete;
    TrailingHasher& operator=(const TrailingHasher&) = delete;

    // The file holds at least `bytes` written bytes now.
    void written_up_to(qint64 bytes)
    {
        const std::lock_guard lock(mutex_);
        available_ = qMax(available_, bytes);
        wake_.notify_one();
    }
    // The digest of the first `bytes` bytes in lower-case hex; empty when the
    // file could not be read.
    QString finish(qint64 bytes)
    {
        written_up_to(bytes);
        stop();
        if (!ok_ || hashed_ != bytes)
            return {};
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1)
            return {};
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length)).toHex());
    }

private:
    void run()
    {
        QFile file(path_);
        QByteArray block(kDigestBlockBytes, Qt::Uninitialized);
        for (;;) {
            qint64 until = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return available_ > hashed_ || stopping_; });
                if (available_ <= hashed_)
                    return;
                until = available_;
            }
            // Opened at the first written bytes: a new partial file exists only then.
            if (!ok_ || (!file.isOpen() && !file.open(QIODevice::ReadOnly)) || !file.seek(hashed_)) {
                ok_ = false;
                return;
            }
            while (hashed_ < until) {
                const qint64 n = file.read(block.data(), qMin<qint64>(block.size(), until - hashed_));
                if (n <= 0 || EVP_DigestUpdate(context_.get(), block.constData(), size_t(n)) != 1) {
                    ok_ = false;
                    return;
                }
                hashed_ += n;
            }
        }
    }
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_one();
        }
        if (thread_.joinable())
            thread_.join();
    }

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
    QString path_;
    bool ok_ = false;        // the worker's, read after the join
    qint64 hashed_ = 0;      // likewise
    std::mutex mutex_;
    std::condition_variable wake_;
    qint64 available_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The digests of the partial file as it grows: SHA-256 always, MD5 when asked.
class StreamDigests {
public:
    StreamDigests(const QString& path, bool with_md5)
        : sha256_(EVP_sha256(), path)
    {
        if (with_md5)
            md5_ = std::make_unique<TrailingHasher>(EVP_md5(), path);
    }
    void written_up_to(qint64 bytes)
    {
        sha256_.written_up_to(bytes);
        if (md5_)
            md5_->written_up_to(bytes);
    }
    FileDigests finish(qint64 bytes)
    {
        FileDigests result;
        result.sha256 = sha256_.finish(bytes);
        if (md5_)
            result.md5 = md5_->finish(bytes);
        if (result.sha256.isEmpty() || (md5_ && result.md5.isEmpty()))
            result.error = u"digest unavailable"_s;
        return result;
    }

private:
    TrailingHasher sha256_;
    std::unique_ptr<TrailingHasher> md5_;
};

} // namespace

struct UpdateDownloader::Outcome {
    Outcome() = default;
    Outcome(QString failure, bool was_cancelled = false, FileDigests computed = {})
        : error(std::move(failure)), cancelled(was_cancelled), digests(std::move(computed))
    {
    }
    QString error;       // empty on success
    bool cancelled = false;
    FileDigests digests; // of the bytes written, when the transfer succeeded
};

UpdateDownloader::UpdateDownloader(const QString& root, QObject* parent)
    : QObject(parent)
    , downloads_dir_((root.isEmpty() ? QDir::currentPath() : root) + u"/updates/downloads"_s)
{
    QDir().mkpath(downloads_dir_);
}

qint64 UpdateDownloader::now_ms() const
{
    if (clock_)
        return clock_();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

void UpdateDownloader::cancel_download()
{
    if (busy_.load())
        cancel_.store(true);
}

bool UpdateDownloader::download_update(const QString& download_url, const QString& filename,
                                       const std::optional<Checksums>& expected_checksums, bool resume)
{
    bool expected_idle = false;
    if (!busy_.compare_exchange_strong(expected_idle, true)) {
        qCWarning(lcDownloader).noquote() << u"Download already in progress"_s;
        return false;
    }
    cancel_.store(false);
    emit download_started(filename);

    const auto finish = [this](bool result) {
        busy_.store(false);
        return result;
    };
    if (!is_plain_file_name(filename)) {
        const QString message = u"Download failed: invalid file name "_s + filename;
        qCCritical(lcDownloader).noquote() << message;
        emit download_failed(filename, message);
        return finish(false);
    }
    const QString final_path = QDir(downloads_dir_).filePath(filename);
    const QString partial_path = final_path + u".tmp"_s;
    const auto fail = [&](const QString& cause) {
        const QString message = u"Download failed: "_s + cause;
        qCCritical(lcDownloader).noquote() << message;
        emit download_failed(filename, message);
        QFile::remove(partial_path);
        return finish(false);
    };

    const qint64 resume_from = resume && QFileInfo::exists(partial_path) ? QFileInfo(partial_path).size() : 0;
    if (resume_from > 0)
        qCInfo(lcDownloader).noquote() << u"Resuming download from byte "_s + QString::number(resume_from);

    // MD5 is worked out only when the record gives one to compare; SHA-256 always.
    const bool with_md5 = expected_checksums && !expected_checksums->value(u"md5"_s).isEmpty();
    const Outcome outcome = transfer(download_url, partial_path, resume_from, with_md5);
    if (outcome.cancelled) {
        qCInfo(lcDownloader).noquote() << u"Download cancelled: "_s + filename;
        emit download_cancelled(filename);
        return finish(false);
    }
    if (!outcome.error.isEmpty())
        return fail(outcome.error);

    emit checksum_verification_started(filename);
    const QString digest_error = check_digests(outcome.digests, expected_checksums);
    if (!digest_error.isEmpty())
        return fail(digest_error);
    emit checksum_verification_completed(filename, true);

    if (QFileInfo::exists(final_path) && !QFile::remove(final_path))
        return fail(u"cannot replace "_s + final_path);
    if (!QFile::rename(partial_path, final_path))
        return fail(u"cannot rename the download to "_s + final_path);
    qCInfo(lcDownloader).noquote() << u"Download completed: "_s + final_path;
    emit download_completed(filename, final_path);
    return finish(true);
}

UpdateDownloader::Outcome UpdateDownloader::transfer(const QString& url, const QString& partial_path,
                                                     qint64 resume_from, bool with_md5)
{
    if (!is_allowed_update_url(QUrl(url)))
        return {u"refused address "_s + HttpClient::loggable(QUrl(url)) + u" (https only)"_s};

    HttpRequest request;
    request.url = QUrl(url);
    request.timeout_ms = timeout_ms_;
    // Qt would ask for gzip and inflate it, and the size check would then fail.
    request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("identity")));
    if (resume_from > 0)
        request.headers.append(qMakePair(QByteArray("Range"), "bytes=" + QByteArray::number(resume_from) + "-"));

    QFile file(partial_path);
    QString failure;
    qint64 total = 0;
    qint64 written = resume_from;
    bool cancelled = false;
    last_report_ms_ = now_ms();
    last_report_bytes_ = resume_from;

    // The digests follow the file as it grows (from the bytes an earlier
    // attempt left on), on threads of their own.
    StreamDigests digests(partial_path, with_md5);
    digests.written_up_to(resume_from);
    qint64 on_disk = resume_from;

    // Chunks are gathered into larger writes: fewer system calls, same bytes.
    QByteArray pending;
    pending.reserve(kWriteBlockBytes + kChunkBytes);
    const auto flush = [&] {
        if (!pending.isEmpty() && file.write(pending) != pending.size()) {
            failure = u"cannot write "_s + partial_path + u": "_s + file.errorString();
            return false;
        }
        if (!pending.isEmpty()) {
            // Out of the file's buffer, so the hashers can read it.
            if (!file.flush()) {
                failure = u"cannot write "_s + partial_path + u": "_s + file.errorString();
                return false;
            }
            on_disk += pending.size();
            digests.written_up_to(on_disk);
            pending.clear();
        }
        return true;
    };

    HttpStreamHandler handler;
    // The layer hands over larger pieces (fewer calls and copies); each is
    // still taken in chunks of 8 KiB, with the cancel check and the progress
    // step before and after each.
    handler.chunk_size = kReadBytes;
    handler.on_head = [&](const HttpResponse& head, const QUrl& final_url) {
        if (!is_allowed_update_url(final_url)) {
            failure = u"redirected to a refused address "_s + HttpClient::loggable(final_url);
            return false;
        }
        if (head.status < 200 || head.status >= 300) {
            failure = u"HTTP "_s + QString::number(head.status);
            return false;
        }
        total = total_size(head);
        if (total <= 0) {
            failure = u"Unable to determine file size"_s;
            return false;
        }
        const auto mode = resume_from > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!file.open(mode)) {
            failure = u"cannot open "_s + partial_path + u": "_s + file.errorString();
            return false;
        }
        return true;
    };
    const auto take_chunk = [&](QByteArrayView chunk) {
        if (cancel_.load()) {
            cancelled = true;
            return false;
        }
        if (written + chunk.size() > total) {
            // Nothing goes past the announced size: the file cannot be this one.
            failure = u"File size mismatch: expected "_s + QString::number(total) + u", got "_s
                + QString::number(written + chunk.size());
            return false;
        }
        pending.append(chunk.data(), chunk.size());
        if (pending.size() >= kWriteBlockBytes && !flush())
            return false;
        written += chunk.size();
        report_progress(written, total);
        return true;
    };
    handler.on_data = [&](QByteArrayView piece) {
        for (qsizetype at = 0; at < piece.size(); at += kChunkBytes)
            if (!take_chunk(piece.sliced(at, qMin(kChunkBytes, piece.size() - at))))
                return false;
        return true;
    };
    const HttpResponse response = HttpClient::stream(request, handler);
    // What arrived is kept, also when cancelled, so a later attempt resumes from it.
    if (file.isOpen())
        flush();
    file.close();
    if (cancelled)
        return {{}, true};
    if (!failure.isEmpty())
        return {failure};
    // The thread was asked to stop while the server kept quiet: a cancel that
    // does not wait for the next byte.
    if (response.cancelled)
        return {{}, true};
    if (!response.has_reply())
        return {response.error};
    const qint64 size = QFileInfo(partial_path).size();
    if (size != total)
        return {u"File size mismatch: expected "_s + QString::number(total) + u", got "_s + QString::number(size)};
    return {{}, false, digests.finish(size)};
}

void UpdateDownloader::report_progress(qint64 bytes, qint64 total)
{
    const qint64 now = now_ms();
    const double seconds = double(now - last_report_ms_) / 1000.0;
    if (seconds < 1.0)
        return;
    DownloadProgress progress;
    progress.bytes_downloaded = bytes;
    progress.total_bytes = total;
    progress.percentage = total > 0 ? double(bytes) / double(total) * 100.0 : 0.0;
    progress.speed_bps = double(bytes - last_report_bytes_) / seconds;
    progress.eta_seconds = progress.speed_bps > 0 ? double(total - bytes) / progress.speed_bps : 0.0;
    last_report_ms_ = now;
    last_report_bytes_ = bytes;
    emit download_progress(progress);
}

QString UpdateDownloader::check_digests(const FileDigests& digests, const std::optional<Checksums>& expected) const
{
    const QString failed = u"Checksum verification failed"_s;
    // The signed SHA-256 must be there: MD5 alone no longer proves the file.
    if (!expected || expected->value(u"sha256"_s).isEmpty())
        return failed;
    if (!digests.error.isEmpty())
        return failed;
    int compared = 0;
    for (auto it = expected->begin(); it != expected->end(); ++it) {
        if (it.value().isEmpty())
            continue;
        const QString computed = it.key() == u"md5" ? digests.md5 : it.key() == u"sha256" ? digests.sha256 : QString();
        if (computed != it.value()) {
            qCCritical(lcDownloader).noquote() << u"Checksum mismatch for "_s + it.key() + u": expected "_s
                    + it.value() + u", got "_s + computed;
            return failed;
        }
        ++compared;
    }
    return compared > 0 ? QString() : failed;
}

} // namespace kestrova::update
