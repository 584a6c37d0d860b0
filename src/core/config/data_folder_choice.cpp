/*
 * Chooses among five candidate folders in two passes over the same ordered list. The first pass
 * counts the lines of each candidate's attendance file and takes the first with more than
 * kSubstantialLines; the second settles for the first candidate path that exists. When neither
 * finds one, the configured folder is returned as given. Files are only read here; no folder is
 * created.
 */
#include "core/config/data_folder_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

Q_LOGGING_CATEGORY(lcDataFolderChoice, "src.core.data_folder_choice.DataFolderChoice")

namespace {

// More lines than this (header included) mark a folder in real use.
constexpr qsizetype kSubstantialLines = 10;

QString attendance_file(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("attendance/attendance_records.csv"));
}

// Steps over the \n that follows a \r, so the pair counts once: "a\r\nb\rc\n" gives 3.
qsizetype count_line_breaks(const QString& text)
{
    qsizetype lines = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            ++lines;
        } else if (c == u'\r') {
            ++lines;
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        }
    }
    return lines;
}

} // namespace

DataFolderChoice::DataFolderChoice(QString working_dir)
    : working_dir_(std::move(working_dir))
{
}

QStringList DataFolderChoice::candidates(const QString& configured)
{
    return {QStringLiteral("EXE/data"), QStringLiteral("data"), QStringLiteral("../data"),
            QStringLiteral("EXE\\data"), configured};
}

QString DataFolderChoice::resolve(const QString& candidate) const
{
    // An absolute candidate, which the configured folder may be, comes back unchanged; a relative
    // one is joined to the working folder.
    return QDir(working_dir_).filePath(candidate);
}

std::optional<qsizetype> DataFolderChoice::count_lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless turns a multi-byte character cut off at the end of the file into an error instead
    // of holding it for a next call.
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    qsizetype lines = count_line_breaks(text);
    // "a\nb" has one break but two lines, so the open last line is added; an empty file stays at
    // 0.
    if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
        ++lines;
    return lines;
}

QString DataFolderChoice::choose(const QString& configured) const
{
    const QStringList all = candidates(configured);
    for (const QString& candidate : all) {
        const QString path = attendance_file(resolve(candidate));
        if (!QFileInfo(path).isFile())
            continue;
        const std::optional<qsizetype> lines = count_lines(path);
        if (!lines) {
            qCDebug(lcDataFolderChoice).noquote() << u"Could not read attendance file: "_s + path;
            continue;
        }
        // A header and ten records make 11 lines, the smallest file that passes, logged as 10
        // records.
        if (*lines > kSubstantialLines) {
            qCInfo(lcDataFolderChoice).noquote()
                << u"Found data directory with %1 attendance records: %2"_s.arg(*lines - 1).arg(candidate);
            return candidate;
        }
        qCDebug(lcDataFolderChoice).noquote()
            << u"Data directory %1 has only %2 attendance lines"_s.arg(candidate).arg(*lines);
    }
    for (const QString& candidate : all) {
        if (QFileInfo::exists(resolve(candidate))) {
            qCWarning(lcDataFolderChoice).noquote()
                << u"Using first available data directory (no substantial data found): "_s + candidate;
            return candidate;
        }
    }
    qCWarning(lcDataFolderChoice).noquote() << u"No data directories found, using config default: "_s + configured;
    return configured;
}

} // namespace kestrova
