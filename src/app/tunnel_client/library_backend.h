#pragma once

#include "tunnel_backend.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QThread;
class TunCommandWorker;
template<typename T>
class Deferred;

// The client of the tunnel command thread: one thread that runs the tunnel
// library's calls one at a time, in sending order.
class TunWorker : public QObject {
    Q_OBJECT
public:
    static TunWorker &instance();

    void ensureWorker();
    QCoro::Task<QString> sendToWorker(QString cmd, QString arg = QString());

    // The library file (without suffix): beside the program unless a test sets another.
    static QString libraryPath();
    static void setLibraryPathForTests(const QString &path);
    int workersStarted() const { return m_workersStarted; }

private:
    TunWorker() = default;
    void onReply(int id, const QString &result);

    QThread *m_thread = nullptr;
    TunCommandWorker *m_worker = nullptr;
    int m_nextId = 0;
    int m_workersStarted = 0;
    QHash<int, std::shared_ptr<Deferred<QString>>> m_pending;
};

// The tunnel library through its C interface (tunnel/corvel.h): loaded once
// for the process, its calls on the command thread, Start on a thread of
// its own (it returns only once Close has run), the kill switch on the
// caller's thread. Documents and routes become text here and nowhere else.
class LibraryTunnelBackend : public TunnelBackend {
    Q_OBJECT
public:
    static LibraryTunnelBackend &instance();

    QCoro::Task<QString> init(TunnelConfig config) override;
    void start() override;
    QCoro::Task<> close() override;
    QCoro::Task<QString> setRoutes(RouteSet routes) override;
    QCoro::Task<QString> stats() override;
    QCoro::Task<std::optional<QString>> repin() override;
    QCoro::Task<QString> newKeyPair() override;
    QCoro::Task<std::optional<QString>> seedDomain(QString domain) override;
    QString setKillSwitch(const std::optional<KillSwitch::Rules> &rules) override;
    bool killSwitchEngaged() override;
    bool eventsInProcess() const override;

private:
    LibraryTunnelBackend() = default;
};
