#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// Picks the data folder at start: the candidates are tried in a fixed order,
// relative to the working folder, and the one that already holds a real
// attendance history wins, so a start from another folder still finds the
// user's data.
class DataFolderChoice {
public:
    explicit DataFolderChoice(QString working_dir);

    // "EXE/data", "data", "../data", "EXE\data", then the configured folder.
    static QStringList candidates(const QString& configured);

    // The chosen candidate, as written in the candidate list.
    QString choose(const QString& configured) const;

    // Lines of a text file the way a text-mode reader splits them (\n, \r\n
    // and \r end a line; a last line without an ending counts). Empty when
    // the file cannot be read or is not valid text in the system encoding.
    static std::optional<qsizetype> count_lines(const QString& path);

private:
    QString resolve(const QString& candidate) const;

    QString working_dir_;
};

} // namespace kestrova
