// Click on connect to the configuration handed to the tunnel worker, with the
// service emulator in-process answering at once and the tunnel simulator
// behind the real worker (Google Benchmark, manual time). The fixed
// 300 ms pause after "netsh" is scaled to 3 ms; the figure is the client's own
// work: status socket, key pair (stored after the first run), "route_info"
// over HTTPS, the document, and the close of a previous tunnel.
//
// With VYR_BENCH_LINE_PEERS naming a line peers file (bench/tunnel.sh runs it
// so, as root, in a namespace with tools/linepeers), BM_ClickToConnected
// measures the click to the status datagram with the Linux tunnel library and
// a real WireGuard handshake, and reports the library's own time to install
// the routes (the mainland-China ranges around the tunnel) as "routes_ms".
#include <csignal>
#include "common/dev_env.h"

#include "async/clock.h"
#include "bridge/tun_ffi_windows.h"
#include "core/controller/controller_registry.h"
#include "core/stores/storage_utils.h"
#include "routes/page_catalogue.h"
#include "core/controller/tunnel_session.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"
#include "platform/debug_print.h"
#include "startup/app_identity.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VyrPlugin)

namespace {
devservice::DevService *g_service = nullptr;

// A signed-in member with line 101 selected.
DeskHomeController *homeOnLine101()
{
    StorageUtils::setUser(User::fromJson(nlohmann::ordered_json{
        {"uid", 10001}, {"token", g_service->tokenFor("13800000001")}, {"phone", "13800000001"}}));
    if (!ControllerRegistry::instance().find<DeskHomeController>())
        ControllerRegistry::instance().put(new DeskHomeController(PageCatalogue::appContext()));
    DeskHomeController *home = ControllerRegistry::instance().find<DeskHomeController>();
    Line line;
    line.id = 101;
    line.name = QStringLiteral("香港 01");
    testutil::await(home->selectLine(line));
    return home;
}

void BM_ClickToConnected(benchmark::State &state)
{
    DeskHomeController *home = homeOnLine101();
    double routesMs = 0;
    int routeRuns = 0;
    QString routes;
    setDebugPrintSink([&](const QString &m) {
        static const QLatin1String prefix("SetRoutes result: ");
        if (!m.startsWith(prefix))
            return;
        routes = m.mid(prefix.size());
        routesMs += routes.section(QLatin1String("; "), -1).section(QLatin1Char(' '), 0, 0).toDouble();
        ++routeRuns;
    });
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        home->toggleConnect();
        while (home->connectState() == TunnelSession::Connecting)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (home->connectState() != TunnelSession::Connected) {
            state.SkipWithError("not connected");
            break;
        }
        ++runs;
        while (routeRuns < runs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        testutil::await(home->doDisconnect());
    }
    setDebugPrintSink({});
    if (routeRuns > 0) {
        state.counters["routes_ms"] = routesMs / routeRuns;
        state.SetLabel(routes.section(QLatin1String("; "), 0, 0).toStdString());
    }
}

void BM_ClickToInit(benchmark::State &state)
{
    DeskHomeController *home = homeOnLine101();
    bool handed = false;
    setDebugPrintSink([&handed](const QString &m) {
        if (m.startsWith(QLatin1String("Init json: ")))
            handed = true;
    });
    for (auto _ : state) {
        handed = false;
        QElapsedTimer t;
        t.start();
        home->toggleConnect();
        while (!handed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        while (home->connectState() == TunnelSession::Connecting)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        testutil::await(home->doDisconnect());
    }
    setDebugPrintSink({});
}
BENCHMARK(BM_ClickToInit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN); // the in-process servers write to clients that left
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppIdentity::apply();
    setDebugPrintSink([](const QString &) {});
    devservice::Options options = devenv::serviceOptions();
    const QString peers = qEnvironmentVariable("VYR_BENCH_LINE_PEERS");
    options.linePeersFile = peers.toStdString();
    auto service = devenv::startWired(options);
    g_service = service.get();
    // The real library with real line peers, else the simulator.
    TunWorker::setLibraryPathForTests(QCoreApplication::applicationDirPath() +
                                      (peers.isEmpty() ? QStringLiteral("/../src/app/corvel_sim")
                                                       : QStringLiteral("/../src/app/corvel1743638400")));
    if (!peers.isEmpty())
        benchmark::RegisterBenchmark("BM_ClickToConnected", BM_ClickToConnected)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    TunnelSession::commandRunner = [](QString, QStringList, std::chrono::milliseconds) -> QCoro::Task<CommandResult> {
        co_return CommandResult{1, {}};
    };
    Clock::setTimeScale(0.01);  // the 300 ms pause becomes 3 ms; network limits stay above loopback times
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A command run once while connected (bench/tunnel.sh measures throughput so).
    if (const QString command = qEnvironmentVariable("VYR_BENCH_WHILE_CONNECTED"); !command.isEmpty()) {
        DeskHomeController *home = homeOnLine101();
        home->toggleConnect();
        while (home->connectState() == TunnelSession::Connecting)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (home->connectState() == TunnelSession::Connected)
            QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        else
            std::fprintf(stderr, "bench_connect: not connected\n");
        testutil::await(home->doDisconnect());
    }
    return 0;
}
