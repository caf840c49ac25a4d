#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The host configuration carried by the seed domain's TXT records: the
// strings joined, spaces and quotes removed, Base64, AES-256-CBC with the
// seed key as key and IV, UTF-8.
namespace SeedTxt {
// The configuration text; empty when the records hold no text. Throws
// std::runtime_error on text that is not Base64, does not decrypt or is not UTF-8.
QString decode(const QStringList &answers, const QByteArray &seedKey);
}  // namespace SeedTxt
