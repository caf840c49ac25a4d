// HTTP/3 through the real chain (host hub, adapter, curl engine) against the
// emulator behind a real QUIC server (caddy).
#include "core/overlays/api_feedback.h"
#include "common/await.h"
#include "common/config_signing.h"
#include "common/dev_env.h"
#include "common/http_failure.h"
#include "common/log_capture.h"
#include "common/seed_answer.h"
#include "common/test_main.h"

#include "core/stores/storage_utils.h"
#include "data/net/api_service.h"
#include "quic_front.h"

#include "async/clock.h"

#include <QElapsedTimer>

using Json = nlohmann::ordered_json;

namespace {
devservice::QuicFrontOptions frontOptions(int upstreamPort, const char *cert)
{
    devservice::QuicFrontOptions o;
    o.upstreamPort = upstreamPort;
    o.certFile = testnet::certPath((std::string(cert) + ".pem").c_str()).toStdString();
    o.keyFile = testnet::certPath((std::string(cert) + ".key").c_str()).toStdString();
    return o;
}
}  // namespace

class TstHttp3 : public QObject {
    Q_OBJECT
    testutil::SeedAnswer seed;  // first: before anything loads the library
    std::unique_ptr<devservice::DevService> service;
    std::unique_ptr<devservice::QuicFront> front;

    Host quicHost() const
    {
        return Host{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), front->port(),
                    HostMode::http3};
    }
    // A signed host configuration from the tunnel library: the TCP endpoints
    // given, then a mapping marked http3 to quicPort.
    void offerConfig(const QString &tcpDomain, const QString &tcpMapping, int quicPort)
    {
        const QString doc = QStringLiteral(R"({"domains":{"pc":["%1"]},"ips":{"enabled":1,"mappings":[)"
                                           R"({"host":"api.tovasi.test","ip":"%2","supports":[]},)"
                                           R"({"host":"api.tovasi.test","ip":"127.0.0.1:%3","supports":["http3"]}]}})")
                                .arg(tcpDomain, tcpMapping)
                                .arg(quicPort);
        const QString signedDoc = testutil::signedConfig(doc);
        seed.set(signedDoc);
    }
    static Json stored() { return HostHub::hostRw().val(); }
    bool isQuicHost(const std::optional<Host> &h) const
    {
        return h && h->mode == HostMode::http3 && h->baseUrl() == quicHost().baseUrl() && h->ip == quicHost().ip;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(CurlEngine::supportsHttp3(), "the private libcurl speaks HTTP/3");
        QVERIFY2(devservice::QuicFront::available(), "caddy is installed (scripts/install-deps)");
        Clock::setTimeScale(0.05);  // the 20-second limits of the TCP attempts that get no answer
        service = devenv::startWired();
        front = std::make_unique<devservice::QuicFront>(frontOptions(service->httpPort(), "server"));
        front->start();
    }
    void cleanupTestCase()
    {
        front.reset();
        service.reset();
    }
    void init()
    {
        if (!front->running())
            front->start();
        seed.set(QString());
        StorageUtils::setQtReturnDomains(QString());
    }

    // The check and an API request in http3 mode arrive over QUIC; TCP on the
    // same address is never served, so only QUIC can succeed.
    void http3ModeCarriesCheckAndRequests()
    {
        QVERIFY(testutil::await(AppUtils::checkHost(quicHost(), CancelToken())));

        RequestOptions o = DioClient::baseOptions();
        o.baseUrl = quicHost().baseUrl();
        o.path = QStringLiteral("/api/app/v3/check");
        o.extras = quicHost().toJson();
        o.extras["anonymous"] = true;
        const HttpResponse r = testutil::await(DioClient::instance().client().fetch(o));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(QString::fromStdString(r.extras.value("httpVersion", std::string())), QStringLiteral("3.0"));

        // The whole API on the QUIC endpoint: signing in.
        AppUtils::hostHub()->applyAvailable(quicHost());
        const BaseReponseData login =
            testutil::await(ApiService().login(QStringLiteral("13800000001"), QStringLiteral("dev-pass-1")));
        QVERIFY(NetReponseDataCheck::checkCode(login));
        AppUtils::hostHub()->applyAvailable(AppUtils::hostHub()->options().defaultHost);

        // The same address over TCP gets nothing.
        Host tcp = quicHost();
        tcp.mode = HostMode::resolve;
        o.extras = tcp.toJson();
        o.extras["anonymous"] = true;
        o.totalTimeout = std::chrono::milliseconds(1000);
        const auto err = testutil::await(testutil::failureOf(&DioClient::instance().client(), o));
        QVERIFY(err);
    }

    // The only working mapping is marked http3: found, stored, and checked in
    // that mode by the next start's hub.
    void onlyHttp3MappingIsFoundStoredAndRechecked()
    {
        HostHub *hub = AppUtils::hostHub();
        hub->applyAvailable(
            Host{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), 1, HostMode::resolve});
        offerConfig(QStringLiteral("api.tovasi.test:1"), QStringLiteral("127.0.0.1:1"), front->port());
        LogCapture log;
        QVERIFY(testutil::await(hub->checkOrFind()));
        QVERIFY(isQuicHost(hub->current()));
        QVERIFY(isQuicHost(Host::tryFromJson(stored())));
        QCOMPARE(log.count(QStringLiteral("HostHub findAvailable will find by http3")), 1);

        HostHub nextStart(hub->options());
        QVERIFY(testutil::await(nextStart.checkOrFind()));
        QCOMPARE(log.count(QStringLiteral("HostHub checkOrFind by http3: ok")), 1);
        QVERIFY(isQuicHost(nextStart.current()));
        hub->applyAvailable(hub->options().defaultHost);
    }

    // The QUIC peer stops (UDP refused) while a TCP endpoint works: the hub
    // moves to it without waiting for any attempt's time limit (the figures
    // go to the log; their speed is bench_failover's to measure).
    void stoppedQuicPeerFailsOverToTcp()
    {
        HostHub *hub = AppUtils::hostHub();
        const int quicPort = front->port();
        offerConfig(QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.1:1"), quicPort);
        front->stop();
        qint64 bestMs = std::numeric_limits<qint64>::max();
        qint64 failoverMs = std::numeric_limits<qint64>::max();
        // Best of three of each, so that a scheduling hiccup on a busy
        // machine is not taken for the hub's cost.
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            t.start();
            QVERIFY(testutil::await(hub->checkAvailableByDomain(QStringLiteral("api.tovasi.test"))));
            bestMs = std::min(bestMs, t.elapsed());

            hub->applyAvailable(quicHost());
            LogCapture log;
            t.restart();
            QVERIFY(testutil::await(hub->checkOrFind()));
            failoverMs = std::min(failoverMs, t.elapsed());
            QCOMPARE(hub->current().mode, HostMode::domain);
            QCOMPARE(log.count(QStringLiteral("HostHub checkOrFind by http3: ok")), 0);
        }
        qInfo("best candidate %lld ms, failover %lld ms", bestMs, failoverMs);
        const qint64 limitMs = Clock::scaled(DioClient::kLimit).count();
        QVERIFY2(failoverMs < limitMs / 2, qPrintable(QStringLiteral("failover took %1 ms").arg(failoverMs)));
        hub->applyAvailable(hub->options().defaultHost);
    }

    // A QUIC peer whose certificate comes from another CA: refused (curl's
    // 60), and nothing is stored.
    void wrongCaOnQuicPeerIsRefused()
    {
        devservice::QuicFront impostor(frontOptions(service->httpPort(), "other-server"));
        impostor.start();
        const Host h{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), impostor.port(),
                     HostMode::http3};
        RequestOptions o = DioClient::baseOptions();
        o.baseUrl = h.baseUrl();
        o.path = QStringLiteral("/api/app/v3/check");
        o.extras = h.toJson();
        o.extras["anonymous"] = true;
        const auto err = testutil::await(testutil::failureOf(&DioClient::instance().client(), o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::badCertificate);

        HostHub *hub = AppUtils::hostHub();
        hub->applyAvailable(
            Host{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), 1, HostMode::resolve});
        offerConfig(QStringLiteral("api.tovasi.test:1"), QStringLiteral("127.0.0.1:1"), impostor.port());
        QVERIFY(!testutil::await(hub->checkOrFind()));
        QVERIFY(hub->current().port != impostor.port());
        const auto after = Host::tryFromJson(stored());
        QVERIFY(!after || after->port != impostor.port());
        hub->applyAvailable(hub->options().defaultHost);
    }
};

VYR_TEST_MAIN(TstHttp3)
#include "tst_http3.moc"
