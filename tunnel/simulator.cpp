// A stand-in for the native tunnel library, for Linux, development and tests.
// It behaves as the client sees the real one: Init checks the configuration
// and keeps "local_addr"; Start blocks until Close and, once "up", sends the
// status datagram to 127.0.0.1 at that port.
//
// Behaviour for tests and demos comes from a JSON file named by the
// environment variable CORVEL_SIM (read at every call), all keys optional:
//   "init_error": text          Init answers this text
//   "not_ready_times": N        Init answers "device not ready" N times
//                                (counted again whenever "epoch" changes)
//   "hang_init_ms", "hang_close_ms": N
//   "null": ["Init", ...]       these exports return null
//   "start_returns_early": true Start returns at once
//   "datagram": "none" | "malformed" | "status"   (default "status")
//   "up_delay_ms": N            delay before the status datagram
//   "domain": text              what GetDomain answers
//   "set_routes_result": text
//   "record_dir": path           Init and SetRoutes write what they were
//                                given to init.json and routes.json there
//   "stats": object              what GetStats answers while Start runs
//                                (else only whether it runs)
//   "kill_switch_error": text    SetKillSwitch answers this text (else it
//                                keeps the state, which GetStats reports)
//   "repin_result": text         what Repin answers while Start runs
//                                (default empty; "not connected" when idle)
//   "traffic": "flowing" | "stalled"   GetStats' "tx_bytes" grows by 1000 at
//                                each call, and "rx_bytes" too when flowing
#include "corvel.h"

#include <nlohmann/json.hpp>
#ifndef CORVEL_NO_SODIUM
#include "key_pair.h"
#endif

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using Json = nlohmann::json;

namespace {
Json settings()
{
    const char *path = std::getenv("CORVEL_SIM");
    if (!path || !*path)
        return Json::object();
    std::ifstream in(path);
    Json j = Json::parse(in, nullptr, false);
    return j.is_object() ? j : Json::object();
}

bool returnsNull(const Json &s, const char *name)
{
    if (!s.contains("null") || !s["null"].is_array())
        return false;
    for (const auto &n : s["null"])
        if (n.is_string() && n.get<std::string>() == name)
            return true;
    return false;
}

void record(const Json &s, const char *file, const char *text)
{
    if (!s.contains("record_dir") || !s["record_dir"].is_string())
        return;
    std::ofstream out(s["record_dir"].get<std::string>() + "/" + file, std::ios::binary | std::ios::trunc);
    out << (text ? text : "");
}

void sleepMs(const Json &s, const char *key)
{
    if (s.contains(key) && s[key].is_number_integer())
        std::this_thread::sleep_for(std::chrono::milliseconds(s[key].get<int>()));
}

// Never destroyed: a Start still blocked at process exit must not hang the
// exit in the condition variable's destructor.
std::mutex &g_mutex = *new std::mutex;
std::condition_variable &g_cv = *new std::condition_variable;
bool g_running = false;
bool g_killSwitch = false;
bool g_closeRequested = false;
int g_statusPort = 0;
int g_notReadyServed = 0;
long long g_epoch = 0;

void sendDatagram(int port, const std::string &payload)
{
#ifdef _WIN32
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)ready;
#endif
    const auto fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, payload.data(), static_cast<int>(payload.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
#ifdef _WIN32
    closesocket(fd);
#else
    close(fd);
#endif
}

bool tunnelRunning()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_running;
}

}  // namespace

extern "C" {

CORVEL_API const char *Init(const char *config)
{
    thread_local std::string result;
    const Json s = settings();
    record(s, "init.json", config);
    sleepMs(s, "hang_init_ms");
    if (returnsNull(s, "Init"))
        return nullptr;
    if (s.contains("init_error") && s["init_error"].is_string()) {
        result = s["init_error"].get<std::string>();
        return result.c_str();
    }
    if (const long long epoch = s.value("epoch", 0LL); epoch != g_epoch) {
        g_epoch = epoch;
        g_notReadyServed = 0;
    }
    if (s.contains("not_ready_times") && s["not_ready_times"].is_number_integer() &&
        g_notReadyServed < s["not_ready_times"].get<int>()) {
        ++g_notReadyServed;
        result = "Wintun device Not Ready";
        return result.c_str();
    }
    const Json doc = Json::parse(config ? config : "", nullptr, false);
    if (!doc.is_object()) {
        result = "invalid config: not a JSON object";
        return result.c_str();
    }
    for (const char *key : {"name", "client_private_key", "endpoint", "local_addr", "dns", "proxy_type"}) {
        if (!doc.contains(key)) {
            result = std::string("invalid config: missing \"") + key + "\"";
            return result.c_str();
        }
    }
    const std::string local = doc["local_addr"].is_string() ? doc["local_addr"].get<std::string>() : "";
    const auto colon = local.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(local.c_str() + colon + 1);
    if (port <= 0 || port > 65535) {
        result = R"(invalid config: "local_addr" must be ":port")";
        return result.c_str();
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_statusPort = port;
    result.clear();
    return result.c_str();
}

CORVEL_API void Start(void)
{
    const Json s = settings();
    if (s.value("start_returns_early", false))
        return;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_running = true;
        g_closeRequested = false;
        port = g_statusPort;
    }
    const int delay =
        s.contains("up_delay_ms") && s["up_delay_ms"].is_number_integer() ? s["up_delay_ms"].get<int>() : 0;
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_cv.wait_for(lock, std::chrono::milliseconds(delay), [] { return g_closeRequested; })) {
        const std::string kind = s.value("datagram", std::string("status"));
        lock.unlock();
        if (kind == "status")
            sendDatagram(port, R"({"type":"status","value":200})");
        else if (kind == "malformed")
            sendDatagram(port, "{\"type\":");
        lock.lock();
    }
    g_cv.wait(lock, [] { return g_closeRequested; });
    g_running = false;
}

CORVEL_API void Close(void)
{
    sleepMs(settings(), "hang_close_ms");
    std::lock_guard<std::mutex> lock(g_mutex);
    g_closeRequested = true;
    g_cv.notify_all();
}

CORVEL_API const char *SetRoutes(const char *routes)
{
    thread_local std::string result;
    const Json s = settings();
    record(s, "routes.json", routes);
    if (returnsNull(s, "SetRoutes"))
        return nullptr;
    const Json doc = Json::parse(routes ? routes : "", nullptr, false);
    if (!doc.is_object() || !doc.contains("Routes") || !doc.contains("RemoveRoutes") ||
        !doc.contains("RemoveDomainAndIPs"))
        result = "invalid routes";
    else
        result = s.value("set_routes_result", std::string("ok"));
    return result.c_str();
}

CORVEL_API const char *GetDomain(const char *domain, const char *)
{
    thread_local std::string result;
    const Json s = settings();
    if (returnsNull(s, "GetDomain") || !domain)
        return nullptr;
    result = s.value("domain", std::string());
    return result.c_str();
}

CORVEL_API const char *GetStats(void)
{
    thread_local std::string result;
    const Json s = settings();
    const bool running = tunnelRunning();
    Json stats = running && s.contains("stats") && s["stats"].is_object() ? s["stats"] : Json::object();
    stats["connected"] = running;
    if (running && s.contains("traffic")) {
        static long long calls = 0;
        ++calls;
        stats["tx_bytes"] = calls * 1000;
        stats["rx_bytes"] = s["traffic"] == "flowing" ? calls * 1000 : 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        stats["kill_switch"] = g_killSwitch;
    }
    result = stats.dump();
    return result.c_str();
}

CORVEL_API const char *Repin(void)
{
    thread_local std::string result;
    const Json s = settings();
    result = tunnelRunning() ? s.value("repin_result", std::string()) : std::string("not connected");
    return result.c_str();
}

CORVEL_API const char *SetKillSwitch(const char *request)
{
    thread_local std::string result;
    const Json s = settings();
    result = s.value("kill_switch_error", std::string());
    const Json doc = Json::parse(request ? request : "", nullptr, false);
    if (result.empty() && !doc.is_object())
        result = "invalid kill switch request";
    if (result.empty()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_killSwitch = doc.value("on", false);
    }
    return result.c_str();
}

CORVEL_API const char *GetPrivateAndPubKey(void)
{
    thread_local std::string result;
    const Json s = settings();
#ifdef CORVEL_NO_SODIUM
    // Cross builds without libsodium only check that the code compiles.
    result = "ERR: key generation is not available in this build";
    return returnsNull(s, "GetPrivateAndPubKey") ? nullptr : result.c_str();
#else
    if (returnsNull(s, "GetPrivateAndPubKey"))
        return nullptr;
    result = corvel::newKeyPairAnswer();
    return result.empty() ? nullptr : result.c_str();
#endif
}

}  // extern "C"
