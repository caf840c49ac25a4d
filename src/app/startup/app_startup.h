#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;
class SingleInstance;

// Calls into services of the program, replaceable by tests. Unset ones are
// skipped, except the native bridge listener, the networking start-up and the
// host hub, which then run for real. The order of the calls is fixed.
struct StartupHooks {
    std::function<void()> listenNativeBridge;       // DesktopNativeBridge.listen()
    std::function<QCoro::Task<>()> initLogger;      // Logger.init()
    std::function<void(const QString &)> logSink;   // Logger.log: where debug lines go once the log is open
    std::function<QCoro::Task<>()> initializeApp;   // AppUtils.initialize()
    std::function<QCoro::Task<>()> showMainWindow;  // TrayUtils.showMainWindow()
    std::function<QCoro::Task<>()> initTray;        // TrayUtils.initialize()
    std::function<void()> runHostHub;               // HostHub.run()
    std::function<void()> updateRouteData;          // RouteUtils.update()
};

StartupHooks &startupHooks();

// The start-up sequence of the program.
class AppStartup : public QObject {
    Q_OBJECT
public:
    AppStartup();
    ~AppStartup() override;

    // Runs the start-up steps. Returns when the window is mounted, or when
    // this copy has handed its arguments to a running one (exitRequested()).
    QCoro::Task<> main(QStringList args);

    bool exitRequested() const { return m_exitRequested; }
    QQuickWindow *window() const;
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    QString initialRoute() const { return m_initialRoute; }

    static QString getInitialRoute();
    // Lets QML files anywhere in the module import it.
    static void prepareEngine(QQmlEngine &engine);

signals:
    // A later copy's arguments reached this one.
    void argumentsReceived(const QStringList &args);

private:
    QCoro::Task<> preInitialize(QStringList args);
    QCoro::Task<> singleInstanceCheck(QStringList args);
    QCoro::Task<> showWindow();
    QCoro::Task<> postInitialize();
    QCoro::Task<> onArguments(QStringList args);
    void installErrorHooks();
    void mount(const QString &route);
    void traceFirstFrames();
    void startBackgroundServices();

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    SingleInstance *m_instance = nullptr;
    QPointer<QQuickWindow> m_window;
    QString m_initialRoute;
    bool m_exitRequested = false;
};
