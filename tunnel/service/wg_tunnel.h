// One WireGuard tunnel of the service: wireguard-go as a child, its link,
// address and routes over netlink, DNS through systemd-resolved. What it
// leaves in the system is written to a record file first, so that a later
// run of the service removes exactly that after a crash.
#pragma once

#include "rtnl.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tund {

struct TunnelConfig {
    std::string name;
    unsigned char privateKey[32]{};
    unsigned char peerKey[32]{};
    corvel::Prefix endpoint;
    int endpointPort = 0;
    std::vector<std::string> allowedIps;
    std::vector<std::string> dns;
};

// 1 to 15 letters, digits, '-', '_' or '.', not "." or "..".
bool validInterfaceName(const std::string &name);

// Init's answer for a document: empty when it can be used.
std::string parseTunnelConfig(const std::string &text, TunnelConfig &config);

class WgTunnel {
public:
    // type "log" (value: a line) or "status" (value: 200 once the line answered).
    using Emit = std::function<void(const char *type, const nlohmann::json &value)>;

    // `recordPath`: where what this tunnel installs is written.
    WgTunnel(Emit emit, std::string recordPath);
    ~WgTunnel();
    WgTunnel(const WgTunnel &) = delete;
    WgTunnel &operator=(const WgTunnel &) = delete;

    std::string init(const std::string &configText);
    // Blocks for the life of the tunnel; returns after close().
    void start();
    // Stops the tunnel, makes start() return and removes what it installed.
    void close();
    std::string setRoutes(const std::string &routesText);
    // The network under the tunnel changed: the routes that go around the
    // tunnel (the endpoint's among them) move to the way out there is now.
    // Empty text when they are on it (moved or already there), else why not.
    std::string repin();
    nlohmann::json stats();
    // The link's name in the configuration Init accepted, else empty.
    std::string configuredName();

    // Removes what the record at `recordPath` lists (a run that ended without
    // its close); answers what was done, for the log.
    static std::string removeRecorded(const std::string &recordPath);

private:
    struct Session {
        pid_t daemon = -1;
        int ifindex = 0;
        std::string name;
        std::optional<corvel::Path> outside;
        bool dnsSet = false;         // through systemd-resolved
        bool resolvConfSet = false;  // through the resolver file
        std::string dns;             // how DNS goes, for the figures
        size_t routesThrough = 0;
        size_t routesAround = 0;
        std::vector<corvel::RouteSpec> kept;  // routes that outlive the link
    };
    void log(const std::string &text);
    std::string bringUp(const TunnelConfig &config, const char *daemon, std::unique_lock<std::mutex> &lock);
    void teardown();
    void writeRecord();

    Emit m_emit;
    std::string m_recordPath;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::optional<TunnelConfig> m_config;
    bool m_armed = false;
    bool m_stop = false;
    bool m_running = false;
    Session m_session;
};

}  // namespace tund
