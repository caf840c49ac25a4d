#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "core/controller/tunnel_session.h"
#include "data/models/line.h"
#include "data/models/user.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class ConfigController;
class MarqueeListModel;

// One row of the line drawer: a group's header, a line, or the tab's
// "fastest line" choice (lineId kFastestVip or kFastestSvip).
struct LineRow {
    bool header = false;
    QString title;
    qint64 lineId = 0;
    QString label;
    QString imageUrl;
    bool selected = false;
    bool fastest = false;
    // The measured round trip ("23 ms", "超时" when unreachable, empty when
    // not measured) and its level for the colour.
    QString latency;
    int latencyLevel = 0;
};

// Round-trip figures of lines by id: the median in milliseconds, nullopt
// for an unreachable line; a line without an entry was not measured.
using LineLatencies = QHash<qint64, std::optional<double>>;

class LineRowModel : public ListModel<LineRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit LineRowModel(QObject *parent = nullptr);
};

// The rows of one tab: lines grouped by group name ("其他" without one),
// groups in order of their first line, each led by its header.
QList<LineRow> lineRows(const QList<Line> &lines, qint64 currentId, const LineLatencies &latency = {});
// The line of `lines` with the lowest figure; nullopt when none was reached.
std::optional<Line> fastestLine(const QList<Line> &lines, const LineLatencies &latency);
// The lines of a tab (0 VIP, 1 SVIP) an account may connect: the free ones
// ("vip_state" 0), and all of them while its membership for the tab runs
// (VIP: either expiry in the future; SVIP: "vip_expire_time"). `now` in
// seconds.
QList<Line> usableLines(const QList<Line> &lines, int tier, const std::optional<User> &user, qint64 now);

// The home screen's state: the lines and the selected one and the route
// mode; the connection itself is the app's TunnelSession, shown here.
// A card of the route-mode page.
struct RouteModeCard {
    int mode = 0;
    QString icon;
    QString title;
    QString desc;
    QStringList chips;
    bool chosen = false;
};

// The route-mode page's cards. Roles: mode (DeskHomeController::RouteMode),
// icon (a name in the kit's Icons), title, desc, chips, chosen.
class RouteModeModel : public ListModel<RouteModeCard> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit RouteModeModel(QObject *parent = nullptr);
    // Marks the card of `mode` as chosen.
    void choose(int mode);
};

class DeskHomeController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the dashboard's home tab")
    Q_PROPERTY(TunnelSession::State connectState READ connectState NOTIFY connectStateChanged)
    Q_PROPERTY(QString connectLabel READ connectLabel NOTIFY connectStateChanged)
    Q_PROPERTY(QString protectionNote READ protectionNote NOTIFY connectStateChanged)
    Q_PROPERTY(bool ringRunning READ ringRunning NOTIFY connectStateChanged)
    Q_PROPERTY(QString currentLineName READ currentLineName NOTIFY currentLineChanged)
    Q_PROPERTY(QString lineButtonText READ lineButtonText NOTIFY currentLineChanged)
    Q_PROPERTY(QString currentLineImage READ currentLineImage NOTIFY currentLineChanged)
    Q_PROPERTY(qint64 currentLineId READ currentLineId NOTIFY currentLineChanged)
    Q_PROPERTY(int routeMode READ routeMode NOTIFY routeModeChanged)
    Q_PROPERTY(RouteModeModel *routeModes READ routeModes CONSTANT)
    Q_PROPERTY(bool smartMode READ smartMode NOTIFY routeModeChanged)
    Q_PROPERTY(QString currentModeName READ currentModeName NOTIFY routeModeChanged)
    Q_PROPERTY(bool routeModeVisible READ routeModeVisible NOTIFY routeModeVisibleChanged)
    Q_PROPERTY(bool lineListOpen READ lineListOpen NOTIFY lineListOpenChanged)
    Q_PROPERTY(LineRowModel *vipRows READ vipRows CONSTANT)
    Q_PROPERTY(LineRowModel *svipRows READ svipRows CONSTANT)
    Q_PROPERTY(LineRowModel *drawerRows READ drawerRows NOTIFY drawerChanged)
    Q_PROPERTY(int drawerTab READ drawerTab WRITE setDrawerTab NOTIFY drawerChanged)
    Q_PROPERTY(QString latencyNote READ latencyNote NOTIFY drawerChanged)
    Q_PROPERTY(QString usageNote READ usageNote NOTIFY usageNoteChanged)
    Q_PROPERTY(MarqueeListModel *marquees READ marquees NOTIFY configChanged)
    Q_PROPERTY(MarqueeListModel *banners READ banners NOTIFY configChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerVisibleChanged)
    // The drawer's current tab: loading, its lines, none, or the load failed.
    Q_PROPERTY(ListModelBase::Status drawerStatus READ drawerStatus NOTIFY drawerChanged)
public:
    // Latency levels of a row: not measured, good, fair, poor, unreachable.
    enum LatencyLevel { LatencyNone, LatencyGood, LatencyFair, LatencyPoor, LatencyUnreachable };
    Q_ENUM(LatencyLevel)
    static constexpr qint64 kFastestVip = -1;
    static constexpr qint64 kFastestSvip = -2;
    explicit DeskHomeController(AppContext app = {}, QObject *parent = nullptr);
    ~DeskHomeController() override;

    void onInit() override;
    void onReady() override;
    void onClose() override;

    TunnelSession::State connectState() const { return m_tunnel ? m_tunnel->state() : TunnelSession::Idle; }
    QString connectLabel() const;
    // A line under the connect button when traffic is not going where the
    // user expects: blocked after a failed reconnect, or DNS beside the tunnel.
    QString protectionNote() const;
    // One line in the drawer when the last measure got no figure at all.
    QString latencyNote() const { return m_latencyNote; }
    bool ringRunning() const { return m_picking || (m_tunnel && m_tunnel->isBusy()); }
    const std::optional<Line> &currentLine() const { return m_currentLine; }
    QString currentLineName() const { return m_currentLineName; }
    QString lineButtonText() const;
    QString currentLineImage() const;
    qint64 currentLineId() const { return m_currentLine ? m_currentLine->id : 0; }
    // The stored smart-route value.
    enum RouteMode { Global = 0, Smart = 1 };
    Q_ENUM(RouteMode)
    int routeMode() const { return m_routeMode; }
    RouteModeModel *routeModes() { return &m_routeModes; }
    bool smartMode() const { return m_routeMode != 0; }
    QString currentModeName() const;
    bool routeModeVisible() const { return m_routeModeVisible; }
    bool lineListOpen() const { return m_lineListOpen; }
    LineRowModel *vipRows() { return &m_vipRows; }
    LineRowModel *svipRows() { return &m_svipRows; }
    // The rows of the drawer's current tab.
    LineRowModel *drawerRows() { return m_drawerTab == 1 ? &m_svipRows : &m_vipRows; }
    int drawerTab() const { return m_drawerTab; }
    // The route-mode page's usage note: the configuration's text, or the default lines.
    QString usageNote() const;
    void setDrawerTab(int tab);
    ListModelBase::Status drawerStatus() { return drawerRows()->status(); }
    // The drawer's load: the cached lists at once, then the fetched ones.
    QCoro::Task<> loadLines();
    Q_INVOKABLE void retryLines();
    // A click on a line row of the drawer.
    Q_INVOKABLE void selectLineById(qint64 id);
    // The configuration's marquee texts and banners (empty lists without one).
    MarqueeListModel *marquees();
    MarqueeListModel *banners();
    bool bannerVisible();
    // Changes whenever the marquee or banner list is replaced.
    // A marquee or banner click: the link, when there is one.
    Q_INVOKABLE void openLink(const QString &link);
    // The banner's close mark.
    Q_INVOKABLE void closeBanner();
    // Lines and route mode.
    QCoro::Task<std::optional<Lines>> requestLines();
    QCoro::Task<> selectLine(Line line);
    Q_INVOKABLE void openLineList();
    Q_INVOKABLE void closeLineList();
    Q_INVOKABLE void setRouteMode(int mode);
    Q_INVOKABLE void openRouteMode();
    QCoro::Task<> refreshRouteMode();
    void syncRouteMode();
    QCoro::Task<> loadCachedData();
    void handleSelectedLine(const QList<Line> &all);

    // The "fastest line" choice of a tab (0 VIP, 1 SVIP).
    QCoro::Task<> selectFastest(int tier);
    std::optional<int> fastestTier() const { return m_fastestTier; }
    const LineLatencies &latencies() const { return m_latency; }
    // Measures every shown line unless that was done within the last
    // minute (or `force`); never while a connection is being made or held.
    QCoro::Task<> refreshLatency(bool force = false);

    // Connect and disconnect, through the app's tunnel.
    Q_INVOKABLE void toggleConnect();
    QCoro::Task<> doDisconnect();
    // Starts the tunnel worker (a toast when it fails).
    QCoro::Task<> prepareWorker();

signals:
    void connectStateChanged();
    void currentLineChanged();
    void routeModeChanged();
    void routeModeVisibleChanged();
    void lineListOpenChanged();
    void drawerChanged();
    void usageNoteChanged();
    void configChanged();
    void bannerVisibleChanged();

private:
    void setCurrentLine(const Line &line);
    void setRouteModeValue(int mode);
    void setLineListOpen(bool open);
    void showLines(const Lines &lines);
    void refreshRows();
    void setDrawerFlags(bool spinner, bool error);
    // Both tabs' lists take the drawer's state.
    void applyDrawerStatus();
    // The tab's lines the signed-in account may use.
    QList<Line> tierLines(int tier) const;
    // Measures `lines`; false when no probe could be made.
    QCoro::Task<bool> measure(QList<Line> lines);
    // Measures the tier's lines and connects through the fastest.
    QCoro::Task<> connectFastest();
    void setPicking(bool picking);

    QString m_currentLineName;
    int m_routeMode = 1;
    bool m_routeModeVisible = true;
    std::optional<Line> m_currentLine;
    bool m_lineListOpen = false;
    LineRowModel m_vipRows;
    LineRowModel m_svipRows;
    std::optional<Lines> m_shownLines;
    int m_drawerTab = 0;
    bool m_drawerSpinner = true;
    bool m_drawerError = false;
    ConfigController *config();
    AppContext m_app;
    // The device's tunnel, as the session hands it out.
    QPointer<TunnelSession> m_tunnel;
    RouteModeModel m_routeModes;
    QPointer<ConfigController> m_watchedConfig;
    MarqueeListModel *m_emptyList = nullptr;
    std::optional<int> m_fastestTier;
    LineLatencies m_latency;
    qint64 m_latencyAtMs = 0;
    bool m_probing = false;
    QString m_latencyNote;
    bool m_picking = false;
};
