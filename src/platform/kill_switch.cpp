#include "kill_switch.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <nftables/libnftables.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>

namespace KillSwitch {
namespace {
QString run(const QString &commands)
{
    std::unique_ptr<nft_ctx, decltype(&nft_ctx_free)> ctx(nft_ctx_new(NFT_CTX_DEFAULT), nft_ctx_free);
    if (!ctx)
        return QStringLiteral("nftables unavailable");
    nft_ctx_buffer_output(ctx.get());
    nft_ctx_buffer_error(ctx.get());
    if (nft_run_cmd_from_buffer(ctx.get(), commands.toUtf8().constData()) == 0)
        return {};
    QString error = QString::fromUtf8(nft_ctx_get_error_buffer(ctx.get())).trimmed();
    return error.isEmpty() ? QStringLiteral("nftables refused the rules") : error.section(QLatin1Char('\n'), 0, 0);
}

// Only well-formed IPv4 ranges and addresses reach the script.
QStringList ipv4Ranges(const QStringList &items)
{
    QStringList out;
    for (const QString &item : items) {
        const auto [address, length] =
            QHostAddress::parseSubnet(item.contains(QLatin1Char('/')) ? item : item + QStringLiteral("/32"));
        if (address.protocol() == QAbstractSocket::IPv4Protocol && length >= 0)
            out << QStringLiteral("%1/%2").arg(address.toString()).arg(length);
    }
    return out;
}

QString elements(const QStringList &ranges) { return ranges.join(QStringLiteral(", ")); }

// Names that never resolve in public DNS are not asked for.
bool specialUse(const QString &name)
{
    const QString n = name.toLower();
    for (const char *suffix : {".test", ".example", ".invalid", ".localhost", ".local"}) {
        if (n.endsWith(QLatin1String(suffix)))
            return true;
    }
    return n == QLatin1String("localhost") || !n.contains(QLatin1Char('.'));
}

QStringList ipv4AddressesOf(const QString &name)
{
    QStringList out;
    if (specialUse(name))
        return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found) != 0)
        return out;
    for (const addrinfo *a = found; a; a = a->ai_next)
        out << QHostAddress(a->ai_addr).toString();
    freeaddrinfo(found);
    return out;
}
}  // namespace

QString script(const Rules &rules)
{
    const QStringList through = ipv4Ranges(rules.through);
    const QStringList around = ipv4Ranges(rules.around);
    QString tunnel = rules.tunnelInterface;
    tunnel.remove(QLatin1Char('"'));
    QString s = QStringLiteral("add table inet %1\ndelete table inet %1\ntable inet %1 {\n").arg(QLatin1String(kTable));
    if (!through.isEmpty())
        s += QStringLiteral("  set through { type ipv4_addr; flags interval; auto-merge; elements = { %1 } }\n")
                 .arg(elements(through));
    if (!around.isEmpty())
        s += QStringLiteral("  set around { type ipv4_addr; flags interval; auto-merge; elements = { %1 } }\n")
                 .arg(elements(around));
    s += QStringLiteral("  chain output {\n    type filter hook output priority 0; policy accept;\n");
    s += QStringLiteral("    oifname \"lo\" accept\n    oifname \"%1\" accept\n").arg(tunnel);
    if (!around.isEmpty())
        s += QStringLiteral("    ip daddr @around accept\n");
    s += QStringLiteral("    ip daddr { 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255 } accept\n");
    if (!through.isEmpty())
        s += QStringLiteral("    ip daddr @through counter drop\n");
    if (rules.blockIpv6)
        s += QStringLiteral("    ip6 daddr { ::1, fe80::/10, ff00::/8 } accept\n    meta nfproto ipv6 counter drop\n");
    s += QStringLiteral("  }\n}\n");
    return s;
}

QString engage(const Rules &rules)
{
    Rules resolved = rules;
    for (const QString &name : rules.aroundNames)
        resolved.around += ipv4AddressesOf(name);
    return run(script(resolved));
}

QString release()
{
    return run(QStringLiteral("add table inet %1\ndelete table inet %1\n").arg(QLatin1String(kTable)));
}

bool engaged() { return run(QStringLiteral("list table inet %1\n").arg(QLatin1String(kTable))).isEmpty(); }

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
