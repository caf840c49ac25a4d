#include "app_startup.h"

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
#include "platform/single_instance.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

StartupHooks &startupHooks()
{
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
    PluginHost::instance().loadPlugin(QCoreApplication::applicationDirPath() + QStringLiteral("/duskway_plugin"),
                                      "DuskwayPluginCApiRegisterWithRegistrar");
    prepareEngine(*m_engine);
    // 2. The preferences file check.
    StorageUtils::checkPreferences();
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
    // 6. First route.
    m_initialRoute = getInitialRoute();
    // 7. Mount.
    mount(m_initialRoute);
    // 8. Window and background services, not awaited.
    async::detach(showWindow());
    async::detach(postInitialize());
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
    // 7. Single instance.
    co_await singleInstanceCheck(args);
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
    // Only the copy that runs may remove what an earlier run left.
    TunnelSession::instance().killSwitch().releaseStale();
}

QCoro::Task<> AppStartup::onArguments(QStringList args)
{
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
    m_engine->load(QUrl(QStringLiteral("qrc:/Vyr/qml/Main.qml")));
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
    AppNavigator::instance().replaceRoot(route);
}

QCoro::Task<> AppStartup::showWindow()
{
    WindowService::instance().showWithOptions();
    co_return;
}

QCoro::Task<> AppStartup::postInitialize()
{
    const StartupHooks &hooks = startupHooks();
    if (hooks.initTray) {
        QCoro::Task<> tray = hooks.initTray();
        co_await tray;
    }
    if (hooks.runHostHub)
        hooks.runHostHub();
    else if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->run());
    if (hooks.updateRouteData)
        hooks.updateRouteData();
}
