// The update download (transfer and digest check, as the user waits for it)
// against a plain socket read of the same reply, and the file digests
// against sha256sum plus md5sum, on a 200 MB file served by a
// separate local web server (python3 -m http.server) so the server's memory
// is not the client's. Targets: download at most 1.5 times the socket read,
// digests at most 1.2 times the two tools, memory growth under 64 MB.
#include "core/update/update_downloader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace kestrova::update;

namespace {

constexpr qint64 kFileBytes = 200LL * 1024 * 1024;

qint64 status_kb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    file.open(QIODevice::ReadOnly);
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Site {
    QTemporaryDir dir;
    QProcess server;
    quint16 port = 0;
    QString sha256;
    QString md5;

    Site()
    {
        QFile file(dir.filePath(QStringLiteral("installer")));
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QCryptographicHash md5_hash(QCryptographicHash::Md5);
        for (qint64 i = 0; i < kFileBytes / block.size(); ++i) {
            for (qsizetype j = 0; j < block.size(); j += 4096)
                block[j] = char(i + j);
            file.write(block);
            hash.addData(block);
            md5_hash.addData(block);
        }
        file.close();
        sha256 = QString::fromLatin1(hash.result().toHex());
        md5 = QString::fromLatin1(md5_hash.result().toHex());
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        server.setWorkingDirectory(dir.path());
        server.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                                                 QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
        server.waitForStarted();
        for (int i = 0; i < 200; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(100))
                return;
            QThread::msleep(50);
        }
    }
    ~Site()
    {
        server.terminate();
        server.waitForFinished(5000);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/installer").arg(port); }
};

Site& site()
{
    static Site s;
    return s;
}

// The reference: one GET over a bare socket, the body written to a file.
double socket_read_ms(const QString& target)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, site().port);
    socket.waitForConnected();
    socket.write("GET /installer HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept-Encoding: identity\r\n\r\n");
    QFile out(target);
    out.open(QIODevice::WriteOnly);
    QByteArray pending;
    bool in_body = false;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(30000))
            break;
        QByteArray data = socket.readAll();
        if (!in_body) {
            pending += data;
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            in_body = true;
            data = pending.mid(end + 4);
        }
        out.write(data);
    }
    out.close();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The figures are the best of the iterations, for the download and for its
// reference alike: the machine is shared, and the best run is the least disturbed.
void run_download(benchmark::State& state, const UpdateDownloader::Checksums& sums)
{
    QTemporaryDir root;
    UpdateDownloader downloader(root.path());
    double download_ms = 0, socket_ms = 0;
    qint64 growth_kb = 0;
    for (auto _ : state) {
        const double socket = socket_read_ms(root.filePath(QStringLiteral("reference")));
        QFile::remove(root.filePath(QStringLiteral("reference")));
        // Forget the reference read's peak: only the download's own counts.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const qint64 before = status_kb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        // The whole download as the user waits for it: transfer and digest check.
        const bool ok = downloader.download_update(site().url(), QStringLiteral("installer"), sums, false);
        const double download = double(timer.nsecsElapsed()) / 1e6;
        growth_kb = qMax(growth_kb, status_kb("VmHWM:") - before);
        if (!ok)
            state.SkipWithError("download failed");
        download_ms = download_ms == 0 ? download : qMin(download_ms, download);
        socket_ms = socket_ms == 0 ? socket : qMin(socket_ms, socket);
    }
    state.counters["download_ms"] = download_ms;
    state.counters["socket_ms"] = socket_ms;
    state.counters["ratio"] = download_ms / socket_ms;
    state.counters["target_ratio"] = 1.5;
    state.counters["memory_growth_MB"] = double(growth_kb) / 1024.0;
    state.counters["memory_target_MB"] = 64;
    std::printf("update download: %.1f ms, plain socket read %.1f ms, ratio %.2f (target <= 1.5)\n", download_ms,
                socket_ms, download_ms / socket_ms);
}

// A record that gives the signed SHA-256 only (MD5 empty), as the original figure measured.
void BM_UpdateDownload(benchmark::State& state)
{
    run_download(state, {{QStringLiteral("md5"), QString()}, {QStringLiteral("sha256"), site().sha256}});
}

// A record that also gives MD5: both digests follow the transfer.
void BM_UpdateDownloadWithMd5(benchmark::State& state)
{
    run_download(state, {{QStringLiteral("md5"), site().md5}, {QStringLiteral("sha256"), site().sha256}});
}

void BM_UpdateDigests(benchmark::State& state)
{
    const QString path = site().dir.filePath(QStringLiteral("installer"));
    double digest_ms = 0, tools_ms = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(compute_file_digests(path));
        digest_ms = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        for (const char* tool : {"sha256sum", "md5sum"}) {
            QProcess p;
            p.start(QString::fromLatin1(tool), {path});
            p.waitForFinished(-1);
        }
        tools_ms = double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["digest_ms"] = digest_ms;
    state.counters["tools_ms"] = tools_ms;
    state.counters["ratio"] = digest_ms / tools_ms;
    state.counters["target_ratio"] = 1.2;
}

BENCHMARK(BM_UpdateDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateDownloadWithMd5)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateDigests)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
