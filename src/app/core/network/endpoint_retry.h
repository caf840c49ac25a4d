#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>

class HostHub;

// Start-up requests that failed because no endpoint answered are sent once
// more when the host hub finds a working endpoint, so the screens fill in
// without a restart. Not a retry loop: a request (by name, per owner) is sent
// again at most once.
class EndpointRetry : public QObject {
    Q_OBJECT
public:
    static EndpointRetry &instance();

    // Follows the hub's finds (the hub the application uses; tests may hand in another).
    void watch(HostHub *hub);
    // The hub's find count; a request takes it before it is sent.
    quint64 ticket();

    // True when the failure says that the endpoint did not answer: the
    // connection, TLS or a time limit failed before an answer came.
    static bool isUnreachable(const std::exception &e);

    // From a request's failure: when `e` says no endpoint answered, `resend`
    // runs once the hub has found a working endpoint (at once when it found
    // one since `sentAt`, the ticket taken before sending). `owner` (may be
    // null for process-wide requests) bounds the resend's life and scopes
    // the name.
    void failed(const std::exception &e, quint64 sentAt, const QString &name, QObject *owner,
                std::function<void()> resend);

    // How many resends wait for a find (tests).
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Pending {
        QString name;
        QObject *ownerKey = nullptr;
        QPointer<QObject> owner;
        std::function<void()> resend;
    };

    void onEndpointFound();
    void forgetOwner(QObject *owner);
    void run(Pending p);
    bool takeOnce(QObject *ownerKey, const QString &name);

    QPointer<HostHub> m_hub;
    QList<Pending> m_pending;
    // Names already sent again, per owner (nullptr: process-wide).
    QHash<QObject *, QSet<QString>> m_resent;
};
