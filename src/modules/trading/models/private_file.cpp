/*
 * Reads and writes JSON files, and converts Qt JSON values to the nlohmann form that the writer
 * takes. Failures are reported as text, and an empty text means success.
 */
#include "modules/trading/models/private_file.h"

#include "core/base/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

QString write_private_json(const QString& path, const nlohmann::ordered_json& object)
{
    // The text needs a named variable because the view passed on only points into it.
    const std::string text = object.dump(2);
    return atomic_file::replace_private_file(path, QByteArrayView(text.data(), qsizetype(text.size())));
}

// The error pointer must not be null, as every path writes to it. Callers must test it, since a
// failed read and a file holding an empty object both return an empty object.
QJsonObject read_json_object(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return {};
    }
    if (!doc.isObject()) {
        *error = u"not a JSON object"_s;
        return {};
    }
    error->clear();
    return doc.object();
}

nlohmann::ordered_json to_ordered_json(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    // Qt holds JSON numbers as doubles here. Whole ones are turned into integers so that 5 is
    // written as 5 and not 5.0, while 2.5 stays a double.
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (d == double(qint64(d)) && d > -9e15 && d < 9e15)
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const QJsonValue& v : value.toArray())
            out.push_back(to_ordered_json(v));
        return out;
    }
    case QJsonValue::Object: {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out[it.key().toStdString()] = to_ordered_json(it.value());
        return out;
    }
    // Null and undefined values both become JSON null.
    default:
        return nullptr;
    }
}

} // namespace kestrova::trading
