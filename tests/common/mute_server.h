#pragma once

#include <QTcpServer>
#include <QTcpSocket>

// A TCP server that accepts and then never speaks or reads.
class MuteServer : public QTcpServer {
public:
    explicit MuteServer(bool readNothing = false)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this, readNothing] {
            while (QTcpSocket *s = nextPendingConnection()) {
                ++accepted;
                if (readNothing)
                    s->setReadBufferSize(1);  // the peer's upload stalls
                connect(s, &QTcpSocket::disconnected, this, [this] { ++closed; });
            }
        });
    }
    QString url(const char *scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(serverPort());
    }
    int accepted = 0;
    int closed = 0;
};
