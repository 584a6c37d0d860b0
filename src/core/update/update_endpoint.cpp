/*
 * Supplies the feed address, key and version compiled in through macros, and decides which URLs
 * the updater may contact.
 */
#include "core/update/update_endpoint.h"

#include <QHostAddress>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {

UpdateEndpoint default_update_endpoint()
{
    return {QStringLiteral(KESTROVA_UPDATE_FEED_URL), QByteArrayLiteral(KESTROVA_UPDATE_PUBLIC_KEY)};
}

QString built_in_version()
{
    return QStringLiteral(KESTROVA_BUILT_IN_VERSION);
}

bool is_allowed_update_url(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    const QHostAddress host(url.host());
    return url.host() == u"localhost" || (!host.isNull() && host.isLoopback());
}

} // namespace kestrova::update
