// The tunnel library for Linux: a client of the root tunnel service
// (vyr-tunneld) over its UNIX socket. The program holds no privilege; the
// service makes the tunnel and sends its status and log lines back on the
// same connection, which reach the program through SetEventCallback (or, for
// a caller that never set one, as datagrams to the "local_addr" port).
#include "corvel.h"
#include "key_pair.h"
#include "protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using Json = nlohmann::json;

namespace {

constexpr const char *kServiceSocket = "/run/vyr-tunnel.sock";
constexpr auto kAnswerLimit = std::chrono::seconds(30);

// An unset or empty variable falls back to the fixed path. A socket named by the variable still
// has to pass the root check in connectLocked.
std::string socketPath()
{
    const char *path = std::getenv("VYR_TUNNEL_SOCKET");
    return path && *path ? path : kServiceSocket;
}

// One connection shared by the exports that need the service. A caller writes its request under
// m_lock and sleeps on m_cv; the detached reader thread files each answer under its id and wakes
// the sleepers, who look for their own. m_generation changes whenever a connection is made or
// lost, so a sleeper can tell that the one it used is gone. A call that finds no connection opens
// one, which also covers reconnecting.
class Client {
public:
    // Answers the service's "result", or an error text starting with "ERR".
    std::string call(Json request, bool &ok)
    {
        ok = false;
        // Held through the whole write, so frames of two threads cannot interleave; wait_for gives
        // it up while sleeping, which lets the reader file the answer and other callers send.
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_fd < 0) {
            if (std::string why = connectLocked(); !why.empty())
                return why;
        }
        // Counted up before use, so the first id is 1 and 0 stays free: the service puts 0 on
        // refusals that belong to no particular request.
        const uint64_t id = ++m_nextId;
        request["id"] = id;
        const std::string out = tund::frame(request.dump(-1, ' ', false, Json::error_handler_t::replace));
        for (size_t sent = 0; sent < out.size();) {
            const ssize_t n = ::send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return lostLocked("the tunnel service closed the connection");
            sent += static_cast<size_t>(n);
        }
        const int generation = m_generation;
        if (!m_cv.wait_for(lock, kAnswerLimit, [&] { return m_answers.count(id) || m_generation != generation; }))
            return "ERR: the tunnel service did not answer";
        // The answer is looked for before the loss is reported: one that was filed just before the
        // connection ended still counts.
        if (!m_answers.count(id))
            return "ERR: the tunnel service closed the connection";
        const Json answer = std::move(m_answers[id]);
        m_answers.erase(id);
        // The service's own error text is passed on without the ERR prefix, so a caller that must
        // tell failure from a result has to go by ok.
        ok = answer.value("ok", false);
        if (!ok)
            return answer.value("error", std::string("refused"));
        return answer.contains("result") && answer["result"].is_string() ? answer["result"].get<std::string>()
                                                                         : std::string();
    }

    // Start: waits for the service's "ended", a Close, or the connection's end.
    void waitForEnd()
    {
        // An "ended" or a Close that came before this wait has already set its flag, so the wait
        // returns at once instead of missing it. m_closing is left set until the next beginRun.
        std::unique_lock<std::mutex> lock(m_lock);
        const int generation = m_generation;
        m_cv.wait(lock, [&] { return m_ended || m_closing || m_generation != generation; });
        m_ended = false;
    }
    // Must run before the start request goes out: clearing the flags after it could wipe out an
    // "ended" that the service sent straight away.
    void beginRun()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended = false;
        m_closing = false;
    }
    void closing()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
        m_cv.notify_all();
    }

    void setStatusPort(int port) { m_statusPort = port; }
    void setCallback(CorvelEventFn fn)
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_callback = fn;
    }

private:
    std::string connectLocked()
    {
        const std::string path = socketPath();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // A name as long as sun_path would leave no room for the NUL: with Linux's 108 bytes, 107
        // characters are the most that fit.
        if (path.size() >= sizeof addr.sun_path)
            return "ERR: the tunnel service's socket path is too long";
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            // Taken before close, which may overwrite errno.
            const std::string why = std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return "无法连接隧道服务 (" + path + ": " + why +
                   ")，请确认已安装并启用：sudo systemctl enable --now vyr-tunneld.socket";
        }
        // Only root's service gets the tunnel's keys.
        ucred cred{};
        // For a connected UNIX socket the kernel reports who called listen on the other end; under
        // socket activation that is systemd, also root.
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != 0) {
            ::close(fd);
            return "ERR: " + path + " is not the tunnel service (not run by root)";
        }
        m_fd = fd;
        ++m_generation;
        m_reader = std::thread([this, fd] { readLoop(fd); });
        // Detached, so m_reader is no longer joinable and the next reconnect may assign to it;
        // assigning to a joinable std::thread ends the process.
        m_reader.detach();
        return {};
    }

    // Only shuts the socket down: that makes the reader's read return, and the reader alone closes
    // the descriptor. Closing it here could hand its number to another socket while the reader
    // still uses it.
    std::string lostLocked(const std::string &why)
    {
        if (m_fd >= 0) {
            shutdown(m_fd, SHUT_RDWR);
            m_fd = -1;
        }
        ++m_generation;
        m_cv.notify_all();
        return "ERR: " + why;
    }

    void readLoop(int fd)
    {
        tund::readFrames(fd, [this](const std::string &body) { dispatch(Json::parse(body, nullptr, false)); });
        std::lock_guard<std::mutex> lock(m_lock);
        // False when lostLocked has already given this connection up or a newer one is in place;
        // then the generation must not move again, or calls waiting on the newer connection would
        // fail. The comparison comes before the close, while the number cannot yet have been
        // reused.
        if (m_fd == fd) {
            m_fd = -1;
            ++m_generation;
        }
        ::close(fd);
        m_cv.notify_all();
        deliver(R"({"type":"log","value":"tunnel: the connection to the tunnel service ended"})");
    }

    void dispatch(const Json &message)
    {
        if (!message.is_object())
            return;
        if (message.contains("event") && message["event"].is_string()) {
            const std::string type = message["event"].get<std::string>();
            if (type == "ended") {
                std::lock_guard<std::mutex> lock(m_lock);
                m_ended = true;
                m_cv.notify_all();
            } else if (type == "status" || type == "log") {
                deliver(Json{{"type", type}, {"value", message.value("value", Json())}}.dump(
                    -1, ' ', false, Json::error_handler_t::replace));
            }
            return;
        }
        if (message.contains("id") && message["id"].is_number_unsigned()) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_answers[message["id"].get<uint64_t>()] = message;
            m_cv.notify_all();
        }
    }

    void deliver(const std::string &event)
    {
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            // Called with m_eventLock held, so once setCallback has returned, the earlier callback
            // is no longer running and will not be called again.
            if (m_callback) {
                m_callback(event.c_str());
                return;
            }
        }
        const int port = m_statusPort;
        if (port <= 0)
            return;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, event.data(), event.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        ::close(fd);
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_fd = -1;
    int m_generation = 0;
    uint64_t m_nextId = 0;
    std::map<uint64_t, Json> m_answers;
    bool m_ended = false;
    bool m_closing = false;
    std::thread m_reader;
    std::mutex m_eventLock;
    CorvelEventFn m_callback = nullptr;
    std::atomic<int> m_statusPort{0};
};

// Never destroyed: the reader thread may outlive static destruction.
Client &client()
{
    static auto *c = new Client;
    return *c;
}

// Takes the digits after the last colon: "host:5000" gives 5000. Null, text that is not JSON and a
// port with other characters give 0, which makes deliver drop events while no callback is set. The
// limit of five digits keeps atoi within int.
int statusPortOf(const char *config)
{
    const Json doc = Json::parse(config ? config : "", nullptr, false);
    if (!doc.is_object() || !doc.contains("local_addr") || !doc["local_addr"].is_string())
        return 0;
    const std::string local = doc["local_addr"].get<std::string>();
    const auto colon = local.rfind(':');
    const std::string port = colon == std::string::npos ? std::string() : local.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::atoi(port.c_str());
}

}  // namespace

extern "C" {

CORVEL_API const char *Init(const char *config)
{
    thread_local std::string result;
    client().setStatusPort(statusPortOf(config));
    bool ok = false;
    result = client().call(Json{{"op", "init"}, {"config", config ? config : ""}}, ok);
    return result.c_str();
}

CORVEL_API void Start(void)
{
    client().beginRun();
    bool ok = false;
    client().call(Json{{"op", "start"}}, ok);
    if (ok)
        client().waitForEnd();
}

CORVEL_API void Close(void)
{
    // Wakes Start first, so it returns even when the service cannot be reached or does not answer.
    // The service, for its part, answers close only after its run has ended.
    client().closing();
    bool ok = false;
    client().call(Json{{"op", "close"}}, ok);
}

CORVEL_API const char *SetRoutes(const char *routes)
{
    thread_local std::string result;
    const Json doc = Json::parse(routes ? routes : "", nullptr, false);
    if (!doc.is_object()) {
        result = "invalid routes";
        return result.c_str();
    }
    bool ok = false;
    result = client().call(Json{{"op", "set_routes"}, {"routes", doc}}, ok);
    return result.c_str();
}

CORVEL_API const char *GetStats(void)
{
    thread_local std::string result;
    bool ok = false;
    result = client().call(Json{{"op", "stats"}}, ok);
    if (!ok)
        result = Json{{"connected", false}}.dump();
    return result.c_str();
}

CORVEL_API const char *Repin(void)
{
    thread_local std::string result;
    bool ok = false;
    result = client().call(Json{{"op", "repin"}}, ok);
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
    result = corvel::newKeyPairAnswer();
    return result.empty() ? nullptr : result.c_str();
}

CORVEL_API void SetEventCallback(CorvelEventFn callback) { client().setCallback(callback); }

CORVEL_API const char *SetKillSwitch(const char *request)
{
    thread_local std::string result;
    const Json doc = Json::parse(request ? request : "", nullptr, false);
    if (!doc.is_object() || !doc.contains("on") || !doc["on"].is_boolean()) {
        result = "invalid kill switch request";
        return result.c_str();
    }
    bool ok = false;
    const std::string answer = client().call(
        Json{{"op", "kill_switch"}, {"on", doc["on"]}, {"rules", doc.value("rules", Json::object())}}, ok);
    result = ok ? std::string() : answer;
    return result.c_str();
}

}  // extern "C"
