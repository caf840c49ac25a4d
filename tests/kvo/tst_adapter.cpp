/*
 * Sends requests that carry an endpoint in their extras through HttpClient to TLS servers in the
 * same process, and checks which engine, host and log text KvoUtils derives from such requests.
 * initTestCase sets up what the slots share: the trusted CA, the hub with its default endpoint,
 * the echo routes and the interceptor list. The echo route answers with what the server received,
 * so tests judge the Host header, local address and content type from the far end. init clears the
 * recorder, so each test sees just its own hooks.
 */
#include "common/await.h"
#include "common/http_failure.h"
#include "common/log_capture.h"
#include "common/mute_server.h"
#include "common/test_https_server.h"
#include "common/test_main.h"

#include "adapter.h"
#include "curl_engine.h"
#include "host_hub.h"
#include "interceptors/gateway_interceptor.h"
#include "kvo.h"
#include "utils/kvo_utils.h"

using Json = nlohmann::ordered_json;
using testnet::TestServer;
using testutil::failureOf;

namespace {
// Notes which hook ran, in order. Both hooks pass their value on unchanged, so recording does not
// alter what the test's fetch returns or throws.
class Recorder : public Interceptor {
public:
    QStringList seen;
    QCoro::Task<ResponseStep> onResponse(HttpResponse r) override
    {
        seen << QStringLiteral("response");
        co_return ResponseStep::next(std::move(r));
    }
    QCoro::Task<ErrorStep> onError(HttpError e) override
    {
        seen << QStringLiteral("error");
        co_return ErrorStep::next(std::move(e));
    }
};
}  // namespace

class TstAdapter : public QObject {
    Q_OBJECT
    TestServer server;
    TestServer elsewhere;  // on 127.0.0.2:443, the port the static mapping redirects
    // False when the port could not be bound, for lack of the right or because it is taken; the
    // test that needs this server then skips itself.
    bool elsewhereUp = false;
    Adapter adapter;
    // Made inside the factory given to Kvo::initialize, which receives a raw pointer; the fixture
    // keeps ownership.
    std::unique_ptr<HostHub> hub;
    HttpClient client;
    // Shared with the client's interceptor list, so a test can read what ran during its fetch.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    // Uses the port the server got when it started, so it gives a usable endpoint only after
    // initTestCase.
    Host endpoint(HostMode mode, const QString &domain = QStringLiteral("https://api.tovasi.test")) const
    {
        return Host{domain, QStringLiteral("127.0.0.1"), server.port(), mode};
    }
    // In host mode the URL names the address and the domain travels in the extras alone. In the
    // other modes the URL names the domain, and the address to connect to is found in the extras.
    RequestOptions request(const Host &h, const QString &path = QStringLiteral("/echo")) const
    {
        RequestOptions o;
        o.baseUrl = h.mode == HostMode::host ? QStringLiteral("https://127.0.0.1:%1").arg(server.port())
                                             : QStringLiteral("https://api.tovasi.test:%1").arg(server.port());
        o.path = path;
        o.extras = h.toJson();
        return o;
    }

private slots:
    void initTestCase()
    {
        // The servers' certificate is signed by the test CA, so this must come before the first
        // request or the handshakes fail.
        CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
        HostHub::Options options;
        options.defaultHost = Host{QStringLiteral("https://api.tovasi.test"), QString(), 443, HostMode::domain};
        // The lambda refers to the local options; awaiting here keeps them alive until the factory
        // has run.
        testutil::await(Kvo::initialize(
            &adapter,
            [&options, this] {
                hub = std::make_unique<HostHub>(options);
                return hub.get();
            },
            QByteArray(32, 'k')));
        QCOMPARE(adapter.initialised(), std::optional<bool>(true));
        // Reports the request as the server saw it. The local address tells which of the two
        // servers was reached, and the file count is the number of multipart parts that were
        // parsed.
        auto echo = [](const httplib::Request &req, httplib::Response &res) {
            Json out{{"host", req.get_header_value("Host")},
                     {"local", req.local_addr},
                     {"content_type", req.get_header_value("Content-Type")},
                     {"files", int(req.files.size())}};
            res.set_content(out.dump(), "application/json");
        };
        server.routes().Get("/echo", echo);
        server.routes().Post("/echo", echo);
        server.routes().Get("/status/500", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("{\"code\":500}", "application/json");
        });
        // Routes are registered before the start, because the server's thread reads them once it
        // accepts connections.
        server.start();
        elsewhere.routes().Get("/echo", echo);
        elsewhereUp = elsewhere.startOn("127.0.0.2", 443);
        client.interceptors = {std::make_shared<GatewayInterceptor>(), recorder};
    }

    void init() { recorder->seen.clear(); }

    void resolveKeepsTheDomain()
    {
        const HttpResponse r = testutil::await(client.fetch(request(endpoint(HostMode::resolve))));
        QCOMPARE(r.statusCode, 200);
        // The port shows in the Host header because it is not 443, the default for https.
        QCOMPARE(QString::fromStdString(r.data["host"]), QStringLiteral("api.tovasi.test:%1").arg(server.port()));
        QVERIFY(r.extras["httpVersion"] == "1.1");
        QVERIFY(r.extras["mode"] == "resolve");
        QCOMPARE(recorder->seen, QStringList{"response"});  // the answer hooks still run
    }

    void hostModeSendsTheDomainOverTheAddress()
    {
        const HttpResponse r = testutil::await(client.fetch(request(endpoint(HostMode::host))));
        // Without a port, unlike in resolve mode: the header is the endpoint's domain, not the
        // authority of the URL, which still names 127.0.0.1.
        QCOMPARE(QString::fromStdString(r.data["host"]), QStringLiteral("api.tovasi.test"));
        QCOMPARE(r.request.url().host(), QStringLiteral("127.0.0.1"));
        // TLS checks the domain of the Host header: a name the certificate lacks fails.
        const auto err = testutil::await(
            failureOf(&client, request(endpoint(HostMode::host, QStringLiteral("https://other.example.invalid")))));
        // Same server and same certificate as the fetch above; the domain in the extras is the one
        // thing that changed.
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::badCertificate);
        // The single entry comes from the first, successful fetch; the failed one added nothing to
        // the list.
        QCOMPARE(recorder->seen, (QStringList{"response"}));  // no error hooks for the adapter's failure
    }

    // The static name mapping is a default: an endpoint's own address wins.
    void endpointAddressWinsOverTheStaticMapping()
    {
        if (!elsewhereUp)
            QSKIP("127.0.0.2:443 cannot be bound here (needs the right to bind port 443)");
        // Endpoints on the default port: the mapping's redirect of name:443 must not apply.
        for (HostMode mode : {HostMode::resolve, HostMode::host}) {
            // On port 443 the endpoint matches the name and port that the mapping below redirects,
            // so the two really compete.
            const Host h{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.2"), 443, mode};
            RequestOptions o = request(h);
            o.baseUrl = mode == HostMode::host ? QStringLiteral("https://127.0.0.2")
                                               : QStringLiteral("https://api.tovasi.test");
            o.staticHosts = {{QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.1:%1").arg(server.port())}};
            const HttpResponse r = testutil::await(client.fetch(o));
            QCOMPARE(r.statusCode, 200);
            QCOMPARE(QString::fromStdString(r.data["local"]), QStringLiteral("127.0.0.2"));
        }
        // A name nothing else maps still follows the static mapping.
        RequestOptions plain;
        // No extras here, so no endpoint address competes and the mapping alone decides the
        // destination.
        plain.baseUrl = QStringLiteral("https://api.tovasi.test");
        plain.path = QStringLiteral("/echo");
        plain.staticHosts = {{QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.1:%1").arg(server.port())}};
        const HttpResponse r = testutil::await(client.fetch(plain));
        QCOMPARE(QString::fromStdString(r.data["local"]), QStringLiteral("127.0.0.1"));
    }

    void multipartCarriesNoCallerLength()
    {
        // The caller's headers contradict the body: a length of 3 for a part of 2048 bytes, and a
        // boundary the body need not use. Sent as they stand, they would keep the server from
        // finding the part.
        RequestOptions o = request(endpoint(HostMode::resolve));
        o.method = QStringLiteral("POST");
        o.bodyKind = BodyKind::multipart;
        o.setHeader(QStringLiteral("content-type"), QStringLiteral("multipart/form-data; boundary=caller"));
        o.setHeader(QStringLiteral("Content-Length"), QStringLiteral("3"));
        o.multipart = {MultipartPart{QStringLiteral("file"),
                                     {},
                                     true,
                                     QStringLiteral("log.txt"),
                                     QByteArray(2048, 'l'),
                                     QStringLiteral("text/plain")}};
        const HttpResponse r = testutil::await(client.fetch(o));
        QCOMPARE(r.statusCode, 200);
        QVERIFY(!QString::fromStdString(r.data["content_type"]).contains(QStringLiteral("caller")));
        // One parsed part shows that the boundary and length the server received fit the body.
        QVERIFY(r.data["files"] == 1);
    }

    void everyStatusIsAResponse()
    {
        // A 500 must come back as a value: if fetch threw for it, the await would throw too and
        // the status would never be compared.
        const HttpResponse r =
            testutil::await(client.fetch(request(endpoint(HostMode::resolve), QStringLiteral("/status/500"))));
        QCOMPARE(r.statusCode, 500);
    }

    void cancelledBeforeItNeverConnects()
    {
        MuteServer mute;
        RequestOptions o;
        o.baseUrl = QStringLiteral("https://api.tovasi.test:%1/").arg(mute.serverPort());
        // The endpoint leads to the mute server, so an attempt to connect would show up in its
        // counter.
        o.extras = Host{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), mute.serverPort(),
                        HostMode::resolve}
                       .toJson();
        CancelToken token;
        token.cancel(QStringLiteral("gone"));
        o.cancelToken = token;
        const auto err = testutil::await(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::cancel);
        // The mute server counts connections from the event loop. Without this wait, a count of
        // zero could just mean that a connection had not been noticed yet.
        QTest::qWait(50);
        QCOMPARE(mute.accepted, 0);
    }

    // The mode column counts only when withExtras is true; the last row's 0 is a filler. That row
    // falls to the hub's default endpoint, which is in domain mode. In the row for another server
    // the URL's host differs from the endpoint's domain, so the endpoint does not apply despite
    // its resolve mode.
    void engineChoice_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withExtras");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("engine");
        QTest::newRow("lv2 endpoint in extras")
            << "https://api.tovasi.test/x" << true << int(HostMode::resolve) << "kvo";
        QTest::newRow("domain mode") << "https://api.tovasi.test/x" << true << int(HostMode::domain) << "standard";
        QTest::newRow("another server") << "https://cdn.example.invalid/x" << true << int(HostMode::resolve)
                                        << "standard";
        QTest::newRow("current endpoint (domain)") << "https://api.tovasi.test/x" << false << 0 << "standard";
    }
    void engineChoice()
    {
        QFETCH(QString, url);
        QFETCH(bool, withExtras);
        QFETCH(int, mode);
        QFETCH(QString, engine);
        RequestOptions o;
        o.baseUrl = url;
        if (withExtras)
            o.extras = Host{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), 443, HostMode(mode)}
                           .toJson();
        // Asks for the choice alone; nothing is sent, so the unreachable names in the rows do no
        // harm.
        QCOMPARE(kvoEngineName(KvoUtils::engine(o)), engine);
    }

    void invalidExtrasFallBackToCurrent()
    {
        LogCapture log;
        // All four fields are present, but the address is empty and "ftp" is not a mode. The
        // result must be the hub's current endpoint, with one log line to tell of it.
        const Host h = KvoUtils::getHost(Json{{"host", "a"}, {"ip", ""}, {"port", 1}, {"mode", "ftp"}});
        QCOMPARE(h, hub->current());
        QCOMPARE(log.count(QStringLiteral("kvo invalid host extra, fallback to current: ")), 1);
    }

    void netlogLeavesSecretsOut()
    {
        // Secrets sit in three places: a request header, the request's map body and a nested
        // object of the answer. Harmless values next to them, the uid and the account, must still
        // appear, so dropping whole sections would not pass.
        RequestOptions o;
        o.method = QStringLiteral("post");
        o.baseUrl = QStringLiteral("https://api.tovasi.test/api/app/v3/login");
        o.setHeader(QStringLiteral("Authorization"), QStringLiteral("secret-token"));
        o.setHeader(QStringLiteral("uid"), QStringLiteral("7"));
        o.bodyKind = BodyKind::map;
        o.mapBody = Json{{"account", "a@b.test"}, {"password", "hunter2"}};
        HttpResponse r;
        r.request = o;
        r.statusCode = 200;
        r.data = Json{{"code", 200}, {"data", {{"token", "t0k3n"}, {"uid", 7}}}};
        const QString text = KvoUtils::netlogText(o, &r, nullptr, QStringLiteral("<<<--2"), true);
        // The lower-case method is printed in capitals, and the engine is "standard" because the
        // request has no extras and the current endpoint is in domain mode.
        QVERIFY(text.startsWith(QStringLiteral("<<<--2 [standard] POST 200 https://api.tovasi.test/api/app/v3/login")));
        QVERIFY(text.contains(QStringLiteral("uid: 7")));
        QVERIFY(text.contains(QStringLiteral("a@b.test")));
        QVERIFY(text.contains(QStringLiteral("res(json): ")));
        for (const char *secret : {"secret-token", "hunter2", "t0k3n"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }
};

VYR_TEST_MAIN(TstAdapter)
#include "tst_adapter.moc"
