// Failover time: from the failing check of the cached endpoint to the new
// endpoint applied, with ten candidates of which nine never answer and one
// answers after 50 ms.
#include <csignal>
#include "async/clock.h"
#include "curl_engine.h"
#include "host_hub.h"
#include "http_client.h"
#include "log/debug_print.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

namespace {
QCoro::Task<bool> serviceCheck(Host host, CancelToken token)
{
    RequestOptions o;
    const QString name = QUrl(host.schemeHost()).host();
    o.baseUrl = QStringLiteral("https://%1:%2/check").arg(name).arg(host.port);
    o.resolve = {{name, QStringLiteral("127.0.0.1")}};
    o.cancelToken = token;
    HttpClient client;
    const HttpResponse r = co_await client.fetch(o);
    co_return r.data.is_object() && r.data["data"]["name"] == "tovasi";
}
}  // namespace

static void BM_Failover(benchmark::State &state)
{
    httplib::SSLServer server(VYR_TEST_CERTS "/server.pem", VYR_TEST_CERTS "/server.key");
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Get("/check", [](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Host").rfind("good.", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            res.set_content(R"({"code":200,"data":{"name":"tovasi"}})", "application/json");
        } else {
            res.status = 500;
        }
    });
    server.set_tcp_nodelay(true);  // replies leave at once, not after a delayed acknowledgement
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });
    QTcpServer silent;  // accepts and never answers
    silent.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&silent, &QTcpServer::newConnection, [&silent] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    });
    CurlEngine::trustOnlyCa(VYR_TEST_CERTS "/test-ca.pem");
    if (!HostHub::box.isSet())
        HostHub::initialize();
    SecureStorageCodec::configure(QByteArray(32, 'k'));

    QStringList candidates;
    for (int i = 0; i < 9; ++i)
        candidates << QStringLiteral("\"silent%1.tovasi.test:%2\"").arg(i).arg(silent.serverPort());
    candidates << QStringLiteral("\"good.tovasi.test:%1\"").arg(port);
    const QString config = QStringLiteral(R"({"domains":{"pc":[%1]}})").arg(candidates.join(QLatin1Char(',')));

    HostHub::Options o;
    o.defaultHost = Host{QStringLiteral("https://api.tovasi.test"), QString(), 443, HostMode::domain};
    o.onCheck = &serviceCheck;
    o.onFetchHostConfig = [config]() -> QCoro::Task<QString> { co_return config; };
    o.onReport = [](QStringList) -> QCoro::Task<> { co_return; };
    o.udpResolvers = QStringList();
    o.dohUrls = QStringList();
    HostHub hub(o);
    const Host bad{QStringLiteral("bad.tovasi.test"), QString(), port, HostMode::domain};
    const QString mode = state.range(0) == 0   ? QStringLiteral("failover")
                         : state.range(0) == 1 ? QStringLiteral("bad")
                                               : QStringLiteral("good");
    for (auto _ : state) {
        if (mode != QLatin1String("failover")) {
            // The two parts the failover cannot avoid: the cached endpoint's
            // failing check and the good candidate's own latency.
            const QString domain = mode == QLatin1String("bad") ? QStringLiteral("bad.tovasi.test:%1").arg(port)
                                                                : QStringLiteral("good.tovasi.test:%1").arg(port);
            QElapsedTimer t;
            t.start();
            QCoro::waitFor(hub.checkAvailableByDomain(domain));
            state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
            continue;
        }
        HostHub::hostRw().setVal(bad.toJson());
        QElapsedTimer t;
        t.start();
        const bool ok = QCoro::waitFor(hub.checkOrFind());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!ok || !hub.current().host.startsWith(QLatin1String("good.")))
            state.SkipWithError("failover did not reach the good candidate");
    }
    server.stop();
    serverThread.join();
}
// Arg 0: the whole failover; 1: the cached endpoint's failing check alone;
// 2: the good candidate's check alone.
BENCHMARK(BM_Failover)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // the in-process servers write to clients that left
    QCoreApplication app(argc, argv);
    setDebugPrintSink([](const QString &) {});  // the hub's log lines are not the point here
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
