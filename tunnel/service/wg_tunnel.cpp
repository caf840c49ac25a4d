/*
 * Runs one WireGuard tunnel through a wireguard-go child process. A JSON config is checked and
 * armed by init; start creates the interface, sets address and peer, then loops until close, while
 * setRoutes, repin and stats work on the live session. One mutex guards config and session, and
 * start lets go of it just while waiting on the condition variable, which is when the other calls
 * get in. Interface, index and the routes that outlive the link go into a record file, from which
 * removeRecorded undoes a run that ended without teardown.
 */
#include "wg_tunnel.h"

#include "inside_address.h"
#include "resolv_conf.h"
#include "resolved.h"
#include "uapi.h"

#include <sodium.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace tund {

using Json = nlohmann::json;
using corvel::Path;
using corvel::Prefix;
using corvel::RouteSpec;
using corvel::Rtnl;

namespace {

constexpr unsigned kMtu = 1420;
constexpr int kKeepaliveSeconds = 25;
constexpr const char *kResolvConf = "/etc/resolv.conf";

// Beside the record: what the resolver file held before the tunnel's servers.
std::string savedResolverPath(const std::string &recordPath)
{
    // A record at "/a/b" gives "/a/resolv.conf.saved", one at "/b" gives "/resolv.conf.saved", and
    // a bare "b" means the current folder. Saving and restoring find the same file as long as both
    // are given the same record path.
    const auto slash = recordPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : recordPath.substr(0, slash)) + "/resolv.conf.saved";
}
constexpr const char *kDaemonPaths[] = {"/usr/bin/wireguard-go", "/usr/local/bin/wireguard-go"};

// 32 bytes make 43 Base64 digits and one '=', hence 44 characters. The decoded length is checked
// as well, since 44 characters ending in "==" hold just 31 bytes. `out` may have been written to
// even when the answer is false.
bool decodeKey(const Json &doc, const char *key, unsigned char out[32])
{
    if (!doc.contains(key) || !doc[key].is_string())
        return false;
    const std::string text = doc[key].get<std::string>();
    size_t length = 0;
    return text.size() == 44 &&
           sodium_base642bin(out, 32, text.data(), text.size(), nullptr, &length, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           length == 32;
}

// Names the DNS must never be asked for: special-use domains (RFC 6761).
bool specialUseName(const std::string &host)
{
    std::string lower;
    for (const char c : host)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    while (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    for (const char *suffix : {"test", "invalid", "localhost", "example", "local"}) {
        const std::string s = suffix;
        // Matches the bare suffix or the suffix as a whole last label. "Printer.LOCAL." has become
        // "printer.local" by now and is caught, while "mylocal" is not, because the dot is part of
        // the comparison.
        if (lower == s ||
            (lower.size() > s.size() && lower.compare(lower.size() - s.size() - 1, std::string::npos, "." + s) == 0))
            return true;
    }
    return false;
}

// A literal address is answered without a lookup; a name gives its IPv4 and IPv6 addresses as /32
// and /128 prefixes in the resolver's order. `error` is written when a name is refused or its
// lookup fails, and is otherwise left as it was. The lookup can block, and both init and setRoutes
// reach it with the lock held.
std::vector<Prefix> resolveHost(const std::string &host, std::string &error)
{
    std::vector<Prefix> out;
    if (auto literal = Prefix::parse(host)) {
        out.push_back(*literal);
        return out;
    }
    if (specialUseName(host)) {
        error = "special-use name not looked up: " + host;
        return out;
    }
    addrinfo hints{};
    // Without a socket type getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *list = nullptr;
    if (const int r = getaddrinfo(host.c_str(), nullptr, &hints, &list); r != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(r);
        return out;
    }
    for (addrinfo *a = list; a; a = a->ai_next) {
        Prefix p;
        p.family = a->ai_family;
        if (a->ai_family == AF_INET) {
            std::memcpy(p.addr, &reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr, 4);
            p.length = 32;
        } else if (a->ai_family == AF_INET6) {
            std::memcpy(p.addr, &reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_addr, 16);
            p.length = 128;
        } else {
            continue;
        }
        out.push_back(p);
    }
    freeaddrinfo(list);
    return out;
}

// The first executable path in the list wins. init asks so that a missing program is reported
// early, and start asks again because it may have gone since.
const char *daemonPath()
{
    for (const char *path : kDaemonPaths) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return nullptr;
}

// Asks with SIGTERM, looks up to 100 times 10 ms apart (about a second), then uses SIGKILL, which
// cannot be caught. waitpid also reaps the child, so no zombie stays behind. Zero and negative
// pids must be turned away first: kill would take them for a process group or for all processes.
void stopDaemon(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// waitpid with WNOHANG answers 0 while the child runs. Once it has exited, this very call reaps it
// and the pid may be given to another process, so callers set m_session.daemon to -1 after a false
// answer and stopDaemon has nothing to signal.
bool daemonAlive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

pid_t spawnDaemon(const char *path, const std::string &name)
{
    // Everything the child uses is made before fork: only system calls follow.
    char arg0[] = "wireguard-go";
    char arg1[] = "-f";
    // execve wants writable, NUL-terminated strings, so the name is copied into a buffer of its
    // own.
    std::vector<char> arg2(name.begin(), name.end());
    arg2.push_back('\0');
    char *argv[] = {arg0, arg1, arg2.data(), nullptr};
    char env0[] = "WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1";
    char env1[] = "LOG_LEVEL=error";
    char *envp[] = {env0, env1, nullptr};
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The death signal is tied to the thread that forked, not to the whole process; it suits
    // start, which stays on that thread until close. If the parent ended before this call took
    // effect no signal would come, so the next check looks for an orphan already handed to process
    // 1.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        _exit(127);  // the service went before the daemon began
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    execve(path, argv, envp);
    _exit(127);
}

// Answers 0 both when no handshake has happened and when the daemon gave no reply, so the waiting
// loop in start simply asks again. The config has a single peer, hence a single value to find.
long long lastHandshake(const std::string &name)
{
    const auto reply = corvel::uapiCall(corvel::uapiSocketPath(name), "get=1\n");
    const auto it = reply.find("last_handshake_time_sec");
    return it == reply.end() ? 0 : std::atoll(it->second.c_str());
}

// The inverse of routeFromJson. "gateway" is written just for routes that have one, and its
// presence is what sets hasGateway on the way back. Its address family is not stored, as it is the
// destination's.
Json routeToJson(const RouteSpec &r)
{
    Json j{{"dst", r.dst.toString()}, {"oif", r.oif}, {"unreachable", r.unreachable}};
    if (r.hasGateway) {
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(r.dst.family, r.gateway, text, sizeof text);
        j["gateway"] = text;
    }
    return j;
}

std::optional<RouteSpec> routeFromJson(const Json &j)
{
    if (!j.is_object() || !j.contains("dst") || !j["dst"].is_string())
        return std::nullopt;
    const auto dst = Prefix::parse(j["dst"].get<std::string>());
    if (!dst)
        return std::nullopt;
    RouteSpec r;
    r.dst = *dst;
    r.oif = j.value("oif", 0);
    r.unreachable = j.value("unreachable", false);
    if (j.contains("gateway") && j["gateway"].is_string()) {
        // A gateway that does not parse in the destination's family drops the whole route; without
        // it the route would no longer be the one that was installed.
        if (inet_pton(r.dst.family, j["gateway"].get<std::string>().c_str(), r.gateway) != 1)
            return std::nullopt;
        r.hasGateway = true;
    }
    return r;
}

}  // namespace

// The kernel's limit is 16 bytes with the closing NUL, hence 15 characters. The name also becomes
// part of the daemon's socket path, so '/' is not among the allowed characters.
bool validInterfaceName(const std::string &name)
{
    if (name.empty() || name.size() > 15)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return name != "." && name != "..";
}

// Answers an empty string on success, else the reason. Fields are filled as they are checked, so
// `config` can be half filled after an error; init therefore parses into a local and copies it
// once all is well.
std::string parseTunnelConfig(const std::string &text, TunnelConfig &config)
{
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the next check.
    const Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object())
        return "invalid config: not a JSON object";
    // Falling back to a null Json lets a missing key and a value of the wrong type both end as an
    // empty string instead of an exception. The other text fields below are read the same way.
    const std::string action =
        doc.value("action", Json()).is_string() ? doc["action"].get<std::string>() : std::string();
    if (action == "xray")
        return "xray 线路在此平台不可用，请选择其他线路";
    if (action != "wg")
        return R"(invalid config: "action" must be "wg", not ")" + action + "\"";
    config.name = doc.value("name", Json()).is_string() ? doc["name"].get<std::string>() : std::string();
    if (!validInterfaceName(config.name))
        return "invalid config: \"name\" must be 1 to 15 letters, digits, '-', '_' or '.'";
    if (!decodeKey(doc, "client_private_key", config.privateKey))
        return "invalid config: \"client_private_key\" is not a 32-byte key in Base64";
    if (!decodeKey(doc, "endpoint_public_key", config.peerKey))
        return "invalid config: \"endpoint_public_key\" is not a 32-byte key in Base64";
    const std::string endpoint =
        doc.value("endpoint", Json()).is_string() ? doc["endpoint"].get<std::string>() : std::string();
    if (endpoint.empty())
        return "invalid config: no \"endpoint\"";
    // The last colon marks the port, since an IPv6 host has colons of its own:
    // "[2001:db8::1]:51820" splits into "[2001:db8::1]" and "51820", and the brackets are then
    // taken off.
    const auto colon = endpoint.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : endpoint.substr(0, colon);
    const std::string port = colon == std::string::npos ? std::string() : endpoint.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The length and digit tests stand before std::stoi, which would throw on text without digits
    // or on a number too large for int. Five digits fit, and "99999" then fails the range test.
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535)
        return R"(invalid config: "endpoint" must be host:port, not ")" + endpoint + "\"";
    config.endpointPort = std::stoi(port);
    std::string error;
    const std::vector<Prefix> addresses = resolveHost(host, error);
    if (addresses.empty())
        return "invalid config: \"endpoint\": " + error;
    // One address is kept from the lookup, and the session uses it from here on: for the peer, for
    // the pinned route and, by its family, for whether setRoutes blocks IPv6.
    config.endpoint = addresses.front();
    const std::string allow =
        doc.value("allow_ip", Json()).is_string() ? doc["allow_ip"].get<std::string>() : std::string();
    config.allowedIps.clear();
    size_t pos = 0;
    while (pos <= allow.size() && !allow.empty()) {
        const size_t comma = allow.find(',', pos);
        const std::string item = allow.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const auto prefix = Prefix::parse(item);
        if (!prefix)
            return R"(invalid config: "allow_ip" entry ")" + item + R"(" is not an address range)";
        config.allowedIps.push_back(prefix->toString());
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    if (config.allowedIps.empty())
        config.allowedIps = {"0.0.0.0/0"};
    config.dns.clear();
    if (doc.contains("dns")) {
        if (!doc["dns"].is_array())
            return "invalid config: \"dns\" must be a list of addresses";
        for (const auto &server : doc["dns"]) {
            // Prefix::parse takes a length too, so a '/' has to be ruled out separately: a server
            // is one address, not a range.
            if (!server.is_string() || !Prefix::parse(server.get<std::string>()) ||
                server.get<std::string>().find('/') != std::string::npos)
                return "invalid config: \"dns\" entry " + server.dump() + " is not an address";
            config.dns.push_back(server.get<std::string>());
        }
    }
    const std::string local =
        doc.value("local_addr", Json()).is_string() ? doc["local_addr"].get<std::string>() : std::string();
    const auto localColon = local.rfind(':');
    const std::string localPort = localColon == std::string::npos ? std::string() : local.substr(localColon + 1);
    if (localPort.empty() || localPort.size() > 5 || localPort.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(localPort) < 1 || std::stoi(localPort) > 65535)
        return R"(invalid config: "local_addr" must be ":port")";
    return std::string();
}

WgTunnel::WgTunnel(Emit emit, std::string recordPath) : m_emit(std::move(emit)), m_recordPath(std::move(recordPath)) {}

WgTunnel::~WgTunnel() { close(); }

// Callers hold m_lock, which is not recursive, so the emit callback must not call back into a
// locking method of this object on the same thread.
void WgTunnel::log(const std::string &text)
{
    fprintf(stderr, "tunnel: %s\n", text.c_str());
    if (m_emit)
        m_emit("log", "tunnel: " + text);
}

// The new text goes to a temporary file, and rename then replaces the old record in one step. The
// inner block matters: leaving it closes the stream, so buffered text reaches the file before the
// rename.
void WgTunnel::writeRecord()
{
    Json record{{"interface", m_session.name},
                {"ifindex", m_session.ifindex},
                {"dns", m_session.dnsSet},
                {"routes", Json::array()}};
    for (const RouteSpec &r : m_session.kept)
        record["routes"].push_back(routeToJson(r));
    const std::string tmp = m_recordPath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << record.dump();
        if (!out)
            return;
    }
    std::rename(tmp.c_str(), m_recordPath.c_str());
}

std::string WgTunnel::removeRecorded(const std::string &recordPath)
{
    // The resolver file is restored first and without regard to the record, because its saved copy
    // is a file of its own and may be there when the record is not.
    std::string resolver = resolvConfRestore(kResolvConf, savedResolverPath(recordPath));
    if (!resolver.empty())
        resolver += "; ";
    std::ifstream in(recordPath);
    if (!in)
        return resolver;
    std::stringstream text;
    text << in.rdbuf();
    const Json record = Json::parse(text.str(), nullptr, false);
    // Removed before it is acted on, so a record that cannot be parsed or fully undone is not
    // tried again at the next call.
    std::remove(recordPath.c_str());
    if (!record.is_object())
        return resolver + "dropped an unreadable record";
    Rtnl nl;
    if (!nl.ok())
        return resolver + nl.error();
    std::string done;
    const std::string name = record.value("interface", std::string());
    // Name and index must both match. An interface made later under the same name has another
    // index and is left alone; index > 0 keeps an absent interface (0) from matching a record
    // without "ifindex" (also 0).
    if (const int index = name.empty() ? 0 : nl.linkIndex(name); index > 0 && index == record.value("ifindex", 0)) {
        if (record.value("dns", false))
            corvel::resolvedRevertLink(index);
        if (nl.deleteLink(index))
            done += "removed the interface " + name + "; ";
    }
    std::vector<RouteSpec> routes;
    if (record.contains("routes") && record["routes"].is_array()) {
        for (const Json &r : record["routes"]) {
            if (auto spec = routeFromJson(r))
                routes.push_back(*spec);
        }
    }
    // Absent routes count as failed, so with three recorded routes of which one is already gone
    // the text reads "removed 2 of 3".
    const size_t failed = nl.deleteRoutes(routes);
    done += "removed " + std::to_string(routes.size() - failed) + " of " + std::to_string(routes.size()) +
            " recorded routes";
    return resolver + done;
}

// Only checks and arms; start does the work. The config is stored after the last check has passed,
// so a refused call leaves an earlier config and its arming as they were.
std::string WgTunnel::init(const std::string &configText)
{
    std::lock_guard<std::mutex> lock(m_lock);
    TunnelConfig parsed;
    if (std::string error = parseTunnelConfig(configText, parsed); !error.empty())
        return error;
    if (sodium_init() < 0)
        return "libsodium failed to initialise";
    if (!daemonPath())
        return "未找到 wireguard-go，请安装：sudo apt install wireguard-go";
    if (m_running || m_session.daemon > 0)
        return "the tunnel is already running";
    m_config = parsed;
    m_armed = true;
    return {};
}

namespace {
// How long to wait before asking wireguard-go again: short steps at first,
// since the usual wait is a few milliseconds.
std::chrono::milliseconds pollStep(std::chrono::steady_clock::duration waited)
{
    return waited < std::chrono::milliseconds(200) ? std::chrono::milliseconds(1) : std::chrono::milliseconds(10);
}

// Empty when wireguard-go took a "set" (errno 0), else why not.
std::string refusal(const std::multimap<std::string, std::string> &reply, const char *what)
{
    const auto err = reply.find("errno");
    if (err != reply.end() && err->second == "0")
        return {};
    // The "?" stands for a reply without an errno line, including the empty map of a socket that
    // could not be reached.
    return std::string("wireguard-go refused ") + what + " (errno " + (err == reply.end() ? "?" : err->second) + ")";
}

std::string endpointText(const TunnelConfig &config)
{
    char host[INET6_ADDRSTRLEN] = {};
    inet_ntop(config.endpoint.family, config.endpoint.addr, host, sizeof host);
    return config.endpoint.family == AF_INET6 ? "[" + std::string(host) + "]:" + std::to_string(config.endpointPort)
                                              : std::string(host) + ":" + std::to_string(config.endpointPort);
}
}  // namespace

// Called with the lock held and gives it up while polling, so close may run teardown in the
// middle. On failure it answers the reason and undoes nothing itself: start calls teardown, unless
// close has already done so.
std::string WgTunnel::bringUp(const TunnelConfig &config, const char *daemon, std::unique_lock<std::mutex> &lock)
{
    Rtnl nl;
    if (!nl.ok())
        return nl.error();
    if (nl.linkIndex(config.name) > 0)
        return "an interface named " + config.name + " exists already";
    // wireguard-go's socket folder: root's only, whoever made it first.
    mkdir("/run/wireguard", 0700);
    struct stat folder {};
    // lstat does not follow links, so a symbolic link in this place is refused. A folder with
    // another owner or with rights for group or others is first given to root with mode 0700, and
    // is refused if that fails. This check also covers a failed mkdir.
    if (lstat("/run/wireguard", &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        ((folder.st_uid != 0 || (folder.st_mode & 077)) &&
         (chown("/run/wireguard", 0, 0) != 0 || chmod("/run/wireguard", 0700) != 0)))
        return "/run/wireguard is not a folder that only root may use";
    // The way to the endpoint before the tunnel exists; it stays pinned there.
    m_session.outside = nl.lookup(config.endpoint);
    m_session.name = config.name;
    m_session.daemon = spawnDaemon(daemon, config.name);
    if (m_session.daemon < 0)
        return std::string("cannot start wireguard-go: ") + std::strerror(errno);
    const std::string socketPath = corvel::uapiSocketPath(config.name);
    const auto spawned = std::chrono::steady_clock::now();
    while (!m_stop && std::chrono::steady_clock::now() - spawned < std::chrono::seconds(3)) {
        if (!daemonAlive(m_session.daemon)) {
            m_session.daemon = -1;
            return "wireguard-go exited while creating " + config.name;
        }
        // The socket file exists a moment before it accepts: wait for an answer.
        m_session.ifindex = nl.linkIndex(config.name);
        if (m_session.ifindex > 0 && corvel::uapiCall(socketPath, "get=1\n").count("errno") > 0)
            break;
        m_cv.wait_for(lock, pollStep(std::chrono::steady_clock::now() - spawned));
    }
    // close has emptied m_session during the wait, so nothing of it may be used or recorded from
    // here.
    if (m_stop)
        return "closed";
    // If the interface exists but the daemon gave no answer within the 3 s, the code goes on, and
    // the "set" below reports the missing reply.
    if (m_session.ifindex <= 0)
        return "wireguard-go did not create " + config.name;
    // Recorded as soon as the interface is known, so a run that breaks off during the next steps
    // can still be undone.
    writeRecord();

    unsigned char publicKey[32];
    // The inside address is not in the config but comes from the key: private key to public key,
    // SHA-256 of that, then insideAddress. The same key therefore gives the same address at each
    // start.
    crypto_scalarmult_base(publicKey, config.privateKey);
    unsigned char digest[32];
    crypto_hash_sha256(digest, publicKey, sizeof publicKey);
    Prefix inside;
    inside.family = AF_INET;
    const uint32_t address = htonl(corvel::insideAddress(digest));
    std::memcpy(inside.addr, &address, 4);
    inside.length = corvel::kLinePrefixLength;
    if (!nl.addAddress(m_session.ifindex, inside) || !nl.setLinkUp(m_session.ifindex, kMtu))
        return nl.error();

    const std::string endpoint = endpointText(config);
    // Order counts in this protocol: the private key belongs to the device and comes first, and
    // the lines after public_key apply to that peer. Keys go out in hex, though the config has
    // them in Base64.
    std::string request =
        "set=1\nprivate_key=" + corvel::hexKey(config.privateKey) +
        "\nreplace_peers=true\npublic_key=" + corvel::hexKey(config.peerKey) + "\nendpoint=" + endpoint +
        "\npersistent_keepalive_interval=" + std::to_string(kKeepaliveSeconds) + "\nreplace_allowed_ips=true\n";
    for (const auto &allowed : config.allowedIps)
        request += "allowed_ip=" + allowed + "\n";
    const auto reply = corvel::uapiCall(socketPath, request);
    // This string holds the private key in hex; sodium_memzero overwrites it in a way the compiler
    // may not drop as a dead store.
    sodium_memzero(request.data(), request.size());
    if (std::string why = refusal(reply, "the peer"); !why.empty())
        return why;

    // The pinned host route keeps WireGuard's own packets on the outside way. Without it, a tunnel
    // route covering the endpoint would send them back into the tunnel. An endpoint on this host
    // needs no pin.
    if (m_session.outside && !m_session.outside->local) {
        RouteSpec pin;
        pin.dst = config.endpoint;
        pin.oif = m_session.outside->oif;
        pin.hasGateway = m_session.outside->hasGateway;
        std::memcpy(pin.gateway, m_session.outside->gateway, sizeof pin.gateway);
        m_session.kept.push_back(pin);
        // Recorded before it is installed: if the run ends in between, the record names a route
        // that is absent, which merely counts as failed on removal. The other order could leave a
        // route that no record knows.
        writeRecord();
        if (nl.addRoutes({pin}) != 0)
            return nl.error();
    }
    log("WireGuard through wireguard-go (userspace) on " + config.name + ", address " + inside.toString() +
        ", endpoint " + endpoint);
    return std::string();
}

// Needs the lock held. DNS is reverted first because systemd-resolved keeps it by link, which may
// go with the daemon. The link is deleted if name and index still match, and the kept routes are
// deleted one by one since they use other devices. The record goes last, when there has been an
// attempt at everything in it.
void WgTunnel::teardown()
{
    if (m_session.dnsSet && m_session.ifindex > 0)
        corvel::resolvedRevertLink(m_session.ifindex);
    if (m_session.resolvConfSet)
        log(resolvConfRestore(kResolvConf, savedResolverPath(m_recordPath)));
    stopDaemon(m_session.daemon);
    Rtnl nl;
    if (nl.ok()) {
        if (m_session.ifindex > 0 && nl.linkIndex(m_session.name) == m_session.ifindex)
            nl.deleteLink(m_session.ifindex);
        nl.deleteRoutes(m_session.kept);
    }
    std::remove(m_recordPath.c_str());
    m_session = Session();
}

// Blocks its thread for as long as the tunnel lives. It uses up the arming, so another start needs
// another init.
void WgTunnel::start()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_armed || !m_config)
        return;
    m_armed = false;
    // Resetting this cannot lose a close made between init and start: close also clears m_armed,
    // and the check above has then returned.
    m_stop = false;
    m_running = true;
    const TunnelConfig config = *m_config;
    const char *daemon = daemonPath();
    const std::string error = daemon ? bringUp(config, daemon, lock) : std::string("wireguard-go is not installed");
    if (!error.empty()) {
        // When m_stop is set, close has done the teardown and knows the reason, so neither is
        // repeated.
        if (!m_stop) {
            log("start failed: " + error);
            teardown();
        }
        m_running = false;
        m_cv.notify_all();
        return;
    }
    // "Up" only once the line has answered: the first handshake.
    const auto started = std::chrono::steady_clock::now();
    long long logged = 0;
    while (!m_stop) {
        if (lastHandshake(config.name) > 0) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count();
            log("handshake after " + std::to_string(ms) + " ms");
            if (m_emit)
                m_emit("status", 200);
            break;
        }
        // An exit of the daemon does not end start or undo the session: control moves to the loop
        // below, and routes and record stay until close. The -1 makes stats report that the tunnel
        // is not connected.
        if (!daemonAlive(m_session.daemon)) {
            log("wireguard-go exited before the handshake");
            m_session.daemon = -1;
            break;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        // Whole fives are compared: 5 to 9 s give 1 and are logged once, 10 s gives 2 and is
        // logged again, so a line appears about every 5 s.
        if (waited >= 5 && waited / 5 != logged) {
            logged = waited / 5;
            log("no handshake yet after " + std::to_string(waited) + " s");
        }
        m_cv.wait_for(lock, pollStep(std::chrono::steady_clock::now() - started));
    }
    bool reported = false;
    while (!m_stop) {
        if (!reported && m_session.daemon > 0 && !daemonAlive(m_session.daemon)) {
            log("wireguard-go exited");
            m_session.daemon = -1;
            reported = true;
        }
        // Wakes each second to notice a daemon that exited; the notify in close ends the wait
        // sooner.
        m_cv.wait_for(lock, std::chrono::seconds(1));
    }
    m_running = false;
    m_cv.notify_all();
}

// Tears down on the caller's own thread while start is waiting; start then wakes, sees m_stop and
// leaves without using the session. The wait at the end gives up the lock, which start needs in
// order to wake. Calling this from the emit callback would block, as the lock is held there.
void WgTunnel::close()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_stop = true;
    m_armed = false;
    m_cv.notify_all();
    teardown();
    // start() leaves on its next wake; close() answers once it has.
    m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return !m_running; });
}

// The name stays available after close, which does not clear m_config.
std::string WgTunnel::configuredName()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_config ? m_config->name : std::string();
}

// Installs three lists: ranges through the tunnel, ranges around it and hosts around it. All three
// keys must be there as lists of strings, though a list may be empty. The answer starts with "ok:"
// even if single routes failed or were skipped; their counts and the last reason stand near its
// end.
std::string WgTunnel::setRoutes(const std::string &routesText)
{
    const auto began = std::chrono::steady_clock::now();
    const Json doc = Json::parse(routesText, nullptr, false);
    auto list = [&doc](const char *key, std::vector<std::string> &out) {
        if (!doc.is_object() || !doc.contains(key) || !doc[key].is_array())
            return false;
        for (const auto &item : doc[key]) {
            if (!item.is_string())
                return false;
            out.push_back(item.get<std::string>());
        }
        return true;
    };
    std::vector<std::string> through, around, hosts;
    if (!list("Routes", through) || !list("RemoveRoutes", around) || !list("RemoveDomainAndIPs", hosts)) {
        return "invalid routes";
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_session.ifindex <= 0 || !m_config) {
        return "not connected: routes not installed";
    }
    Rtnl nl;
    if (!nl.ok()) {
        return nl.error();
    }
    // With no known outside way this is an empty Path with oif 0, so the ranges meant to go around
    // the tunnel are counted as skipped.
    const Path outside = m_session.outside.value_or(Path());
    auto viaOutside = [&outside](const Prefix &dst) {
        RouteSpec r;
        r.dst = dst;
        r.oif = outside.oif;
        r.hasGateway = outside.hasGateway;
        std::memcpy(r.gateway, outside.gateway, sizeof r.gateway);
        return r;
    };
    std::vector<RouteSpec> batch;
    size_t skipped = 0, throughCount = 0;
    std::string lastSkip;
    // Around the tunnel first: named hosts by the way they had, ranges by the endpoint's.
    for (std::string host : hosts) {
        // A single colon means host:port, so "a.b:443" becomes "a.b". IPv6 addresses hold at least
        // two colons and are not cut.
        if (!Prefix::parse(host) && std::count(host.begin(), host.end(), ':') == 1)
            host = host.substr(0, host.find(':'));
        for (const Prefix &address : resolveHost(host, lastSkip)) {
            const auto path = nl.lookup(address);
            if (path && path->local)
                continue;  // this host itself: nothing to pin
            // With no way of its own, or one that already leads into the tunnel (as after an
            // earlier setRoutes), the address takes the endpoint's way. It is left out if its
            // family differs from the endpoint's.
            if (!path || path->oif == m_session.ifindex) {
                if (address.family == outside.family && outside.oif > 0)
                    batch.push_back(viaOutside(address));
                continue;
            }
            RouteSpec r;
            r.dst = address;
            r.oif = path->oif;
            r.hasGateway = path->hasGateway;
            std::memcpy(r.gateway, path->gateway, sizeof r.gateway);
            batch.push_back(r);
        }
    }
    // Counts addresses, not names: a host with three addresses can add three.
    const size_t aroundHosts = batch.size();
    size_t aroundRanges = 0;
    for (const auto &text : around) {
        const auto prefix = Prefix::parse(text);
        if (!prefix || prefix->family != outside.family || outside.oif <= 0) {
            ++skipped;
            lastSkip = "not a range of the outside path: " + text;
            continue;
        }
        batch.push_back(viaOutside(*prefix));
        ++aroundRanges;
    }
    for (const auto &text : through) {
        const auto prefix = Prefix::parse(text);
        if (!prefix) {
            ++skipped;
            lastSkip = "not an address range: " + text;
            continue;
        }
        RouteSpec r;
        r.dst = *prefix;
        r.oif = m_session.ifindex;
        batch.push_back(r);
        ++throughCount;
    }
    // The tunnel carries no IPv6: none may go around it, in either mode (an
    // IPv6 address of a site the tunnel is meant for would leak). The
    // machine's own networks keep their longer routes.
    const bool blockV6 = m_config->endpoint.family == AF_INET;
    if (blockV6) {
        // Two halves cover all of IPv6: "::/1" has the addresses whose first bit is 0, "8000::/1"
        // those with 1. Being longer than a ::/0 default route they win over it without replacing
        // it, so it is back in use once they are deleted.
        for (const char *half : {"::/1", "8000::/1"}) {
            RouteSpec r;
            r.dst = *Prefix::parse(half);
            r.unreachable = true;
            batch.push_back(r);
        }
    }
    const size_t failed = nl.addRoutes(batch);
    for (const RouteSpec &r : batch) {
        // Routes on the tunnel's interface vanish with it and need no record. The unreachable
        // halves have oif 0 and are kept. Failed routes are kept as well, since deleting an absent
        // one is merely counted.
        if (r.oif != m_session.ifindex)
            m_session.kept.push_back(r);  // outlives the link: removed by hand
    }
    m_session.routesThrough = throughCount;
    // For example 3 host addresses, 2 ranges, 4 routes through and the 2 IPv6 halves make a batch
    // of 11, and 11 - 4 - 2 leaves 5 around.
    m_session.routesAround = batch.size() - throughCount - (blockV6 ? 2 : 0);
    std::string dns = "DNS unchanged (no servers)";
    if (!m_config->dns.empty()) {
        const std::string why = corvel::resolvedSetLinkDns(m_session.ifindex, m_config->dns);
        m_session.dnsSet = why.empty();
        if (why.empty()) {
            dns = "DNS through the tunnel via systemd-resolved";
        } else {
            // No resolved: the resolver file names the tunnel's servers.
            const std::string fileWhy = resolvConfSet(kResolvConf, m_config->dns, savedResolverPath(m_recordPath));
            // Stays true once set: if a later call fails here, teardown must still restore the
            // file changed by the earlier one.
            m_session.resolvConfSet = m_session.resolvConfSet || fileWhy.empty();
            dns = fileWhy.empty() ? "DNS through the tunnel via " + std::string(kResolvConf) + " (" + why + ")"
                                  : "DNS left unchanged: " + why + "; " + fileWhy;
        }
    }
    m_session.dns = dns;
    writeRecord();
    const auto ms =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count() /
        1000.0;
    return "ok: " + std::to_string(throughCount) + " through, " + std::to_string(aroundRanges) + " ranges and " +
           std::to_string(aroundHosts) + " hosts around, IPv6 " + (blockV6 ? "unreachable" : "unchanged") + "; " + dns +
           "; " + std::to_string(failed) + " failed" + (failed ? " (" + nl.error() + ")" : std::string()) +
           (skipped ? "; " + std::to_string(skipped) + " skipped (" + lastSkip + ")" : std::string()) + "; " +
           std::to_string(ms) + " ms";
}

// Follows a change of the network below the tunnel: finds the present way to the endpoint, moves
// the kept routes onto it, then has the daemon renew its socket. Answers an empty string on
// success; if a route could not be moved it returns before the daemon is told.
std::string WgTunnel::repin()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_session.ifindex <= 0 || !m_config || !m_session.outside)
        return "not connected";
    Rtnl nl;
    if (!nl.ok())
        return nl.error();
    // A plain lookup would answer with the service's own pinned route, so that protocol and the
    // tunnel's interface are left out.
    const auto now = nl.pathBeside(m_config->endpoint, m_session.ifindex, corvel::kRouteProtocol);
    if (!now)
        return nl.error();
    const Path before = *m_session.outside;
    const bool sameWay = now->oif == before.oif && now->hasGateway == before.hasGateway &&
                         std::memcmp(now->gateway, before.gateway, sizeof before.gateway) == 0;
    // The routes that went the old way; a link that went down took them
    // with it, so each one is put in again (a replace) even on the same way.
    std::vector<RouteSpec> old, moved;
    for (RouteSpec &r : m_session.kept) {
        // Unreachable routes have no way to move, and hosts that went by another interface than
        // the endpoint keep theirs.
        if (r.unreachable || r.oif != before.oif)
            continue;
        // Copied before the change, since deletion needs the route as it was installed and `moved`
        // needs it with the new way.
        old.push_back(r);
        r.oif = now->oif;
        r.hasGateway = now->hasGateway;
        std::memcpy(r.gateway, now->gateway, sizeof r.gateway);
        moved.push_back(r);
    }
    if (!sameWay)
        (void)nl.deleteRoutes(old);  // those still there; absent ones count as failed
    m_session.outside = *now;
    writeRecord();
    const size_t failed = nl.addRoutes(moved);
    log("routes around the tunnel " + std::string(sameWay ? "put back on" : "moved to") + " interface " +
        std::to_string(now->oif) + ": " + std::to_string(moved.size()) + ", " + std::to_string(failed) + " failed");
    if (failed != 0)
        return std::to_string(failed) + " routes not moved: " + nl.error();
    // A new port and the peer's endpoint given again: wireguard-go opens a
    // new socket and forgets the source address it kept sending from (the
    // old network's); the line sees the new one at the next packet, and
    // nothing it still sends to the old one is taken as the way back.
    const auto reply = corvel::uapiCall(corvel::uapiSocketPath(m_session.name),
                                        "set=1\nlisten_port=0\npublic_key=" + corvel::hexKey(m_config->peerKey) +
                                            "\nendpoint=" + endpointText(*m_config) + "\n");
    return refusal(reply, "the endpoint");
}

Json WgTunnel::stats()
{
    Json stats = Json::object();
    std::string name;
    {
        // The name is copied under the lock and used after it. If the tunnel closes in between,
        // the daemon gives no reply and the figures below become 0, with -1 for the handshake age.
        std::lock_guard<std::mutex> lock(m_lock);
        // A wireguard-go that exited took the tunnel with it.
        stats["connected"] = m_session.ifindex > 0 && m_session.daemon > 0;
        if (m_session.ifindex > 0) {
            name = m_session.name;
            stats["routes_through"] = m_session.routesThrough;
            stats["routes_around"] = m_session.routesAround;
            if (!m_session.dns.empty())
                stats["dns"] = m_session.dns;
        }
    }
    if (!name.empty()) {
        // Outside the lock: the daemon answers on its own time.
        const auto reply = corvel::uapiCall(corvel::uapiSocketPath(name), "get=1\n");
        auto number = [&reply](const char *key) {
            const auto it = reply.find(key);
            return it == reply.end() ? 0LL : std::atoll(it->second.c_str());
        };
        const long long handshake = number("last_handshake_time_sec");
        const long long now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // -1 means no handshake is known. The lower bound of 0 covers a clock that was set back: a
        // handshake at 1000 with the clock now at 998 gives 0, not -2.
        stats["handshake_age_s"] = handshake > 0 ? std::max(0LL, now - handshake) : -1LL;
        stats["rx_bytes"] = number("rx_bytes");
        stats["tx_bytes"] = number("tx_bytes");
    }
    return stats;
}

}  // namespace tund
