// Not a Google Benchmark: the user's path for bench/memory_bench.sh. Builds
// the main window over the data folder given, shows every page and opens
// every tab once (as a user visiting them all would), lets the work those
// views start finish, and prints the process's peak and current resident
// size in KiB ("peak_kib N" and "resident_kib N").
//
//   memory_path_probe DATA_FOLDER [SETTLE_MS]
#include "core/store/data_manager.h"
#include "shell/application_startup.h"
#include "shell/main_window.h"
#include "support/page_walk.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <memory>

using namespace kestrova;

namespace {

long status_kib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

void settle(int ms)
{
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThreadPool::globalInstance()->waitForDone(20);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: memory_path_probe DATA_FOLDER [SETTLE_MS]\n");
        return 2;
    }
    const QString data = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int settle_ms = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3000;
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.filePath(QStringLiteral("settings")));
    DataManager store(data);
    AppConfig config;
    ShellFactories factories;
    factories.sync_engine = [](DataManager*) { return std::shared_ptr<FirebaseSyncEngine>(); };
    auto window = std::make_unique<MainWindow>(&store, config, std::move(factories));
    window->resize(1400, 900);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    settle(settle_ms);
    std::fprintf(stderr, "after start: %ld KiB\n", status_kib("VmRSS:"));
    // Each view's share, on the error stream: where the memory goes.
    long last = status_kib("VmRSS:");
    testing_support::walk_every_page(*window, [&](const QString& page, const QString& tab) {
        settle(200);
        const long now = status_kib("VmRSS:");
        std::fprintf(stderr, "%-14s %-40s %+8ld KiB\n", qPrintable(page), qPrintable(tab), now - last);
        last = now;
    });
    settle(settle_ms);
    std::printf("peak_kib %ld\nresident_kib %ld\n", status_kib("VmHWM:"), status_kib("VmRSS:"));
    std::fflush(stdout);
    // The window's own teardown is not part of the path.
    std::_Exit(0);
}
