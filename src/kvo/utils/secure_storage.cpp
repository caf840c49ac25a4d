/*
 * Turns box values into sealed text and back, and converts them between JSON and the C++ types a
 * handle supports. Sealing goes value, JSON text, encryption, Base64, prefix; decode undoes these
 * steps in reverse. Both directions use one process-wide key that configure sets, so it has to run
 * before sealed values can be read. SecureReadWriteValue puts the two halves together in val and
 * setVal.
 */
#include "secure_storage.h"

#include "brand_config.h"
#include "crypto_utils.h"
#include "kvo_log.h"

#include <QMap>
#include <QStringDecoder>
#include <QStringList>

namespace {
std::optional<QByteArray> &codecKey()
{
    static std::optional<QByteArray> key;
    return key;
}

// The box salt, a build setting of the brand.
QByteArray boxSalt()
{
    // Part of every key derived in configure: with another salt the same input gives another key,
    // and values sealed before no longer open.
    static const QByteArray salt = generated::makeBrandSettings().boxSalt.toUtf8();
    return salt;
}
}  // namespace

void SecureStorageCodec::configure(const QByteArray &keyBytes)
{
    if (keyBytes.isEmpty())
        codecKey().reset();
    else if (keyBytes.size() == 32)
        codecKey() = keyBytes;
    else
        codecKey() = CryptoUtils::pbkdf2Key(keyBytes, boxSalt());
}

bool SecureStorageCodec::hasKey() { return codecKey().has_value(); }

void SecureStorageCodec::resetForTests() { codecKey().reset(); }

std::optional<QString> SecureStorageCodec::tryEncode(const Json &value)
{
    if (!codecKey())
        return std::nullopt;
    try {
        const std::string text = value.dump();
        const QByteArray plain(text.data(), qsizetype(text.size()));
        const QByteArray sealed = CryptoUtils::encryptByChacha20Poly1305Sync(plain, *codecKey());
        return kPrefix + QString::fromLatin1(sealed.toBase64());
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("secure storage encode failed: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// Has three outcomes. Text with the prefix that opens gives its value. Text with the prefix that
// has no key or fails to open gives no value, so val() returns the default and leaves the entry as
// it is. Anything else is a plain value, returned unchanged and marked for migration when a key is
// set, after which val() seals it in place.
SecureStorageCodec::Decoded SecureStorageCodec::decode(const Json &stored)
{
    if (stored.is_string()) {
        const QString text = QString::fromStdString(stored.get<std::string>());
        if (text.startsWith(kPrefix)) {
            if (!codecKey()) {
                kvoLog(QStringLiteral("secure storage decode skipped: missing key"));
                return {false, std::nullopt};
            }
            try {
                auto body = QByteArray::fromBase64Encoding(text.mid(kPrefix.size()).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
                if (!body)
                    throw std::runtime_error("body is not Base64");
                const QByteArray plain = CryptoUtils::decryptByChacha20Poly1305Sync(*body, *codecKey());
                // Stateless makes a sequence cut off at the end count as an error instead of
                // waiting for more input.
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString json = utf8.decode(plain);
                if (utf8.hasError())
                    throw std::runtime_error("plaintext is not UTF-8");
                return {false, Json::parse(json.toStdString())};
            } catch (const std::exception &e) {
                kvoLog(QStringLiteral("secure storage decode failed: %1").arg(QString::fromUtf8(e.what())));
                return {false, std::nullopt};
            }
        }
    }
    return {hasKey(), stored};
}

template<>
std::optional<QString> secureFromJson<QString>(const Json &v)
{
    if (!v.is_string())
        return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

template<>
std::optional<bool> secureFromJson<bool>(const Json &v)
{
    if (!v.is_boolean())
        return std::nullopt;
    return v.get<bool>();
}

template<>
std::optional<qint64> secureFromJson<qint64>(const Json &v)
{
    // A number stored as 3.5 is refused rather than rounded, so the handle falls back to its
    // default.
    if (!v.is_number_integer())
        return std::nullopt;
    return v.get<qint64>();
}

template<>
std::optional<Json> secureFromJson<Json>(const Json &v)
{
    if (!v.is_object())
        return std::nullopt;
    return v;
}

template<>
std::optional<QStringList> secureFromJson<QStringList>(const Json &v)
{
    if (!v.is_array())
        return std::nullopt;
    QStringList out;
    // One item of another type rejects the whole list: ["a", 1] gives nothing, not a list with
    // just "a".
    for (const auto &item : v) {
        if (!item.is_string())
            return std::nullopt;
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

template<>
Json secureToJson<QString>(const QString &v)
{
    return v.toStdString();
}

template<>
Json secureToJson<bool>(const bool &v)
{
    return v;
}

template<>
Json secureToJson<qint64>(const qint64 &v)
{
    return v;
}

template<>
Json secureToJson<Json>(const Json &v)
{
    return v;
}

template<>
Json secureToJson<QStringList>(const QStringList &v)
{
    Json out = Json::array();
    for (const QString &s : v)
        out.push_back(s.toStdString());
    return out;
}
