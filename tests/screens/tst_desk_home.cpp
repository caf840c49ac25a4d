// The home controller against the service emulator in-process and the tunnel
// simulator loaded by the real tunnel worker: lines, route modes, connect,
// disconnect and the routes the library is given.

#include "core/overlays/api_feedback.h"
#include "common/await.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/test_main.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "tunnel_client/library_backend.h"
#include "core/controller/config_controller.h"
#include "core/controller/tunnel_kill_switch.h"
#include "core/controller/tunnel_session.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "common/started_controllers.h"
#include "core/controller/global_controller.h"
#include "core/stores/storage_utils.h"
#include "platform/latency_probe.h"
#include "core/overlays/overlay_services.h"
#include "core/routes/route_utils.h"
#include "core/shell/tray_utils.h"
#include "core/diagnostics/adapter_repair.h"
#include "data/net/api_service.h"
#include "platform/preferences_store.h"
#include "platform/window_service.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"
#include "common/current_context.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"
#include "modules_desk/desk_my/controllers/desk_my_controller.h"

#include <QAbstractItemModelTester>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>

using Json = nlohmann::ordered_json;

namespace {
// Compares JSON values as text, so a failed check prints both sides. The type keeps the order of
// keys, so two objects match only if their keys come in the same order.
QString js(const Json &j) { return QString::fromStdString(j.dump()); }
}  // namespace

// Drives the home controller through whole connections, with the service emulator on one side and
// the simulated tunnel library on the other. sim() writes the settings the library reads; the
// library records what it was given in the same folder, and recorded() reads that back. init()
// gives each test a new session with empty storage and default settings, and cleanup() brings the
// shared tunnel back to Idle. Changes to the emulator's seed are not undone by init(), so tests
// that patch it put it back themselves.
class TstDeskHome : public QObject {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;
    // Holds the settings file going to the library as well as the init.json and routes.json coming
    // back from it.
    QTemporaryDir simDir;
    // The text of each toast in the order shown, collected by the connection made in
    // initTestCase() and emptied before each test.
    QStringList toasts;

    // Raised on each sim() call, so a new settings file differs from the last one even when the
    // settings themselves are the same.
    int simEpoch = 0;
    // Replaces the library's settings; without an argument it restores the default behaviour. It
    // can be called with a tunnel up, as the hanging close test does to change only how the
    // disconnect goes.
    void sim(Json settings = Json::object())
    {
        settings["record_dir"] = simDir.path().toStdString();
        settings["epoch"] = ++simEpoch;
        QFile f(simDir.filePath(QStringLiteral("sim.json")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(settings.dump()));
        // Old recordings are deleted so that recorded() cannot return what an earlier connection
        // left behind.
        QFile::remove(simDir.filePath(QStringLiteral("init.json")));
        QFile::remove(simDir.filePath(QStringLiteral("routes.json")));
    }
    // Gives null while the file is missing and a discarded value while it holds incomplete JSON.
    // Neither is an object, so callers can poll with is_object() until the library has finished
    // writing.
    Json recorded(const char *file) const
    {
        QFile f(simDir.filePath(QLatin1String(file)));
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        return Json::parse(f.readAll().toStdString(), nullptr, false);
    }
    // Has to be called again after StorageUtils::clear(), which removes the stored user.
    void signIn()
    {
        const std::string token = service->tokenFor("13800000001");
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", token}, {"phone", "13800000001"}}));
    }
    // The lists as the emulator first served them. They supply lines by id and restore the seed
    // after a test has patched it.
    Lines seedLines;
    // An unknown id gives a default line instead of failing; initTestCase() checks the two ids
    // that the tests depend on most.
    Line line(qint64 id) const
    {
        for (const Line &l : seedLines.allLines())
            if (l.id == id)
                return l;
        return {};
    }
    // A fresh controller as the dashboard registers it.
    DeskHomeController *home()
    {
        // A controller that is already registered is reused. Tests that need a new one reset the
        // registry first.
        testutil::StartedControllers &r = testutil::StartedControllers::instance();
        auto *h = r.isRegistered<DeskHomeController>() ? r.find<DeskHomeController>()
                                                       : r.put(new DeskHomeController(AppContext(testutil::session())));
        QTest::qWait(1);  // onReady
        return h;
    }
    // Connects with the given line to state 2 and the routes set.
    DeskHomeController *connected(qint64 lineId, int mode = 1)
    {
        DeskHomeController *h = home();
        h->setRouteMode(mode);
        testutil::await(h->selectLine(line(lineId)));
        h->toggleConnect();
        // On failure the QTRY macros leave the function with a plain return, which does not
        // compile in one that returns a pointer. The lambda takes that return, so a failed wait is
        // reported but this method still runs on to its end.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Connected, 10000); }();
        // Being connected does not mean the routes are in yet, so the recording is waited for
        // separately. Callers may read routes.json right after this method.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(recorded("routes.json").is_object(), 10000); }();
        return h;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(simDir.isValid());
        TunWorker::setLibraryPathForTests(qEnvironmentVariable("TUNNEL_LIB"));  // before anything loads it
        service = devenv::startWired();
        // Tells the simulated library where its settings are. The file is written by sim() before
        // each test.
        qputenv("CORVEL_SIM", simDir.filePath(QStringLiteral("sim.json")).toLocal8Bit());
        // The signal also comes when a toast goes away; the check on shown() keeps that from
        // adding an entry.
        connect(&ToastService::instance(), &ToastService::changed, this, [this] {
            if (ToastService::instance().shown())
                toasts << ToastService::instance().text();
        });
        signIn();
        ApiService api{CancelToken()};
        const BaseReponseData lines = testutil::await(api.routeList());
        seedLines = Lines::fromJson(lines.data);
        QVERIFY(line(101).id == 101 && line(104).id == 104);
        // Time limits shrink to a twentieth: a limit of 1 s passes in 50 ms.
        Clock::setTimeScale(0.05);
    }

    // Controllers go first, while the storage they use is still filled; then storage, faults and
    // simulator settings are reset. Signing in comes last, because it starts the session whose
    // first configuration is awaited below.
    void init()
    {
        Clock::setTimeScale(1);
        testutil::StartedControllers::instance().reset();
        StorageUtils::clear();
        service->clearFaults();
        sim();
        toasts.clear();
        signIn();
        // The account's session, its first requests answered at full limits
        // before the scaled ones of the test begin.
        QTRY_VERIFY(testutil::session()->config()->hasConfig());
        Clock::setTimeScale(0.05);
        TunnelSession::instance().setAdapterRepair({});  // Linux: no adapter steps
    }

    // The tunnel outlives the controller, so a test that ends connected, or stops early on a
    // failed check, must not hand its tunnel to the next one. Without a registered controller
    // there is nothing to do.
    void cleanup()
    {
        if (auto *h = testutil::StartedControllers::instance().isRegistered<DeskHomeController>()
                          ? testutil::StartedControllers::instance().find<DeskHomeController>()
                          : nullptr) {
            if (h->connectState() != TunnelSession::Idle) {
                testutil::await(h->doDisconnect());
                QTRY_COMPARE(h->connectState(), TunnelSession::Idle);
            }
        }
    }

    // The list, the cache, the selection kept across a fresh list, grouping.
    void linesAndSelection()
    {
        DeskHomeController *h = home();
        QTRY_VERIFY(h->drawerStatus() != ListModelBase::Loading);
        QVERIFY(h->drawerStatus() != ListModelBase::Error);
        QVERIFY(StorageUtils::getLines());
        QCOMPARE(h->currentLineId(), 101);  // the first line when none was chosen
        QCOMPARE(StorageUtils::getSelectedLine()->id, 101);
        // Checks the row model's signals and indexes through each of the changes below, and
        // reports a breach as a test failure.
        QAbstractItemModelTester tester(h->vipRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto rows = h->vipRows()->items();
        QVERIFY(rows.size() > 3);
        QVERIFY(rows[0].fastest);  // the tab's "fastest line" choice leads
        QCOMPARE(rows[0].lineId, DeskHomeController::kFastestVip);
        QVERIFY(!rows[0].selected);
        QVERIFY(rows[1].header);
        QCOMPARE(rows[2].lineId, 101);
        QVERIFY(rows[2].selected);

        // The chosen line survives a new controller and a new list.
        testutil::await(h->selectLine(line(102)));
        QCOMPARE(h->currentLineName(), line(102).name);
        // Controllers are dropped but storage stays, so the new controller has to take 102 from
        // there. It is checked once at the start and once more after the list has loaded.
        testutil::StartedControllers::instance().reset();
        h = home();
        QCOMPARE(h->currentLineId(), 102);
        QTRY_VERIFY(h->drawerStatus() != ListModelBase::Loading);
        QCOMPARE(h->currentLineId(), 102);

        // A list without the chosen line falls back to its first line.
        service->patchSeed(Json{{"lines", {{"vip", Json::array({line(103).toJson()})}}}});
        QVERIFY(testutil::await(h->requestLines()));
        QCOMPARE(h->currentLineId(), 103);
        // The patched seed would otherwise reach the tests that follow.
        service->patchSeed(Json{{"lines", seedLines.toJson()}});
    }

    void linesDecoding_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<qint64>>("vip");
        QTest::addColumn<QList<qint64>>("svip");
        QTest::addColumn<bool>("svipAbsent");
        // In a flat list the type decides the group: 0 goes to vip, 1 to svip, and the line with
        // type 2 ends up in neither.
        QTest::newRow("route_list by type")
            << QByteArray(R"({"route_list":[{"id":1,"type":0},{"id":2,"type":1},{"id":3,"type":2}]})")
            << QList<qint64>{1} << QList<qint64>{2} << false;
        // A missing svip list must stay absent, which is not the same as a list that is present
        // and empty.
        QTest::newRow("vip only") << QByteArray(R"({"vip":[{"id":5,"type":0}]})") << QList<qint64>{5} << QList<qint64>{}
                                  << true;
    }
    void linesDecoding()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<qint64>, vip);
        QFETCH(QList<qint64>, svip);
        QFETCH(bool, svipAbsent);
        const Lines lines = Lines::fromJson(Json::parse(data.toStdString()));
        QList<qint64> gotVip, gotSvip;
        // An absent list is read as empty here, so the last check has to look at has_value() to
        // tell the two apart.
        for (const Line &l : lines.vip.value_or(QList<Line>()))
            gotVip << l.id;
        for (const Line &l : lines.svip.value_or(QList<Line>()))
            gotSvip << l.id;
        QCOMPARE(gotVip, vip);
        QCOMPARE(gotSvip, svip);
        QCOMPARE(!lines.svip.has_value(), svipAbsent);
    }

    void groupsKeepFirstOccurrenceAndOther()
    {
        QList<Line> lines;
        for (auto [id, group] :
             std::initializer_list<std::pair<int, const char *>>{{1, "亚洲"}, {2, nullptr}, {3, "欧洲"}, {4, "亚洲"}}) {
            Line l;
            l.id = id;
            l.name = QString::number(id);
            if (group)
                l.groupName = QString::fromUtf8(group);
            lines << l;
        }
        const QList<LineRow> rows = lineRows(lines, 4);
        QStringList shape;
        for (const LineRow &r : rows)
            shape << (r.header ? QStringLiteral("[%1]").arg(r.title)
                               : r.title + (r.selected ? QStringLiteral("*") : QString()));
        QCOMPARE(shape, (QStringList{"[亚洲]", "1", "4*", "[其他]", "2", "[欧洲]", "3"}));
        QVERIFY(lineRows({}, 0).isEmpty());

        // Figures: rounded, at least 1 ms, a level by the shown value; an
        // unreachable line is marked and never the fastest.
        const LineLatencies latency{{1, 0.2}, {2, 99.6}, {3, std::nullopt}, {4, 250.0}};
        QStringList figures;
        for (const LineRow &r : lineRows(lines, 0, latency)) {
            if (!r.header)
                figures << QStringLiteral("%1:%2:%3").arg(r.title, r.latency).arg(r.latencyLevel);
        }
        // 0.2 rounds to 0 and is raised to 1 ms. 99.6 is shown as 100 and rated by that figure, so
        // it gets level 2. The unreachable line shows 超时 with level 4.
        QCOMPARE(figures, (QStringList{"1:1 ms:1", "4:250 ms:3", "2:100 ms:2", "3:超时:4"}));
        QCOMPARE(fastestLine(lines, latency)->id, 1);
        // Lines without a figure are left out of the choice: only 2 and 4 were measured, and 20
        // beats 30.
        QCOMPARE(fastestLine(lines, {{2, 30.0}, {4, 20.0}})->id, 4);
        // When no line answered there is no fastest line at all, not a fallback to the first.
        QVERIFY(!fastestLine(lines, {{3, std::nullopt}}));
        // Sorted, the values are 20.5, 20.7 and 40, so the middle one is 20.7 and the outlier has
        // no effect. The four values below have two in the middle, 2 and 3, and give their mean,
        // 2.5.
        QCOMPARE(medianOf({40.0, 20.5, 20.7}), 20.7);
        QCOMPARE(medianOf({4.0, 1.0, 3.0, 2.0}), 2.5);
    }

    void drawerErrorWithoutCacheAndRetry()
    {
        // init() has emptied the storage, so there are no cached lines to show and the failed
        // request must turn the drawer to its error state.
        devservice::Fault down;
        down.status = 502;
        service->setFault("/api/app/v3/route_list", down);
        DeskHomeController *h = home();
        QTRY_COMPARE(h->drawerStatus(), ListModelBase::Error);
        QVERIFY(h->drawerStatus() != ListModelBase::Loading);
        service->clearFaults();
        h->retryLines();
        // Checked before the event loop runs again: retrying must replace the error state at once.
        QCOMPARE(h->drawerStatus(), ListModelBase::Loading);  // not an empty list while it loads
        QTRY_VERIFY(h->vipRows()->count() > 0);
        QVERIFY(h->drawerStatus() != ListModelBase::Error);
        // With lists on screen a failing reload keeps them.
        service->setFault("/api/app/v3/route_list", down);
        h->openLineList();
        QVERIFY(h->lineListOpen());
        // Leaves time for the reload started by opening the list to fail; the rows must still be
        // there afterwards.
        QTest::qWait(200);
        QVERIFY(h->drawerStatus() != ListModelBase::Error);
        QVERIFY(h->vipRows()->count() > 0);
    }

    // The control value comes from the service configuration, manual says whether the user has
    // chosen a mode, and chosen is the stored mode. Mode 0 is global and 1 is smart; visible tells
    // whether the user may switch.
    void routeModeRules_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("visible");
        // The values -1 and 2 override even the user's own choice and hide the switch.
        QTest::newRow("-1 forces global") << -1 << true << 1 << 0 << false;
        QTest::newRow("2 forces smart") << 2 << true << 0 << 1 << false;
        // With 0 or 1 the service gives only a default, used while the user has not chosen: 0
        // turns a stored 1 into 0, but the next row keeps it because it was chosen by hand.
        QTest::newRow("0 without a choice") << 0 << false << 1 << 0 << true;
        QTest::newRow("0 keeps a choice") << 0 << true << 1 << 1 << true;
        QTest::newRow("1 without a choice") << 1 << false << 0 << 1 << true;
        // An unknown value such as 7 changes nothing and leaves the switch visible.
        QTest::newRow("other leaves it") << 7 << false << 0 << 0 << true;
    }
    void routeModeRules()
    {
        QFETCH(int, control);
        QFETCH(bool, manual);
        QFETCH(int, chosen);
        // The controller's own first request must meet the same answer.
        service->patchSeed(Json{{"config", {{"route_control", control}}}});
        auto *config = testutil::session()->config();
        DeskHomeController *h = home();
        // Stored after the controller exists and before the configuration is requested again, so
        // the rules meet exactly the values of this row.
        StorageUtils::setSmartRouteModel(chosen);
        if (manual)
            StorageUtils::setManualSmartRouteModel();
        testutil::await(config->requestConfig());
        QFETCH(int, mode);
        QFETCH(bool, visible);
        QTRY_COMPARE(h->routeMode(), mode);
        QCOMPARE(h->routeModeVisible(), visible);
        QCOMPARE(h->currentModeName(), mode ? QStringLiteral("智能模式") : QStringLiteral("全局模式"));
        // Puts back the value 1, so that later tests do not start with a forced mode.
        service->patchSeed(Json{{"config", {{"route_control", 1}}}});
    }

    void userChoiceAndOldValue()
    {
        DeskHomeController *h = home();
        // Setting the mode on the page stores the mode and also marks it as the user's own, which
        // the rules above respect.
        h->setRouteMode(0);
        QCOMPARE(StorageUtils::getSmartRouteModel(), 0);
        QCOMPARE(StorageUtils::getManualSmartRouteModel(), 1);
        // The old boolean is carried over once, only without a choice.
        StorageUtils::clear();
        PreferencesStore::instance().set(StorageUtils::kSmartRouteUserControlOld, false);
        // The old value false becomes mode 0 and counts as a choice made by hand.
        GlobalController::calibrateSmartRouteFromOldCache();
        QCOMPARE(StorageUtils::getSmartRouteModel(), 0);
        QCOMPARE(StorageUtils::getManualSmartRouteModel(), 1);
        PreferencesStore::instance().set(StorageUtils::kSmartRouteUserControlOld, true);
        // A choice exists by now, so the old value, though changed to true, is not taken over and
        // the mode stays 0.
        GlobalController::calibrateSmartRouteFromOldCache();
        QCOMPARE(StorageUtils::getSmartRouteModel(), 0);
    }

    // Connect through the simulator: the document Init got, state 2 on the
    // datagram, and the routes for each kind of line and mode.
    void connectSendsTheDocumentAndSetsRoutes_data()
    {
        QTest::addColumn<int>("lineId");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("proxyType");
        // In global mode the type is 2 whatever the line. In smart mode the line decides: 0 for
        // the one in China, 1 for the one elsewhere.
        QTest::newRow("global") << 101 << 0 << 2;
        QTest::newRow("smart, CN line") << 101 << 1 << 0;
        QTest::newRow("smart, other line") << 104 << 1 << 1;
    }
    void connectSendsTheDocumentAndSetsRoutes()
    {
        QFETCH(int, lineId);
        QFETCH(int, mode);
        QFETCH(int, proxyType);
        QDir(RouteUtils::getTargetDir()).mkpath(QStringLiteral("."));
        QFile ranges(RouteUtils::getTargetDir() + QLatin1Char('/') + RouteUtils::cnIpFileName());
        QVERIFY(ranges.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Windows line ends, an empty line and one of blanks only: the reader must make exactly
        // two ranges of this, with no stray characters in the routes.
        ranges.write("1.0.1.0/24\r\n\n  \n1.0.2.0/23\n");
        ranges.close();

        DeskHomeController *h = connected(lineId, mode);
        const Json init = recorded("init.json");
        QStringList keys;
        for (auto it = init.begin(); it != init.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Names and order of the keys are both fixed. A field added to or moved in the document
        // fails here.
        QCOMPARE(keys, (QStringList{"name",
                                    "action",
                                    "client_private_key",
                                    "client_public_key",
                                    "endpoint_public_key",
                                    "endpoint",
                                    "log_path",
                                    "allow_ip",
                                    "flow_status",
                                    "log_level",
                                    "dsn",
                                    "expire_ts",
                                    "local_addr",
                                    "dns",
                                    "proxy_type",
                                    "xray_dns",
                                    "xray_routing",
                                    "geo_env_path",
                                    "smart_dns_up",
                                    "tun_mode"}));
        QCOMPARE(js(init["name"]), js("utun244"));
        QCOMPARE(js(init["proxy_type"]), js(proxyType));
        QCOMPARE(js(init["dns"]), js(Json::array({"22.0.0.1"})));
        QVERIFY(!init["client_private_key"].get<std::string>().empty());
        QVERIFY(!init["endpoint_public_key"].get<std::string>().empty());
        // The library is told the port on which the session listens for its status datagrams. The
        // address is a colon and the port, with no host in front.
        QCOMPARE(QString::fromStdString(init["local_addr"].get<std::string>()),
                 QStringLiteral(":%1").arg(TunnelSession::instance().statusPort()));
        // The path must use forward slashes on each platform.
        QVERIFY(!QString::fromStdString(init["geo_env_path"].get<std::string>()).contains(QLatin1Char('\\')));

        const Json routes = recorded("routes.json");
        // The two halves together cover all IPv4 addresses. Being more specific than a default
        // route, they win over it without replacing it. The last entry is the DNS server named in
        // the document.
        const Json halves = Json::array({"0.0.0.0/1", "128.0.0.0/1", "22.0.0.1/32"});
        const Json cn = Json::array({"1.0.1.0/24", "1.0.2.0/23"});
        // Type 2 sends everything through the tunnel. Type 0 does too but takes the listed ranges
        // out again. Type 1 turns this round: only the listed ranges and the DNS server go
        // through.
        if (proxyType == 2) {
            QCOMPARE(js(routes["Routes"]), js(halves));
            QCOMPARE(js(routes["RemoveRoutes"]), js(Json::array()));
        } else if (proxyType == 0) {
            QCOMPARE(js(routes["Routes"]), js(halves));
            QCOMPARE(js(routes["RemoveRoutes"]), js(cn));
        } else {
            QCOMPARE(js(routes["Routes"]), js(Json::array({"1.0.1.0/24", "1.0.2.0/23", "22.0.0.1/32"})));
            QCOMPARE(js(routes["RemoveRoutes"]), js(Json::array()));
        }
        // The server without its port, and the API host (by name, mode domain).
        const Json &excluded = routes["RemoveDomainAndIPs"];
        // These must stay outside the tunnel: the server, whose own traffic would otherwise be
        // routed into itself, and the API host.
        QCOMPARE(js(excluded), js(Json::array({"127.0.0.1", "api.tovasi.test"})));

        // The stored key pair is reused on the next connect.
        const QString pair = StorageUtils::getWgKeypair();
        testutil::await(h->doDisconnect());
        QCOMPARE(h->connectState(), TunnelSession::Idle);
        // After a disconnect no configuration may remain in the session.
        QVERIFY(!TunnelSession::instance().tunnelConfig());
        h->toggleConnect();
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Connected, 10000);
        QCOMPARE(StorageUtils::getWgKeypair(), pair);
        QCOMPARE(js(recorded("init.json")["client_private_key"]), js(init["client_private_key"]));
    }

    void excludeHosts_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("server");
        QTest::newRow("endpoint with port") << ""
                                            << "203.0.113.7:51820"
                                            << "203.0.113.7";
        // When there is a dsn, its host is used and not the endpoint's. It is the part between the
        // @ and the port.
        QTest::newRow("dsn with user information") << "vless://id@edge.example.net:443"
                                                   << "203.0.113.7:1"
                                                   << "edge.example.net";
        // This dsn cannot be split into host and port. The result is no server at all, not a
        // fallback to the endpoint, and the error is logged.
        QTest::newRow("dsn without port after the host") << "x:y@host"
                                                         << "203.0.113.7:1"
                                                         << "";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }
    void excludeHosts()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, endpoint);
        QFETCH(QString, server);
        LineInfo info;
        info.endpoint = endpoint;
        info.dsn = dsn;
        // The document comes from the same builder that a connection uses, so the parsing is
        // tested on the form it really gets.
        const Json doc = TunnelSession::buildTunnelConfig(info, Json{{"private", "a"}, {"public", "b"}}, 1, {}, {}, 1);
        LogCapture log;
        const QStringList hosts = TunnelSession::excludeHostsOf(doc);
        QStringList expected;
        if (!server.isEmpty())
            expected << server;
        // The API host is added at the end even when no server could be found.
        expected << QStringLiteral("api.tovasi.test");  // the API host in use, by name
        QCOMPARE(hosts, expected);
        // Only the row whose dsn starts with "x:" may log an error. An empty dsn is normal and
        // must stay quiet.
        QCOMPARE(log.count(QStringLiteral("excludeHosts parse error: ")), dsn.startsWith(QLatin1String("x:")) ? 1 : 0);
        // Without a document the list is empty; not even the API host is in it.
        QVERIFY(TunnelSession::excludeHostsOf(std::nullopt).isEmpty());
    }

    // An empty toast means that the failure itself shows none; an empty logged means that the log
    // is not checked.
    void connectFailures_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("logged");
        QTest::newRow("Init error") << QByteArray(R"({"init_error":"boom"})") << "连接失败：boom"
                                    << "";
        QTest::newRow("no key pair") << QByteArray(R"({"null":["GetPrivateAndPubKey"]})") << "密钥获取失败"
                                     << "";
        // Init blocks for 3 s of real time while the limits run at a twentieth, so the attempt
        // gives up long before the library returns.
        QTest::newRow("Init hangs") << QByteArray(R"({"hang_init_ms":3000})") << "连接超时，请重试"
                                    << "";
        // Init succeeds but the library does not report back, so the attempt ends by its own time
        // limit, which is logged and not shown.
        QTest::newRow("no datagram") << QByteArray(R"({"datagram":"none"})") << ""
                                     << "TCP completion timeout";
        // Noise on the status port is ignored; the watchdog ends the attempt.
        QTest::newRow("malformed datagram") << QByteArray(R"({"datagram":"malformed"})") << ""
                                            << "processDatagram ignored: ";
        // init() has left the session without adapter steps, so the library's own words reach the
        // user behind the usual prefix.
        QTest::newRow("not ready twice") << QByteArray(R"({"not_ready_times":2})")
                                         << "连接失败：Wintun device Not Ready"
                                         << "";
    }
    void connectFailures()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, toast);
        QFETCH(QString, logged);
        // Replaces the default settings from init() before the connection starts.
        sim(Json::parse(settings.toStdString()));
        LogCapture log;
        DeskHomeController *h = home();
        testutil::await(h->selectLine(line(101)));
        h->toggleConnect();
        // The state changes at once, before any answer. The second press therefore meets a running
        // attempt, and its refusal is the first toast in the list.
        QCOMPARE(h->connectState(), TunnelSession::Connecting);
        h->toggleConnect();  // refused while connecting
        QCOMPARE(toasts.value(0), QStringLiteral("正在处理中，请稍后"));
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Idle, 15000);
        if (!toast.isEmpty())
            QTRY_VERIFY(toasts.contains(toast));
        else
            QCOMPARE(toasts.size(), 1);
        // The refusal of the second press is the only toast allowed when the row expects none.
        if (!logged.isEmpty())
            QTRY_VERIFY(log.count(logged) > 0);
        // A failed attempt must not leave a configuration behind, as later code would take it for
        // a live tunnel.
        QVERIFY(!TunnelSession::instance().tunnelConfig());
    }

    void notReadyRepairsAndRetriesOnce()
    {
        sim(Json{{"not_ready_times", 1}});
        // The Windows steps, with netsh and reg answered here.
        QStringList regCalls;
        // The runner stands in for both commands. Calls starting with "interface" are left out of
        // the record, and the rest are noted by their first word. Each call succeeds with no
        // output.
        TunnelSession::instance().setAdapterRepair(std::make_unique<WintunRepair>(
            [&regCalls](QString, QStringList args, std::chrono::milliseconds) -> QCoro::Task<CommandResult> {
                if (args.first() != QLatin1String("interface"))
                    regCalls << args.first();
                co_return CommandResult{0, {}};
            }));
        DeskHomeController *h = home();
        testutil::await(h->selectLine(line(101)));
        h->toggleConnect();
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Connected, 10000);
        // The leftover entry is looked up first and then deleted, once each. A second round of
        // repairs would show up as further entries.
        QCOMPARE(regCalls, (QStringList{"query", "delete"}));
        QVERIFY(toasts.contains(QStringLiteral("已修复系统网络组件残留，正在重新连接")));
    }

    void notReadyRepairFails()
    {
        sim(Json{{"not_ready_times", 1}});
        TunnelSession::instance().setAdapterRepair(std::make_unique<WintunRepair>(
            [](QString, QStringList args, std::chrono::milliseconds) -> QCoro::Task<CommandResult> {
                // Only the delete step fails, with code 5. The blanks around its output must be
                // trimmed before it goes into the toast.
                co_return CommandResult{args.first() == QLatin1String("delete") ? 5 : 0, QStringLiteral(" denied ")};
            }));
        DeskHomeController *h = home();
        testutil::await(h->selectLine(line(101)));
        h->toggleConnect();
        // If the repair fails the session gives up, although the library would have been ready on
        // a second try.
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Idle, 10000);
        QTRY_VERIFY(toasts.contains(QStringLiteral("清理失败：denied")));
    }

    void routeInfoRefusedOrMalformed()
    {
        devservice::Fault refused;
        refused.code = 5001;
        service->setFault("/api/app/v3/user/route_info", refused);
        DeskHomeController *h = home();
        testutil::await(h->selectLine(line(101)));
        h->toggleConnect();
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Idle, 10000);
        QTRY_COMPARE(toasts.value(0), QStringLiteral("injected failure"));
        // The request is refused before the library is involved, so Init has recorded nothing.
        QVERIFY(!recorded("init.json").is_object());

        // An answer with a wrong type fails the request: the error handler's message.
        service->clearFaults();
        // A number where the address should be text. The wording of the toast is not fixed here,
        // only that there is one and that Init is again not reached.
        service->patchSeed(Json{{"routeInfo", {{"101", {{"ip", 7}}}}}});
        toasts.clear();
        h->toggleConnect();
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Idle, 10000);
        QTRY_VERIFY(!toasts.isEmpty());
        QVERIFY(!recorded("init.json").is_object());
        service->patchSeed(Json{{"routeInfo", {{"101", {{"ip", "127.0.0.1:51801"}}}}}});
    }

    // Only a status object moves the state; anything else another local
    // program could send is logged and leaves the tunnel up.
    void datagrams()
    {
        DeskHomeController *h = connected(101);
        TunnelSession &tunnel = TunnelSession::instance();
        LogCapture log;
        // The first two are proper objects and cause neither a change nor a log entry; the other
        // three are malformed and logged. That is why the count below is 3 and not 5.
        const QList<QByteArray> noise{
            QByteArray(R"({"type":"status","value":200})"),  // again while connected
            QByteArray(R"({"type":"log","value":"x"})"),
            QByteArray("\xff\xfe{", 3),  // not UTF-8
            QByteArray("{\"type\":"),    // not JSON
            QByteArray("[200]"),         // not an object
        };
        for (const QByteArray &d : noise) {
            tunnel.handleDatagram(d);
            QCOMPARE(h->connectState(), TunnelSession::Connected);
        }
        QCOMPARE(log.count(QStringLiteral("processDatagram ignored: ")), 3);
        QVERIFY(tunnel.tunnelConfig());
        // A real datagram from another process on loopback: still connected.
        QUdpSocket other;
        // Goes through the real socket, unlike the direct calls above, and brings the count of
        // ignored datagrams to 4.
        other.writeDatagram(QByteArray("garbage"), QHostAddress::LocalHost, tunnel.statusPort());
        QTRY_COMPARE(log.count(QStringLiteral("processDatagram ignored: ")), 4);
        QCOMPARE(h->connectState(), TunnelSession::Connected);
        // Nobody binds beside the status port (to read or race its datagrams).
        QUdpSocket beside;
        // Asking to share the address must not help: the session holds its port exclusively, on
        // loopback and against a bind to all addresses.
        QVERIFY(!beside.bind(QHostAddress::LocalHost, tunnel.statusPort(),
                             QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        QVERIFY(!beside.bind(QHostAddress::AnyIPv4, tunnel.statusPort(),
                             QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    }

    void disconnectEndsWhenCloseHangs()
    {
        DeskHomeController *h = connected(101);
        // Written only after the connection is up, so the hang affects the close and not the
        // start.
        sim(Json{{"hang_close_ms", 3000}});
        QElapsedTimer t;
        t.start();
        testutil::await(h->doDisconnect());
        QCOMPARE(h->connectState(), TunnelSession::Idle);
        // 5 s race plus 1 s, scaled by 0.05.
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        // Takes the hang out again before cleanup() and the following tests use the library.
        sim();
    }

    void lineChangeWhileConnectedDisconnects()
    {
        DeskHomeController *h = connected(101);
        testutil::await(h->selectLine(line(101)));  // the same line: only closes the drawer
        QCOMPARE(h->connectState(), TunnelSession::Connected);
        // The new line is stored and the disconnect begins, but the await ends before the tunnel
        // is down. The next selection therefore still finds it disconnecting and is refused, which
        // leaves 102 selected.
        testutil::await(h->selectLine(line(102)));
        QCOMPARE(h->connectState(), TunnelSession::Disconnecting);
        testutil::await(h->selectLine(line(103)));  // refused while disconnecting
        QCOMPARE(toasts.last(), QStringLiteral("正在处理中，请稍后再切换"));
        QCOMPARE(h->currentLineId(), 102);
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Idle, 5000);
    }

    void withoutUserOrLine()
    {
        DeskHomeController *h = home();
        // Removes the user while the controller lives on, so pressing connect must notice that
        // nobody is signed in.
        StorageUtils::clear();
        h->toggleConnect();
        QCOMPARE(toasts.last(), QStringLiteral("请先登录"));
        signIn();
        // Empty lists in storage and a failing request together leave the new controller no source
        // for a line. The old controller goes first, since home() would reuse it.
        StorageUtils::setLines(Lines{});
        testutil::StartedControllers::instance().reset();
        devservice::Fault down;
        down.status = 502;
        service->setFault("/api/app/v3/route_list", down);
        h = home();
        QVERIFY(!h->currentLine());
        QCOMPARE(h->lineButtonText(), QStringLiteral("选择线路"));
        h->toggleConnect();
        // Without a line, connect opens the list for the user to choose from and starts nothing.
        QVERIFY(h->lineListOpen());
        QCOMPARE(h->connectState(), TunnelSession::Idle);
    }

    // A 4003 answered to every request of a focus refresh while connected:
    // one toast, one sign-out (disconnecting first), and no answer of the
    // old account stored after it.
    void expiredSessionWhileConnectedSignsOutOnce()
    {
        DeskHomeController *h = connected(101);
        // Done before the counter is attached, so the only root change counted is the one to the
        // login page.
        AppNavigator::instance().replaceRoot(AppPages::kDashboard);
        devservice::Fault expired;
        expired.code = 4003;
        for (const char *path :
             {"/api/app/v3/user/user_info", "/api/app/v3/common/config_info", "/api/app/v3/common/marquee_info",
              "/api/app/v3/common/broadcast/last", "/api/app/v3/route_list", "/api/app/v3/common/feedback/last"})
            service->setFault(path, expired);
        int routeChanges = 0;
        const auto counting =
            connect(&AppNavigator::instance(), &AppNavigator::rootChanged, this, [&] { ++routeChanges; });
        // Real time limits here: the emulator's few threads answer them in turn.
        Clock::setTimeScale(1);
        // The tasks start running as they are created. All four requests are under way before the
        // first answer is awaited, as they are in a real refresh.
        std::vector<QCoro::Task<BaseReponseData>> calls;
        ApiService api;
        calls.push_back(api.userRefresh());
        calls.push_back(api.configInfo());
        calls.push_back(api.broadcastLast());
        calls.push_back(api.feedbackLast());
        // The dashboard's own refresh meets the same answers: each answer
        // here is 4003, or dropped because the sign-out had begun.
        for (auto &call : calls) {
            // Two outcomes are right: the answer arrives and checkCode() turns it down, or the
            // sign-out has already cancelled the request. Any other kind of error fails the check.
            try {
                QVERIFY(!NetReponseDataCheck::checkCode(testutil::await(std::move(call)), true));
            } catch (const HttpError &e) {
                QCOMPARE(e.type, HttpErrorType::cancel);
            }
        }
        Clock::setTimeScale(0.05);
        QTRY_COMPARE(AppNavigator::instance().currentRoute(), AppPages::kLogin);
        QTRY_COMPARE(TunnelSession::instance().state(), TunnelSession::Idle);
        // Gives a second sign-out or a second toast the time to appear before they are counted.
        QTest::qWait(50);
        // The counting lambda refers to a local variable, so the connection has to end before the
        // method does.
        disconnect(counting);
        QCOMPARE(routeChanges, 1);
        QCOMPARE(toasts.size(), 1);
        QVERIFY(!StorageUtils::getUser());
        QVERIFY(!AppNavigator::instance().signingOut());
        Q_UNUSED(h);
    }

    // An answer that arrives after its account signed out is dropped: the
    // next account never sees the old line list or selection.
    void answerAfterSignOutIsDropped()
    {
        devservice::Fault slow;
        slow.delayMs = 300;
        service->setFault("/api/app/v3/route_list", slow);
        ApiService api;
        QCoro::Task<BaseReponseData> pending = api.routeList();
        // The sign-out comes at 50 ms and the answer is held back for 300 ms, so the request is
        // still open when its account leaves.
        QTimer::singleShot(50, [] { GlobalController::logout(); });
        bool dropped = false;
        try {
            (void)testutil::await(std::move(pending));
        } catch (const HttpError &e) {
            // A normal answer throws nothing and leaves this false, so the test passes only if the
            // request was cancelled.
            dropped = e.type == HttpErrorType::cancel;
        }
        QVERIFY(dropped);
        QVERIFY(!StorageUtils::getUser());
    }

    // Leaving the program (the tray's "退出", or close without the tray
    // choice) disconnects first, then ends the event loop with 0.
    // The account tab's switch stays on only once rules are known to go in:
    // while connected they go in at once; otherwise an empty table goes in
    // and out. When the library refuses, the switch goes back off and the
    // toast says why, wherever the user is.
    void killSwitchOnlyWhereRulesGoIn_data()
    {
        QTest::addColumn<bool>("connectedFirst");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("idle") << false << QString();
        // The refusal is the text the library gives back, and the toast must repeat it behind its
        // own prefix.
        QTest::newRow("idle, refused") << false << QStringLiteral("nftables: Operation not permitted");
        QTest::newRow("connected") << true << QString();
        QTest::newRow("connected, refused") << true << QStringLiteral("无法连接隧道服务");
    }
    void killSwitchOnlyWhereRulesGoIn()
    {
        QFETCH(bool, connectedFirst);
        QFETCH(QString, refusal);
        Json settings = Json::object();
        // Set before connecting, because sim() would otherwise wipe the recordings that
        // connected() waits for.
        if (!refusal.isEmpty())
            settings["kill_switch_error"] = refusal.toStdString();
        sim(settings);
        if (connectedFirst)
            connected(101);
        // Created outside the registry, so nothing else destroys it; the guard does so even when a
        // check ends the test early.
        auto *my = new DeskMyController(AppContext(testutil::session()));
        auto drop = qScopeGuard([my] { delete my; });
        // Has to listen before the first press, or it could miss the answer.
        QSignalSpy settled(&TunnelSession::instance().killSwitch(), &TunnelKillSwitch::wantedSettled);
        my->toggleKillSwitch();
        if (!connectedFirst)
            my->toggleKillSwitch();  // a second press before the answer is ignored
        // One result for two presses shows that the second was ignored. Had it counted, the switch
        // would be off again.
        QTRY_COMPARE(settled.size(), 1);
        const bool on = refusal.isEmpty();
        QCOMPARE(my->killSwitch(), on);
        QCOMPARE(StorageUtils::getKillSwitch(), on);
        // In the idle case the switch is on but no rules are in force: the empty table was only a
        // trial. Rules are held only when the switch is on and the tunnel is up.
        QTRY_COMPARE(TunnelSession::instance().killSwitch().engaged(), on && connectedFirst);
        // What the library holds: rules only while connected.
        QTRY_COMPARE(LibraryTunnelBackend::instance().killSwitchEngaged(), on && connectedFirst);
        QTRY_VERIFY(!toasts.isEmpty());
        QCOMPARE(toasts.last(), on ? QStringLiteral("断网保护已开启：加速中断时，本应走加速的流量将被拦截")
                                   : QStringLiteral("断网保护未能开启，已关闭：") + refusal);
        // Turning the switch off settles a second time and must also take the rules out of the
        // library.
        if (on) {
            my->toggleKillSwitch();
            QTRY_COMPARE(settled.size(), 2);
            QVERIFY(!StorageUtils::getKillSwitch());
            QTRY_VERIFY(!LibraryTunnelBackend::instance().killSwitchEngaged());
        }
    }

    // No line can be measured: the drawer says so in one line, and the
    // fastest choice says it cannot choose before it connects a line.
    void fastestWithoutFiguresSaysSo()
    {
        Json lines = seedLines.toJson();
        // Without an address there is nothing to measure, so each line of both groups ends up
        // without a figure.
        for (const char *tier : {"vip", "svip"}) {
            if (lines.contains(tier) && lines[tier].is_array())
                for (Json &l : lines[tier])
                    l["ip"] = "";
        }
        service->patchSeed(Json{{"lines", lines}});
        // The seed is restored by a guard because a failed check returns from the middle of the
        // test.
        auto restore = qScopeGuard([this] { service->patchSeed(Json{{"lines", seedLines.toJson()}}); });
        DeskHomeController *h = home();
        QVERIFY(testutil::await(h->requestLines()));
        h->selectLineById(DeskHomeController::kFastestVip);
        QTRY_VERIFY(h->currentLineName().startsWith(QStringLiteral("最快线路")));
        h->toggleConnect();
        // Even with no figures a line is connected; being unable to choose the fastest must not
        // stop the user.
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Connected, 10000);
        QCOMPARE(h->latencyNote(), QStringLiteral("无法测量线路延迟：没有线路应答，无法选出最快线路"));
        // Compared by its beginning only, because the name of the line follows. If the toast is
        // missing, the failure prints all those collected.
        const auto said = std::find_if(toasts.cbegin(), toasts.cend(), [](const QString &t) {
            return t.startsWith(QStringLiteral("无法测量线路延迟，选不出最快线路，改为连接"));
        });
        QVERIFY2(said != toasts.cend(), qPrintable(toasts.join(QLatin1Char('|'))));
    }

    // The fastest choice picks among the lines the account may use, here
    // with the free line unmeasurable and the members' lines answering: a
    // free account connects the free line, a member the fastest; a tab
    // without a usable line has no fastest choice.
    void fastestOnlyAmongUsableLines_data()
    {
        QTest::addColumn<qint64>("vipExpiry");  // seconds from now; 0: never
        QTest::addColumn<qint64>("svipExpiry");
        QTest::addColumn<qint64>("connects");
        QTest::addColumn<bool>("svipFastest");
        // A free account and one that ran out a minute ago get 101, although it cannot be
        // measured. Either membership opens the vip lines and gets 102, but only SVIP gives the
        // svip tab a fastest choice.
        QTest::newRow("free account") << qint64(0) << qint64(0) << qint64(101) << false;
        QTest::newRow("VIP ran out") << qint64(-60) << qint64(0) << qint64(101) << false;
        QTest::newRow("VIP member") << qint64(86400) << qint64(0) << qint64(102) << false;
        QTest::newRow("SVIP member") << qint64(0) << qint64(86400) << qint64(102) << true;
    }
    void fastestOnlyAmongUsableLines()
    {
        QFETCH(qint64, vipExpiry);
        QFETCH(qint64, svipExpiry);
        QFETCH(qint64, connects);
        QFETCH(bool, svipFastest);
        Json lines = seedLines.toJson();
        lines["vip"][0]["ip"] = "";  // 101, the free line
        service->patchSeed(Json{{"lines", lines}});
        auto restore = qScopeGuard([this] { service->patchSeed(Json{{"lines", seedLines.toJson()}}); });
        // The account as stored here: the session's own refresh of the user fails.
        devservice::Fault noRefresh;
        noRefresh.status = 502;
        service->setFault("/api/app/v3/user/user_info", noRefresh);
        const qint64 now = GlobalController::getCurrentTime();
        User user = *StorageUtils::getUser();
        // The names do not match the columns: expire_time holds the VIP expiry and vip_expire_time
        // the SVIP one. A column of 0 stays 0, meaning no membership, and does not become a moment
        // that is just passing.
        user.expire_time = vipExpiry ? now + vipExpiry : 0;
        user.vip_expire_time = svipExpiry ? now + svipExpiry : 0;
        StorageUtils::setUser(user);

        DeskHomeController *h = home();
        QVERIFY(testutil::await(h->requestLines()));
        QTRY_VERIFY(!h->vipRows()->items().isEmpty());  // the drawer's own load
        const auto svipRows = h->svipRows()->items();
        // The fastest choice, when there is one, is the first row, so looking at that row is
        // enough.
        QCOMPARE(!svipRows.isEmpty() && svipRows.first().fastest, svipFastest);
        h->selectLineById(DeskHomeController::kFastestVip);
        QTRY_VERIFY(h->currentLineName().startsWith(QStringLiteral("最快线路")));
        h->toggleConnect();
        QTRY_COMPARE_WITH_TIMEOUT(h->connectState(), TunnelSession::Connected, 10000);
        QCOMPARE(h->currentLineId(), connects);
        // If a line closed to the account had been picked, this demand for a membership would have
        // appeared.
        QVERIFY2(!toasts.contains(QStringLiteral("请先开通会员")), qPrintable(toasts.join(QLatin1Char('|'))));
    }

    void exitDisconnectsFirst()
    {
        DeskHomeController *h = connected(101);
        // Closing is blocked at first, so the last check proves that the exit lifts the block
        // itself.
        WindowService::instance().setPreventClose(true);
        QEventLoop loop;
        int code = -1;
        // Posted into the loop so that the exit begins only once loop.exec() is running; ending a
        // loop that has not started would have no effect. The code starts at -1, so 0 can only
        // come from the exit.
        QTimer::singleShot(0, [&] { async::detach(TrayUtils::instance().exitApp()); });
        code = loop.exec();
        QCOMPARE(code, 0);
        QCOMPARE(h->connectState(), TunnelSession::Idle);
        QVERIFY(!WindowService::instance().preventClose());
    }
};

// As the test class is declared in this .cpp file, the moc output must be included after it.
VYR_TEST_MAIN(TstDeskHome)
#include "tst_desk_home.moc"
