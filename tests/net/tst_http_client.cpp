#include "common/test_https_server.h"
#include "common/await.h"
#include "common/http_failure.h"
#include "common/mute_server.h"
#include "common/test_main.h"

#include "async/clock.h"
#include "curl_engine.h"
#include "http_client.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>

#include <sys/inotify.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testnet::TestServer;
using testutil::failureOf;

namespace {
Json toJson(const httplib::Request &req)
{
    Json out = Json::object();
    out["method"] = req.method;
    out["content_type"] = req.get_header_value("Content-Type");
    out["host"] = req.get_header_value("Host");
    out["body_hex"] = QByteArray::fromStdString(req.body).toHex().toStdString();
    Json params = Json::array();
    for (const auto &p : req.params)
        params.push_back(Json::array({p.first, p.second}));
    out["params"] = params;
    Json files = Json::array();
    for (const auto &f : req.files)
        files.push_back({{"name", f.second.name},
                         {"filename", f.second.filename},
                         {"type", f.second.content_type},
                         {"content_hex", QByteArray::fromStdString(f.second.content).toHex().toStdString()}});
    out["parts"] = files;
    out["x_order"] = req.get_header_value("X-Order");
    return out;
}

// Undoes the hex step of toJson and gives the exact bytes the server received.
QByteArray body(const Json &echoed)
{
    return QByteArray::fromHex(QByteArray::fromStdString(echoed["body_hex"].get<std::string>()));
}

// A QCoro task can be moved but not copied, so a task held in a variable has to be passed with
// std::move, as manyAtOnce does.
template<typename T>
T run(QCoro::Task<T> task)
{
    return testutil::await(std::move(task));
}

// Records each stage it passes through in a list it does not own, so that list must outlive the
// client holding the hook. It passes requests, responses and errors on, and changes just the
// X-Order header.
class OrderHook : public Interceptor {
public:
    explicit OrderHook(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    QCoro::Task<RequestStep> onRequest(RequestOptions o) override
    {
        *m_log << m_name + ":request";
        // Appends to what earlier hooks left: after A the header is "A", after B it is "AB". The
        // server echoes it as x_order, which proves that the changed options were the ones sent.
        o.setHeader(QStringLiteral("X-Order"), o.header(QStringLiteral("X-Order")) + m_name);
        co_return RequestStep::next(std::move(o));
    }
    QCoro::Task<ResponseStep> onResponse(HttpResponse r) override
    {
        *m_log << m_name + ":response";
        co_return ResponseStep::next(std::move(r));
    }
    QCoro::Task<ErrorStep> onError(HttpError e) override
    {
        *m_log << m_name + ":error";
        co_return ErrorStep::next(std::move(e));
    }
    QString m_name;
    QStringList *m_log;
};

// Ends the request stage early, with a made-up response or with an error, depending on the mode.
class ShortCircuit : public Interceptor {
public:
    enum Mode { Resolve, Reject, RejectWithHooks };
    explicit ShortCircuit(Mode m) : mode(m) {}
    QCoro::Task<RequestStep> onRequest(RequestOptions o) override
    {
        if (mode == Resolve) {
            HttpResponse r;
            r.statusCode = 299;
            r.request = o;
            // 299 is a status no route here sets, so seeing it proves that the answer came from
            // the hook. The true asks for the response hooks to run on it.
            co_return RequestStep::resolve(std::move(r), true);
        }
        // The second argument decides whether error hooks see this rejection; it is true for
        // RejectWithHooks alone.
        co_return RequestStep::reject(HttpError(HttpErrorType::connectionError, QStringLiteral("blocked"), o),
                                      mode == RejectWithHooks);
    }
    Mode mode;
};

class Recover : public Interceptor {
public:
    QCoro::Task<ErrorStep> onError(HttpError e) override
    {
        HttpResponse r;
        r.statusCode = 203;
        r.request = e.request;
        co_return ErrorStep::resolve(std::move(r));
    }
};
}  // namespace

class TstHttpClient : public QObject {
    Q_OBJECT
    TestServer server;
    // Its certificate comes from a CA that is not trusted by default here, so a connection to it
    // fails until trustOnlyCa names that CA.
    TestServer otherCa{"other-server"};
    TestServer foreign{"foreign-server"};  // the test CA's signature for a name outside its constraints
    std::atomic<int> slowServed{0};
    // Written on a server thread while the test thread reads it, hence atomic.
    std::atomic<qint64> hugeSent{0};

    // Gives a request to the trusted server that tests then adjust. The port is read from the
    // server, so call it after initTestCase has started that server.
    RequestOptions echo(const QString &method = QStringLiteral("POST"))
    {
        RequestOptions o;
        o.method = method;
        o.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
        o.path = QStringLiteral("/echo");
        return o;
    }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(1.0);
        CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
        auto handler = [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(toJson(req).dump(), "application/json");
        };
        server.routes().Post("/echo", handler);
        server.routes().Get("/echo", handler);
        server.routes().Get("/status/500", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content(R"({"error":"boom"})", "application/json");
        });
        server.routes().Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            ++slowServed;
            res.set_content("late", "text/plain");
        });
        server.routes().Get("/text", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("plain 文本", "text/plain");
        });
        // 100 MB of body, streamed (no length) or declared up front; counts what was sent.
        server.routes().Get("/huge", [this](const httplib::Request &req, httplib::Response &res) {
            constexpr qint64 total = qint64(100) << 20;
            auto chunk = std::make_shared<std::string>(qint64(1) << 16, 'x');
            auto producer = [this, chunk](size_t offset, httplib::DataSink &sink) {
                if (qint64(offset) >= total) {
                    sink.done();
                    return true;
                }
                hugeSent = qint64(offset) + qint64(chunk->size());
                return sink.write(chunk->data(), chunk->size());
            };
            hugeSent = 0;
            if (req.has_param("declared"))
                res.set_content_provider(
                    size_t(total), "application/octet-stream",
                    [producer](size_t offset, size_t, httplib::DataSink &sink) { return producer(offset, sink); });
            else
                res.set_chunked_content_provider("application/octet-stream", producer);
        });
        server.start();
        otherCa.routes().Get("/echo", handler);
        otherCa.start();
        foreign.routes().Get("/echo", handler);
        foreign.start();
    }

    // A program may hold libcurl back (until its window is drawn): requests
    // made meanwhile wait without blocking, one cancelled meanwhile ends as
    // cancelled, the others are sent once it opens. First, before any
    // request has opened it.
    void requestsWaitWhileOpeningIsHeld()
    {
        CurlEngine::deferOpening();
        HttpClient client;
        QCoro::Task<HttpResponse> held = client.fetch(echo(QStringLiteral("GET")));
        RequestOptions dropped = echo(QStringLiteral("GET"));
        CancelToken token;
        dropped.cancelToken = token;
        QCoro::Task<std::optional<HttpError>> cancelled = failureOf(&client, dropped);
        QTest::qWait(100);
        QVERIFY(!held.isReady());
        QVERIFY(!cancelled.isReady());
        token.cancel(QStringLiteral("left the page"));
        CurlEngine::open();
        QCOMPARE(run(std::move(held)).statusCode, 200);
        const std::optional<HttpError> err = run(std::move(cancelled));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::cancel);
        QCOMPARE(err->message, QStringLiteral("left the page"));
    }

    void bodiesArriveAsSent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("form") << "form";
        QTest::newRow("json") << "json";
        QTest::newRow("multipart") << "multipart";
        QTest::newRow("bytes") << "bytes";
        QTest::newRow("text") << "text";
    }
    void bodiesArriveAsSent()
    {
        QFETCH(QString, kind);
        HttpClient client;
        RequestOptions o = echo();
        o.query = {{QStringLiteral("q"), QStringLiteral("a b&c")}};
        o.extras = Json{{"probe", 1}};
        Json map = Json::object();
        map["name"] = "张三";
        map["ids"] = Json::array({1, 2});
        map["flag"] = true;
        if (kind == "form") {
            o.bodyKind = BodyKind::map;
            o.contentType = QStringLiteral("application/x-www-form-urlencoded");
            o.mapBody = map;
        } else if (kind == "json") {
            o.bodyKind = BodyKind::map;
            o.contentType = QStringLiteral("application/json");
            o.mapBody = map;
        } else if (kind == "multipart") {
            o.bodyKind = BodyKind::multipart;
            o.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));  // ignored
            o.multipart = {MultipartPart{QStringLiteral("note"), QStringLiteral("你好"), false, {}, {}, {}},
                           MultipartPart{QStringLiteral("file"),
                                         {},
                                         true,
                                         QStringLiteral("temp_a.png"),
                                         QByteArray("\x89PNG\x00\x01", 6),
                                         QStringLiteral("image/png")}};
        } else if (kind == "bytes") {
            o.bodyKind = BodyKind::bytes;
            o.contentType = QStringLiteral("application/dns-message");
            o.bytesBody = QByteArray("\x00\x01\x02\xff", 4);
        } else {
            o.bodyKind = BodyKind::text;
            o.contentType = QStringLiteral("text/plain");
            o.textBody = QStringLiteral("hello 世界");
        }
        const HttpResponse r = run(client.fetch(o));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.statusMessage, QStringLiteral("OK"));
        QVERIFY(r.extras == (Json{{"probe", 1}}));
        QCOMPARE(r.httpVersion, QStringLiteral("1.1"));
        QVERIFY(r.header(QStringLiteral("content-type")).startsWith(QStringLiteral("application/json")));
        const Json &d = r.data;
        QVERIFY(d.is_object());
        const Json query = Json::array({"q", "a b&c"});
        QVERIFY(std::find(d["params"].begin(), d["params"].end(), query) != d["params"].end());
        if (kind == "form") {
            QCOMPARE(QString::fromStdString(d["content_type"]), QStringLiteral("application/x-www-form-urlencoded"));
            for (const auto &p : {Json::array({"name", "张三"}), Json::array({"ids", "1"}), Json::array({"ids", "2"}),
                                  Json::array({"flag", "true"})})
                QVERIFY2(std::find(d["params"].begin(), d["params"].end(), p) != d["params"].end(), p.dump().c_str());
        } else if (kind == "json") {
            QCOMPARE(QString::fromStdString(d["content_type"]), QStringLiteral("application/json"));
            QVERIFY(Json::parse(body(d).toStdString()) == map);
        } else if (kind == "multipart") {
            QVERIFY(
                QString::fromStdString(d["content_type"]).startsWith(QStringLiteral("multipart/form-data; boundary=")));
            QCOMPARE(d["parts"].size(), size_t(2));
            for (const auto &part : d["parts"]) {
                if (part["name"] == "file") {
                    QVERIFY(part["filename"] == "temp_a.png");
                    QVERIFY(part["type"] == "image/png");
                    QCOMPARE(QByteArray::fromHex(QByteArray::fromStdString(part["content_hex"].get<std::string>())),
                             QByteArray("\x89PNG\x00\x01", 6));
                } else {
                    QCOMPARE(QString::fromUtf8(QByteArray::fromHex(
                                 QByteArray::fromStdString(part["content_hex"].get<std::string>()))),
                             QStringLiteral("你好"));
                }
            }
        } else if (kind == "bytes") {
            QCOMPARE(body(d), QByteArray("\x00\x01\x02\xff", 4));
        } else {
            QCOMPARE(QString::fromUtf8(body(d)), QStringLiteral("hello 世界"));
        }
    }

    void responseTypes()
    {
        HttpClient client;
        RequestOptions o = echo(QStringLiteral("GET"));
        o.path = QStringLiteral("/text");
        o.responseType = ResponseType::plain;
        QVERIFY(run(client.fetch(o)).data == "plain 文本");
        o.responseType = ResponseType::bytes;
        const HttpResponse bytes = run(client.fetch(o));
        // A bytes response leaves data null and fills the bytes field instead, so a caller has to
        // read the field that matches the type it asked for.
        QVERIFY(bytes.data.is_null());
        QCOMPARE(bytes.bytes, QString::fromUtf8("plain 文本").toUtf8());
        o.responseType = ResponseType::json;  // not JSON: kept as text
        QVERIFY(run(client.fetch(o)).data == "plain 文本");
    }

    void statusValidation()
    {
        HttpClient client;
        RequestOptions o = echo(QStringLiteral("GET"));
        o.path = QStringLiteral("/status/500");
        const auto err = run(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::badResponse);
        // An error caused by a status still carries the response, with its JSON body parsed, so
        // callers can read the server's own error details.
        QVERIFY(err->response);
        QCOMPARE(err->response->statusCode, 500);
        QVERIFY(err->response->data == (Json{{"error", "boom"}}));
        // With validation off the same 500 is returned as an ordinary response, and judging the
        // status is left to the caller.
        o.validateStatus = false;
        QCOMPARE(run(client.fetch(o)).statusCode, 500);
    }

    // A body over the request's limit is cut off while it arrives, whether
    // its length was declared or not; one at the limit passes.
    void answerSizeLimit_data()
    {
        QTest::addColumn<bool>("declared");
        QTest::newRow("streamed") << false;
        QTest::newRow("length declared") << true;
    }
    void answerSizeLimit()
    {
        QFETCH(bool, declared);
        HttpClient client;
        RequestOptions o = echo(QStringLiteral("GET"));
        o.path = QStringLiteral("/huge");
        if (declared)
            o.query = {{QStringLiteral("declared"), QStringLiteral("1")}};
        o.responseType = ResponseType::bytes;
        // The limit applies to this request alone; the options are built anew below for the exact
        // boundary.
        o.maxResponseBytes = ResponseLimit::api;
        const auto err = run(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::badResponse);
        QCOMPARE(err->message, QStringLiteral("the answer is larger than %1 bytes").arg(ResponseLimit::api));
        // Far less than the 100 MB was sent before the client hung up.
        QTRY_VERIFY(hugeSent.load() < 4 * ResponseLimit::api);

        o = echo(QStringLiteral("GET"));
        o.path = QStringLiteral("/text");
        o.responseType = ResponseType::bytes;
        // The text is 12 bytes in UTF-8: six for "plain " and three for each of the two Chinese
        // characters. A limit of 12 passes and 11 fails, so the limit itself is still allowed.
        o.maxResponseBytes = QByteArray("plain 文本").size();
        QCOMPARE(run(client.fetch(o)).bytes, QByteArray("plain 文本"));
        o.maxResponseBytes -= 1;
        QVERIFY(run(failureOf(&client, o)));
    }

    void tlsIsChecked()
    {
        HttpClient client;
        RequestOptions o;
        o.baseUrl = QStringLiteral("https://127.0.0.1:%1/echo").arg(otherCa.port());
        const auto err = run(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::badCertificate);

        // The trusted test CA vouches for the emulator's names only: its
        // certificate for another host is refused under that host's name.
        o.baseUrl = QStringLiteral("https://api.evil.example:%1/echo").arg(foreign.port());
        // Sends the name to the local server without a DNS lookup, while the certificate is still
        // checked against the name in the URL.
        o.resolve = {{QStringLiteral("api.evil.example"), QStringLiteral("127.0.0.1")}};
        const auto foreignErr = run(failureOf(&client, o));
        QVERIFY(foreignErr);
        QCOMPARE(foreignErr->type, HttpErrorType::badCertificate);
    }

    // New connections share one parsed trust store, and it follows the
    // configuration: another CA trusted, the test CA's server is refused and
    // the other's accepted; back again, the reverse.
    void trustStoreFollowsTheConfiguration()
    {
        HttpClient client;
        RequestOptions ours = echo(QStringLiteral("GET"));
        RequestOptions theirs;
        theirs.baseUrl = QStringLiteral("https://127.0.0.1:%1/echo").arg(otherCa.port());
        // Reduces a fetch to a word, "ok" or the name of the error type, so a failed comparison
        // shows what happened instead of a bare number.
        const auto outcome = [&](RequestOptions o) {
            const auto err = run(failureOf(&client, o));
            return err ? httpErrorTypeName(err->type) : QStringLiteral("ok");
        };
        const QString refused = httpErrorTypeName(HttpErrorType::badCertificate);
        // The second round repeats the checks after the CA was switched back, which would expose a
        // store kept from the earlier setting.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(outcome(ours), QStringLiteral("ok"));
            QCOMPARE(outcome(theirs), refused);
            CurlEngine::trustOnlyCa(testnet::certPath("other-ca.pem"));
            QCOMPARE(outcome(theirs), QStringLiteral("ok"));
            // The same client reached this server a moment ago. The refusal shows that a
            // connection opened under the former CA is not used again after the change.
            QCOMPARE(outcome(ours), refused);
            CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
        }
    }

    // The CA file is read by the first new connection only: later ones
    // (each closed after its answer) share the parsed store.
    void trustStoreIsReadOnce()
    {
        QTemporaryDir dir;
        const QString ca = dir.filePath(QStringLiteral("ca.pem"));
        QVERIFY(QFile::copy(testnet::certPath("test-ca.pem"), ca));
        CurlEngine::trustOnlyCa(ca);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(ca).constData(), IN_OPEN | IN_CLOSE_NOWRITE) >=
                0);  // alternating, so no two events merge
        HttpClient client;
        RequestOptions o = echo();
        o.headers = {{QStringLiteral("Connection"), QStringLiteral("close")}};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(run(client.fetch(o)).statusCode, 200);
        int opens = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                opens += (reinterpret_cast<inotify_event *>(p)->mask & IN_OPEN) ? 1 : 0;
        close(watch);
        CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
        QCOMPARE(opens, 1);
    }

    void staticMappingKeepsTheName()
    {
        HttpClient client;
        RequestOptions o;
        o.baseUrl = QStringLiteral("https://api.tovasi.test:%1").arg(server.port());
        // Written without a leading slash on purpose of the join: the 200 below shows that base
        // and path still meet as "/echo".
        o.path = QStringLiteral("echo");
        o.resolve = {{QStringLiteral("api.tovasi.test"), QStringLiteral("127.0.0.1")}};
        const HttpResponse r = run(client.fetch(o));
        QCOMPARE(r.statusCode, 200);
        // The Host header keeps the name and port of the URL; the mapped address does not show up
        // in it.
        QCOMPARE(QString::fromStdString(r.data["host"]), QStringLiteral("api.tovasi.test:%1").arg(server.port()));
        // The name the certificate must match follows the URL, not the address.
        RequestOptions wrong = o;
        // Same server and same address as before, with only the name changed, so the name alone
        // must cause the refusal.
        wrong.baseUrl = QStringLiteral("https://api.example.invalid:%1").arg(server.port());
        wrong.resolve = {{QStringLiteral("api.example.invalid"), QStringLiteral("127.0.0.1")}};
        const auto err = run(failureOf(&client, wrong));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::badCertificate);
    }

    void timeLimits_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("expected");
        QTest::newRow("connect") << "connect" << int(HttpErrorType::connectionTimeout);
        QTest::newRow("send") << "send" << int(HttpErrorType::sendTimeout);
        QTest::newRow("receive") << "receive" << int(HttpErrorType::receiveTimeout);
    }
    void timeLimits()
    {
        QFETCH(QString, phase);
        QFETCH(int, expected);
        MuteServer mute(/*readNothing*/ true);
        HttpClient client;
        RequestOptions o;
        if (phase == "connect") {
            o.baseUrl = mute.url("https");  // TLS handshake never answered
            o.connectTimeout = 150ms;
        } else if (phase == "send") {
            o.baseUrl = mute.url("http");
            o.method = QStringLiteral("POST");
            o.bodyKind = BodyKind::bytes;
            o.bytesBody = QByteArray(qsizetype(64) << 20, 'x');
            o.sendTimeout = 300ms;
        } else {
            o = echo(QStringLiteral("GET"));
            o.path = QStringLiteral("/slow");
            o.receiveTimeout = 150ms;
        }
        const auto err = run(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(int(err->type), expected);
    }

    void cancellation()
    {
        MuteServer mute;
        HttpClient client;
        // Cancelled before the start: no connection is made.
        RequestOptions o;
        o.baseUrl = mute.url("http");
        CancelToken early;
        early.cancel(QStringLiteral("user left"));
        o.cancelToken = early;
        auto err = run(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::cancel);
        QCOMPARE(err->message, QStringLiteral("user left"));
        // Leaves time for a stray connection to show up before the count is taken; checking at
        // once could miss it.
        QTest::qWait(50);
        QCOMPARE(mute.accepted, 0);
        // Cancelled in flight: the connection is closed.
        CancelToken late;
        o.cancelToken = late;
        // The timer cancels a copy of the token, and the request holds another. Copies share one
        // state, so the request still ends. The lambda is mutable because cancel() changes its
        // captured copy.
        QTimer::singleShot(100, [late]() mutable { late.cancel(); });
        err = run(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::cancel);
        // The server notices the closed connection a little later, so this is retried. The
        // accepted count of one then covers both halves of the test and confirms that the early
        // cancel never connected.
        QTRY_COMPARE(mute.closed, 1);
        QCOMPARE(mute.accepted, 1);
    }

    void connectionRefused()
    {
        HttpClient client;
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the listener then leaves a port number
        // where a connection is refused.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        RequestOptions o;
        o.baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        const auto err = run(failureOf(&client, o));
        QVERIFY(err);
        QCOMPARE(err->type, HttpErrorType::connectionError);
    }

    void hookChain()
    {
        // Declared before the client so that it is destroyed after it, as the hooks keep a plain
        // pointer to this list.
        QStringList log;
        HttpClient client;
        client.interceptors = {std::make_shared<OrderHook>(QStringLiteral("A"), &log),
                               std::make_shared<OrderHook>(QStringLiteral("B"), &log)};
        const HttpResponse r = run(client.fetch(echo(QStringLiteral("GET"))));
        QVERIFY(r.data["x_order"] == "AB");
        // Response hooks run in list order, the same as request hooks, and not in reverse.
        QCOMPARE(log, (QStringList{"A:request", "B:request", "A:response", "B:response"}));

        // A hook that resolves: no transport, the answer hooks still run.
        log.clear();
        client.interceptors = {std::make_shared<OrderHook>(QStringLiteral("A"), &log),
                               std::make_shared<ShortCircuit>(ShortCircuit::Resolve),
                               std::make_shared<OrderHook>(QStringLiteral("B"), &log)};
        RequestOptions nowhere;
        nowhere.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        QCOMPARE(run(client.fetch(nowhere)).statusCode, 299);
        // B:request is missing because the resolving hook ended the request stage before B. The
        // response stage still starts from the top of the list, so both A and B see the made-up
        // response.
        QCOMPARE(log, (QStringList{"A:request", "A:response", "B:response"}));

        // A hook that rejects: error hooks only when asked for.
        for (auto mode : {ShortCircuit::Reject, ShortCircuit::RejectWithHooks}) {
            log.clear();
            client.interceptors = {std::make_shared<OrderHook>(QStringLiteral("A"), &log),
                                   std::make_shared<ShortCircuit>(mode)};
            const auto err = run(failureOf(&client, nowhere));
            QVERIFY(err);
            QCOMPARE(err->message, QStringLiteral("blocked"));
            QCOMPARE(log.contains("A:error"), mode == ShortCircuit::RejectWithHooks);
        }

        // An error hook can turn a failure into a response.
        client.interceptors = {std::make_shared<Recover>()};
        RequestOptions failing = echo(QStringLiteral("GET"));
        failing.path = QStringLiteral("/status/500");
        QCOMPARE(run(client.fetch(failing)).statusCode, 203);
    }

    void manyAtOnce()
    {
        HttpClient client;
        std::vector<QCoro::Task<HttpResponse>> tasks;
        // QCoro tasks start running when they are created, so all 40 requests are under way before
        // the first one is awaited.
        for (int i = 0; i < 40; ++i) {
            RequestOptions o = echo(QStringLiteral("GET"));
            o.query = {{QStringLiteral("i"), QString::number(i)}};
            tasks.push_back(client.fetch(o));
        }
        int ok = 0;
        // Awaited in order of creation, whatever order they finish in; a failed request would
        // throw here rather than merely lower the count.
        for (auto &t : tasks)
            ok += run(std::move(t)).statusCode == 200 ? 1 : 0;
        QCOMPARE(ok, 40);
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after
// it.
VYR_TEST_MAIN(TstHttpClient)
#include "tst_http_client.moc"
