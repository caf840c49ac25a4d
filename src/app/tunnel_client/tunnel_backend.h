#pragma once

#include "platform/json.h"
#include "platform/kill_switch.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The document a tunnel is made from (the 20 keys in their order), as the
// session builds it; it becomes text once, at the library's boundary.
struct TunnelConfig {
    Json document = Json::object();
};

// The routes of a connection: ranges through the tunnel, and the ranges and
// hosts kept around it.
struct RouteSet {
    QStringList through;
    QStringList aroundRanges;
    QStringList aroundHosts;
};

// What the tunnel session asks of the tunnel library, typed. The program's
// one is LibraryTunnelBackend; tests drive the session with one of their own.
class TunnelBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes the tunnel: empty on success, else the library's error (one
    // containing "not ready" asks for the adapter's repair).
    virtual QCoro::Task<QString> init(TunnelConfig config) = 0;
    // Runs the tunnel init made until close; its status comes as an event
    // or a datagram.
    virtual void start() = 0;
    virtual QCoro::Task<> close() = 0;
    // The library's answer: a summary, or why the routes were refused.
    virtual QCoro::Task<QString> setRoutes(RouteSet routes) = 0;
    // The library's figures (JSON), empty when it has none.
    virtual QCoro::Task<QString> stats() = 0;
    // A new key pair (the library's JSON answer); throws with its error.
    virtual QCoro::Task<QString> newKeyPair() = 0;
    // The library's answer for a seed domain, none when it has none.
    virtual QCoro::Task<std::optional<QString>> seedDomain(QString domain) = 0;
    // The kill switch, synchronously, for the kill switch's own queue (off
    // the UI thread): the rules, or none to take it off. The error, or empty.
    virtual QString setKillSwitch(const std::optional<KillSwitch::Rules> &rules) = 0;
    // Whether the library reports the kill switch's rules in force.
    virtual bool killSwitchEngaged() = 0;
    // The network under the running tunnel changed: the routes around it
    // move to the way out there is now. Empty on success, else the error;
    // none when the library cannot (the tunnel is then made anew).
    virtual QCoro::Task<std::optional<QString>> repin() { co_return std::nullopt; }
    // Whether status and log events come as `event` rather than as
    // datagrams on the status socket.
    virtual bool eventsInProcess() const = 0;

signals:
    // One event of the library ({"type": ..., "value": ...}), on the UI thread.
    void libraryEvent(const QByteArray &event);
};
