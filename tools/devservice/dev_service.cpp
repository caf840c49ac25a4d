/*
 * Runs a local development back end that answers over HTTPS, optional plain HTTP and optional UDP
 * DNS, all from one JSON fixture that requests change in memory. An API request passes through an
 * injected fault, parameter gathering, a signature check and a session lookup before an endpoint
 * is chosen, and its JSON answer goes out encrypted for the key the client sent. One mutex guards
 * the fixture, sessions, faults and recorded requests across the server threads. The constructor
 * loads and validates the fixture, start() binds and launches the threads, and stop() joins them
 * before the descriptors are closed.
 */
#include "dev_service.h"

#include "utils/config_signature.h"

#include "utils/crypto_utils.h"
#include "utils/encode_utils.h"

#include "inside_address.h"
#include "uapi.h"

#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace devservice {

namespace {

// The length is passed explicitly, here and in sb(), so keys, ciphertext and other binary data
// keep their zero bytes.
QByteArray qb(const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string sb(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }

std::string lower(std::string s)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again. `from` must not be empty: an empty string matches at every position.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

qint64 nowSeconds() { return qint64(std::time(nullptr)); }

// Fields that the client sends as lists (one form field per item).
const std::map<std::string, std::set<std::string>> kListFields = {
    {"/api/app/v3/report/domain", {"domains"}},
};

// Endpoints that need a signed-in user.
const std::set<std::string> kSignedIn = {
    "/api/app/v3/user/user_info",       "/api/app/v3/user/update_password",
    "/api/app/v3/user/username/update", "/api/app/v3/user/route_info",
    "/api/app/v3/order/coupon_pay",     "/api/app/v3/order/buy",
    "/api/app/v3/order/info",           "/api/app/v3/user/coupon_info",
    "/api/app/v3/common/feedback",      "/api/app/v3/common/feedback/reply",
    "/api/app/v3/common/feedback/last", "/api/app/v3/common/upload",
};

// DNS wire helpers.
void put16(std::string &b, int v)
{
    // High byte first, the network order DNS uses: 0x8180 becomes 0x81 0x80. put32() relies on
    // this by writing its upper half first.
    b.push_back(char((v >> 8) & 0xff));
    b.push_back(char(v & 0xff));
}
void put32(std::string &b, quint32 v)
{
    put16(b, int(v >> 16));
    put16(b, int(v & 0xffff));
}
}  // namespace

// Starts from the defaults of Fault and overwrites only the keys present, so {} gives a default
// fault. A known key of the wrong type throws std::invalid_argument, while unknown keys are
// ignored; the admin endpoint depends on that, since it sends "path" in the same object.
Fault Fault::fromJson(const Json &j)
{
    if (!j.is_object())
        throw std::invalid_argument("a fault is a JSON object");
    Fault f;
    auto intOf = [&](const char *key, int &out) {
        if (auto it = j.find(key); it != j.end()) {
            // Strict on purpose of type: 1.5 and "5" are both refused instead of being converted.
            if (!it->is_number_integer())
                throw std::invalid_argument(std::string(key) + " must be an integer");
            out = it->get<int>();
        }
    };
    auto boolOf = [&](const char *key, bool &out) {
        if (auto it = j.find(key); it != j.end()) {
            if (!it->is_boolean())
                throw std::invalid_argument(std::string(key) + " must be true or false");
            out = it->get<bool>();
        }
    };
    intOf("delayMs", f.delayMs);
    intOf("status", f.status);
    boolOf("drop", f.drop);
    intOf("code", f.code);
    boolOf("badBody", f.badBody);
    boolOf("wrongName", f.wrongName);
    intOf("times", f.times);
    if (auto it = j.find("host"); it != j.end()) {
        if (!it->is_string())
            throw std::invalid_argument("host must be text");
        f.host = it->get<std::string>();
    }
    // Checked after all keys are read. 600000 ms is ten minutes, and a status of 0 stands for "no
    // injected status", so it is let through beside 100 to 599.
    if (f.delayMs < 0 || f.delayMs > 600000)
        throw std::invalid_argument("delayMs must be between 0 and 600000");
    if (f.status != 0 && (f.status < 100 || f.status > 599))
        throw std::invalid_argument("status must be an HTTP status");
    return f;
}

// Uses the same key names as fromJson(), so the output can be fed back to it.
Json Fault::toJson() const
{
    return Json{{"delayMs", delayMs}, {"status", status},       {"drop", drop}, {"code", code},
                {"badBody", badBody}, {"wrongName", wrongName}, {"host", host}, {"times", times}};
}

// Every member is required: at() throws when one is absent and get() when it is not text. The
// fields are assigned one after another, so an exception can leave the earlier ones already
// changed.
void Options::readBrandFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read the brand file " + path);
    const Json b = Json::parse(in);
    brandId = b.at("brandId").get<std::string>();
    signSecret = b.at("signSecret").get<std::string>();
    seedKey = b.at("seedKey").get<std::string>();
    seedDomain = b.at("txtSeedDomain").get<std::string>();
    seedFileToken = b.at("seedFileToken").get<std::string>();
}

Json SeenRequest::toJson() const
{
    // Headers become an array of pairs, which keeps repeated names and their order. Files become
    // an object keyed by form field, so of two files under one field the later name stays.
    Json h = Json::array();
    for (const auto &p : headers)
        h.push_back(Json::array({p.first, p.second}));
    Json f = Json::object();
    for (const auto &p : files)
        f[p.first] = p.second;
    return Json{{"method", method},           {"path", path}, {"headers", h},      {"params", params},
                {"signatureOk", signatureOk}, {"files", f},   {"faulted", faulted}};
}

namespace {
// The text that is hashed: name=value pairs by name, then the secret.
std::string signText(const Json &params, const std::string &secret)
{
    // Names in ascending code-unit order; the text forms as the client writes them.
    std::vector<std::pair<std::u16string, std::string>> entries;
    // Sorting uses the UTF-16 form of each name, which can differ from UTF-8 byte order. U+1F600
    // starts with the unit 0xD83D and so sorts before U+FF5E, although its UTF-8 bytes (F0...)
    // come after (EF...). The original key is kept beside it for the lookup and the output.
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        entries.emplace_back(name.toStdU16String(), it.key());
    }
    std::sort(entries.begin(), entries.end());
    std::string text;
    // Pairs are joined without a separator: {"b":"2","a":"1"} with the secret "S" gives "a=1b=2S".
    // Lists are written in brackets with ", " between items, so ["x","y"] gives "[x, y]". Strings
    // go in unquoted, other values as their JSON text.
    for (const auto &e : entries) {
        const Json &v = params.at(e.second);
        text += e.second + "=";
        if (v.is_array()) {
            text += "[";
            for (size_t i = 0; i < v.size(); ++i)
                text += (i ? ", " : "") + (v[i].is_string() ? v[i].get<std::string>() : v[i].dump());
            text += "]";
        } else {
            text += v.is_string() ? v.get<std::string>() : v.dump();
        }
    }
    return text + secret;
}

}  // namespace

// The signature is the MD5 of the sign text as 32 lowercase hexadecimal digits. serveApi()
// compares it with the "sign" header as plain text, so an uppercase signature does not match.
std::string DevService::sign(const Json &params, const std::string &secret)
{
    return sb(QCryptographicHash::hash(qb(signText(params, secret)), QCryptographicHash::Md5).toHex());
}

// Seals an answer so that only the holder of the client's private key can read it: both sides
// reach the same X25519 secret, and its SHA-256 is the 32-byte AES key. The random IV goes in
// front of the ciphertext before Base64, so the reader takes the first 16 decoded bytes as the IV.
std::string DevService::encryptAnswer(const std::string &plain, const std::string &clientPublicHex,
                                      const std::string &serverPrivateHex)
{
    const QByteArray clientPublic = QByteArray::fromHex(qb(clientPublicHex));
    // Both lengths are needed. fromHex() skips characters that are not hexadecimal, so 64
    // characters with one bad digit decode to fewer than 32 bytes, and a longer text with stray
    // characters could still decode to exactly 32.
    if (clientPublicHex.size() != 64 || clientPublic.size() != 32)
        throw std::invalid_argument("PublicKey must be 64 hexadecimal characters");
    const QByteArray shared = CryptoUtils::x25519Shared(QByteArray::fromHex(qb(serverPrivateHex)), clientPublic);
    const QByteArray key = CryptoUtils::sha256(shared);
    const QByteArray iv = CryptoUtils::randomBytes(16);
    const QByteArray cipher = CryptoUtils::aesCbcEncrypt(qb(plain), key, iv);
    return sb((iv + cipher).toBase64());
}

namespace {
// The seed TXT text: AES-128-CBC with the seed key as key and IV, in Base64.
std::string sealSeed(const std::string &configText, const std::string &seedKey)
{
    // Key and IV are the same bytes, so no IV travels with the text, unlike in encryptAnswer().
    const QByteArray key = qb(seedKey);
    return sb(CryptoUtils::aesCbcEncrypt(qb(configText), key, key).toBase64());
}
}  // namespace

// The state behind DevService. Options, keys and the upload folder are set in the constructor;
// ports, servers, threads and descriptors are set by start(). The members from seed to nextOrder
// change while requests run and need the mutex. That mutex is not recursive: helpers marked "mutex
// held" don't lock, and calling remember() or applyFault() while holding it would deadlock.
struct DevService::Impl {
    Options options;
    std::string serverPrivateHex;
    std::string serverPublicHex;
    // Set only when no upload folder was configured. It owns the folder and deletes it with its
    // contents when Impl is destroyed.
    std::unique_ptr<QTemporaryDir> tempUploads;
    std::string uploadDir;

    mutable std::mutex mutex;
    Json seed;                                    // the fixture, changed by the requests
    std::map<std::string, qint64> sessions;       // token -> uid
    std::map<std::string, std::string> captchas;  // account -> last code sent
    // Keyed by request path, with two special keys: "*" matches any HTTP path without an
    // applicable fault of its own, and "dns" applies to UDP queries.
    std::map<std::string, Fault> faults;
    std::deque<SeenRequest> seen;
    Json reports = Json::array();
    int nextOrder = 1;

    std::unique_ptr<httplib::SSLServer> https;
    std::unique_ptr<httplib::Server> http;
    std::thread httpsThread, httpThread, dnsThread;
    int dnsWake = -1;  // eventfd: stop() ends the DNS thread's wait
    // The ports really bound, which differ from the options when those ask for port 0. The HTTP
    // and DNS values stay -1 while those listeners are not started.
    int httpsPort = 0, httpPort = -1, dnsPort = -1;
    // Atomic, like quicOnly, because setQuicPort() writes them without the mutex while request
    // threads read them in hostConfig().
    std::atomic<int> quicPort{0};
    std::atomic<bool> quicOnly{false};
    int dnsSocket = -1;
    std::atomic<bool> stopping{false};

    void log(const std::string &line) const
    {
        if (options.log)
            options.log(line);
    }

    // ---- fixture access (mutex held) ----
    Json &accounts() { return seed["accounts"]; }
    // Matches the login name or the user's username, phone or email, and the first hit in fixture
    // order wins. The pointer leads into the accounts array, so adding an account or patching the
    // seed can invalidate it; don't keep it past the lock.
    Json *accountByName(const std::string &name)
    {
        for (auto &a : accounts()) {
            const Json &u = a["user"];
            auto is = [&](const char *key) {
                // The type is checked before get() because a field may be null: registration
                // stores a null email for a name without '@'.
                return u.contains(key) && u[key].is_string() && u[key].get<std::string>() == name;
            };
            if (a.value("account", std::string()) == name || is("username") || is("phone") || is("email"))
                return &a;
        }
        return nullptr;
    }
    Json *accountByUid(qint64 uid)
    {
        for (auto &a : accounts()) {
            if (a["user"].value("uid", qint64(0)) == uid)
                return &a;
        }
        return nullptr;
    }
    // An order of any account and its owner's uid.
    std::pair<Json *, qint64> orderById(const std::string &orderId)
    {
        // Walks the lists of all users, since order ids are looked up without knowing the owner.
        // Entries that are not arrays are skipped. The uid comes from the object key, so a key
        // that is not a number makes stoll throw. The returned pointer is valid only while the
        // mutex is held and the lists are unchanged.
        for (auto &[uidText, list] : seed["orders"]["byUid"].items()) {
            if (!list.is_array())
                continue;
            for (auto &order : list)
                if (order.value("order_id", std::string()) == orderId)
                    return {&order, std::stoll(uidText)};
        }
        return {nullptr, 0};
    }
    // Marks an order paid and extends the membership it bought; false for an
    // unknown order. Paying twice extends once.
    bool markPaid(const std::string &orderId)
    {
        auto [order, uid] = orderById(orderId);
        if (!order)
            return false;
        // State 9 means paid. Returning true here without touching the expiry is what makes a
        // repeated payment harmless, such as a payment page submitted twice.
        if (order->value("state", 0) == 9)
            return true;
        (*order)["state"] = 9;
        (*order)["updated"] = nowSeconds();
        // If the owner is no longer in the fixture the order is still marked paid, and only the
        // extension is skipped.
        if (Json *a = accountByUid(uid)) {
            const char *field = order->value("postage_type", 0) == 1 ? "vip_expire_time" : "expire_time";
            // Counts from the later of the current expiry and now, so a running membership is
            // lengthened and a lapsed one starts today. With 5 days left, day 30 and give_day 3,
            // the new expiry is 38 days from now.
            const qint64 from = std::max((*a)["user"].value(field, qint64(0)), nowSeconds());
            const qint64 days = order->value("day", qint64(0)) + order->value("give_day", qint64(0));
            (*a)["user"][field] = from + days * 86400;
        }
        return true;
    }
    std::string newToken(qint64 uid)
    {
        // 24 random bytes give a token of 48 hexadecimal characters. Earlier tokens of the same
        // uid stay in the map, so several sign-ins can be active at once.
        std::string token = sb(CryptoUtils::randomBytes(24).toHex());
        sessions[token] = uid;
        return token;
    }
    Json userWithToken(const Json &account, const std::string &token)
    {
        Json u = Json::object();
        u["uid"] = account["user"].value("uid", qint64(0));
        u["token"] = token;
        // The stored uid and token are skipped because both are set above; a "token" left in the
        // fixture record would otherwise replace the one of this session.
        for (auto it = account["user"].begin(); it != account["user"].end(); ++it) {
            if (it.key() != "uid" && it.key() != "token")
                u[it.key()] = *it;
        }
        return u;
    }
    // An unknown message key comes back as its own text, so a gap in the fixture's messages shows
    // up in the answer.
    std::string message(const char *key) { return seed["messages"].value(key, std::string(key)); }
    int failureCode() { return seed["codes"].value("failure", 4000); }
    // The 200 here is the code inside the JSON envelope. Failures from fail() use the same
    // envelope without "data" and leave the HTTP status alone, so clients have to read the code.
    Json ok(Json data = Json()) { return Json{{"code", 200}, {"msg", "success"}, {"data", std::move(data)}}; }
    Json fail(const char *messageKey) { return Json{{"code", failureCode()}, {"msg", message(messageKey)}}; }
    Json perUid(const char *member, qint64 uid)
    {
        // Returns a copy, so changing the result does not change the fixture. A uid without an
        // entry, or a section without "byUid", gives an empty array.
        const Json &byUid = seed[member]["byUid"];
        const std::string key = std::to_string(uid);
        return byUid.contains(key) ? byUid[key] : Json::array();
    }
    // Every verification code the service sends is the fixed development code.
    bool codeOk(const std::string &code) { return !code.empty() && code == seed.value("devCode", std::string()); }

    // Builds the configuration document afresh on each call from the fixture and the current ports
    // and keys. It reads the seed, so the caller holds the mutex.
    Json hostConfig() const
    {
        // Placeholders are filled in on the serialized text, which reaches strings at any depth
        // without walking the document. The result must parse again, so inserted values may not
        // need JSON escaping; a port number and a hexadecimal key don't.
        std::string text = seed.value("hostConfig", Json::object()).dump();
        text = replaceAll(text, "${httpsPort}", std::to_string(httpsPort));
        text = replaceAll(text, "${serverPublicKey}", serverPublicHex);
        Json doc = Json::parse(text);
        // The HTTP/3 mapping borrows its host name from the first existing mapping, which is why
        // an empty list gets none. It is built before quicOnly clears the list; the other way
        // round front() would have nothing to read.
        if (quicPort > 0 && doc.contains("ips") && doc["ips"].contains("mappings") && !doc["ips"]["mappings"].empty()) {
            Json &mappings = doc["ips"]["mappings"];
            Json quic{{"host", mappings.front().value("host", std::string())},
                      {"ip", options.bind + ":" + std::to_string(quicPort)},
                      {"supports", {"http3"}}};
            if (quicOnly)
                mappings = Json::array();
            mappings.push_back(std::move(quic));
        }
        // Signed as the brand's configuration-signing key expects.
        const std::string signingSeed = seed.value("configSigningSeed", std::string());
        // Signing comes last, because any edit made afterwards would no longer match the
        // signature.
        if (!signingSeed.empty())
            doc = config_signature::sign(std::move(doc), QString::fromStdString(signingSeed));
        return doc;
    }

    // ---- the API (mutex held) ----
    Json handleApi(const std::string &method, const std::string &path, const Json &p, std::optional<qint64> uid,
                   const httplib::Request &req);

    // Keeps the latest requests for the admin endpoint and tests.
    void remember(SeenRequest r)
    {
        // Takes the mutex itself, so it must be called before the caller locks.
        std::lock_guard lock(mutex);
        seen.push_back(std::move(r));
        // The oldest entries go first once there are more than 500, which bounds memory in long
        // runs.
        while (seen.size() > 500)
            seen.pop_front();
    }

    // The file served for /KIND/REST.
    std::string downloadPath(const std::string &kind, const std::string &rest) const
    {
        const std::string files =
            QFileInfo(QString::fromStdString(options.seedFile)).absolutePath().toStdString() + "/files/";
        // When there is no slash rfind() gives npos, and npos + 1 wraps to 0, so the whole name is
        // taken. `rest` is not checked for ".." here: both callers refuse such paths before
        // calling.
        const std::string base = rest.substr(rest.rfind('/') + 1);
        if (kind == "uploads")
            return uploadDir + "/" + rest;
        if (kind == "geo" && !options.routeAssetsDir.empty())
            return options.routeAssetsDir + "/other/" + base;  // any folder: release and mirror
        // Every name that starts with windows_cnip leads to the same list file, whatever its
        // suffix or folder.
        if (kind == "route" && base.starts_with("windows_cnip") && !options.routeAssetsDir.empty())
            return options.routeAssetsDir + "/other/windows_cnip.txt";
        return files + kind + "/" + rest;
    }

    // The range-list announcement with each list's SHA-256 (unless the seed names one).
    // With real line peers: the line's endpoint, and the client's key made a
    // peer of it with the client's inside address (tunnel/README.md).
    // With real line peers each line's address is its peer's, so the client
    // can measure it; a line without a peer gets one nobody answers on.
    Json linesWithPeers(Json lines)
    {
        // `lines` is a copy, so the addresses written below reach only this answer and the fixture
        // keeps its own. The peers file is read on every call, so edits to it take effect without
        // a restart.
        if (options.linePeersFile.empty())
            return lines;
        std::ifstream in(options.linePeersFile);
        // With exceptions turned off, a missing or broken file gives a discarded value. It is not
        // an object, so each line falls back to the unanswered address.
        const Json peers = Json::parse(in, nullptr, false);
        for (const char *tier : {"vip", "svip", "route_list"}) {
            if (!lines.contains(tier) || !lines[tier].is_array())
                continue;
            for (Json &line : lines[tier]) {
                const std::string id = std::to_string(line.value("id", 0));
                std::string endpoint = "198.51.100." + id + ":0";
                if (peers.is_object() && peers.contains(id) && peers[id].is_object())
                    endpoint = peers[id].value("endpoint", endpoint);
                line["ip"] = endpoint.substr(0, endpoint.rfind(':'));
            }
        }
        return lines;
    }

    // Adds the live endpoint to a line's access data and registers the client with the tunnel
    // behind it. Without a usable peers entry `info` stays as the fixture has it.
    void useLinePeer(const std::string &id, const std::string &publicKey, Json &info)
    {
        if (options.linePeersFile.empty())
            return;
        std::ifstream in(options.linePeersFile);
        const Json peers = Json::parse(in, nullptr, false);
        if (!peers.is_object() || !peers.contains(id) || !peers[id].is_object())
            return;
        // Here the endpoint keeps its port, unlike in linesWithPeers(). It is set before the key
        // check, so a client with an unusable key still receives the address but is not
        // registered.
        info["ip"] = peers[id].value("endpoint", info.value("ip", std::string()));
        const QByteArray key = QByteArray::fromBase64(qb(publicKey));
        if (key.size() != 32) {
            log("line " + id + ": no client key to register");
            return;
        }
        // The inside address is computed from the hash of the client's key, so nothing has to be
        // stored to give a returning client the same address.
        const QByteArray digest = CryptoUtils::sha256(key);
        const uint32_t address = corvel::insideAddress(reinterpret_cast<const unsigned char *>(digest.constData()));
        const std::string inside = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
                                   std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
        // A WireGuard configuration command, which wants the key in hexadecimal although the
        // client sends Base64. replace_allowed_ips drops the peer's earlier ranges, so after
        // repeated calls it owns just this one /32.
        const auto reply = corvel::uapiCall(
            peers[id].value("uapi", std::string()),
            "set=1\npublic_key=" + corvel::hexKey(reinterpret_cast<const unsigned char *>(key.constData())) +
                "\nreplace_allowed_ips=true\nallowed_ip=" + inside + "/32\n");
        // An errno of "0" in the reply means success. A failure is only logged, and the client
        // still gets its answer.
        const auto err = reply.find("errno");
        log("line " + id + ": client " + inside +
            (err != reply.end() && err->second == "0" ? " registered" : " NOT registered"));
    }

    Json routeAllot() const
    {
        // Works on a copy, so computed hashes are not written back and a changed file gets a new
        // hash on the next call.
        Json out = seed.value("routeAllot", Json::object());
        for (auto &[key, item] : out.items()) {
            // value() with a null default makes a missing url fail the is_string() test in the
            // same way as one of the wrong type.
            if (!item.is_object() || item.contains("sha256") || !item.value("url", Json()).is_string())
                continue;
            const QUrl url(QString::fromStdString(item["url"].get<std::string>()));
            const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // The path needs a kind and a name: /route/list.txt becomes kind "route" and rest
            // "list.txt". Paths with ".." are left out because downloadPath() does not check for
            // them.
            if (parts.size() < 2 || parts.contains(QStringLiteral("..")))
                continue;
            QFile file(QString::fromStdString(
                downloadPath(parts.first().toStdString(), parts.mid(1).join(QLatin1Char('/')).toStdString())));
            // The hash covers the same file the download route serves. If it can't be opened, the
            // item goes out without "sha256".
            if (file.open(QIODevice::ReadOnly))
                item["sha256"] =
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
        }
        return out;
    }

    // ---- HTTP plumbing ----
    void install(httplib::Server &server);
    // The fault of `path`, else that of "*" (every path); one with a host
    // applies only to requests that name that host.
    bool applyFault(const std::string &path, httplib::Response &res, Fault &out, const std::string &host = {});
    // Applies the path's fault; true when it answered the request itself.
    bool faulted(const httplib::Request &req, httplib::Response &res)
    {
        // For routes that only need the delay, drop and status effects. The fault's other fields
        // are discarded here, as they concern the API envelope.
        Fault unused;
        return applyFault(req.path, res, unused, req.get_header_value("Host"));
    }
    void serveApi(const httplib::Request &req, httplib::Response &res);

    // ---- DNS ----
    std::string dnsAnswer(const std::string &query) const;
    void dnsLoop();
};

// Compares the path with one endpoint after another and returns at the first match. `me` and `uid`
// are dereferenced without a check in the signed-in endpoints, which holds only because serveApi()
// turns away paths in kSignedIn without a session. A new endpoint that uses either must be added
// to that set.
Json DevService::Impl::handleApi(const std::string &method, const std::string &path, const Json &p,
                                 std::optional<qint64> uid, const httplib::Request &req)
{
    auto text = [&](const char *key) {
        return p.contains(key) && p[key].is_string() ? p[key].get<std::string>() : std::string();
    };
    // Parameters arrive as text. A missing one or one without leading digits becomes -1, which
    // lies outside the valid types and ids tested below; stoll stops at the first non-digit, so
    // "12abc" reads as 12.
    auto number = [&](const char *key) -> qint64 {
        try {
            return std::stoll(text(key));
        } catch (...) {
            return -1;
        }
    };
    const std::string api = "/api/app/v3";
    const std::string r = path.rfind(api, 0) == 0 ? path.substr(api.size()) : path;
    Json *me = uid ? accountByUid(*uid) : nullptr;
    const std::string myToken = req.get_header_value("Authorization");

    if (r == "/check")
        return ok(seed.value("check", Json{{"name", options.brandId}}));
    if (r == "/report/domain" && method == "POST") {
        Json body = p;
        // serveApi() puts "ts" among the parameters for signing; it is not part of the report.
        body.erase("ts");
        reports.push_back(body);
        return ok();
    }
    if (r == "/user/login" && method == "POST") {
        Json *a = accountByName(text("username"));
        // An unknown account and a wrong password give the same answer.
        if (!a || (*a)["password"] != text("password"))
            return fail("badLogin");
        return ok(userWithToken(*a, newToken((*a)["user"].value("uid", qint64(0)))));
    }
    if (r == "/user/register" && method == "POST") {
        const std::string name = text("username");
        if (name.empty() || text("password").empty())
            return fail("badLogin");
        if (!codeOk(text("captcha")))
            return fail("badCode");
        if (accountByName(name))
            return fail("accountExists");
        // The new uid is one above the highest in use and at least 10001, since the search starts
        // from 10000.
        qint64 uid2 = 10000;
        for (const auto &a : accounts())
            uid2 = std::max(uid2, a["user"].value("uid", qint64(0)));
        ++uid2;
        // The name is stored as username and phone in every case, but as email only when it
        // contains '@'. accountByName() then finds the account under each of them.
        const bool email = name.find('@') != std::string::npos;
        Json user = Json{{"uid", uid2},
                         {"username", name},
                         {"phone", name},
                         {"email", email ? Json(name) : Json()},
                         {"expire_time", 0},
                         {"vip_expire_time", 0},
                         {"created", nowSeconds()}};
        accounts().push_back(Json{{"account", name}, {"password", text("password")}, {"user", user}});
        return ok(userWithToken(accounts().back(), newToken(uid2)));
    }
    if (r == "/user/retrieve_password" && method == "PATCH") {
        Json *a = accountByName(text("username"));
        if (!a)
            return fail("accountMissing");
        if (!codeOk(text("captcha")))
            return fail("badCode");
        (*a)["password"] = text("password");
        return ok();
    }
    if (r == "/common/captcha" && method == "POST") {
        // Types 0 and 2 need a name that is still free, type 1 an existing account. A missing type
        // reads as -1 and falls to the last check.
        const qint64 type = number("type");
        const bool exists = accountByName(text("username")) != nullptr;
        if ((type == 0 || type == 2) && exists)
            return fail("accountExists");
        if (type == 1 && !exists)
            return fail("accountMissing");
        if (type < 0 || type > 2 || text("username").empty())
            return fail("badCode");
        captchas[text("username")] = seed.value("devCode", std::string());
        return ok();
    }
    if (r == "/user/user_info")
        return ok(userWithToken(*me, myToken));
    if (r == "/user/update_password" && method == "PATCH") {
        if ((*me)["password"] != text("old_password"))
            return fail("badLogin");
        (*me)["password"] = text("new_password");
        // A seed switch: answer with other data than the user record.
        if (auto it = seed.find("passwordAnswerData"); it != seed.end())
            return ok(*it);
        return ok(userWithToken(*me, myToken));
    }
    if (r == "/user/username/update" && method == "POST") {
        const std::string name = text("username");
        if (!codeOk(text("captcha")))
            return fail("badCode");
        // Comparing pointers lets users submit a name they already own, since both pointers lead
        // into the same accounts array.
        if (Json *other = accountByName(name); other && other != me)
            return fail("accountExists");
        (*me)["account"] = name;
        (*me)["user"]["username"] = name;
        (*me)["user"]["phone"] = name;
        return ok(userWithToken(*me, myToken));
    }
    if (r == "/common/config_info")
        return ok(seed["config"]);
    // The presence of "type" alone selects the banners; its value is not looked at.
    if (r == "/common/marquee_info")
        return ok(p.contains("type") ? seed["banners"] : seed["marquees"]);
    if (r == "/common/broadcast/last")
        return ok(seed["broadcast"]);
    if (r == "/common/version")
        return ok(seed["version"]);
    if (r == "/route_list")
        return ok(linesWithPeers(seed["lines"]));
    if (r == "/user/route_info") {
        const std::string id = text("id");
        if (!seed["routeInfo"].contains(id))
            return fail("unknownLine");
        // Access is resolved in two steps: the line id names a tier ("vip" if not listed), and the
        // tier lists the expiry fields that open it.
        const Json &access = seed["lineAccess"];
        const std::string tier = access["lines"].value(id, std::string("vip"));
        const Json fields = access["tiers"].value(tier, Json::array());
        qint64 until = 0;
        // Any one valid field is enough, so the latest counts: with expire_time 0 and
        // vip_expire_time one hour ahead, access lasts that hour. A tier with an empty list is
        // open to every signed-in user.
        for (const auto &f : fields)
            until = std::max(until, (*me)["user"].value(f.get<std::string>(), qint64(0)));
        if (!fields.empty() && until <= nowSeconds())
            return fail("needMembership");
        Json info = seed["routeInfo"][id];
        // The line's own key pair, derived from its id (stable across runs).
        const QByteArray linePrivate = CryptoUtils::sha256(qb("dev line " + id));
        info["their_public_key"] = sb(CryptoUtils::x25519Public(linePrivate).toBase64());
        if (info.value("action", std::string()) == "wg")
            useLinePeer(id, text("public_key"), info);
        // An open tier has no expiry of its own, so its access is stated as 24 hours from now.
        info["ts"] = fields.empty() ? nowSeconds() + 86400 : until;
        return ok(info);
    }
    if (r == "/common/route_allot")
        return ok(routeAllot());
    if (r == "/order/postage_info")
        return ok(seed["packages"]);
    if (r == "/pay_method/list")
        return ok(seed["payMethods"]);
    // Searches both tiers by id. The pointer refers into the seed and must not outlive the lock.
    auto findPackage = [&](qint64 id) -> const Json * {
        for (const char *tier : {"vip_list", "svip_list"}) {
            for (const auto &item : seed["packages"][tier]) {
                if (item.value("id", qint64(-1)) == id)
                    return &item;
            }
        }
        return nullptr;
    };
    // Coupon lists as {"coupon_list": [...]}, or bare with "answerShape": "array".
    auto couponAnswer = [&](const Json &list) {
        return seed["coupons"].value("answerShape", std::string()) == "array" ? list : Json{{"coupon_list", list}};
    };
    if (r == "/order/coupon_pay") {
        const Json usable = seed["coupons"]["usableForPackage"].value(text("id"), Json::array());
        Json list = Json::array();
        for (const auto &c : perUid("coupons", *uid)) {
            // State 0 is an unused coupon. The default of 1 makes an entry without a state count
            // as used.
            if (c.value("state", 1) == 0 && std::find(usable.begin(), usable.end(), c["id"]) != usable.end())
                list.push_back(c);
        }
        return ok(couponAnswer(list));
    }
    if (r == "/order/buy" && method == "POST") {
        const Json *package = findPackage(number("id"));
        if (!package)
            return fail("unknownPackage");
        qint64 price = package->value("money", qint64(0));
        const qint64 ticket = number("ticket_id");
        // operator[] adds a null entry for a user without coupons, hence the is_array() test
        // before the loop.
        Json &coupons = seed["coupons"]["byUid"][std::to_string(*uid)];
        if (ticket > 0 && coupons.is_array()) {
            for (auto &c : coupons) {
                if (c.value("id", qint64(0)) == ticket && c.value("state", 1) == 0) {
                    // Type 0 takes a fixed amount off and stops at zero; other types keep a
                    // percentage. A price of 3000 becomes 2500 with a type 0 coupon of value 500,
                    // and 2400 with a percentage coupon of value 80. The percentage result is cut
                    // to a whole number.
                    price = c.value("type", 0) == 0 ? std::max<qint64>(0, price - c.value("value", qint64(0)))
                                                    : price * c.value("value", qint64(100)) / 100;
                    // The coupon is spent when the order is made, not when it is paid.
                    c["state"] = 1;
                    c["use_time"] = nowSeconds();
                }
            }
        }
        // Falls back to the submitted text when no payment method has that id, so the label can be
        // caller input; the checkout page escapes it for this reason.
        std::string label = text("pay_type");
        for (const auto &m : seed["payMethods"]["new_list"]) {
            if (m.value("payment", std::string()) == text("pay_type"))
                label = m.value("name", label);
        }
        const Json &orders = seed["orders"];
        char stamp[32];
        const std::time_t t = std::time(nullptr);
        std::strftime(stamp, sizeof stamp, "%Y%m%d", std::gmtime(&t));
        char serial[8];
        // The serial wraps at 10000, so it has four digits and fits the buffer with its
        // terminator.
        std::snprintf(serial, sizeof serial, "%04d", nextOrder++ % 10000);
        // With the default prefix the first order of a run reads "TV", the UTC date as eight
        // digits, "9" and "0001". The checkout route accepts only 1 to 64 letters and digits, so a
        // prefix from the fixture must keep to those for its payment page to open.
        const std::string orderId = orders.value("orderIdPrefix", std::string("TV")) + stamp + "9" + serial;
        Json order = Json{{"order_id", orderId},
                          {"postage_type", package->value("type", 0)},
                          {"day", package->value("day", 0)},
                          {"give_day", package->value("add_day", 0)},
                          {"real_money", price},
                          {"pay_type", label},
                          {"pay_url", orders.value("payUrlBase", std::string()) + orderId},
                          {"state", 0},
                          {"created", nowSeconds()},
                          {"product_id", package->value("id", 0)},
                          {"money", package->value("money", 0)}};
        // Without a payment page (payUrlBase removed) the answer has no link.
        if (order["pay_url"] == orderId)
            order.erase("pay_url");
        Json &mine = seed["orders"]["byUid"][std::to_string(*uid)];
        if (!mine.is_array())
            mine = Json::array();
        // Inserted at the front, so the list runs from newest to oldest.
        mine.insert(mine.begin(), order);
        return ok(order);
    }
    if (r == "/order/info")
        return ok(Json{{"list", perUid("orders", *uid)}});
    if (r == "/user/coupon_info")
        return ok(couponAnswer(perUid("coupons", *uid)));
    if (r == "/notice/info")
        return ok(seed["notices"]);
    if (r == "/question/info")
        return ok(seed["faq"]);
    if (r == "/common/feedback" && method == "POST") {
        Json &mine = seed["feedbackReplies"]["byUid"][std::to_string(*uid)];
        if (!mine.is_array())
            mine = Json::array();
        // Ids are numbered across all users, starting at 301, so two accounts never receive the
        // same new id.
        qint64 id = 300;
        for (const auto &[k, list] : seed["feedbackReplies"]["byUid"].items()) {
            for (const auto &item : list)
                id = std::max(id, item.value("id", qint64(0)));
        }
        const std::string type = text("type");
        const Json entry = Json{{"id", id + 1},
                                {"type", std::atoi(type.c_str())},
                                {"type_name", seed["feedbackReplies"]["types"].value(type, std::string("其他问题"))},
                                {"desc", text("desc")},
                                {"img_url", text("img_url")},
                                {"endpoint", text("endpoint")},
                                {"log", text("log")},
                                {"reply", ""},
                                {"state", 0},
                                {"created", nowSeconds()},
                                {"updated", nowSeconds()}};
        mine.insert(mine.begin(), entry);
        return ok();
    }
    if (r == "/common/feedback/reply") {
        // {"list": [...]}, or bare with "answerShape": "array".
        const Json list = perUid("feedbackReplies", *uid);
        return ok(seed["feedbackReplies"].value("answerShape", std::string()) == "array" ? list : Json{{"list", list}});
    }
    if (r == "/common/feedback/last") {
        qint64 newest = 0;
        // Only entries with a reply count. The answer is the highest such id, or 0 when nothing
        // has been answered, which a client can compare with the last id it has seen.
        for (const auto &item : perUid("feedbackReplies", *uid)) {
            if (!item.value("reply", std::string()).empty())
                newest = std::max(newest, item.value("id", qint64(0)));
        }
        return ok(Json{{"id", newest}});
    }
    if (r == "/common/upload" && method == "POST") {
        if (!req.has_file("file"))
            return Json{{"code", failureCode()}, {"msg", "no file"}};
        const auto file = req.get_file_value("file");
        // Stored under a name of our own; the client's name only lends its extension.
        std::string ext;
        const size_t dot = file.filename.rfind('.');
        if (dot != std::string::npos) {
            ext = lower(file.filename.substr(dot));
            // The limit of 8 includes the dot. Requiring letters and digits keeps separators out
            // of the stored name: "a.b/c" yields ".b/c", which is cleared. The text starts with
            // the dot found above, so begin() + 1 is valid.
            if (ext.size() > 8 ||
                !std::all_of(ext.begin() + 1, ext.end(), [](unsigned char c) { return std::isalnum(c); }))
                ext.clear();
        }
        const std::string name = sb(CryptoUtils::randomBytes(8).toHex()) + ext;
        std::ofstream out(uploadDir + "/" + name, std::ios::binary);
        out.write(file.content.data(), std::streamsize(file.content.size()));
        if (!out)
            return Json{{"code", failureCode()}, {"msg", "cannot store the file"}};
        // The default prefix matches the /uploads/ download route, which reads from the same
        // folder.
        return ok(Json{{"file_path", seed.value("uploadPathPrefix", std::string("/uploads/")) + name}});
    }
    // Also reached when a known path is called with the wrong method. The 404 is the envelope's
    // code, not the HTTP status.
    return Json{{"code", 404}, {"msg", "no such endpoint: " + method + " " + path}};
}

// Returns true when the response is finished and the caller must stop. On false `out` may still
// hold a fault whose code, badBody or wrongName the caller has to apply itself; without a matching
// fault `out` is left untouched.
bool DevService::Impl::applyFault(const std::string &path, httplib::Response &res, Fault &out, const std::string &host)
{
    Fault f;
    {
        std::lock_guard lock(mutex);
        auto applies = [&](std::map<std::string, Fault>::iterator it) {
            return it != faults.end() && (it->second.host.empty() || it->second.host == host);
        };
        auto it = faults.find(path);
        // A path fault meant for another host also falls back to "*". UDP queries are excluded, so
        // a wildcard set for HTTP does not silence DNS.
        if (!applies(it) && path != "dns")
            it = faults.find("*");
        if (!applies(it))
            return false;
        // Copied before counting down, since erase() invalidates the iterator. With times 2 the
        // fault serves two matching requests and is then removed; with 0 it stays until cleared.
        f = it->second;
        if (it->second.times > 0 && --it->second.times == 0)
            faults.erase(it);
    }
    out = f;
    // The lock has been released by now, so a delayed request does not hold up the others.
    if (f.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
    // Drop is tested before status, so a fault with both closes the connection.
    if (f.drop) {
        // Headers go out, then the connection closes before the body.
        res.set_content_provider(64, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
        return true;
    }
    if (f.status) {
        res.status = f.status;
        res.set_content("injected status " + std::to_string(f.status), "text/plain");
        return true;
    }
    return false;
}

void DevService::Impl::serveApi(const httplib::Request &req, httplib::Response &res)
{
    Fault fault;
    // Recorded with signatureOk false, because the signature is not computed on this path. The
    // method, headers and query are still kept.
    if (applyFault(req.path, res, fault, req.get_header_value("Host"))) {
        // Counted as sent all the same, with its query but not its body.
        SeenRequest faulted{req.method, req.path, {}, Json::object(), false, {}, true};
        for (const auto &[k, v] : req.headers)
            faulted.headers.emplace_back(k, v);
        for (const auto &[k, v] : req.params)
            faulted.params[k] = v;
        remember(std::move(faulted));
        return;
    }

    // The signed parameters: query and body fields (body wins), text parts of
    // a multipart body (files never), "ts" from its header.
    Json params = Json::object();
    const auto lists = kListFields.count(req.path) ? kListFields.at(req.path) : std::set<std::string>();
    httplib::Params fields = req.params;
    // The server library parses form bodies only when their content type says so; a body without
    // one is read as form fields here.
    if (req.get_header_value("Content-Type").empty() && !req.body.empty())
        httplib::detail::parse_query_text(req.body, fields);
    // Repeated names come in the order they were added, so for ordinary fields the last value
    // wins. That is how body fields override the query.
    for (const auto &[name, value] : fields) {
        // A list field becomes an array even with a single item, which matters for the signature:
        // one domain is signed as "[a]", not "a".
        if (lists.count(name)) {
            if (!params.contains(name))
                params[name] = Json::array();
            params[name].push_back(value);
        } else {
            params[name] = value;
        }
    }
    for (const auto &[name, part] : req.files) {
        if (part.filename.empty())
            params[name] = part.content;
    }
    const std::string ts = req.get_header_value("ts");
    // Written last so that a form field named "ts" cannot replace the header value. Without the
    // header the signature is refused.
    params["ts"] = ts;
    const bool signatureOk =
        !ts.empty() && req.get_header_value("sign") == DevService::sign(params, options.signSecret);

    SeenRequest seenRequest{req.method, req.path, {}, params, signatureOk, {}};
    for (const auto &[k, v] : req.headers)
        seenRequest.headers.emplace_back(k, v);
    for (const auto &[name, part] : req.files) {
        if (!part.filename.empty())
            seenRequest.files.emplace_back(name, part.filename);
    }

    const std::string clientKey = req.get_header_value("PublicKey");
    // The same test as in encryptAnswer(), made up front because that would throw. This answer is
    // plain JSON with HTTP 400, as there is no key to encrypt it for.
    if (clientKey.size() != 64 || QByteArray::fromHex(qb(clientKey)).size() != 32) {
        res.status = 400;
        res.set_content(R"({"code":400,"msg":"PublicKey header missing or malformed"})", "application/json");
        remember(std::move(seenRequest));
        return;
    }

    Json envelope;
    {
        // Recorded before the lock is taken, because remember() locks the same mutex.
        remember(seenRequest);
        std::lock_guard lock(mutex);
        std::optional<qint64> uid;
        // A token counts only while its account exists; a seed patch can remove the account and
        // leave the session behind.
        if (auto it = sessions.find(req.get_header_value("Authorization"));
            it != sessions.end() && accountByUid(it->second))
            uid = it->second;
        // The order decides which error a client sees: a bad signature hides an injected code, and
        // an injected code comes before the sign-in check.
        if (!signatureOk) {
            envelope = Json{{"code", seed["codes"].value("badSign", 4001)}, {"msg", "sign error"}};
        } else if (fault.code) {
            envelope =
                Json{{"code", fault.code}, {"msg", fault.code == 4003 ? message("notSignedIn") : "injected failure"}};
        } else if (kSignedIn.count(req.path) && !uid) {
            envelope = Json{{"code", 4003}, {"msg", message("notSignedIn")}};
        } else {
            // Fixture data of an unexpected shape makes the JSON library throw. Here that becomes
            // code 500 inside the encrypted envelope.
            try {
                envelope = handleApi(req.method, req.path, params, uid, req);
            } catch (const std::exception &e) {
                envelope = Json{{"code", 500}, {"msg", std::string("service error: ") + e.what()}};
            }
        }
        // Only successful answers are altered, so real errors stay visible while the name is being
        // faked.
        if (fault.wrongName && envelope.value("code", 0) == 200)
            envelope["data"] = Json{{"name", "not-" + options.brandId}};
    }
    const std::string plain = envelope.dump();
    std::string body;
    if (fault.badBody) {
        // Encrypted with a key the client does not have.
        const QByteArray other = CryptoUtils::randomBytes(32);
        body = DevService::encryptAnswer(plain, clientKey, sb(other.toHex()));
    } else {
        body = DevService::encryptAnswer(plain, clientKey, serverPrivateHex);
    }
    res.set_content(body, "text/plain");
    log(req.method + " " + req.path + " -> " + std::to_string(envelope.value("code", 0)) +
        (signatureOk ? "" : " (bad sign)"));
}

// Answers one DNS message, for both UDP and DNS over HTTPS. It reads the seed, also through
// hostConfig(), so the caller holds the mutex. An empty result means a malformed query: the UDP
// loop then stays silent and the HTTPS route sends 400.
std::string DevService::Impl::dnsAnswer(const std::string &q) const
{
    // Header, one question; anything else is malformed.
    if (q.size() < 12)
        return {};
    const auto u8 = [&](size_t i) { return int(static_cast<unsigned char>(q[i])); };
    // Bytes 4 and 5 hold the question count. The top bit of byte 2 marks a response, and refusing
    // those keeps the service from answering other servers' replies.
    if (((u8(4) << 8) | u8(5)) != 1 || (u8(2) & 0x80))
        return {};
    size_t pos = 12;
    std::string name;
    while (true) {
        if (pos >= q.size())
            return {};
        const int len = u8(pos);
        if (len == 0) {
            ++pos;
            break;
        }
        if (len > 63 || pos + 1 + size_t(len) > q.size())
            return {};
        if (!name.empty())
            name += '.';
        name += q.substr(pos + 1, size_t(len));
        pos += 1 + size_t(len);
    }
    // Two bytes each of type and class must follow the name. The question is then copied raw, so
    // the reply repeats the name in the letter case the client used, while matching uses the
    // lowercase form.
    if (pos + 4 > q.size())
        return {};
    const int qtype = (u8(pos) << 8) | u8(pos + 1);
    const std::string question = q.substr(12, pos + 4 - 12);
    name = lower(name);

    std::vector<std::string> rdatas;
    int rtype = qtype;
    const bool seedName = name == lower(options.seedDomain) ||
                          name == lower(seed.value("seedFile", Json::object()).value("seed", std::string()));
    // Type 16 is TXT. Its strings hold at most 255 bytes each behind a length byte, so 600
    // characters are split into 255, 255 and 90. All pieces form one record, and the reader joins
    // them again.
    if (qtype == 16 && seedName) {
        const std::string sealed = sealSeed(hostConfig().dump(), options.seedKey);
        std::string rdata;
        for (size_t i = 0; i < sealed.size(); i += 255) {
            const std::string part = sealed.substr(i, 255);
            rdata.push_back(char(part.size()));
            rdata += part;
        }
        rdatas.push_back(rdata);
    } else if (qtype == 1 &&
               (name == "tovasi.test" || (name.size() > 12 && name.substr(name.size() - 12) == ".tovasi.test"))) {
        rdatas.emplace_back("\x7f\x00\x00\x01", 4);
    }
    // A known name asked for a type it lacks, such as AAAA, gets a successful reply with no
    // records. NXDOMAIN would tell the client that the name does not exist for any type.
    const bool known =
        seedName || name == "tovasi.test" || (name.size() > 12 && name.substr(name.size() - 12) == ".tovasi.test");
    // The first two bytes are the query's id, which the client uses to match the reply.
    std::string out = q.substr(0, 2);
    put16(out, known ? 0x8180 : 0x8183);  // response, recursion; NXDOMAIN for other names
    put16(out, 1);
    put16(out, int(rdatas.size()));
    put16(out, 0);
    put16(out, 0);
    out += question;
    for (const auto &rdata : rdatas) {
        // A compression pointer to offset 12, where the question's name starts. Type, class IN, a
        // lifetime of 60 seconds and the data length follow.
        put16(out, 0xc00c);
        put16(out, rtype);
        put16(out, 1);
        put32(out, 60);
        put16(out, int(rdata.size()));
        out += rdata;
    }
    return out;
}

void DevService::Impl::dnsLoop()
{
    char buf[1500];
    while (!stopping) {
        // Sleeps until a query comes or stop() wakes it: no polling.
        pollfd pfd[2] = {{dnsSocket, POLLIN, 0}, {dnsWake, POLLIN, 0}};
        // On a wake-up, continue leads back to the loop condition, where `stopping` is already
        // true because stop() sets it before writing. The eventfd is not read, so it stays
        // readable. A failed or interrupted poll simply tries again.
        if (poll(pfd, 2, -1) <= 0 || (pfd[1].revents & POLLIN))
            continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(dnsSocket, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n <= 0)
            continue;
        Fault fault;
        httplib::Response ignored;
        // Only delay and drop have an effect here; a fault with a status still gets its answer.
        // The delay runs on this single thread, so later queries wait behind it.
        if (applyFault("dns", ignored, fault) && fault.drop)
            continue;
        std::string answer;
        {
            std::lock_guard lock(mutex);
            answer = dnsAnswer(std::string(buf, size_t(n)));
        }
        if (!answer.empty())
            sendto(dnsSocket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&from), fromLen);
    }
}

// Registers the same routes on each server it is given, so HTTPS and HTTP share all state. The
// handlers capture `this`, which means the servers must stop before Impl goes away.
void DevService::Impl::install(httplib::Server &server)
{
    // One request per connection, so each request opens a new one.
    server.set_keep_alive_max_count(1);
    // A delay fault holds its worker thread for the whole sleep; 16 workers leave room for other
    // requests meanwhile.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // 32 MiB, the upper bound for request bodies including uploads.
    server.set_payload_max_length(size_t(32) << 20);
    auto api = [this](const httplib::Request &req, httplib::Response &res) { serveApi(req, res); };
    server.Get(R"(/api/.*)", api);
    server.Post(R"(/api/.*)", api);
    server.Patch(R"(/api/.*)", api);
    server.Put(R"(/api/.*)", api);
    server.Delete(R"(/api/.*)", api);

    // DNS over HTTPS (RFC 8484, POST).
    server.Post("/dns-query", [this](const httplib::Request &req, httplib::Response &res) {
        // Faults for this route use the key "/dns-query" or "*", not the "dns" key of the UDP
        // listener.
        if (faulted(req, res))
            return;
        std::string answer;
        {
            std::lock_guard lock(mutex);
            answer = dnsAnswer(req.body);
        }
        if (answer.empty()) {
            res.status = 400;
            return;
        }
        res.set_content(answer, "application/dns-message");
    });

    // The seed file through the contents API.
    server.Get(R"(/repos/([^/]+)/([^/]+)/contents/(.+))", [this](const httplib::Request &req, httplib::Response &res) {
        if (faulted(req, res))
            return;
        if (req.get_header_value("Authorization") != "Bearer " + options.seedFileToken) {
            res.status = 401;
            res.set_content(R"({"message":"Bad credentials"})", "application/json");
            return;
        }
        std::string file;
        {
            std::lock_guard lock(mutex);
            file = seed.value("seedFile", Json{{"seed", ""}}).dump();
        }
        std::string b64 = sb(qb(file).toBase64());
        std::string wrapped;
        // The Base64 text is broken into lines of 60 characters, each ending in a newline: 130
        // characters give 60, 60 and 10. Clients have to skip the newlines before decoding.
        for (size_t i = 0; i < b64.size(); i += 60)
            wrapped += b64.substr(i, 60) + "\n";
        const Json body{{"name", req.matches[3].str()},
                        {"path", req.matches[3].str()},
                        {"encoding", "base64"},
                        {"content", wrapped}};
        res.set_content(body.dump(), "application/json");
    });

    // Reachability probe.
    server.Get("/generate_204", [this](const httplib::Request &req, httplib::Response &res) {
        if (faulted(req, res))
            return;
        res.status = 204;
    });

    // Downloads: route data, pictures, uploads.
    server.Get(R"(/(route|pictures|geo|uploads|download|applist)/(.+))", [this](const httplib::Request &req,
                                                                                httplib::Response &res) {
        const std::string kind = req.matches[1].str();
        const std::string rest = req.matches[2].str();
        // Only plain names below the folder (no "..", no absolute paths).
        if (rest.find("..") != std::string::npos || rest.find('\\') != std::string::npos || rest.front() == '/') {
            res.status = 400;
            return;
        }
        // Read before the fault is applied, because a drop fault needs the content to send half of
        // it. The route pattern demands at least one character after the kind, so front() above is
        // valid.
        std::ifstream in(downloadPath(kind, rest), std::ios::binary);
        std::stringstream content;
        if (in)
            content << in.rdbuf();
        Fault fault;
        if (applyFault(req.path, res, fault, req.get_header_value("Host"))) {
            if (fault.drop && in) {
                // Half the file, then the connection closes.
                auto body = std::make_shared<std::string>(content.str());
                // Announces the full size but stops early: for 1000 bytes the first call sends
                // 500, and the next one, at offset 500, returns false. The provider runs after
                // this handler has returned, so the shared pointer keeps the bytes alive. It
                // replaces the empty body that applyFault() set up.
                res.set_content_provider(body->size(), "application/octet-stream",
                                         [body](size_t offset, size_t, httplib::DataSink &sink) {
                                             if (offset >= body->size() / 2)
                                                 return false;
                                             sink.write(body->data(), body->size() / 2);
                                             return true;
                                         });
            }
            return;
        }
        if (!in) {
            res.status = 404;
            return;
        }
        const std::string l = lower(rest);
        const char *type = l.ends_with(".png")   ? "image/png"
                           : l.ends_with(".txt") ? "text/plain"
                                                 : "application/octet-stream";
        res.set_content(content.str(), type);
    });

    // Administration: faults, seen requests, reports, paying an order.
    server.Get("/__admin/faults", [this](const httplib::Request &, httplib::Response &res) {
        Json all = Json::object();
        std::lock_guard lock(mutex);
        for (const auto &[path, f] : faults)
            all[path] = f.toJson();
        res.set_content(all.dump(), "application/json");
    });
    server.Post("/__admin/faults", [this](const httplib::Request &req, httplib::Response &res) {
        try {
            // Parsed and validated before the lock is taken, so a bad request changes nothing. A
            // fault already set for the path is replaced, including its remaining count.
            const Json body = Json::parse(req.body);
            const Fault f = Fault::fromJson(body);
            const std::string path = body.at("path").get<std::string>();
            std::lock_guard lock(mutex);
            faults[path] = f;
            res.set_content(R"({"ok":true})", "application/json");
        } catch (const std::exception &e) {
            res.status = 400;
            res.set_content(Json{{"error", e.what()}}.dump(), "application/json");
        }
    });
    server.Delete("/__admin/faults", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(mutex);
        faults.clear();
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.Get("/__admin/requests", [this](const httplib::Request &, httplib::Response &res) {
        Json all = Json::array();
        std::lock_guard lock(mutex);
        for (const auto &r : seen)
            all.push_back(r.toJson());
        res.set_content(all.dump(), "application/json");
    });
    server.Post("/__admin/seed", [this](const httplib::Request &req, httplib::Response &res) {
        try {
            const Json patch = Json::parse(req.body);
            if (!patch.is_object())
                throw std::invalid_argument("the patch must be a JSON object");
            std::lock_guard lock(mutex);
            // A JSON merge patch: objects are merged, null removes a member and arrays are
            // replaced whole. Changing one account therefore means sending the complete accounts
            // list.
            seed.merge_patch(patch);
            res.set_content(R"({"ok":true})", "application/json");
        } catch (const std::exception &e) {
            res.status = 400;
            res.set_content(Json{{"error", e.what()}}.dump(), "application/json");
        }
    });
    server.Get("/__admin/reports", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(mutex);
        res.set_content(reports.dump(), "application/json");
    });
    server.Post("/__admin/pay", [this](const httplib::Request &req, httplib::Response &res) {
        // Marks an order paid and extends the membership it bought.
        try {
            const std::string orderId = Json::parse(req.body).at("order_id").get<std::string>();
            std::lock_guard lock(mutex);
            // True also for an order that was paid before, so repeating the call succeeds without
            // a second extension.
            if (!markPaid(orderId)) {
                res.status = 404;
                return;
            }
            res.set_content(R"({"ok":true})", "application/json");
        } catch (const std::exception &e) {
            res.status = 400;
            res.set_content(Json{{"error", e.what()}}.dump(), "application/json");
        }
    });

    // The payment page an order's link leads to (pay.tovasi.test): it names
    // the order and its amount, and its button pays it as /__admin/pay does.
    auto checkout = [this](const httplib::Request &req, httplib::Response &res) {
        // Order fields come from callers (the method label): escaped for HTML.
        auto html = [](const std::string &in) {
            std::string out;
            for (char c : in) {
                switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                default: out += c;
                }
            }
            return out;
        };
        const std::string orderId = req.matches[1].str();
        // Held until the page is built, since `order` points into the seed.
        std::lock_guard lock(mutex);
        // After paying, the same handler renders the page, which then shows the order as paid. The
        // result is not needed: an unknown id ends in the 404 branch below.
        if (req.method == "POST")
            markPaid(orderId);
        auto [order, uid] = orderById(orderId);
        std::string body;
        if (!order) {
            res.status = 404;
            body = "<p>没有这个订单：" + orderId + "</p>";
        } else {
            // Amounts are stored in hundredths; 1205 is shown as "12.05", with the remainder
            // padded to two digits.
            const qint64 cents = order->value("real_money", qint64(0));
            char amount[32];
            std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(cents / 100),
                          static_cast<long long>(cents % 100));
            const bool paid = order->value("state", 0) == 9;
            const std::string tier = order->value("postage_type", 0) == 1 ? "SVIP" : "VIP";
            const qint64 days = order->value("day", qint64(0));
            const qint64 bonus = order->value("give_day", qint64(0));
            body = "<h1>Tovasi 演示收银台</h1>"
                   "<p>订单号：<b id=\"order\">" +
                   orderId +
                   "</b></p>"
                   "<p>套餐：" +
                   tier + " " + std::to_string(days) + "天" +
                   (bonus > 0 ? " +送" + std::to_string(bonus) + "天" : std::string()) +
                   "</p>"
                   "<p>支付方式：" +
                   html(order->value("pay_type", std::string())) +
                   "</p>"
                   "<p>应付金额：¥" +
                   amount + "</p>" +
                   (paid ? std::string("<p id=\"state\">已支付</p>")
                         : "<p id=\"state\">未支付</p><form method=\"post\"><button>模拟支付成功</button></form>") +
                   "<p><small>本页由开发用服务模拟器提供，不会产生真实扣款。</small></p>";
        }
        res.set_content("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                        "<meta name=\"viewport\" content=\"width=device-width\"><title>订单 " +
                            orderId + "</title></head><body>" + body + "</body></html>",
                        "text/html; charset=utf-8");
    };
    // Order numbers are letters and digits only, so they go into the page as they are.
    server.Get(R"(/checkout/([A-Za-z0-9]{1,64}))", checkout);
    // The form on the page names no action, so the browser posts back to the address it was loaded
    // from and needs this second route.
    server.Post(R"(/checkout/([A-Za-z0-9]{1,64}))", checkout);
}

// Loads everything that can be wrong in the configuration before any port is opened. It throws for
// an unreadable or invalid fixture, a bad server key or an invalid fault.
DevService::DevService(Options options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    std::ifstream in(d->options.seedFile);
    if (!in)
        throw std::runtime_error("cannot read the fixture " + d->options.seedFile);
    d->seed = Json::parse(in);
    // A key from the options takes precedence over the one in the fixture.
    d->serverPrivateHex = d->options.serverPrivateKeyHex.empty() ? d->seed.value("serverPrivateKey", std::string())
                                                                 : d->options.serverPrivateKeyHex;
    const QByteArray priv = QByteArray::fromHex(qb(d->serverPrivateHex));
    if (priv.size() != 32)
        throw std::runtime_error("the server private key must be 64 hexadecimal characters");
    d->serverPublicHex = sb(CryptoUtils::x25519Public(priv).toHex());
    // Preset faults pass through the same checks as those sent to the admin endpoint.
    for (auto it = d->options.faults.begin(); it != d->options.faults.end(); ++it)
        d->faults[it.key()] = Fault::fromJson(*it);
    if (d->options.uploadDir.empty()) {
        d->tempUploads = std::make_unique<QTemporaryDir>();
        d->uploadDir = d->tempUploads->path().toStdString();
    } else {
        d->uploadDir = d->options.uploadDir;
        QDir().mkpath(QString::fromStdString(d->uploadDir));
    }
}

// The threads use Impl, and destroying a std::thread that is still joinable ends the program, so
// they are joined before the members go.
DevService::~DevService() { stop(); }

// Each listener is bound before its thread starts, so the port getters are correct and connections
// can be made as soon as this returns. If a later listener fails it throws while earlier threads
// are running; stop() or the destructor ends those.
void DevService::start()
{
    const std::string &bind = d->options.bind;
    d->stopping = false;
    d->https = std::make_unique<httplib::SSLServer>(d->options.certFile.c_str(), d->options.keyFile.c_str());
    if (!d->https->is_valid())
        throw std::runtime_error("cannot load the certificate " + d->options.certFile);
    d->install(*d->https);
    // Port 0 lets the system choose a free one. Both forms yield the bound port, or a value not
    // above 0 on failure.
    d->httpsPort = d->options.httpsPort == 0
                       ? d->https->bind_to_any_port(bind)
                       : (d->https->bind_to_port(bind, d->options.httpsPort) ? d->options.httpsPort : -1);
    if (d->httpsPort <= 0)
        throw std::runtime_error("cannot listen on HTTPS port " + std::to_string(d->options.httpsPort));
    d->httpsThread = std::thread([this] { d->https->listen_after_bind(); });

    // A negative port turns this listener off; the same holds for DNS below.
    if (d->options.httpPort >= 0) {
        d->http = std::make_unique<httplib::Server>();
        d->install(*d->http);
        d->httpPort = d->options.httpPort == 0
                          ? d->http->bind_to_any_port(bind)
                          : (d->http->bind_to_port(bind, d->options.httpPort) ? d->options.httpPort : -1);
        if (d->httpPort <= 0)
            throw std::runtime_error("cannot listen on HTTP port " + std::to_string(d->options.httpPort));
        d->httpThread = std::thread([this] { d->http->listen_after_bind(); });
    }

    if (d->options.dnsPort >= 0) {
        d->dnsSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(d->options.dnsPort));
        // Accepts a numeric IPv4 address only, so with DNS enabled `bind` cannot be a host name.
        inet_pton(AF_INET, bind.c_str(), &addr.sin_addr);
        if (d->dnsSocket < 0 || ::bind(d->dnsSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot listen on UDP port " + std::to_string(d->options.dnsPort));
        socklen_t len = sizeof addr;
        // Reads the address back to learn which port was assigned when 0 was requested.
        getsockname(d->dnsSocket, reinterpret_cast<sockaddr *>(&addr), &len);
        d->dnsPort = ntohs(addr.sin_port);
        d->dnsWake = eventfd(0, EFD_CLOEXEC);
        if (d->dnsWake < 0)
            throw std::runtime_error("cannot make the DNS thread's wake-up");
        d->dnsThread = std::thread([this] { d->dnsLoop(); });
    }
}

// Can be called repeatedly: joinable() skips threads that never started or are already joined, and
// closed descriptors are set to -1.
void DevService::stop()
{
    d->stopping = true;
    if (d->httpsThread.joinable()) {
        d->https->stop();
        d->httpsThread.join();
    }
    if (d->httpThread.joinable()) {
        d->http->stop();
        d->httpThread.join();
    }
    if (d->dnsThread.joinable()) {
        // An eventfd takes writes of exactly eight bytes. Without this write the DNS thread would
        // stay in poll(), which has no timeout, and the join would not return.
        const uint64_t one = 1;
        (void)!::write(d->dnsWake, &one, sizeof one);
        d->dnsThread.join();
    }
    // Descriptors are closed after the join because the DNS thread polls them until it ends.
    if (d->dnsWake >= 0) {
        ::close(d->dnsWake);
        d->dnsWake = -1;
    }
    if (d->dnsSocket >= 0) {
        ::close(d->dnsSocket);
        d->dnsSocket = -1;
    }
}

int DevService::httpsPort() const { return d->httpsPort; }
int DevService::httpPort() const { return d->httpPort; }

void DevService::setQuicPort(int port, bool only)
{
    // Stored before the port: hostConfig() tests the port first, so a request that sees a newly
    // set port also sees the matching flag. Port 0 takes the HTTP/3 mapping out again.
    d->quicOnly = only;
    d->quicPort = port;
}
int DevService::dnsPort() const { return d->dnsPort; }
std::string DevService::serverPublicKeyHex() const { return d->serverPublicHex; }
std::string DevService::uploadDir() const { return d->uploadDir; }

std::string DevService::devCode() const
{
    std::lock_guard lock(d->mutex);
    return d->seed.value("devCode", std::string());
}

// Stores the fault as given, without the range checks of Fault::fromJson(). It takes the place of
// one already set for the path, and "*" or "dns" work as keys here too.
void DevService::setFault(const std::string &path, const Fault &fault)
{
    std::lock_guard lock(d->mutex);
    d->faults[path] = fault;
}

void DevService::clearFaults()
{
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}

// Returns copies in order of arrival, so the caller can examine them while new requests come in.
std::vector<SeenRequest> DevService::requests() const
{
    std::lock_guard lock(d->mutex);
    return {d->seen.begin(), d->seen.end()};
}

void DevService::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->seen.clear();
}

// Same merge rules as the admin seed endpoint: null removes a member and arrays are replaced
// whole.
void DevService::patchSeed(const Json &patch)
{
    std::lock_guard lock(d->mutex);
    d->seed.merge_patch(patch);
}

Json DevService::reports() const
{
    std::lock_guard lock(d->mutex);
    return d->reports;
}

// Opens a session without a password or a request. The name may be the login name, username, phone
// or email, and an unknown one throws std::invalid_argument.
std::string DevService::tokenFor(const std::string &account)
{
    std::lock_guard lock(d->mutex);
    Json *a = d->accountByName(account);
    if (!a)
        throw std::invalid_argument("no account " + account);
    return d->newToken((*a)["user"].value("uid", qint64(0)));
}

}  // namespace devservice
