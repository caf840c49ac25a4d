#include "tunnel_session.h"

#include "core/overlays/api_feedback.h"

#include "status_datagram.h"
#include "network_recovery.h"
#include "tunnel_health.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "async/deferred.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/diagnostics/logger.h"
#include "core/routes/route_utils.h"
#include "data/net/api_service.h"
#include "data/net/dio_client.h"
#include "host_hub.h"
#include "tunnel_client/library_backend.h"
#include "log/debug_print.h"
#include "platform/kill_switch.h"
#include "utils/str_utils.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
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
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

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

namespace {
// The kill switch's changes, one after another off the UI thread; the
// program waits for them before it exits.
QThreadPool &killSwitchQueue()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        // At most the exit's own limit: a change stuck on the service (a
        // name look-up of the rules) does not hold the exit; rules left in
        // force are lifted at the next start.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [p] {
            if (!p->waitForDone(int(Clock::scaled(std::chrono::seconds(3)).count())))
                debugPrint(QStringLiteral("kill switch changes still running at exit: left to the next start"));
        });
        return p;
    }();
    return *pool;
}

// Runs `work` in that queue and logs its answer as `what`.
void inBackground(const QString &what, std::function<QString()> work)
{
    killSwitchQueue().start([what, work = std::move(work)] {
        const QString error = work();
        debugPrint(error.isEmpty() ? what : what + QStringLiteral(" failed: ") + error);
    });
}

// Resolves once every change queued before it is done.
QCoro::Task<> killSwitchQueueDrained()
{
    Deferred<bool> done;
    killSwitchQueue().start([done] {
        QMetaObject::invokeMethod(
            qApp, [done]() mutable { done.resolve(true); }, Qt::QueuedConnection);
    });
    (void)co_await done;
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
    // A tunnel that ended, a line gone silent or a network changed while
    // connected: reconnect, within the recovery's limit.
    connect(new TunnelHealth(*this, backend, this), &TunnelHealth::failing, this, &TunnelSession::startRecovery);
    m_networkRecovery = new NetworkRecovery(*this, this);
    connect(m_networkRecovery, &NetworkRecovery::reconnect, this, &TunnelSession::startRecovery);
    prepareRecoveryLimit();
}

TunnelSession::~TunnelSession() = default;

void TunnelSession::setAdapterRepair(std::unique_ptr<AdapterRepair> repair)
{
    m_repair = repair ? std::move(repair) : std::make_unique<AdapterRepair>();
}

void TunnelSession::closeInBackground()
{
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
    if (state == Idle)
        m_dnsOutsideTunnel = false;
    emit stateChanged();
}

quint16 TunnelSession::statusPort() const { return m_statusSocket ? m_statusSocket->localPort() : 0; }

// ---- connect

void TunnelSession::prepareRecoveryLimit()
{
    m_recoveryLimit = new QTimer(this);
    m_recoveryLimit->setSingleShot(true);
    connect(m_recoveryLimit, &QTimer::timeout, this, [this] {
        if (!m_recovering)
            return;
        debugPrint(QStringLiteral("reconnect gave up"));
        stopRecovery();
        ++m_attempt;
        if (!StorageUtils::getKillSwitch() || !m_killSwitchOn)
            return failAttempt(QStringLiteral("连接超时，请重试"));
        // The kill switch is on: its rules stay until the user disconnects.
        debugPrint(QStringLiteral("kill switch keeps blocking until the user disconnects"));
        cancelWatchdog();
        closeStatusSocket();
        closeInBackground();
        m_blocked = true;
        setState(Idle);
        emit stateChanged();
        AppUtils::showToasts(QStringLiteral("重新连接失败，断网保护正在拦截流量，断开后恢复上网"));
    });
}

void TunnelSession::networkChanged(const QString &why) { m_networkRecovery->networkChanged(why); }

void TunnelSession::startRecovery(const QString &why)
{
    if (m_state != Connected || m_recovering || !m_line)
        return;
    debugPrint(QStringLiteral("reconnecting (") + why + QStringLiteral(") to ") + m_line->name);
    m_recovering = true;
    m_recoveryTries = 0;
    m_recoveryStartMs = Clock::nowMs();
    if (m_recoveryLimit)
        m_recoveryLimit->start(Clock::scaled(Durations::recoveryLimit));
    cancelWatchdog();
    ++m_attempt;
    setState(Connecting);
    emit stateChanged();
    // Nothing meant for the tunnel leaves beside it while it is replaced,
    // whether or not the kill switch is on.
    if (!m_killSwitchOn && !m_routeInclude.isEmpty())
        engageKillSwitch();
    async::detach(_doConnect(m_attempt, m_tunnelConfig.has_value()));
}

void TunnelSession::stopRecovery()
{
    if (!m_recovering)
        return;
    m_recovering = false;
    if (m_recoveryLimit)
        m_recoveryLimit->stop();
    emit stateChanged();
}

void TunnelSession::connectLine(Line line, int routeMode)
{
    if (m_state != Idle)
        return;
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

QCoro::Task<> TunnelSession::_doConnect(quint64 attempt, bool reuse)
{
    try {
        auto *socket = new QUdpSocket(this);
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
        closeStatusSocket();
        m_statusSocket = socket;
        listenSocket();
        if (reuse && m_tunnelConfig) {
            (*m_tunnelConfig)["local_addr"] = (QLatin1Char(':') + QString::number(statusPort())).toStdString();
        } else {
            QCoro::Task<std::optional<Json>> keyTask = loadKeypair();
            const std::optional<Json> keypair = co_await keyTask;
            if (!current(attempt))
                co_return;
            if (!keypair)
                co_return failAttempt(QStringLiteral("密钥获取失败"));

            QCoro::Task<std::optional<LineInfo>> infoTask = _requestLineInfo(attempt, textForm(*keypair, "public"));
            std::optional<LineInfo> info = co_await infoTask;
            if (!current(attempt))
                co_return;
            if (!info) {
                resetState();
                co_return;
            }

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
            QCoro::Task<bool> preparing = prepareRoutes(attempt);
            if (!co_await preparing || !current(attempt))
                co_return;
        }

        std::optional<QString> result = co_await restartTunnel(attempt);
        if (!current(attempt))
            co_return;
        if (!result)
            co_return failAttempt(QStringLiteral("连接超时，请重试"));
        if (!result->isEmpty()) {
            if (!m_repair->isAdapterError(*result))
                co_return failAttempt(QStringLiteral("连接失败：") + *result);
            QCoro::Task<DiagResult> fixing = m_repair->repair();
            const DiagResult diag = co_await fixing;
            if (!current(attempt))
                co_return;
            if (diag.status != DiagStatus::fixed && diag.status != DiagStatus::passed)
                co_return failAttempt(diag.message.isEmpty() ? QStringLiteral("虚拟网卡环境异常，请稍后重试")
                                                             : diag.message);
            AppUtils::showToasts(QStringLiteral("已修复系统网络组件残留，正在重新连接"));
            co_await async::sleep(Clock::scaled(500ms));
            if (!current(attempt))
                co_return;
            result = co_await restartTunnel(attempt);
            if (!current(attempt))
                co_return;
            if (!result)
                co_return failAttempt(QStringLiteral("连接超时，请重试"));
            if (!result->isEmpty())
                co_return failAttempt(QStringLiteral("连接失败：") + *result);
        }
        armWatchdog(attempt);
    } catch (const std::exception &e) {
        if (!current(attempt))
            co_return;
        debugPrint(QStringLiteral("_doConnect error: ") + errorText(e));
        resetState();
    }
}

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

QCoro::Task<std::optional<QString>> TunnelSession::restartTunnel(quint64 attempt)
{
    // A reconnect's rules are in before the old tunnel goes.
    if (m_killSwitchOn) {
        co_await killSwitchQueueDrained();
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
    co_await async::sleep(Clock::scaled(300ms));
    if (!current(attempt))
        co_return std::nullopt;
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
    if (!current(attempt))
        co_return QStringLiteral("cancelled");
    // What is meant for the tunnel waits for it: the rules go in before it
    // is made (again, with this document's endpoint, on a reconnect). After
    // Init, so that the service lets this tunnel's link through.
    if (!m_routeInclude.isEmpty())
        engageKillSwitch();
    startTunnel();
    co_return QString();
}

void TunnelSession::startTunnel()
{
    try {
        m_backend->start();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("Start error: ") + errorText(e));
    }
}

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
        const Json doc = Json::parse(answer.toStdString());
        Json pair;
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

QCoro::Task<std::optional<LineInfo>> TunnelSession::_requestLineInfo(quint64 attempt, QString publicKey)
{
    if (!m_line)
        co_return std::nullopt;
    try {
        ApiService api;
        QCoro::Task<BaseReponseData> pending = api.routeInfo(m_line->id, publicKey, m_routeMode == 0 ? 1 : 0);
        const BaseReponseData r = co_await pending;
        if (!current(attempt))
            co_return std::nullopt;
        if (!NetReponseDataCheck::checkCode(r, true) || !r.data.is_object())
            co_return std::nullopt;
        co_return LineInfo::fromJson(r.data);
    } catch (const std::exception &e) {
        if (current(attempt))
            handleDioException(e);
    }
    co_return std::nullopt;
}

// ---- status datagrams

void TunnelSession::listenSocket()
{
    if (!m_statusSocket)
        return;
    connect(m_statusSocket, &QUdpSocket::readyRead, this, [this] {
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
    if (!status.connected || m_state != Connecting)
        return;
    cancelWatchdog();
    if (m_recovering) {
        debugPrint(QStringLiteral("reconnected after %1 ms").arg(Clock::nowMs() - m_recoveryStartMs));
        stopRecovery();
    }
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
    releaseKillSwitch();
    setState(Disconnecting);
    cancelWatchdog();
    closeStatusSocket();
    const quint64 mine = m_attempt;
    try {
        QCoro::Task<std::optional<bool>> closing = async::withTimeout(
            [](TunnelBackend *backend) -> QCoro::Task<bool> {
                QCoro::Task<> c = backend->close();
                co_await c;
                co_return true;
            }(m_backend),
            Clock::scaled(Durations::tunnelClose));
        (void)co_await closing;
        co_await async::sleep(Clock::scaled(1s));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("doDisconnect error: ") + errorText(e));
    }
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

void TunnelSession::resetState()
{
    ++m_attempt;
    cancelWatchdog();
    closeStatusSocket();
    if (m_recovering) {
        // Another try shortly, until the recovery's limit.
        const quint64 attempt = m_attempt;
        closeInBackground();
        QTimer::singleShot(Clock::scaled(1s), this, [this, attempt] {
            // Tries alternate between the document in force and a fresh one.
            if (m_recovering && attempt == m_attempt && m_state == Connecting)
                async::detach(_doConnect(m_attempt, m_tunnelConfig && ++m_recoveryTries % 2 == 0));
        });
        return;
    }
    setState(Idle);
    m_tunnelConfig.reset();
    releaseKillSwitch();
    closeInBackground();
}

void TunnelSession::cancelWatchdog()
{
    if (m_watchdog) {
        m_watchdog->stop();
        m_watchdog->deleteLater();
        m_watchdog = nullptr;
    }
}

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
    const Json config = *m_tunnelConfig;
    const Json proxy = config.value("proxy_type", Json());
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
            if (!text.isEmpty())
                dnsRoutes << text + QStringLiteral("/32");
        }
    }
    const QStringList halves{QStringLiteral("0.0.0.0/1"), QStringLiteral("128.0.0.0/1")};
    QStringList include;
    QStringList excludeCidrs;
    if (proxyType == 2) {
        include = halves;
    } else if (proxyType == 0) {
        include = halves;
        excludeCidrs = cnRanges;
    } else {
        include = cnRanges;
    }
    include += dnsRoutes;
    m_routeInclude = include;
    m_routeExcludeCidrs = excludeCidrs;
    updateAround();
    co_return true;
}

void TunnelSession::updateAround()
{
    m_routeExcludeHosts = excludeHostsOf(m_tunnelConfig);
    // What may pass while the tunnel is down: the ranges and hosts around it,
    // its endpoint and, when the user allows it, the local networks. The
    // tunnel's DNS servers are reached only through it.
    m_aroundRanges = m_routeExcludeCidrs;
    if (StorageUtils::getAllowLan())
        m_aroundRanges += KillSwitch::localNetworks(QStringLiteral("utun244"));
    m_aroundNames.clear();
    for (const QString &host : std::as_const(m_routeExcludeHosts)) {
        // "address:port" as the hub may keep it; a name the program maps
        // itself; else a name the kill switch looks up.
        const QString bare = host.count(QLatin1Char(':')) == 1 ? host.section(QLatin1Char(':'), 0, 0) : host;
        if (!QHostAddress(bare).isNull()) {
            m_aroundRanges << bare;
            continue;
        }
        QString mapped;
        for (const auto &[name, target] : DioClient::staticHosts())
            mapped = name == bare ? target.section(QLatin1Char(':'), 0, 0) : mapped;
        if (!mapped.isEmpty())
            m_aroundRanges << mapped;
        else
            m_aroundNames << bare;
    }
    const QString endpoint = m_tunnelConfig ? textForm(*m_tunnelConfig, "endpoint") : QString();
    m_aroundRanges << endpoint.left(endpoint.lastIndexOf(QLatin1Char(':')));
}

QCoro::Task<> TunnelSession::applyRoutes()
{
    const quint64 attempt = m_attempt;
    if (m_routeInclude.isEmpty()) {
        QCoro::Task<bool> preparing = prepareRoutes(attempt);
        if (!co_await preparing || m_state != Connected)
            co_return;
    } else {
        updateAround();  // the local networks may have changed since the connect began
    }
    QCoro::Task<QString> setting =
        m_backend->setRoutes(RouteSet{m_routeInclude, m_routeExcludeCidrs, m_routeExcludeHosts});
    const QString answer = co_await setting;
    if (attempt != m_attempt || m_state != Connected)
        co_return;
    m_routesAround = int(m_routeExcludeCidrs.size() + m_routeExcludeHosts.size());
    const bool dnsOutside = answer.contains(QLatin1String("DNS left unchanged"));
    if (dnsOutside != m_dnsOutsideTunnel) {
        m_dnsOutsideTunnel = dnsOutside;
        emit stateChanged();
    }
    // The switch on: the rules stay, now with this tunnel's ranges. Off:
    // the connect's guard goes, but for outside DNS in global mode when the
    // tunnel's servers could not be set (blocked rather than leaked).
    if (StorageUtils::getKillSwitch())
        engageKillSwitch();
    else if (m_dnsOutsideTunnel && m_routeMode == 0)
        engageKillSwitch(false, true);
    else
        releaseKillSwitch();
}

void TunnelSession::setKillSwitchWanted(bool on)
{
    if (!on) {
        StorageUtils::setKillSwitch(false);
        if (m_blocked) {  // off after a give-up: the block ends
            m_blocked = false;
            emit stateChanged();
            releaseKillSwitch();
        } else if (m_state != Connecting) {  // a connect's guard stays until it ends
            releaseKillSwitch();
        }
        emit killSwitchSettled(false, QString());
        return;
    }
    if ((m_state == Connected || m_killSwitchOn) && !m_routeInclude.isEmpty()) {
        engageKillSwitch(true);
        return;
    }
    // Nothing to protect yet: an empty table goes in and out, which shows
    // that the rules can be installed when they are needed.
    QPointer<TunnelSession> self(this);
    killSwitchQueue().start([self, backend = m_backend] {
        QString error = backend->setKillSwitch(KillSwitch::Rules{});
        if (error.isEmpty())
            error = backend->setKillSwitch(std::nullopt);
        killSwitchAnswer(self, error);
    });
}

void TunnelSession::refreshKillSwitch()
{
    if (!m_killSwitchOn || !m_tunnelConfig)
        return;
    updateAround();
    engageKillSwitch();
}

void TunnelSession::killSwitchAnswer(QPointer<TunnelSession> self, const QString &error)
{
    QMetaObject::invokeMethod(
        qApp,
        [self, error] {
            if (self)
                self->killSwitchAnswered(error);
        },
        Qt::QueuedConnection);
}

void TunnelSession::killSwitchAnswered(const QString &error)
{
    if (!error.isEmpty()) {
        debugPrint(QStringLiteral("kill switch could not be turned on: ") + error);
        m_killSwitchOn = false;
        StorageUtils::setKillSwitch(false);
        AppUtils::showToasts(QStringLiteral("断网保护未能开启，已关闭：") + error);
        emit killSwitchSettled(false, error);
        return;
    }
    StorageUtils::setKillSwitch(true);
    emit killSwitchSettled(true, QString());
    // Connected while the rules were tried: the real ones go in now.
    if (m_state == Connected && !m_killSwitchOn && !m_routeInclude.isEmpty())
        engageKillSwitch();
}

void TunnelSession::engageKillSwitch(bool settle, bool dnsOnly)
{
    KillSwitch::Rules rules;
    if (!dnsOnly) {
        rules.through = m_routeInclude;
        rules.around = m_aroundRanges;
        rules.aroundNames = m_aroundNames;
    }
    // The tunnel carries no IPv6: none passes beside it in either mode.
    rules.blockIpv6 = true;
    // DNS only through the tunnel, unless its servers could not be set in
    // smart mode (look-ups then go as without the program).
    rules.blockDns = m_routeMode == 0 || !m_dnsOutsideTunnel;
    rules.allowLan = StorageUtils::getAllowLan();
    m_killSwitchOn = true;
    const bool guardOnly = !settle && !StorageUtils::getKillSwitch();
    const QString what = QStringLiteral("kill switch on (%1 ranges through, %2 around)")
                             .arg(rules.through.size())
                             .arg(rules.around.size());
    QPointer<TunnelSession> self(this);
    killSwitchQueue().start([self, backend = m_backend, rules, what, settle, guardOnly] {
        const QString error = backend->setKillSwitch(rules);
        if (error.isEmpty())
            debugPrint(what);
        if (!error.isEmpty() && guardOnly) {
            debugPrint(QStringLiteral("connect guard not installed: ") + error);
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self && !StorageUtils::getKillSwitch())
                        self->m_killSwitchOn = false;
                },
                Qt::QueuedConnection);
        } else if (!error.isEmpty() || settle) {
            killSwitchAnswer(self, error);
        }
    });
}

void TunnelSession::keepKillSwitchAtExit()
{
    if (!m_killSwitchOn || !StorageUtils::getKillSwitch() || (m_state != Connected && !m_recovering && !m_blocked))
        return;
    m_keepKillSwitch = true;
    debugPrint(QStringLiteral("kill switch kept at exit: traffic stays blocked until the next start"));
}

void TunnelSession::releaseKillSwitch()
{
    if (!m_killSwitchOn || m_keepKillSwitch)
        return;
    m_killSwitchOn = false;
    inBackground(QStringLiteral("kill switch off"),
                 [backend = m_backend] { return backend->setKillSwitch(std::nullopt); });
}

// A run that ended while connected with the switch on (killed, crashed)
// left its rules in force until now: they go, and the user is told. Rules
// another running copy holds are not this copy's to remove.
void TunnelSession::releaseStaleKillSwitch()
{
    killSwitchQueue().start([backend = m_backend] {
        if (!backend->killSwitchEngaged())
            return;
        const QString error = backend->setKillSwitch(std::nullopt);
        if (error.contains(QLatin1String("held by another copy of the program"))) {
            debugPrint(QStringLiteral("kill switch held by another copy of the program: left alone"));
            return;
        }
        const bool removed = error.isEmpty();
        debugPrint(removed ? QStringLiteral("kill switch of an earlier run removed")
                           : QStringLiteral("kill switch of an earlier run could not be removed: ") + error);
        const QString said = removed ? QStringLiteral("上次退出时断网保护仍在拦截流量，现已解除")
                                     : QStringLiteral("上次退出时留下的断网保护规则无法解除，部分流量仍被拦截");
        QMetaObject::invokeMethod(
            qApp, [said] { AppUtils::showToasts(said); }, Qt::QueuedConnection);
    });
}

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
