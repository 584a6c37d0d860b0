/*
 * Turns JSON objects into indented text and writes files through atomic_file::replace_file.
 */
#include "core/update/update_json.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <nlohmann/json.hpp>

namespace kestrova::update {

QByteArray indented_json(const QJsonObject& object)
{
    // Qt's own indented output uses four spaces, so the compact form is parsed again and dumped
    // with two. ordered_json keeps the keys in the order Qt wrote them.
    const QByteArray compact = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const auto parsed = nlohmann::ordered_json::parse(compact.toStdString());
    return QByteArray::fromStdString(parsed.dump(2)) + '\n';
}

QString write_file_atomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot create folder ") + info.absolutePath();
    return atomic_file::replace_file(path, path + QStringLiteral(".tmp"), bytes).error;
}

} // namespace kestrova::update
