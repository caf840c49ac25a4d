#include "app_startup.h"
#include "vyr_application.h"

#include "curl_engine.h"

#include "async/combinators.h"
#include "bridge/desktop_native_bridge.h"
#include "embedding/plugin_host.h"
#include "brand/brand_manager.h"
#include "media/net_image_provider.h"
#include "core/shell/kit_accessible.h"
#include "core/controller/global_controller.h"
#include "core/controller/tunnel_kill_switch.h"
#include "core/controller/tunnel_session.h"
#include "core/languages/language_store.h"
#include "core/stores/storage_utils.h"
#include "core/theme/app_theme.h"
#include "core/network/app_utils.h"
#include "core/overlays/show_utils.h"
#include "log/debug_print.h"
#include "log/startup_trace.h"
#include "platform/single_instance.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <functional>

namespace {
// Runs `run` once: at the window's next frame (several may be queued) or,
// with a limit, once that long has passed without one.
void atNextFrame(QQuickWindow *window, QObject *owner, std::function<void()> run,
                 Qt::ConnectionType type = Qt::AutoConnection, int limitMs = -1)
{
    auto *once = new QObject(owner);
    auto fire = [once, run = std::move(run)] {
        if (once->property("done").toBool())
            return;
        once->setProperty("done", true);
        once->deleteLater();
        run();
    };
    if (window)
        QObject::connect(window, &QQuickWindow::frameSwapped, once, fire, type);
    if (limitMs >= 0)
        QTimer::singleShot(limitMs, once, fire);
}
}  // namespace

StartupHooks &startupHooks()
{
    // Built on the first call and shared by all callers, so a hook has to be set before the step
    // that reads it runs.
    static StartupHooks hooks;
    return hooks;
}

AppStartup::AppStartup() = default;

AppStartup::~AppStartup() = default;

QQuickWindow *AppStartup::window() const { return m_window; }

QString AppStartup::getInitialRoute()
{
    return GlobalController::checkUserLogin() ? AppPages::kDashboard : AppPages::kLogin;
}

QCoro::Task<> AppStartup::main(QStringList args)
{
    // 1. The UI toolkit: the application object exists; the QML engine comes up
    // here and the plugin library beside the program registers itself.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    startup_trace::mark("QML engine");
    PluginHost::instance().loadPlugin(QCoreApplication::applicationDirPath() + QStringLiteral("/duskway_plugin"),
                                      "DuskwayPluginCApiRegisterWithRegistrar");
    startup_trace::mark("plugin library");
    prepareEngine(*m_engine);
    startup_trace::mark("engine set-up (translations, image providers)");
    // 2. The preferences file check.
    StorageUtils::checkPreferences();
    startup_trace::mark("preferences");
    // 3. Error hooks.
    installErrorHooks();
    // 4. Platform services, logging, networking, single instance.
    try {
        co_await preInitialize(args);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("App initialize error: %1\n(stack not available)").arg(QString::fromUtf8(e.what())));
    }
    if (m_exitRequested)
        co_return;
    // 5. Locale.
    const AppLocale locale = language_store::initLocale();
    language_store::setCurrent(locale);
    language_store::installUiTranslations(locale);
    startup_trace::mark("locale");
    // 6. First route.
    m_initialRoute = getInitialRoute();
    startup_trace::mark("first route (stored user)");
    // 7. Mount. Requests made meanwhile wait for libcurl, opened after the
    // first frame.
    CurlEngine::deferOpening();
    mount(m_initialRoute);
    // 8. Window and background services, not awaited.
    async::detach(showWindow());
    startup_trace::mark("window shown");
    startBackgroundServices();
}

// The tray, the hub's first check, the route data and the tunnel session wait for the window's
// first frame (or a second, for a window that draws none).
void AppStartup::startBackgroundServices()
{
    atNextFrame(
        m_window, this,
        [this] {
            startup_trace::mark("background services started");
            CurlEngine::open();
            // Only the copy that runs gets here: it takes later copies'
            // arguments and removes what an earlier run left (the tunnel
            // session is first made here).
            if (m_instance)
                m_instance->listenForLaterCopies();
            TunnelSession::instance().killSwitch().releaseStale();
            async::detach(postInitialize());
        },
        Qt::QueuedConnection, m_window && m_window->isVisible() ? 1000 : 0);
}

void AppStartup::prepareEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    language_store::attach(&engine);
    installKitAccessible();
    engine.addImageProvider(NetImageProvider::kId, new NetImageProvider);
    engine.addImageProvider(DialogImageProvider::kId, new DialogImageProvider);
}

void AppStartup::installErrorHooks()
{
    // Qt would otherwise print the warnings to standard error as well; the signal connected below
    // is what carries them to debugPrint.
    m_engine->setOutputWarningsToStandardError(false);
    connect(m_engine.get(), &QQmlEngine::warnings, this, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &w : warnings)
            debugPrint(QStringLiteral("UI framework error: %1\nStack: %2")
                           .arg(w.description(), w.url().toString() + QLatin1Char(':') + QString::number(w.line())));
    });
}

QCoro::Task<> AppStartup::preInitialize(QStringList args)
{
    const StartupHooks &hooks = startupHooks();
    // 1. Window service.
    (void)WindowService::instance();
    // 2. Native bridge listener, not awaited.
    if (hooks.listenNativeBridge)
        hooks.listenNativeBridge();
    else
        async::detach(DesktopNativeBridge::instance().listen());
    // 3. Log file.
    if (hooks.initLogger) {
        QCoro::Task<> opening = hooks.initLogger();
        co_await opening;
    }
    startup_trace::mark("window service, bridge, log file");
    // 4. From here on diagnostics go to the log file.
    if (hooks.logSink)
        setDebugPrintSink([sink = hooks.logSink](const QString &m) { sink(m); });
    // 5. Navigation logging: the navigator logs each root it opens.
    // 6. Networking package and what it starts.
    if (hooks.initializeApp) {
        QCoro::Task<> initializing = hooks.initializeApp();
        co_await initializing;
    } else
        co_await AppUtils::initialize();
    startup_trace::mark("networking (store, hub, client)");
    // 7. Single instance.
    co_await singleInstanceCheck(args);
    startup_trace::mark("single instance");
}

QCoro::Task<> AppStartup::singleInstanceCheck(QStringList args)
{
    m_instance = new SingleInstance(BrandManager::config().brandId, this);
    if (!m_instance->claim(args)) {
        m_exitRequested = true;
        // Ends the event loop once it runs, and stops start-up here.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        co_return;
    }
    connect(m_instance, &SingleInstance::argumentsReceived, this,
            [this](const QStringList &received) { async::detach(onArguments(received)); });
}

QCoro::Task<> AppStartup::onArguments(QStringList args)
{
    // Showing the window may suspend, and this object can be destroyed meanwhile. The guarded
    // pointer then turns null, and the test after the await ends the coroutine.
    QPointer<AppStartup> self(this);
    debugPrint(QStringLiteral("SingleInstance: arguments received: %1")
                   .arg(QString::fromUtf8(SingleInstance::encodeArgs(args))));
    emit argumentsReceived(args);
    if (startupHooks().showMainWindow) {
        QCoro::Task<> showing = startupHooks().showMainWindow();
        co_await showing;
    }
    if (!self)
        co_return;
    WindowService::instance().bringToFront();
}

void AppStartup::mount(const QString &route)
{
    AppTheme::apply(*qGuiApp);
    startup_trace::mark("theme and fonts");
    m_engine->load(QUrl(QStringLiteral("qrc:/Vyr/qml/Main.qml")));
    startup_trace::mark("Main.qml loaded");
    installKitAccessible();
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        debugPrint(QStringLiteral("App mount error: the main window did not load"));
        return;
    }
    m_window->setTitle(BrandManager::config().appName);
    WindowService::instance().attach(m_window);
    // Closing the window leaves the program, disconnecting first (the tray's
    // close choice replaces this once it exists).
    if (!WindowService::instance().closeHandler)
        WindowService::instance().closeHandler = [] { async::detach(AppUtils::exitApp()); };
    if (startup_trace::enabled())
        traceFirstFrames();
    // The page's objects are deleted on a later turn of the loop; a second
    // on, their memory goes back.
    connect(&AppNavigator::instance(), &AppNavigator::leftPageGone, this,
            [this] { QTimer::singleShot(1000, this, &VyrApplication::releaseFreedMemory); });
    AppNavigator::instance().replaceRoot(route);
    startup_trace::mark("first page created");
}

// The first frame of the first page and, after a sign-in, of the home screen.
void AppStartup::traceFirstFrames()
{
    auto frameOnce = [w = m_window](const char *phase, const char *heading) {
        atNextFrame(w, w, [phase, heading] {
            startup_trace::mark(phase);
            startup_trace::report(heading);
        });
    };
    frameOnce("first frame", "start to the first frame");
    connect(&AppNavigator::instance(), &AppNavigator::rootChanged, m_window, [frameOnce] {
        static bool homeSeen = false;
        if (homeSeen || AppNavigator::instance().currentRoute() != AppPages::kDashboard)
            return;
        homeSeen = true;
        startup_trace::mark("home page created");
        frameOnce("home first frame", "to the first frame of the home screen");
    });
}

QCoro::Task<> AppStartup::showWindow()
{
    WindowService::instance().showWithOptions();
    co_return;
}

// The tray is awaited first, so the host hub and the route data start only once it is done. An
// exception from it ends this task and is logged by detach().
QCoro::Task<> AppStartup::postInitialize()
{
    const StartupHooks &hooks = startupHooks();
    if (hooks.initTray) {
        QCoro::Task<> tray = hooks.initTray();
        co_await tray;
    }
    // Without the hook the real hub runs detached, and a null hub is simply skipped.
    if (hooks.runHostHub)
        hooks.runHostHub();
    else if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->run());
    if (hooks.updateRouteData)
        hooks.updateRouteData();
}
