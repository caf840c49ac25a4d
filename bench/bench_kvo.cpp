// Speed of the networking package's hot pieces (Google Benchmark).
#include "utils/crypto_utils.h"
#include "utils/dns.h"
#include "utils/secure_storage.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {
QByteArray typicalTxtAnswer()
{
    // A response with one TXT record of two character-strings (~400 bytes of Base64).
    QByteArray m = QByteArray::fromHex("123481800001000100000001");
    // The name starts right after the 12-byte header, at offset 12. Each label is preceded by its
    // length, as in 4 "seed", and the zero byte after the loop ends the name.
    for (const char *label : {"seed", "tovasi", "test"}) {
        m.append(char(strlen(label)));
        m.append(label);
    }
    m.append('\0');
    m.append(QByteArray::fromHex("00100001"));
    const QByteArray text = QByteArray(400, 'Q');
    QByteArray rdata;
    // A character-string has a one-byte length and so holds at most 255 bytes. The 400 bytes of
    // text are therefore split into 255 and 145, which with the two length bytes makes 402 bytes
    // of record data.
    rdata.append(char(255));
    rdata.append(text.left(255));
    rdata.append(char(145));
    rdata.append(text.mid(255));
    // c00c is a compression pointer to offset 12, the question's name. Type TXT, class IN and a
    // TTL of 60 seconds follow.
    m.append(QByteArray::fromHex("c00c001000010000003c"));
    // The data length is sent high byte first: 402 becomes 1 and 146.
    m.append(char(rdata.size() >> 8));
    m.append(char(rdata.size() & 0xff));
    m.append(rdata);
    return m;
}
}  // namespace

static void BM_ParseTxtResponse(benchmark::State &state)
{
    const QByteArray message = typicalTxtAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(Dns::parseResponse(message, DnsRecordType::txt));
}
BENCHMARK(BM_ParseTxtResponse);

static void BM_SealAndOpen1K(benchmark::State &state)
{
    // The codec needs its key before the first tryEncode. Each pass then times sealing and opening
    // together.
    SecureStorageCodec::configure(CryptoUtils::randomBytes(32));
    const nlohmann::ordered_json value = std::string(1024, 'v');
    for (auto _ : state) {
        const auto sealed = SecureStorageCodec::tryEncode(value);
        benchmark::DoNotOptimize(SecureStorageCodec::decode(sealed->toStdString()));
    }
}
BENCHMARK(BM_SealAndOpen1K);

static void BM_DecryptFromBase64_4K(benchmark::State &state)
{
    const QByteArray key = CryptoUtils::randomBytes(32);
    const QByteArray iv = CryptoUtils::randomBytes(16);
    // decryptFromBase64 takes the IV and ciphertext as one Base64 text and the key as hex, so both
    // are prepared here, outside the timed loop.
    const QString text =
        QString::fromLatin1((iv + CryptoUtils::aesCbcEncrypt(QByteArray(4096, '{'), key, iv)).toBase64());
    const QString keyHex = QString::fromLatin1(key.toHex());
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtils::decryptFromBase64(text, keyHex));
}
BENCHMARK(BM_DecryptFromBase64_4K);

static void BM_Pbkdf2Key(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtils::pbkdf2Key("sixteen byte key", "dev-box-salt-00018"));
}
BENCHMARK(BM_Pbkdf2Key)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
