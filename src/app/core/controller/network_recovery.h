#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class NetworkWatch;
class QTimer;
class TunnelBackend;
class TunnelSession;

// Watches the network under the session's tunnel (from its first connect
// on). A change of a link, an address or a route while connected first
// moves the routes around the tunnel to the new way out, once the network
// has been quiet for the settle time, and lets WireGuard roam by itself;
// only when that fails, or traffic then goes out with nothing coming back,
// does it ask for a reconnect. A library that cannot move them: a
// reconnect at once.
class NetworkRecovery : public QObject {
    Q_OBJECT
public:
    NetworkRecovery(TunnelSession &session, TunnelBackend &backend, QObject *parent = nullptr);

    // The network changed (the watch's report, or a test's).
    void networkChanged(const QString &why);

signals:
    void reconnect(const QString &why);

private:
    void stateChanged();
    bool connected() const;
    QCoro::Task<> repinOrReconnect();

    TunnelSession &m_session;
    TunnelBackend &m_backend;
    NetworkWatch *m_watch = nullptr;
    QTimer *m_settle;
    QString m_reason;
    quint64 m_change = 0;  // moves with each change: a later one takes over
};
