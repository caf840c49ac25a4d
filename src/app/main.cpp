#include "brand_config.h"
#include "startup/app_startup.h"
#include "startup/app_identity.h"
#include "startup/vyr_application.h"

#include "async/combinators.h"
#include "core/network/app_utils.h"
#include "core/diagnostics/logger.h"
#include "core/routes/route_utils.h"
#include "core/shell/tray_utils.h"
#include "platform/background_writer.h"
#include "log/startup_trace.h"

#include <QQmlEngineExtensionPlugin>
#include <QSocketNotifier>

#if !VYR_RELEASE_BRAND
#include "startup/automation_server.h"
#endif

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/auxv.h>
#endif
#ifdef Q_OS_UNIX
#include <cctype>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

Q_IMPORT_QML_PLUGIN(VyrPlugin)

namespace {
// The package grants the program nothing (the tunnel service holds the
// privilege). Should it still run with a granted capability or group
// (AT_SECURE), it loads no code that the environment names, or any user
// could borrow them.
void forgetCodePathsWhenPrivileged()
{
#ifdef Q_OS_LINUX
    if (getauxval(AT_SECURE) == 0)
        return;
    for (const char *name :
         {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML_IMPORT_PATH", "QML2_IMPORT_PATH",
          "QT_QPA_PLATFORMTHEME", "QT_QUICK_CONTROLS_STYLE", "GTK_MODULES", "GTK3_MODULES", "GTK_PATH",
          "GIO_EXTRA_MODULES", "GDK_PIXBUF_MODULE_FILE", "GTK_IM_MODULE_FILE", "VYR_TUNNEL_LIB"})
        unsetenv(name);
#endif
}
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// With no session bus address D-Bus starts a bus of its own for the X
// display (dbus-launch), which outlives the program. The user's bus socket
// is named when there is one; else there is no session bus, and what needs
// one (the desktop tray protocol, the accessibility bus) does without.
void noSessionBusAutolaunch()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray socket = runtime + "/bus";
    struct stat info {};
    QByteArray address = "disabled:";
    if (!runtime.isEmpty() && ::stat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        address = "unix:path=";
        for (const char c : socket) {
            if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_/.\\*", c))
                address += c;
            else
                address += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        }
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
}
#endif

#ifdef Q_OS_UNIX
// SIGTERM and SIGINT (a logout, kill, Ctrl-C) end the program the way its own
// exit does, in the event loop: the handler only writes to a socket pair.
int g_stopSignal[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    (void)!::write(g_stopSignal[1], &byte, 1);
}

void exitOnStopSignals()
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_stopSignal) != 0)
        return;
    fcntl(g_stopSignal[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_stopSignal[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        (void)!::read(g_stopSignal[0], &byte, 1);
        static bool exiting = false;  // a second signal: the exit is already bounded
        if (exiting)
            return;
        exiting = true;
        async::detach(AppUtils::exitApp());
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#endif
}  // namespace

int main(int argc, char *argv[])
{
    startup_trace::mark("to main");
    forgetCodePathsWhenPrivileged();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    noSessionBusAutolaunch();
#endif
    VyrApplication app(argc, argv);
    AppIdentity::apply();
    startup_trace::mark("application object");
    StartupHooks &hooks = startupHooks();
    hooks.initLogger = [] { return Logger::init(); };
#if VYR_RELEASE_BRAND
    hooks.logSink = [](const QString &message) { Logger::log(message); };
#else
    // Developers may also see the diagnostics on stderr.
    static const bool echo = qEnvironmentVariableIsSet("VYR_LOG_STDERR");
    hooks.logSink = [](const QString &message) {
        Logger::log(message);
        if (echo)
            std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    };
#endif
    hooks.initTray = [] { return TrayUtils::instance().initialize(); };
    hooks.showMainWindow = [] { return TrayUtils::instance().showMainWindow(); };
    hooks.updateRouteData = [] { async::detach(RouteUtils::update()); };
    AppStartup startup;
    async::detach(startup.main(app.arguments().mid(1)));
    int code = 0;
    if (!startup.exitRequested()) {
#ifdef Q_OS_UNIX
        exitOnStopSignals();
#endif
#if !VYR_RELEASE_BRAND
        AutomationServer::startFromEnvironment();
#endif
        code = app.exec();
    }
    // A copy that handed over its arguments ends while start-up work may
    // still run; file work on other threads ends first.
    RouteUtils::waitForFileWork();
    BackgroundWriter::instance().flush();
    return code;
}
