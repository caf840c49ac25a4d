// 100 concurrent HTTPS requests on loopback through the HTTP client: requests
// per second, and the event loop's longest stall while they run.
#include <csignal>
#include "async/combinators.h"
#include "curl_engine.h"
#include "http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <sys/socket.h>

#include <thread>

namespace {
QCoro::Task<int> requestAll(int port, int count)
{
    HttpClient client;
    std::vector<QCoro::Task<HttpResponse>> tasks;
    for (int i = 0; i < count; ++i) {
        RequestOptions o;
        o.baseUrl = QStringLiteral("https://127.0.0.1:%1/ping").arg(port);
        o.responseType = ResponseType::json;
        tasks.push_back(client.fetch(o));
    }
    int ok = 0;
    for (auto &t : tasks) {
        const HttpResponse r = co_await t;
        ok += r.statusCode == 200 ? 1 : 0;
    }
    co_return ok;
}

// The test CA behind the system's bundle: a trust store of the size a
// release build reads (the system bundle), which still trusts the test server.
QString bundleWithTestCa()
{
    static QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bundle.pem"));
    QFile out(path);
    if (!QFile::exists(path) && out.open(QIODevice::WriteOnly)) {
        for (const char *part : {"/etc/ssl/certs/ca-certificates.crt", VYR_TEST_CERTS "/test-ca.pem"}) {
            QFile in(QString::fromLatin1(part));
            if (in.open(QIODevice::ReadOnly))
                out.write(in.readAll() + '\n');
        }
    }
    return path;
}

// Nanoseconds the transport thread ("curl") has run: the client's own share
// of the handshakes, apart from the in-process server's.
qint64 transportRunNs()
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "curl")
            continue;
        QFile sched(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (sched.open(QIODevice::ReadOnly))
            return sched.readAll().split(' ').value(0).toLongLong();
    }
    return 0;
}
}  // namespace

// state.range(0): 1 = connections kept alive between rounds, 0 = a new
// connection (and TLS handshake) for every request. state.range(1): 0 = the
// one-certificate test CA, 1 = the system bundle with the test CA.
static void BM_Https100Concurrent(benchmark::State &state)
{
    const bool keepAlive = state.range(0) == 1;
    httplib::SSLServer server(VYR_TEST_CERTS "/server.pem", VYR_TEST_CERTS "/server.key");
    server.new_task_queue = [] { return new httplib::ThreadPool(128); };
    server.set_keep_alive_max_count(keepAlive ? 1000 : 1);
    server.Get("/ping", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"code":200,"data":{"name":"tovasi"}})", "application/json");
    });
    // Replies leave at once, not after the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // Room for all 100 connections in the accept queue. The packaged httplib
    // is a shared library that listens with a backlog of 5 (its
    // CPPHTTPLIB_LISTEN_BACKLOG is compiled in): connections beyond it have
    // their SYN dropped and wait for its retransmit, 1 s and more. The
    // listening socket is noted as it is made and listen() again widens it.
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (listening < 0 || ::listen(listening, 256) != 0)
        state.SkipWithError("cannot widen the test server's accept queue");
    std::thread serverThread([&] { server.listen_after_bind(); });
    CurlEngine::trustOnlyCa(state.range(1) == 1 ? bundleWithTestCa() : QStringLiteral(VYR_TEST_CERTS "/test-ca.pem"));

    // The longest gap between two turns of the event loop.
    QElapsedTimer gap;
    qint64 maxStallUs = 0;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        maxStallUs = std::max(maxStallUs, gap.nsecsElapsed() / 1000);
        gap.restart();
    });
    qint64 requests = 0;
    QCoro::waitFor(requestAll(port, 1));  // warm-up: the transport thread and the first connection
    const qint64 transportBefore = transportRunNs();
    for (auto _ : state) {
        gap.start();
        tick.start();
        const int ok = QCoro::waitFor(requestAll(port, 100));
        tick.stop();
        if (ok != 100)
            state.SkipWithError("some requests failed");
        requests += 100;
    }
    state.counters["requests_per_second"] = benchmark::Counter(double(requests), benchmark::Counter::kIsRate);
    state.counters["max_loop_stall_ms"] = double(maxStallUs) / 1000.0;
    state.counters["transport_ms_per_request"] = double(transportRunNs() - transportBefore) / 1e6 / double(requests);
    server.stop();
    serverThread.join();
}
BENCHMARK(BM_Https100Concurrent)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // the in-process servers write to clients that left
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
