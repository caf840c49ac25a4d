/*
 * Signs and verifies JSON documents with libsodium's Ed25519 functions. Both sign and verify pass
 * the document through signedBytes, so key order and an existing signature do not affect the
 * message. Secret keys are expanded from a hex seed on each use and are not stored here. Problems
 * with the seed throw, while verify reports a bad key, document or signature as a text.
 */
#include "config_signature.h"

#include <sodium.h>

#include <stdexcept>

namespace config_signature {
namespace {
void ensureSodium()
{
    // sodium_init returns 1 when another caller has already initialised it, so only a negative
    // result is a failure. The outcome is remembered for later calls.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium failed to initialise");
}

QByteArray secretKeyOf(const QString &seedHex, QByteArray *publicKey = nullptr)
{
    ensureSodium();
    const QByteArray seed = QByteArray::fromHex(seedHex.toLatin1());
    // 64 hex digits give the required 32 bytes. The size must be checked first because libsodium
    // reads a fixed length from the pointer.
    if (seed.size() != crypto_sign_SEEDBYTES)
        throw std::invalid_argument("the signing seed is not 32 bytes of hex");
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray sk(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(pk.data()), reinterpret_cast<unsigned char *>(sk.data()),
                             reinterpret_cast<const unsigned char *>(seed.constData()));
    if (publicKey)
        *publicKey = pk;
    return sk;
}
}  // namespace

QByteArray signedBytes(const Json &doc)
{
    Json copy = doc;
    // Only the top-level member is removed; a nested "sig" remains part of the message.
    if (copy.is_object())
        copy.erase(kMember);
    // nlohmann::json keeps object keys in a sorted map.
    const nlohmann::json sorted = nlohmann::json::parse(copy.dump());
    // For example, {"b":1,"sig":"x","a":2} becomes {"a":2,"b":1}. Changing this form would
    // invalidate existing signatures.
    return QByteArray::fromStdString(sorted.dump());
}

QString verify(const Json &doc, const QString &publicKeyHex)
{
    ensureSodium();
    const QByteArray key = QByteArray::fromHex(publicKeyHex.toLatin1());
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("the signing key is not 32 bytes");
    if (!doc.is_object())
        return QStringLiteral("not a JSON object");
    const auto it = doc.find(kMember);
    if (it == doc.end() || it->is_null())
        return QStringLiteral("not signed");
    if (!it->is_string())
        return QStringLiteral("\"sig\" is not a text");
    const auto sig = QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // The strict decoder rejects stray characters, and the size check ensures the 64 bytes that
    // the verification reads.
    if (!sig || sig.decoded.size() != crypto_sign_BYTES)
        return QStringLiteral("\"sig\" is not a Base64 signature");
    const QByteArray message = signedBytes(doc);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.decoded.constData()),
                                    reinterpret_cast<const unsigned char *>(message.constData()),
                                    quint64(message.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return QStringLiteral("the signature does not match");
    return QString();
}

Json sign(Json doc, const QString &seedHex)
{
    const QByteArray sk = secretKeyOf(seedHex);
    // An old signature is left out of the message, so signing again simply replaces it.
    const QByteArray message = signedBytes(doc);
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char *>(sk.constData()));
    doc[kMember] = sig.toBase64().toStdString();
    return doc;
}

QString publicKeyOfSeed(const QString &seedHex)
{
    QByteArray pk;
    secretKeyOf(seedHex, &pk);
    return QString::fromLatin1(pk.toHex());
}

}  // namespace config_signature
