/*
 * Runs caddy as a child process configured by a JSON file in a private temporary folder. start()
 * picks the port, writes the file, spawns the child and polls until the child exits, the port is
 * taken or time runs out. The pid in m_pid ties the calls together: start() does nothing while it
 * is set, and stop() reaps the child and puts it back to -1. The folder and the port survive
 * stop(), so the next start() reuses them; the destructor removes the folder.
 */
#include "quic_front.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace devservice {
namespace {

// Tries the PATH entries in order and returns the first caddy that may be executed, or an empty
// string. An empty entry counts as the current folder.
std::string caddyPath()
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon give one last empty entry: for "/bin:" start becomes 5, the
    // size, and ./caddy is still tried.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/caddy";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// Binds a socket of the type to bind:port; returns the port bound, or -1
// (errno set) when it is taken.
int tryBind(int type, const std::string &bind, int port)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, bind.c_str(), &addr.sin_addr);
    int result = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        result = ntohs(addr.sin_port);
    }
    ::close(fd);
    return result;
}

// A port free for both UDP and TCP.
int freePort(const std::string &bind)
{
    // The kernel picks a UDP port, then TCP is tried on the same number. Both sockets are closed
    // again, which leaves the port for caddy to bind.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = tryBind(SOCK_DGRAM, bind, 0);
        if (port > 0 && tryBind(SOCK_STREAM, bind, port) == port)
            return port;
    }
    throw std::runtime_error("no free port for the QUIC front");
}

}  // namespace

QuicFront::QuicFront(QuicFrontOptions options) : m_options(std::move(options)) {}

QuicFront::~QuicFront()
{
    stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

bool QuicFront::available() { return !caddyPath().empty(); }

void QuicFront::start()
{
    if (m_pid > 0)
        return;
    const std::string caddy = caddyPath();
    if (caddy.empty())
        throw std::runtime_error("caddy is not installed (scripts/install-deps installs it)");
    if (m_dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quic-front-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place. m_dir is set only on success, so the
        // destructor never removes a folder that was not made.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder for caddy");
        m_dir = pattern;
    }
    // A port set in the options wins; otherwise a restart keeps the earlier port, so clients can
    // come back to it.
    m_port = m_options.port > 0 ? m_options.port : (m_port > 0 ? m_port : freePort(m_options.bind));
    const std::string listen = m_options.bind + ":" + std::to_string(m_port);
    using nlohmann::json;
    const json handler =
        m_options.upstreamPort > 0
            ? json{{"handler", "reverse_proxy"},
                   {"upstreams", {{{"dial", m_options.bind + ":" + std::to_string(m_options.upstreamPort)}}}}}
            : json{{"handler", "static_response"},
                   {"headers", {{"Content-Type", {"application/json"}}}},
                   {"body", R"({"code":200,"data":{"name":"tovasi"}})"}};
    // A brace list becomes a JSON object when each item is a pair starting with a string, else an
    // array, so {listen} is an array of one. The short grace period lets caddy quit soon after the
    // SIGTERM from stop().
    const json config = {
        {"admin", {{"disabled", true}, {"config", {{"persist", false}}}}},
        {"logging", {{"logs", {{"default", {{"level", "ERROR"}}}}}}},
        {"apps",
         {{"http",
           {{"grace_period", "100ms"},
            {"servers",
             {{"quic",
               {{"listen", {listen}},
                {"protocols", m_options.tcpToo ? json{"h1", "h2", "h3"} : json{"h3"}},
                {"automatic_https", {{"disable", true}}},
                {"tls_connection_policies", json::array({json::object()})},
                {"routes", {{{"handle", {handler}}}}}}}}}}},
          {"tls",
           {{"certificates",
             {{"load_files", {{{"certificate", m_options.certFile}, {"key", m_options.keyFile}}}}}}}}}}};
    const std::string configFile = m_dir + "/caddy.json";
    std::ofstream(configFile) << config.dump();

    // Caddy keeps its data under HOME and XDG folders: a private one.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("HOME=", 0) != 0 && v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("HOME=" + m_dir);
    env.push_back("XDG_DATA_HOME=" + m_dir + "/data");
    env.push_back("XDG_CONFIG_HOME=" + m_dir + "/config");
    std::vector<char *> envp;
    // envp points into the strings of env, so env must not change from here until the spawn.
    envp.reserve(env.size() + 1);
    for (auto &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string a0 = caddy, a1 = "run", a2 = "--config", a3 = configFile;
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (m_dir + "/caddy.log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Actions run in the order added: stdout must already be the log when stderr is copied from
    // it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, caddy.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start caddy");
    m_pid = pid;

    // Ready once its UDP socket holds the port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The exit check comes before the port probe, because the probe sees only that the port is
        // taken, not by whom.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has reaped the child, so its pid must not be signalled or waited for again.
            m_pid = -1;
            std::ifstream log(m_dir + "/caddy.log");
            const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            throw std::runtime_error("caddy stopped at start: " +
                                     text.substr(text.size() > 2000 ? text.size() - 2000 : 0));
        }
        if (tryBind(SOCK_DGRAM, m_options.bind, m_port) < 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    throw std::runtime_error("caddy did not open its QUIC port in time");
}

void QuicFront::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Polls for about 3 s (300 times 10 ms), then falls back to SIGKILL and a blocking wait.
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}  // namespace devservice
