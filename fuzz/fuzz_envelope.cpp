// libFuzzer target for the service's answers: the decryption of the Base64
// body (with a fixed key), then the JSON of a decrypted answer and its
// envelope, which must read back as written.
#include "data/net/base_response.h"
#include "utils/crypto_utils.h"

#include <cstddef>
#include <cstdint>

namespace {
void readAnswer(const QByteArray &plain)
{
    try {
        const Json j = parseDecryptedAnswer(plain);
        const BaseReponseData d = BaseReponseData::fromJson(j);
        const BaseReponseData again = BaseReponseData::fromJson(d.toJson());
        if (again.code != d.code || again.msg != d.msg || again.data != d.data)
            __builtin_trap();
    } catch (const std::exception &) {}
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readAnswer(bytes);
    static const QString key = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    try {
        readAnswer(CryptoUtils::decryptFromBase64(QString::fromLatin1(bytes), key));
    } catch (const std::exception &) {}
    return 0;
}
