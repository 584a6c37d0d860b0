// The reference for the start-up benchmark: the least a Qt Widgets program
// does to show a 1400 x 900 window. It prints the time from the process's
// start to the window's first paint, as the application does for its main
// window, and quits.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since the kernel started this process (field 22 of
// /proc/self/stat), so the figure includes loading the libraries.
long long process_elapsed_ms()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    timespec now{};
    if (!stat.open(QIODevice::ReadOnly) || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const long long start_ticks = fields.size() > 19 ? fields.at(19).toLongLong(&ok) : 0;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    if (!ok || ticks_per_second <= 0)
        return -1;
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000 - start_ticks * 1000 / ticks_per_second;
}

class Window final : public QWidget {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            std::printf("Reference window shown after %lld ms\n", process_elapsed_ms());
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return QWidget::event(event);
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.resize(1400, 900);
    window.show();
    return app.exec();
}
