#include "desk_home_controller.h"

#include "status_datagram.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "bridge/desktop_native_bridge.h"
#include "bridge/tun_ffi_windows.h"
#include "core/controller/config_controller.h"
#include "core/controller/controller_registry.h"
#include "core/controller/global_controller.h"
#include "core/stores/storage_utils.h"
#include "core/utils/app_utils.h"
#include "core/utils/logger.h"
#include "core/utils/route_utils.h"
#include "core/utils/vpn_diagnostic.h"
#include "data/net/api_service.h"
#include "host_hub.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"
#include "platform/debug_print.h"
#include "utils/str_utils.h"

#include <QHash>
#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace std::chrono_literals;
using Json = DeskHomeController::Json;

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

const QUrl kRouteModeView(QStringLiteral("qrc:/Vyr/modules_desk/desk_home/views/DeskRouteModeView.qml"));
} // namespace

namespace {
QList<LineRowModel::Role> lineRowRoles()
{
    return {
        {"header", [](const LineRow &r) { return QVariant(r.header); }},
        {"title", [](const LineRow &r) { return QVariant(r.title); }},
        {"lineId", [](const LineRow &r) { return QVariant(r.lineId); }},
        {"label", [](const LineRow &r) { return QVariant(r.label); }},
        {"imageUrl", [](const LineRow &r) { return QVariant(r.imageUrl); }},
        {"selected", [](const LineRow &r) { return QVariant(r.selected); }},
    };
}
} // namespace

LineRowModel::LineRowModel(QObject *parent) : ListModel<LineRow>(lineRowRoles(), parent) {}

QList<LineRow> lineRows(const QList<Line> &lines, qint64 currentId)
{
    QStringList order;
    QHash<QString, QList<const Line *>> groups;
    for (const Line &l : lines) {
        const QString group = l.groupName.value_or(QString()).isEmpty() ? QStringLiteral("其他") : *l.groupName;
        if (!groups.contains(group))
            order << group;
        groups[group] << &l;
    }
    QList<LineRow> rows;
    for (const QString &group : std::as_const(order)) {
        rows << LineRow{true, group, 0, {}, {}, false};
        for (const Line *l : groups.value(group))
            rows << LineRow{false, l->name, l->id, l->label.value_or(QString()), l->imageUrl.value_or(QString()),
                            currentId != 0 && l->id == currentId};
    }
    return rows;
}

DeskHomeController::DeskHomeController(QObject *parent) : Controller(parent)
{
    connect(this, &DeskHomeController::currentLineChanged, this, &DeskHomeController::refreshRows);
}

DeskHomeController::~DeskHomeController() { closeStatusSocket(); }

// ---- lifecycle

void DeskHomeController::onInit() { async::detach(_loadCachedData()); }

ConfigController *DeskHomeController::config()
{
    ControllerRegistry &registry = ControllerRegistry::instance();
    ConfigController *c = registry.isRegistered<ConfigController>() ? registry.find<ConfigController>() : nullptr;
    if (c != m_watchedConfig) {
        m_watchedConfig = c;
        if (c) {
            connect(c, &ConfigController::bannerReadyChanged, this, &DeskHomeController::bannerVisibleChanged);
            connect(c->banners(), &ListModelBase::countChanged, this, &DeskHomeController::bannerVisibleChanged);
            for (MarqueeListModel *list : {c->banners(), c->textMarquees()}) {
                connect(list, &QAbstractItemModel::modelReset, this, [this] {
                    ++m_listRevision;
                    emit listsChanged();
                });
            }
        }
    }
    return c;
}

MarqueeListModel *DeskHomeController::marquees()
{
    if (ConfigController *c = config())
        return c->textMarquees();
    if (!m_emptyList)
        m_emptyList = new MarqueeListModel(this);
    return m_emptyList;
}

MarqueeListModel *DeskHomeController::banners()
{
    if (ConfigController *c = config())
        return c->banners();
    if (!m_emptyList)
        m_emptyList = new MarqueeListModel(this);
    return m_emptyList;
}

int DeskHomeController::marqueeCount() { return marquees()->count(); }

int DeskHomeController::bannerCount() { return banners()->count(); }

bool DeskHomeController::bannerVisible()
{
    ConfigController *c = config();
    return c && c->bannerReady() && c->banners()->count() > 0;
}

void DeskHomeController::openLink(const QString &link)
{
    if (!link.isEmpty())
        GlobalController::handleLinkUrl(link);
}

void DeskHomeController::closeBanner()
{
    if (ConfigController *c = config())
        c->closeBanner();
}

void DeskHomeController::onReady()
{
    async::detach(_ready());
    // The line request, which is also the first load of the drawer built
    // with the home screen.
    async::detach(_loadLines());
    QTimer::singleShot(Clock::scaled(2s), this, [this] { _syncRouteMode(); });
}

void DeskHomeController::onClose()
{
    cancelWatchdog();
    disconnect(m_statusSubscription);
    closeStatusSocket();
}

QCoro::Task<> DeskHomeController::_ready()
{
    auto alive = guard();
    QString message;
    bool failed = false;
    try {
        QCoro::Task<bool> pending = DesktopNativeBridge::instance().initialize();
        (void)co_await pending;
    } catch (const std::exception &e) {
        failed = true;
        message = errorText(e);
    }
    if (!failed || !alive)
        co_return;
    debugPrint(QStringLiteral("bridge initialize msg: ") + message);
    AppUtils::showToasts(message.isEmpty() ? QStringLiteral("助手程序初始化失败") : message);
}

// ---- observable values

void DeskHomeController::setConnectState(int state)
{
    if (m_connectState == state)
        return;
    m_connectState = state;
    emit connectStateChanged();
}

QString DeskHomeController::connectLabel() const
{
    switch (m_connectState) {
    case 1: return QStringLiteral("启动中...");
    case 2: return QStringLiteral("点击断开");
    case 3: return QStringLiteral("断开中...");
    default: return QStringLiteral("点击启动");
    }
}

QString DeskHomeController::lineButtonText() const
{
    return m_currentLineName.isEmpty() ? QStringLiteral("选择线路") : m_currentLineName;
}

QString DeskHomeController::currentLineImage() const
{
    return m_currentLine ? m_currentLine->imageUrl.value_or(QString()) : QString();
}

QString DeskHomeController::currentModeName() const
{
    return m_routeMode != 0 ? QStringLiteral("智能模式") : QStringLiteral("全局模式");
}

void DeskHomeController::setCurrentLine(const Line &line)
{
    m_currentLine = line;
    m_currentLineName = line.name;
    emit currentLineChanged();
}

void DeskHomeController::setRouteModeValue(int mode)
{
    if (m_routeMode == mode)
        return;
    m_routeMode = mode;
    emit routeModeChanged();
}

void DeskHomeController::setLineListOpen(bool open)
{
    if (m_lineListOpen == open)
        return;
    m_lineListOpen = open;
    emit lineListOpenChanged();
}

// ---- lines

QCoro::Task<std::optional<Lines>> DeskHomeController::requestLines()
{
    if (!GlobalController::checkUserLogin())
        co_return std::nullopt;
    auto alive = guard();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.routeList();
        const BaseReponseData r = co_await pending;
        if (!alive || !NetReponseDataCheck::checkCode(r))
            co_return std::nullopt;
        const Lines lines = Lines::fromJson(r.data);
        StorageUtils::setLines(lines);
        _handleSelectedLine(lines.allLines());
        co_return lines;
    } catch (const std::exception &e) {
        if (alive)
            debugPrint(QStringLiteral("requestLines error: ") + errorText(e));
    }
    co_return std::nullopt;
}

void DeskHomeController::_handleSelectedLine(const QList<Line> &all)
{
    if (all.isEmpty())
        return;
    const Line *chosen = &all.first();
    if (m_currentLine) {
        for (const Line &l : all) {
            if (l.id == m_currentLine->id) {
                chosen = &l;
                break;
            }
        }
    }
    const Line line = *chosen;
    setCurrentLine(line);
    StorageUtils::setSelectedLine(line);
}

QCoro::Task<> DeskHomeController::selectLine(Line line)
{
    if (m_connectState == 1 || m_connectState == 3) {
        AppUtils::showToasts(QStringLiteral("正在处理中，请稍后再切换"));
        co_return;
    }
    if (m_currentLine && m_currentLine->id == line.id) {
        closeLineList();
        co_return;
    }
    setCurrentLine(line);
    StorageUtils::setSelectedLine(line);
    closeLineList();
    if (m_connectState == 2)
        async::detach(doDisconnect());
}

void DeskHomeController::openLineList()
{
    if (m_lineListOpen)
        return;
    setLineListOpen(true);
    async::detach(_loadLines());
}

void DeskHomeController::setDrawerTab(int tab)
{
    if (m_drawerTab == tab)
        return;
    m_drawerTab = tab;
    emit drawerChanged();
}

void DeskHomeController::setDrawerFlags(bool spinner, bool error)
{
    if (m_drawerSpinner == spinner && m_drawerError == error)
        return;
    m_drawerSpinner = spinner;
    m_drawerError = error;
    emit drawerChanged();
}

void DeskHomeController::showLines(const Lines &lines)
{
    m_shownLines = lines;
    refreshRows();
}

void DeskHomeController::refreshRows()
{
    if (!m_shownLines)
        return;
    m_vipRows.setItems(lineRows(m_shownLines->vip.value_or(QList<Line>()), currentLineId()));
    m_svipRows.setItems(lineRows(m_shownLines->svip.value_or(QList<Line>()), currentLineId()));
    emit drawerChanged();
}

QCoro::Task<> DeskHomeController::_loadLines()
{
    auto alive = guard();
    setDrawerFlags(m_drawerSpinner, false);
    if (const auto cached = StorageUtils::getLines()) {
        showLines(*cached);
        setDrawerFlags(false, false);
    }
    QCoro::Task<std::optional<Lines>> pending = requestLines();
    const std::optional<Lines> fetched = co_await pending;
    if (!alive)
        co_return;
    bool error = m_drawerError;
    if (fetched)
        showLines(*fetched);
    else if (!m_shownLines)
        error = true;
    setDrawerFlags(false, error);
}

void DeskHomeController::retryLines() { async::detach(_loadLines()); }

void DeskHomeController::selectLineById(qint64 id)
{
    if (!m_shownLines)
        return;
    for (const Line &l : m_shownLines->allLines()) {
        if (l.id == id) {
            async::detach(selectLine(l));
            return;
        }
    }
}

void DeskHomeController::closeLineList() { setLineListOpen(false); }

QCoro::Task<> DeskHomeController::_loadCachedData()
{
    try {
        _syncRouteMode();
        if (const auto line = StorageUtils::getSelectedLine())
            setCurrentLine(*line);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("loadCachedData error: ") + errorText(e));
    }
    co_return;
}

// ---- route mode

void DeskHomeController::setRouteMode(int mode)
{
    setRouteModeValue(mode);
    StorageUtils::setSmartRouteModel(mode);
    StorageUtils::setManualSmartRouteModel();
}

void DeskHomeController::openRouteMode()
{
    if (auto *dashboard = ControllerRegistry::instance().find<DeskDashboardController>())
        dashboard->pushPage(QStringLiteral("路由模式"), kRouteModeView, {}, {}, this);
}

QCoro::Task<> DeskHomeController::refreshRouteMode()
{
    _syncRouteMode();
    co_return;
}

QString DeskHomeController::usageNote() const
{
    if (const auto config = StorageUtils::getConfigInfo(); config && !config->route_model_desc.value_or(QString()).isEmpty())
        return *config->route_model_desc;
    return QStringLiteral("1. 无法访问海外应用时，请切换到全局模式，可提升访问成功率。\n"
                          "2. 国内应用访问变慢时，建议切换智能模式，自动分流国内外流量。\n"
                          "3. 切换路由模式后，需要重新连接才能生效。");
}

void DeskHomeController::_syncRouteMode()
{
    emit usageNoteChanged();
    const auto config = StorageUtils::getConfigInfo();
    const qint64 control = config ? config->route_control.value_or(1) : 1;
    const bool visible = !(control == -1 || control == 2);
    if (visible != m_routeModeVisible) {
        m_routeModeVisible = visible;
        emit routeModeVisibleChanged();
    }
    setRouteModeValue(int(StorageUtils::getSmartRouteModel()));
}

// ---- connect

void DeskHomeController::toggleConnect()
{
    if (m_connectState == 1 || m_connectState == 3) {
        AppUtils::showToasts(QStringLiteral("正在处理中，请稍后"));
        return;
    }
    if (m_connectState == 2) {
        async::detach(doDisconnect());
        return;
    }
    if (!GlobalController::checkUserLogin()) {
        AppUtils::showToasts(QStringLiteral("请先登录"));
    } else if (!m_currentLine) {
        openLineList();
    } else {
        async::detach(_doConnect());
    }
}

quint16 DeskHomeController::statusPort() const { return m_statusSocket ? m_statusSocket->localPort() : 0; }

Json DeskHomeController::buildTunnelConfig(const LineInfo &info, const Json &keypair, quint16 port, const QString &logPath,
                                           const QString &geoEnvPath) const
{
    const QString typeName = info.typeName.value_or(QString());
    const int proxyType = m_routeMode == 0 ? 2 : (typeName.startsWith(QLatin1String("CN")) ? 0 : 1);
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

QCoro::Task<> DeskHomeController::_doConnect()
{
    auto alive = guard();
    try {
        setConnectState(1);

        auto *socket = new QUdpSocket(this);
        if (!socket->bind(QHostAddress(QHostAddress::LocalHost), 0,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            debugPrint(QStringLiteral("UDP socket bind error: ") + socket->errorString());
            socket->deleteLater();
            _resetState();
            co_return;
        }
        setIntOption(socket, IPPROTO_IP, IP_TTL, 1);
        closeStatusSocket();
        m_statusSocket = socket;
        _listenSocket();

        QCoro::Task<std::optional<Json>> keyTask = _getKeypair();
        const std::optional<Json> keypair = co_await keyTask;
        if (!alive)
            co_return;
        if (!keypair)
            co_return failAttempt(QStringLiteral("密钥获取失败"));

        QCoro::Task<std::optional<LineInfo>> infoTask = _requestLineInfo(textForm(*keypair, "public"));
        std::optional<LineInfo> info = co_await infoTask;
        if (!alive)
            co_return;
        if (!info) {
            _resetState();
            co_return;
        }

        QString typeName;
        if (m_currentLine && m_currentLine->typeName)
            typeName = *m_currentLine->typeName;
        else if (info->typeName)
            typeName = *info->typeName;
        info->typeName = typeName;
        info->dns = info->getDns();
        const QString logPath = logFilePath ? logFilePath() : Logger::isOpen() ? Logger::logFilePath() : QString();
        QCoro::Task<QString> geoTask = RouteUtils::getGeoEnvPath();
        const QString geoEnvPath = co_await geoTask;
        if (!alive)
            co_return;
        m_tunnelConfig = buildTunnelConfig(*info, *keypair, statusPort(), logPath, geoEnvPath);

        std::optional<QString> result = co_await restartTunnel();
        if (!alive)
            co_return;
        if (!result)
            co_return failAttempt(QStringLiteral("连接超时，请重试"));
        if (!result->isEmpty()) {
            if (!VpnDiagnostic::isWintunDeviceNotReady(*result))
                co_return failAttempt(QStringLiteral("连接失败：") + *result);
            QCoro::Task<DiagResult> fixing = VpnDiagnostic::fixWintunDeviceRegistryResidual();
            const DiagResult diag = co_await fixing;
            if (!alive)
                co_return;
            if (diag.status != DiagStatus::fixed && diag.status != DiagStatus::passed)
                co_return failAttempt(diag.message.isEmpty() ? QStringLiteral("虚拟网卡环境异常，请稍后重试") : diag.message);
            AppUtils::showToasts(QStringLiteral("已修复系统网络组件残留，正在重新连接"));
            co_await async::sleep(Clock::scaled(500ms));
            if (!alive)
                co_return;
            result = co_await restartTunnel();
            if (!alive)
                co_return;
            if (!result)
                co_return failAttempt(QStringLiteral("连接超时，请重试"));
            if (!result->isEmpty())
                co_return failAttempt(QStringLiteral("连接失败：") + *result);
        }
        armWatchdog();
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        debugPrint(QStringLiteral("_doConnect error: ") + errorText(e));
        _resetState();
    }
}

void DeskHomeController::failAttempt(const QString &toast)
{
    AppUtils::showToasts(toast);
    _resetState();
}

QCoro::Task<std::optional<QString>> DeskHomeController::restartTunnel()
{
    auto alive = guard();
    try {
        QCoro::Task<QString> closing = _platformDisconnect();
        (void)co_await closing;
    } catch (const std::exception &) {
    }
    if (!alive)
        co_return std::nullopt;
    co_await runNetsh();
    if (!alive)
        co_return std::nullopt;
    co_await async::sleep(Clock::scaled(300ms));
    if (!alive)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> race = async::withTimeout(_initAndStart(), Clock::scaled(Durations::tunnelInit));
    co_return co_await race;
}

QCoro::Task<> DeskHomeController::runNetsh()
{
    static bool missingLogged = false;
    try {
        QCoro::Task<CommandResult> run = commandRunner(
            QStringLiteral("netsh"), {QStringLiteral("interface"), QStringLiteral("set"), QStringLiteral("interface"),
                                      QStringLiteral("utun244"), QStringLiteral("disable")},
            Durations::commandRun);
        (void)co_await run;
    } catch (const std::exception &e) {
        // Outside Windows the tool does not exist: said once per run.
        if (!missingLogged) {
            missingLogged = true;
            debugPrint(QStringLiteral("netsh not run: ") + errorText(e));
        }
    }
}

QCoro::Task<QString> DeskHomeController::_initAndStart()
{
    if (!m_tunnelConfig)
        co_return QStringLiteral("config is null");
    auto alive = guard();
    QCoro::Task<QString> init = DesktopNativeBridge::instance().libInit(*m_tunnelConfig);
    const QString result = co_await init;
    if (!result.isEmpty())
        co_return result;
    if (!alive || m_connectState != 1)
        co_return QStringLiteral("cancelled");
    startTunnel();
    co_return QString();
}

void DeskHomeController::startTunnel()
{
    async::detach([]() -> QCoro::Task<> {
        try {
            QCoro::Task<QString> running = tun_ffi_windows::start();
            (void)co_await running;
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("Start error: ") + errorText(e));
        }
    }());
}

QCoro::Task<std::optional<Json>> DeskHomeController::_getKeypair()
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
        QCoro::Task<QString> keys = tun_ffi_windows::getPrivateAndPubKey();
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

QCoro::Task<std::optional<LineInfo>> DeskHomeController::_requestLineInfo(QString publicKey)
{
    if (!m_currentLine)
        co_return std::nullopt;
    auto alive = guard();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.routeInfo(m_currentLine->id, publicKey, m_routeMode == 0 ? 1 : 0);
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return std::nullopt;
        if (!NetReponseDataCheck::checkCode(r, true) || !r.data.is_object())
            co_return std::nullopt;
        co_return LineInfo::fromJson(r.data);
    } catch (const std::exception &e) {
        if (alive)
            handleDioException(e);
    }
    co_return std::nullopt;
}

void DeskHomeController::_listenSocket()
{
    if (!m_statusSocket)
        return;
    setIntOption(m_statusSocket, SOL_SOCKET, SO_BROADCAST, 1);
    disconnect(m_statusSubscription);
    m_statusSubscription = connect(m_statusSocket, &QUdpSocket::readyRead, this, [this] {
        while (m_statusSocket && m_statusSocket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_statusSocket->receiveDatagram();
            if (!datagram.isValid())
                break;
            // Only the library on this machine reports the tunnel's status.
            if (!datagram.senderAddress().isLoopback()) {
                debugPrint(QStringLiteral("UDP datagram ignored from ") + datagram.senderAddress().toString());
                continue;
            }
            _processDatagram(datagram.data());
        }
    });
}

void DeskHomeController::_processDatagram(const QByteArray &datagram)
{
    try {
        const StatusDatagram status = StatusDatagram::parse(datagram);
        if (status.utf8)
            debugPrint(QStringLiteral("UDP datagram: ") + status.text);
        if (!status.error.isEmpty())
            throw std::runtime_error(status.error.toStdString());
        if (status.connected && m_connectState == 1) {
            cancelWatchdog();
            setConnectState(2);
            async::detach([](QPointer<DeskHomeController> self) -> QCoro::Task<> {
                try {
                    QCoro::Task<> routes = self->_configureRoutes();
                    co_await routes;
                } catch (const std::exception &e) {
                    debugPrint(QStringLiteral("configureRoutes error: ") + errorText(e));
                }
            }(this));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("processDatagram error: ") + errorText(e));
        _resetState();
    }
}

QCoro::Task<> DeskHomeController::doDisconnect()
{
    if (m_connectState == 3)
        co_return;
    auto alive = guard();
    setConnectState(3);
    cancelWatchdog();
    disconnect(m_statusSubscription);
    closeStatusSocket();
    try {
        QCoro::Task<std::optional<QString>> closing = async::withTimeout(_platformDisconnect(), Clock::scaled(Durations::tunnelClose));
        (void)co_await closing;
        if (alive)
            co_await async::sleep(Clock::scaled(1s));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("doDisconnect error: ") + errorText(e));
    }
    if (!alive)
        co_return;
    setConnectState(0);
    m_tunnelConfig.reset();
}

QCoro::Task<QString> DeskHomeController::_platformDisconnect()
{
    QCoro::Task<QString> closing = tun_ffi_windows::close();
    co_return co_await closing;
}

void DeskHomeController::_resetState()
{
    cancelWatchdog();
    disconnect(m_statusSubscription);
    closeStatusSocket();
    setConnectState(0);
    m_tunnelConfig.reset();
    async::detach([]() -> QCoro::Task<> {
        try {
            QCoro::Task<QString> closing = tun_ffi_windows::close();
            (void)co_await closing;
        } catch (const std::exception &) {
        }
    }());
}

void DeskHomeController::cancelWatchdog()
{
    if (m_watchdog) {
        m_watchdog->stop();
        m_watchdog->deleteLater();
        m_watchdog = nullptr;
    }
}

void DeskHomeController::armWatchdog()
{
    cancelWatchdog();
    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &QTimer::timeout, this, [this] {
        if (m_connectState != 1)
            return;
        debugPrint(QStringLiteral("TCP completion timeout"));
        _resetState();
    });
    m_watchdog->start(Clock::scaled(Durations::connectWatchdog));
}

void DeskHomeController::closeStatusSocket()
{
    if (m_statusSocket) {
        m_statusSocket->close();
        m_statusSocket->deleteLater();
        m_statusSocket = nullptr;
    }
}

// ---- routes

QCoro::Task<> DeskHomeController::_configureRoutes()
{
    if (!m_tunnelConfig)
        co_return;
    auto alive = guard();
    const Json config = *m_tunnelConfig;
    const Json proxy = config.value("proxy_type", Json());
    const qint64 proxyType = proxy.is_number_integer() ? proxy.get<qint64>() : 2;
    QCoro::Task<QStringList> ranges = RouteUtils::getPlatformCnIp();
    const QStringList cnRanges = co_await ranges;
    if (!alive)
        co_return;

    QStringList dnsRoutes;
    if (auto it = config.find("dns"); it != config.end() && it->is_array()) {
        for (const Json &entry : *it) {
            const QString text =
                (entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : QString::fromStdString(entry.dump()))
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
    const QStringList excludeHosts = _buildExcludeHosts();
    QCoro::Task<QString> setting = DesktopNativeBridge::instance().setRoutes(include, excludeCidrs, excludeHosts);
    (void)co_await setting;
}

QStringList DeskHomeController::excludeHostsOf(const std::optional<Json> &config)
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
    } catch (...) {
    }
    return out;
}

QCoro::Task<> DeskHomeController::disconnectIfConnected()
{
    auto *home = ControllerRegistry::instance().isRegistered<DeskHomeController>()
                     ? ControllerRegistry::instance().find<DeskHomeController>()
                     : nullptr;
    if (!home || (home->connectState() != 1 && home->connectState() != 2))
        co_return;
    QCoro::Task<> pending = home->doDisconnect();
    co_await pending;
}
