/*
 * Loads, saves and checks the holiday service's address and key, kept as a small JSON file. An
 * empty path stands for the default one, which is relative and so depends on the working
 * directory. Neither load() nor save() calls endpoint_problem(); that is up to the caller.
 */
#include "shell/settings/holiday_api_settings.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kestrova {

QString HolidayApiSettings::default_path()
{
    return u"config/holiday_api.json"_s;
}

HolidayApiSettings HolidayApiSettings::load(const QString& path)
{
    HolidayApiSettings settings;
    QFile file(path.isEmpty() ? default_path() : path);
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    // Content that is not a JSON object reads as an empty one: the endpoint keeps its initial
    // value and the key becomes empty.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    if (const QString endpoint = object.value(u"endpoint"_s).toString().trimmed(); !endpoint.isEmpty())
        settings.endpoint = endpoint;
    settings.api_key = object.value(u"api_key"_s).toString();
    return settings;
}

QString HolidayApiSettings::save(const QString& path) const
{
    const QString target = path.isEmpty() ? default_path() : path;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return u"cannot create the settings folder"_s;
    const QJsonObject object{{u"endpoint"_s, endpoint}, {u"api_key"_s, api_key}};
    // Owner-only from the first byte (it holds the key), and replaced in one rename.
    return atomic_file::replace_private_file(target, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString HolidayApiSettings::endpoint_problem() const
{
    const QUrl url(endpoint);
    if (!url.isValid() || url.host().isEmpty())
        return u"the holiday service address is not valid"_s;
    if (url.scheme() == u"https"_s)
        return {};
    // Plain http is accepted only for a loopback IP address. The name "localhost" is refused,
    // because QHostAddress parses numeric addresses and does not resolve names.
    if (url.scheme() == u"http"_s && QHostAddress(url.host()).isLoopback())
        return {};
    return u"the holiday service address must use https"_s;
}

} // namespace kestrova
