/*
 * Cuts a socket's byte stream into length-prefixed frames, checks the JSON request in a body, and
 * builds the JSON texts that go back. readFrames collects received bytes and lets takeFrame cut
 * off whole frames, handing each body to its callback; parseRequest turns a body into a Request or
 * an error text. answer, refusal and event give a bare body, without the length that frame puts in
 * front. Nothing is kept between calls: a partial frame lives only in the buffer of the running
 * readFrames.
 */
#include "protocol.h"

#include <sys/socket.h>

namespace tund {

using Json = nlohmann::json;

std::string frame(const std::string &body)
{
    const auto n = static_cast<uint32_t>(body.size());
    std::string out;
    out.reserve(4 + body.size());
    // Highest byte first: a body of 258 bytes gets the header 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((n >> shift) & 0xff));
    return out + body;
}

FrameStatus takeFrame(std::string &buffer, std::string &body)
{
    if (buffer.size() < 4)
        return FrameStatus::incomplete;
    uint32_t n = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
    // would set all the higher bits of n.
    for (int i = 0; i < 4; ++i)
        n = (n << 8) | static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
    // Judged on the header alone, before the body has arrived, so an oversized frame is not
    // collected first. 8388608 bytes pass, 8388609 do not.
    if (n > kMaxFrame)
        return FrameStatus::tooLarge;
    if (buffer.size() < 4 + size_t(n))
        return FrameStatus::incomplete;
    body.assign(buffer, 4, n);
    buffer.erase(0, 4 + size_t(n));
    return FrameStatus::ok;
}

FrameStatus readFrames(int fd, const std::function<void(const std::string &)> &onFrame)
{
    std::string buffer;
    std::string body;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return FrameStatus::incomplete;
        buffer.append(chunk, static_cast<size_t>(n));
        FrameStatus status;
        // One receive may bring several frames or just part of one, so the whole ones are handed
        // out before the next receive.
        while ((status = takeFrame(buffer, body)) == FrameStatus::ok)
            onFrame(body);
        if (status == FrameStatus::tooLarge)
            return status;
    }
}

namespace {
bool stringList(const Json &doc, const char *key, std::string &error)
{
    // A missing list is accepted. The test also has to come first, as operator[] on a const Json
    // must not be given an absent key.
    if (!doc.contains(key))
        return true;
    const Json &list = doc[key];
    if (!list.is_array() || list.size() > kMaxRouteItems) {
        error = std::string("\"") + key + "\" must be a list of at most " + std::to_string(kMaxRouteItems) + " texts";
        return false;
    }
    for (const Json &item : list) {
        if (!item.is_string() || item.get_ref<const std::string &>().size() > kMaxRouteItem) {
            error = std::string("\"") + key + "\" holds an entry that is not a text of at most " +
                    std::to_string(kMaxRouteItem) + " bytes";
            return false;
        }
    }
    return true;
}
}  // namespace

std::optional<Request> parseRequest(const std::string &body, std::string &error, uint64_t &id)
{
    id = 0;
    // With exceptions off, broken JSON gives a discarded value, which fails the object test below.
    const Json doc = Json::parse(body, nullptr, false);
    if (!doc.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    if (!doc.contains("id") || !doc["id"].is_number_unsigned()) {
        error = "no request \"id\"";
        return std::nullopt;
    }
    Request r;
    // Set before the other checks, so that a refusal of a request that is bad further on can still
    // carry its number; until here it is 0.
    r.id = id = doc["id"].get<uint64_t>();
    const std::string op = doc.contains("op") && doc["op"].is_string() ? doc["op"].get<std::string>() : std::string();
    if (op == "init") {
        r.op = Op::init;
        if (!doc.contains("config") || !doc["config"].is_string() ||
            doc["config"].get_ref<const std::string &>().size() > kMaxConfig) {
            error = "\"config\" must be a text of at most " + std::to_string(kMaxConfig) + " bytes";
            return std::nullopt;
        }
        r.text = doc["config"].get<std::string>();
    } else if (op == "start") {
        r.op = Op::start;
    } else if (op == "close") {
        r.op = Op::close;
    } else if (op == "stats") {
        r.op = Op::stats;
    } else if (op == "repin") {
        r.op = Op::repin;
    } else if (op == "set_routes") {
        r.op = Op::setRoutes;
        if (!doc.contains("routes") || !doc["routes"].is_object()) {
            error = "\"routes\" must be an object";
            return std::nullopt;
        }
        for (const char *key : {"Routes", "RemoveRoutes", "RemoveDomainAndIPs"}) {
            if (!stringList(doc["routes"], key, error))
                return std::nullopt;
        }
        r.text = doc["routes"].dump(-1, ' ', false, Json::error_handler_t::replace);
    } else if (op == "kill_switch") {
        r.op = Op::killSwitch;
        if (!doc.contains("on") || !doc["on"].is_boolean()) {
            error = "\"on\" must be true or false";
            return std::nullopt;
        }
        r.on = doc["on"].get<bool>();
        // Missing rules, or rules that are not an object, count as an empty object, which passes
        // both loops below.
        r.rules = doc.contains("rules") && doc["rules"].is_object() ? doc["rules"] : Json::object();
        for (const char *key : {"through", "around", "around_names"}) {
            if (!stringList(r.rules, key, error))
                return std::nullopt;
        }
        for (const char *key : {"block_ipv6", "block_dns", "allow_lan"}) {
            if (r.rules.contains(key) && !r.rules[key].is_boolean()) {
                error = "\"" + std::string(key) + "\" must be true or false";
                return std::nullopt;
            }
        }
    } else {
        error = "unknown request \"" + op.substr(0, 32) + "\"";
        return std::nullopt;
    }
    return r;
}

std::string answer(uint64_t id, const std::string &result)
{
    // `result` goes in as a JSON string, so a JSON document in it arrives escaped, while event
    // nests its value as it is.
    return Json{{"id", id}, {"ok", true}, {"result", result}}.dump();
}

std::string refusal(uint64_t id, const std::string &error)
{
    return Json{{"id", id}, {"ok", false}, {"error", error}}.dump();
}

std::string event(const char *type, const Json &value) { return Json{{"event", type}, {"value", value}}.dump(); }

}  // namespace tund
