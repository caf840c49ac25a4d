/*
 * Carries commands from the UI thread to the tunnel library and brings the text answers back as
 * awaitable tasks. A command gets a number and a pending entry, is queued to one worker thread,
 * runs there against the loaded library, and its reply is queued back to the UI thread, where the
 * number finds the waiting coroutine. Start gets a thread of its own, and the kill switch calls go
 * straight to the library on the caller's thread. The pending table and the worker pointers have
 * no lock, so commands have to be sent from the UI thread.
 */
#include "tun_ffi_windows.h"

#include "async/deferred.h"
#include "brand/brand_manager.h"
#include "brand_config.h"
#include "corvel.h"
#include "log/debug_print.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <QThread>

namespace {
// Returned by reference so that the test setter can write to it; an empty string means no
// override.
QString &libraryPathOverride()
{
    static QString path;
    return path;
}

// Diagnostic lines of the workers go out on the UI thread.
void logFromWorker(const QString &line)
{
    // The line is captured by value, since the worker's string may be gone by the time the queued
    // call runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [line] { debugPrint(line); }, Qt::QueuedConnection);
}

// Copies the text at once, so no caller holds on to the library's pointer. whenNull lets each
// command decide what null means: an error text for init and getKeys, an empty string for
// setRoutes, getDomain and stats.
QString copyResult(const char *text, const QString &whenNull) { return text ? QString::fromUtf8(text) : whenNull; }

// Called on a thread of the library's; the copy goes to the UI thread.
void eventFromLibrary(const char *event)
{
    if (!event)
        return;
    // Copies up to the terminating zero, so the library's buffer isn't needed once this function
    // has returned.
    const QByteArray copy(event);
    QMetaObject::invokeMethod(
        &TunWorker::instance(), [copy] { emit TunWorker::instance().libraryEvent(copy); }, Qt::QueuedConnection);
}
}  // namespace

// Lives on the command thread; owns the library for the thread's whole life.
class TunCommandWorker : public QObject {
public:
    // Only names the file; the library is loaded later, when load runs on the command thread.
    explicit TunCommandWorker(QString path) : m_library(path) {}

    // Runs once. A failed load isn't tried again, because ensureWorker does nothing once a worker
    // exists.
    void load()
    {
        if (!m_library.load()) {
            m_loaded = false;  // swallowed: every command answers "ERR: DLL not loaded"
            return;
        }
        m_loaded = true;
        // This export is optional: without it m_eventsInProcess stays false and the commands work
        // all the same.
        if (auto fn = reinterpret_cast<CorvelSetEventCallbackFn>(m_library.resolve("SetEventCallback"))) {
            fn(&eventFromLibrary);
            TunWorker::instance().m_eventsInProcess = true;
        }
    }

    // Maps a command name to one export and answers with text even on failure. A library without
    // Close, for example, gives "ERR: close exception: missing export Close".
    QString run(const QString &cmd, const QString &arg)
    {
        if (!m_loaded)
            return QStringLiteral("ERR: DLL not loaded");
        try {
            // Argument buffers live until the call has returned, then are freed.
            const QByteArray argUtf8 = arg.toUtf8();
            if (cmd == QLatin1String("init")) {
                auto fn = reinterpret_cast<CorvelInitFn>(resolve("Init"));
                return copyResult(fn(argUtf8.constData()), QStringLiteral("ERR: Init returned null"));
            }
            if (cmd == QLatin1String("close")) {
                auto fn = reinterpret_cast<CorvelCloseFn>(resolve("Close"));
                // Close hands back nothing, so the empty string below only says that the call has
                // returned.
                fn();
                return QString();
            }
            if (cmd == QLatin1String("setRoutes")) {
                auto fn = reinterpret_cast<CorvelSetRoutesFn>(resolve("SetRoutes"));
                return copyResult(fn(argUtf8.constData()), QString());
            }
            if (cmd == QLatin1String("getDomain")) {
                auto fn = reinterpret_cast<CorvelGetDomainFn>(resolve("GetDomain"));
                const QByteArray empty;
                return copyResult(fn(argUtf8.constData(), empty.constData()), QString());
            }
            // Resolved on m_library directly, because the throwing resolve below would turn a
            // missing export into an "ERR:" text.
            if (cmd == QLatin1String("stats")) {
                // Optional: a library without it has no figures to give.
                auto fn = reinterpret_cast<CorvelGetStatsFn>(m_library.resolve("GetStats"));
                return fn ? copyResult(fn(), QString()) : QString();
            }
            if (cmd == QLatin1String("getKeys")) {
                auto fn = reinterpret_cast<CorvelGetKeysFn>(resolve("GetPrivateAndPubKey"));
                return copyResult(fn(), QStringLiteral("ERR: GetPrivateAndPubKey returned null"));
            }
            return QStringLiteral("ERR: unknown cmd: ") + cmd;
        } catch (const std::exception &e) {
            // Both values go into a single arg call, so a "%1" inside the exception text isn't
            // taken for a placeholder.
            return QStringLiteral("ERR: %1 exception: %2").arg(cmd, QString::fromUtf8(e.what()));
        }
    }

private:
    // Throws instead of returning null, so the commands can call the pointer unchecked and the
    // catch in run builds the answer.
    QFunctionPointer resolve(const char *name)
    {
        // Looked up afresh for every command.
        QFunctionPointer fn = m_library.resolve(name);
        if (!fn)
            throw std::runtime_error(std::string("missing export ") + name);
        return fn;
    }

    QLibrary m_library;
    bool m_loaded = false;
};

TunWorker &TunWorker::instance()
{
    // Never deleted, so no static destructor takes it away while a library thread may still hand
    // over an event.
    static auto *worker = new TunWorker;  // lives for the process
    return *worker;
}

QString TunWorker::libraryPath()
{
    if (!libraryPathOverride().isEmpty())
        return libraryPathOverride();
#if !VYR_RELEASE_BRAND
    // Development builds may load the tunnel simulator instead; a release
    // never does, so "connected" there always means a tunnel.
    if (QString chosen = qEnvironmentVariable("VYR_TUNNEL_LIB"); !chosen.isEmpty())
        return chosen;
#endif
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvel1743638400");
}

// Has to be called before the first command and the first kill switch call: the worker and the
// kill switch handle take their path when they are made and keep it. Only start reads the path
// again each time.
void TunWorker::setLibraryPathForTests(const QString &path) { libraryPathOverride() = path; }

void TunWorker::ensureWorker()
{
    if (m_worker)
        return;
    // Starting is synchronous on the UI thread, so callers arriving together
    // share this one worker; the load is queued before any command.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("tunnel-commands"));
    m_worker = new TunCommandWorker(libraryPath());
    // Queued calls run on the thread their target object belongs to, so this move is what puts
    // load and run on the command thread. Qt refuses to move an object that has a parent, so the
    // worker is made without one.
    m_worker->moveToThread(m_thread);
    m_thread->start();
    ++m_workersStarted;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->load(); }, Qt::QueuedConnection);
}

// The arguments are taken by value because a coroutine's reference parameters could dangle once it
// suspends.
QCoro::Task<QString> TunWorker::sendToWorker(QString cmd, QString arg)
{
    ensureWorker();
    // The number tells apart equal commands in flight: two stats calls sent together each get
    // their own answer.
    const int id = ++m_nextId;
    // Shared by the table and this coroutine: onReply takes the table's share out, while the local
    // one keeps the object alive during the await.
    auto done = std::make_shared<Deferred<QString>>();
    m_pending.insert(id, done);
    QPointer<TunWorker> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, self, id, cmd, arg] {
            const QString result = w->run(cmd, arg);
            // The reply returns to the application's thread before it touches m_pending, which the
            // command thread must not do.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, id, result] {
                    if (self)
                        self->onReply(id, result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // An "ERR:" text is an ordinary result at this level; turning it into an exception is up to
    // the caller, as getPrivateAndPubKey does.
    const QString result = co_await *done;
    co_return result;
}

void TunWorker::onReply(int id, const QString &result)
{
    // Taking the entry out before resolving means a command is answered at most once, and code
    // resumed by resolve finds the table already updated.
    auto done = m_pending.take(id);  // an unknown id is dropped
    if (done)
        done->resolve(result);
}

QCoro::Task<QString> TunWorker::getDomain()
{
    return sendToWorker(QStringLiteral("getDomain"), BrandManager::config().txtSeedDomain);
}

namespace tun_ffi_windows {

namespace {
// A QPointer, because the thread object deletes itself after finishing and the handle then reads
// as null, which close checks for.
QPointer<QThread> &startWorker()
{
    static QPointer<QThread> handle;
    return handle;
}
}  // namespace

QCoro::Task<QString> initSDK(Json config)
{
    const QString json = QString::fromStdString(config.dump());
    // The log gets a copy without client_private_key; the library gets the full text made above.
    Json shown = config;
    // Erasing by key throws on a JSON value that isn't an object, hence the check.
    if (shown.is_object())
        shown.erase("client_private_key");
    debugPrint(QStringLiteral("Init json: ") + QString::fromStdString(shown.dump()));
    QCoro::Task<QString> pending = TunWorker::instance().init(json);
    const QString result = co_await pending;
    debugPrint(QStringLiteral("Init result: ") + result);
    co_return result;
}

// Completes with an empty string as soon as the thread has been started. A library that can't be
// loaded or lacks Start is reported in the log only, not to the caller.
QCoro::Task<QString> start()
{
    const QString path = TunWorker::libraryPath();
    QThread *worker = QThread::create([path] {
        // Several QLibrary objects on one file share the loaded module, and the destructor of this
        // one doesn't unload it.
        QLibrary library(path);
        if (!library.load()) {
            logFromWorker(QStringLiteral("Start error: ") + library.errorString());
            return;
        }
        auto fn = reinterpret_cast<CorvelStartFn>(library.resolve("Start"));
        if (!fn) {
            logFromWorker(QStringLiteral("Start error: missing export Start"));
            return;
        }
        // Blocks until Close makes it return. On the command thread it would keep the queued close
        // from ever running.
        fn();
        logFromWorker(QStringLiteral("Start returned"));
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->setObjectName(QStringLiteral("tunnel-start"));
    worker->start();
    startWorker() = worker;
    co_return QString();
}

QCoro::Task<QString> close()
{
    debugPrint(QStringLiteral("Close"));
    if (startWorker()) {
        startWorker()->requestInterruption();  // ends once Close has made Start return
        // Dropped before the await, so a handle stored by a start that comes in meanwhile isn't
        // cleared by this close.
        startWorker() = nullptr;
    }
    QCoro::Task<QString> pending = TunWorker::instance().close();
    const QString result = co_await pending;
    debugPrint(QStringLiteral("Close done"));
    co_return result;
}

QCoro::Task<QString> getPrivateAndPubKey()
{
    QCoro::Task<QString> pending = TunWorker::instance().getKeys();
    const QString result = co_await pending;
    QString shown = result;
    // With exceptions turned off, text that can't be parsed gives a discarded value, for which
    // is_object is false.
    Json doc = Json::parse(result.toStdString(), nullptr, false);
    if (doc.is_object()) {
        // The key is taken out of the logged copy both here and at the top level; the caller still
        // gets the complete result.
        if (doc.contains("result") && doc["result"].is_object())
            doc["result"].erase("private");
        doc.erase("private");
        shown = QString::fromStdString(doc.dump());
    } else if (!result.startsWith(QLatin1String("ERR:"))) {
        // Only the length is logged, since the text may hold the key: 44 unreadable characters
        // give "(not JSON, 44 characters)".
        shown = QStringLiteral("(not JSON, %1 characters)").arg(result.size());
    }
    debugPrint(QStringLiteral("GetPrivateAndPubKey: ") + shown);
    if (result.startsWith(QLatin1String("ERR:")))
        throw std::runtime_error(result.toStdString());
    co_return result;
}

QCoro::Task<std::optional<QString>> getDomain()
{
    debugPrint(QStringLiteral("GetDomain: ") + BrandManager::config().txtSeedDomain);
    QCoro::Task<QString> pending = TunWorker::instance().getDomain();
    const QString result = co_await pending;
    debugPrint(QStringLiteral("GetDomain result: ") + result);
    // An empty answer, which run also gives when the library returned null, becomes no value. An
    // "ERR:" text is passed on as it is.
    if (result.isEmpty())
        co_return std::nullopt;
    co_return result;
}

// All three lists have the same type, so a swapped pair would still compile: excluded names and
// addresses come first, then excluded ranges, then included ranges.
QCoro::Task<QString> setRoutes(QStringList exludesDomainAndIps, QStringList exludesCidrs, QStringList includeCidrs)
{
    debugPrint(QStringLiteral("SetRoutes: %1, %2, %3")
                   .arg(includeCidrs.size())
                   .arg(exludesCidrs.size())
                   .arg(exludesDomainAndIps.size()));
    auto list = [](const QStringList &l) {
        // Starting from an array makes an empty list go out as [] and not as null.
        Json a = Json::array();
        for (const QString &s : l)
            a.push_back(s.toStdString());
        return a;
    };
    Json doc = Json::object();
    doc["Routes"] = list(includeCidrs);
    doc["RemoveRoutes"] = list(exludesCidrs);
    doc["RemoveDomainAndIPs"] = list(exludesDomainAndIps);
    QCoro::Task<QString> pending = TunWorker::instance().setRoutes(QString::fromStdString(doc.dump()));
    const QString result = co_await pending;
    debugPrint(QStringLiteral("SetRoutes result: ") + result);
    co_return result;
}

}  // namespace tun_ffi_windows

namespace {
// A handle of its own on the library (the same one the worker loaded).
QLibrary &killSwitchLibrary()
{
    // Made on the first call, which also fixes the path. The result of load isn't checked here,
    // because resolve gives null when the library can't be loaded and both callers handle that.
    static QLibrary *library = [] {
        auto *l = new QLibrary(TunWorker::libraryPath());
        l->load();
        return l;
    }();
    return *library;
}
}  // namespace

QString tun_ffi_windows::setKillSwitch(const std::optional<KillSwitch::Rules> &rules)
{
    auto fn = reinterpret_cast<CorvelSetKillSwitchFn>(killSwitchLibrary().resolve("SetKillSwitch"));
    if (!fn)
        return QStringLiteral("the tunnel library has no kill switch");
    // Without rules the request is just {"on": false}; the "rules" object is added only when there
    // are some.
    Json request{{"on", rules.has_value()}};
    if (rules) {
        auto texts = [](const QStringList &list) {
            Json out = Json::array();
            for (const QString &item : list)
                out.push_back(item.toStdString());
            return out;
        };
        request["rules"] = Json{{"through", texts(rules->through)},
                                {"around", texts(rules->around)},
                                {"around_names", texts(rules->aroundNames)},
                                {"block_ipv6", rules->blockIpv6},
                                {"block_dns", rules->blockDns},
                                {"allow_lan", rules->allowLan}};
    }
    const QByteArray text = QByteArray::fromStdString(request.dump());
    return copyResult(fn(text.constData()), QString());
}

bool tun_ffi_windows::killSwitchEngaged()
{
    auto fn = reinterpret_cast<CorvelGetStatsFn>(killSwitchLibrary().resolve("GetStats"));
    if (!fn)
        return false;
    const char *text = fn();
    // Null is parsed as empty text, so a null, broken or non-object answer reads as not engaged,
    // as does an object without "kill_switch".
    const Json stats = Json::parse(text ? text : "", nullptr, false);
    return stats.is_object() && stats.value("kill_switch", false) == true;
}
