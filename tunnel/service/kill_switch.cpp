/*
 * Builds nftables scripts as text and runs them through libnftables inside the process. Engaging
 * first turns host names into IPv4 addresses and adds them to the around list, then
 * killSwitchScript filters both lists and writes the table, and run loads it. Releasing and
 * checking go through run as well, and its empty answer means success throughout. No state is kept
 * here: the table in the kernel, named after the user id, is the only record.
 */
#include "kill_switch.h"

#include "rtnl.h"
#include "wg_tunnel.h"

#include <nftables/libnftables.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <initializer_list>
#include <memory>

namespace tund {

namespace {
std::string run(const std::string &commands)
{
    std::unique_ptr<nft_ctx, decltype(&nft_ctx_free)> ctx(nft_ctx_new(NFT_CTX_DEFAULT), nft_ctx_free);
    if (!ctx)
        return "nftables unavailable";
    // Without the two buffers libnftables would print to the service's own stdout and stderr, and
    // no error text could be read back.
    nft_ctx_buffer_output(ctx.get());
    nft_ctx_buffer_error(ctx.get());
    if (nft_run_cmd_from_buffer(ctx.get(), commands.c_str()) == 0)
        return {};
    std::string error = nft_ctx_get_error_buffer(ctx.get());
    if (const auto eol = error.find('\n'); eol != std::string::npos)
        error.resize(eol);
    if (error.find("Operation not permitted") != std::string::npos)
        return "隧道服务缺少网络管理权限（CAP_NET_ADMIN），无法设置拦截规则";
    return error.empty() ? "nftables refused the rules" : error;
}

std::string join(const std::vector<std::string> &items)
{
    std::string out;
    for (const auto &item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Only well-formed IPv4 ranges and addresses reach the script.
std::vector<std::string> ipv4Ranges(const std::vector<std::string> &items)
{
    std::vector<std::string> out;
    for (const auto &item : items) {
        const auto prefix = corvel::Prefix::parse(item);
        if (prefix && prefix->family == AF_INET)
            out.push_back(prefix->toString());
    }
    return out;
}

// Names that never resolve in public DNS are not asked for.
bool specialUse(std::string name)
{
    // "Printer.LOCAL" becomes "printer.local" and is skipped; "nas" is skipped for having no dot.
    for (char &c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const std::string suffix : {".test", ".example", ".invalid", ".localhost", ".local"}) {
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return name == "localhost" || name.find('.') == std::string::npos;
}

void addIpv4AddressesOf(const std::string &name, std::vector<std::string> &out)
{
    if (specialUse(name))
        return;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A name that does not resolve adds nothing and does not stop the others.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr, text, sizeof text);
        out.emplace_back(text);
    }
    freeaddrinfo(found);
}

}  // namespace

std::string killSwitchTable(uid_t uid) { return "vyr_ks_" + std::to_string(uid); }

std::string killSwitchScript(const std::string &table, const KillSwitchRules &rules)
{
    const auto through = ipv4Ranges(rules.through);
    const auto around = ipv4Ranges(rules.around);
    // The add makes sure the table exists, since deleting a missing one would fail the whole
    // script.
    std::string s = "add table inet " + table + "\ndelete table inet " + table + "\ntable inet " + table + " {\n";
    // An empty set is left out, and the rule naming it below goes under the same test: a rule that
    // refers to an undefined set would make nft refuse the script.
    if (!through.empty())
        s += "  set through { type ipv4_addr; flags interval; auto-merge; elements = { " + join(through) + " } }\n";
    if (!around.empty())
        s += "  set around { type ipv4_addr; flags interval; auto-merge; elements = { " + join(around) + " } }\n";
    // The machine's own traffic and what it forwards (containers, VMs, a
    // shared connection) obey the same rules.
    for (const char *hook : {"output", "forward"}) {
        s += std::string("  chain ") + hook + " {\n    type filter hook " + hook + " priority 0; policy accept;\n";
        s += "    oifname \"lo\" accept\n";
        if (validInterfaceName(rules.tunnelInterface))
            s += "    oifname \"" + rules.tunnelInterface + "\" accept\n";
        // Name look-ups never leave beside the tunnel, not even to the LAN.
        if (rules.blockDns)
            s += "    meta l4proto { tcp, udp } th dport 53 counter drop\n";
        if (!around.empty())
            s += "    ip daddr @around accept\n";
        s += "    ip daddr { 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255 } accept\n";
        if (!through.empty())
            s += "    ip daddr @through counter drop\n";
        if (rules.blockIpv6)
            s += std::string("    ip6 daddr { ::1, fe80::/10, ff00::/8") + (rules.allowLan ? ", fc00::/7" : "") +
                 " } accept\n    meta nfproto ipv6 counter drop\n";
        s += "  }\n";
    }
    s += "}\n";
    return s;
}

// Takes the rules by value because the looked-up addresses are added to them. They are fixed from
// then on: a host that moves is followed only by engaging again.
std::string engageKillSwitch(uid_t uid, KillSwitchRules rules)
{
    for (const auto &name : rules.aroundNames)
        addIpv4AddressesOf(name, rules.around);
    return run(killSwitchScript(killSwitchTable(uid), rules));
}

std::string releaseKillSwitch(uid_t uid)
{
    const std::string table = killSwitchTable(uid);
    return run("add table inet " + table + "\ndelete table inet " + table + "\n");
}

// The table with its output chain, as the kernel has it.
bool killSwitchEngaged(uid_t uid) { return run("list chain inet " + killSwitchTable(uid) + " output\n").empty(); }

}  // namespace tund
