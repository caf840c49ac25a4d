#pragma once

#include <QObject>
#include <QString>

class NetworkRecovery;
class QTimer;
class TunnelBackend;
class TunnelSession;

// Brings a session's connection back, following its state: a tunnel that
// failed or a network that changed while connected starts a reconnect;
// each failed try is followed by another a second later, alternating
// between the document in force and a fresh one; at the limit it gives up
// (the kill switch's rules, when the user keeps them on, then block until
// the user disconnects).
class TunnelRecovery : public QObject {
    Q_OBJECT
public:
    TunnelRecovery(TunnelSession &session, TunnelBackend &backend, QObject *parent = nullptr);

    // The network changed (the watch's report, or a test's).
    void networkChanged(const QString &why);

private:
    void begin(const QString &why);
    void stateChanged();

    TunnelSession &m_session;
    NetworkRecovery *m_network;
    QTimer *m_limit;
    QTimer *m_retry;
    qint64 m_startMs = 0;
    int m_tries = 0;
    bool m_recovering = false;
};
