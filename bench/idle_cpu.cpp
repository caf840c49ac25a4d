// CPU of the whole process while connected and idle: with the window hidden,
// then minimised (ring and carousels stopped), then with the home screen
// shown, under the activity dialog when one opens (stopped) and alone
// (marquee and banner paging). The service emulator runs in-process on
// loopback; the tunnel is the simulator behind the real worker.
//   idle_cpu [seconds per phase, default 60]
#include "common/dev_env.h"

#include "tunnel_client/library_backend.h"
#include "common/started_controllers.h"
#include "core/stores/storage_utils.h"
#include "core/controller/tunnel_session.h"
#include "core/overlays/overlay_services.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"
#include "log/debug_print.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "startup/app_identity.h"
#include "startup/app_startup.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(VyrPlugin)

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The event loop alone for that long (QTest::qWait would poll every 10 ms).
double measure(int seconds)
{
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - before) / seconds * 100.0;
}
}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    AppIdentity::apply();
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    setDebugPrintSink([](const QString &) {});
    TunWorker::setLibraryPathForTests(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../src/app/corvel_sim"));
    auto service = devenv::startWired();
    StorageUtils::setUser(User::fromJson(
        nlohmann::ordered_json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}, {"phone", "13800000001"}}));

    QQmlApplicationEngine engine;
    AppStartup::prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Vyr/qml/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    WindowService::instance().attach(window);
    window->show();
    AppNavigator::instance().replaceRoot(AppPages::kDashboard);
    DeskHomeController *homeCtl = nullptr;
    for (int i = 0; i < 200 && !homeCtl; ++i) {
        QTest::qWait(50);
        if (testutil::StartedControllers::instance().isRegistered<DeskHomeController>())
            homeCtl = testutil::StartedControllers::instance().find<DeskHomeController>();
    }
    for (int i = 0; i < 200 && homeCtl && !homeCtl->currentLine(); ++i)
        QTest::qWait(50);
    if (!homeCtl || !homeCtl->currentLine()) {
        fprintf(stderr, "no home screen or no line\n");
        return 2;
    }
    homeCtl->toggleConnect();
    for (int i = 0; i < 400 && homeCtl->connectState() != TunnelSession::Connected; ++i)
        QTest::qWait(50);
    if (homeCtl->connectState() != TunnelSession::Connected) {
        fprintf(stderr, "not connected\n");
        return 3;
    }
    QTest::qWait(2000);  // routes set, pictures loaded

    window->hide();
    const double hidden = measure(seconds);
    window->showMinimized();
    QTest::qWait(500);
    const double minimised = measure(seconds);
    window->showNormal();
    QTest::qWait(500);
    // The activity picture, when the service has one, opens over the home
    // screen; the figure after it is the home screen alone.
    const bool dialog = DialogService::instance().activityDialog() != nullptr;
    const double underDialog = dialog ? measure(seconds) : 0;
    DialogService::instance().setActivityDialog(nullptr);
    QTest::qWait(500);
    const double shown = measure(seconds);
    printf("connected, window hidden: %.2f %% of one core over %d s\n", hidden, seconds);
    printf("connected, window minimised: %.2f %% of one core over %d s\n", minimised, seconds);
    if (dialog)
        printf("connected, activity dialog over the home screen: %.2f %% of one core over %d s\n", underDialog,
               seconds);
    printf("connected, home screen shown (marquee and banners paging): %.2f %% of one core over %d s\n", shown,
           seconds);
    fflush(stdout);
    std::_Exit(0);  // the tunnel thread blocks in Start until Close; nothing to tear down
}
