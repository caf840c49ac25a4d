// libFuzzer target for the tunnel service's frames and requests.
#include "protocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string buffer(reinterpret_cast<const char *>(data), size);
    std::string body;
    tund::FrameStatus status;
    while ((status = tund::takeFrame(buffer, body)) == tund::FrameStatus::ok) {
        std::string error;
        uint64_t id = 0;
        const auto request = tund::parseRequest(body, error, id);
        if (request.has_value() == !error.empty())
            __builtin_trap();  // a request is either taken or refused with a reason
        if (request && request->text.size() > tund::kMaxFrame)
            __builtin_trap();
        (void)tund::refusal(id, error);  // the answer to it can always be written
    }
    // The same bytes as one body, unframed.
    std::string error;
    uint64_t id = 0;
    (void)tund::parseRequest(std::string(reinterpret_cast<const char *>(data), size), error, id);
    return 0;
}
