#include "kill_switch.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace KillSwitch {
QStringList localNetworks(const QString &except)
{
    QStringList out;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack) || i.name() == except)
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.prefixLength() < 0)
                continue;
            const quint32 mask = e.prefixLength() == 0 ? 0 : ~quint32(0) << (32 - e.prefixLength());
            out << QStringLiteral("%1/%2")
                       .arg(QHostAddress(e.ip().toIPv4Address() & mask).toString())
                       .arg(e.prefixLength());
        }
    }
    return out;
}
}  // namespace KillSwitch
