#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <nlohmann/json.hpp>

namespace kestrova::trading {

// Writes a file that only the current user may read: the bytes go to a
// temporary file created 0600 beside the target, are synced, and the
// temporary file is renamed over the target. The file is never readable by
// others, not even for a moment. Returns an error text, empty on success.
QString write_private_file(const QString& path, QByteArrayView bytes);

// The same for a JSON object written with an indent of 2, keys in the given order.
QString write_private_json(const QString& path, const nlohmann::ordered_json& object);

// Reads a file that must hold one JSON object; `error` says why not.
QJsonObject read_json_object(const QString& path, QString* error);

// Whether anyone but the owner may read the file.
bool readable_by_others(const QString& path);

// A QJsonObject in the shape nlohmann writes (keys in the QJsonObject's order).
nlohmann::ordered_json to_ordered_json(const QJsonValue& value);

} // namespace kestrova::trading
