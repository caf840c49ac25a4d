#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace encode_utils {

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Two lower-case hexadecimal digits per byte.
QString toHex(const QByteArray &bytes);
// One byte per pair of hexadecimal digits; an odd last character is ignored.
// Throws FormatError on a pair that is not hexadecimal.
QByteArray fromHex(const QString &text);

}  // namespace encode_utils
