#pragma once

#include <QString>
#include <QStringList>

// The kill switch's rules as the program computes them; the tunnel library
// installs them (SetKillSwitch, through the tunnel service on Linux). While
// engaged, traffic to the ranges that go through the tunnel is dropped unless
// it leaves through the tunnel's interface, so nothing leaks if the tunnel
// goes down unexpectedly; the ranges and hosts routed around the tunnel, the
// local networks and loopback keep flowing.
namespace KillSwitch {
struct Rules {
    QStringList through;  // IPv4 ranges (CIDR) that go through the tunnel
    QStringList around;   // IPv4 ranges and addresses that go around it
    // Host names that go around it: their IPv4 addresses, looked up when the
    // rules are installed, join `around` (special-use names such as
    // "*.test" are not looked up).
    QStringList aroundNames;
    bool blockIpv6 = false;
    bool blockDns = false;  // DNS (port 53) only through the tunnel
    bool allowLan = true;   // the local networks in `around`; unique-local IPv6
};

// The machine's directly connected IPv4 networks that may pass while the
// tunnel is down, as CIDR, but those of `except` (the tunnel's): see
// isLocalNetwork.
QStringList localNetworks(const QString &except);
// A connected network that counts as local: within the private and
// link-local ranges (10/8, 172.16/12, 192.168/16, 169.254/16) and no wider
// than /16, so a rogue lease with a wide netmask exempts nothing public.
bool isLocalNetwork(quint32 network, int prefixLength);
}  // namespace KillSwitch
