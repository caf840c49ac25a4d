/*
 * Converts between bytes and hexadecimal text, reading both letter cases and writing lower case.
 */
#include "encode_utils.h"

namespace encode_utils {

QString toHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

namespace {
// The result -1 marks a character that is no digit, since 0 is a valid value.
int digit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
}  // namespace

QByteArray fromHex(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    // For abc the loop stops after ab, giving the byte 0xab.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            throw FormatError("invalid hexadecimal pair \"" + text.mid(i, 2).toStdString() + "\"");
        out.append(char(hi * 16 + lo));
    }
    return out;
}

}  // namespace encode_utils
