// libFuzzer target for the plugin channel's standard message codec and the
// method codec on top of it: decoding never crashes, and what decodes
// encodes back to the same bytes.
#include "duskway/embedding/standard_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        const vyrcodec::Value v = vyrcodec::decode(bytes);
        const std::vector<uint8_t> once = vyrcodec::encode(v);
        if (vyrcodec::encode(vyrcodec::decode(once)) != once)  // bytes, so NaN compares too
            __builtin_trap();
    } catch (const std::exception &) {}
    try {
        const vyrcodec::MethodCall call = vyrcodec::decodeMethodCall(data, size);
        const std::vector<uint8_t> once = vyrcodec::encodeMethodCall(call);
        const vyrcodec::MethodCall again = vyrcodec::decodeMethodCall(once.data(), once.size());
        if (vyrcodec::encodeMethodCall(again) != once)
            __builtin_trap();
    } catch (const std::exception &) {}
    try {
        (void)vyrcodec::decodeEnvelope(bytes);
    } catch (const std::exception &) {}
    return 0;
}
