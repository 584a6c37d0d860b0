#pragma once

#include "core/base/atomic_file.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <nlohmann/json.hpp>

namespace kestrova::trading {

// Writes a JSON object, indented by 2 with keys in the given order, to a file
// only the current user may read (through the core's owner-only writer).
// Returns an error text, empty on success.
QString write_private_json(const QString& path, const nlohmann::ordered_json& object);

// Reads a file that must hold one JSON object; `error` says why not.
QJsonObject read_json_object(const QString& path, QString* error);

// A QJsonObject in the shape nlohmann writes (keys in the QJsonObject's order).
nlohmann::ordered_json to_ordered_json(const QJsonValue& value);

} // namespace kestrova::trading
