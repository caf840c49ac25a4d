// Per-request client cost over HTTP/3 against HTTP/2 on loopback: one caddy
// serving both (QUIC on UDP, TLS on TCP, the same port and certificate) and
// answering itself, requests one after another on a kept connection through
// the HTTP client. Reports wall time and this process's CPU time per request
// (the transport runs on its own thread; caddy is another process).
#include "curl_engine.h"
#include "http_client.h"
#include "quic_front.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>

namespace {
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QCoro::Task<int> requestSeries(int port, HttpVersion version, int count)
{
    HttpClient client;
    int ok = 0;
    for (int i = 0; i < count; ++i) {
        RequestOptions o;
        o.baseUrl = QStringLiteral("https://api.tovasi.test:%1/ping").arg(port);
        o.resolve = {{QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.1")}};
        o.httpVersion = version;
        o.responseType = ResponseType::json;
        const HttpResponse r = co_await client.fetch(o);
        ok += r.statusCode == 200 &&
                      r.httpVersion == (version == HttpVersion::http3 ? QLatin1String("3.0") : QLatin1String("2.0"))
                  ? 1
                  : 0;
    }
    co_return ok;
}
}  // namespace

// state.range(0): 3 = HTTP/3, 2 = HTTP/2.
static void BM_RequestOnKeptConnection(benchmark::State &state)
{
    const HttpVersion version = state.range(0) == 3 ? HttpVersion::http3 : HttpVersion::http2;
    devservice::QuicFrontOptions o;
    o.certFile = VYR_TEST_CERTS "/server.pem";
    o.keyFile = VYR_TEST_CERTS "/server.key";
    o.tcpToo = true;
    devservice::QuicFront front(o);
    front.start();
    CurlEngine::trustOnlyCa(VYR_TEST_CERTS "/test-ca.pem");

    constexpr int kPerRound = 50;
    QCoro::waitFor(requestSeries(front.port(), version, 1));  // the connection is made before timing
    double cpu = 0;
    qint64 requests = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        const int ok = QCoro::waitFor(requestSeries(front.port(), version, kPerRound));
        cpu += processCpuSeconds() - before;
        if (ok != kPerRound)
            state.SkipWithError("some requests failed or used another HTTP version");
        requests += kPerRound;
    }
    state.counters["client_cpu_us_per_request"] = cpu * 1e6 / double(std::max<qint64>(requests, 1));
    state.counters["requests_per_second"] = benchmark::Counter(double(requests), benchmark::Counter::kIsRate);
    front.stop();
}
BENCHMARK(BM_RequestOnKeptConnection)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
