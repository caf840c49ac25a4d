#pragma once

#include <QByteArray>
#include <QString>

// The tunnel library's status datagrams on the loopback socket: UTF-8 JSON
// objects such as {"type": "status", "value": 200}.
struct StatusDatagram {
    bool utf8 = false;       // the datagram is UTF-8 text
    QString text;            // that text, for the log
    QString error;           // why it is not a status: empty when it is a JSON object
    bool connected = false;  // "type" "status" with the number 200

    static StatusDatagram parse(const QByteArray &datagram);
};
