#include "common/await.h"
#include "common/config_signing.h"
#include "common/log_capture.h"
#include "common/mute_server.h"
#include "common/test_https_server.h"
#include "common/test_main.h"
#include "dns_fixtures.h"

#include "async/clock.h"
#include "curl_engine.h"
#include "host_hub.h"
#include "http_client.h"
#include "utils/str_utils.h"
#include "net_utils.h"
#include "utils/kvo_utils.h"

using Json = nlohmann::ordered_json;
using testnet::TestServer;

namespace {
// The service check as the application will make it: GET /check on the
// endpoint's name (mapped to loopback) and port; the name must be "tovasi".
QCoro::Task<bool> serviceCheck(Host host, CancelToken token)
{
    RequestOptions o;
    const QString name = QUrl(Utils::addScheme(host.host)).host();  // the domain, also in "host" mode
    o.baseUrl = QStringLiteral("https://%1:%2/check").arg(name).arg(host.port);
    o.resolve = {{name, QStringLiteral("127.0.0.1")}};
    o.cancelToken = token;
    o.connectTimeout = std::chrono::milliseconds(20000);
    HttpClient client;
    const HttpResponse r = co_await client.fetch(o);
    co_return r.data.is_object() && r.data["code"] == 200 && r.data["data"]["name"] == "tovasi";
}
}  // namespace

class TstHostHub : public QObject {
    Q_OBJECT
    TestServer server;
    // Filled by onReport with the endpoints the hub gives up on.
    QStringList reported;
    // The configuration before signing; the callback in options() reads it when the hub fetches,
    // not when the options are built.
    QString configText;
    // What the hub is told when it asks whether the internet can be reached.
    bool reachable = true;
    int checks = 0;  // endpoint checks made

    QString at(const char *name) const
    {
        return QStringLiteral("%1.tovasi.test:%2").arg(QLatin1String(name)).arg(server.port());
    }

    HostHub::Options options()
    {
        HostHub::Options o;
        o.defaultHost = Host{QStringLiteral("https://api.tovasi.test"), QString(), 443, HostMode::domain};
        // Counts the check before passing it on, so checks also includes those that fail or are
        // cancelled.
        o.onCheck = [this](Host host, CancelToken token) {
            ++checks;
            return serviceCheck(std::move(host), std::move(token));
        };
        o.onReport = [this](QStringList list) -> QCoro::Task<> {
            reported += list;
            co_return;
        };
        // Signs at each fetch, so configText may change up to the moment the search starts.
        o.onFetchHostConfig = [this]() -> QCoro::Task<QString> { co_return testutil::signedConfig(configText); };
        o.isHadReachable = [this]() -> QCoro::Task<bool> { co_return reachable; };
        // Leaves the callback as the one working source: there are no resolvers, no DoH servers,
        // and the seed file address does not belong to the test server.
        o.udpResolvers = QStringList();
        o.dohUrls = QStringList();
        o.seedFileUrl = QStringLiteral("https://127.0.0.1:1/repos/a/b/contents/c");
        return o;
    }

    QString storedText(const char *key) const
    {
        // Reads the stored text directly rather than through the typed accessors, so a test can
        // see its encoded form. A missing key or a value that is not text gives an empty string.
        const auto v = HostHub::box.get()->get(QLatin1String(key));
        return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
    }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(0.05);
        CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
        HostHub::initialize();
        SecureStorageCodec::configure(QByteArray(32, 'k'));
        server.routes().Get("/check", [](const httplib::Request &req, httplib::Response &res) {
            const std::string host = req.get_header_value("Host");
            // rfind with position 0 tests for a prefix. The dot belongs to it, so a longer first
            // label such as goods does not match.
            if (host.rfind("good.", 0) == 0) {
                res.set_content(R"({"code":200,"data":{"name":"tovasi"}})", "application/json");
            } else if (host.rfind("slowgood.", 0) == 0) {
                // The delay gives the other candidates time to open their connections before this
                // one wins.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                res.set_content(R"({"code":200,"data":{"name":"tovasi"}})", "application/json");
            } else if (host.rfind("impostor.", 0) == 0) {
                res.set_content(R"({"code":200,"data":{"name":"other"}})", "application/json");
            } else {
                res.status = 500;
            }
        });
        // DNS over HTTPS: A 127.0.0.1 for names starting with "good", no answer otherwise.
        server.routes().Post("/dns-query", [](const httplib::Request &req, httplib::Response &res) {
            const QByteArray q = QByteArray::fromStdString(req.body);
            // The shortest possible question needs 17 bytes: 12 for the header, one zero byte for
            // an empty name, and four for type and class.
            if (q.size() < 17)
                return;
            int end = 12;
            // Steps from label to label by the length byte in front of each. For good.tovasi.test
            // the offsets run 12, 17, 24 and 29, where the closing zero stands.
            while (end < q.size() && q[end] != 0)
                end += 1 + quint8(q[end]);
            // Takes the name with its closing zero and the four bytes behind it. With end at 29
            // that is 29 + 5 - 12 = 22 bytes.
            const QByteArray question = q.mid(12, end + 5 - 12);
            // Offset 13 is the first letter of the name, just behind its length byte. A name such
            // as gone.tovasi.test falls through to a reply with no records.
            const bool good = q.mid(13, 4) == "good";
            using namespace dnsfix;
            QByteArray answer = header((quint8(q[0]) << 8) | quint8(q[1]), 1, good ? 1 : 0) + question;
            if (good)
                answer += record(pointer(12), 1, QByteArray("\x7f\x00\x00\x01", 4));
            res.set_content(answer.toStdString(), "application/dns-message");
        });
        server.start();
    }

    void init()
    {
        // The hub reads its stored endpoint when it is constructed, so leftovers have to go before
        // a test builds one.
        HostHub::box.get()->erase();
        reported.clear();
        reachable = true;
        configText.clear();
        checks = 0;
    }

    void failingDomainIsReplacedAndReported_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("by a domain candidate") << int(HostMode::domain);
        QTest::newRow("by a mapping (resolve)") << int(HostMode::resolve);
    }
    void failingDomainIsReplacedAndReported()
    {
        QFETCH(int, mode);
        HostHub::hostRw().setVal(Host{at("bad"), QString(), 443, HostMode::domain}.toJson());
        if (HostMode(mode) == HostMode::domain)
            configText =
                QStringLiteral(R"({"domains":{"pc":["%1","%2","%3"]}})").arg(at("bad"), at("impostor"), at("good"));
        else
            configText =
                QStringLiteral(
                    R"({"domains":{"pc":["%1"]},"ips":{"enabled":1,"mappings":[{"host":"%2","ip":"127.0.0.1"}]}})")
                    .arg(at("bad"), at("good"));
        HostHub hub(options());
        QVERIFY(testutil::await(hub.checkOrFind()));
        QCOMPARE(int(hub.current().mode), mode);
        QCOMPARE(hub.current().host, QStringLiteral("good.tovasi.test"));
        QCOMPARE(hub.current().port, server.port());
        QCOMPARE(hub.current().ip, HostMode(mode) == HostMode::resolve ? QStringLiteral("127.0.0.1") : QString());
        QVERIFY(storedText("storeage_key_host_current").startsWith(QStringLiteral("__kvo_secure_v1__:")));
        QCOMPARE(HostHub::getAvailableHost(), std::optional<Host>(hub.current()));
        QCOMPARE(reported, QStringList{at("bad")});
    }

    void noCandidatePassesFallsBackToDefault_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("internet reachable: box erased") << true;
        QTest::newRow("internet unreachable: box kept") << false;
    }
    void noCandidatePassesFallsBackToDefault()
    {
        QFETCH(bool, reachable);
        // The fetched variable hides the member of the same name, and the hub's callback reads the
        // member.
        this->reachable = reachable;
        configText = QStringLiteral(R"({"domains":{"pc":["%1"]}})").arg(at("bad"));
        // Puts a key in the box beforehand, so its presence afterwards shows whether the box was
        // erased.
        HostHub::modeOrderRw().setVal(HostHub::effectiveModeOrderKey());
        HostHub hub(options());
        LogCapture log;
        QVERIFY(!testutil::await(hub.findAvailable()));
        QCOMPARE(hub.current(), options().defaultHost);
        QCOMPARE(log.count(QStringLiteral("HostHub findAvailable use default: ")), 1);
        // If the internet is reachable, the failure is blamed on the stored data and the box is
        // emptied. If it is not, nothing can be concluded and both the order and the cached
        // configuration stay.
        QCOMPARE(HostHub::box.get()->contains(QStringLiteral("storeage_key_mode_order")), !reachable);
        QCOMPARE(HostHub::box.get()->contains(QStringLiteral("storeage_key_qt_data")), !reachable);
    }

    void unusableConfigurationKeepsCurrent()
    {
        const Host stored{at("bad"), QString(), 443, HostMode::domain};
        HostHub::hostRw().setVal(stored.toJson());
        // The document parses, but with its mappings disabled it offers nothing to search. The hub
        // then stays on its stored endpoint, neither switching to the default nor reporting it.
        configText = QStringLiteral(R"({"ips":{"enabled":0,"mappings":[{"host":"a.tovasi.test","ip":"127.0.0.1"}]}})");
        HostHub hub(options());
        QVERIFY(!testutil::await(hub.checkOrFind()));
        QCOMPARE(hub.current(), stored);
        QVERIFY(reported.isEmpty());
    }

    void invalidStoredEndpointIsDropped_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown mode") << R"({"host":"a.tovasi.test","ip":"","port":443,"mode":"ftp"})"
                                      << "{host: a.tovasi.test, ip: , port: 443, mode: ftp}";
        // Stored by a build that took any name.
        QTest::newRow("foreign name") << R"({"host":"https://api.evil.example","ip":"","port":443,"mode":"domain"})"
                                      << "{host: https://api.evil.example, ip: , port: 443, mode: domain}";
    }
    void invalidStoredEndpointIsDropped()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        // During the first construction the line has its own name; later ones the hub's.
        for (const QString &line : {QStringLiteral("HostHub FgetAvailableHost invalid cache: "),
                                    QStringLiteral("HostHub getAvailableHost invalid cache: ")}) {
            // Other tests may already have built a hub in this process, so the state is reset to
            // make the next construction count as the first.
            if (line.contains(QLatin1String("Fget")))
                HostHub::forgetFirstConstruction();
            // Stored again in each pass, because the construction in the pass before has removed
            // it.
            HostHub::hostRw().setVal(Json::parse(stored.toStdString()));
            // Capturing starts before the hub is built, as the line is logged by the constructor.
            LogCapture log;
            HostHub hub(options());
            QCOMPARE(hub.current(), options().defaultHost);
            QCOMPARE(log.lines.filter(QStringLiteral("invalid cache")), QStringList{line + text});
            QVERIFY(HostHub::hostRw().val().empty());
        }
    }

    void runBookkeeping()
    {
        HostHub::modeOrderRw().setVal(QStringLiteral("host,domain"));
        HostHub::qtDataRw().setVal(QStringLiteral("{}"));
        configText = QStringLiteral(R"({"domains":{"pc":["%1"]}})").arg(at("good"));
        HostHub::Options o = options();
        o.checkInterval = std::chrono::hours(1);
        HostHub hub(o);
        LogCapture log;
        testutil::await(hub.run());
        QCOMPARE(log.count(QStringLiteral("HostHub run modeOrder changed: host,domain -> domain,http3,resolve,host")),
                 1);
        QCOMPARE(HostHub::modeOrderRw().val(), QStringLiteral("domain,http3,resolve,host"));
        testutil::await(hub.run());
        QCOMPARE(log.count(QStringLiteral("HostHub run ignore")), 1);
        // The update started by run() is still searching: a second one is ignored.
        testutil::await(hub.update());
        QCOMPARE(log.count(QStringLiteral("HostHub update ignore")), 1);
        QTRY_COMPARE(hub.current().host, QStringLiteral("good.tovasi.test"));
        hub.stop();
    }

    // A changed mode order erases the box (the stored endpoint with it); an
    // unchanged one keeps it.
    void modeOrderChangeErasesTheBox_data()
    {
        QTest::addColumn<QString>("storedOrder");
        QTest::addColumn<bool>("kept");
        QTest::newRow("changed") << QStringLiteral("host,domain") << false;
        QTest::newRow("unchanged") << HostHub::effectiveModeOrderKey() << true;
    }
    void modeOrderChangeErasesTheBox()
    {
        QFETCH(QString, storedOrder);
        QFETCH(bool, kept);
        const Json old{{"host", "old.tovasi.test"}, {"ip", ""}, {"port", 443}, {"mode", "domain"}};
        HostHub::modeOrderRw().setVal(storedOrder);
        HostHub::hostRw().setVal(old);
        configText = QStringLiteral(R"({"domains":{"pc":["%1"]}})").arg(at("good"));
        HostHub::Options o = options();
        o.checkInterval = std::chrono::hours(1);
        HostHub hub(o);
        testutil::await(hub.run());
        // Before the started update has found anything.
        QCOMPARE(HostHub::hostRw().val() == old, kept);
        QCOMPARE(hub.current().host == QStringLiteral("old.tovasi.test"), kept);
        QCOMPARE(HostHub::modeOrderRw().val(), HostHub::effectiveModeOrderKey());
        hub.stop();
        // The search that run() started goes on after stop() and still replaces the endpoint.
        // Waiting for it also keeps it from outliving the hub.
        QTRY_COMPARE(hub.current().host, QStringLiteral("good.tovasi.test"));
    }

    void raceDeliversTheGoodOneWithoutWaiting()
    {
        MuteServer silent;
        QStringList domains;
        for (int i = 0; i < 6; ++i)
            domains << QStringLiteral("silent%1.tovasi.test:%2").arg(i).arg(silent.serverPort());
        domains << at("slowgood");
        HostHub hub(options());
        LogCapture log;
        const auto winner = testutil::await(hub.findFirstAvailableByDomain(domains));
        QCOMPARE(winner, std::optional<QString>(at("slowgood")));
        QCOMPARE(log.count(QStringLiteral("HostHub findFirstAvailableByDomain 7/7 ") + at("slowgood") +
                           QStringLiteral(" true")),
                 1);
        // The silent candidates were cancelled, not waited for: their connections close.
        QTRY_COMPARE(silent.closed, 6);
        QCOMPARE(log.count(QStringLiteral(" false")), 0);
    }

    void firstWorkingConnectionRunsTheHandlersOnce()
    {
        if (!KvoUtils::box.isSet())
            KvoUtils::initialize();
        NetUtils &net = NetUtils::instance();
        net.resetForTests();
        int runs = 0;
        net.addOneShotHandler([&runs] { ++runs; });
        LogCapture log;
        net.onConnectivityChanged({QStringLiteral("none")});
        net.onConnectivityChanged({QStringLiteral("wifi")});
        net.onConnectivityChanged({QStringLiteral("wifi")});  // the same event again: suppressed
        net.onConnectivityChanged({QStringLiteral("ethernet")});
        QTRY_COMPARE(runs, 1);
        QVERIFY(net.handled());
        QCOMPARE(log.count(QStringLiteral("kvo onConnectivityChanged: ")), 3);
        QCOMPARE(log.count(QStringLiteral("kvo onConnectivityChanged will exec handle: 1")), 1);
        QVERIFY(
            secureVal<bool>(false, QStringLiteral("kvo_NetFirstCheckKeyRw"), [] { return KvoUtils::box.get(); }).val());
    }

    // Only mappings marked "http3"/"h3" are tried over HTTP/3: none marked, no request.
    void http3NeedsMarkedMappings()
    {
        HostHub hub(options());
        const QList<Reslove> plain{Reslove{QStringLiteral("a.tovasi.test"), QStringLiteral("127.0.0.1"), {}},
                                   Reslove{QStringLiteral("b.tovasi.test"), QStringLiteral("127.0.0.1"), {"tcp"}}};
        LogCapture log;
        QVERIFY(!testutil::await(hub.findFirstAvailableByHttp3(plain)));
        QCOMPARE(checks, 0);
        QCOMPARE(log.count(QStringLiteral("HostHub findFirstAvailableByHttp3 items: []")), 1);
        for (const char *mark : {"http3", "h3"}) {
            checks = 0;
            const QList<Reslove> marked{
                Reslove{QStringLiteral("a.tovasi.test"), QStringLiteral("127.0.0.1"), {QLatin1String(mark)}}};
            testutil::await(hub.findFirstAvailableByHttp3(marked));
            QCOMPARE(checks, 1);
        }
    }

    // The "host" search: each name's address comes from DNS over HTTPS; a
    // name without an answer is skipped, the first that passes wins.
    void hostSearchThroughDoh()
    {
        HostHub::Options o = options();
        o.dohUrls = {QStringLiteral("https://doh.tovasi.test:%1/dns-query").arg(server.port())};
        HostHub hub(o);
        LogCapture log;
        // The name without an address comes first, so the search has to get past it to reach the
        // good one.
        const auto winner = testutil::await(hub.findFirstAvailableByIpHost({at("gone"), at("good")}));
        QVERIFY2(winner, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(winner->host.value_or(QString()), at("good"));
        QCOMPARE(winner->ip.value_or(QString()), QStringLiteral("127.0.0.1"));
        QCOMPARE(log.count(QStringLiteral("HostHub checkAvailableByIpHost resolve empty: gone.tovasi.test")), 1);
        // No address means no check, so only the good name reached the service.
        QCOMPARE(checks, 1);
    }

    // A cached endpoint is checked in its own mode first.
    void cachedEndpointCheckedInItsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("line");
        QTest::newRow("resolve") << int(HostMode::resolve) << "HostHub checkOrFind by reslove: ok";
        QTest::newRow("host") << int(HostMode::host) << "HostHub checkOrFind by host: ok";
    }
    void cachedEndpointCheckedInItsMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, line);
        HostHub::hostRw().setVal(
            Host{QStringLiteral("https://good.tovasi.test"), QStringLiteral("127.0.0.1"), server.port(), HostMode(mode)}
                .toJson());
        HostHub hub(options());
        LogCapture log;
        QVERIFY2(testutil::await(hub.checkOrFind()), qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(log.count(line), 1);
        QCOMPARE(checks, 1);
        QVERIFY(reported.isEmpty());
    }
};

VYR_TEST_MAIN(TstHostHub)
#include "tst_host_hub.moc"
