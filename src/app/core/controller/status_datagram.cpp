/*
 * Turns one raw datagram into a StatusDatagram through checks that each end the parse: UTF-8, then
 * JSON, then object, so the error names the first one that failed.
 */
#include "status_datagram.h"

#include <QStringDecoder>

#include "platform/json.h"

StatusDatagram StatusDatagram::parse(const QByteArray &datagram)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    StatusDatagram s;
    s.text = decoder(datagram);
    if (decoder.hasError()) {
        s.text.clear();
        s.error = QStringLiteral("the datagram is not UTF-8");
        return s;
    }
    s.utf8 = true;
    // With exceptions off, bad JSON gives a discarded value instead of throwing.
    const Json doc = Json::parse(datagram.constBegin(), datagram.constEnd(), nullptr, false);
    if (doc.is_discarded()) {
        s.error = QStringLiteral("the datagram is not JSON");
        return s;
    }
    if (!doc.is_object()) {
        s.error = QStringLiteral("the datagram is not a JSON object");
        return s;
    }
    const Json type = doc.value("type", Json());
    const Json value = doc.value("value", Json());
    // The number 200 or 200.0 counts; the string "200" does not.
    s.connected = type == "status" && value.is_number() && value.get<double>() == 200;
    return s;
}
