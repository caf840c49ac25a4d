#pragma once

#include "data/models/line.h"
#include "data/models/line_info.h"
#include "core/diagnostics/adapter_repair.h"
#include "tunnel_client/tunnel_backend.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "platform/json.h"

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TunnelKillSwitch;
class TunnelRecovery;
class QUdpSocket;

// The device's tunnel over a TunnelBackend: the state machine of an attempt
// (the status socket, the watchdog, the key pair, the configuration
// document, the routes). Its kill switch and its recovery are observers of
// its state (TunnelKillSwitch, TunnelRecovery), which it makes. The
// program's one runs over the tunnel library (instance()); each account's
// session hands it to the screens, which only read its state and ask it to
// act.
class TunnelSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the app's tunnel")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool recovering READ recovering NOTIFY stateChanged)
    Q_PROPERTY(bool blocked READ blocked NOTIFY stateChanged)
public:
    enum State { Idle, Connecting, Connected, Disconnecting };
    Q_ENUM(State)

    // The program's: over the tunnel library, with the platform's adapter steps.
    static TunnelSession &instance();
    // A session over `backend` (which outlives it); without `repair`, no
    // adapter steps.
    explicit TunnelSession(TunnelBackend &backend, std::unique_ptr<AdapterRepair> repair = {},
                           QObject *parent = nullptr);
    ~TunnelSession() override;
    TunnelBackend &backend() const { return *m_backend; }
    // Replaces the adapter steps (tests drive the Windows repair).
    void setAdapterRepair(std::unique_ptr<AdapterRepair> repair);

    State state() const { return m_state; }
    // Connecting or disconnecting: the user has to wait.
    bool isBusy() const { return m_state == Connecting || m_state == Disconnecting; }
    // Connecting, connected or blocked: there is something to disconnect.
    bool isActive() const { return m_state == Connecting || m_state == Connected || m_blocked; }
    // Bringing a connection back after the network changed (state
    // Connecting); the user may still disconnect.
    bool recovering() const { return m_recovering; }
    // A reconnect gave up with the kill switch on: no tunnel, and its rules
    // block what was meant for it until the user disconnects (state Idle).
    bool blocked() const { return m_blocked; }
    // Connected, but the tunnel's DNS servers could not be set: look-ups
    // leave beside the tunnel (smart mode) or are blocked (global mode).
    bool dnsOutsideTunnel() const { return m_dnsOutsideTunnel; }
    // A network change is acted on this long after the last one.
    static constexpr std::chrono::milliseconds kRecoverySettle{50};

    // Starts a connect with `line` in `routeMode` (1 smart, 0 global); only
    // from idle.
    void connectLine(Line line, int routeMode);
    // Closes the tunnel (at most 5 s) and returns to idle; nothing while
    // already disconnecting. A connect still running is abandoned.
    QCoro::Task<> doDisconnect();
    // Waits for doDisconnect when connecting or connected (sign-out, exit).
    QCoro::Task<> disconnectIfActive();

    // Recovery's steps, asked by TunnelRecovery. From connected, the same
    // line and mode again (state Connecting, recovering); false when there
    // is nothing to bring back.
    bool reconnect(const QString &why);
    // Another try of a recovery whose try failed; with `reuse`, the
    // document in force again.
    void retry(bool reuse);
    // Ends a recovery: back to idle with a toast, or, with `keepBlocking`,
    // blocked until the user disconnects.
    void giveUp(bool keepBlocking);
    // A blocked session's block ends (the user turned the kill switch off).
    void unblock();

    TunnelKillSwitch &killSwitch() const { return *m_killSwitch; }

    // The document sent to Init, kept while connecting and connected.
    const std::optional<Json> &tunnelConfig() const { return m_tunnelConfig; }
    // The line of the current attempt or connection.
    const std::optional<Line> &line() const { return m_line; }
    // The status socket's port, 0 without one.
    quint16 statusPort() const;
    // 1 smart, 0 global: the mode of the current attempt or connection.
    int routeMode() const { return m_routeMode; }
    // The routes the library was asked for while connected: ranges through
    // the tunnel, ranges and hosts around it.
    int routesThrough() const { return int(m_routeInclude.size()); }
    int routesAround() const { return m_routesAround; }
    // The routes of the document in force: through the tunnel, and ranges
    // and hosts around it.
    const QStringList &routeInclude() const { return m_routeInclude; }
    const QStringList &routeExcludeCidrs() const { return m_routeExcludeCidrs; }
    const QStringList &routeExcludeHosts() const { return m_routeExcludeHosts; }

    // The configuration document for a line's parameters (the 20 keys in order).
    static Json buildTunnelConfig(const LineInfo &info, const Json &keypair, quint16 statusPort, const QString &logPath,
                                  const QString &geoEnvPath, int routeMode);
    // The hosts kept outside the tunnel: the line's server and the API endpoint.
    static QStringList excludeHostsOf(const std::optional<Json> &config);

    // One datagram of the status socket.
    void handleDatagram(const QByteArray &datagram);
    // Installs the routes of the current document.
    QCoro::Task<> applyRoutes();
    // Works out the routes of the current document; false when the attempt
    // moved on meanwhile.
    QCoro::Task<bool> prepareRoutes(quint64 attempt);
    // The stored key pair, or a new one from the library (stored).
    QCoro::Task<std::optional<Json>> loadKeypair();

    // The network changed under a connection: the same line and mode again,
    // routes pinned to the new path (public for tests).
    void networkChanged(const QString &why);

signals:
    void stateChanged();
    // Init made the tunnel, which starts next (the kill switch's rules go
    // in first).
    void aboutToStart();
    // The connection's routes are in.
    void routesApplied();
    // A recovery's try ended without a tunnel; the session stays connecting.
    void recoveryTryFailed();

private:
    void stopRecovery();
    // With `reuse`, the document in force is started again (a recovery's
    // first try: no key or line request, which the kill switch may block).
    QCoro::Task<> _doConnect(quint64 attempt, bool reuse = false);
    QCoro::Task<std::optional<LineInfo>> _requestLineInfo(quint64 attempt, QString publicKey);
    QCoro::Task<QString> _initAndStart(quint64 attempt);
    // Closes any tunnel (failures ignored), runs the adapter's step before a
    // start, pauses 300 ms, then races Init and Start against 20 s: none on
    // time-out, else the error text or empty.
    QCoro::Task<std::optional<QString>> restartTunnel(quint64 attempt);
    // Tells the backend to close, whatever it answers.
    void closeInBackground();
    void startTunnel();
    // Whether `attempt` is still the one in progress.
    bool current(quint64 attempt) const { return attempt == m_attempt && m_state == Connecting; }

    void setState(State state);
    void listenSocket();
    void closeStatusSocket();
    void cancelWatchdog();
    void armWatchdog(quint64 attempt);
    // Ends a connect attempt with a toast.
    void failAttempt(const QString &toast);
    // Back to idle at once; the library is told to close in the background.
    void resetState();

    TunnelBackend *m_backend;
    std::unique_ptr<AdapterRepair> m_repair;
    State m_state = Idle;
    quint64 m_attempt = 0;
    int m_routeMode = 1;
    std::optional<Line> m_line;
    std::optional<Json> m_tunnelConfig;
    QPointer<QUdpSocket> m_statusSocket;
    QPointer<QTimer> m_watchdog;
    TunnelKillSwitch *m_killSwitch = nullptr;
    TunnelRecovery *m_recovery = nullptr;
    bool m_recovering = false;
    QStringList m_routeInclude;
    QStringList m_routeExcludeCidrs;
    QStringList m_routeExcludeHosts;
    bool m_blocked = false;
    bool m_dnsOutsideTunnel = false;
    int m_routesAround = 0;
};
