/*
 * Stores Google credentials as a JSON file and reads them back. Writing builds the JSON, creates
 * the folder and replaces the old file; reading tells apart a missing file, a file that yields no
 * credentials, and a token. Whether a token is still valid is left to the caller.
 */
#include "modules/todos/models/google_token.h"

#include "core/base/atomic_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "modules/todos/models/google_client_settings.h"

namespace kestrova::todos {

namespace {

// The expiry is written in UTC; a missing one becomes an empty string, which read_token_file turns
// back into an invalid date.
QByteArray token_json(const GoogleToken& token)
{
    QJsonObject object{
        {QStringLiteral("token"), token.access_token},
        {QStringLiteral("refresh_token"), token.refresh_token},
        {QStringLiteral("token_uri"), token.token_uri},
        {QStringLiteral("client_id"), token.client_id},
        {QStringLiteral("client_secret"), token.client_secret},
        {QStringLiteral("scopes"), QJsonArray{QString::fromLatin1(kTasksScope)}},
        {QStringLiteral("expiry"), token.expiry.isValid()
                                       ? token.expiry.toUTC().toString(Qt::ISODateWithMs)
                                       : QString()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

TokenFileRead read_token_file(const QString& path)
{
    TokenFileRead result;
    QFile file(path);
    result.exists = file.exists();
    if (!result.exists)
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse_error);
    // Valid JSON of another kind, such as an array, gives no parse error, hence the second text.
    if (!document.isObject()) {
        result.error = parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                     : QStringLiteral("not a JSON object");
        return result;
    }
    const QJsonObject object = document.object();
    GoogleToken token;
    token.access_token = object.value(u"token").toString();
    token.refresh_token = object.value(u"refresh_token").toString();
    token.token_uri = object.value(u"token_uri").toString();
    token.client_id = object.value(u"client_id").toString();
    token.client_secret = object.value(u"client_secret").toString();
    // An absent or unreadable expiry stays an invalid date. GoogleToken::is_expired counts that as
    // expired, so such a token helps only if it can be refreshed.
    token.expiry = QDateTime::fromString(object.value(u"expiry").toString(), Qt::ISODateWithMs).toUTC();
    // Either token alone is enough; other missing keys read as empty strings and are accepted.
    if (token.access_token.isEmpty() && token.refresh_token.isEmpty()) {
        result.error = QStringLiteral("no token and no refresh token");
        return result;
    }
    result.token = token;
    return result;
}

QString write_token_file(const QString& path, const GoogleToken& token)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot create ") + info.absolutePath();
    return atomic_file::replace_private_file(path, token_json(token));
}

bool remove_token_file(const QString& path)
{
    // A file that is already gone counts as removed.
    return !QFile::exists(path) || QFile::remove(path);
}

QString default_token_path(const QString& data_dir)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The name uses the first 16 of the hash's 64 hex digits, so the same absolute path leads to
    // the same file on each run. Symbolic links are not resolved: a folder reached by another path
    // gets another file.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(data_dir).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("google_tasks/") + QString::fromLatin1(key)
                                 + QStringLiteral("_google_tasks_token.json"));
}

} // namespace kestrova::todos
