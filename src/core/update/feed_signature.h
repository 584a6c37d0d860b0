#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::update {

// Checks a base64 Ed25519 signature of the exact bytes `message` against a
// public key given as base64 of its 32 raw bytes. Returns an error text,
// empty when the signature is good.
QString verify_feed_signature(const QByteArray& message, const QByteArray& signature_base64,
                              const QByteArray& public_key_base64);

} // namespace kestrova::update
