/*
 * Takes one tunnel from Idle through Connecting to Connected and back. A connect opens a loopback
 * status socket, obtains keys and a line's document, works out the routes, closes the old tunnel,
 * then inits and starts the new one; a status of 200 makes the session Connected and sets the
 * routes. Raising m_attempt cancels work in flight, since the connect steps check their own number
 * after a wait. During a recovery the state stays Connecting between tries, and a failed try is
 * handed to the recovery object instead of ending at Idle.
 */
#include "tunnel_session.h"

#include "texts/interface_text.h"
#include "core/network/api_request.h"

#include "status_datagram.h"
#include "tunnel_kill_switch.h"
#include "tunnel_recovery.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/diagnostics/logger.h"
#include "core/routes/route_utils.h"
#include "data/net/api_service.h"
#include "data/net/dio_client.h"
#include "host_hub.h"
#include "tunnel_client/library_backend.h"
#include "log/debug_print.h"
#include "utils/str_utils.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QCoreApplication>
#include <QTimer>
#include <QNetworkProxy>
#include <QUdpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace std::chrono_literals;

namespace {
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A JSON value as text: a string as it is, null or absent as empty, anything else in JSON form.
QString textForm(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    // dump() would put quotes around a string, so strings are taken as they are; the number 200
    // becomes the text 200.
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// The native socket exists once bind has succeeded, so this is called after it; with a descriptor
// of -1 nothing happens. The answer of setsockopt is not looked at: the options are a best effort.
void setIntOption(QUdpSocket *socket, int level, int name, int value)
{
    const auto fd = socket->socketDescriptor();
    if (fd == -1)
        return;
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(fd), level, name, reinterpret_cast<const char *>(&value), sizeof value);
#else
    ::setsockopt(int(fd), level, name, &value, sizeof value);
#endif
}
}  // namespace

TunnelSession &TunnelSession::instance()
{
    // Left alive at exit: the worker may still answer a call in flight.
    static auto *session = new TunnelSession(LibraryTunnelBackend::instance(), AdapterRepair::forPlatform());
    return *session;
}

TunnelSession::TunnelSession(TunnelBackend &backend, std::unique_ptr<AdapterRepair> repair, QObject *parent)
    : QObject(parent), m_backend(&backend), m_repair(repair ? std::move(repair) : std::make_unique<AdapterRepair>())
{
    // A backend that reports in-process: its events are the only status.
    connect(m_backend, &TunnelBackend::libraryEvent, this, &TunnelSession::handleDatagram);
    // Made before the recovery: Qt runs direct slots in the order they were connected, so the kill
    // switch acts on a state change before the recovery does.
    m_killSwitch = new TunnelKillSwitch(*this, backend, this);
    m_recovery = new TunnelRecovery(*this, backend, this);
}

TunnelSession::~TunnelSession() = default;

void TunnelSession::setAdapterRepair(std::unique_ptr<AdapterRepair> repair)
{
    // A null repair becomes a plain AdapterRepair, so m_repair can be used without a check.
    m_repair = repair ? std::move(repair) : std::make_unique<AdapterRepair>();
}

void TunnelSession::closeInBackground()
{
    // The backend is a parameter, not a capture: the lambda object is gone after this statement,
    // while parameters are copied into the coroutine's frame and outlast its waits.
    async::detach([](TunnelBackend *backend) -> QCoro::Task<> {
        try {
            QCoro::Task<> closing = backend->close();
            co_await closing;
        } catch (const std::exception &) {}
    }(m_backend));
}

void TunnelSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    // Cleared before the signal, so that listeners told of Idle do not read the last connection's
    // DNS result.
    if (state == Idle)
        m_dnsOutsideTunnel = false;
    emit stateChanged();
}

quint16 TunnelSession::statusPort() const { return m_statusSocket ? m_statusSocket->localPort() : 0; }

// ---- connect

void TunnelSession::networkChanged(const QString &why) { m_recovery->networkChanged(why); }

bool TunnelSession::reconnect(const QString &why)
{
    if (m_state != Connected || m_recovering || !m_line)
        return false;
    debugPrint(QStringLiteral("reconnecting (") + why + QStringLiteral(") to ") + m_line->name);
    // Set before setState: the kill switch's slot reads recovering() and puts its guard in at
    // Connecting only when a recovery is under way.
    m_recovering = true;
    cancelWatchdog();
    // Also drops an applyRoutes of the old connection that is still waiting for its answer.
    ++m_attempt;
    setState(Connecting);  // from Connected: says so, recovering included
    async::detach(_doConnect(m_attempt, m_tunnelConfig.has_value()));
    return true;
}

void TunnelSession::retry(bool reuse)
{
    if (!m_recovering || m_state != Connecting)
        return;
    // The state is Connecting before and after, so the new number is what separates this try from
    // the one before it.
    ++m_attempt;
    async::detach(_doConnect(m_attempt, reuse && m_tunnelConfig));
}

void TunnelSession::giveUp(bool keepBlocking)
{
    if (!m_recovering)
        return;
    // Must come before failAttempt: with m_recovering still set, resetState would emit
    // recoveryTryFailed, which arms another retry, and the user would not see the message.
    stopRecovery();
    ++m_attempt;
    if (!keepBlocking)
        return failAttempt(uiText("连接超时，请重试"));
    // The kill switch is on: its rules stay until the user disconnects.
    debugPrint(QStringLiteral("kill switch keeps blocking until the user disconnects"));
    cancelWatchdog();
    closeStatusSocket();
    closeInBackground();
    // Set before setState, because the kill switch lifts its rules at Idle unless blocked() is
    // already true. The document is kept, unlike in resetState: the kill switch's refresh does
    // nothing without one.
    m_blocked = true;
    setState(Idle);  // from Connecting: says so, blocked included
    AppUtils::showToasts(uiText("重新连接失败，断网保护正在拦截流量，断开后恢复上网"));
}

void TunnelSession::unblock()
{
    if (!m_blocked)
        return;
    m_blocked = false;
    // The state stays as it is, so setState would say nothing; this signal lets the kill switch
    // see an Idle session without a block and lift its rules.
    emit stateChanged();
}

void TunnelSession::stopRecovery()
{
    if (!m_recovering)
        return;
    m_recovering = false;
    emit stateChanged();
}

void TunnelSession::connectLine(Line line, int routeMode)
{
    if (m_state != Idle)
        return;
    // Cleared without a signal: one sent now, while still Idle, would make the kill switch lift
    // its rules before the new connect has begun.
    m_blocked = false;  // a new connect (from the tray) replaces a given-up one's rules
    m_line = std::move(line);
    m_routeMode = routeMode;
    ++m_attempt;
    setState(Connecting);
    async::detach(_doConnect(m_attempt));
}

Json TunnelSession::buildTunnelConfig(const LineInfo &info, const Json &keypair, quint16 port, const QString &logPath,
                                      const QString &geoEnvPath, int routeMode)
{
    const QString typeName = info.typeName.value_or(QString());
    // Route mode 0 gives 2 whatever the line is. In another mode a type that starts with "CN"
    // gives 0 and the rest, an empty type included, give 1. prepareRoutes reads the number back to
    // choose the ranges.
    const int proxyType = routeMode == 0 ? 2 : (typeName.startsWith(QLatin1String("CN")) ? 0 : 1);
    Json dns = Json::array();
    for (const QString &d : info.getDns())
        dns.push_back(d.toStdString());
    Json doc = Json::object();
    doc["name"] = "utun244";
    doc["action"] = info.action.toStdString();
    doc["client_private_key"] = textForm(keypair, "private").toStdString();
    doc["client_public_key"] = textForm(keypair, "public").toStdString();
    doc["endpoint_public_key"] = info.theirPublicKey.value_or(QString()).toStdString();
    doc["endpoint"] = info.endpoint.toStdString();
    doc["log_path"] = logPath.toStdString();
    doc["allow_ip"] = info.allowIp.toStdString();
    doc["flow_status"] = 0;
    doc["log_level"] = 2;
    doc["dsn"] = info.dsn.value_or(QString()).toStdString();
    doc["expire_ts"] = info.ts.value_or(0);
    // Port 50123 becomes ":50123". A reused document has this field rewritten, since each attempt
    // binds a socket of its own.
    doc["local_addr"] = (QLatin1Char(':') + QString::number(port)).toStdString();
    doc["dns"] = dns;
    doc["proxy_type"] = proxyType;
    doc["xray_dns"] = info.xrayDns.value_or(QString()).toStdString();
    doc["xray_routing"] = info.xrayRouting.value_or(QString()).toStdString();
    doc["geo_env_path"] = geoEnvPath.toStdString();
    doc["smart_dns_up"] = info.smartDnsUp.value_or(true);
    doc["tun_mode"] = info.tunMode.value_or(true);
    return doc;
}

// One attempt, from the socket to the armed watchdog. After each wait it asks current(attempt)
// before it touches the session, and leaves without cleaning up when it has been overtaken, since
// the members then belong to whatever came after. It does not set Connected itself: handleDatagram
// does, when the library reports 200.
QCoro::Task<> TunnelSession::_doConnect(quint64 attempt, bool reuse)
{
    try {
        auto *socket = new QUdpSocket(this);
        socket->setProxy(QNetworkProxy::NoProxy);  // loopback: no system proxy lookup
        // Loopback only, a port of its own (no shared or reused address, so
        // no other program can bind beside it), and no broadcast.
        if (!socket->bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress)) {
            debugPrint(QStringLiteral("UDP socket bind error: ") + socket->errorString());
            socket->deleteLater();
            resetState();
            co_return;
        }
        setIntOption(socket, IPPROTO_IP, IP_TTL, 1);
        setIntOption(socket, SOL_SOCKET, SO_BROADCAST, 0);
        // On a reconnect the old socket is still open while the new one binds, so the ports
        // differ, and a late 200 sent to the old port cannot mark this attempt as connected.
        closeStatusSocket();
        m_statusSocket = socket;
        listenSocket();
        // Reuse skips the key, line and route requests and keeps the ranges of the earlier
        // attempt. Without a document the full path runs, whatever was asked.
        if (reuse && m_tunnelConfig) {
            (*m_tunnelConfig)["local_addr"] = (QLatin1Char(':') + QString::number(statusPort())).toStdString();
        } else {
            QCoro::Task<std::optional<Json>> keyTask = loadKeypair();
            const std::optional<Json> keypair = co_await keyTask;
            if (!current(attempt))
                co_return;
            if (!keypair)
                co_return failAttempt(uiText("密钥获取失败"));

            QCoro::Task<std::optional<LineInfo>> infoTask = _requestLineInfo(attempt, textForm(*keypair, "public"));
            std::optional<LineInfo> info = co_await infoTask;
            if (!current(attempt))
                co_return;
            if (!info) {
                // No message here: the request was sent with OnFailure::Toast.
                resetState();
                co_return;
            }

            // The chosen line's own type wins over the reply's, and with neither it is empty. It
            // has to be settled before buildTunnelConfig, which derives proxy_type from it.
            QString typeName;
            if (m_line && m_line->typeName)
                typeName = *m_line->typeName;
            else if (info->typeName)
                typeName = *info->typeName;
            info->typeName = typeName;
            info->dns = info->getDns();
            const QString logPath = Logger::isOpen() ? Logger::logFilePath() : QString();
            QCoro::Task<QString> geoTask = RouteUtils::getGeoEnvPath();
            const QString geoEnvPath = co_await geoTask;
            if (!current(attempt))
                co_return;
            m_tunnelConfig = buildTunnelConfig(*info, *keypair, statusPort(), logPath, geoEnvPath, m_routeMode);
            // Needs the document just stored, and must be done before the start: at aboutToStart
            // the kill switch reads routeInclude() and puts no guard in when it is empty.
            QCoro::Task<bool> preparing = prepareRoutes(attempt);
            if (!co_await preparing || !current(attempt))
                co_return;
        }

        std::optional<QString> result = co_await restartTunnel(attempt);
        if (!current(attempt))
            co_return;
        if (!result)
            co_return failAttempt(uiText("连接超时，请重试"));
        // No value meant a timeout; an empty text means init passed and the start was called; any
        // other text is the library's error.
        if (!result->isEmpty()) {
            if (!m_repair->isAdapterError(*result))
                co_return failAttempt(uiText("连接失败：") + *result);
            // One repair and one more start at most: an error from the second start ends the
            // attempt, even if it is an adapter error again.
            QCoro::Task<DiagResult> fixing = m_repair->repair();
            const DiagResult diag = co_await fixing;
            if (!current(attempt))
                co_return;
            if (diag.status != DiagStatus::fixed && diag.status != DiagStatus::passed)
                co_return failAttempt(diag.message.isEmpty() ? uiText("虚拟网卡环境异常，请稍后重试") : diag.message);
            AppUtils::showToasts(uiText("已修复系统网络组件残留，正在重新连接"));
            co_await async::sleep(Clock::scaled(500ms));
            if (!current(attempt))
                co_return;
            result = co_await restartTunnel(attempt);
            if (!current(attempt))
                co_return;
            if (!result)
                co_return failAttempt(uiText("连接超时，请重试"));
            if (!result->isEmpty())
                co_return failAttempt(uiText("连接失败：") + *result);
        }
        armWatchdog(attempt);
    } catch (const std::exception &e) {
        if (!current(attempt))
            co_return;
        debugPrint(QStringLiteral("_doConnect error: ") + errorText(e));
        resetState();
    }
}

// During a recovery the reason goes only to the log, as another try may follow. giveUp leaves
// recovery first, so its message does reach the user.
void TunnelSession::failAttempt(const QString &toast)
{
    if (m_recovering) {
        debugPrint(QStringLiteral("reconnect attempt failed: ") + toast);
        resetState();
        return;
    }
    AppUtils::showToasts(toast);
    resetState();
}

// Gives no value on a timeout or when overtaken, an empty text once started, else the error. The
// old tunnel is closed first, and a close that throws does not stop the new start.
QCoro::Task<std::optional<QString>> TunnelSession::restartTunnel(quint64 attempt)
{
    // A reconnect's rules are in before the old tunnel goes.
    if (m_killSwitch->engaged()) {
        QCoro::Task<> settling = m_killSwitch->settled();
        co_await settling;
        if (!current(attempt))
            co_return std::nullopt;
    }
    try {
        QCoro::Task<> closing = m_backend->close();
        co_await closing;
    } catch (const std::exception &) {}
    if (!current(attempt))
        co_return std::nullopt;
    QCoro::Task<> preparing = m_repair->beforeStart();
    co_await preparing;
    if (!current(attempt))
        co_return std::nullopt;
    // The time limit covers init and start only; the close and the repair's preparation before
    // them are outside it.
    QCoro::Task<std::optional<QString>> race =
        async::withTimeout(_initAndStart(attempt), Clock::scaled(Durations::tunnelInit));
    co_return co_await race;
}

QCoro::Task<QString> TunnelSession::_initAndStart(quint64 attempt)
{
    if (!m_tunnelConfig)
        co_return QStringLiteral("config is null");
    QCoro::Task<QString> init = m_backend->init(TunnelConfig{*m_tunnelConfig});
    const QString result = co_await init;
    if (!result.isEmpty())
        co_return result;
    // An init that answers after the time limit finds the number moved on by resetState, and must
    // not start a tunnel nobody waits for. The caller checks current(attempt) first, so this text
    // is not shown.
    if (!current(attempt))
        co_return QStringLiteral("cancelled");
    // After Init, so that the service lets this tunnel's link through.
    emit aboutToStart();
    startTunnel();
    co_return QString();
}

void TunnelSession::startTunnel()
{
    try {
        m_backend->start();
    } catch (const std::exception &e) {
        // A start that throws still counts as started; with no status of 200 to follow, the
        // watchdog ends the attempt.
        debugPrint(QStringLiteral("Start error: ") + errorText(e));
    }
}

// Prefers the stored pair and otherwise asks the library for one and stores it, so that later
// connects use the same key. Stored text that is not a JSON object is cleared; an object without
// both keys stays until a new pair replaces it. Failures give no value, exceptions included.
QCoro::Task<std::optional<Json>> TunnelSession::loadKeypair()
{
    const auto complete = [](const Json &pair) {
        return pair.is_object() && !textForm(pair, "private").isEmpty() && !textForm(pair, "public").isEmpty();
    };
    try {
        const QString stored = StorageUtils::getWgKeypair();
        if (!stored.isEmpty()) {
            const Json pair = Json::parse(stored.toStdString(), nullptr, false);
            if (pair.is_discarded() || !pair.is_object()) {
                StorageUtils::setWgKeypair(QString());
            } else if (complete(pair)) {
                co_return pair;
            }
        }
        QCoro::Task<QString> keys = m_backend->newKeyPair();
        const QString answer = co_await keys;
        if (answer.isEmpty())
            co_return std::nullopt;
        // Unlike the parse of the stored text, this one throws on bad JSON, and the catch below
        // turns that into no pair.
        const Json doc = Json::parse(answer.toStdString());
        Json pair;
        // Two shapes are accepted: the pair under "result" beside a "code" of 200, or an object
        // that holds "private" and "public" itself.
        if (doc.is_object() && doc.contains("code") && doc["code"] == 200) {
            if (!doc.contains("result") || !doc["result"].is_object())
                throw std::runtime_error("the key answer's result is not an object");
            pair = doc["result"];
        } else if (doc.is_object() && doc.contains("private") && doc.contains("public")) {
            pair = doc;
        } else {
            co_return std::nullopt;
        }
        if (!complete(pair))
            co_return std::nullopt;
        StorageUtils::setWgKeypair(QString::fromStdString(pair.dump()));
        co_return pair;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("getKeypair error: ") + errorText(e));
    }
    co_return std::nullopt;
}

// publicKey is taken by value: the caller passes a temporary that is gone before it awaits this
// task.
QCoro::Task<std::optional<LineInfo>> TunnelSession::_requestLineInfo(quint64 attempt, QString publicKey)
{
    if (!m_line)
        co_return std::nullopt;
    std::optional<LineInfo> info;
    QPointer<TunnelSession> self(this);
    // The last argument of routeInfo is 1 for route mode 0 and 0 for the others, the reverse of
    // what the mode's number suggests. apply writes into info by reference, which holds because
    // this frame waits for the request. A reply whose data is not an object counts as a failure.
    QCoro::Task<api::Reply> sending =
        api::send({.what = QStringLiteral("routeInfo"),
                   .call = [id = m_line->id, publicKey, global = m_routeMode == 0](
                               ApiService &service) { return service.routeInfo(id, publicKey, global ? 1 : 0); },
                   .apply =
                       [&info](const BaseReponseData &r) {
                           if (r.data.is_object())
                               info = LineInfo::fromJson(r.data);
                           return info.has_value();
                       },
                   .onFailure = api::OnFailure::Toast,
                   .live = [self, attempt] { return self && self->current(attempt); }});
    co_await sending;
    co_return info;
}

// ---- status datagrams

void TunnelSession::listenSocket()
{
    if (!m_statusSocket)
        return;
    connect(m_statusSocket, &QUdpSocket::readyRead, this, [this] {
        // Reads until nothing is pending, as one readyRead can stand for several datagrams. The
        // pointer is tested each round because handling one runs state listeners, which may close
        // the socket.
        while (m_statusSocket && m_statusSocket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_statusSocket->receiveDatagram();
            if (!datagram.isValid())
                break;
            // With a library that reports in-process, no datagram speaks for it.
            if (m_backend->eventsInProcess()) {
                debugPrint(QStringLiteral("UDP datagram ignored: the tunnel library reports in-process"));
                continue;
            }
            // Only the library on this machine reports the tunnel's status.
            if (!datagram.senderAddress().isLoopback()) {
                debugPrint(QStringLiteral("UDP datagram ignored from ") + datagram.senderAddress().toString());
                continue;
            }
            handleDatagram(datagram.data());
        }
    });
}

void TunnelSession::handleDatagram(const QByteArray &datagram)
{
    const StatusDatagram status = StatusDatagram::parse(datagram);
    if (status.utf8)
        debugPrint(QStringLiteral("UDP datagram: ") + status.text);
    // Anything that is not a status object is noise: any local program can
    // send to this port, and it must not be able to drop the tunnel.
    if (!status.error.isEmpty()) {
        debugPrint(QStringLiteral("processDatagram ignored: ") + status.error);
        return;
    }
    // A repeated 200 while Connected, or a late one while Disconnecting, changes nothing.
    if (!status.connected || m_state != Connecting)
        return;
    cancelWatchdog();
    // Cleared directly and not through stopRecovery, whose signal would go out while still
    // Connecting; this way the recovery sees its end and Connected together and logs the time
    // taken.
    m_recovering = false;  // told by the change of state
    setState(Connected);
    async::detach([](QPointer<TunnelSession> self) -> QCoro::Task<> {
        try {
            QCoro::Task<> routes = self->applyRoutes();
            co_await routes;
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("configureRoutes error: ") + errorText(e));
        }
    }(this));
}

// ---- disconnect

QCoro::Task<> TunnelSession::doDisconnect()
{
    if (m_state == Disconnecting)
        co_return;
    ++m_attempt;  // a connect still running stops at its next step
    stopRecovery();
    m_blocked = false;
    // Makes the kill switch lift its rules, also for a session that sits at Idle with its block
    // kept after a give-up.
    setState(Disconnecting);
    cancelWatchdog();
    closeStatusSocket();
    const quint64 mine = m_attempt;
    try {
        // A close that hangs is waited for only up to the limit, and the session still goes on to
        // Idle.
        QCoro::Task<std::optional<bool>> closing = async::withTimeout(
            [](TunnelBackend *backend) -> QCoro::Task<bool> {
                QCoro::Task<> c = backend->close();
                co_await c;
                co_return true;
            }(m_backend),
            Clock::scaled(Durations::tunnelClose));
        (void)co_await closing;
        // The state stays Disconnecting for this second too, so connectLine refuses a new connect
        // until it is over.
        co_await async::sleep(Clock::scaled(1s));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("doDisconnect error: ") + errorText(e));
    }
    // A number that moved during the wait means another step has taken the session over, so the
    // state and the document are left to it.
    if (mine != m_attempt)
        co_return;
    setState(Idle);
    m_tunnelConfig.reset();
}

QCoro::Task<> TunnelSession::disconnectIfActive()
{
    if (!isActive())
        co_return;
    QCoro::Task<> pending = doDisconnect();
    co_await pending;
}

// Ends the attempt in one of two ways. In a recovery the state stays Connecting and the document
// is kept, so that a later try can reuse it, and recoveryTryFailed asks for that try. Otherwise
// the session goes to Idle and drops the document.
void TunnelSession::resetState()
{
    ++m_attempt;
    cancelWatchdog();
    closeStatusSocket();
    if (m_recovering) {
        // The recovery decides whether to try again.
        closeInBackground();
        emit recoveryTryFailed();
        return;
    }
    setState(Idle);
    m_tunnelConfig.reset();
    closeInBackground();
}

void TunnelSession::cancelWatchdog()
{
    if (m_watchdog) {
        m_watchdog->stop();
        // Deleted later, not at once: resetState gets here from this timer's own timeout slot.
        m_watchdog->deleteLater();
        m_watchdog = nullptr;
    }
}

// Limits the wait between the start and the library's status of 200, since the start itself gives
// no answer.
void TunnelSession::armWatchdog(quint64 attempt)
{
    cancelWatchdog();
    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &QTimer::timeout, this, [this, attempt] {
        if (!current(attempt))
            return;
        debugPrint(QStringLiteral("TCP completion timeout"));
        resetState();
    });
    m_watchdog->start(Clock::scaled(Durations::connectWatchdog));
}

void TunnelSession::closeStatusSocket()
{
    if (m_statusSocket) {
        // Disconnected first so that no further datagram reaches the session, and deleted later
        // because a readyRead slot of this socket may still be running.
        m_statusSocket->disconnect(this);
        m_statusSocket->close();
        m_statusSocket->deleteLater();
        m_statusSocket = nullptr;
    }
}

// ---- routes

QCoro::Task<bool> TunnelSession::prepareRoutes(quint64 attempt)
{
    if (!m_tunnelConfig)
        co_return false;
    // A copy, because m_tunnelConfig can be reset or replaced while the ranges are awaited.
    const Json config = *m_tunnelConfig;
    const Json proxy = config.value("proxy_type", Json());
    // A missing or non-integer type counts as 2, which sends everything through the tunnel.
    const qint64 proxyType = proxy.is_number_integer() ? proxy.get<qint64>() : 2;
    QCoro::Task<QStringList> ranges = RouteUtils::getPlatformCnIp();
    const QStringList cnRanges = co_await ranges;
    if (attempt != m_attempt || !m_tunnelConfig)
        co_return false;

    QStringList dnsRoutes;
    if (auto it = config.find("dns"); it != config.end() && it->is_array()) {
        for (const Json &entry : *it) {
            const QString text = (entry.is_string() ? QString::fromStdString(entry.get<std::string>())
                                                    : QString::fromStdString(entry.dump()))
                                     .trimmed();
            // Each DNS server becomes a range of one host, so that it is reached through the
            // tunnel even when only cnRanges are.
            if (!text.isEmpty())
                dnsRoutes << text + QStringLiteral("/32");
        }
    }
    // Together the two halves cover all of IPv4, and being narrower than a default route of /0
    // they win over it without replacing it.
    const QStringList halves{QStringLiteral("0.0.0.0/1"), QStringLiteral("128.0.0.0/1")};
    QStringList include;
    QStringList excludeCidrs;
    // Type 2 takes everything through the tunnel, 0 everything but cnRanges, and 1 only cnRanges.
    if (proxyType == 2) {
        include = halves;
    } else if (proxyType == 0) {
        include = halves;
        excludeCidrs = cnRanges;
    } else {
        include = cnRanges;
    }
    include += dnsRoutes;
    // Stored together after the last wait, so an overtaken attempt leaves the earlier ranges
    // untouched.
    m_routeInclude = include;
    m_routeExcludeCidrs = excludeCidrs;
    m_routeExcludeHosts = excludeHostsOf(m_tunnelConfig);
    co_return true;
}

QCoro::Task<> TunnelSession::applyRoutes()
{
    const quint64 attempt = m_attempt;
    if (m_routeInclude.isEmpty()) {
        QCoro::Task<bool> preparing = prepareRoutes(attempt);
        if (!co_await preparing || m_state != Connected)
            co_return;
    } else {
        m_routeExcludeHosts = excludeHostsOf(m_tunnelConfig);  // the endpoint may have moved since
    }
    QCoro::Task<QString> setting =
        m_backend->setRoutes(RouteSet{m_routeInclude, m_routeExcludeCidrs, m_routeExcludeHosts});
    const QString answer = co_await setting;
    if (attempt != m_attempt || m_state != Connected)
        co_return;
    m_routesAround = int(m_routeExcludeCidrs.size() + m_routeExcludeHosts.size());
    // Matched against the wording of the backend's answer, so the two texts have to change
    // together.
    const bool dnsOutside = answer.contains(QLatin1String("DNS left unchanged"));
    if (dnsOutside != m_dnsOutsideTunnel) {
        // Must be set before routesApplied: the kill switch then reads it to decide whether DNS
        // outside the tunnel is to be blocked.
        m_dnsOutsideTunnel = dnsOutside;
        emit stateChanged();
    }
    emit routesApplied();
}

// Lists the hosts that must stay reachable beside the tunnel: the tunnel's own server, then the
// host the program currently talks to. The two parts have separate try blocks, so a dsn that
// cannot be read still leaves the second in the list.
QStringList TunnelSession::excludeHostsOf(const std::optional<Json> &config)
{
    QStringList out;
    if (!config)
        return out;
    try {
        const QString dsn = textForm(*config, "dsn");
        const QString endpoint = textForm(*config, "endpoint");
        if (!dsn.isEmpty() && dsn.contains(QLatin1Char('@'))) {
            const qsizetype at = dsn.indexOf(QLatin1Char('@'));
            const qsizetype colon = dsn.lastIndexOf(QLatin1Char(':'));
            // For "user@host:443" the at sign is at 4 and the last colon at 9, so the 4 characters
            // from 5 on, "host", are taken. A last colon before the at sign belongs to the user
            // part, and no host is added then.
            if (colon <= at)
                throw std::runtime_error("no port after the host in dsn");
            out << dsn.mid(at + 1, colon - at - 1);
        } else if (!endpoint.isEmpty()) {
            const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
            out << (colon >= 0 ? endpoint.left(colon) : endpoint);
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("excludeHosts parse error: ") + errorText(e));
    }
    try {
        if (HostHub *hub = AppUtils::hostHub()) {
            const Host &host = hub->current();
            // In these two modes the hub's IP is listed, or nothing when it is empty; in the
            // others it is the host name without its scheme.
            if (host.mode == HostMode::resolve || host.mode == HostMode::http3) {
                if (!host.ip.isEmpty())
                    out << host.ip;
            } else if (const QString name = Utils::rmScheme(host.host); !name.isEmpty()) {
                out << name;
            }
        }
    } catch (...) {}
    return out;
}
