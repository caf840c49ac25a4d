// Click on connect to the configuration handed to the tunnel worker, with the
// service emulator in-process answering at once and the tunnel simulator
// behind the real worker (Google Benchmark, manual time). The fixed
// 300 ms pause after "netsh" is scaled to 3 ms; the figure is the client's own
// work: status socket, key pair (stored after the first run), "route_info"
// over HTTPS, the document, and the close of a previous tunnel.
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
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(VyrPlugin)

namespace {
devservice::DevService *g_service = nullptr;

void BM_ClickToInit(benchmark::State &state)
{
    StorageUtils::setUser(User::fromJson(nlohmann::ordered_json{
        {"uid", 10001}, {"token", g_service->tokenFor("13800000001")}, {"phone", "13800000001"}}));
    ControllerRegistry::instance().put(new DeskHomeController(PageCatalogue::appContext()));
    DeskHomeController *home = ControllerRegistry::instance().find<DeskHomeController>();
    Line line;
    line.id = 101;
    line.name = QStringLiteral("香港 01");
    testutil::await(home->selectLine(line));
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
    auto service = devenv::startWired();
    g_service = service.get();
    TunWorker::setLibraryPathForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/corvel_sim"));
    TunnelSession::commandRunner = [](QString, QStringList, std::chrono::milliseconds) -> QCoro::Task<CommandResult> {
        co_return CommandResult{1, {}};
    };
    Clock::setTimeScale(0.01);  // the 300 ms pause becomes 3 ms; network limits stay above loopback times
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
