/*
 * Puts the tunnel library's C functions behind coroutines, so that blocking calls stay off the UI
 * thread. An awaited call goes through TunWorker, which queues it to TunCommandWorker on the
 * command thread and resolves the caller's Deferred by id once the reply is back on the UI thread.
 * start() instead occupies a thread of its own until the tunnel is closed, and a counter of closes
 * tells a late start to give up. The kill switch calls go straight to the library on the calling
 * thread. All of them share one table of entry points, filled on first use.
 */
#include "library_backend.h"

#include "async/deferred.h"
#include "brand_config.h"
#include "corvel.h"
#include "log/debug_print.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <QThread>

namespace {
QString &libraryPathOverride()
{
    static QString path;
    return path;
}

// Diagnostic lines of the workers go out on the UI thread.
void logFromWorker(const QString &line)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [line] { debugPrint(line); }, Qt::QueuedConnection);
}

// Copies the text at once, so nothing later depends on the library's buffer. Each caller chooses
// what null means: an error where an answer is owed, an empty text where null is acceptable.
QString copyResult(const char *text, const QString &whenNull) { return text ? QString::fromUtf8(text) : whenNull; }

// Called on a thread of the library's; the copy goes to the UI thread.
void eventFromLibrary(const char *event)
{
    if (!event)
        return;
    // Copied before queuing, because the lambda runs after this callback has returned and the
    // library's pointer is not relied on by then.
    const QByteArray copy(event);
    QMetaObject::invokeMethod(
        &LibraryTunnelBackend::instance(), [copy] { emit LibraryTunnelBackend::instance().libraryEvent(copy); },
        Qt::QueuedConnection);
}

// The library, loaded once for the process by whichever thread first needs
// it, with its entry points resolved then.
struct Library {
    // While this is false, error holds the reason. An entry point stays null when the library
    // lacks that export, so callers test it or go through required().
    bool loaded = false;
    QString error;
    CorvelInitFn init = nullptr;
    CorvelStartFn start = nullptr;
    CorvelCloseFn close = nullptr;
    CorvelSetRoutesFn setRoutes = nullptr;
    CorvelGetDomainFn getDomain = nullptr;
    CorvelGetStatsFn getStats = nullptr;
    CorvelGetKeysFn getKeys = nullptr;
    CorvelSetKillSwitchFn setKillSwitch = nullptr;
    CorvelRepinFn repin = nullptr;
};

// Atomic, as the thread that loads the library may not be the one that asks.
std::atomic<bool> g_eventsInProcess{false};
// Set before the load is tried, so it is true after a failed load too: from then on the path is
// settled.
std::atomic<bool> g_libraryLoaded{false};
// Moves with every Close: a Start that had not begun by then does not run.
std::atomic<quint64> g_closes{0};

const Library &library()
{
    // C++ lets one thread run this initialiser while others wait for it, so no caller sees a
    // half-filled table. A failed load is kept as well and is not tried again.
    static const Library *loaded = [] {
        g_libraryLoaded = true;
        auto *l = new Library;
        auto *handle = new QLibrary(TunWorker::libraryPath());  // kept loaded for the process
        if (!handle->load()) {
            l->error = handle->errorString();
            return l;
        }
        l->loaded = true;
        l->init = reinterpret_cast<CorvelInitFn>(handle->resolve("Init"));
        l->start = reinterpret_cast<CorvelStartFn>(handle->resolve("Start"));
        l->close = reinterpret_cast<CorvelCloseFn>(handle->resolve("Close"));
        l->setRoutes = reinterpret_cast<CorvelSetRoutesFn>(handle->resolve("SetRoutes"));
        l->getDomain = reinterpret_cast<CorvelGetDomainFn>(handle->resolve("GetDomain"));
        l->getStats = reinterpret_cast<CorvelGetStatsFn>(handle->resolve("GetStats"));
        l->getKeys = reinterpret_cast<CorvelGetKeysFn>(handle->resolve("GetPrivateAndPubKey"));
        l->setKillSwitch = reinterpret_cast<CorvelSetKillSwitchFn>(handle->resolve("SetKillSwitch"));
        l->repin = reinterpret_cast<CorvelRepinFn>(handle->resolve("Repin"));
        // Registering is part of loading, so the callback is in place before a caller gets hold of
        // the other entry points. Without this export the events come as datagrams instead.
        if (auto fn = reinterpret_cast<CorvelSetEventCallbackFn>(handle->resolve("SetEventCallback"))) {
            fn(&eventFromLibrary);
            g_eventsInProcess = true;
        }
        return l;
    }();
    return *loaded;
}

// Throws instead of letting a null pointer be called. run() turns that into text: a library
// without Repin answers "ERR: repin exception: missing export Repin".
template<typename Fn>
Fn required(Fn fn, const char *name)
{
    if (!fn)
        throw std::runtime_error(std::string("missing export ") + name);
    return fn;
}
}  // namespace

// Lives on the command thread and runs the library's calls there.
class TunCommandWorker : public QObject {
public:
    // Failures come back as text beginning with "ERR:", which the callers test for; std exceptions
    // do not leave this method. A call that takes long holds back the commands queued behind it.
    QString run(const QString &cmd, const QString &arg)
    {
        const Library &lib = library();
        if (!lib.loaded)
            return QStringLiteral("ERR: DLL not loaded");
        try {
            // Argument buffers live until the call has returned, then are freed.
            const QByteArray argUtf8 = arg.toUtf8();
            // An empty text is Init's success, so a null answer must become an error here and not
            // an empty string.
            if (cmd == QLatin1String("init"))
                return copyResult(required(lib.init, "Init")(argUtf8.constData()),
                                  QStringLiteral("ERR: Init returned null"));
            if (cmd == QLatin1String("close")) {
                required(lib.close, "Close")();
                return QString();
            }
            if (cmd == QLatin1String("setRoutes"))
                return copyResult(required(lib.setRoutes, "SetRoutes")(argUtf8.constData()), QString());
            if (cmd == QLatin1String("getDomain")) {
                const QByteArray empty;
                return copyResult(required(lib.getDomain, "GetDomain")(argUtf8.constData(), empty.constData()),
                                  QString());
            }
            if (cmd == QLatin1String("stats"))  // optional: a library without it has no figures
                return lib.getStats ? copyResult(lib.getStats(), QString()) : QString();
            if (cmd == QLatin1String("repin"))
                return copyResult(required(lib.repin, "Repin")(), QStringLiteral("ERR: Repin returned null"));
            if (cmd == QLatin1String("getKeys"))
                return copyResult(required(lib.getKeys, "GetPrivateAndPubKey")(),
                                  QStringLiteral("ERR: GetPrivateAndPubKey returned null"));
            return QStringLiteral("ERR: unknown cmd: ") + cmd;
        } catch (const std::exception &e) {
            return QStringLiteral("ERR: %1 exception: %2").arg(cmd, QString::fromUtf8(e.what()));
        }
    }
};

TunWorker &TunWorker::instance()
{
    static auto *worker = new TunWorker;  // lives for the process
    return *worker;
}

// A test's path wins, then the environment in development builds, then the file beside the
// program. QLibrary adds the platform's suffix.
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

void TunWorker::setLibraryPathForTests(const QString &path)
{
    // The library is loaded once per process: a later path would go unused.
    if (g_libraryLoaded && path != libraryPath())
        debugPrint(QStringLiteral("TunWorker: the tunnel library is already loaded; ") + path +
                   QStringLiteral(" is not"));
    libraryPathOverride() = path;
}

void TunWorker::ensureWorker()
{
    if (m_worker)
        return;
    // Starting is synchronous on the UI thread, so callers arriving together
    // share this one worker; its first call loads the library.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("tunnel-commands"));
    m_worker = new TunCommandWorker;
    // The worker is made without a parent, since Qt does not move an object that has one. From
    // here on, calls queued to it run on the command thread.
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // m_worker is not cleared again, so this goes from 0 to 1 and stays there.
    ++m_workersStarted;
}

// The parameters are taken by value because a coroutine may outlive its caller's temporaries. The
// call makes two hops: queued to the command thread to run, then queued back to the UI thread with
// its id.
QCoro::Task<QString> TunWorker::sendToWorker(QString cmd, QString arg)
{
    ensureWorker();
    const int id = ++m_nextId;
    // Shared, because onReply() takes the entry out of the table while this coroutine is still
    // waiting on it.
    auto done = std::make_shared<Deferred<QString>>();
    m_pending.insert(id, done);
    QPointer<TunWorker> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, self, id, cmd, arg] {
            const QString result = w->run(cmd, arg);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, id, result] {
                    // Checked on the UI thread, when the reply arrives, and not when it is sent.
                    if (self)
                        self->onReply(id, result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    const QString result = co_await *done;
    co_return result;
}

// Runs on the UI thread, where calls are sent from too, so m_pending needs no lock. Taking the
// entry out means an id is resolved once at most.
void TunWorker::onReply(int id, const QString &result)
{
    auto done = m_pending.take(id);  // an unknown id is dropped
    if (done)
        done->resolve(result);
}

namespace {
// The thread object deletes itself when it has finished; the QPointer then turns null, so close()
// does not touch a deleted thread.
QPointer<QThread> &startThread()
{
    static QPointer<QThread> handle;
    return handle;
}

Json texts(const QStringList &list)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (const QString &item : list)
        out.push_back(item.toStdString());
    return out;
}
}  // namespace

LibraryTunnelBackend &LibraryTunnelBackend::instance()
{
    static auto *backend = new LibraryTunnelBackend;  // lives for the process
    return *backend;
}

// Loads the library on the calling thread if nobody has yet, because the answer depends on whether
// the callback could be registered.
bool LibraryTunnelBackend::eventsInProcess() const
{
    (void)library();  // known once the library is loaded
    return g_eventsInProcess;
}

QCoro::Task<QString> LibraryTunnelBackend::init(TunnelConfig config)
{
    const QString text = QString::fromStdString(config.document.dump());
    // A copy for the log, without the private key. The library gets the full text made above.
    Json shown = config.document;
    if (shown.is_object())
        shown.erase("client_private_key");
    debugPrint(QStringLiteral("Init json: ") + QString::fromStdString(shown.dump()));
    // A QCoro task starts running when it is created, so the command is queued here, before the
    // wait.
    QCoro::Task<QString> pending = TunWorker::instance().sendToWorker(QStringLiteral("init"), text);
    const QString result = co_await pending;
    debugPrint(QStringLiteral("Init result: ") + result);
    co_return result;
}

// Returns at once. Start needs its own thread because it holds it until Close: on the command
// thread it would keep Close from ever getting its turn.
void LibraryTunnelBackend::start()
{
    // Read by the caller before the thread exists, so a close() after this point shows up as a
    // difference.
    const quint64 closes = g_closes;
    QThread *worker = QThread::create([closes] {
        const Library &lib = library();
        if (!lib.loaded) {
            logFromWorker(QStringLiteral("Start error: ") + lib.error);
            return;
        }
        if (!lib.start) {
            logFromWorker(QStringLiteral("Start error: missing export Start"));
            return;
        }
        // Loading the library can take a while, and close() may come in meanwhile. With 3 noted at
        // start(), one close makes the counter 4, and this Start is skipped instead of bringing up
        // a tunnel already closed.
        if (g_closes != closes) {
            logFromWorker(QStringLiteral("Start skipped: the tunnel was closed first"));
            return;
        }
        lib.start();
        logFromWorker(QStringLiteral("Start returned"));
    });
    // Connected before the thread starts, so even a thread that ends immediately is deleted.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->setObjectName(QStringLiteral("tunnel-start"));
    worker->start();
    startThread() = worker;
}

QCoro::Task<> LibraryTunnelBackend::close()
{
    debugPrint(QStringLiteral("Close"));
    // Counted before the command is queued, so a Start still waiting for the library learns of the
    // close without waiting for Close to run.
    ++g_closes;
    if (startThread()) {
        startThread()->requestInterruption();  // ends once Close has made Start return
        // Just the handle is dropped; the thread goes on until Start returns and then deletes
        // itself.
        startThread() = nullptr;
    }
    QCoro::Task<QString> pending = TunWorker::instance().sendToWorker(QStringLiteral("close"));
    (void)co_await pending;
    debugPrint(QStringLiteral("Close done"));
}

// The answer is returned whole, private key included; what is logged is a cut-down copy.
QCoro::Task<QString> LibraryTunnelBackend::newKeyPair()
{
    QCoro::Task<QString> pending = TunWorker::instance().sendToWorker(QStringLiteral("getKeys"));
    const QString result = co_await pending;
    QString shown = result;
    // Parsing without exceptions: text that is not JSON gives a discarded value, which is not an
    // object.
    Json doc = Json::parse(result.toStdString(), nullptr, false);
    if (doc.is_object()) {
        // The key may sit inside "result" or at the top level, so it is removed from both before
        // logging.
        if (doc.contains("result") && doc["result"].is_object())
            doc["result"].erase("private");
        doc.erase("private");
        shown = QString::fromStdString(doc.dump());
    } else if (!result.startsWith(QLatin1String("ERR:"))) {
        // Text of unknown form could contain the key, so its length alone is logged: 44 characters
        // give "(not JSON, 44 characters)".
        shown = QStringLiteral("(not JSON, %1 characters)").arg(result.size());
    }
    debugPrint(QStringLiteral("GetPrivateAndPubKey: ") + shown);
    // Thrown so that a caller cannot take an error text for a key pair.
    if (result.startsWith(QLatin1String("ERR:")))
        throw std::runtime_error(result.toStdString());
    co_return result;
}

QCoro::Task<std::optional<QString>> LibraryTunnelBackend::seedDomain(QString domain)
{
    debugPrint(QStringLiteral("GetDomain: ") + domain);
    QCoro::Task<QString> pending = TunWorker::instance().sendToWorker(QStringLiteral("getDomain"), domain);
    const QString result = co_await pending;
    debugPrint(QStringLiteral("GetDomain result: ") + result);
    // An error of the call is no answer.
    if (result.isEmpty() || result.startsWith(QLatin1String("ERR:")))
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<QString> LibraryTunnelBackend::setRoutes(RouteSet routes)
{
    debugPrint(QStringLiteral("SetRoutes: %1, %2, %3")
                   .arg(routes.through.size())
                   .arg(routes.aroundRanges.size())
                   .arg(routes.aroundHosts.size()));
    // The three keys are sent even when their lists are empty.
    Json doc = Json::object();
    doc["Routes"] = texts(routes.through);
    doc["RemoveRoutes"] = texts(routes.aroundRanges);
    doc["RemoveDomainAndIPs"] = texts(routes.aroundHosts);
    QCoro::Task<QString> pending =
        TunWorker::instance().sendToWorker(QStringLiteral("setRoutes"), QString::fromStdString(doc.dump()));
    const QString result = co_await pending;
    debugPrint(QStringLiteral("SetRoutes result: ") + result);
    co_return result;
}

// Hands on the command's task as it is. The text can be empty, or begin with "ERR:" when the
// library did not load, so callers must check before parsing.
QCoro::Task<QString> LibraryTunnelBackend::stats()
{
    return TunWorker::instance().sendToWorker(QStringLiteral("stats"));
}

QCoro::Task<std::optional<QString>> LibraryTunnelBackend::repin()
{
    // Tested before sending, so that a missing export, or a library that failed to load, gives
    // none and not an "ERR:" text. The caller can then tell "cannot" from "tried and failed".
    if (!library().repin)
        co_return std::nullopt;
    QCoro::Task<QString> pending = TunWorker::instance().sendToWorker(QStringLiteral("repin"));
    co_return co_await pending;
}

// Bypasses the command thread, so it can run while a command is in progress there. A null answer
// from the library becomes an empty text, which means success.
QString LibraryTunnelBackend::setKillSwitch(const std::optional<KillSwitch::Rules> &rules)
{
    const Library &lib = library();
    if (!lib.setKillSwitch)
        return QStringLiteral("the tunnel library has no kill switch");
    // Without rules the request is just "on" false, which takes the switch off; with rules "on" is
    // true and a "rules" object follows.
    Json request{{"on", rules.has_value()}};
    if (rules) {
        request["rules"] = Json{{"through", texts(rules->through)},
                                {"around", texts(rules->around)},
                                {"around_names", texts(rules->aroundNames)},
                                {"block_ipv6", rules->blockIpv6},
                                {"block_dns", rules->blockDns},
                                {"allow_lan", rules->allowLan}};
    }
    const QByteArray text = QByteArray::fromStdString(request.dump());
    return copyResult(lib.setKillSwitch(text.constData()), QString());
}

// Asks for the figures on the calling thread. A missing export, a null or unreadable answer and an
// absent "kill_switch" entry all count as not engaged.
bool LibraryTunnelBackend::killSwitchEngaged()
{
    const Library &lib = library();
    if (!lib.getStats)
        return false;
    const char *text = lib.getStats();
    const Json stats = Json::parse(text ? text : "", nullptr, false);
    return stats.is_object() && stats.value("kill_switch", false) == true;
}
