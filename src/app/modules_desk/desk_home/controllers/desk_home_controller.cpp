/*
 * Holds the home screen's state: the chosen line, the line drawer with its latencies, the route
 * mode and the connect button. Lines come from the store first, then from the service; refreshRows
 * builds both drawer tabs from m_shownLines, m_latency and the current choice. That choice is a
 * single line or, while m_fastestTier is set, the fastest of a tier, which connectFastest works
 * out anew when connecting. The connection belongs to TunnelSession, which this controller starts,
 * stops and watches. Coroutines that touch members after a co_await test guard() first.
 */
#include "desk_home_controller.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "bridge/desktop_native_bridge.h"
#include "core/controller/config_controller.h"
#include "core/controller/global_controller.h"
#include "texts/interface_text.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "data/net/api_service.h"
#include "core/navigation/page_catalogue.h"
#include "log/debug_print.h"
#include "platform/latency_probe.h"

#include <QHash>

#include <cmath>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

}  // namespace

namespace {
// Group headers, lines and the fastest entry share one row type; `header` and `fastest` tell the
// view which kind it has.
QList<LineRowModel::Role> lineRowRoles()
{
    return {
        {"header", [](const LineRow &r) { return QVariant(r.header); }},
        {"title", [](const LineRow &r) { return QVariant(r.title); }},
        {"lineId", [](const LineRow &r) { return QVariant(r.lineId); }},
        {"label", [](const LineRow &r) { return QVariant(r.label); }},
        {"imageUrl", [](const LineRow &r) { return QVariant(r.imageUrl); }},
        {"selected", [](const LineRow &r) { return QVariant(r.selected); }},
        {"fastest", [](const LineRow &r) { return QVariant(r.fastest); }},
        {"latency", [](const LineRow &r) { return QVariant(r.latency); }},
        {"latencyLevel", [](const LineRow &r) { return QVariant(r.latencyLevel); }},
    };
}
}  // namespace

LineRowModel::LineRowModel(QObject *parent) : ListModel<LineRow>(lineRowRoles(), parent) {}

namespace {
// One minute: refreshLatency keeps figures younger than this unless it is forced.
constexpr qint64 kLatencyRefreshMs = 60000;

// Three cases: an id not in the map was not measured and leaves the row as it is, an empty value
// means no answer, and a number is shown with its level.
void setLatency(LineRow &row, const LineLatencies &latency, qint64 id)
{
    const auto it = latency.constFind(id);
    if (it == latency.cend())
        return;
    if (!*it) {
        row.latency = uiText("超时");
        row.latencyLevel = DeskHomeController::LatencyUnreachable;
        return;
    }
    // Rounded first and graded after: 0.3 shows as 1 ms rather than 0, and 99.6 becomes 100, which
    // is already fair and no longer good.
    const int ms = std::max(1, int(std::lround(**it)));
    row.latency = QStringLiteral("%1 ms").arg(ms);
    row.latencyLevel = ms < 100   ? DeskHomeController::LatencyGood
                       : ms < 200 ? DeskHomeController::LatencyFair
                                  : DeskHomeController::LatencyPoor;
}

// With no pick, because nothing was measured or nothing answered, the title stands without a line
// name.
QString fastestTitle(const std::optional<Line> &pick)
{
    return pick ? uiText("最快线路 · ") + pick->name : uiText("最快线路");
}
}  // namespace

// Lines without a figure are passed over, so the result is empty when none has one and the caller
// needs a fallback. The comparison is strict: of two lines at 40 ms the earlier one wins.
std::optional<Line> fastestLine(const QList<Line> &lines, const LineLatencies &latency)
{
    std::optional<Line> best;
    double bestMs = 0;
    for (const Line &l : lines) {
        const auto it = latency.constFind(l.id);
        if (it == latency.cend() || !*it)
            continue;
        if (!best || **it < bestMs) {
            best = l;
            bestMs = **it;
        }
    }
    return best;
}

// A running vip_expire_time opens both tiers, a running expire_time only tier 0. With just the
// latter, tier 1 is cut down to its lines with vipState 0, as it is for no user at all. An expiry
// equal to `now` is over.
QList<Line> usableLines(const QList<Line> &lines, int tier, const std::optional<User> &user, qint64 now)
{
    const bool member = user && (user->vip_expire_time > now || (tier == 0 && user->expire_time > now));
    if (member)
        return lines;
    QList<Line> free;
    for (const Line &l : lines) {
        if (l.vipState == 0)
            free << l;
    }
    return free;
}

QList<LineRow> lineRows(const QList<Line> &lines, qint64 currentId, const LineLatencies &latency)
{
    // QHash keeps no order, so the groups' first appearance is noted here. Lines of groups A, B, A
    // give header A with its two lines, then header B with one.
    QStringList order;
    QHash<QString, QList<const Line *>> groups;
    for (const Line &l : lines) {
        // A missing group name and an empty one end up in the same group.
        const QString group = l.groupName.value_or(QString()).isEmpty() ? uiText("其他") : *l.groupName;
        if (!groups.contains(group))
            order << group;
        // Points into `lines`, which outlives the map.
        groups[group] << &l;
    }
    QList<LineRow> rows;
    for (const QString &group : std::as_const(order)) {
        LineRow header;
        header.header = true;
        header.title = group;
        rows << header;
        for (const Line *l : groups.value(group)) {
            LineRow row;
            row.title = l->name;
            row.lineId = l->id;
            row.label = l->label.value_or(QString());
            row.imageUrl = l->imageUrl.value_or(QString());
            // A current id of 0 means that no single line is chosen, so no row is marked.
            row.selected = currentId != 0 && l->id == currentId;
            setLatency(row, latency, l->id);
            rows << row;
        }
    }
    return rows;
}

namespace {
struct RouteModeInfo {
    DeskHomeController::RouteMode mode;
    const char *icon;
    const char *title;
    const char *desc;
    // Unused places are null and are skipped when the cards are built.
    const char *chips[3];
};
// The cards appear in this order. The texts are source texts that uiText translates when the model
// is built.
constexpr RouteModeInfo kRouteModes[] = {
    {DeskHomeController::Smart,
     "shuffle",
     QT_TR_NOOP("智能模式"),
     QT_TR_NOOP("数据智能分流，国内直连国外代理，速度最快"),
     {QT_TR_NOOP("国内直连"), QT_TR_NOOP("国外代理"), QT_TR_NOOP("最优路径")}},
    {DeskHomeController::Global,
     "globe",
     QT_TR_NOOP("全局模式"),
     QT_TR_NOOP("所有流量走代理，可能影响国内应用访问速度"),
     {QT_TR_NOOP("全部代理"), QT_TR_NOOP("隐私保护"), nullptr}},
};
}  // namespace

RouteModeModel::RouteModeModel(QObject *parent)
    : ListModel<RouteModeCard>({{"mode", [](const RouteModeCard &c) { return QVariant(c.mode); }},
                                {"icon", [](const RouteModeCard &c) { return QVariant(c.icon); }},
                                {"title", [](const RouteModeCard &c) { return QVariant(c.title); }},
                                {"desc", [](const RouteModeCard &c) { return QVariant(c.desc); }},
                                {"chips", [](const RouteModeCard &c) { return QVariant(c.chips); }},
                                {"chosen", [](const RouteModeCard &c) { return QVariant(c.chosen); }}},
                               parent)
{
    // No card is chosen yet; the controller calls choose() once the model exists.
    QList<RouteModeCard> cards;
    for (const RouteModeInfo &m : kRouteModes) {
        QStringList chips;
        for (const char *chip : m.chips) {
            if (chip)
                chips << uiText(chip);
        }
        cards << RouteModeCard{int(m.mode), QString::fromLatin1(m.icon), uiText(m.title), uiText(m.desc), chips, false};
    }
    setItems(cards);
}

void RouteModeModel::choose(int mode)
{
    // A mode that no card has leaves all of them unchosen.
    updateEach([mode](RouteModeCard &c) { c.chosen = c.mode == mode; });
}

DeskHomeController::DeskHomeController(AppContext app, QObject *parent)
    : Controller(parent), m_app(std::move(app)), m_tunnel(m_app.tunnel())
{
    // Needed once by hand, because routeModeChanged is emitted only on a later change.
    m_routeModes.choose(m_routeMode);
    connect(this, &DeskHomeController::routeModeChanged, this, [this] { m_routeModes.choose(m_routeMode); });
    // A configuration fetch updates the mode.
    if (m_app.config())
        connect(m_app.config(), &ConfigController::smartRouteApplied, this,
                [this] { async::detach(refreshRouteMode()); });
    // The selected mark and the fastest entry depend on the current choice, so the rows are
    // rebuilt each time it is set.
    connect(this, &DeskHomeController::currentLineChanged, this, &DeskHomeController::refreshRows);
    if (m_tunnel)
        connect(m_tunnel, &TunnelSession::stateChanged, this, &DeskHomeController::connectStateChanged);
}

DeskHomeController::~DeskHomeController() = default;

// ---- lifecycle

void DeskHomeController::onInit() { async::detach(loadCachedData()); }

// Looks the configuration up on each call and connects the banner signals when it is a different
// one. The getters below go through here, so the first of them to be read also starts the
// watching.
ConfigController *DeskHomeController::config()
{
    ConfigController *c = m_app.config();
    // Without this test, repeated property reads would pile up connections to the same object.
    if (c != m_watchedConfig) {
        m_watchedConfig = c;
        if (c) {
            connect(c, &ConfigController::bannerReadyChanged, this, &DeskHomeController::bannerVisibleChanged);
            connect(c->banners(), &ListModelBase::countChanged, this, &DeskHomeController::bannerVisibleChanged);
        }
    }
    return c;
}

MarqueeListModel *DeskHomeController::marquees()
{
    if (ConfigController *c = config())
        return c->textMarquees();
    // With no configuration the view still gets a model instead of null: one empty list, made
    // once, shared with banners() and owned by this controller.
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
    // The worker and the line request run side by side; neither waits for the other.
    async::detach(prepareWorker());
    // The line request, which is also the first load of the drawer built
    // with the home screen.
    async::detach(loadLines());
    // Reads the stored route mode a second time, after loadCachedData did so in onInit. With
    // `this` as context, the call is dropped if the controller is gone by then.
    QTimer::singleShot(Clock::scaled(2s), this, [this] { syncRouteMode(); });
}

void DeskHomeController::onClose() {}

QCoro::Task<> DeskHomeController::prepareWorker()
{
    auto alive = guard();
    QString message;
    bool failed = false;
    try {
        // The returned bool is not used: only an exception counts as a failure here.
        QCoro::Task<bool> pending = DesktopNativeBridge::instance().initialize();
        (void)co_await pending;
    } catch (const std::exception &e) {
        failed = true;
        message = errorText(e);
    }
    if (!failed || !alive)
        co_return;
    debugPrint(QStringLiteral("bridge initialize msg: ") + message);
    AppUtils::showToasts(message.isEmpty() ? uiText("助手程序初始化失败") : message);
}

// ---- observable values

QString DeskHomeController::connectLabel() const
{
    // The order decides. Picking runs while the tunnel is idle and would otherwise read as ready
    // to start, and recovering or blocked says more than the plain state. Blocked has the label of
    // Connected because a press disconnects in both.
    if (m_picking)
        return uiText("测速中...");
    if (m_tunnel && m_tunnel->recovering())
        return uiText("重新连接中...");
    if (m_tunnel && m_tunnel->blocked())
        return uiText("点击断开");
    switch (connectState()) {
    case TunnelSession::Connecting: return uiText("启动中...");
    case TunnelSession::Connected: return uiText("点击断开");
    case TunnelSession::Disconnecting: return uiText("断开中...");
    case TunnelSession::Idle: break;
    }
    return uiText("点击启动");
}

QString DeskHomeController::protectionNote() const
{
    if (!m_tunnel)
        return QString();
    const TunnelSession &tunnel = *m_tunnel;
    if (tunnel.blocked())
        return uiText("连接已中断，断网保护正在拦截流量。点击断开即可恢复上网");
    // Asks the tunnel for its mode instead of using m_routeMode, which the user may have changed
    // since connecting. Mode 0 is the global one, where the note says that lookups are blocked.
    if (tunnel.state() == TunnelSession::Connected && tunnel.dnsOutsideTunnel())
        return tunnel.routeMode() == 0 ? uiText("无法为加速设置 DNS，域名解析已被拦截以防泄露")
                                       : uiText("无法为加速设置 DNS，域名解析未经加速");
    return {};
}

QString DeskHomeController::lineButtonText() const
{
    return m_currentLineName.isEmpty() ? uiText("选择线路") : m_currentLineName;
}

QString DeskHomeController::currentLineImage() const
{
    return m_currentLine ? m_currentLine->imageUrl.value_or(QString()) : QString();
}

QString DeskHomeController::currentModeName() const
{
    return m_routeMode != 0 ? uiText("智能模式") : uiText("全局模式");
}

// The name depends on m_fastestTier, so a caller changes that first. There is no test for an equal
// line: the same id can come with new data, and the rows must follow.
void DeskHomeController::setCurrentLine(const Line &line)
{
    m_currentLine = line;
    m_currentLineName = m_fastestTier ? fastestTitle(line) : line.name;
    emit currentLineChanged();
}

// Changes the shown value only. Storing it is left to setRouteMode, so syncRouteMode can call this
// without making the mode the user's own.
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
    // For a signed-out user no request goes out, and the caller sees the same empty result as
    // after a failure.
    if (!GlobalController::checkUserLogin())
        co_return std::nullopt;
    std::optional<Lines> lines;
    QCoro::Task<Reply> pending = request(
        QStringLiteral("requestLines"), [](ApiService &api) { return api.routeList(); },
        [this, &lines](const BaseReponseData &r) {
            lines = Lines::fromJson(r.data);
            // Stored before the choice is settled: on a first load m_shownLines is still empty,
            // and handleSelectedLine then finds the tier's lines through the store.
            StorageUtils::setLines(*lines);
            handleSelectedLine(lines->allLines());
            return true;
        });
    co_await pending;
    co_return lines;
}

// Carries the choice over to a new list. With a tier set, its fastest usable line is taken;
// otherwise the current id is kept with its new data. For current id 7, the list 3, 7, 9 keeps 7,
// while 3, 9 falls to 3. An empty list changes nothing.
void DeskHomeController::handleSelectedLine(const QList<Line> &all)
{
    if (all.isEmpty())
        return;
    if (m_fastestTier) {
        const QList<Line> tier = tierLines(*m_fastestTier);
        if (!tier.isEmpty()) {
            // With no figures yet, the tier's first line takes the place.
            const Line line = fastestLine(tier, m_latency).value_or(tier.first());
            setCurrentLine(line);
            StorageUtils::setSelectedLine(line);
            return;
        }
    }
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
    if (!m_tunnel)
        co_return;
    TunnelSession &tunnel = *m_tunnel;
    if (tunnel.isBusy()) {
        AppUtils::showToasts(uiText("正在处理中，请稍后再切换"));
        co_return;
    }
    // Holds only for a line the user chose alone; if it was the fastest pick, the case further
    // down handles it.
    if (!m_fastestTier && m_currentLine && m_currentLine->id == line.id) {
        closeLineList();
        co_return;
    }
    const bool wasFastest = m_fastestTier.has_value();
    // Reset before setCurrentLine, which would otherwise name the line as the fastest one.
    m_fastestTier.reset();
    StorageUtils::setFastestTier(std::nullopt);
    // Only the way of choosing changes, so a running connection is kept.
    if (wasFastest && m_currentLine && m_currentLine->id == line.id) {
        setCurrentLine(line);  // the fastest pick becomes the user's own
        closeLineList();
        co_return;
    }
    setCurrentLine(line);
    StorageUtils::setSelectedLine(line);
    closeLineList();
    // The connection is ended, not moved: nothing here connects the new line, which waits for the
    // next press of the button.
    if (tunnel.state() == TunnelSession::Connected)
        async::detach(tunnel.doDisconnect());
}

QCoro::Task<> DeskHomeController::selectFastest(int tier)
{
    if (!m_tunnel)
        co_return;
    TunnelSession &tunnel = *m_tunnel;
    if (tunnel.isBusy() || m_picking) {
        AppUtils::showToasts(uiText("正在处理中，请稍后再切换"));
        co_return;
    }
    const QList<Line> lines = tierLines(tier);
    // An empty m_fastestTier equals no tier, so this catches just the tier already chosen or one
    // with no usable line.
    if (m_fastestTier == tier || lines.isEmpty()) {
        closeLineList();
        co_return;
    }
    m_fastestTier = tier;
    StorageUtils::setFastestTier(tier);
    // A provisional pick from the figures at hand, or the first line without any; connectFastest
    // measures again before it connects.
    const Line line = fastestLine(lines, m_latency).value_or(lines.first());
    setCurrentLine(line);
    StorageUtils::setSelectedLine(line);
    closeLineList();
    if (tunnel.state() == TunnelSession::Connected)
        async::detach(tunnel.doDisconnect());
}

// The tier's lines that this account may use. Before showLines has run they come from the store,
// and with nothing stored the list is empty.
QList<Line> DeskHomeController::tierLines(int tier) const
{
    std::optional<Lines> lines = m_shownLines;
    if (!lines)
        lines = StorageUtils::getLines();
    if (!lines)
        return {};
    return usableLines((tier == 1 ? lines->svip : lines->vip).value_or(QList<Line>()), tier, StorageUtils::getUser(),
                       GlobalController::getCurrentTime());
}

// Probes the lines and records the figures in m_latency. False means that the probe failed or the
// controller is gone; true is also returned when no line answered.
QCoro::Task<bool> DeskHomeController::measure(QList<Line> lines)
{
    auto alive = guard();
    QStringList hosts;
    for (const Line &l : lines) {
        if (!l.ip.isEmpty())
            hosts << l.ip;
    }
    QCoro::Task<LatencyReport> pending = probeLatencyInBackground(hosts);
    const LatencyReport report = co_await pending;
    if (!alive)
        co_return false;
    // Earlier figures and their time stay as they were; only the note tells of the failure.
    if (!report.error.isEmpty()) {
        debugPrint(QStringLiteral("line latency: ") + report.error);
        m_latencyNote = uiText("无法测量线路延迟：") + report.error;
        emit drawerChanged();
        co_return false;
    }
    if (report.method != QLatin1String("icmp"))
        debugPrint(QStringLiteral("line latency measured by ") + report.method);
    QStringList figures;
    bool any = false;
    for (const Line &l : lines) {
        const std::optional<double> ms = report.medianMs.value(l.ip);
        // An empty figure is recorded too, so the row says that the line timed out instead of
        // showing nothing.
        m_latency.insert(l.id, ms);
        any = any || ms.has_value();
        figures << QStringLiteral("%1 %2").arg(l.id).arg(ms ? QString::number(*ms, 'f', 1) : QStringLiteral("-"));
    }
    // Set even if nothing answered, so reopening the drawer within the minute does not probe
    // again.
    m_latencyAtMs = Clock::nowMs();
    m_latencyNote = any ? QString() : uiText("无法测量线路延迟：没有线路应答，无法选出最快线路");
    debugPrint(QStringLiteral("line latency (ms): ") + figures.join(QStringLiteral(", ")));
    refreshRows();
    co_return true;
}

QCoro::Task<> DeskHomeController::refreshLatency(bool force)
{
    // Figures are taken only while the tunnel is idle, and m_probing keeps a second call from
    // starting a probe beside the first.
    if (m_probing || !m_shownLines || connectState() != TunnelSession::Idle)
        co_return;
    // A time of 0 means never measured. At 45 s an unforced call returns here, at 60 s it measures
    // again.
    if (!force && m_latencyAtMs != 0 && Clock::nowMs() - m_latencyAtMs < kLatencyRefreshMs)
        co_return;
    auto alive = guard();
    m_probing = true;
    QCoro::Task<bool> pending = measure(m_shownLines->allLines());
    co_await pending;
    if (alive)
        m_probing = false;
}

void DeskHomeController::setPicking(bool picking)
{
    if (m_picking == picking)
        return;
    m_picking = picking;
    // connectLabel reads m_picking, so the change is announced through the connect state's signal.
    emit connectStateChanged();
}

// Measures the tier anew, whatever the age of the figures, then connects the best line. Picking is
// on meanwhile, which changes the button's label and makes toggleConnect refuse a second press.
QCoro::Task<> DeskHomeController::connectFastest()
{
    auto alive = guard();
    const QList<Line> lines = tierLines(m_fastestTier.value_or(0));
    // With no usable line in the tier, the drawer opens for the user to choose.
    if (lines.isEmpty()) {
        openLineList();
        co_return;
    }
    setPicking(true);
    // The result is not needed: after a failed probe, older figures in m_latency can still give a
    // best line.
    QCoro::Task<bool> pending = measure(lines);
    co_await pending;
    if (!alive)
        co_return;
    // Ended before the tests below, so each way out leaves the button usable.
    setPicking(false);
    if (!m_tunnel)
        co_return;
    TunnelSession &tunnel = *m_tunnel;
    // The wait may have changed all of this: the tunnel can have started, the user can have picked
    // a single line or signed out.
    if (tunnel.state() != TunnelSession::Idle || !m_fastestTier || !GlobalController::checkUserLogin())
        co_return;
    const std::optional<Line> best = fastestLine(lines, m_latency);
    // Without any figure the current line is kept, and the tier's first is used if there is none.
    const Line line = best ? *best : m_currentLine.value_or(lines.first());
    debugPrint(QStringLiteral("fastest line: ") + line.name +
               (best ? QStringLiteral(" (%1 ms)").arg(*m_latency.value(line.id), 0, 'f', 1)
                     : QStringLiteral(" (no figures)")));
    if (!best)
        AppUtils::showToasts(uiText("无法测量线路延迟，选不出最快线路，改为连接") + line.name);
    setCurrentLine(line);
    StorageUtils::setSelectedLine(line);
    tunnel.connectLine(line, m_routeMode);
}

void DeskHomeController::openLineList()
{
    if (m_lineListOpen)
        return;
    // Opened before the load, because loadLines starts the latency probe only for an open drawer.
    setLineListOpen(true);
    async::detach(loadLines());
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
    applyDrawerStatus();
    emit drawerChanged();
}

// Both tabs share one status, since a single request fills them. Loading outranks an error.
void DeskHomeController::applyDrawerStatus()
{
    for (LineRowModel *rows : {&m_vipRows, &m_svipRows}) {
        if (m_drawerSpinner)
            rows->setStatus(ListModelBase::Loading);
        else if (m_drawerError)
            rows->setStatus(ListModelBase::Error);
        else
            rows->setLoaded();
    }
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
    // 0 tells lineRows to mark no line: while a tier is chosen, the mark belongs to the fastest
    // entry.
    const qint64 current = m_fastestTier ? 0 : currentLineId();
    const std::optional<User> user = StorageUtils::getUser();
    const qint64 now = GlobalController::getCurrentTime();
    for (int tier : {0, 1}) {
        const QList<Line> lines = (tier == 1 ? m_shownLines->svip : m_shownLines->vip).value_or(QList<Line>());
        QList<LineRow> rows = lineRows(lines, current, m_latency);
        // Only where the account may use a line.
        if (const QList<Line> usable = usableLines(lines, tier, user, now); !usable.isEmpty()) {
            const std::optional<Line> best = fastestLine(usable, m_latency);
            LineRow fastest;
            fastest.title = fastestTitle(best);
            // A reserved id in place of a line's own; selectLineById recognises it and calls
            // selectFastest.
            fastest.lineId = tier == 1 ? kFastestSvip : kFastestVip;
            fastest.selected = m_fastestTier == tier;
            fastest.fastest = true;
            if (best)
                setLatency(fastest, m_latency, best->id);
            // Goes above the first group header.
            rows.prepend(fastest);
        }
        (tier == 1 ? m_svipRows : m_vipRows).setItems(rows);
    }
    // Sets the status from the flags again after the items were replaced, so a load still running
    // keeps showing.
    applyDrawerStatus();
    emit drawerChanged();
}

// Shows the stored lines at once and replaces them when the service answers. With a stored list
// the spinner ends before the request starts; without one it stays until the answer.
QCoro::Task<> DeskHomeController::loadLines()
{
    auto alive = guard();
    // Nothing on screen yet (a first load or a retry after an error): it loads.
    setDrawerFlags(m_drawerSpinner || !m_shownLines, false);
    if (const auto cached = StorageUtils::getLines()) {
        showLines(*cached);
        setDrawerFlags(false, false);
        if (m_lineListOpen)
            async::detach(refreshLatency());
    }
    QCoro::Task<std::optional<Lines>> pending = requestLines();
    const std::optional<Lines> fetched = co_await pending;
    if (!alive)
        co_return;
    bool error = m_drawerError;
    // A failed fetch stays silent while lines are on screen; only an empty drawer turns to the
    // error.
    if (fetched)
        showLines(*fetched);
    else if (!m_shownLines)
        error = true;
    setDrawerFlags(false, error);
    // Asked again for lines that the stored list did not have. A probe under way or fresh figures
    // turn the call away.
    if (m_lineListOpen)
        async::detach(refreshLatency());
}

void DeskHomeController::retryLines() { async::detach(loadLines()); }

void DeskHomeController::selectLineById(qint64 id)
{
    // The reserved ids are tested first, as no line carries them. An id that is no longer in the
    // list does nothing.
    if (id == kFastestVip || id == kFastestSvip) {
        async::detach(selectFastest(id == kFastestSvip ? 1 : 0));
        return;
    }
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

// Has no co_await, so the stored choice is in place by the time onInit returns.
QCoro::Task<> DeskHomeController::loadCachedData()
{
    try {
        syncRouteMode();
        // Read before the line, because setCurrentLine builds the shown name from it.
        m_fastestTier = StorageUtils::getFastestTier();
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
    // The user's own choice, stored together with the mark that it was made by hand. A running
    // connection is not touched; the mode is passed along at the next connectLine.
    setRouteModeValue(mode);
    StorageUtils::setSmartRouteModel(mode);
    StorageUtils::setManualSmartRouteModel();
}

void DeskHomeController::openRouteMode()
{
    // `this` goes along because the route mode page is registered without a factory and needs this
    // controller.
    if (m_app.navigator())
        m_app.navigator()->openPage(QStringLiteral("route_mode"), {}, this);
}

QCoro::Task<> DeskHomeController::refreshRouteMode()
{
    syncRouteMode();
    co_return;
}

QString DeskHomeController::usageNote() const
{
    if (const auto config = StorageUtils::getConfigInfo();
        config && !config->route_model_desc.value_or(QString()).isEmpty())
        return *config->route_model_desc;
    return uiText("1. 无法访问海外应用时，请切换到全局模式，可提升访问成功率。\n"
                  "2. 国内应用访问变慢时，建议切换智能模式，自动分流国内外流量。\n"
                  "3. 切换路由模式后，需要重新连接才能生效。");
}

void DeskHomeController::syncRouteMode()
{
    // Emitted without a comparison, since the note is read from the stored configuration each
    // time.
    emit usageNoteChanged();
    const auto config = StorageUtils::getConfigInfo();
    // A missing configuration or value counts as 1, which shows the mode choice; only -1 and 2
    // hide it.
    const qint64 control = config ? config->route_control.value_or(1) : 1;
    const bool visible = !(control == -1 || control == 2);
    if (visible != m_routeModeVisible) {
        m_routeModeVisible = visible;
        emit routeModeVisibleChanged();
    }
    // Applied even when the choice is hidden, because connecting still uses the mode.
    setRouteModeValue(int(StorageUtils::getSmartRouteModel()));
}

// ---- connect

void DeskHomeController::toggleConnect()
{
    if (!m_tunnel)
        return;
    TunnelSession &tunnel = *m_tunnel;
    // Tested before the busy check, which could otherwise refuse the press that is meant to end
    // the reconnect or the block.
    if (tunnel.recovering() || tunnel.blocked()) {  // the user's disconnect ends a reconnect, or its block
        async::detach(tunnel.doDisconnect());
        return;
    }
    if (tunnel.isBusy() || m_picking) {
        AppUtils::showToasts(uiText("正在处理中，请稍后"));
        return;
    }
    if (tunnel.state() == TunnelSession::Connected) {
        async::detach(tunnel.doDisconnect());
        return;
    }
    // Sign-in comes first, then the tier, then the single line. A set tier wins over
    // m_currentLine, which at that point is just its last pick.
    if (!GlobalController::checkUserLogin()) {
        AppUtils::showToasts(uiText("请先登录"));
    } else if (m_fastestTier) {
        async::detach(connectFastest());
    } else if (!m_currentLine) {
        openLineList();
    } else {
        tunnel.connectLine(*m_currentLine, m_routeMode);
    }
}

// Not a coroutine itself: it hands on the tunnel's task, or one that is already finished, so the
// caller can await either.
QCoro::Task<> DeskHomeController::doDisconnect()
{
    if (m_tunnel)
        return m_tunnel->doDisconnect();
    return []() -> QCoro::Task<> { co_return; }();
}

// The home tab gets its controller from the factory. The route mode page has an empty one and
// works with the controller that openRouteMode passes.
void registerDeskHomePages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Tab, QStringLiteral("home"), QString::fromUtf8(QT_TR_NOOP("首页")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_home/views/DeskHomeView.qml")),
                           &DeskHomeController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskHomeController(r.app); }, false,
                           0});
    // The route mode page draws with the home screen's controller.
    catalogue.add(PageSpec{PageSpec::Page,
                           QStringLiteral("route_mode"),
                           QString::fromUtf8(QT_TR_NOOP("路由模式")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_home/views/DeskRouteModeView.qml")),
                           &DeskHomeController::staticMetaObject,
                           {},
                           true});
}
