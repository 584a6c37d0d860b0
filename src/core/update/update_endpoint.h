#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kestrova::update {

// Where the release feed lives and the key its signatures are checked with.
struct UpdateEndpoint {
    QString feed_base_url;        // ends in "updates"; the channel and "/version.json" follow
    QByteArray public_key_base64; // Ed25519, base64 of the 32 raw bytes
};

// The build's own feed address and key.
UpdateEndpoint default_update_endpoint();

// The version this program was built as (what --version prints).
QString built_in_version();

// Feed, signature and download go over https only; plain http only to this
// machine's loopback address (the tests' stand-in server).
bool is_allowed_update_url(const QUrl& url);

} // namespace kestrova::update
