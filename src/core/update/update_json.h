#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kestrova::update {

// The object as a file of this subsystem holds it: indented by 2 spaces.
QByteArray indented_json(const QJsonObject& object);

// Writes bytes to `path` through a temporary file and a rename, creating the
// folder. Returns an error text, empty on success.
QString write_file_atomically(const QString& path, const QByteArray& bytes);

} // namespace kestrova::update
