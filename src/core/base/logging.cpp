/*
 * Sends Qt's log messages to a file and to standard output. setup_logging opens the file, then
 * installs the handler and the category filter; from then on Qt calls message_handler for messages
 * that pass the filter, and format_line lays them out. The file, its lock and its path are shared
 * under g_mutex. shutdown_logging takes away the file but leaves the handler installed, so output
 * goes on without it.
 */
#include "core/base/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>

namespace kestrova::logging {
namespace {

QMutex g_mutex;
QFile* g_file = nullptr;
QLockFile* g_file_lock = nullptr; // held while this process writes the log
QString g_path;
bool g_echo = true;

// Per-logger levels: the toolkit's own categories are quiet, the loading
// screen logs from info up, everything of ours from debug up.
void category_filter(QLoggingCategory* category)
{
    const QByteArray name(category->categoryName());
    // QtMsgType values are not ordered by severity (QtInfoMsg is 4).
    auto rank = [](QtMsgType type) {
        switch (type) {
        case QtDebugMsg: return 0;
        case QtInfoMsg: return 1;
        case QtWarningMsg: return 2;
        case QtCriticalMsg: return 3;
        case QtFatalMsg: return 4;
        }
        return 0;
    };
    // A minimum of info turns debug off (0 is below 1) and the others on; fatal is not in the list
    // and stays as it is.
    auto set_min = [category, rank](QtMsgType min) {
        for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, rank(type) >= rank(min));
    };
    if (name.startsWith("qt.") || name.startsWith("js") || name == "qt")
        set_min(QtWarningMsg);
    else if (name.startsWith("src.ui.loading_screen"))
        set_min(QtInfoMsg);
    else
        set_min(QtDebugMsg);
}

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Plain qDebug and its kin use the category "default", written as root.
    const QString logger = (context.category && qstrcmp(context.category, "default") != 0)
        ? QString::fromLatin1(context.category)
        : QStringLiteral("root");
    const QString line = format_line(QDateTime::currentDateTime(), logger, type,
                                     context.function, context.line, message);
    const QByteArray bytes = line.toUtf8() + '\n';
    // The text is ready before the lock is taken, so threads wait only for the output, and their
    // lines do not mix.
    QMutexLocker lock(&g_mutex);
    if (g_file) {
        g_file->write(bytes);
        g_file->flush();
    }
    if (g_echo) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DEBUG");
    case QtInfoMsg: return QStringLiteral("INFO");
    case QtWarningMsg: return QStringLiteral("WARNING");
    case QtCriticalMsg: return QStringLiteral("ERROR");
    case QtFatalMsg: return QStringLiteral("CRITICAL");
    }
    return QStringLiteral("INFO");
}

// Works from the end inwards: "QString ns::Cls::load(int) const" loses the argument list, then
// what precedes the last space, then the scope, and leaves "load".
QString short_function_name(const char* signature)
{
    // Qt passes no function name when message context is compiled out.
    if (!signature || !*signature)
        return QStringLiteral("<module>");
    QString text = QString::fromLatin1(signature);
    // Lambdas report as "...::<lambda(...)>": name them after their owner.
    static const QRegularExpression lambda(QStringLiteral("<lambda\\([^)]*\\)>"));
    text.remove(lambda);
    // Counting depth from the right skips parentheses nested in the arguments, as in "f(void
    // (*)(int))".
    int depth = 0;
    int paren = -1;
    // The argument list is the last top-level parenthesis group.
    for (int i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u')')
            ++depth;
        else if (c == u'(') {
            if (--depth == 0) {
                paren = i;
                break;
            }
        }
    }
    if (paren > 0)
        text.truncate(paren);
    const int space = text.lastIndexOf(u' ');
    if (space >= 0)
        text = text.mid(space + 1);
    const int scope = text.lastIndexOf(QStringLiteral("::"));
    if (scope >= 0)
        text = text.mid(scope + 2);
    while (text.endsWith(u':'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("<lambda>") : text;
}

QString format_line(const QDateTime& when, const QString& logger, QtMsgType type,
                    const char* function, int line, const QString& message)
{
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    return stamp + QStringLiteral(" - ") + logger + QStringLiteral(" - ") + level_name(type)
        + QStringLiteral(" - ") + short_function_name(function) + u':' + QString::number(line)
        + QStringLiteral(" - ") + message;
}

bool setup_logging(const QString& app_dir)
{
    const QString dir = QDir(app_dir).filePath(QStringLiteral("logs"));
    QDir().mkpath(dir);
    auto* file = new QFile(QDir(dir).filePath(QStringLiteral("app_debug.log")));
    // The log names files, accounts and servers: only the user may read it,
    // also when an older log was left readable by others.
    const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner;
    // A second copy started beside a running one (it will find the data
    // folder in use and end) adds to the log instead of wiping the first's.
    auto* file_lock = new QLockFile(file->fileName() + QStringLiteral(".lock"));
    // Zero turns off expiry by age: the lock is held for as long as the log is written, which can
    // outlast Qt's default of 30 seconds.
    file_lock->setStaleLockTime(0);
    // tryLock(0) does not wait. Only a lock held elsewhere makes this a second copy; another
    // error, such as a folder that cannot be written, counts as the first.
    const bool first_copy = file_lock->tryLock(0) || file_lock->error() != QLockFile::LockFailedError;
    const bool opened = file->open(QIODevice::WriteOnly | (first_copy ? QIODevice::Truncate : QIODevice::Append),
                                   owner_only);
    if (opened)
        file->setPermissions(owner_only);
    {
        QMutexLocker lock(&g_mutex);
        delete g_file;
        delete g_file_lock;
        g_file_lock = file_lock;
        g_file = opened ? file : nullptr;
        // Kept even when the open failed, and read before file is deleted.
        g_path = file->fileName();
        if (!opened)
            delete file;
    }
    // Installed after g_file is set, so that the first message already reaches the file.
    qInstallMessageHandler(message_handler);
    QLoggingCategory::installFilter(category_filter);

    const QByteArray rule(80, '=');
    const QByteArray banner = rule + '\n' + "ZOZAZUVU REDOVAR URUDUZAZE - DETAILED LOGGING SESSION\n" + rule + '\n';
    // The earlier locker ended with its block; two at once on this thread would deadlock.
    QMutexLocker lock(&g_mutex);
    if (g_file) {
        g_file->write(banner);
        g_file->flush();
    }
    std::fwrite(banner.constData(), 1, size_t(banner.size()), stdout);
    std::fflush(stdout);
    return opened;
}

void shutdown_logging()
{
    QMutexLocker lock(&g_mutex);
    if (g_file) {
        g_file->close();
        delete g_file;
        g_file = nullptr;
    }
    // Goes after the file is closed, because another copy that gets the lock truncates the log.
    delete g_file_lock;
    g_file_lock = nullptr;
}

QString log_file_path()
{
    QMutexLocker lock(&g_mutex);
    return g_path;
}

} // namespace kestrova::logging
