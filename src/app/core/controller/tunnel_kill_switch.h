#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class TunnelBackend;
class TunnelSession;

// The kill switch over a tunnel session, following its state: the rules go
// in before a tunnel is started and stay while one is replaced, take the
// connection's ranges once its routes are in (or go, with the setting off),
// and are lifted when the session disconnects or ends an attempt; a
// reconnect that gave up keeps them until the user disconnects. Changes run
// one after another off the UI thread.
class TunnelKillSwitch : public QObject {
    Q_OBJECT
public:
    TunnelKillSwitch(TunnelSession &session, TunnelBackend &backend, QObject *parent = nullptr);

    // The rules are in force (or on their way in).
    bool engaged() const { return m_on; }

    // The user turns the kill switch on or off. On is kept only once rules
    // are known to go in: installed at once while connected, else tried and
    // lifted again; settled says how it ended.
    void setWanted(bool on);
    // The rules in force again, for a changed choice (the LAN's).
    void refresh();
    // Removes a kill switch table a crashed run left (at start).
    void releaseStale();
    // The program exits: connected (or reconnecting) with the rules in
    // force and the setting on, they stay and block until the next start,
    // which removes them and says so; otherwise they go with the tunnel.
    void keepAtExit();
    // Resolves once every change asked for so far is done.
    QCoro::Task<> settled();

signals:
    // The setting is now `on`; `error`, when not empty, is why it could not
    // be turned on (and is off).
    void wantedSettled(bool on, const QString &error);

private:
    void stateChanged();
    // Installs the rules in the background; with `settle`, the setting is
    // stored as on once they are in. With the setting off, the rules only
    // guard a connect or reconnect: a refusal is logged, nothing more. With
    // `dnsOnly`, only DNS beside the tunnel (and IPv6) is dropped.
    void engage(bool settle = false, bool dnsOnly = false);
    void release();
    // The connection's routes are in: the rules follow the setting.
    void routesApplied();
    // The answer of an attempt to install rules, posted to the UI thread:
    // on failure the setting goes off and the user is told why.
    static void answer(QPointer<TunnelKillSwitch> self, const QString &error);
    void answered(const QString &error);

    TunnelSession &m_session;
    TunnelBackend &m_backend;
    bool m_on = false;
    bool m_keepAtExit = false;  // exiting: the rules outlive the program
};
