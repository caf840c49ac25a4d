// libFuzzer target for the host configuration document (from the tunnel
// library, the seed TXT records or the seed file) and the stored endpoint.
#include "models/host.h"
#include "models/host_config.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const HostConfig c = HostConfig::fromRawJson(text);
        (void)c.isAvailable();
        if (c.domains) {
            (void)c.domains->platformDomains();
            (void)c.domains->ipHostDomains();
        }
        if (c.ips) {
            for (const Reslove &r : c.ips->mappings) {
                try {
                    (void)r.urlPair();
                    (void)r.resolve();
                } catch (const std::invalid_argument &) {}
                (void)r.supportsHttp3();
            }
        }
    } catch (const std::exception &) {}
    const auto j = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (!j.is_discarded()) {
        if (const auto h = Host::tryFromJson(j)) {
            // A stored endpoint reads back as itself.
            const auto again = Host::tryFromJson(h->toJson());
            if (!again || !(*again == *h))
                __builtin_trap();
        }
    }
    return 0;
}
