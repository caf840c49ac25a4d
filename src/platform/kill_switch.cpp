/*
 * Lists the connected IPv4 networks that count as local, leaving out loopback, interfaces that are
 * down and the one named by the caller. Each address is masked to its network before the range
 * check, in host byte order.
 */
#include "kill_switch.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace KillSwitch {
bool isLocalNetwork(quint32 network, int prefixLength)
{
    // With at least 16 bits, a network is never wider than the ranges below, so matching its base
    // proves all of it lies inside.
    if (prefixLength < 16 || prefixLength > 32)
        return false;
    struct Range {
        quint32 base;
        int length;
    };
    for (const Range r : {Range{0x0A000000, 8}, Range{0xAC100000, 12}, Range{0xC0A80000, 16}, Range{0xA9FE0000, 16}}) {
        // For example, 172.20/16 masked to 12 bits gives 172.16 and matches.
        const quint32 mask = ~quint32(0) << (32 - r.length);
        if ((network & mask) == r.base)
            return true;
    }
    return false;
}

QStringList localNetworks(const QString &except)
{
    QStringList out;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack) || i.name() == except)
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.prefixLength() < 0)
                continue;
            // Shifting a 32-bit value by 32 is undefined, so prefix 0 gets its mask directly.
            const quint32 mask = e.prefixLength() == 0 ? 0 : ~quint32(0) << (32 - e.prefixLength());
            if (!isLocalNetwork(e.ip().toIPv4Address() & mask, e.prefixLength()))
                continue;
            out << QStringLiteral("%1/%2")
                       .arg(QHostAddress(e.ip().toIPv4Address() & mask).toString())
                       .arg(e.prefixLength());
        }
    }
    return out;
}
}  // namespace KillSwitch
