/*
 * Decodes the host configuration from TXT answers in one pass and throws at the first step that
 * fails.
 */
#include "seed_txt.h"

#include "crypto_utils.h"

#include <QStringDecoder>

#include <stdexcept>

QString SeedTxt::decode(const QStringList &answers, const QByteArray &seedKey)
{
    // Joined before decoding, because one Base64 text may be split across strings at any point.
    QString text = answers.join(QString());
    text.remove(QLatin1Char(' ')).remove(QLatin1Char('"'));
    if (text.isEmpty())
        return QString();
    for (QChar c : text) {
        if (c.unicode() > 127)
            throw std::runtime_error("the TXT text is not Base64");
    }
    auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        throw std::runtime_error("the TXT text is not Base64");
    const QByteArray plain = CryptoUtils::aesCbcDecrypt(*bytes, seedKey, seedKey);
    // Stateless reports a character cut off at the end as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString config = utf8.decode(plain);
    if (utf8.hasError())
        throw std::runtime_error("the configuration is not UTF-8");
    return config;
}
