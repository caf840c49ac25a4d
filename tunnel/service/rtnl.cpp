/*
 * Reads and changes the kernel's links, addresses and routes over one netlink socket. Single
 * changes go through transact, which waits for the acknowledgement; lookup and pathBeside gather
 * route replies in callbacks; addRoutes and deleteRoutes share sendBatch. These requests use the
 * same m_socket, m_portId and counter m_seq, by which answers are matched, so they must run one at
 * a time, each reading its answers before the next is sent, and they need the constructor to have
 * opened the socket. m_error keeps the latest failure's text and is not cleared by a success.
 */
#include "rtnl.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace corvel {

namespace {
int addrBytes(int family) { return family == AF_INET6 ? 16 : 4; }

std::string addrText(int family, const unsigned char *addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, addr, text, sizeof text);
    return text;
}
}  // namespace

// Reads an address or a range, with blanks around it allowed. Without a slash the length is the
// full 32 or 128, so a lone address becomes a host range; a longer length, or an address of
// neither family, gives nullopt.
std::optional<Prefix> Prefix::parse(const std::string &raw)
{
    std::string text = raw;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.erase(text.begin());
    Prefix p;
    std::string host = text;
    int length = -1;
    if (const auto slash = text.find('/'); slash != std::string::npos) {
        host = text.substr(0, slash);
        const std::string bits = text.substr(slash + 1);
        // At most three digits and nothing else, so stoi can neither throw nor meet a sign; 999
        // gets through here and is refused against `max`.
        if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        length = std::stoi(bits);
    }
    if (inet_pton(AF_INET, host.c_str(), p.addr) == 1)
        p.family = AF_INET;
    else if (inet_pton(AF_INET6, host.c_str(), p.addr) == 1)
        p.family = AF_INET6;
    else
        return std::nullopt;
    const int max = addrBytes(p.family) * 8;
    if (length > max)
        return std::nullopt;
    p.length = length < 0 ? max : length;
    // Host bits set ("10.1.2.3/8") are cleared, as the kernel would refuse them.
    for (int bit = p.length; bit < max; ++bit)
        p.addr[bit / 8] &= static_cast<unsigned char>(~(0x80 >> (bit % 8)));
    return p;
}

std::string Prefix::toString() const { return addrText(family, addr) + "/" + std::to_string(length); }

Rtnl::Rtnl()
{
    m_socket = mnl_socket_open(NETLINK_ROUTE);
    if (!m_socket) {
        m_error = std::string("netlink: ") + std::strerror(errno);
        return;
    }
    if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) {
        m_error = std::string("netlink bind: ") + std::strerror(errno);
        mnl_socket_close(m_socket);
        // A null m_socket tells the destructor that there is nothing left to close.
        m_socket = nullptr;
        return;
    }
    m_portId = mnl_socket_get_portid(m_socket);
    m_seq = static_cast<unsigned>(time(nullptr));
    // Failures of a large batch come back together.
    const int size = 4 << 20;
    // This option goes past the system's limit and needs CAP_NET_ADMIN; if it is refused, the
    // socket keeps its usual size.
    setsockopt(mnl_socket_get_fd(m_socket), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
}

Rtnl::~Rtnl()
{
    if (m_socket)
        mnl_socket_close(m_socket);
}

// Sends one finished request and waits until the kernel has accepted or refused it. The caller
// sets the type, the body and flags such as NLM_F_CREATE, which are kept; the number is given
// here.
bool Rtnl::transact(void *message, const char *what)
{
    auto *nlh = static_cast<nlmsghdr *>(message);
    nlh->nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
    nlh->nlmsg_seq = ++m_seq;
    if (mnl_socket_sendto(m_socket, nlh, nlh->nlmsg_len) < 0) {
        m_error = std::string(what) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    for (;;) {
        const ssize_t n = mnl_socket_recvfrom(m_socket, buf.data(), buf.size());
        if (n < 0) {
            m_error = std::string(what) + ": " + std::strerror(errno);
            return false;
        }
        // An acknowledgement gives MNL_CB_STOP, a refusal MNL_CB_ERROR with errno set from it. A
        // message with another sequence number also counts as an error, so no answer to an earlier
        // request may be left unread.
        const int r = mnl_cb_run(buf.data(), static_cast<size_t>(n), m_seq, m_portId, nullptr, nullptr);
        if (r == MNL_CB_ERROR) {
            m_error = std::string(what) + ": " + std::strerror(errno);
            return false;
        }
        if (r == MNL_CB_STOP)
            return true;
    }
}

int Rtnl::linkIndex(const std::string &name)
{
    // The index from the kernel's own table; 0 when there is no such link.
    return static_cast<int>(if_nametoindex(name.c_str()));
}

bool Rtnl::deleteLink(int index)
{
    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr *nlh = mnl_nlmsg_put_header(buf.data());
    nlh->nlmsg_type = RTM_DELLINK;
    auto *ifm = static_cast<ifinfomsg *>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifinfomsg)));
    ifm->ifi_index = index;
    return transact(nlh, "delete link");
}

// The order of the two requests matters: the address mode has to be set while the link is still
// down, as bringing it up is what makes the kernel create the link-local address. Only the second
// decides the result, so m_error may hold text from the first even when this returns true.
bool Rtnl::setLinkUp(int index, unsigned mtu)
{
    // An IPv4 tunnel: no IPv6 link-local address (one at random each time).
    {
        std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
        nlmsghdr *nlh = mnl_nlmsg_put_header(buf.data());
        nlh->nlmsg_type = RTM_NEWLINK;
        auto *ifm = static_cast<ifinfomsg *>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifinfomsg)));
        ifm->ifi_index = index;
        nlattr *spec = mnl_attr_nest_start(nlh, IFLA_AF_SPEC);
        nlattr *inet6 = mnl_attr_nest_start(nlh, AF_INET6);
        mnl_attr_put_u8(nlh, IFLA_INET6_ADDR_GEN_MODE, IN6_ADDR_GEN_MODE_NONE);
        mnl_attr_nest_end(nlh, inet6);
        mnl_attr_nest_end(nlh, spec);
        transact(nlh, "link address mode");  // without IPv6 in the kernel this fails harmlessly
    }
    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr *nlh = mnl_nlmsg_put_header(buf.data());
    nlh->nlmsg_type = RTM_NEWLINK;
    auto *ifm = static_cast<ifinfomsg *>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifinfomsg)));
    ifm->ifi_index = index;
    ifm->ifi_flags = IFF_UP;
    // The mask of flags to change: those outside it keep their state.
    ifm->ifi_change = IFF_UP;
    mnl_attr_put_u32(nlh, IFLA_MTU, mtu);
    return transact(nlh, "link up");
}

bool Rtnl::addAddress(int index, const Prefix &address)
{
    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr *nlh = mnl_nlmsg_put_header(buf.data());
    nlh->nlmsg_type = RTM_NEWADDR;
    nlh->nlmsg_flags = NLM_F_CREATE | NLM_F_REPLACE;
    auto *ifa = static_cast<ifaddrmsg *>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifaddrmsg)));
    ifa->ifa_family = static_cast<unsigned char>(address.family);
    ifa->ifa_prefixlen = static_cast<unsigned char>(address.length);
    ifa->ifa_index = static_cast<unsigned>(index);
    mnl_attr_put(nlh, IFA_LOCAL, static_cast<size_t>(addrBytes(address.family)), address.addr);
    // The same address twice: a different IFA_ADDRESS would name the far end of a point-to-point
    // link.
    mnl_attr_put(nlh, IFA_ADDRESS, static_cast<size_t>(addrBytes(address.family)), address.addr);
    return transact(nlh, "add address");
}

namespace {
struct LookupState {
    Path path;
    bool seen = false;
};

int lookupAttr(const nlattr *attr, void *data)
{
    auto *state = static_cast<LookupState *>(data);
    switch (mnl_attr_get_type(attr)) {
    case RTA_OIF: state->path.oif = static_cast<int>(mnl_attr_get_u32(attr)); break;
    case RTA_GATEWAY:
        // A payload longer than the field is ignored, which keeps the copy inside it; the path
        // then counts as having no gateway.
        if (mnl_attr_get_payload_len(attr) <= sizeof state->path.gateway) {
            std::memcpy(state->path.gateway, mnl_attr_get_payload(attr), mnl_attr_get_payload_len(attr));
            state->path.hasGateway = true;
        }
        break;
    default: break;
    }
    return MNL_CB_OK;
}

int lookupReply(const nlmsghdr *nlh, void *data)
{
    auto *state = static_cast<LookupState *>(data);
    const auto *rtm = static_cast<const rtmsg *>(mnl_nlmsg_get_payload(nlh));
    state->path.family = rtm->rtm_family;
    state->path.local = rtm->rtm_type == RTN_LOCAL;
    state->seen = true;
    mnl_attr_parse(nlh, sizeof(rtmsg), lookupAttr, state);
    return MNL_CB_OK;
}
}  // namespace

std::optional<Path> Rtnl::lookup(const Prefix &host)
{
    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr *nlh = mnl_nlmsg_put_header(buf.data());
    nlh->nlmsg_type = RTM_GETROUTE;
    nlh->nlmsg_flags = NLM_F_REQUEST;
    nlh->nlmsg_seq = ++m_seq;
    auto *rtm = static_cast<rtmsg *>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
    rtm->rtm_family = static_cast<unsigned char>(host.family);
    rtm->rtm_dst_len = static_cast<unsigned char>(addrBytes(host.family) * 8);
    mnl_attr_put(nlh, RTA_DST, static_cast<size_t>(addrBytes(host.family)), host.addr);
    if (mnl_socket_sendto(m_socket, nlh, nlh->nlmsg_len) < 0) {
        m_error = std::string("route lookup: ") + std::strerror(errno);
        return std::nullopt;
    }
    LookupState state;
    const ssize_t n = mnl_socket_recvfrom(m_socket, buf.data(), buf.size());
    if (n < 0 || mnl_cb_run(buf.data(), static_cast<size_t>(n), m_seq, m_portId, lookupReply, &state) < 0 ||
        !state.seen) {
        m_error = "no route to " + host.toString() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return state.path;
}

namespace {
// What one dump looks for and the best route so far, kept across its messages. bestLength starts
// at -1 so that even a default route, of length 0, beats it.
struct DumpState {
    Prefix host;
    int skipOif = 0;
    unsigned char skipProtocol = 0;
    int bestLength = -1;
    uint32_t bestMetric = 0;
    std::optional<Path> best;
};

// Pointers into the receive buffer, good only while dumpReply handles that message; null means the
// attribute was absent.
struct RouteAttrs {
    const nlattr *dst = nullptr, *oif = nullptr, *gateway = nullptr, *table = nullptr, *priority = nullptr,
                 *multipath = nullptr;
};

int routeAttr(const nlattr *attr, void *data)
{
    auto *a = static_cast<RouteAttrs *>(data);
    switch (mnl_attr_get_type(attr)) {
    case RTA_DST: a->dst = attr; break;
    case RTA_OIF: a->oif = attr; break;
    case RTA_GATEWAY: a->gateway = attr; break;
    case RTA_TABLE: a->table = attr; break;
    case RTA_PRIORITY: a->priority = attr; break;
    case RTA_MULTIPATH: a->multipath = attr; break;
    default: break;
    }
    return MNL_CB_OK;
}

// Whether the first `length` bits of a and b agree.
bool samePrefix(const unsigned char *a, const unsigned char *b, int length)
{
    const int whole = length / 8;
    if (std::memcmp(a, b, static_cast<size_t>(whole)) != 0)
        return false;
    const int rest = length % 8;
    if (rest == 0)
        return true;
    const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

// Weighs one route of the dump for pathBeside: drops those that cannot serve, then keeps the
// longest matching prefix and, among equals, the lowest metric. Dropped routes return MNL_CB_OK
// too, so that the run goes on to the next message.
int dumpReply(const nlmsghdr *nlh, void *data)
{
    auto *state = static_cast<DumpState *>(data);
    const auto *rtm = static_cast<const rtmsg *>(mnl_nlmsg_get_payload(nlh));
    RouteAttrs a;
    mnl_attr_parse(nlh, sizeof(rtmsg), routeAttr, &a);
    // rtm_table has only eight bits; RTA_TABLE, when present, carries the full number.
    const uint32_t table = a.table ? mnl_attr_get_u32(a.table) : rtm->rtm_table;
    const int bytes = addrBytes(state->host.family);
    // Routes with several next hops are passed over, as their links stand inside RTA_MULTIPATH
    // rather than in one RTA_OIF. The check of rtm_dst_len keeps samePrefix within the address.
    if (rtm->rtm_family != state->host.family || table != RT_TABLE_MAIN || rtm->rtm_type != RTN_UNICAST ||
        rtm->rtm_protocol == state->skipProtocol || a.multipath || !a.oif ||
        static_cast<int>(mnl_attr_get_u32(a.oif)) == state->skipOif || rtm->rtm_dst_len > bytes * 8)
        return MNL_CB_OK;
    if (a.dst && (mnl_attr_get_payload_len(a.dst) != static_cast<unsigned>(bytes) ||
                  !samePrefix(static_cast<const unsigned char *>(mnl_attr_get_payload(a.dst)), state->host.addr,
                              rtm->rtm_dst_len)))
        return MNL_CB_OK;
    // A default route comes without RTA_DST and so matches every address with length 0.
    const int length = a.dst ? rtm->rtm_dst_len : 0;
    const uint32_t metric = a.priority ? mnl_attr_get_u32(a.priority) : 0;
    if (length < state->bestLength || (length == state->bestLength && metric >= state->bestMetric))
        return MNL_CB_OK;
    Path path;
    path.family = rtm->rtm_family;
    path.oif = static_cast<int>(mnl_attr_get_u32(a.oif));
    if (a.gateway && mnl_attr_get_payload_len(a.gateway) <= sizeof path.gateway) {
        std::memcpy(path.gateway, mnl_attr_get_payload(a.gateway), mnl_attr_get_payload_len(a.gateway));
        path.hasGateway = true;
    }
    state->best = path;
    state->bestLength = length;
    state->bestMetric = metric;
    return MNL_CB_OK;
}
}  // namespace

// Finds the way to `host` as if the link skipOif and the routes marked skipProtocol were not
// there. lookup cannot leave routes out, so the family's routes are dumped and dumpReply makes the
// choice itself, from the main table alone; policy rules play no part.
std::optional<Path> Rtnl::pathBeside(const Prefix &host, int skipOif, unsigned char skipProtocol)
{
    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr *nlh = mnl_nlmsg_put_header(buf.data());
    nlh->nlmsg_type = RTM_GETROUTE;
    nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    nlh->nlmsg_seq = ++m_seq;
    auto *rtm = static_cast<rtmsg *>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
    rtm->rtm_family = static_cast<unsigned char>(host.family);
    if (mnl_socket_sendto(m_socket, nlh, nlh->nlmsg_len) < 0) {
        m_error = std::string("route dump: ") + std::strerror(errno);
        return std::nullopt;
    }
    DumpState state;
    state.host = host;
    state.skipOif = skipOif;
    state.skipProtocol = skipProtocol;
    // A dump can span several datagrams; MNL_CB_STOP comes with its closing message, so stopping
    // there leaves nothing unread for the next request.
    for (;;) {
        const ssize_t n = mnl_socket_recvfrom(m_socket, buf.data(), buf.size());
        if (n < 0) {
            m_error = std::string("route dump: ") + std::strerror(errno);
            return std::nullopt;
        }
        const int r = mnl_cb_run(buf.data(), static_cast<size_t>(n), m_seq, m_portId, dumpReply, &state);
        if (r == MNL_CB_STOP)
            break;
        if (r < 0) {
            m_error = std::string("route dump: ") + std::strerror(errno);
            return std::nullopt;
        }
    }
    if (!state.best)
        m_error = "no way to " + host.toString() + " beside the tunnel";
    return state.best;
}

namespace {
// Fills in one route message for sendBatch, which numbers it. The flags are assigned, not added
// to, so further ones have to be set after this call.
void putRoute(nlmsghdr *nlh, const RouteSpec &r, bool add)
{
    nlh->nlmsg_type = add ? RTM_NEWROUTE : RTM_DELROUTE;
    nlh->nlmsg_flags = NLM_F_REQUEST | (add ? NLM_F_CREATE | NLM_F_REPLACE : 0);
    auto *rtm = static_cast<rtmsg *>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
    rtm->rtm_family = static_cast<unsigned char>(r.dst.family);
    rtm->rtm_dst_len = static_cast<unsigned char>(r.dst.length);
    rtm->rtm_table = RT_TABLE_MAIN;
    // Sets these routes apart from others in the table. A delete carries the mark too, and the
    // kernel then leaves routes of another protocol alone.
    rtm->rtm_protocol = kRouteProtocol;
    rtm->rtm_scope = (r.unreachable || r.hasGateway) ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    rtm->rtm_type = r.unreachable ? RTN_UNREACHABLE : RTN_UNICAST;
    mnl_attr_put(nlh, RTA_DST, static_cast<size_t>(addrBytes(r.dst.family)), r.dst.addr);
    if (r.oif > 0)
        mnl_attr_put_u32(nlh, RTA_OIF, static_cast<uint32_t>(r.oif));
    if (r.hasGateway)
        mnl_attr_put(nlh, RTA_GATEWAY, static_cast<size_t>(addrBytes(r.dst.family)), r.gateway);
}

// Sends the routes in as few writes as fit a buffer; only failures answer,
// and the last message of the whole batch asks for an acknowledgement so the
// reader knows where the answers end.
size_t sendBatch(mnl_socket *socket, unsigned portId, unsigned &seq, const std::vector<RouteSpec> &routes, bool add,
                 std::string &error)
{
    // No message would mean no acknowledgement, and the receive below would wait for ever.
    if (routes.empty())
        return 0;
    constexpr size_t kBatch = size_t(64) * 1024;  // below the socket's send buffer
    // The room past the limit takes the message that overflows it, as the batch notices that only
    // once the message is written.
    std::vector<char> buf(kBatch + MNL_SOCKET_BUFFER_SIZE);
    mnl_nlmsg_batch *batch = mnl_nlmsg_batch_start(buf.data(), kBatch);
    // Numbers run on from here, so an answer leads back to its route: with `first` 101, number 103
    // is routes[2].
    const unsigned first = seq + 1;
    size_t failed = 0;
    auto flush = [&] {
        if (mnl_nlmsg_batch_size(batch) == 0)
            return;
        if (mnl_socket_sendto(socket, mnl_nlmsg_batch_head(batch), mnl_nlmsg_batch_size(batch)) < 0) {
            error = std::string("route batch: ") + std::strerror(errno);
            failed = routes.size();
        }
        mnl_nlmsg_batch_reset(batch);
    };
    for (size_t i = 0; i < routes.size(); ++i) {
        nlmsghdr *nlh = mnl_nlmsg_put_header(mnl_nlmsg_batch_current(batch));
        putRoute(nlh, routes[i], add);
        nlh->nlmsg_seq = ++seq;
        if (i + 1 == routes.size())
            nlh->nlmsg_flags |= NLM_F_ACK;
        // False means this message went over the limit. flush then sends those before it, and the
        // reset moves it to the front of the emptied batch, to go out with a later flush.
        if (!mnl_nlmsg_batch_next(batch))
            flush();
    }
    flush();
    mnl_nlmsg_batch_stop(batch);
    if (failed)
        return failed;
    std::vector<char> in(MNL_SOCKET_BUFFER_SIZE);
    for (;;) {
        const ssize_t n = mnl_socket_recvfrom(socket, in.data(), in.size());
        if (n < 0) {
            error = std::string("route batch answer: ") + std::strerror(errno);
            return failed + 1;
        }
        bool done = false;
        int remaining = static_cast<int>(n);
        for (auto *nlh = reinterpret_cast<const nlmsghdr *>(in.data()); mnl_nlmsg_ok(nlh, remaining);
             nlh = mnl_nlmsg_next(nlh, &remaining)) {
            if (nlh->nlmsg_pid != portId || nlh->nlmsg_seq < first || nlh->nlmsg_type != NLMSG_ERROR)
                continue;
            const auto *err = static_cast<const nlmsgerr *>(mnl_nlmsg_get_payload(nlh));
            // 0 is the acknowledgement. Each failure is counted, but `error` keeps only the text
            // of the last one.
            if (err->error != 0) {
                ++failed;
                const size_t index = nlh->nlmsg_seq - first;
                error = std::string(add ? "add route " : "delete route ") +
                        (index < routes.size() ? routes[index].dst.toString() : std::string("?")) + ": " +
                        std::strerror(-err->error);
            }
            // The last message is answered under this number whether it succeeds or fails, so a
            // refused last route ends the loop too.
            if (nlh->nlmsg_seq == seq)
                done = true;
        }
        if (done)
            return failed;
    }
}
}  // namespace

// Gives 0 when all routes went in, else a count of failures. One refused route does not stop the
// others.
size_t Rtnl::addRoutes(const std::vector<RouteSpec> &routes)
{
    return sendBatch(m_socket, m_portId, m_seq, routes, true, m_error);
}

size_t Rtnl::deleteRoutes(const std::vector<RouteSpec> &routes)
{
    return sendBatch(m_socket, m_portId, m_seq, routes, false, m_error);
}

}  // namespace corvel
