#pragma once

// The core's base library: logging, number and date texts, application paths, atomic and owner-only file
// writes, script-safe JSON. Uses Qt Core only.

#include <QLoggingCategory>
#include <QString>

// One logger per class, named by its module path and class, for example
//   Q_LOGGING_CATEGORY(lcDataManager, "src.core.data_manager.DataManager")
// and written through qCDebug/qCInfo/qCWarning/qCCritical(lc).noquote() << text.
// qCCritical is the ERROR level of the log file.
namespace kestrova::logging {

// The log file is rewritten at each start: logs/app_debug.log in app_dir.
// Installs the one message handler every logger goes through, writes the
// three banner lines and echoes every line to standard output.
// Returns false (and still logs to standard output) when the file cannot be opened.
bool setup_logging(const QString& app_dir);

// Stops writing to the file; later lines go to standard output only.
void shutdown_logging();

// The path of the log file set up last, empty before setup_logging.
QString log_file_path();

// Formats one line as the file holds it (exposed for tests).
QString format_line(const QDateTime& when, const QString& logger, QtMsgType type,
                    const char* function, int line, const QString& message);

// The level name of a log line: DEBUG, INFO, WARNING, ERROR, CRITICAL.
QString level_name(QtMsgType type);

// Strips return type, scope and argument list from a compiler's function signature.
QString short_function_name(const char* signature);

} // namespace kestrova::logging
