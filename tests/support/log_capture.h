#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace kestrova::testing {

struct LogLine {
    QString category;
    QtMsgType type;
    QString text;
};

// Collects the log lines written while it lives, from any thread, and puts the
// previous message handler back afterwards. With a category, only that logger
// and the loggers below it ("category.*") are kept. One capture at a time:
// the lines are shared so tests can read them without holding the instance.
class LogCapture {
public:
    explicit LogCapture(QString category = {});
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<LogLine> entries();
    static QStringList lines();
    static bool contains(const QString& text);
    static bool has_prefix(const QString& prefix);
    static int count(QtMsgType type, const QString& text);
    static bool has(QtMsgType type, const QString& text) { return count(type, text) > 0; }
    static void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler previous_ = nullptr;
};

} // namespace kestrova::testing
