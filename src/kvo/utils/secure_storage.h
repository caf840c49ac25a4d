#pragma once

#include "rw_box.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Seals box values: "__kvo_secure_v1__:" + Base64(nonce ‖ XChaCha20-Poly1305
// ciphertext ‖ tag) of the value's JSON text, under one process-wide key.
class SecureStorageCodec {
public:
    static inline const QString kPrefix = QStringLiteral("__kvo_secure_v1__:");

    // Empty: no key (values are stored unsealed); 32 bytes: used as is;
    // any other length: derived with PBKDF2 and the box salt.
    static void configure(const QByteArray &keyBytes);
    static bool hasKey();
    static std::optional<QString> tryEncode(const Json &value);

    struct Decoded {
        bool needsMigration = false;
        std::optional<Json> value;
    };
    static Decoded decode(const Json &stored);

    // Tests only.
    static void resetForTests();
};

// What a handle's type reads from JSON: T when the value has T's type.
template<typename T>
std::optional<T> secureFromJson(const Json &v);
template<typename T>
Json secureToJson(const T &v);

// The stored types a handle supports.
#define VYR_SECURE_TYPE(T)                                                                                             \
    template<>                                                                                                         \
    std::optional<T> secureFromJson<T>(const Json &v);                                                                 \
    template<>                                                                                                         \
    Json secureToJson<T>(const T &v);
VYR_SECURE_TYPE(QString)
VYR_SECURE_TYPE(bool)
VYR_SECURE_TYPE(qint64)
VYR_SECURE_TYPE(Json)
VYR_SECURE_TYPE(QStringList)
#undef VYR_SECURE_TYPE

// A handle on one entry of a box, sealed through SecureStorageCodec.
template<typename T>
class SecureReadWriteValue {
public:
    SecureReadWriteValue(QString key, T defaultValue, std::function<RwBox *()> getBox)
        : key(std::move(key)), defaultValue(std::move(defaultValue)), getBox(std::move(getBox))
    {}

    T val() const
    {
        RwBox *box = getRealBox();
        const auto raw = box->get(key);
        if (!raw)
            return defaultValue;
        const auto decoded = SecureStorageCodec::decode(*raw);
        if (!decoded.value)
            return defaultValue;
        const std::optional<T> value = secureFromJson<T>(*decoded.value);
        if (!value)
            return defaultValue;
        if (decoded.needsMigration) {
            if (auto sealed = SecureStorageCodec::tryEncode(*decoded.value))
                box->put(key, sealed->toStdString());
        }
        return *value;
    }

    void setVal(const T &v) const
    {
        const auto json = secureToJson<T>(v);
        if (auto sealed = SecureStorageCodec::tryEncode(json))
            getRealBox()->put(key, sealed->toStdString());
        else
            getRealBox()->put(key, json);
    }

    RwBox *getRealBox() const { return getBox(); }

    const QString key;
    const T defaultValue;
    const std::function<RwBox *()> getBox;
};

template<typename T>
SecureReadWriteValue<T> secureVal(T defaultValue, QString key, std::function<RwBox *()> getBox)
{
    return SecureReadWriteValue<T>(std::move(key), std::move(defaultValue), std::move(getBox));
}
