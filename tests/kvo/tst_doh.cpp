#include "common/await.h"
#include "common/log_capture.h"
#include "common/mute_server.h"
#include "common/test_https_server.h"
#include "common/test_main.h"
#include "dns_fixtures.h"

#include "curl_engine.h"
#include "utils/doh.h"

using testnet::TestServer;

class TstDoh : public QObject {
    Q_OBJECT
    TestServer server;
    QString base;

private slots:
    void initTestCase()
    {
        CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
        // Answers A 127.0.0.1 plus a CNAME, checking the DoH request form.
        server.routes().Post("/fast/dns-query", [](const httplib::Request &req, httplib::Response &res) {
            if (req.get_header_value("Content-Type") != "application/dns-message" ||
                req.get_header_value("accept") != "application/dns-message") {
                res.status = 415;
                return;
            }
            const QByteArray q = QByteArray::fromStdString(req.body);
            const int id = (quint8(q[0]) << 8) | quint8(q[1]);
            using namespace dnsfix;
            const QByteArray answer = response(id, 1, {record(pointer(12), 1, QByteArray("\x7f\x00\x00\x01", 4))});
            res.set_content(answer.toStdString(), "application/dns-message");
        });
        server.routes().Post("/broken/dns-query",
                             [](const httplib::Request &, httplib::Response &res) { res.status = 500; });
        server.routes().Post("/empty/dns-query", [](const httplib::Request &req, httplib::Response &res) {
            const QByteArray q = QByteArray::fromStdString(req.body);
            const int id = (quint8(q[0]) << 8) | quint8(q[1]);
            res.set_content(dnsfix::response(id, 1, {}).toStdString(), "application/dns-message");
        });
        server.start();
        base = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
    }

    void isIpv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ipv4");
        QTest::newRow("plain") << "127.0.0.1" << true;
        QTest::newRow("edges") << "0.255.0.255" << true;
        QTest::newRow("leading zero") << "127.0.0.01" << false;
        QTest::newRow("too big") << "256.1.1.1" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("space") << "1.2.3. 4" << false;
        QTest::newRow("empty part") << "1..3.4" << false;
        QTest::newRow("name") << "cdn.tovasi.test" << false;
    }
    void isIpv4()
    {
        QFETCH(QString, text);
        QFETCH(bool, ipv4);
        QCOMPARE(Doh::isIpv4(text), ipv4);
    }

    void normalize()
    {
        const QStringList mixed{"1.2.3.4", "cdn.tovasi.test.", "edge.tova.test", "01.2.3.4"};
        QCOMPARE(Doh::normalizeAnswers(mixed, DnsRecordType::a), QStringList{"1.2.3.4"});
        QCOMPARE(Doh::normalizeAnswers(mixed, DnsRecordType::cname),
                 (QStringList{"cdn.tovasi.test", "edge.tova.test", "01.2.3.4"}));
        QCOMPARE(Doh::normalizeAnswers(mixed, DnsRecordType::txt), mixed);
    }

    void fastEndpointWinsAndTheSlowOneIsCancelled()
    {
        MuteServer slow;
        LogCapture log;
        const QStringList endpoints{slow.url("http") + QStringLiteral("dns-query"),
                                    base + QStringLiteral("/broken/dns-query"),
                                    base + QStringLiteral("/fast/dns-query")};
        const auto result = testutil::await(Doh::fast(QStringLiteral("api.tovasi.test"), DnsRecordType::a, endpoints));
        QVERIFY(result);
        QCOMPARE(*result, QStringList{"127.0.0.1"});
        QCOMPARE(log.count(QStringLiteral("doh fast: 3/3 ") + endpoints[2] +
                           QStringLiteral(", api.tovasi.test, a, [127.0.0.1]")),
                 1);
        // The slow request is aborted: its server sees the connection go.
        QTRY_COMPARE(slow.closed, 1);
        QCOMPARE(log.count(QStringLiteral("dns resolve error")), 0);
    }

    void noAnswerGivesNone()
    {
        LogCapture log;
        const QStringList endpoints{base + QStringLiteral("/broken/dns-query"),
                                    base + QStringLiteral("/empty/dns-query")};
        const auto result = testutil::await(Doh::fast(QStringLiteral("api.tovasi.test"), DnsRecordType::a, endpoints));
        QVERIFY(!result);
        QCOMPARE(log.count(QStringLiteral("doh fast: ")), 2);
        // The CNAME query of a name without CNAME answers is empty too.
        QVERIFY(!testutil::await(Doh::fast(QStringLiteral("api.tovasi.test"), DnsRecordType::cname,
                                           QStringList{base + QStringLiteral("/fast/dns-query")})));
    }
};

VYR_TEST_MAIN(TstDoh)
#include "tst_doh.moc"
