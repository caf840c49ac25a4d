// libFuzzer target for the DNS message codec: parseResponse for every record
// type and readDnsName from an offset taken from the input.
#include "utils/dns.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (DnsRecordType t : {DnsRecordType::a, DnsRecordType::cname, DnsRecordType::txt})
        (void)Dns::parseResponse(bytes, t);
    if (size > 0) {
        const int offset = int(data[0]) % int(size);
        if (const auto name = Dns::readDnsName(bytes, offset)) {
            if (name->second <= offset || name->second > int(size) + 2)
                __builtin_trap();  // the next offset must move forward and stay near the message
        }
    }
    return 0;
}
