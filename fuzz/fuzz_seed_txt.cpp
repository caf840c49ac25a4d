// libFuzzer target for the seed domain's TXT records: the strings (split
// from the input at newlines) decoded with a fixed seed key.
#include "utils/seed_txt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        (void)SeedTxt::decode(text.split(QLatin1Char('\n')), QByteArrayLiteral("DevSeedKey000016"));
    } catch (const std::exception &) {}
    return 0;
}
