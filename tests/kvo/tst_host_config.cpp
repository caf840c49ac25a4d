#include "common/await.h"
#include "common/config_signing.h"
#include "common/log_capture.h"
#include "common/test_https_server.h"
#include "common/test_main.h"
#include "dns_fixtures.h"

#include "async/clock.h"
#include "curl_engine.h"
#include "host_hub.h"
#include "utils/crypto_utils.h"
#include "utils/dns.h"
#include "utils/str_utils.h"

#include <QUdpSocket>

using Json = nlohmann::ordered_json;
using testnet::TestServer;

namespace {
// Serves as both key and initialisation vector, so it has to be exactly 16 bytes long, the AES
// block size.
const QString kSeedKey = QStringLiteral("DevSeedKey000016");

// The seed TXT text of a configuration document, signed.
QByteArray sealConfig(const QByteArray &doc)
{
    // The document is signed first and encrypted afterwards, so a reader has to undo Base64, then
    // AES, before it can check the signature.
    return CryptoUtils::aesCbcEncrypt(testutil::signedConfig(doc), kSeedKey.toUtf8(), kSeedKey.toUtf8()).toBase64();
}

// A loopback resolver answering TXT queries for known names.
class TxtResponder : public QObject {
public:
    // Keys are written without a final dot, in the form Dns::readDnsName returns.
    QMap<QByteArray, QList<QByteArray>> records;  // name -> character-strings
    TxtResponder()
    {
        // Port 0 lets the system choose a free port; address() reads it back for the hub's
        // options.
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            // Several queries can be waiting behind one readyRead signal, and the signal is not
            // repeated while datagrams stay unread, so the queue is emptied here.
            while (m_socket.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                // The buffer takes the exact size of the waiting datagram, as readDatagram drops
                // whatever does not fit.
                QByteArray q(int(m_socket.pendingDatagramSize()), Qt::Uninitialized);
                m_socket.readDatagram(q.data(), q.size(), &from, &port);
                const int id = (quint8(q[0]) << 8) | quint8(q[1]);
                // The name starts behind the 12-byte DNS header. The result holds the name and, as
                // second, the offset just past it.
                const QString name = Dns::readDnsName(q, 12)->first;
                QList<QByteArray> answers;
                // An unknown name still gets a reply, with an answer count of zero. The hub
                // therefore sees an empty result at once instead of waiting for a timeout.
                if (records.contains(name.toUtf8()))
                    answers << dnsfix::record(dnsfix::pointer(12), 16, dnsfix::txtStrings(records[name.toUtf8()]));
                QByteArray m = dnsfix::header(id, 1, int(answers.size()));
                // Copies the question back: the encoded name plus four bytes for type and class.
                // For seed.tovasi.test the name takes 18 bytes and ends at offset 30, so 30 - 12 +
                // 4 = 22 bytes are copied.
                m += q.mid(12, Dns::readDnsName(q, 12)->second - 12 + 4);
                for (const QByteArray &a : answers)
                    m += a;
                m_socket.writeDatagram(m, from, port);
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_socket.localPort()); }

private:
    QUdpSocket m_socket;
};
}  // namespace

class TstHostConfig : public QObject {
    Q_OBJECT
    TestServer server;
    // Shared by all tests and not touched by init(), so a test that adds records clears them again
    // itself.
    TxtResponder udp;
    QByteArray githubContent;  // Base64 content served by the contents API
    int githubCalls = 0;

    HostHub::Options options()
    {
        // Reads the server's and the resolver's ports, so it gives usable addresses only after
        // initTestCase() has started the server. Tests change the returned copy before they build
        // a hub from it.
        HostHub::Options o;
        o.seedDomain = QStringLiteral("seed.tovasi.test");
        o.seedKey = kSeedKey;
        o.seedFileUrl = QStringLiteral("https://127.0.0.1:%1/repos/dev/seed/contents/seeds.json").arg(server.port());
        o.seedFileToken = QStringLiteral("token-xyz");
        o.udpResolvers = QStringList{udp.address()};
        o.dohUrls = QStringList{QStringLiteral("https://127.0.0.1:%1/dns-query").arg(server.port())};
        return o;
    }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(0.02);
        CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
        HostHub::initialize();
        SecureStorageCodec::configure(QByteArray(32, 'k'));
        server.routes().Get(
            "/repos/dev/seed/contents/seeds.json", [this](const httplib::Request &req, httplib::Response &res) {
                ++githubCalls;
                if (req.get_header_value("Authorization") != "Bearer token-xyz" ||
                    req.get_header_value("X-GitHub-Api-Version") != "2026-03-10" ||
                    req.get_header_value("accept") != "application/vnd.github+json") {
                    res.status = 401;
                    return;
                }
                res.set_content(Json{{"content", githubContent.toStdString()}}.dump(), "application/json");
            });
        // DoH answers TXT for "doh.seed.tovasi.test" only.
        server.routes().Post("/dns-query", [](const httplib::Request &req, httplib::Response &res) {
            const QByteArray q = QByteArray::fromStdString(req.body);
            const int id = (quint8(q[0]) << 8) | quint8(q[1]);
            const auto name = Dns::readDnsName(q, 12);
            QList<QByteArray> answers;
            if (name && name->first == QLatin1String("doh.seed.tovasi.test"))
                answers << dnsfix::record(
                    dnsfix::pointer(12), 16,
                    dnsfix::txtStrings({sealConfig(R"({"domains":{"all":["doh.tovasi.test"]}})")}));
            QByteArray m = dnsfix::header(id, 1, int(answers.size())) + q.mid(12, name->second - 12 + 4);
            for (const QByteArray &a : answers)
                m += a;
            res.set_content(m.toStdString(), "application/dns-message");
        });
        server.start();
    }

    // A configuration cached by one test would otherwise serve as the fallback of the next.
    void init() { HostHub::box.get()->erase(); }

    void textHelpers()
    {
        QCOMPARE(Utils::addScheme(QStringLiteral(" api.tovasi.test ")), QStringLiteral("https://api.tovasi.test"));
        QCOMPARE(Utils::addScheme(QStringLiteral("http://x")), QStringLiteral("http://x"));
        QCOMPARE(Utils::rmScheme(QStringLiteral("https://a.test:8443")), QStringLiteral("a.test:8443"));
        QCOMPARE(Utils::pair(QStringLiteral("https://a.test:8443")).first, QStringLiteral("a.test"));
        QCOMPARE(Utils::pair(QStringLiteral("https://a.test:8443")).second,
                 std::optional<QString>(QStringLiteral("8443")));
        QVERIFY(!Utils::pair(QStringLiteral("a.test")).second);
        QCOMPARE(Utils::addDot(QStringLiteral("a.test")), QStringLiteral("a.test."));
        QCOMPARE(Utils::addDot(QStringLiteral("a.test.")), QStringLiteral("a.test."));
    }

    void storedHost_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("mode");
        QTest::newRow("spaced mode, text port")
            << QByteArray(R"({"host":"a.test","ip":"","port":"8443","mode":" Domain "})") << true << 8443
            << int(HostMode::domain);
        QTest::newRow("ftp") << QByteArray(R"({"host":"a.test","ip":"","port":443,"mode":"ftp"})") << false << 0 << 0;
        QTest::newRow("no mode") << QByteArray(R"({"host":"a.test"})") << false << 0 << 0;
        QTest::newRow("bad port text") << QByteArray(R"({"host":"a.test","port":"x","mode":"host"})") << true << 443
                                       << int(HostMode::host);
        QTest::newRow("port as list") << QByteArray(R"({"host":"a.test","port":[1],"mode":"http3"})") << true << 443
                                      << int(HostMode::http3);
    }
    void storedHost()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(int, port);
        QFETCH(int, mode);
        const auto h = Host::tryFromJson(Json::parse(json.toStdString()));
        QCOMPARE(h.has_value(), valid);
        if (valid) {
            QCOMPARE(h->port, port);
            QCOMPARE(int(h->mode), mode);
            QVERIFY(Host::tryFromJson(h->toJson()) == h);
        }
    }

    void schemeHostAndMappings()
    {
        QCOMPARE(
            (Host{QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.1"), 443, HostMode::host}).schemeHost(),
            QStringLiteral("https://127.0.0.1"));
        QCOMPARE(
            (Host{QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.1"), 443, HostMode::resolve}).schemeHost(),
            QStringLiteral("https://api.tovasi.test"));
        Reslove r{
            QStringLiteral("https://api.tovasi.test:8443"), QStringLiteral("127.0.0.2:9443"), {QStringLiteral(" H3 ")}};
        QCOMPARE(r.urlPair(), std::make_tuple(QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.2"), 9443));
        QCOMPARE(r.resolve(), QStringLiteral("api.tovasi.test:9443:127.0.0.2"));
        QVERIFY(r.supportsHttp3());
        Reslove plain{QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.2"), {}};
        QCOMPARE(std::get<2>(plain.urlPair()), 443);
        QVERIFY(!plain.supportsHttp3());
        Reslove broken{QStringLiteral("api.tovasi.test:x"), std::nullopt, {}};
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, broken.urlPair());
    }

    void configDocuments_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<int>("state");  // -1 invalid, 0 parses but not available, 1 available
        QTest::newRow("one pc domain") << QByteArray(R"({"domains":{"pc":["a.tovasi.test"]}})") << 1;
        QTest::newRow("ips disabled") << QByteArray(R"({"ips":{"enabled":0,"mappings":[{"host":"a","ip":"1.2.3.4"}]}})")
                                      << 0;
        QTest::newRow("ips enabled")
            << QByteArray(R"({"ips":{"enabled":1,"mappings":[{"host":"a","ip":"1.2.3.4","supports":["h3"]}]}})") << 1;
        QTest::newRow("enabled as text") << QByteArray(R"({"ips":{"enabled":"1","mappings":[]}})") << -1;
        QTest::newRow("number in pc") << QByteArray(R"({"domains":{"pc":[1]}})") << -1;
        QTest::newRow("list as domains") << QByteArray(R"({"domains":[]})") << -1;
        QTest::newRow("not json") << QByteArray("{") << -1;
        QTest::newRow("empty object") << QByteArray("{}") << 0;
    }
    void configDocuments()
    {
        QFETCH(QByteArray, doc);
        QFETCH(int, state);
        try {
            const HostConfig c = HostConfig::fromRawJson(QString::fromUtf8(doc));
            QCOMPARE(c.isAvailable() ? 1 : 0, state);
            QVERIFY(HostConfig::fromJson(c.toJson()) == c);
        } catch (const HostConfigError &) {
            QCOMPARE(state, -1);
        }
    }

    void derivedDomainLists()
    {
        const HostConfig c = HostConfig::fromRawJson(QStringLiteral(
            R"({"domains":{"all":["b.tovasi.test","x.edge.tova.test"],"pc":["a.tovasi.test"],"ios":["i.test"]}})"));
        QCOMPARE(c.domains->platformDomains(),
                 (QStringList{"https://a.tovasi.test", "https://b.tovasi.test", "https://x.edge.tova.test"}));
        QCOMPARE(c.domains->ipHostDomains(), (QStringList{"https://a.tovasi.test", "https://b.tovasi.test"}));
    }

    void inputSourceOnly()
    {
        HostHub::Options o = options();
        const QString doc = testutil::signedConfig(QStringLiteral(R"({"domains":{"pc":["input.tovasi.test"]}})"));
        int accepted = 0;
        // A coroutine lambda reads its captures from the lambda object, not from its own frame, so
        // that object has to outlive the task. Here the options hold it until the test ends.
        o.onFetchHostConfig = [doc]() -> QCoro::Task<QString> { co_return doc; };
        o.onAccepted = [&accepted](const HostConfig &) { ++accepted; };
        HostHub hub(o);
        githubCalls = 0;
        const auto c = testutil::await(hub.getQtTxtDomains());
        QVERIFY(c);
        QCOMPARE(c->domains->pc, QStringList{"input.tovasi.test"});
        QCOMPARE(accepted, 1);
        // The input was accepted, so the seed file was not requested.
        QCOMPARE(githubCalls, 0);
        // What is cached is the signed text exactly as it was received, not a rewritten form of
        // the parsed configuration.
        QCOMPARE(HostHub::qtDataRw().val(), doc);
    }

    // A text that is not JSON, and what a forged or poisoned configuration
    // may try: each is refused as a whole (no endpoint, no server key, nothing
    // cached); every other source fails too, so the cache serves.
    void refusedInputFallsBackToTheCache_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not json") << "not json"
                                  << "invalid: ";
        const QString key = QStringLiteral(R"("publickey":"%1")").arg(QString(64, QLatin1Char('e')));
        auto doc = [&](const QString &domains) {
            return QStringLiteral(R"({"domains":{"pc":[%1]},%2})").arg(domains, key);
        };
        auto sign = [](const QString &text) { return testutil::signedConfig(text); };
        const QString otherSeed = QString(64, QLatin1Char('7'));
        QTest::newRow("foreign domain") << sign(doc(R"("api.tovasi.test","api.evil.example")"))
                                        << "endpoints refused: api.evil.example";
        QTest::newRow("look-alike suffix") << sign(doc(R"("api.tovasi.test.evil.example")")) << "endpoints refused: ";
        QTest::newRow("suffix without a dot") << sign(doc(R"("eviltovasi.test")")) << "endpoints refused: ";
        QTest::newRow("name in a path") << sign(doc(R"("evil.example/x.tovasi.test")")) << "endpoints refused: ";
        QTest::newRow("user information") << sign(doc(R"("evil.example@api.tovasi.test")")) << "endpoints refused: ";
        QTest::newRow("plain http") << sign(doc("\"http://api.tovasi.test\"")) << "endpoints refused: ";
        QTest::newRow("foreign mapped host")
            << sign(QStringLiteral(
                        R"({"ips":{"enabled":1,"mappings":[{"host":"api.evil.example","ip":"127.0.0.1"}]},%1})")
                        .arg(key))
            << "endpoints refused: api.evil.example";
        QTest::newRow("unsigned") << doc(R"("api.tovasi.test")") << "signature refused: not signed";
        QTest::newRow("signed by another key") << testutil::signedConfig(doc(R"("api.tovasi.test")"), otherSeed)
                                               << "signature refused: the signature does not match";
        QString tampered = sign(doc(R"("api.tovasi.test")"));
        tampered.replace(QStringLiteral("eeee"), QStringLiteral("ffff"));
        QTest::newRow("changed after signing") << tampered << "signature refused: the signature does not match";
        QTest::newRow("signature not Base64")
            << QString(doc(R"("api.tovasi.test")")).replace(R"({"domains")", R"({"sig":"@@","domains")")
            << "signature refused: \"sig\" is not a Base64 signature";
        QTest::newRow("malformed server key")
            << sign(QStringLiteral(R"({"domains":{"pc":["api.tovasi.test"]},"publickey":"attacker"})"))
            << "invalid: \"publickey\" must be 64 hexadecimal characters";
    }
    void refusedInputFallsBackToTheCache()
    {
        QFETCH(QString, doc);
        QFETCH(QString, logged);
        const QString cached = testutil::signedConfig(QStringLiteral(R"({"domains":{"pc":["cached.tovasi.test"]}})"));
        HostHub::qtDataRw().setVal(cached);
        githubContent = QByteArray(R"({"seed":""})").toBase64();
        HostHub::Options o = options();
        int accepted = 0;
        o.onAccepted = [&accepted](const HostConfig &) { ++accepted; };
        o.onFetchHostConfig = [doc]() -> QCoro::Task<QString> { co_return doc; };
        LogCapture log;
        HostHub hub(o);
        const auto c = testutil::await(hub.getQtTxtDomains());
        QCOMPARE(log.count(QStringLiteral("HostHub parse config, [input], ") + logged), 1);
        QCOMPARE(accepted, 0);  // neither the refused text nor the cache brings a server key
        QVERIFY(c);
        QCOMPARE(c->domains->pc, QStringList{"cached.tovasi.test"});
        QCOMPARE(log.count(QStringLiteral("HostHub [github] fetch seed empty")), 1);
        QCOMPARE(log.count(QStringLiteral("HostHub getQtTxtDomains from cache: ")), 1);
        QCOMPARE(HostHub::qtDataRw().val(), cached);
    }

    // Names are compared without case or a final dot; a brand without a
    // signing key takes unsigned documents as before.
    void acceptedForms()
    {
        QVERIFY(hostUnderSuffixes(QStringLiteral("API.Tovasi.TEST."), HostHub::endpointSuffixes()));
        QVERIFY(hostUnderSuffixes(QStringLiteral("tovasi.test"), HostHub::endpointSuffixes()));
        QVERIFY(hostUnderSuffixes(QStringLiteral("x.edge.tova.test"), HostHub::endpointSuffixes()));
        // The parent of the accepted edge.tova.test does not itself lie under a suffix.
        QVERIFY(!hostUnderSuffixes(QStringLiteral("tova.test"), HostHub::endpointSuffixes()));
        QVERIFY(!hostUnderSuffixes(QString(), HostHub::endpointSuffixes()));
        HostHub::Options o = options();
        o.configSigningKey = QString();
        o.onFetchHostConfig = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("{\"domains\":{\"pc\":[\"https://API.tovasi.test:8443/\"]}}");
        };
        HostHub hub(o);
        const auto c = testutil::await(hub.getQtTxtDomains());
        QVERIFY(c);
        // The endpoint is checked in a normalised form, but the configuration keeps its original
        // spelling, with the capitals, the port and the final slash.
        QCOMPARE(c->domains->pc, QStringList{"https://API.tovasi.test:8443/"});
    }

    void seedTxtOverUdp()
    {
        // Split over two character-strings, with quotes and spaces inside.
        const QByteArray sealed = sealConfig(R"({"domains":{"pc":["seed.tovasi.test"]}})");
        // Cuts the sealed text after ten characters and adds a quote at both ends and a space at
        // the seam. None of these belong to Base64, so the hub has to join the pieces and drop
        // them before decoding.
        udp.records["seed.tovasi.test"] = {"\"" + sealed.left(10) + " ", sealed.mid(10) + "\""};
        HostHub hub(options());
        const auto c = testutil::await(hub.getQtTxtDomains());
        QVERIFY(c);
        QCOMPARE(c->domains->pc, QStringList{"seed.tovasi.test"});
        udp.records.clear();
    }

    void seedFallsBackToDoh()
    {
        HostHub::Options o = options();
        o.seedDomain = QStringLiteral("doh.seed.tovasi.test");  // UDP knows nothing of it
        LogCapture log;
        HostHub hub(o);
        const auto c = testutil::await(hub.getQtTxtDomains());
        QVERIFY(c);
        QCOMPARE(c->domains->all, QStringList{"doh.tovasi.test"});
        QCOMPARE(log.count(QStringLiteral("HostHub [seed] fetch conf dns empty, fallback doh")), 1);
    }

    void seedFileLeadsToASecondSeed()
    {
        udp.records["second.tovasi.test"] = {sealConfig(R"({"domains":{"pc":["second.seed.tovasi.test"]}})")};
        // The line break after the eighth character imitates Base64 wrapped over several lines, as
        // the GitHub contents API delivers it; decoding has to skip it.
        githubContent = QByteArray(R"({"seed":"second.tovasi.test"})").toBase64().insert(8, "\n");
        HostHub::Options o = options();
        // Without a first seed domain the DNS source is skipped, so the seed file has to supply
        // the name for the TXT lookup. That name, second.tovasi.test, is the one entered in the
        // UDP records above.
        o.seedDomain.clear();
        LogCapture log;
        HostHub hub(o);
        const auto c = testutil::await(hub.getQtTxtDomains());
        QVERIFY(c);
        QCOMPARE(c->domains->pc, QStringList{"second.seed.tovasi.test"});
        QCOMPARE(log.count(QStringLiteral("HostHub [seed] fetch skip: seed or seedKey empty")), 1);
        QCOMPARE(log.count(QStringLiteral("HostHub [github] fetch seed: second.tovasi.test")), 1);
        udp.records.clear();
    }
};

VYR_TEST_MAIN(TstHostConfig)
#include "tst_host_config.moc"
