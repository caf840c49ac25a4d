// vyr-tunneld: the root service that makes the program's tunnels. One tunnel
// at a time on the machine, owned by the connection that made it; the
// connection's end takes it down. Socket-activated by systemd, or listening
// on --socket for tests and demos.
#include "access.h"
#include "kill_switch.h"
#include "protocol.h"
#include "wg_tunnel.h"

#include <systemd/sd-daemon.h>

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using Json = nlohmann::json;

namespace {

struct Options {
    std::string socket;
    std::string stateDir = "/run/vyr-tunnel";
    std::string group = "vyr-tunnel";
};
// Written only while main reads the arguments, before a connection thread exists, so threads read
// it without a lock.
Options g_options;

class Connection;

// The one tunnel and the connection that owns it.
std::mutex g_ownerLock;
// Set and cleared together with g_tunnel under g_ownerLock. The bare pointer cannot outlive its
// connection, because letGo releases it before serve returns.
Connection *g_owner = nullptr;
std::shared_ptr<tund::WgTunnel> g_tunnel;

// Startup clean-up reads the file the tunnel was given here, so both must use this one path.
std::string recordPath() { return g_options.stateDir + "/tunnel.json"; }

// Each user's kill-switch table and the connection that holds it. A table
// outlives its connection (the program was killed: traffic stays blocked)
// and is then anyone's of that user to remove; while held, only its holder
// changes it, so a second copy of the program cannot switch it off.
std::mutex g_killSwitchLock;
// The pointer is only compared, never followed.
std::map<uid_t, const void *> g_killSwitchHolder;

// Connections served at once, a thread each; more are refused.
constexpr int kMaxConnections = 32;
std::atomic<int> g_connections{0};

// Requests are read and handled one after another on the connection's own thread; the tunnel's run
// goes on m_runner, so that thread stays free to read the close that ends it.
class Connection {
public:
    Connection(int fd, tund::Peer peer) : m_fd(fd), m_peer(peer) {}
    ~Connection() { ::close(m_fd); }

    void serve()
    {
        if (tund::readFrames(m_fd, [this](const std::string &body) { handle(body); }) == tund::FrameStatus::tooLarge)
            send(tund::refusal(0, "request larger than " + std::to_string(tund::kMaxFrame) + " bytes"));
        letGo();
    }

    // The lock keeps frames from the runner and the serving thread whole. After a failed write the
    // shutdown makes readFrames stop, so the connection goes through letGo like one whose program
    // left.
    void send(const std::string &body)
    {
        const std::string out = tund::frame(body);
        std::lock_guard<std::mutex> lock(m_writeLock);
        size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                shutdown(m_fd, SHUT_RDWR);  // a reader that does not read is dropped
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }

private:
    // The returned copy keeps the tunnel alive after the lock is gone, even if ownership is
    // released meanwhile.
    std::shared_ptr<tund::WgTunnel> ownTunnel()
    {
        std::lock_guard<std::mutex> lock(g_ownerLock);
        return g_owner == this ? g_tunnel : nullptr;
    }

    void handle(const std::string &body)
    {
        std::string error;
        uint64_t id = 0;
        const auto request = tund::parseRequest(body, error, id);
        if (!request) {
            send(tund::refusal(id, error));
            return;
        }
        switch (request->op) {
        case tund::Op::init: {
            std::shared_ptr<tund::WgTunnel> tunnel;
            {
                // The check and the taking of ownership share one lock, so of two connections that
                // init at once just one wins. The init itself runs after the lock is dropped, so
                // other connections are not held up by it.
                std::lock_guard<std::mutex> lock(g_ownerLock);
                if (g_owner && g_owner != this) {
                    send(tund::refusal(id, "隧道正被另一个会话使用 (the tunnel is in use by another session)"));
                    return;
                }
                if (!g_owner) {
                    g_owner = this;
                    g_tunnel = std::make_shared<tund::WgTunnel>(
                        [this](const char *type, const Json &value) { send(tund::event(type, value)); }, recordPath());
                }
                tunnel = g_tunnel;
            }
            const std::string result = tunnel->init(request->text);
            // The name changes only on success, so a kill switch engaged after a failed init still
            // names the previous interface. A failed init on a tunnel that was started keeps its
            // ownership, since the run must still be closable.
            if (result.empty())
                m_tunnelName = tunnel->configuredName();
            else if (!m_started)
                release();  // nothing made: the next caller may have it
            send(tund::answer(id, result));
            return;
        }
        case tund::Op::start: {
            auto tunnel = ownTunnel();
            if (!tunnel) {
                send(tund::refusal(id, "not initialised"));
                return;
            }
            // An earlier run may have ended by itself and left its thread unjoined; assigning over
            // a joinable std::thread would end the process.
            if (m_runner.joinable())
                m_runner.join();
            m_started = true;
            m_runner = std::thread([this, tunnel] {
                tunnel->start();
                // Sent whenever start returns, whatever the reason; it can overtake the answer
                // below, which the client allows for by clearing its flag before it asks.
                send(tund::event("ended", nullptr));
            });
            send(tund::answer(id, {}));
            return;
        }
        case tund::Op::close: {
            if (auto tunnel = ownTunnel()) {
                // close must come first: it makes start return, and the join would otherwise wait
                // for as long as the tunnel runs. Ownership is given up last, so no other
                // connection can init while this run is still winding down.
                tunnel->close();
                if (m_runner.joinable())
                    m_runner.join();
                m_started = false;
                release();
            }
            send(tund::answer(id, {}));
            return;
        }
        case tund::Op::setRoutes: {
            auto tunnel = ownTunnel();
            send(tund::answer(id, tunnel ? tunnel->setRoutes(request->text)
                                         : std::string("not connected: routes not installed")));
            return;
        }
        case tund::Op::repin: {
            auto tunnel = ownTunnel();
            send(tund::answer(id, tunnel ? tunnel->repin() : std::string("not connected")));
            return;
        }
        case tund::Op::stats: {
            auto tunnel = ownTunnel();
            Json stats = tunnel ? tunnel->stats() : Json{{"connected", false}};
            // Asked of the kernel by user id, not taken from g_killSwitchHolder, so a table left
            // by an earlier copy of the program is reported too.
            stats["kill_switch"] = tund::killSwitchEngaged(m_peer.uid);
            send(tund::answer(id, stats.dump()));
            return;
        }
        case tund::Op::killSwitch: {
            std::string error;
            // Held over the nftables change as well as the map update, so two connections of one
            // user cannot both take the table.
            std::lock_guard<std::mutex> held(g_killSwitchLock);
            const auto holder = g_killSwitchHolder.find(m_peer.uid);
            if (holder != g_killSwitchHolder.end() && holder->second != this) {
                send(tund::refusal(
                    id,
                    "断网保护正由本用户的另一个程序副本使用 (the kill switch is held by another copy of the program)"));
                return;
            }
            if (!request->on) {
                error = tund::releaseKillSwitch(m_peer.uid);
            } else {
                tund::KillSwitchRules rules;
                auto texts = [&request](const char *key) {
                    std::vector<std::string> out;
                    if (request->rules.contains(key))
                        for (const Json &item : request->rules[key])
                            out.push_back(item.get<std::string>());
                    return out;
                };
                rules.through = texts("through");
                rules.around = texts("around");
                rules.aroundNames = texts("around_names");
                rules.blockIpv6 = request->rules.value("block_ipv6", false);
                rules.blockDns = request->rules.value("block_dns", false);
                rules.allowLan = request->rules.value("allow_lan", true);
                // Only the caller's own tunnel is let through: the one it
                // has, or the one it last set up (being replaced now).
                rules.tunnelInterface = m_tunnelName;
                error = tund::engageKillSwitch(m_peer.uid, rules);
            }
            // A failed engage leaves the holder as it was, so a connection that already held the
            // table keeps it.
            if (request->on && error.empty())
                g_killSwitchHolder[m_peer.uid] = this;
            else if (!request->on)
                g_killSwitchHolder.erase(m_peer.uid);
            send(error.empty() ? tund::answer(id, {}) : tund::refusal(id, error));
            return;
        }
        }
    }

    // Does nothing for a connection that is not the owner, so it can be called on any way out.
    void release()
    {
        std::lock_guard<std::mutex> lock(g_ownerLock);
        if (g_owner == this) {
            g_owner = nullptr;
            g_tunnel.reset();
        }
    }

    // The program went (closed, crashed, killed): its tunnel goes with it;
    // its kill-switch table stays, held by no one.
    void letGo()
    {
        {
            std::lock_guard<std::mutex> held(g_killSwitchLock);
            const auto holder = g_killSwitchHolder.find(m_peer.uid);
            if (holder != g_killSwitchHolder.end() && holder->second == this)
                g_killSwitchHolder.erase(holder);
        }
        if (auto tunnel = ownTunnel()) {
            fprintf(stderr, "tunnel: the program of user %u left; its tunnel is taken down\n", unsigned(m_peer.uid));
            tunnel->close();
        }
        if (m_runner.joinable())
            m_runner.join();
        release();
    }

    int m_fd;
    tund::Peer m_peer;
    std::mutex m_writeLock;
    std::thread m_runner;
    bool m_started = false;
    std::string m_tunnelName;  // of the last tunnel Init set up for this connection
};

int listenOn(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A socket file left by an earlier run would make bind fail.
    unlink(path.c_str());
    // Connecting needs write permission, which main's umask of 077 would leave to root alone; who
    // may really use the service is decided per connection by refusalFor.
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0666) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--socket")
            g_options.socket = argv[i + 1];
        else if (key == "--state")
            g_options.stateDir = argv[i + 1];
        else if (key == "--group")
            g_options.group = argv[i + 1];
        else {
            fprintf(stderr, "usage: vyr-tunneld [--socket PATH] [--state DIR] [--group NAME]\n");
            return 2;
        }
    }
    umask(077);
    mkdir(g_options.stateDir.c_str(), 0700);
    // Runs before a client is accepted, so no new tunnel can meet what a killed run left behind.
    if (const std::string done = tund::WgTunnel::removeRecorded(recordPath()); !done.empty())
        fprintf(stderr, "tunnel: left from an earlier run: %s\n", done.c_str());

    int listener = -1;
    if (sd_listen_fds(1) == 1)
        listener = SD_LISTEN_FDS_START;
    else if (!g_options.socket.empty())
        listener = listenOn(g_options.socket);
    if (listener < 0) {
        fprintf(stderr, "vyr-tunneld: no socket: start it through its systemd socket or give --socket PATH (%s)\n",
                std::strerror(errno));
        return 1;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the connection threads start, which inherit the mask; otherwise a stop signal
    // could kill the process in one of them instead of reaching signalfd and the orderly end
    // below.
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    sd_notify(0, "READY=1");

    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        tund::Peer peer;
        const std::string refusal =
            tund::peerOf(fd, peer) ? tund::refusalFor(peer, g_options.group) : "no peer credentials";
        // Made before the checks so a refusal can be sent in a frame; on continue the last
        // reference goes and the destructor closes fd.
        auto connection = std::make_shared<Connection>(fd, peer);
        if (!refusal.empty()) {
            fprintf(stderr, "tunnel: refused: %s\n", refusal.c_str());
            connection->send(tund::refusal(0, refusal));
            continue;
        }
        if (g_connections.load() >= kMaxConnections) {
            connection->send(tund::refusal(0, "too many connections to the tunnel service"));
            continue;
        }
        // Makes a write that stalls for two seconds fail, after which send shuts the connection
        // down; otherwise a client that stops reading could block a thread inside m_writeLock.
        timeval limit{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ++g_connections;
        std::thread([connection] {
            connection->serve();
            --g_connections;
        }).detach();
    }
    // Stopped: the tunnel goes, as with its program's end.
    std::shared_ptr<tund::WgTunnel> tunnel;
    {
        std::lock_guard<std::mutex> lock(g_ownerLock);
        // Copied out so that close runs without the lock, which connection threads need for
        // ownTunnel and release. Kill-switch tables are not touched here and stay in the kernel.
        tunnel = g_tunnel;
    }
    if (tunnel)
        tunnel->close();
    return 0;
}
