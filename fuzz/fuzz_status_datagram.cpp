// libFuzzer target for the tunnel library's status datagrams.
#include "core/controller/status_datagram.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const StatusDatagram s = StatusDatagram::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (s.connected && !s.error.isEmpty())
        __builtin_trap();  // a status is never both accepted and refused
    return 0;
}
