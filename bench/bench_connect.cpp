// Click on connect to the configuration handed to the tunnel worker, with the
// service emulator in-process answering at once and the tunnel simulator
// behind the real worker (Google Benchmark, manual time), at the program's
// own durations (its watchdog and limits as users have them): status socket,
// key pair (stored after the first run), "route_info" over HTTPS, the
// document, and the close of a previous tunnel.
//
// With VYR_BENCH_LINE_PEERS naming a line peers file (bench/tunnel.sh runs it
// so, as root, in a namespace with tools/linepeers), BM_ClickToConnected
// measures the click to the status datagram with the Linux tunnel library and
// a real WireGuard handshake, and reports the library's own time to install
// the routes (the mainland-China ranges around the tunnel) as "routes_ms",
// and BM_NetworkChangeToTraffic the time from a move of the default route to
// the other uplink (`linepeers uplink`) until the line's host answers through
// the tunnel again ("settled_ms": until the session is done with the change;
// "reconnects": the rounds it made the tunnel anew).
#include <csignal>
#include "common/dev_env.h"

#include "tunnel_client/library_backend.h"
#include "common/started_controllers.h"
#include "core/stores/storage_utils.h"
#include "core/navigation/page_catalogue.h"
#include "core/controller/tunnel_session.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"
#include "log/debug_print.h"
#include "startup/app_identity.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

Q_IMPORT_QML_PLUGIN(VyrPlugin)

namespace {
devservice::DevService *g_service = nullptr;

// A signed-in member with line 101 selected.
DeskHomeController *homeOnLine101()
{
    StorageUtils::setUser(User::fromJson(nlohmann::ordered_json{
        {"uid", 10001}, {"token", g_service->tokenFor("13800000001")}, {"phone", "13800000001"}}));
    if (!testutil::StartedControllers::instance().find<DeskHomeController>())
        testutil::StartedControllers::instance().put(new DeskHomeController(AppNavigator::instance().context()));
    auto *home = testutil::StartedControllers::instance().find<DeskHomeController>();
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
    // With VYR_LOG_STDERR each line says when it came, in ms from the click.
    const bool echo = qEnvironmentVariableIsSet("VYR_LOG_STDERR");
    QElapsedTimer sinceClick;
    setDebugPrintSink([&](const QString &m) {
        if (echo)
            std::fprintf(stderr, "%8.2f %s\n", double(sinceClick.nsecsElapsed()) / 1e6,
                         m.left(160).toUtf8().constData());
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
        sinceClick.start();
        home->toggleConnect();
        while (home->connectState() == TunnelSession::Connecting)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        if (echo)
            std::fprintf(stderr, "%8.2f connected\n", double(sinceClick.nsecsElapsed()) / 1e6);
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

// One HTTP request to the line's host (203.0.113.200, only reached through
// the tunnel) within the limit; true when it answered.
bool lineHostAnswers(int limitMs = 200)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const timeval limit{0, static_cast<suseconds_t>(limitMs) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    inet_pton(AF_INET, "203.0.113.200", &to.sin_addr);
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
        const char request[] = "GET / HTTP/1.0\r\nHost: t\r\n\r\n";
        char reply[256];
        answered = send(fd, request, sizeof request - 1, MSG_NOSIGNAL) > 0 && recv(fd, reply, sizeof reply, 0) > 0;
    }
    close(fd);
    return answered;
}

void BM_NetworkChangeToTraffic(benchmark::State &state)
{
    DeskHomeController *home = homeOnLine101();
    home->toggleConnect();
    while (home->connectState() == TunnelSession::Connecting)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (home->connectState() != TunnelSession::Connected) {
        state.SkipWithError("not connected");
        return;
    }
    const QString toSecond = QStringLiteral(
        "ip link set vyr-out2 up; ip route replace default via 203.0.113.65 dev vyr-out2; ip link set vyr-out down");
    const QString toFirst = QStringLiteral(
        "ip link set vyr-out up; ip route replace default via 192.0.2.1 dev vyr-out; ip link set vyr-out2 down");
    TunnelSession &tunnel = TunnelSession::instance();
    // How the session took the change: its routes moved and traffic seen
    // coming back, or a reconnect.
    bool sawRecovery = false;
    bool sawFlow = false;
    const QMetaObject::Connection watching = QObject::connect(
        &tunnel, &TunnelSession::stateChanged, [&] { sawRecovery = sawRecovery || tunnel.recovering(); });
    const bool echo = qEnvironmentVariableIsSet("VYR_LOG_STDERR");
    setDebugPrintSink([&](const QString &m) {
        sawFlow = sawFlow || m == QLatin1String("traffic flows on the new path") ||
                  m == QLatin1String("nothing sent on the new path yet");
        if (echo)
            std::fprintf(stderr, "%s\n", m.toUtf8().constData());
    });
    auto settled = [&] {
        return tunnel.state() == TunnelSession::Connected && !tunnel.recovering() && (sawFlow || sawRecovery);
    };
    bool onSecond = false;
    double settledMs = 0;
    int rounds = 0, reconnects = 0;
    for (auto _ : state) {
        onSecond = !onSecond;
        sawRecovery = false;
        sawFlow = false;
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), onSecond ? toSecond : toFirst});
        // Asked from a thread of its own, so the program's loop runs on meanwhile.
        std::atomic<bool> answered = false;
        // Short tries, so that one sent into the change does not hide the
        // moment traffic flows again.
        std::thread poll([&answered, &t] {
            while (!answered && t.elapsed() < 10000)
                answered = lineHostAnswers(50);
        });
        while (!answered && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        poll.join();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // WireGuard may roam before the session is done with the change:
        // the round ends once it is, and the host answers again.
        while (!settled() && t.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        settledMs += double(t.nsecsElapsed()) / 1e6;
        reconnects += sawRecovery ? 1 : 0;
        ++rounds;
        // The routes of a reconnect follow its status by a moment.
        bool answersAfter = false;
        for (int i = 0; i < 10 && !answersAfter; ++i)
            answersAfter = lineHostAnswers();
        const char *fault = !answered       ? "the line's host never answered"
                            : !settled()    ? "the session did not settle on the new path"
                            : !answersAfter ? "no answer once settled"
                                            : nullptr;
        if (fault) {
            state.SkipWithError(fault);
            break;
        }
    }
    QObject::disconnect(watching);
    setDebugPrintSink(echo ? DebugPrintSink() : DebugPrintSink([](const QString &) {}));
    if (rounds > 0) {
        state.counters["settled_ms"] = settledMs / rounds;
        state.counters["reconnects"] = reconnects;
    }
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), toFirst});
    testutil::await(home->doDisconnect());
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
}  // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // the in-process servers write to clients that left
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppIdentity::apply();
    // VYR_LOG_STDERR keeps the program's diagnostics (on stderr).
    if (!qEnvironmentVariableIsSet("VYR_LOG_STDERR"))
        setDebugPrintSink([](const QString &) {});
    devservice::Options options = devenv::serviceOptions();
    const QString peers = qEnvironmentVariable("VYR_BENCH_LINE_PEERS");
    options.linePeersFile = peers.toStdString();
    // The real library with real line peers, else the simulator (before anything loads it).
    TunWorker::setLibraryPathForTests(
        QCoreApplication::applicationDirPath() +
        (peers.isEmpty() ? QStringLiteral("/../src/app/corvel_sim") : QStringLiteral("/../src/app/corvel1743638400")));
    auto service = devenv::startWired(options);
    g_service = service.get();
    if (!peers.isEmpty())
        benchmark::RegisterBenchmark("BM_ClickToConnected", BM_ClickToConnected)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    if (!peers.isEmpty() && qEnvironmentVariableIsSet("VYR_BENCH_UPLINK"))
        benchmark::RegisterBenchmark("BM_NetworkChangeToTraffic", BM_NetworkChangeToTraffic)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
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
