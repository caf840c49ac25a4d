#pragma once

#include <QByteArray>
#include <QString>

#include "platform/json.h"

// Ed25519 signature of a host configuration document, carried in its member
// "sig" (Base64 of the 64-byte signature). The signed bytes are the document
// without "sig", written as compact JSON with the keys of every object sorted
// (byte order) and non-ASCII characters as UTF-8.
namespace config_signature {

inline constexpr const char *kMember = "sig";

QByteArray signedBytes(const Json &doc);

// Empty when the signature is present and made by the key (32 bytes, hex);
// otherwise why it is not.
QString verify(const Json &doc, const QString &publicKeyHex);

// The document with its "sig" member set, signed with the key whose 32-byte
// seed is given in hex.
Json sign(Json doc, const QString &seedHex);

// The public key (hex) of a 32-byte seed (hex).
QString publicKeyOfSeed(const QString &seedHex);

}  // namespace config_signature
