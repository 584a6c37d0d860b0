/*
 * Reads and writes the updater's settings as one JSON object, and looks up the running version in
 * config.json. Loading starts from the defaults in UpdateSettings and overrides them with values
 * of the right type; file problems come back as an error text beside those defaults. Saving writes
 * the same eight keys that loading accepts.
 */
#include "core/update/update_settings.h"

#include "core/update/update_json.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {
namespace {

std::optional<QString> text_or_null(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

QJsonValue null_or_text(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

// A missing file is no error and yields the defaults. Fields are filled only after all checks, so
// a result with an error still holds pure defaults.
LoadedUpdateSettings load_update_settings(const QString& path)
{
    static const QStringList keys{u"auto_check"_s, u"check_interval_hours"_s, u"download_updates_automatically"_s,
                                  u"install_updates_automatically"_s, u"backup_before_update"_s,
                                  u"update_channel"_s, u"last_check"_s, u"skip_version"_s};
    LoadedUpdateSettings result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse_error);
    if (!doc.isObject()) {
        result.error = doc.isNull() ? parse_error.errorString() : u"not a JSON object"_s;
        return result;
    }
    const QJsonObject o = doc.object();
    // One unknown key rejects the whole file. A key newly written by save_update_settings must
    // therefore be added to the list above, or saved settings will no longer load.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!keys.contains(it.key())) {
            result.error = u"unexpected key '"_s + it.key() + u"'"_s;
            return result;
        }
    UpdateSettings& s = result.settings;
    // The current value is passed as the fallback, so a missing or wrongly typed entry keeps its
    // default.
    s.auto_check = o.value(u"auto_check"_s).toBool(s.auto_check);
    // toInt also falls back for numbers that are not whole, so 12.5 keeps the default interval.
    if (o.value(u"check_interval_hours"_s).isDouble())
        s.check_interval_hours = o.value(u"check_interval_hours"_s).toInt(s.check_interval_hours);
    s.download_updates_automatically =
        o.value(u"download_updates_automatically"_s).toBool(s.download_updates_automatically);
    s.install_updates_automatically =
        o.value(u"install_updates_automatically"_s).toBool(s.install_updates_automatically);
    s.backup_before_update = o.value(u"backup_before_update"_s).toBool(s.backup_before_update);
    s.update_channel = o.value(u"update_channel"_s).toString(s.update_channel);
    s.last_check = text_or_null(o.value(u"last_check"_s));
    s.skip_version = text_or_null(o.value(u"skip_version"_s));
    return result;
}

// Falls back to 1.0.0 when the file is missing or unusable, or app_version is not a string. Only
// an unusable file sets error, which may be null.
QString read_running_version(const QString& root, QString* error)
{
    QFile file(root + u"/config.json"_s);
    if (!file.exists())
        return u"1.0.0"_s;
    QJsonParseError parse_error;
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parse_error)
                                                             : QJsonDocument();
    if (!doc.isObject()) {
        if (error)
            *error = file.isOpen() ? parse_error.errorString() : file.errorString();
        return u"1.0.0"_s;
    }
    return doc.object().value(u"app_version"_s).toString(u"1.0.0"_s);
}

QString save_update_settings(const QString& path, const UpdateSettings& s)
{
    QJsonObject o;
    o[u"auto_check"_s] = s.auto_check;
    o[u"check_interval_hours"_s] = s.check_interval_hours;
    o[u"download_updates_automatically"_s] = s.download_updates_automatically;
    o[u"install_updates_automatically"_s] = s.install_updates_automatically;
    o[u"backup_before_update"_s] = s.backup_before_update;
    o[u"update_channel"_s] = s.update_channel;
    // An unset value is written as null, which text_or_null turns back into an empty optional on
    // loading.
    o[u"last_check"_s] = null_or_text(s.last_check);
    o[u"skip_version"_s] = null_or_text(s.skip_version);
    return write_file_atomically(path, indented_json(o));
}

} // namespace kestrova::update
