#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/json.h"
#include "platform/kill_switch.h"

#include <atomic>
#include <optional>

class QThread;
class TunCommandWorker;
template<typename T>
class Deferred;

// The client of the tunnel command worker: one thread that owns the loaded
// tunnel library and runs its calls one at a time, in sending order.
class TunWorker : public QObject {
    Q_OBJECT
public:
    static TunWorker &instance();

    void ensureWorker();
    QCoro::Task<QString> sendToWorker(QString cmd, QString arg = QString());

    QCoro::Task<QString> init(QString json) { return sendToWorker(QStringLiteral("init"), json); }
    QCoro::Task<QString> close() { return sendToWorker(QStringLiteral("close")); }
    QCoro::Task<QString> getKeys() { return sendToWorker(QStringLiteral("getKeys")); }
    QCoro::Task<QString> getDomain();
    QCoro::Task<QString> setRoutes(QString json) { return sendToWorker(QStringLiteral("setRoutes"), json); }
    // The library's figures (JSON), empty when it has none to give.
    QCoro::Task<QString> stats() { return sendToWorker(QStringLiteral("stats")); }

    // The library file (without suffix): beside the program unless a test sets another.
    static QString libraryPath();
    static void setLibraryPathForTests(const QString &path);
    int workersStarted() const { return m_workersStarted; }
    // Whether the loaded library hands its status and log events over
    // in-process (libraryEvent) rather than as datagrams.
    bool eventsInProcess() const { return m_eventsInProcess; }

signals:
    // One event of the library ({"type": ..., "value": ...}), on the UI thread.
    void libraryEvent(const QByteArray &event);

private:
    TunWorker() = default;
    void onReply(int id, const QString &result);

    QThread *m_thread = nullptr;
    TunCommandWorker *m_worker = nullptr;
    int m_nextId = 0;
    int m_workersStarted = 0;
    QHash<int, std::shared_ptr<Deferred<QString>>> m_pending;
    std::atomic<bool> m_eventsInProcess{false};
    friend class TunCommandWorker;
};

// The module functions the controllers use.
namespace tun_ffi_windows {
QCoro::Task<QString> initSDK(Json config);
QCoro::Task<QString> start();
QCoro::Task<QString> close();
// Throws std::runtime_error with the text when it starts with "ERR:".
QCoro::Task<QString> getPrivateAndPubKey();
QCoro::Task<std::optional<QString>> getDomain();
QCoro::Task<QString> setRoutes(QStringList exludesDomainAndIps, QStringList exludesCidrs, QStringList includeCidrs);
// The kill switch through the library, synchronously (for the kill switch's
// own queue, off the UI thread): the rules, or none to take it off. The
// error text, or empty; a library without it says so.
QString setKillSwitch(const std::optional<KillSwitch::Rules> &rules);
// Whether the library reports the kill switch's rules in force.
bool killSwitchEngaged();
}  // namespace tun_ffi_windows
