// The client's own cost per API request, without the network: identity
// headers and signature on the way out, decryption and decoding of a 4 KB
// answer on the way back (Google Benchmark).
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "data/net/dio_client.h"
#include "utils/crypto_utils.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// An envelope of about 4 KB, encrypted as the service does for our key.
std::string encryptedAnswer()
{
    // The whole list is serialised again before each push, so it stops at the first entry that
    // takes the text to 4000 bytes or more. That repeated work is acceptable because the callers
    // run this before their timed loops.
    Json list = Json::array();
    for (int i = 0; list.dump().size() < 4000; ++i)
        list.push_back(Json{{"id", i},
                            {"title", "公告 " + std::to_string(i)},
                            {"content", "<p>内容</p>"},
                            {"created", 1700000000 + i}});
    const std::string plain = Json{{"code", 200}, {"msg", "success"}, {"data", list}}.dump();
    // Plays the service's half of the key agreement. The public half goes into AppUtils as hex,
    // and the benchmarks read it back from there for decryptBody, so an answer can only be opened
    // while the key set along with it is still current. Each call replaces that key.
    const QByteArray serverPrivate = CryptoUtils::randomBytes(32);
    AppUtils::setCurrentServerPublicKey(QString::fromLatin1(CryptoUtils::x25519Public(serverPrivate).toHex()));
    // X25519 gives the same secret from either side's private key and the other's public key, so
    // the client can derive this AES key without being sent it. SHA-256 makes it 32 bytes long.
    const QByteArray key =
        CryptoUtils::sha256(CryptoUtils::x25519Shared(serverPrivate, CryptoUtils::getKeypair().publicKey));
    const QByteArray iv = CryptoUtils::randomBytes(16);
    // The 16-byte IV travels in front of the ciphertext, since it is new for each answer and the
    // receiver needs it to decrypt.
    const QByteArray sealed = iv + CryptoUtils::aesCbcEncrypt(QByteArray::fromStdString(plain), key, iv);
    return sealed.toBase64().toStdString();
}

RequestOptions typicalRequest()
{
    RequestOptions o = DioClient::baseOptions();
    o.method = QStringLiteral("POST");
    o.path = QStringLiteral("/api/app/v3/order/buy");
    o.bodyKind = BodyKind::map;
    o.mapBody = Json{{"id", 12}, {"ticket_id", 5001}, {"pay_type", "alipay"}};
    return o;
}

// Takes the request by value: each pass writes its headers into a fresh copy, so they don't pile
// up on the caller's request. The copy is part of the measured time.
void signAndHeaders(RequestOptions o)
{
    const QString sign = AppUtils::generateSign(HeaderInterceptor::signParams(o, 1797341781));
    HttpHeaders headers = AppUtils::generateHeaderMap();
    headers.append({QStringLiteral("sign"), sign});
    for (const auto &h : headers)
        o.setHeader(h.first, h.second);
    benchmark::DoNotOptimize(o);
}
}  // namespace

static void BM_HeadersAndSignature(benchmark::State &state)
{
    const RequestOptions o = typicalRequest();
    for (auto _ : state)
        signAndHeaders(o);
}
BENCHMARK(BM_HeadersAndSignature)->Unit(benchmark::kMicrosecond);

static void BM_DecryptAnswer4K(benchmark::State &state)
{
    // Must come before the loop, as it also sets the server public key that the loop reads. The
    // library may call this function several times while it settles on an iteration count; each
    // call then makes a matching key and answer.
    const Json body = encryptedAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(ResponseInterceptor::decryptBody(body, AppUtils::currentServerPublicKey()));
}
BENCHMARK(BM_DecryptAnswer4K)->Unit(benchmark::kMicrosecond);

static void BM_ClientCostPerRequest(benchmark::State &state)
{
    const RequestOptions o = typicalRequest();
    const Json body = encryptedAnswer();
    for (auto _ : state) {
        signAndHeaders(o);
        benchmark::DoNotOptimize(ResponseInterceptor::decryptBody(body, AppUtils::currentServerPublicKey()));
    }
}
BENCHMARK(BM_ClientCostPerRequest)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last, taking the stored files with it. The variables
    // have to be set before the user is stored below, or the bench would write to the real user's
    // directories.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tovasi-bench"));
    // A signed-in user, as in most requests.
    StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", "0123456789abcdef0123456789abcdef"}}));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
