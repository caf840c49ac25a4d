#pragma once

#include <QString>
#include <QStringList>

// The kill switch: nftables rules in a table of the program's own
// ("inet vyr_killswitch"). While engaged, traffic to the ranges that go
// through the tunnel is dropped unless it leaves through the tunnel's
// interface, so nothing leaks if the tunnel goes down unexpectedly; the
// ranges and hosts routed around the tunnel, the local networks and loopback
// keep flowing. IPv6 is dropped beside link-local and multicast when the
// whole IPv4 space goes through the tunnel.
namespace KillSwitch {
inline constexpr const char *kTable = "vyr_killswitch";

struct Rules {
    QString tunnelInterface;
    QStringList through;  // IPv4 ranges (CIDR) that go through the tunnel
    QStringList around;   // IPv4 ranges and addresses that go around it
    // Host names that go around it: their IPv4 addresses, looked up when the
    // rules are installed, join `around` (special-use names such as
    // "*.test" are not looked up).
    QStringList aroundNames;
    bool blockIpv6 = false;
};

// The nft script that replaces the table in one transaction (public for tests).
QString script(const Rules &rules);
// Installs the rules (replacing any earlier table); the error text, or empty.
// Looks up `aroundNames`: call it off the UI thread.
QString engage(const Rules &rules);
// Removes the table if it exists; the error text, or empty.
QString release();
// Whether the table exists.
bool engaged();
// The machine's directly connected IPv4 networks, as CIDR, but those of
// `except` (the tunnel's).
QStringList localNetworks(const QString &except);
}  // namespace KillSwitch
