#pragma once

// A local emulator of the Tovasi service for development, demos and tests.
// It speaks the service's wire protocol: every API request must carry a valid
// signature, and every API answer is encrypted for the client's key. Beside
// the API it serves the seed records (UDP DNS and DNS over HTTPS), the seed
// file of the contents API, downloads and a reachability probe. Faults can be
// injected per path, at start and at run time (admin endpoints under /__admin).

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devservice {

using Json = nlohmann::ordered_json;

// What goes wrong on a path, for `times` requests (-1: until cleared).
struct Fault {
    int delayMs = 0;         // wait before answering
    int status = 0;          // answer this HTTP status instead
    bool drop = false;       // close the connection without a complete answer
    int code = 0;            // answer an envelope with this code (e.g. 4003)
    bool badBody = false;    // an answer encrypted for nobody: it will not decrypt
    bool wrongName = false;  // the check endpoint names another brand
    std::string host;        // only requests with this Host header (one endpoint); empty: all
    int times = -1;

    static Fault fromJson(const Json &j);  // throws std::invalid_argument
    Json toJson() const;
};

struct Options {
    std::string bind = "127.0.0.1";
    int httpsPort = 8443;  // 0: any free port
    int httpPort = 8080;   // 0: any free port; -1: none
    int dnsPort = 5354;    // UDP (not 5353: multicast DNS daemons hold it); 0: any free port; -1: none
    std::string certFile;  // PEM certificate and key of the HTTPS server
    std::string keyFile;
    std::string seedFile;  // the JSON fixture with accounts and contents
    // Service secrets (the brand's build settings on the client side).
    std::string brandId = "tovasi";
    std::string signSecret;
    std::string seedKey;
    std::string seedDomain = "seed.tovasi.test";
    std::string seedFileToken;
    std::string serverPrivateKeyHex;  // empty: the fixture's "serverPrivateKey"
    std::string uploadDir;            // empty: a fresh temporary folder
    // The program's generated route data: served as the newer copies of the
    // range file ("/route/windows_cnip*") and of the geo files ("/geo/...").
    std::string routeAssetsDir = VYR_DEV_ROUTE_ASSETS;
    // WireGuard peers of the "wg" lines (tools/linepeers): route info hands
    // out their endpoints and registers the client's key with them.
    std::string linePeersFile;
    Json faults = Json::object();  // path -> fault
    std::function<void(const std::string &)> log;

    // Reads the service secrets from a brand file (the dev brand's JSON).
    void readBrandFile(const std::string &path);
};

// One request as the service saw it.
struct SeenRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    Json params = Json::object();  // query and body fields, as signed
    bool signatureOk = false;
    std::vector<std::pair<std::string, std::string>> files;  // part name -> file name
    bool faulted = false;                                    // a fault answered it (its body's fields are not read)
    Json toJson() const;
};

class DevService {
public:
    explicit DevService(Options options);
    ~DevService();
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;

    // Binds and starts serving; throws std::runtime_error when a port is taken.
    void start();
    void stop();

    int httpsPort() const;
    int httpPort() const;
    int dnsPort() const;
    std::string serverPublicKeyHex() const;
    std::string devCode() const;
    std::string uploadDir() const;

    // An HTTP/3 front (QuicFront) on this port: the host configuration then
    // offers a mapping marked "http3" to it (alone when only); 0 takes it away.
    void setQuicPort(int port, bool only = false);

    void setFault(const std::string &path, const Fault &fault);
    void clearFaults();
    std::vector<SeenRequest> requests() const;
    void clearRequests();
    // Bodies of the domain reports received.
    Json reports() const;
    // Merges patch into the contents (RFC 7386 merge patch): tests and the
    // admin endpoint change what the service answers.
    void patchSeed(const Json &patch);
    // A valid session token for an account (signs it in).
    std::string tokenFor(const std::string &account);

    // The wire format pieces, also used by the tests.
    static std::string sign(const Json &params, const std::string &secret);
    static std::string encryptAnswer(const std::string &plain, const std::string &clientPublicHex,
                                     const std::string &serverPrivateHex);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace devservice
