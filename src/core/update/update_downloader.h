#pragma once

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace kestrova::update {

struct DownloadProgress {
    qint64 bytes_downloaded = 0;
    qint64 total_bytes = 0;
    double percentage = 0;
    double speed_bps = 0;
    double eta_seconds = 0;
    QString status = QStringLiteral("downloading");
};

// Digests of a file as lower-case hexadecimal, read in blocks.
struct FileDigests {
    QString md5;
    QString sha256;
    QString error;   // set when the file could not be read
};
FileDigests compute_file_digests(const QString& path);

// Fetches an installer into updates/downloads: streams it into NAME.tmp,
// resumes such a partial file with a range request, checks size and digests
// and only then renames it to NAME. download_update blocks its caller; run it
// on a worker thread to keep a window responsive (signals then reach
// receivers on their own threads). cancel_download may be called from any
// thread; it is seen at the next piece of data. To stop a transfer that is
// waiting on a silent server at once, also request interruption of the
// worker thread (the download then ends as cancelled).
class UpdateDownloader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDownloader)
public:
    using Checksums = QMap<QString, QString>;
    using MonotonicClock = std::function<qint64()>;   // milliseconds

    explicit UpdateDownloader(const QString& root = {}, QObject* parent = nullptr);

    bool download_update(const QString& download_url, const QString& filename,
                         const std::optional<Checksums>& expected_checksums, bool resume = true);
    void cancel_download();
    bool is_busy() const { return busy_.load(); }

    QString downloads_dir() const { return downloads_dir_; }
    // The longest wait for connecting and for each piece of data (30 s).
    void set_timeout_ms(int timeout_ms) { timeout_ms_ = timeout_ms; }
    void set_clock(MonotonicClock clock) { clock_ = std::move(clock); }

signals:
    void download_started(const QString& filename);
    void download_progress(const kestrova::update::DownloadProgress& progress);
    void download_completed(const QString& filename, const QString& path);
    void download_failed(const QString& filename, const QString& message);
    void download_cancelled(const QString& filename);
    void checksum_verification_started(const QString& filename);
    void checksum_verification_completed(const QString& filename, bool ok);

private:
    struct Outcome;
    Outcome transfer(const QString& url, const QString& partial_path, qint64 resume_from, bool with_md5);
    QString check_digests(const FileDigests& digests, const std::optional<Checksums>& expected) const;
    void report_progress(qint64 bytes, qint64 total);
    qint64 now_ms() const;

    QString downloads_dir_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_{false};
    int timeout_ms_ = 30000;
    MonotonicClock clock_;
    qint64 last_report_ms_ = 0;
    qint64 last_report_bytes_ = 0;
};

} // namespace kestrova::update

Q_DECLARE_METATYPE(kestrova::update::DownloadProgress)
