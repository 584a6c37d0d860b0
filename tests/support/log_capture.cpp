/*
 * Diverts Qt's log messages into one process-wide store while a capture object lives, and answers
 * questions about them. The constructor resets the store before it installs the handler, the
 * handler appends lines that pass the category filter, and the static readers work on copies taken
 * under the same mutex. Collected lines outlast the capture, until clear() or the next constructor
 * empties them.
 */
#include "support/log_capture.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace kestrova::testing {
namespace {

// Sync and network code logs from worker threads, so every access is locked.
struct Store {
    QMutex mutex;
    bool active = false;
    QString category;
    std::vector<LogLine> lines;
};

Store& store()
{
    static Store instance;
    return instance;
}

// Equality is tested first, so after a prefix match at() has a character to read. With the filter
// "sync", "sync.http" passes and "synchro" does not, as its character at index 4 is 'h'.
bool matches(const QString& filter, const QString& category)
{
    return filter.isEmpty() || category == filter
        || (category.startsWith(filter) && category.at(filter.size()) == u'.');
}

} // namespace

LogCapture::LogCapture(QString category)
{
    {
        QMutexLocker lock(&store().mutex);
        store().active = true;
        store().category = std::move(category);
        store().lines.clear();
    }
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&store().mutex);
    store().active = false;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QString category = QString::fromLatin1(context.category);
    QMutexLocker lock(&store().mutex);
    // Nothing is passed on to previous_, so other messages are dropped during a capture.
    if (store().active && matches(store().category, category))
        store().lines.push_back({category, type, text});
}

std::vector<LogLine> LogCapture::entries()
{
    QMutexLocker lock(&store().mutex);
    return store().lines;
}

QStringList LogCapture::lines()
{
    QStringList texts;
    for (const LogLine& line : entries())
        texts << line.text;
    return texts;
}

bool LogCapture::contains(const QString& text)
{
    // Held in a local because begin() and end() must come from the same list.
    const QStringList texts = lines();
    return std::any_of(texts.begin(), texts.end(), [&](const QString& line) { return line.contains(text); });
}

bool LogCapture::has_prefix(const QString& prefix)
{
    const QStringList texts = lines();
    return std::any_of(texts.begin(), texts.end(), [&](const QString& line) { return line.startsWith(prefix); });
}

int LogCapture::count(QtMsgType type, const QString& text)
{
    const std::vector<LogLine> all = entries();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const LogLine& line) { return line.type == type && line.text == text; }));
}

void LogCapture::clear()
{
    QMutexLocker lock(&store().mutex);
    store().lines.clear();
}

} // namespace kestrova::testing
