#include "common/await.h"
#include "common/log_capture.h"
#include "common/test_main.h"

#include "tunnel_client/library_backend.h"

#include <QFile>
#include <QUdpSocket>

using Json = nlohmann::ordered_json;

// Runs twice: with the tunnel simulator (TUNNEL_LIB names it) and with a
// library path that does not exist.
class TstTunnelWorker : public QObject {
    Q_OBJECT
    bool withLibrary = false;
    QTemporaryDir dir;

    // Replaces all earlier settings, because the file is truncated, and closes it before
    // publishing its path so that a reader finds the whole document.
    void simulate(const Json &settings)
    {
        const QString path = dir.filePath(QStringLiteral("sim.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(settings.dump()));
        f.close();
        qputenv("CORVEL_SIM", path.toLocal8Bit());
    }

    static LibraryTunnelBackend &backend() { return LibraryTunnelBackend::instance(); }

    static Json config(int port)
    {
        return Json{{"name", "utun244"},
                    {"action", "connect"},
                    {"client_private_key", "PRIVATE-KEY-MARKER"},
                    {"client_public_key", "pub"},
                    {"endpoint_public_key", "epk"},
                    {"endpoint", "127.0.0.1:51820"},
                    {"log_path", ""},
                    {"allow_ip", "0.0.0.0/0"},
                    {"flow_status", 0},
                    {"log_level", 2},
                    {"dsn", ""},
                    {"expire_ts", 0},
                    {"local_addr", QStringLiteral(":%1").arg(port).toStdString()},
                    {"dns", Json::array({"22.0.0.1"})},
                    {"proxy_type", 1}};
    }

private slots:
    void initTestCase()
    {
        const QString lib = qEnvironmentVariable("TUNNEL_LIB");
        withLibrary = !lib.isEmpty();
        // Nothing creates missing/ in the temporary folder, so loading from this path must fail.
        TunWorker::setLibraryPathForTests(withLibrary ? lib : dir.filePath(QStringLiteral("missing/corvel1743638400")));
        simulate(Json::object());
    }

    void firstCommandsShareOneWorker()
    {
        // QCoro tasks start when called, so both commands are under way before either is awaited;
        // a worker started per command would show as a count of 2.
        QCoro::Task<QString> a = TunWorker::instance().sendToWorker(QStringLiteral("dance"));
        QCoro::Task<QString> b = TunWorker::instance().sendToWorker(QStringLiteral("sing"));
        const QString ra = testutil::await(std::move(a));
        const QString rb = testutil::await(std::move(b));
        QCOMPARE(TunWorker::instance().workersStarted(), 1);
        if (withLibrary) {
            QCOMPARE(ra, QStringLiteral("ERR: unknown cmd: dance"));
            QCOMPARE(rb, QStringLiteral("ERR: unknown cmd: sing"));
        } else {
            QCOMPARE(ra, QStringLiteral("ERR: DLL not loaded"));
            QCOMPARE(rb, QStringLiteral("ERR: DLL not loaded"));
        }
    }

    void withoutTheLibrary()
    {
        if (withLibrary)
            QSKIP("the library is present in this run");
        LogCapture log;
        QCOMPARE(testutil::await(backend().init(TunnelConfig{config(9)})), QStringLiteral("ERR: DLL not loaded"));
        backend().start();
        QTRY_COMPARE(log.count(QStringLiteral("Start error: ")), 1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testutil::await(backend().newKeyPair()));
    }

    void keysAndLogsKeepPrivateKeysOut()
    {
        if (!withLibrary)
            QSKIP("needs the library");
        LogCapture log;
        const QString keys = testutil::await(backend().newKeyPair());
        const Json doc = Json::parse(keys.toStdString());
        const std::string priv = doc["result"]["private"].get<std::string>();
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(priv)).size(), 32);
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(doc["result"]["public"].get<std::string>())).size(),
                 32);
        QCOMPARE(log.count(QStringLiteral("GetPrivateAndPubKey: ")), 1);
        QCOMPARE(log.count(QString::fromStdString(priv)), 0);
        testutil::await(backend().init(TunnelConfig{config(9)}));
        QCOMPARE(log.count(QStringLiteral("Init json: ")), 1);
        QCOMPARE(log.count(QStringLiteral("PRIVATE-KEY-MARKER")), 0);
        QCOMPARE(log.count(QStringLiteral("Init result: ")), 1);
    }

    void domainAndErrors()
    {
        if (!withLibrary)
            QSKIP("needs the library");
        simulate(Json{{"domain", ""}});
        QVERIFY(!testutil::await(backend().seedDomain(QStringLiteral("seed.tovasi.test"))));
        simulate(Json{{"domain", R"({"domains":{"pc":["a.test"]}})"}});
        QCOMPARE(testutil::await(backend().seedDomain(QStringLiteral("seed.tovasi.test"))),
                 std::optional<QString>(QStringLiteral(R"({"domains":{"pc":["a.test"]}})")));
        simulate(Json{{"init_error", "adapter busy"}});
        QCOMPARE(testutil::await(backend().init(TunnelConfig{config(9)})), QStringLiteral("adapter busy"));
        simulate(Json{{"null", Json::array({"Init", "SetRoutes"})}});
        QCOMPARE(testutil::await(backend().init(TunnelConfig{config(9)})), QStringLiteral("ERR: Init returned null"));
        QCOMPARE(testutil::await(backend().setRoutes(RouteSet{})), QString());
        simulate(Json::object());
        QCOMPARE(testutil::await(backend().setRoutes(RouteSet{{"0.0.0.0/0"}, {"10.0.0.0/8"}, {"1.2.3.4"}})),
                 QStringLiteral("ok"));
        // close with no start still answers
        LogCapture log;
        testutil::await(backend().close());
        QCOMPARE(log.count(QStringLiteral("Close done")), 1);
    }

    void roundTrip()
    {
        if (!withLibrary)
            QSKIP("needs the library");
        simulate(Json{{"up_delay_ms", 20}});
        QUdpSocket status;
        QVERIFY(status.bind(QHostAddress::LocalHost, 0));
        LogCapture log;
        QCOMPARE(testutil::await(backend().init(TunnelConfig{config(status.localPort())})), QString());
        backend().start();
        QTRY_VERIFY(status.hasPendingDatagrams());
        QByteArray datagram(int(status.pendingDatagramSize()), Qt::Uninitialized);
        status.readDatagram(datagram.data(), datagram.size());
        QVERIFY(Json::parse(datagram.toStdString()) == (Json{{"type", "status"}, {"value", 200}}));
        testutil::await(backend().close());
        QTRY_COMPARE(log.count(QStringLiteral("Start returned")), 1);
    }
};

VYR_TEST_MAIN(TstTunnelWorker)
#include "tst_tunnel_worker.moc"
