// The tunnel service's wire format on its UNIX socket: frames of a 4-byte
// big-endian length and a JSON object. Requests carry an "id" and an "op";
// the answer to each carries the same "id"; events carry an "event".
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tund {

// Large enough for a smart-mode route document (tens of thousands of ranges).
constexpr uint32_t kMaxFrame = 8u << 20;
constexpr size_t kMaxConfig = size_t(64) * 1024;
constexpr size_t kMaxRouteItems = 200000;
constexpr size_t kMaxRouteItem = 255;  // a host name or a range

std::string frame(const std::string &body);

enum class FrameStatus { incomplete, ok, tooLarge };
// Takes the first whole frame off `buffer` into `body`.
FrameStatus takeFrame(std::string &buffer, std::string &body);
// Reads frames from the socket `fd` until it ends, each body to `onFrame`;
// tooLarge when a frame announced more than kMaxFrame (reading stops there).
FrameStatus readFrames(int fd, const std::function<void(const std::string &)> &onFrame);

enum class Op { init, start, close, setRoutes, stats, killSwitch, repin };

struct Request {
    uint64_t id = 0;
    Op op = Op::stats;
    std::string text;      // init: the configuration; set_routes: the routes document (both as JSON text)
    bool on = false;       // kill_switch
    nlohmann::json rules;  // kill_switch: {"through": [...], "around": [...], "around_names": [...],
                           //  "block_ipv6", "block_dns", "allow_lan": bool}
};

// A request checked for shape and size; nullopt with `error` (and `id` when
// one could be read) for anything else.
std::optional<Request> parseRequest(const std::string &body, std::string &error, uint64_t &id);

std::string answer(uint64_t id, const std::string &result);
std::string refusal(uint64_t id, const std::string &error);
std::string event(const char *type, const nlohmann::json &value);

}  // namespace tund
