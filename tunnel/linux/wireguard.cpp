// The tunnel library for Linux: WireGuard lines through wireguard-go, with
// links, addresses and routes set over netlink and DNS through
// systemd-resolved. The contract with a line server is in tunnel/README.md.
#include "corvel.h"
#include "inside_address.h"
#include "key_pair.h"
#include "resolved.h"
#include "rtnl.h"
#include "uapi.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::json;

namespace corvel {
namespace {

constexpr unsigned kMtu = 1420;
constexpr int kKeepaliveSeconds = 25;
constexpr const char *kDaemonPaths[] = {"/usr/bin/wireguard-go", "/usr/local/bin/wireguard-go"};

// What parseConfig made of Init's document. Keys are raw 32-byte values rather than Base64, and
// statusPort is the loopback port that both log and status datagrams go to.
struct Config {
    std::string name;
    unsigned char privateKey[32]{};
    unsigned char peerKey[32]{};
    // One address, the first that resolveHost gave. It is used for the route look-up, the peer's
    // endpoint and the pinned route, so the three agree even when the name has several addresses.
    Prefix endpoint;
    int endpointPort = 0;
    std::vector<std::string> allowedIps;
    std::vector<std::string> dns;
    int statusPort = 0;
};

// What is set up now. bringUp fills it in step by step, so that teardown can undo a half-finished
// start; teardown puts the defaults back. Guarded by g_lock.
struct Session {
    // Goes back to -1 as soon as daemonAlive has reaped the process, since the kernel may then
    // give the number to another one.
    pid_t daemon = -1;
    // Above 0 once the link has been found. SetRoutes and GetStats take this as the sign that
    // there is a session.
    int ifindex = 0;
    std::string name;
    std::optional<Path> outside;  // how the endpoint was reached before the tunnel
    bool dnsSet = false;
    size_t routesThrough = 0;  // installed by the last SetRoutes
    size_t routesAround = 0;
};

// Never destroyed: a Start still blocked at process exit must not hang the
// exit in the condition variable's destructor.
std::mutex &g_lock = *new std::mutex;
// Paired with g_lock. Close signals it to cut short the waits in bringUp and Start, which
// otherwise wake on their own time-outs.
std::condition_variable &g_cv = *new std::condition_variable;
std::optional<Config> g_config;
bool g_armed = false;  // Init succeeded and no Close came since: Start may run
// Set by Close and cleared by the next armed Start. After a wait it must be tested before
// g_session is used, because Close may have reset the session meanwhile.
bool g_stop = false;
int g_logPort = 0;
std::string g_pendingLog;  // lines from before the program's port was known
Session g_session;

// Best effort: the result of sendto is not looked at, so neither a missing socket nor a missing
// listener holds up the tunnel.
void sendDatagram(int port, const std::string &payload)
{
    if (port <= 0)
        return;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(fd);
}

// The program logs every datagram it gets; "log" ones carry this library's lines.
void logLine(const std::string &text)
{
    fprintf(stderr, "corvel: %s\n", text.c_str());
    if (g_logPort <= 0) {
        // The port is unknown until a document has parsed, but a Close before that can already
        // remove leftovers and log it. Such lines are joined with "; ".
        g_pendingLog += (g_pendingLog.empty() ? "" : "; ") + text;
        return;
    }
    // Held-back lines go first, in one datagram, so the program sees them in order: pending "a"
    // and "b" arrive as "tunnel: a; b", then the new line.
    if (!g_pendingLog.empty()) {
        sendDatagram(g_logPort, Json{{"type", "log"}, {"value", "tunnel: " + g_pendingLog}}.dump());
        g_pendingLog.clear();
    }
    sendDatagram(g_logPort, Json{{"type", "log"}, {"value", "tunnel: " + text}}.dump());
}

bool decodeKey(const Json &doc, const char *key, unsigned char out[32])
{
    if (!doc.contains(key) || !doc[key].is_string())
        return false;
    const std::string text = doc[key].get<std::string>();
    size_t length = 0;
    // 32 bytes make exactly 44 Base64 characters, the last one being "=" padding. With no end
    // pointer passed, libsodium also refuses text it cannot consume whole. A failed call may leave
    // part of a key in out.
    return text.size() == 44 &&
           sodium_base642bin(out, 32, text.data(), text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
           length == 32;
}

bool validInterfaceName(const std::string &name)
{
    // Linux interface names hold at most 15 bytes before the terminating zero. The name is also
    // used to build the daemon's socket path, so a slash must not get through either.
    if (name.empty() || name.size() > 15)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                        c == '.';
        if (!ok)
            return false;
    }
    return name != "." && name != "..";
}

// Names the DNS must never be asked for: special-use domains (RFC 6761).
bool specialUseName(const std::string &host)
{
    std::string lower;
    for (const char c : host)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Trailing dots go first, so that the fully qualified form "printer.local." is treated like
    // "printer.local".
    while (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    for (const char *suffix : {"test", "invalid", "localhost", "example", "local"}) {
        const std::string s = suffix;
        // Matches the name itself or a whole last label: "a.test" ends in ".test" and is caught,
        // while "mytest" is not.
        if (lower == s || (lower.size() > s.size() && lower.compare(lower.size() - s.size() - 1, std::string::npos, "." + s) == 0))
            return true;
    }
    return false;
}

// Gives one host prefix (/32 or /128) for each address found. A literal is passed through without
// a look-up, and error is written only when a look-up is refused or fails.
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
    // Without a socket type getaddrinfo lists each address once per type, and the callers would
    // get duplicates.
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

// Asks for the effective set, which is what the kernel checks when links and routes are changed.
// Version 3 of the call spreads the capabilities over two 32-bit words: CAP_NET_ADMIN is number
// 12, so word 0, bit 12.
bool hasNetAdmin()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_NET_ADMIN / 32].effective & (1U << (CAP_NET_ADMIN % 32))) != 0;
}

std::string selfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not terminate the text, so the string is built from the returned length.
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("vyr_desktop");
}

// Takes the first executable in the order of kDaemonPaths, without searching PATH. The pointer is
// to a constant and is never freed; null means not installed.
const char *daemonPath()
{
    for (const char *path : kDaemonPaths) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return nullptr;
}

// Init's answer for a document, empty when it can be used.
std::string parseConfig(const char *text, Config &config)
{
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object. Null
    // text is parsed as empty text and ends the same way.
    const Json doc = Json::parse(text ? text : "", nullptr, false);
    if (!doc.is_object())
        return "invalid config: not a JSON object";
    // The null default makes a missing key and one of the wrong type look alike, and get is
    // reached only for a string, so it cannot throw. The other text fields are read in the same
    // way.
    const std::string action = doc.value("action", Json()).is_string() ? doc["action"].get<std::string>() : std::string();
    if (action == "xray")
        return "xray 线路在此平台不可用，请选择其他线路 (only WireGuard lines are supported on Linux)";
    if (action != "wg")
        return "invalid config: \"action\" must be \"wg\", not \"" + action + "\"";
    config.name = doc.value("name", Json()).is_string() ? doc["name"].get<std::string>() : std::string();
    if (!validInterfaceName(config.name))
        return "invalid config: \"name\" must be 1 to 15 letters, digits, '-', '_' or '.'";
    if (!decodeKey(doc, "client_private_key", config.privateKey))
        return "invalid config: \"client_private_key\" is not a 32-byte key in Base64";
    if (!decodeKey(doc, "endpoint_public_key", config.peerKey))
        return "invalid config: \"endpoint_public_key\" is not a 32-byte key in Base64";
    const std::string endpoint = doc.value("endpoint", Json()).is_string() ? doc["endpoint"].get<std::string>() : std::string();
    if (endpoint.empty())
        return "invalid config: no \"endpoint\"";
    // Split at the last colon, because an IPv6 host has colons of its own: "[2001:db8::1]:51820"
    // gives the host "2001:db8::1", once the brackets are off, and port 51820.
    const auto colon = endpoint.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : endpoint.substr(0, colon);
    const std::string port = colon == std::string::npos ? std::string() : endpoint.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The length and digit tests must come before std::stoi, which throws on text without a number
    // or on overflow. Five digits always fit an int, so "99999" is converted and then fails the
    // range test.
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535)
        return "invalid config: \"endpoint\" must be host:port, not \"" + endpoint + "\"";
    config.endpointPort = std::stoi(port);
    std::string error;
    const std::vector<Prefix> addresses = resolveHost(host, error);
    if (addresses.empty())
        return "invalid config: \"endpoint\": " + error;
    config.endpoint = addresses.front();
    const std::string allow = doc.value("allow_ip", Json()).is_string() ? doc["allow_ip"].get<std::string>() : std::string();
    config.allowedIps.clear();
    size_t pos = 0;
    while (pos <= allow.size() && !allow.empty()) {
        const size_t comma = allow.find(',', pos);
        const std::string item = allow.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const auto prefix = Prefix::parse(item);
        if (!prefix)
            return "invalid config: \"allow_ip\" entry \"" + item + "\" is not an address range";
        config.allowedIps.push_back(prefix->toString());
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    // A missing or empty "allow_ip" lets the peer carry all IPv4. This governs only what WireGuard
    // accepts for the peer; which traffic is sent into the link is decided by SetRoutes.
    if (config.allowedIps.empty())
        config.allowedIps = {"0.0.0.0/0"};
    config.dns.clear();
    if (doc.contains("dns")) {
        if (!doc["dns"].is_array())
            return "invalid config: \"dns\" must be a list of addresses";
        for (const auto &server : doc["dns"]) {
            // Prefix::parse also takes ranges, so a slash is refused separately: a server must be
            // a single address. The type test comes first because get throws on anything but a
            // string.
            if (!server.is_string() || !Prefix::parse(server.get<std::string>()) ||
                server.get<std::string>().find('/') != std::string::npos)
                return "invalid config: \"dns\" entry " + server.dump() + " is not an address";
            config.dns.push_back(server.get<std::string>());
        }
    }
    const std::string local = doc.value("local_addr", Json()).is_string() ? doc["local_addr"].get<std::string>() : std::string();
    const auto localColon = local.rfind(':');
    const std::string localPort = localColon == std::string::npos ? std::string() : local.substr(localColon + 1);
    if (localPort.empty() || localPort.size() > 5 || localPort.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(localPort) < 1 || std::stoi(localPort) > 65535)
        return "invalid config: \"local_addr\" must be \":port\"";
    config.statusPort = std::stoi(localPort);
    return std::string();
}

// Removes what an earlier run left behind: the link of that name and every
// route of this library's protocol. Callers hold g_lock.
void cleanup(const std::string &name, bool quiet)
{
    Rtnl nl;
    if (!nl.ok())
        return;
    if (const int index = nl.linkIndex(name); index > 0) {
        // DNS settings belong to the link's index, so they are reverted while the link still
        // exists.
        resolvedRevertLink(index);
        // The deletion comes before the test of quiet, so quiet silences the message and not the
        // work. The same holds for the route flush below.
        if (nl.deleteLink(index) && !quiet)
            logLine("removed a stale interface " + name);
    }
    // Routes through the deleted link go with it. This catches those on other interfaces, such as
    // the pinned endpoint route and the ranges sent around the tunnel.
    if (const size_t n = nl.flushOwnRoutes(); n > 0 && !quiet)
        logLine("removed " + std::to_string(n) + " stale routes");
}

void stopDaemon(pid_t pid)
{
    // Needed before kill: a pid of 0 would signal the whole process group, and -1 every process
    // this one may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Up to 100 polls of 10 ms, so about a second for a clean exit before SIGKILL. The successful
    // waitpid also reaps the child, which would otherwise stay as a zombie. A pid that was reaped
    // earlier never matches, so callers must have set it to -1.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Everything the session set up goes. Callers hold g_lock.
void teardown()
{
    // The session's own name wins, then the configured one, then a default, so that a Close
    // without a session still has a link name to look for.
    const std::string name = g_session.name.empty() ? (g_config ? g_config->name : std::string("utun244")) : g_session.name;
    if (g_session.dnsSet && g_session.ifindex > 0)
        resolvedRevertLink(g_session.ifindex);
    // The daemon goes before the link and routes are removed, so it is no longer working on the
    // interface when cleanup looks for it.
    stopDaemon(g_session.daemon);
    cleanup(name, true);
    // With ifindex back at 0, SetRoutes answers "not connected" and GetStats stops asking the
    // daemon. g_config stays as it was.
    g_session = Session();
}

// Returns the child's pid, or -1 with errno set by fork. A failing execve is not reported here:
// the child exits and daemonAlive notices.
pid_t spawnDaemon(const char *path, const std::string &name)
{
    // Everything the child uses is made before fork: only system calls follow.
    const std::string nameCopy = name;
    // The -f option keeps wireguard-go in the foreground. If it forked itself into the background,
    // the pid kept here would end at once and look like a crash.
    char arg0[] = "wireguard-go";
    char arg1[] = "-f";
    std::vector<char> arg2(nameCopy.begin(), nameCopy.end());
    arg2.push_back('\0');
    char *argv[] = {arg0, arg1, arg2.data(), nullptr};
    char env0[] = "WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1";
    char env1[] = "LOG_LEVEL=error";
    // The child gets just these two variables; nothing of the program's own environment is passed
    // on.
    char *envp[] = {env0, env1, nullptr};
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The signal is tied to the thread that called fork, not to the whole process. That is the
    // thread in Start, which stays blocked until Close once the tunnel has been brought up.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A program granted CAP_NET_ADMIN by file capability passes it on.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) == 0) {
        // An ambient capability must be both permitted and inheritable, so the inheritable bit is
        // set before the raise. Without the ambient one, execve of a plain binary would drop the
        // capability for a user other than root.
        data[CAP_NET_ADMIN / 32].inheritable |= 1U << (CAP_NET_ADMIN % 32);
        syscall(SYS_capset, &header, data);
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    execve(path, argv, envp);
    // _exit rather than exit: the child shares copies of the parent's stdio buffers and exit
    // handlers, which must not run twice.
    _exit(127);
}

// Not a plain query: if the child has ended, this call reaps it. A caller that gets false must
// therefore set the stored pid to -1.
bool daemonAlive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

// Brings the interface up and configures the peer. The caller holds g_lock,
// which is let go while waiting for the daemon; answers an error text, empty
// on success.
std::string bringUp(const Config &config, const char *daemon, std::unique_lock<std::mutex> &lock)
{
    Rtnl nl;
    if (!nl.ok())
        return nl.error();
    // The way to the endpoint before the tunnel exists; it stays pinned there.
    g_session.outside = nl.lookup(config.endpoint);
    // Stored before the daemon starts, so that a Close during the wait below knows which link to
    // remove.
    g_session.name = config.name;
    g_session.daemon = spawnDaemon(daemon, config.name);
    if (g_session.daemon < 0)
        return std::string("cannot start wireguard-go: ") + std::strerror(errno);
    const std::string socketPath = uapiSocketPath(config.name);
    // Up to 300 rounds with 10 ms waits, so about 3 seconds plus the time the calls take. Each
    // wait lets go of g_lock, which is when Close can get in.
    for (int i = 0; i < 300 && !g_stop; ++i) {
        if (!daemonAlive(g_session.daemon)) {
            g_session.daemon = -1;
            return "wireguard-go exited while creating " + config.name;
        }
        // The socket file exists a moment before it accepts: wait for an answer.
        g_session.ifindex = nl.linkIndex(config.name);
        // An "errno" key in the reply shows that the daemon has answered. If the rounds run out
        // with a link but no answer, the set request below still runs and reports errno "?".
        if (g_session.ifindex > 0 && uapiCall(socketPath, "get=1\n").count("errno") > 0)
            break;
        g_cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    // This test must come before g_session is used again, because Close may have reset it during
    // the last wait.
    if (g_stop)
        return "closed";
    if (g_session.ifindex <= 0)
        return "wireguard-go did not create " + config.name;

    // The address inside the tunnel is not in the document. It is computed from the SHA-256 of the
    // client's public key, so the private key alone determines it. insideAddress works in host
    // byte order, hence the htonl.
    unsigned char publicKey[32];
    crypto_scalarmult_base(publicKey, config.privateKey);
    unsigned char digest[32];
    crypto_hash_sha256(digest, publicKey, sizeof publicKey);
    Prefix inside;
    inside.family = AF_INET;
    const uint32_t address = htonl(insideAddress(digest));
    std::memcpy(inside.addr, &address, 4);
    inside.length = kLinePrefixLength;
    if (!nl.addAddress(g_session.ifindex, inside) || !nl.setLinkUp(g_session.ifindex, kMtu))
        return nl.error();

    char host[INET6_ADDRSTRLEN] = {};
    inet_ntop(config.endpoint.family, config.endpoint.addr, host, sizeof host);
    const std::string endpoint = config.endpoint.family == AF_INET6
                                     ? "[" + std::string(host) + "]:" + std::to_string(config.endpointPort)
                                     : std::string(host) + ":" + std::to_string(config.endpointPort);
    // Order matters in this protocol: private_key and replace_peers concern the device, public_key
    // opens a peer, and what follows belongs to that peer. The allowed ranges therefore come last.
    // Keys are sent in hex, not Base64.
    std::string request = "set=1\nprivate_key=" + hexKey(config.privateKey) + "\nreplace_peers=true\npublic_key=" +
                          hexKey(config.peerKey) + "\nendpoint=" + endpoint +
                          "\npersistent_keepalive_interval=" + std::to_string(kKeepaliveSeconds) + "\nreplace_allowed_ips=true\n";
    for (const auto &allowed : config.allowedIps)
        request += "allowed_ip=" + allowed + "\n";
    const auto reply = uapiCall(socketPath, request);
    const auto err = reply.find("errno");
    // Errno "0" is the one good answer; a reply without the key counts as a refusal too.
    if (err == reply.end() || err->second != "0")
        return "wireguard-go refused the peer (errno " + (err == reply.end() ? std::string("?") : err->second) + ")";

    // A host route to the endpoint by its earlier path. Without it, routes that cover the endpoint
    // would send WireGuard's own encrypted packets back into the tunnel. An endpoint on this
    // machine needs none.
    if (g_session.outside && !g_session.outside->local) {
        RouteSpec pin;
        pin.dst = config.endpoint;
        pin.oif = g_session.outside->oif;
        pin.hasGateway = g_session.outside->hasGateway;
        std::memcpy(pin.gateway, g_session.outside->gateway, sizeof pin.gateway);
        if (nl.addRoutes({pin}) != 0)
            return nl.error();
    }
    logLine("WireGuard through wireguard-go (userspace) on " + config.name + ", address " + inside.toString() + ", endpoint " +
            endpoint);
    return std::string();
}

// Seconds since the epoch. 0 means no handshake so far or no answer from the daemon, so callers
// test for more than 0.
long long lastHandshake(const std::string &name)
{
    const auto reply = uapiCall(uapiSocketPath(name), "get=1\n");
    const auto it = reply.find("last_handshake_time_sec");
    return it == reply.end() ? 0 : std::atoll(it->second.c_str());
}

// Process-wide, because Init runs the clean-up before it checks for a running tunnel: without the
// flag, a second Init would delete the link in use.
std::once_flag g_staleOnce;

// The first call of this process removes what a killed run left behind.
void cleanupStaleOnce(const std::string &name)
{
    std::call_once(g_staleOnce, [&name] {
        if (hasNetAdmin())
            cleanup(name, false);
    });
}

} // namespace
} // namespace corvel

using namespace corvel;

extern "C" {

// An empty answer means ready for Start; anything else is the reason, as text to show. The pointer
// stays good until the next Init on the same thread. A refused call leaves g_config as it was.
CORVEL_API const char *Init(const char *config)
{
    thread_local std::string result;
    std::lock_guard<std::mutex> lock(g_lock);
    Config parsed;
    result = parseConfig(config, parsed);
    if (!result.empty())
        return result.c_str();
    // Set before the remaining checks, so that lines logged by the clean-up below reach the
    // program.
    g_logPort = parsed.statusPort;
    // sodium_init gives 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) {
        result = "libsodium failed to initialise";
        return result.c_str();
    }
    if (!hasNetAdmin()) {
        const std::string self = selfPath();
        result = "缺少网络管理权限 (CAP_NET_ADMIN)，无法建立隧道。请重新安装软件包，或以管理员身份运行：sudo setcap cap_net_admin+eip " +
                 self;
        return result.c_str();
    }
    if (!daemonPath()) {
        result = "未找到 wireguard-go，请安装：sudo apt install wireguard-go";
        return result.c_str();
    }
    cleanupStaleOnce(parsed.name);
    if (g_session.daemon > 0) {
        result = "the tunnel is already running";
        return result.c_str();
    }
    g_config = parsed;
    // Good for a single Start, which clears it; Close clears it as well.
    g_armed = true;
    result.clear();
    return result.c_str();
}

// Blocks the calling thread until Close, unless it was not armed or the tunnel could not be
// brought up. It returns nothing: success is told by a status datagram, trouble by log lines.
CORVEL_API void Start(void)
{
    std::unique_lock<std::mutex> lock(g_lock);
    if (!g_armed || !g_config)
        return;
    g_armed = false;
    g_stop = false;
    // A copy, because the waits below let go of g_lock and g_config may be replaced meanwhile.
    const Config config = *g_config;
    const char *daemon = daemonPath();
    const std::string error = daemon ? bringUp(config, daemon, lock) : std::string("wireguard-go is not installed");
    if (!error.empty()) {
        // When g_stop is set, Close has taken over the clearing up, and the error is just
        // "closed".
        if (!g_stop) {
            logLine("start failed: " + error);
            teardown();
        }
        return;
    }
    // "Up" only once the line has answered: the first handshake.
    const auto started = std::chrono::steady_clock::now();
    long long logged = 0;
    while (!g_stop) {
        if (lastHandshake(config.name) > 0) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
            logLine("handshake after " + std::to_string(ms) + " ms");
            // Sent once per Start, and the only place where the program is told that the line
            // works.
            sendDatagram(config.statusPort, R"({"type":"status","value":200})");
            break;
        }
        if (!daemonAlive(g_session.daemon)) {
            logLine("wireguard-go exited before the handshake");
            g_session.daemon = -1;
            break;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        // One line per 5 seconds although the loop turns about every 10 ms: from 5 to 9 seconds
        // the quotient is 1 and is logged once, at 10 it becomes 2 and is logged again.
        if (waited >= 5 && waited / 5 != logged) {
            logged = waited / 5;
            logLine("no handshake yet after " + std::to_string(waited) + " s");
        }
        g_cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    bool reported = false;
    // Also reached when the daemon died before the handshake; its pid is -1 by then, so the exit
    // is not logged twice. An exit is noticed within about a second, a Close at once.
    while (!g_stop) {
        if (!reported && g_session.daemon > 0 && !daemonAlive(g_session.daemon)) {
            logLine("wireguard-go exited");
            g_session.daemon = -1;
            reported = true;
        }
        g_cv.wait_for(lock, std::chrono::seconds(1));
    }
}

// May be called at any time, also twice or without Init. It takes the lock while Start waits,
// raises g_stop and tears down before letting go, so Start wakes to a finished session and only
// returns.
CORVEL_API void Close(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_stop = true;
    g_armed = false;
    g_cv.notify_all();
    if (hasNetAdmin()) {
        cleanupStaleOnce(g_config ? g_config->name : std::string("utun244"));
        teardown();
    }
}

// Takes three lists of strings, each of which must be present, and needs a link from Start. An
// answer beginning "ok:" means the batch was handed over; single failures and skipped entries are
// counted in the same text.
CORVEL_API const char *SetRoutes(const char *routes)
{
    thread_local std::string result;
    const auto began = std::chrono::steady_clock::now();
    const Json doc = Json::parse(routes ? routes : "", nullptr, false);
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
        result = "invalid routes";
        return result.c_str();
    }
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_session.ifindex <= 0 || !g_config) {
        result = "not connected: routes not installed";
        return result.c_str();
    }
    Rtnl nl;
    if (!nl.ok()) {
        result = nl.error();
        return result.c_str();
    }
    const Path outside = g_session.outside.value_or(Path());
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
        if (!Prefix::parse(host) && std::count(host.begin(), host.end(), ':') == 1)
            host = host.substr(0, host.find(':'));
        for (const Prefix &address : resolveHost(host, lastSkip)) {
            const auto path = nl.lookup(address);
            if (path && path->local)
                continue;  // this host itself: nothing to pin
            // The way found now may already lead into the tunnel, for instance after an earlier
            // SetRoutes. Then the path recorded before the tunnel is used, provided it is of the
            // same family, since its gateway cannot serve the other.
            if (!path || path->oif == g_session.ifindex) {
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
    // Counts addresses, not names: a host with three usable addresses adds three.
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
    bool halfLow = false, halfHigh = false;
    for (const auto &text : through) {
        const auto prefix = Prefix::parse(text);
        if (!prefix) {
            ++skipped;
            lastSkip = "not an address range: " + text;
            continue;
        }
        halfLow = halfLow || prefix->toString() == "0.0.0.0/1";
        halfHigh = halfHigh || prefix->toString() == "128.0.0.0/1";
        RouteSpec r;
        r.dst = *prefix;
        r.oif = g_session.ifindex;
        batch.push_back(r);
        ++throughCount;
    }
    // Everything else through an IPv4 tunnel: IPv6 must not go around it.
    const bool blockV6 = halfLow && halfHigh && g_config->endpoint.family == AF_INET;
    if (blockV6) {
        // The same two halves for IPv6. An unreachable route makes connections fail at once, so
        // programs can fall back to IPv4 instead of waiting for a time-out.
        for (const char *half : {"::/1", "8000::/1"}) {
            RouteSpec r;
            r.dst = *Prefix::parse(half);
            r.unreachable = true;
            batch.push_back(r);
        }
    }
    const size_t failed = nl.addRoutes(batch);
    g_session.routesThrough = throughCount;
    // What is left after the tunnel's ranges and the two IPv6 halves: a batch of 12 with 2 through
    // and the block on gives 8. Routes that failed are included.
    g_session.routesAround = batch.size() - throughCount - (blockV6 ? 2 : 0);
    std::string dns = "DNS unchanged (no servers)";
    if (!g_config->dns.empty()) {
        const std::string why = resolvedSetLinkDns(g_session.ifindex, g_config->dns);
        // Remembered so that teardown reverts DNS only where it was set. A failure here goes into
        // the answer and does not undo the routes.
        g_session.dnsSet = why.empty();
        dns = why.empty() ? "DNS through the tunnel via systemd-resolved" : "DNS left unchanged: " + why;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count() / 1000.0;
    result = "ok: " + std::to_string(throughCount) + " through, " + std::to_string(aroundRanges) +
             " ranges and " + std::to_string(aroundHosts) + " hosts around, IPv6 " + (blockV6 ? "unreachable" : "unchanged") + "; " +
             dns + "; " + std::to_string(failed) + " failed" + (failed ? " (" + nl.error() + ")" : std::string()) +
             (skipped ? "; " + std::to_string(skipped) + " skipped (" + lastSkip + ")" : std::string()) + "; " +
             std::to_string(ms) + " ms";
    return result.c_str();
}

// Answers a JSON object; without a session it holds just "connected": false. The text belongs to
// the calling thread and lasts until its next call.
CORVEL_API const char *GetStats(void)
{
    thread_local std::string result;
    Json stats = Json::object();
    std::string name;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        stats["connected"] = g_session.ifindex > 0;
        if (g_session.ifindex > 0) {
            // Copied so that it can be used after the lock is gone; an empty name means there is
            // nobody to ask.
            name = g_session.name;
            stats["routes_through"] = g_session.routesThrough;
            stats["routes_around"] = g_session.routesAround;
        }
    }
    if (!name.empty()) {
        // Outside the lock: the daemon answers on its own time.
        const auto reply = uapiCall(uapiSocketPath(name), "get=1\n");
        auto number = [&reply](const char *key) {
            const auto it = reply.find(key);
            return it == reply.end() ? 0LL : std::atoll(it->second.c_str());
        };
        const long long handshake = number("last_handshake_time_sec");
        const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        // The daemon reports wall-clock time, so a clock set back could make the age negative: it
        // is held at 0. -1 stands for no handshake, or no answer.
        stats["handshake_age_s"] = handshake > 0 ? std::max(0LL, now - handshake) : -1LL;
        stats["rx_bytes"] = number("rx_bytes");
        stats["tx_bytes"] = number("tx_bytes");
    }
    result = stats.dump();
    return result.c_str();
}

CORVEL_API const char *GetDomain(const char *, const char *)
{
    // This library has no host configuration source of its own.
    thread_local std::string result;
    result.clear();
    return result.c_str();
}

CORVEL_API const char *GetPrivateAndPubKey(void)
{
    thread_local std::string result;
    result = newKeyPairAnswer();
    // An empty answer from newKeyPairAnswer is passed on as null, unlike the other calls here,
    // which never return null.
    return result.empty() ? nullptr : result.c_str();
}

} // extern "C"
