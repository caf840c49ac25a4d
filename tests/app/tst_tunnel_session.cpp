// The tunnel session's state machine over a backend of the test's own: no
// library and no thread of its own, the line's parameters from the emulator.
#include "common/await.h"
#include "common/dev_env.h"
#include "common/test_main.h"

#include "async/clock.h"
#include "core/controller/tunnel_kill_switch.h"
#include "core/controller/tunnel_session.h"
#include "core/stores/storage_utils.h"
#include "core/overlays/overlay_services.h"
#include "data/models/line.h"
#include "data/net/api_service.h"
#include "tunnel_client/tunnel_backend.h"

#include <QMetaEnum>
#include <QMutex>
#include <QTimer>

namespace {
// Answers as the library would, and says what it was asked.
class FakeBackend : public TunnelBackend {
    Q_OBJECT
public:
    QString initAnswer;   // what each init answers
    bool comesUp = true;  // a start reports the tunnel up
    QString statsAnswer;  // the figures
    QList<Json> inits;    // the documents, in order
    QStringList calls;    // "init", "start", "close", "routes", in order
    QList<RouteSet> routes;
    QMutex rulesMutex;
    QList<std::optional<KillSwitch::Rules>> ruleChanges;

    QCoro::Task<QString> init(TunnelConfig config) override
    {
        calls << QStringLiteral("init");
        inits << config.document;
        co_return initAnswer;
    }
    void start() override
    {
        calls << QStringLiteral("start");
        if (comesUp)
            QTimer::singleShot(0, this, [this] { emit libraryEvent(R"({"type":"status","value":200})"); });
    }
    QCoro::Task<> close() override
    {
        calls << QStringLiteral("close");
        co_return;
    }
    QCoro::Task<QString> setRoutes(RouteSet set) override
    {
        calls << QStringLiteral("routes");
        routes << set;
        co_return QStringLiteral("ok");
    }
    QCoro::Task<QString> stats() override
    {
        if (traffic.isEmpty())
            co_return statsAnswer;
        // Counters that move: traffic goes out at each reading, and comes
        // back when it flows.
        ++readings;
        co_return QString::fromStdString(
            Json{{"tx_bytes", readings * 100}, {"rx_bytes", traffic == QLatin1String("flowing") ? readings * 100 : 0}}
                .dump());
    }
    // Moving the routes: unsupported until a test gives an answer.
    std::optional<QString> repinAnswer;
    QString traffic;  // "flowing", "stalled" or empty (the plain figures)
    int readings = 0;
    QCoro::Task<std::optional<QString>> repin() override
    {
        calls << QStringLiteral("repin");
        co_return repinAnswer;
    }
    QCoro::Task<QString> newKeyPair() override
    {
        co_return QStringLiteral(R"({"code":200,"result":{"private":"cHJpdmF0ZQ==","public":"cHVibGlj"}})");
    }
    QCoro::Task<std::optional<QString>> seedDomain(QString) override { co_return std::nullopt; }
    // Called on the kill switch's queue.
    QString setKillSwitch(const std::optional<KillSwitch::Rules> &rules) override
    {
        const QMutexLocker lock(&rulesMutex);
        ruleChanges << rules;
        return {};
    }
    // The rules last asked for: none once they were lifted.
    std::optional<KillSwitch::Rules> rulesInForce()
    {
        const QMutexLocker lock(&rulesMutex);
        return ruleChanges.isEmpty() ? std::nullopt : ruleChanges.last();
    }
    int ruleChangeCount()
    {
        const QMutexLocker lock(&rulesMutex);
        return int(ruleChanges.size());
    }
    bool killSwitchEngaged() override { return false; }
    bool eventsInProcess() const override { return true; }
};
}  // namespace

class TstTunnelSession : public QObject {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;
    // Kept to the end: the kill switch's queue may still call one that a
    // test has finished with.
    std::vector<std::unique_ptr<FakeBackend>> backends;
    FakeBackend &newBackend() { return *backends.emplace_back(std::make_unique<FakeBackend>()); }
    // Kept to the end too: a step of an attempt may still be on its way
    // when a test has seen what it waits for.
    std::vector<std::unique_ptr<TunnelSession>> sessions;
    TunnelSession &newSession(FakeBackend &backend)
    {
        return *sessions.emplace_back(std::make_unique<TunnelSession>(backend));
    }
    Line line101;

    QStringList toasts;
    // The session's states as they change, "recovering" among them.
    QStringList states;
    void watch(TunnelSession &tunnel)
    {
        states.clear();
        connect(&tunnel, &TunnelSession::stateChanged, this, [this, &tunnel] {
            const QString now =
                tunnel.recovering()
                    ? QStringLiteral("recovering")
                    : QString::fromLatin1(QMetaEnum::fromType<TunnelSession::State>().valueToKey(tunnel.state()));
            if (states.isEmpty() || states.last() != now)
                states << now;
        });
    }

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        const std::string token = service->tokenFor("13800000001");
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", token}, {"phone", "13800000001"}}));
        const BaseReponseData lines = testutil::await(ApiService(CancelToken()).routeList());
        for (const Line &l : Lines::fromJson(lines.data).allLines()) {
            if (l.id == 101)
                line101 = l;
        }
        QCOMPARE(line101.id, 101);
        connect(&ToastService::instance(), &ToastService::changed, this, [this] {
            if (ToastService::instance().shown())
                toasts << ToastService::instance().text();
        });
    }

    void init()
    {
        Clock::setTimeScale(0.01);
        toasts.clear();
        StorageUtils::setKillSwitch(false);
    }

    // Connect, the routes once up, and disconnect.
    void connectAndDisconnect()
    {
        FakeBackend &backend = newBackend();
        TunnelSession &tunnel = newSession(backend);
        tunnel.connectLine(line101, 0);
        QCOMPARE(tunnel.state(), TunnelSession::Connecting);
        QTRY_COMPARE(tunnel.state(), TunnelSession::Connected);
        QTRY_COMPARE(backend.routes.size(), 1);
        QCOMPARE(backend.calls, (QStringList{"close", "init", "start", "routes"}));
        QCOMPARE(backend.inits.first().value("name", ""), "utun244");
        QCOMPARE(backend.inits.first().value("client_public_key", ""), "cHVibGlj");
        QCOMPARE(backend.inits.first().value("proxy_type", -1), 2);  // global
        QCOMPARE(backend.routes.first().through.mid(0, 2), (QStringList{"0.0.0.0/1", "128.0.0.0/1"}));
        QVERIFY(tunnel.tunnelConfig());

        testutil::await(tunnel.doDisconnect());
        QCOMPARE(tunnel.state(), TunnelSession::Idle);
        QCOMPARE(backend.calls.last(), QStringLiteral("close"));
        QVERIFY(!tunnel.tunnelConfig());
    }

    // The library refuses the document: back to idle with its reason; a
    // tunnel that never reports up ends at the watchdog.
    void failures()
    {
        FakeBackend &backend = newBackend();
        TunnelSession &tunnel = newSession(backend);
        backend.initAnswer = QStringLiteral("bad peer key");
        tunnel.connectLine(line101, 0);
        QTRY_COMPARE(tunnel.state(), TunnelSession::Idle);
        QCOMPARE(toasts, QStringList{"连接失败：bad peer key"});
        QVERIFY(!backend.calls.contains(QStringLiteral("start")));
        QVERIFY(!tunnel.tunnelConfig());

        backend.initAnswer.clear();
        backend.comesUp = false;
        backend.calls.clear();
        tunnel.connectLine(line101, 0);
        QTRY_VERIFY(backend.calls.contains(QStringLiteral("start")));
        QCOMPARE(tunnel.state(), TunnelSession::Connecting);
        QTRY_COMPARE(tunnel.state(), TunnelSession::Idle);  // the watchdog
        QCOMPARE(backend.calls.last(), QStringLiteral("close"));
    }

    // A network change, then a tunnel the library reports ended: each time
    // the same document is made again and the session is connected again;
    // a recovery whose tunnel never comes up gives up at its limit.
    void recovery()
    {
        FakeBackend &backend = newBackend();
        TunnelSession &tunnel = newSession(backend);
        watch(tunnel);
        tunnel.connectLine(line101, 0);
        QTRY_COMPARE(tunnel.state(), TunnelSession::Connected);
        const Json first = backend.inits.first();

        states.clear();
        tunnel.networkChanged(QStringLiteral("default route removed"));
        QTRY_COMPARE(states, (QStringList{"recovering", "Connected"}));
        QCOMPARE(backend.inits.size(), 2);
        QCOMPARE(backend.inits[1].value("endpoint", ""), first.value("endpoint", ""));

        states.clear();
        backend.statsAnswer = QStringLiteral(R"({"connected":false})");
        QTRY_VERIFY(states.contains(QStringLiteral("recovering")));
        backend.statsAnswer.clear();
        QTRY_COMPARE(states, (QStringList{"recovering", "Connected"}));
        QCOMPARE(backend.inits.size(), 3);
        QVERIFY(toasts.isEmpty());

        states.clear();
        backend.comesUp = false;
        tunnel.networkChanged(QStringLiteral("link down"));
        QTRY_COMPARE(states.value(states.size() - 1), QStringLiteral("Idle"));
        QCOMPARE(states.first(), QStringLiteral("recovering"));
        QVERIFY(!tunnel.blocked());
        QCOMPARE(toasts, QStringList{"连接超时，请重试"});
    }

    // A network change with a library that moves the routes: the tunnel
    // stays unless the move fails or traffic then gets no answer.
    void networkChangeMovesRoutes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("traffic");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("moved, traffic flows") << QString() << QStringLiteral("flowing") << false;
        QTest::newRow("moved, nothing sent") << QString() << QString() << false;
        QTest::newRow("moved, no answer") << QString() << QStringLiteral("stalled") << true;
        QTest::newRow("not moved") << QStringLiteral("7 routes not moved: no such device") << QString() << true;
    }
    void networkChangeMovesRoutes()
    {
        QFETCH(QString, answer);
        QFETCH(QString, traffic);
        QFETCH(bool, reconnects);
        FakeBackend &backend = newBackend();
        backend.repinAnswer = answer;
        TunnelSession &tunnel = newSession(backend);
        watch(tunnel);
        tunnel.connectLine(line101, 0);
        QTRY_COMPARE(tunnel.state(), TunnelSession::Connected);
        backend.traffic = traffic;
        states.clear();
        tunnel.networkChanged(QStringLiteral("default route added"));
        QTRY_VERIFY(backend.calls.contains(QStringLiteral("repin")));
        if (reconnects) {
            QTRY_COMPARE(states, (QStringList{"recovering", "Connected"}));
            QCOMPARE(backend.inits.size(), 2);
        } else {
            // Past the whole traffic check, and then some.
            QTest::qWait(int(Clock::scaled(std::chrono::milliseconds(3000)).count()) + 50);
            QCOMPARE(states, QStringList());
            QCOMPARE(backend.inits.size(), 1);
            QCOMPARE(tunnel.state(), TunnelSession::Connected);
        }
        QVERIFY(toasts.isEmpty());
        testutil::await(tunnel.doDisconnect());
    }

    // The kill switch follows the session: with the setting off the rules
    // guard a connect only until its routes are in; on, they stay while
    // connected, and a reconnect that gives up keeps blocking until the
    // switch is turned off.
    void killSwitchFollowsTheSession()
    {
        FakeBackend &backend = newBackend();
        TunnelSession &tunnel = newSession(backend);
        TunnelKillSwitch &killSwitch = tunnel.killSwitch();
        tunnel.connectLine(line101, 0);
        QTRY_COMPARE(tunnel.state(), TunnelSession::Connected);
        QTRY_COMPARE(backend.routes.size(), 1);
        testutil::await(killSwitch.settled());
        QCOMPARE(backend.ruleChangeCount(), 2);
        QVERIFY(backend.ruleChanges.first() && backend.ruleChanges.first()->through.contains("0.0.0.0/1"));
        QVERIFY(!backend.rulesInForce());
        QVERIFY(!killSwitch.engaged());
        testutil::await(tunnel.doDisconnect());

        StorageUtils::setKillSwitch(true);
        tunnel.connectLine(line101, 0);
        QTRY_COMPARE(backend.routes.size(), 2);
        testutil::await(killSwitch.settled());
        const std::optional<KillSwitch::Rules> connected = backend.rulesInForce();
        QVERIFY(connected);
        QVERIFY(connected->through.contains("128.0.0.0/1"));
        QVERIFY(connected->blockDns && connected->blockIpv6);
        QVERIFY(killSwitch.engaged());

        backend.comesUp = false;
        tunnel.networkChanged(QStringLiteral("link down"));
        QTRY_VERIFY(tunnel.blocked());
        QCOMPARE(tunnel.state(), TunnelSession::Idle);
        QCOMPARE(toasts, QStringList{"重新连接失败，断网保护正在拦截流量，断开后恢复上网"});
        testutil::await(killSwitch.settled());
        QVERIFY(backend.rulesInForce());

        killSwitch.setWanted(false);
        QVERIFY(!tunnel.blocked());
        testutil::await(killSwitch.settled());
        QVERIFY(!backend.rulesInForce());
        QVERIFY(!StorageUtils::getKillSwitch());
    }
};

VYR_TEST_MAIN(TstTunnelSession)
#include "tst_tunnel_session.moc"
