#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kestrova::testing {

// A complete release record as the feed holds it.
inline QJsonObject release_record(const QString& version, const QString& channel = QStringLiteral("stable"),
                                  const QString& url = {}, const QString& sha256 = {}, const QString& md5 = {})
{
    // Thirteen keys, and the parser tests depend on that set: dropping one or adding one must make
    // the record invalid. A new key in the feed format has to be added here as well.
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("build_number"), 42},
        {QStringLiteral("release_date"), QStringLiteral("2025-03-09")},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("required"), false},
        {QStringLiteral("download_url"), url},
        {QStringLiteral("download_size"), 48234496},
        {QStringLiteral("checksum"), QJsonObject{{QStringLiteral("md5"), md5}, {QStringLiteral("sha256"), sha256}}},
        {QStringLiteral("changelog"),
         QJsonObject{{QStringLiteral("changes"),
                      QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("feature")},
                                             {QStringLiteral("description"), QStringLiteral("Faster start")}}}}}},
        {QStringLiteral("system_requirements"), QJsonObject{{QStringLiteral("os"), QStringLiteral("Debian 12")}}},
        {QStringLiteral("update_notes"), QString()},
        {QStringLiteral("rollback_supported"), true},
        {QStringLiteral("auto_update_eligible"), true},
    };
}

inline QByteArray feed_bytes(const QJsonObject& record)
{
    // The signature covers these exact bytes. Writing the same record in another layout, such as
    // compact JSON, gives bytes the signature no longer fits.
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

} // namespace kestrova::testing

#include "core/update/release_stand_in.h"

#include <QMutex>

namespace kestrova::testing {

// A release site: fixed replies by path, a signed feed per channel.
class FeedSite {
public:
    FeedSite()
        : server_([this](const StandInRequest& request) {
            // The lock is held until the reply has been built, so a request sees either the old or
            // the new reply for a path and never a half-changed map.
            QMutexLocker lock(&mutex_);
            // Like the release site: files only as they are, never compressed.
            if (!request.path.startsWith("/updates/") && request.headers.value("accept-encoding") != "identity")
                return StandInReply{406, {}, "identity only"};
            // A path that was never set gets the not-found reply.
            return routes_.value(request.path, not_found());
        })
    {
    }
    // Replaces any earlier reply for the path, so a test can publish again to change what the next
    // request gets.
    void set(const QByteArray& path, const StandInReply& reply)
    {
        QMutexLocker lock(&mutex_);
        routes_[path] = reply;
    }
    // Serves the record and its signature (by `signer`, the site's key unless given).
    void publish(const QString& channel, const QByteArray& feed, const TestSigningKey* signer = nullptr)
    {
        // For the channel `stable` this is `/updates/stable/version.json`, with the signature
        // beside it under `.sig`. The two are stored under separate locks, so publish before the
        // client starts fetching. `signer` is used only during the call and stays with the caller.
        const QByteArray base = "/updates/" + channel.toUtf8() + "/version.json";
        set(base, {200, {}, feed});
        set(base + ".sig", {200, {}, (signer ? signer : &key_)->sign_base64(feed)});
    }
    // The channel is read from the record itself, so the path and the feed's content agree.
    void publish(const QJsonObject& record) { publish(record.value(QStringLiteral("channel")).toString(), feed_bytes(record)); }
    QString base_url() const { return server_.url(QStringLiteral("/updates")); }
    QString url(const QString& path) const { return server_.url(path); }
    const TestSigningKey& key() const { return key_; }
    QList<StandInRequest> requests() const { return server_.requests(); }

private:
    TestSigningKey key_;
    QMutex mutex_;
    QMap<QByteArray, StandInReply> routes_;
    // Declared last on purpose of lifetime: the handler uses the mutex and the map, so both must
    // exist before the server starts and outlive it when the members are destroyed in reverse
    // order.
    ReleaseStandIn server_;
};

} // namespace kestrova::testing
