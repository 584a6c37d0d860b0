/*
 * Decodes a public key and a signature from base64 and lets OpenSSL check the Ed25519 signature
 * over the message bytes exactly as given. Each failing step returns its own error text at once,
 * so the empty string is reached only through a successful verification.
 */
#include "core/update/feed_signature.h"

#include <openssl/evp.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {

QString verify_feed_signature(const QByteArray& message, const QByteArray& signature_base64,
                              const QByteArray& public_key_base64)
{
    // Trimming removes surrounding white space such as a final newline, which the strict decoding
    // would otherwise reject.
    const auto key_bytes = QByteArray::fromBase64Encoding(public_key_base64.trimmed(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!key_bytes || key_bytes.decoded.size() != 32)
        return u"no valid release public key"_s;
    const auto signature = QByteArray::fromBase64Encoding(signature_base64.trimmed(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64)
        return u"signature is not a base64 Ed25519 signature"_s;

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key_bytes.decoded.constData()),
                                    size_t(key_bytes.decoded.size())),
        &EVP_PKEY_free);
    if (!key)
        return u"no valid release public key"_s;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; for the same reason the message is
    // passed in one call, not in updates.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return u"signature check could not start"_s;
    const int verdict = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature.decoded.constData()), size_t(signature.decoded.size()),
        reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    // Only 1 means a match; 0 and negative values are both failures, so a plain truth test would
    // accept errors.
    return verdict == 1 ? QString() : u"bad signature"_s;
}

} // namespace kestrova::update
