#pragma once

#include <QObject>
#include <QString>

class NetworkWatch;
class QTimer;
class TunnelSession;

// Watches the network under the session's tunnel (from its first connect
// on): a change of a link, an address or a route while connected starts,
// once the network has been quiet for the settle time, a reconnect.
class NetworkRecovery : public QObject {
    Q_OBJECT
public:
    explicit NetworkRecovery(TunnelSession &session, QObject *parent = nullptr);

    // The network changed (the watch's report, or a test's).
    void networkChanged(const QString &why);

signals:
    void reconnect(const QString &why);

private:
    void stateChanged();

    TunnelSession &m_session;
    NetworkWatch *m_watch = nullptr;
    QTimer *m_settle;
    QString m_reason;
};
