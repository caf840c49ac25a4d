// The kill switch's nftables table, one per user ("inet vyr_ks_<uid>"):
// traffic to the ranges that go through the tunnel is dropped unless it
// leaves through the tunnel's interface; the ranges and hosts routed around
// it, loopback, link-local and multicast keep flowing. IPv6 is dropped beside
// link-local and multicast (the tunnel carries none), and DNS may leave only
// through the tunnel.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tund {

struct KillSwitchRules {
    std::string tunnelInterface;  // empty: no interface is let through
    std::vector<std::string> through;
    std::vector<std::string> around;
    std::vector<std::string> aroundNames;  // looked up (IPv4) when installed
    bool blockIpv6 = false;
    bool blockDns = false;  // port 53 only through the tunnel's interface
    bool allowLan = true;   // unique-local IPv6 (fc00::/7) passes
};

std::string killSwitchTable(uid_t uid);
// The nft script that replaces the table in one transaction; entries that
// are not IPv4 ranges or addresses are left out.
std::string killSwitchScript(const std::string &table, const KillSwitchRules &rules);
// Each answers the error text, or empty.
std::string engageKillSwitch(uid_t uid, KillSwitchRules rules);
std::string releaseKillSwitch(uid_t uid);
bool killSwitchEngaged(uid_t uid);

}  // namespace tund
