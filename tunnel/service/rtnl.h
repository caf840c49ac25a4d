// Links, addresses and routes over rtnetlink (libmnl).
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct mnl_socket;

namespace corvel {

// Routes the service installs carry this protocol number.
constexpr unsigned char kRouteProtocol = 244;

struct Prefix {
    int family = 0;            // AF_INET or AF_INET6
    unsigned char addr[16]{};  // network byte order
    int length = 0;

    static std::optional<Prefix> parse(const std::string &text);  // "a.b.c.d[/n]" or "x::y[/n]"
    std::string toString() const;
};

// Where traffic to one destination goes.
struct Path {
    int family = AF_UNSPEC;
    int oif = 0;
    bool hasGateway = false;
    unsigned char gateway[16]{};
    bool local = false;  // delivered on this host (loopback, own address)
};

struct RouteSpec {
    Prefix dst;
    int oif = 0;  // 0: no device
    bool hasGateway = false;
    unsigned char gateway[16]{};
    bool unreachable = false;
};

class Rtnl {
public:
    Rtnl();
    ~Rtnl();
    Rtnl(const Rtnl &) = delete;
    Rtnl &operator=(const Rtnl &) = delete;

    bool ok() const { return m_socket != nullptr; }
    const std::string &error() const { return m_error; }

    int linkIndex(const std::string &name);  // 0 when absent
    bool deleteLink(int index);
    bool setLinkUp(int index, unsigned mtu);
    bool addAddress(int index, const Prefix &address);
    std::optional<Path> lookup(const Prefix &host);
    // The way to `host` by the main table's routes alone, leaving out those
    // on interface `skipOif` and those of route protocol `skipProtocol`: the
    // way out beside a tunnel whose routes would win a lookup. Multipath
    // routes are left out too.
    std::optional<Path> pathBeside(const Prefix &host, int skipOif, unsigned char skipProtocol);
    // Installs all routes in batches of messages; replaces existing equal keys.
    // Answers how many failed (each reason is kept in error()).
    size_t addRoutes(const std::vector<RouteSpec> &routes);
    // Removes these routes; answers how many failed (absent ones count).
    size_t deleteRoutes(const std::vector<RouteSpec> &routes);

private:
    bool transact(void *message, const char *what);
    ::mnl_socket *m_socket = nullptr;
    unsigned m_portId = 0;
    unsigned m_seq = 0;
    std::string m_error;
};

}  // namespace corvel
