// The service API client through its real chain against the local service
// emulator: identity headers, signature, answer decryption, envelope and
// error handling, and the host hub's real check and report.

#include "core/overlays/api_feedback.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "core/session/session.h"
#include "common/await.h"
#include "common/config_signing.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/test_https_server.h"
#include "common/seed_answer.h"
#include "common/test_main.h"

#include "core/controller/global_controller.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/network/endpoint_retry.h"
#include "core/overlays/overlay_services.h"
#include "curl_engine.h"
#include "data/net/api_service.h"
#include "data/net/dio_client.h"
#include "dev_service.h"
#include "brand_config.h"
#include "host_hub.h"
#include "utils/crypto_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

using devservice::DevService;
using Json = nlohmann::ordered_json;

namespace {
// The emulator's port is known only at run time, so the address is built from the running
// instance; the host name stays the same for every emulator.
QString baseOf(const DevService &s) { return QStringLiteral("https://api.tovasi.test:%1").arg(s.httpsPort()); }

// Turns an expected HttpError into a value, so that a test can look at its type. A request that
// succeeds gives nullopt, and an exception of another type passes through and fails the test.
QCoro::Task<std::optional<HttpError>> failureOf(QCoro::Task<BaseReponseData> task)
{
    try {
        co_await task;
    } catch (const HttpError &e) {
        co_return e;
    }
    co_return std::nullopt;
}

// Compares names without regard to case, as HTTP does, and takes the first match. The marker
// "<absent>" keeps a header that was not sent apart from one sent empty.
QString header(const devservice::SeenRequest &r, const char *name)
{
    for (const auto &h : r.headers) {
        if (QString::fromStdString(h.first).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(h.second);
    }
    return QStringLiteral("<absent>");
}

// Reads the client's own header list before it is sent, so here the name has to match in case as
// well.
QString headerOf(const HttpHeaders &headers, const QString &name)
{
    for (const auto &h : headers) {
        if (h.first == name)
            return h.second;
    }
    return QStringLiteral("<absent>");
}

User signedInUser(qint64 uid, const std::string &token) { return User::fromJson(Json{{"uid", uid}, {"token", token}}); }

// The content is trimmed, so a comparison must leave out a final line break. A file that cannot be
// opened reads as empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The name holds a space and Chinese characters, so the escaping of header values is put to use.
// The id has 36 characters, long enough to be sent as it is; identityHeaders() covers a shorter
// one.
const DeviceInfo kDevice{QStringLiteral("Dev PC 测试"), QStringLiteral("Windows 11 Pro"),
                         QStringLiteral("0f3c2b1a-9d8e-4c7b-a6f5-e4d3c2b1a098")};
}  // namespace

// One emulator serves all the tests; init() empties its faults and its request log and clears the
// stored account between them. A test that replaces the server key or the hub's current host puts
// the old value back itself, since init() does not.
class TstApiClient : public QObject {
    Q_OBJECT
    testutil::SeedAnswer seed;  // first: before anything loads the library
    // Declared after the seed, so it is destroyed before it.
    std::unique_ptr<DevService> service;
    // Counts arrivals at the sign-in route, which is how a sign-out shows itself here.
    int logouts = 0;

    // Gives a copy of the newest request, or an empty one when the log is empty. The hub's own
    // checks land in the same log, so call it right after the awaited request it is meant for.
    devservice::SeenRequest lastSeen() const
    {
        const auto all = service->requests();
        return all.empty() ? devservice::SeenRequest{} : all.back();
    }
    // Runs the pending events after hiding, so that what was queued by then is done before a test
    // asks whether a toast is shown.
    void toastsOff()
    {
        ToastService::instance().hide();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // Set before the service is wired up, so the identity comes from the fixed device and not
        // from the machine that runs the test.
        device_info::source = [] { return kDevice; };
        // A sign-out ends on the sign-in route.
        connect(&AppNavigator::instance(), &AppNavigator::rootChanged, this, [this] {
            // The root changes on other navigation too; only a change that ends on the sign-in
            // route counts as a sign-out.
            if (AppNavigator::instance().currentRoute() == AppPages::kLogin)
                ++logouts;
        });
        service = devenv::startWired();
        QVERIFY(AppUtils::hostHub());
        QCOMPARE(AppUtils::hostHub()->current().schemeHost(), QStringLiteral("https://api.tovasi.test"));
    }
    // Qt Test runs this before each test function and before each data row. The counter is zeroed
    // last, after toastsOff() has run the pending events, so a late sign-out of the test before is
    // not counted.
    void init()
    {
        StorageUtils::clear();
        service->clearFaults();
        service->clearRequests();
        toastsOff();
        logouts = 0;
    }

    // What the service receives: the identity headers, a signature it
    // accepts, and an answer the client decrypts.
    void requestAsTheServiceSeesIt()
    {
        const BaseReponseData d = testutil::await(ApiService().configInfo());
        QCOMPARE(d.code, 200);
        QVERIFY(d.data.is_object());
        QCOMPARE(QString::fromStdString(d.data.value("official_website", std::string())),
                 QStringLiteral("https://www.tovasi.test"));

        const auto seen = lastSeen();
        QCOMPARE(QString::fromStdString(seen.path), QStringLiteral("/api/app/v3/common/config_info"));
        QVERIFY(seen.signatureOk);
        // Nobody is signed in after init(), and the uid is then sent as 0 and not left out.
        QCOMPARE(header(seen, "uid"), QStringLiteral("0"));
        QCOMPARE(header(seen, "Platform"), QStringLiteral("Windows"));
        QCOMPARE(header(seen, "channel"), QStringLiteral("default"));
        QCOMPARE(header(seen, "bundleId"), QStringLiteral("com.tovasi.desktop"));
        QCOMPARE(header(seen, "versionCode"), QStringLiteral("1"));
        QCOMPARE(header(seen, "appVersion"), QStringLiteral("1.0.0"));
        QCOMPARE(header(seen, "Language"), QStringLiteral("zh"));
        QCOMPARE(header(seen, "Language-Platform"), QStringLiteral("qt"));
        QCOMPARE(header(seen, "Xray-Support"), QStringLiteral("1"));
        QCOMPARE(header(seen, "deviceId"), kDevice.deviceId);
        // The service encrypts its answer for this key, so it has to be the public half of the key
        // pair the client decrypts with.
        QCOMPARE(header(seen, "PublicKey"), CryptoUtils::getPubkey());
        // The server library undoes the percent escapes of header values.
        QCOMPARE(header(seen, "DeviceName"), kDevice.computerName);
        QCOMPARE(header(seen, "content-type"), QStringLiteral("application/x-www-form-urlencoded"));
        // An absent header would parse as 0 and fall outside the minute as well, so this also
        // proves that the header is there.
        const qint64 ts = header(seen, "ts").toLongLong();
        QVERIFY(qAbs(ts - QDateTime::currentSecsSinceEpoch()) < 60);

        // Json is the ordered kind, which keeps the keys as they stand in the text; the plain kind
        // would sort them and hide a changed order.
        const Json ua = Json::parse(header(seen, "Ua").toStdString());
        QStringList keys;
        for (auto it = ua.begin(); it != ua.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(
            keys.join(','),
            QStringLiteral("brand,model,APILevel,networkType,channel,spreadNum,country,manufacturer,"
                           "versionCode,versionName,systemVersion,isEmulator,isTablet,openinstallData,deviceName"));
        // Value types count too: APILevel is the number 0, while versionCode is the text "1".
        QVERIFY(
            ua ==
            Json::parse(
                R"({"brand":"pc","model":"Dev PC 测试","APILevel":0,"networkType":"","channel":"default",)"
                R"("spreadNum":"","country":"CN","manufacturer":"Microsoft","versionCode":"1","versionName":"1.0.0",)"
                R"("systemVersion":"Windows 11 Pro","isEmulator":false,"isTablet":false,"openinstallData":{},)"
                R"("deviceName":"Dev PC 测试"})"));  // escapes undone by the server library

        // The identity headers in their fixed order, then sign and ts.
        QStringList names;
        // Taken from the client's map, because the received request need not show the order in
        // which it was built. The map ends with DeviceName: sign and ts depend on the single
        // request and are not part of it.
        for (const auto &h : AppUtils::generateHeaderMap())
            names << h.first;
        QCOMPARE(names.join(','),
                 QStringLiteral("uid,Platform,channel,spreadNum,bundleId,versionCode,Ua,Language,deviceId,"
                                "Authorization,push-id,last_notice_id,last_feedback_id,appVersion,Xray-Support,"
                                "isTv,Language-Platform,PublicKey,DeviceName"));
    }

    // Every endpoint as the service receives it: method, path, content type
    // and the fields it signed (besides "ts").
    void endpointTable()
    {
        // The token is one the emulator issued for this account; without it an endpoint such as
        // user_info would answer 4003 and the row would fail.
        StorageUtils::setUser(signedInUser(10001, service->tokenFor("13800000001")));
        // Has to live until the loop ends, because the upload row reads the file when it is called
        // and not when the table is built.
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("shot.png")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png");
        f.close();
        using Call = std::function<QCoro::Task<BaseReponseData>(ApiService &)>;
        struct Row {
            // Takes the client as an argument, so that each row runs on a fresh one.
            Call call;
            const char *method;
            const char *path;
            const char *type;    // content type the service saw, "" for none
            // Names only, divided by commas and in any order; both sides are sorted before they
            // are compared.
            const char *fields;  // signed fields besides ts
        };
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        // The path alone does not identify a row: marqueeInfo and banner share one and differ in
        // the signed "type" field and in the content type. An empty type means that the service
        // saw no content type header, even where fields are sent, as with domainReport.
        const std::vector<Row> rows = {
            {[](ApiService &a) { return a.domainCheck(CancelToken(), Host{}); }, "GET", "/check", "form", ""},
            {[](ApiService &a) { return a.domainReport(1, "d", {"x"}); }, "POST", "/report/domain", "",
             "uid,device_id,domains"},
            {[](ApiService &a) { return a.login("13800000001", "dev-pass-1"); }, "POST", "/user/login", "form",
             "username,password"},
            {[](ApiService &a) { return a.register_("new@tovasi.test", "246810", "pw"); }, "POST", "/user/register",
             "form", "username,captcha,password"},
            {[](ApiService &a) { return a.userForgetPassword("new@tovasi.test", "pw2", "246810"); }, "PATCH",
             "/user/retrieve_password", "form", "username,password,captcha"},
            {[](ApiService &a) { return a.sendCaptcha("x@tovasi.test", 0); }, "POST", "/common/captcha", "form",
             "username,type"},
            {[](ApiService &a) { return a.userRefresh(); }, "GET", "/user/user_info", "form", ""},
            {[](ApiService &a) { return a.passwordUpdate("dev-pass-1", "dev-pass-1"); }, "PATCH",
             "/user/update_password", "form", "old_password,new_password"},
            {[](ApiService &a) { return a.updateUsername("13800000001", "246810"); }, "POST", "/user/username/update",
             "form", "username,captcha"},
            {[](ApiService &a) { return a.configInfo(); }, "GET", "/common/config_info", "form", ""},
            {[](ApiService &a) { return a.marqueeInfo(); }, "GET", "/common/marquee_info", "form", ""},
            {[](ApiService &a) { return a.banner(); }, "GET", "/common/marquee_info", "", "type"},
            {[](ApiService &a) { return a.broadcastLast(); }, "GET", "/common/broadcast/last", "form", ""},
            {[](ApiService &a) { return a.versionCheck(); }, "GET", "/common/version", "form", "type"},
            {[](ApiService &a) { return a.routeList(); }, "GET", "/route_list", "form", ""},
            {[](ApiService &a) { return a.routeInfo(101, "pk", 1); }, "GET", "/user/route_info", "form",
             "id,public_key,is_full_route"},
            {[](ApiService &a) { return a.routeAllot(); }, "GET", "/common/route_allot", "", ""},
            {[](ApiService &a) { return a.postageInfo(); }, "GET", "/order/postage_info", "", ""},
            {[](ApiService &a) { return a.payMethodList(); }, "GET", "/pay_method/list", "", ""},
            {[](ApiService &a) { return a.couponPay(11); }, "GET", "/order/coupon_pay", "", "id"},
            {[](ApiService &a) { return a.createOrder(11, 0, "alipay"); }, "POST", "/order/buy", "form",
             "id,ticket_id,pay_type"},
            {[](ApiService &a) { return a.orderInfo(); }, "GET", "/order/info", "", ""},
            {[](ApiService &a) { return a.couponInfo(); }, "GET", "/user/coupon_info", "", ""},
            {[](ApiService &a) { return a.noticeInfo(); }, "GET", "/notice/info", "", ""},
            {[](ApiService &a) { return a.questionInfo(); }, "GET", "/question/info", "", ""},
            {[](ApiService &a) { return a.feedback("", "slow", "", "127.0.0.1", "", "1"); }, "POST", "/common/feedback",
             "form", "phone,desc,img_url,endpoint,log,type"},
            {[](ApiService &a) { return a.feedbackReply(); }, "GET", "/common/feedback/reply", "", ""},
            {[](ApiService &a) { return a.feedbackLast(); }, "GET", "/common/feedback/last", "form", ""},
            {[&](ApiService &a) { return a.uploadFile(f.fileName(), Json::object()); }, "POST", "/common/upload",
             "multipart", ""},
        };
        // Pins the size of the table, so a row cannot drop out unnoticed.
        QCOMPARE(rows.size(), size_t(29));
        for (const Row &row : rows) {
            // Lives until the end of the loop body, past the await, because the running call still
            // works on it.
            ApiService api;
            const BaseReponseData d = testutil::await(row.call(api));
            const auto seen = lastSeen();
            const QString what = QString::fromLatin1(row.path);
            // The loop has no row names of its own, so the path and the service's message go into
            // the failure text.
            QVERIFY2(d.code == 200,
                     qPrintable(what + ": code " + QString::number(d.code) + " " + d.msg.value_or(QString())));
            QVERIFY2(seen.signatureOk, qPrintable(what));
            QCOMPARE(QString::fromStdString(seen.method), QString::fromLatin1(row.method));
            QCOMPARE(QString::fromStdString(seen.path), QStringLiteral("/api/app/v3") + what);
            const QString type = header(seen, "content-type");
            const QString expected = QString::fromLatin1(row.type);
            // The multipart type is compared by its beginning only, because a boundary chosen for
            // the request follows it.
            if (expected == "form")
                QCOMPARE(type, form);
            else if (expected == "multipart")
                QVERIFY(type.startsWith(QStringLiteral("multipart/form-data")));
            else
                QCOMPARE(type, QStringLiteral("<absent>"));
            QStringList names;
            // Without SkipEmptyParts an empty field list would give one empty name, and such a row
            // would expect "" beside "ts".
            for (const QString &n : QString::fromLatin1(row.fields).split(',', Qt::SkipEmptyParts))
                names << n;
            names << QStringLiteral("ts");
            QStringList signedNames;
            for (auto it = seen.params.begin(); it != seen.params.end(); ++it)
                signedNames << QString::fromStdString(it.key());
            // Sorting makes the order of sending irrelevant: for login both lists become password,
            // ts, username.
            signedNames.sort();
            names.sort();
            QCOMPARE(signedNames, names);
        }
    }

    void wrongSignSecretIsRefused()
    {
        // A second emulator on its own port that signs with another secret, so the shared one
        // stays as it is.
        DevService other(devenv::serviceOptions(QStringLiteral("AnotherSecretOf23Letter")));
        other.start();
        const BaseReponseData d = testutil::await(ApiService(baseOf(other)).configInfo());
        // The refusal arrives as an ordinary envelope with a code and not as an HttpError, so the
        // caller has to look at the code.
        QCOMPARE(d.code, 4001);
        QVERIFY(!other.requests().back().signatureOk);
    }

    void signatureText()
    {
        const QString secret = generated::makeBrandConfig().signSecret;
        // The digest is lower-case hex over the UTF-8 bytes of the text, with the secret as the
        // tail of that text.
        auto md5 = [](const QString &t) {
            return QString::fromLatin1(QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Md5).toHex());
        };
        // The query a = x, b = 2 at time T.
        RequestOptions o;
        // Given as b before a to show the sorting: the signed text is a=xb=2, with no separator
        // between the pairs, then the time and last the secret.
        o.query = {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("x")}};
        QCOMPARE(AppUtils::generateSign(HeaderInterceptor::signParams(o, 1700000000)),
                 md5(QStringLiteral("a=xb=2ts=1700000000") + secret));
        // A body field replaces the query parameter of the same name; lists,
        // flags and numbers take their text forms.
        o.bodyKind = BodyKind::map;
        // The query from above is still set. So b=2 stays, a=x gives way to a=y, and the list is
        // written with a comma and a space as [a, b].
        o.mapBody = Json{{"a", "y"}, {"domains", Json::array({"a", "b"})}, {"on", true}, {"n", 7}};
        QCOMPARE(AppUtils::generateSign(HeaderInterceptor::signParams(o, 5)),
                 md5(QStringLiteral("a=yb=2domains=[a, b]n=7on=truets=5") + secret));
        // A null has no text form to sign, so signing throws instead of sending a signature over a
        // made-up value.
        o.mapBody = Json{{"gone", nullptr}};
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AppUtils::generateSign(HeaderInterceptor::signParams(o, 5)));

        // The service accepts the same query.
        ApiService::Call call;
        // Sent through the general entry point, because versionCheck() would bring its own query.
        call.method = QStringLiteral("GET");
        call.path = QStringLiteral("/api/app/v3/common/version");
        call.query = o.query;
        QCOMPARE(testutil::await(ApiService().send(call)).code, 200);
        QVERIFY(lastSeen().signatureOk);
        // The time is copied from the request itself, since it cannot be known beforehand. Both
        // sides are turned into the plain JSON type because comparing ordered objects would also
        // compare the order of their keys.
        QVERIFY(nlohmann::json(lastSeen().params) ==
                nlohmann::json({{"b", "2"}, {"a", "x"}, {"ts", lastSeen().params["ts"]}}));
    }

    void formListAndFilePartsInTheSignature()
    {
        // A list travels as repeated fields and is signed as domains=[a, b].
        QCOMPARE(testutil::await(
                     ApiService().domainReport(7, QStringLiteral("dev-id"), {QStringLiteral("a"), QStringLiteral("b")}))
                     .code,
                 200);
        auto seen = lastSeen();
        QVERIFY(seen.signatureOk);
        QCOMPARE(header(seen, "content-type"), QStringLiteral("<absent>"));
        // The uid goes in as the number 7 and arrives as the text "7", as form fields carry no
        // types; the two repeated fields are a list again.
        QVERIFY(nlohmann::json(service->reports().back()) ==
                nlohmann::json({{"uid", "7"}, {"device_id", "dev-id"}, {"domains", {"a", "b"}}}));

        // File parts stay out of the signature; the name is what follows the last backslash.
        StorageUtils::setUser(signedInUser(10001, service->tokenFor("13800000001")));
        QTemporaryDir dir;
        // Where only the slash divides folders, this is a single file lying directly in dir whose
        // name contains a backslash, so no sub-folder has to be made.
        const QString path = dir.filePath(QStringLiteral("logs\\app.log"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("line one\nline two\n");
        f.close();
        const BaseReponseData d = testutil::await(ApiService().uploadFile(path, Json::object()));
        QCOMPARE(d.code, 200);
        seen = lastSeen();
        QVERIFY(seen.signatureOk);
        // Apart from ts nothing was signed: neither the file's name nor its content is among the
        // parameters.
        QVERIFY(seen.params == Json({{"ts", seen.params["ts"]}}));
        QCOMPARE(seen.files.size(), size_t(1));
        QCOMPARE(QString::fromStdString(seen.files[0].second), QStringLiteral("app.log"));
        // The service names the stored file by a path; its last part is enough to find it in the
        // upload folder.
        const QString stored = QString::fromStdString(d.data.at("file_path").get<std::string>()).section('/', -1);
        // readFile() trims, so the line break at the end of the written text is missing here.
        QCOMPARE(readFile(QString::fromStdString(service->uploadDir()) + '/' + stored),
                 QByteArray("line one\nline two"));
    }

    // Answers that are not encrypted JSON objects fail as "other".
    void undecryptableAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("a JSON object instead of text")
            << QByteArray(R"({"code":200})") << QByteArray("application/json");
        // The word is a marker: the test replaces it with the list [1,2] encrypted for this
        // client. Decryption then succeeds, and it is the shape of the result that is refused.
        QTest::newRow("decrypts to an array") << QByteArray("array") << QByteArray("text/plain");
        QTest::newRow("not Base64 of anything") << QByteArray("%%%") << QByteArray("text/plain");
    }
    void undecryptableAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        if (body == "array")
            body = QByteArray::fromStdString(
                DevService::encryptAnswer("[1,2]", CryptoUtils::getPubkey().toStdString(),
                                          "d89c76221317bbed234993c0a053eaff8315a923fbaed21f67ba74088dcae15a"));
        // A bare server and not the emulator, because the body has to reach the client exactly as
        // the row gives it.
        testnet::TestServer server;
        // The handler holds body and type by reference. Both are declared before the server and so
        // outlive it.
        server.routes().Get("/api/app/v3/common/config_info", [&](const httplib::Request &, httplib::Response &res) {
            res.set_content(body.toStdString(), type.toStdString());
        });
        server.start();
        LogCapture log;
        const auto error = testutil::await(
            failureOf(ApiService(QStringLiteral("https://api.tovasi.test:%1").arg(server.port())).configInfo()));
        QVERIFY(error);
        // The three kinds of bad answer end in the same error type, which the message table turns
        // into the general network text.
        QCOMPARE(error->type, HttpErrorType::unknown);
        QCOMPARE(dioErrorMessage(*error), QStringLiteral("未知网络错误"));
        QCOMPARE(log.count(QStringLiteral("🔔 net<res> [900]")), 1);
    }

    void answerForAnotherKeyFails()
    {
        // The emulator encrypting for a key the client does not hold.
        devservice::Fault bad;
        bad.badBody = true;
        service->setFault("/api/app/v3/common/config_info", bad);
        QCOMPARE(testutil::await(failureOf(ApiService().configInfo()))->type, HttpErrorType::unknown);
        // Cleared before the second half, or the failure there could come from the fault and would
        // say nothing about the key.
        service->clearFaults();

        // A configuration naming a new server key: answers for the old one fail.
        const QString original = AppUtils::currentServerPublicKey();
        LogCapture log;
        const QString doc = QStringLiteral(
            R"({"domains":{},"publickey":"f70974d7d54bf84b64eb0a2c82c1f2d3a1c087499d46bef4988591cef8db4e0d"})");
        // The document has no domains, so the key is the one thing the client can take from it.
        AppUtils::resetServerPublicKeyIfNeed(HostConfig::fromRawJson(doc));
        QCOMPARE(log.count(QStringLiteral("Server public key updated: f70974d7")), 1);
        QCOMPARE(testutil::await(failureOf(ApiService().configInfo()))->type, HttpErrorType::unknown);
        // With the old key back, the unchanged service can be read again, which shows that the key
        // alone made the request fail. It also leaves the shared state as it was found.
        AppUtils::setCurrentServerPublicKey(original);
        QCOMPARE(testutil::await(ApiService().configInfo()).code, 200);
    }

    // An answer made by OpenSSL alone (tests/fixtures/answer/make-answer.sh).
    void answerMadeByOpenSsl()
    {
        const Json keys = Json::parse(readFile(QStringLiteral(VYR_ANSWER_FIXTURE "/keys.json")).toStdString());
        // The client's private key and the server's public key are both replaced for this test, so
        // both are kept first.
        const QByteArray processKey = CryptoUtils::getKeypair().privateKey;
        const QString serverKey = AppUtils::currentServerPublicKey();
        CryptoUtils::setKeypairForTests(
            QByteArray::fromHex(QByteArray::fromStdString(keys["clientPrivate"].get<std::string>())));
        AppUtils::setCurrentServerPublicKey(QString::fromStdString(keys["serverPublic"].get<std::string>()));
        // Decrypts directly, without a request: the body is a JSON string holding the Base64 text,
        // as a text answer would deliver it.
        const Json body = ResponseInterceptor::decryptBody(
            Json(readFile(QStringLiteral(VYR_ANSWER_FIXTURE "/answer.b64")).toStdString()),
            AppUtils::currentServerPublicKey());
        // Both keys are back before the result is compared, because a failing QVERIFY leaves at
        // once and later tests would run with the keys of the fixture.
        CryptoUtils::setKeypairForTests(processKey);
        AppUtils::setCurrentServerPublicKey(serverKey);
        QVERIFY(body == Json::parse(readFile(QStringLiteral(VYR_ANSWER_FIXTURE "/plain.json")).toStdString()));
    }

    void identityHeaders_data()
    {
        QTest::addColumn<QString>("language");  // stored locale JSON, empty for none
        QTest::addColumn<bool>("signedIn");
        // An empty file and no file are different cases, hence the "-" marker for the second.
        QTest::addColumn<QByteArray>("channelFile");  // "-" for no file
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("expLanguage");
        QTest::addColumn<QString>("expChannel");
        const QString full = kDevice.deviceId;
        // 31 characters, one below the 32 from which a device id is sent as it is.
        const QString short31 = QStringLiteral("0123456789abcdef0123456789abcde");
        QTest::newRow("nothing stored") << QString() << false << QByteArray("-") << full << "zh"
                                        << "default";
        // White space around the channel is trimmed: " vip01 \n" is sent as vip01.
        QTest::newRow("english, signed in, channel") << QStringLiteral(R"({"languageCode":"en","countryCode":"US"})")
                                                     << true << QByteArray(" vip01 \n") << full << "en"
                                                     << "vip01";
        // Anything but a short token is ignored: a line break would add a header.
        QTest::newRow("short device id, blank channel file")
            << QString() << true << QByteArray("  \n") << short31 << "zh"
            << "default";
        // The line break is inside the text, where trimming does not reach. The whole content is
        // dropped for the default, not cut down to vip01.
        QTest::newRow("channel with a header after it")
            << QString() << false << QByteArray("vip01\r\nX-Injected: 1") << full << "zh"
            << "default";
        // 33 characters are too many for a channel; the text is not shortened but replaced by the
        // default.
        QTest::newRow("channel too long") << QString() << false << QByteArray(33, 'a') << full << "zh"
                                          << "default";
    }
    void identityHeaders()
    {
        QFETCH(QString, language);
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, channelFile);
        QFETCH(QString, deviceId);
        QFETCH(QString, expLanguage);
        QFETCH(QString, expChannel);
        // Rows without a locale leave the storage as init() cleared it, which tests the fallback
        // to zh.
        if (!language.isEmpty())
            StorageUtils::preferences().setString(StorageUtils::kLanguage, language);
        if (signedIn)
            StorageUtils::setUser(signedInUser(42, "tok-42"));
        // Only the notice id is stored, so the feedback id below shows the value 0 used when there
        // is none.
        StorageUtils::setNoticeId(13);
        QTemporaryDir cwd;
        // Static because the function set below stays installed after this row ends; it reads the
        // variable later without capturing a local that is gone by then.
        static QString programDir;
        programDir = cwd.path();
        GlobalController::channelFolder = [] { return programDir; };
        if (channelFile != "-") {
            // The file closes at the end of this block, so its text is on disk before the headers
            // are built.
            QFile f(cwd.filePath(QStringLiteral("channel_config.txt")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(channelFile);
        }
        // Holds the id by value. The fixed device is put back before the first comparison, so a
        // failing row does not pass its id on.
        device_info::source = [deviceId] { return DeviceInfo{kDevice.computerName, kDevice.productName, deviceId}; };
        const HttpHeaders h = AppUtils::generateHeaderMap();
        // Asked a second time to show that a stored id is read again and not made anew on each
        // call.
        const QString deviceIdAgain = AppUtils::getDeviceID();
        device_info::source = [] { return kDevice; };

        QCOMPARE(headerOf(h, QStringLiteral("Language")), expLanguage);
        QCOMPARE(headerOf(h, QStringLiteral("channel")), expChannel);
        // The channel is sent twice, as its own header and inside Ua, and both have to follow the
        // same rules.
        QCOMPARE(QString::fromStdString(
                     Json::parse(headerOf(h, QStringLiteral("Ua")).toStdString())["channel"].get<std::string>()),
                 expChannel);
        QCOMPARE(headerOf(h, QStringLiteral("uid")), signedIn ? QStringLiteral("42") : QStringLiteral("0"));
        // Signed out, the header is in the list with an empty value; a missing one would read as
        // "<absent>" and fail.
        QCOMPARE(headerOf(h, QStringLiteral("Authorization")), signedIn ? QStringLiteral("tok-42") : QString());
        QCOMPARE(headerOf(h, QStringLiteral("last_notice_id")), QStringLiteral("13"));
        QCOMPARE(headerOf(h, QStringLiteral("last_feedback_id")), QStringLiteral("0"));
        // Header values are kept to ASCII by escaping the UTF-8 bytes: the space becomes %20 and
        // the first Chinese character %E6%B5%8B.
        QCOMPARE(headerOf(h, QStringLiteral("DeviceName")), QStringLiteral("Dev%20PC%20%E6%B5%8B%E8%AF%95"));
        if (deviceId.size() < 32) {
            // The stored installation UUID, the same on every request.
            QCOMPARE(headerOf(h, QStringLiteral("deviceId")), StorageUtils::getUUID());
            QCOMPARE(deviceIdAgain, StorageUtils::getUUID());
            QCOMPARE(StorageUtils::getUUID().size(), 36);
        } else {
            QCOMPARE(headerOf(h, QStringLiteral("deviceId")), deviceId);
        }
    }

    void loginExpired()
    {
        // Signed in: the service's 4003 alone signs out once, with the
        // service's message; the caller's own check adds no toast.
        AppNavigator::instance().ensureSession();
        // The emulator did not issue this token, so it answers 4003 for an account that is signed
        // in on the client's side.
        StorageUtils::setUser(signedInUser(10001, "stale-token"));
        const BaseReponseData d = testutil::await(ApiService().userRefresh());
        QCOMPARE(d.code, 4003);
        QVERIFY(d.msg && !d.msg->isEmpty());
        // The sign-out may come after the answer has returned, so the check waits for it through
        // the event loop.
        QTRY_COMPARE(logouts, 1);
        QCOMPARE(ToastService::instance().text(), *d.msg);
        toastsOff();
        // For other failing codes this call shows the message; for 4003 it still returns false but
        // stays silent, so the user does not get a second toast.
        QVERIFY(!NetReponseDataCheck::checkCode(d, true));
        QVERIFY(!ToastService::instance().shown());

        // Without a message of the service's, the default one (for the
        // next account: one report per session).
        toastsOff();
        StorageUtils::setUser(signedInUser(10001, "stale-token"));
        // The emulator's 4003 brings a message, as checked above, so the case without one is
        // raised by hand.
        emit DioClient::instance().unauthorized(std::nullopt);
        QTRY_COMPARE(logouts, 2);
        QCOMPARE(ToastService::instance().text(), QStringLiteral("登录已过期，请重新登录"));

        // Signed out: no toast, no sign-out.
        toastsOff();
        StorageUtils::clear();
        // The caller still gets the code; being signed out only takes away the toast and the
        // change of route.
        QCOMPARE(testutil::await(ApiService().userRefresh()).code, 4003);
        // A waiting comparison would pass at once on an unchanged counter, so a short fixed wait
        // gives an unwanted sign-out time to appear.
        QTest::qWait(20);
        QCOMPARE(logouts, 2);
        QVERIFY(!ToastService::instance().shown());
    }

    void failingCodes_data()
    {
        QTest::addColumn<QString>("msg");  // "-" for none
        QTest::addColumn<bool>("showToast");
        QTest::addColumn<QString>("toast");  // empty: none
        // "-" leaves the message unset, and the toast then falls back to the fixed text "error".
        QTest::newRow("no msg, toast") << "-" << true << "error";
        QTest::newRow("msg, toast") << "余额不足" << true << "余额不足";
        QTest::newRow("msg, no toast") << "余额不足" << false << "";
    }
    void failingCodes()
    {
        QFETCH(QString, msg);
        QFETCH(bool, showToast);
        QFETCH(QString, toast);
        BaseReponseData d;
        // Unlike 4003, this code is not reported as an expired sign-in, so showing the toast is up
        // to checkCode().
        d.code = 4000;
        if (msg != "-")
            d.msg = msg;
        QVERIFY(!NetReponseDataCheck::checkCode(d, showToast));
        // Reads as empty when no toast is up, so the row that expects none needs no check of its
        // own.
        QCOMPARE(ToastService::instance().shown() ? ToastService::instance().text() : QString(), toast);
        // The same envelope, message included, passes once the code is 200: the code decides and
        // not the message.
        d.code = 200;
        QVERIFY(NetReponseDataCheck::checkCode(d, true));
    }

    void envelopeReading()
    {
        // A null message reads as no message, not as an empty text.
        QCOMPARE(BaseReponseData::fromJson(Json{{"code", 200}, {"msg", nullptr}}).msg, std::nullopt);
        // Writing is fuller than reading: the message missing in the input comes out as an
        // explicit null.
        QVERIFY(BaseReponseData::fromJson(Json{{"code", 200}, {"data", {1, 2}}}).toJson() ==
                Json({{"code", 200}, {"msg", nullptr}, {"data", {1, 2}}}));
        // The code has to be a JSON integer. Neither the text "200" nor the fraction 200.0 is
        // converted; both throw, as does a message that is not a text.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, BaseReponseData::fromJson(Json{{"code", "200"}}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, BaseReponseData::fromJson(Json{{"code", 200.0}}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, BaseReponseData::fromJson(Json{{"code", 200}, {"msg", 1}}));
    }

    void errorMessages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");  // 0: no answer
        QTest::addColumn<QString>("message");
        QTest::newRow("connect") << int(HttpErrorType::connectionTimeout) << 0 << "连接超时";
        QTest::newRow("send") << int(HttpErrorType::sendTimeout) << 0 << "发送超时";
        QTest::newRow("receive") << int(HttpErrorType::receiveTimeout) << 0 << "接收超时";
        QTest::newRow("certificate") << int(HttpErrorType::badCertificate) << 0 << "证书验证失败";
        // Without a response there is no number to show and the text stands alone; with one, as in
        // the next row, the status follows in brackets.
        QTest::newRow("status, no answer") << int(HttpErrorType::badResponse) << 0 << "服务器响应异常";
        QTest::newRow("status 502") << int(HttpErrorType::badResponse) << 502 << "服务器响应异常(502)";
        QTest::newRow("cancelled") << int(HttpErrorType::cancel) << 0 << "请求已取消";
        QTest::newRow("connection") << int(HttpErrorType::connectionError) << 0 << "网络连接失败";
        QTest::newRow("other") << int(HttpErrorType::unknown) << 0 << "未知网络错误";
    }
    void errorMessages()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        std::optional<HttpResponse> response;
        if (status) {
            // Status 0 leaves the response unset, which is the case of a request without an
            // answer.
            response = HttpResponse();
            response->statusCode = status;
        }
        LogCapture log;
        // The error's own text "x" does not reach the toast; what the user reads depends on the
        // type and the status alone.
        handleDioException(HttpError(HttpErrorType(kind), QStringLiteral("x"), RequestOptions(), response));
        QCOMPARE(ToastService::instance().text(), message);
        QCOMPARE(log.count(QStringLiteral("handleDioException: ")), 1);
    }

    void errorsFromTheService()
    {
        devservice::Fault f;
        // An HTTP error status is thrown as an HttpError, unlike a failing code inside an
        // envelope, which is returned.
        f.status = 502;
        service->setFault("/api/app/v3/common/config_info", f);
        auto error = testutil::await(failureOf(ApiService().configInfo()));
        QVERIFY(error);
        handleDioException(*error);
        QCOMPARE(ToastService::instance().text(), QStringLiteral("服务器响应异常(502)"));

        // Starts from a fresh fault so that the 502 is not carried into the dropped connection.
        f = devservice::Fault();
        f.drop = true;
        service->setFault("/api/app/v3/common/config_info", f);
        error = testutil::await(failureOf(ApiService().configInfo()));
        QVERIFY(error);
        QCOMPARE(error->type, HttpErrorType::connectionError);

        LogCapture log;
        // An exception that is not a request error gets a general toast, and its own text goes to
        // the log.
        handleDioException(std::runtime_error("not a request error"));
        QCOMPARE(ToastService::instance().text(), QStringLiteral("请求失败"));
        QCOMPARE(log.count(QStringLiteral("handleDioException error: not a request error")), 1);
    }

    // Faults set at run time through the admin endpoint (over plain HTTP).
    void faultsThroughTheAdminEndpoint()
    {
        // The bare client, because the admin endpoint takes plain JSON, without the signing and
        // decrypting that ApiService adds.
        HttpClient plain;
        RequestOptions o;
        o.method = QStringLiteral("POST");
        o.baseUrl = QStringLiteral("http://127.0.0.1:%1/__admin/faults").arg(service->httpPort());
        o.bodyKind = BodyKind::text;
        // With "times" at 1 the fault is used up by the first call below, so the second gets the
        // normal 200.
        o.textBody = QStringLiteral(R"({"path":"/api/app/v3/common/version","code":4003,"times":1})");
        QCOMPARE(testutil::await(plain.fetch(o)).statusCode, 200);
        QCOMPARE(testutil::await(ApiService().versionCheck()).code, 4003);
        QCOMPARE(testutil::await(ApiService().versionCheck()).code, 200);  // once only

        o.textBody = QStringLiteral(R"({"path":"/x","delayMs":"soon"})");
        // Otherwise the 400 would be thrown as an error, and the test could not read the
        // explanation in the body.
        o.validateStatus = false;
        const HttpResponse refused = testutil::await(plain.fetch(o));
        QCOMPARE(refused.statusCode, 400);
        QVERIFY(QString::fromStdString(refused.data.value("error", std::string())).contains("delayMs"));

        RequestOptions seen;
        seen.baseUrl = QStringLiteral("http://127.0.0.1:%1/__admin/requests").arg(service->httpPort());
        const HttpResponse list = testutil::await(plain.fetch(seen));
        QVERIFY(list.data.is_array());
        // The last entry is still the version call although two admin requests followed it: the
        // admin endpoint keeps itself out of the log.
        QCOMPARE(QString::fromStdString(list.data.back()["path"].get<std::string>()),
                 QStringLiteral("/api/app/v3/common/version"));
    }

    // The hub's real check and report.
    void hubCheckAndReport()
    {
        // The endpoint is not trusted until it passes: the check carries no account.
        StorageUtils::setUser(signedInUser(42, "tok-42"));
        const Host here{baseOf(*service), QString(), 443, HostMode::domain};
        QVERIFY(testutil::await(AppUtils::checkHost(here, CancelToken())));
        QVERIFY(service->requests().back().signatureOk);
        QCOMPARE(header(service->requests().back(), "uid"), QStringLiteral("0"));
        // Left out altogether, while the usual header map of a signed-out client holds it with an
        // empty value.
        QCOMPARE(header(service->requests().back(), "Authorization"), QStringLiteral("<absent>"));
        // A normal request right after the check carries the token again, so leaving out the
        // account belongs to the check and does not change the stored user.
        QVERIFY(testutil::await(ApiService().configInfo()).code == 200);
        QCOMPARE(header(lastSeen(), "Authorization"), QStringLiteral("tok-42"));
        // Signs out, which is why the report further down has the uid "0".
        StorageUtils::clear();
        devservice::Fault f;
        // The endpoint still answers, but under another name. Being reachable is not enough for
        // the check, which reads the name in the answer.
        f.wrongName = true;
        service->setFault("/api/app/v3/check", f);
        LogCapture log;
        QVERIFY(!testutil::await(AppUtils::checkHost(here, CancelToken())));
        QCOMPARE(log.count(QStringLiteral("HostHub checkAvailable: false (name=not-tovasi)")), 1);
        service->clearFaults();

        testutil::await(AppUtils::reportDomains({QStringLiteral("https://old.tovasi.test")}));
        QVERIFY(nlohmann::json(service->reports().back()) ==
                nlohmann::json({{"uid", "0"},
                                {"device_id", kDevice.deviceId.toStdString()},
                                {"domains", {"https://old.tovasi.test"}}}));
    }

    // The stored endpoint stops answering as the service: the hub reads the
    // emulator's seed records, switches to a candidate and reports the old one.
    void hubFindsTheServiceThroughTheSeed()
    {
        HostHub *hub = AppUtils::hostHub();
        const Host old = hub->options().defaultHost;
        // Sets the starting point before the log is captured, so that the one applyAvailable line
        // counted below is the switch made by the search.
        hub->applyAvailable(old);
        devservice::Fault f;
        f.wrongName = true;
        // Only the first check fails. A candidate is checked on the same path and has to pass, or
        // the search would find nothing.
        f.times = 1;
        service->setFault("/api/app/v3/check", f);
        const QString key = AppUtils::currentServerPublicKey();
        LogCapture log;
        QVERIFY(testutil::await(hub->checkOrFind()));
        QCOMPARE(log.count(QStringLiteral("HostHub checkAvailable: false (name=not-tovasi)")), 1);
        QCOMPARE(log.count(QStringLiteral("HostHub parse config, [seed], raw: ")), 1);
        QCOMPARE(log.count(QStringLiteral("Server public key updated: ")), 1);
        QCOMPARE(AppUtils::currentServerPublicKey(), key);  // the emulator names its own key
        QCOMPARE(log.count(QStringLiteral("HostHub applyAvailable: ")), 1);
        // Either candidate may win, so the test accepts both and does not depend on which one
        // answers first.
        const QStringList candidates{QStringLiteral("https://api.tovasi.test"),
                                     QStringLiteral("https://www.tovasi.test")};
        QVERIFY(candidates.contains(hub->current().schemeHost()));
        // What is reported is the endpoint that failed, not the one now in use.
        QVERIFY(service->reports().back()["domains"] == Json::array({"https://api.tovasi.test"}));
        hub->applyAvailable(old);
    }

    // When every check and search failed, the built-in endpoint the hub
    // falls back to has passed no check: nothing of the account goes to it
    // (the request fails as unreachable) until a check passes again.
    void tokenOnlyToACheckedEndpoint()
    {
        HostHub *hub = AppUtils::hostHub();
        const Host old = hub->options().defaultHost;
        StorageUtils::setUser(signedInUser(42, "tok-42"));
        devservice::Fault f;
        // No limit on the number of times, unlike in the test above: checks keep failing until the
        // faults are cleared, so the search has to end at the default.
        f.wrongName = true;
        service->setFault("/api/app/v3/check", f);
        LogCapture log;
        QVERIFY(!testutil::await(hub->checkOrFind()));
        QCOMPARE(log.count(QStringLiteral("HostHub findAvailable use default: ")), 1);
        QVERIFY(!hub->currentTrusted());
        // Empties the log of the search just made, so that the loop below sees what followed the
        // refused request.
        service->clearRequests();
        const std::optional<HttpError> refused = testutil::await(failureOf(ApiService().configInfo()));
        QVERIFY(refused);
        QCOMPARE(refused->type, HttpErrorType::connectionError);
        // The refusal has to look like an unreachable host, so that the retry code treats it as
        // one, although the emulator is running and could answer.
        QVERIFY(EndpointRetry::isUnreachable(*refused));
        for (const auto &r : service->requests())
            QVERIFY2(r.path.find("/check") != std::string::npos, r.path.c_str());  // only the hub's own checks

        // The refused request set a search going; it fails the same way.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("HostHub findAvailable use default: ")), 2, 20000);
        // Not before the second search has ended: with the fault gone that search could succeed,
        // and the second "use default" line would not appear.
        service->clearFaults();
        QVERIFY(testutil::await(hub->checkOrFind()));
        QVERIFY(hub->currentTrusted());
        QVERIFY(testutil::await(ApiService().configInfo()).code == 200);
        // The account stayed stored all along; one passed check is enough for the token to be sent
        // again.
        QCOMPARE(header(lastSeen(), "Authorization"), QStringLiteral("tok-42"));
        hub->applyAvailable(old);
    }

    // A configuration from the tunnel library brings its server key only when
    // it is signed by the brand's key and names the brand's hosts alone.
    void bridgeConfigurationKeyAfterItsChecks_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<bool>("taken");
        // A key that differs from the emulator's own, so it shows clearly whether it was taken.
        const QString key = QString(64, QLatin1Char('d'));
        const QString good = QStringLiteral(R"({"domains":{"pc":["api.tovasi.test"]},"publickey":"%1"})").arg(key);
        // Differs from the good document in the host alone, so a correct signature by itself is
        // shown not to be enough.
        const QString foreign = QStringLiteral(R"({"domains":{"pc":["api.evil.example"]},"publickey":"%1"})").arg(key);
        QTest::newRow("signed, brand hosts") << testutil::signedConfig(good) << true;
        QTest::newRow("unsigned") << good << false;
        QTest::newRow("signed, foreign host") << testutil::signedConfig(foreign) << false;
        QTest::newRow("signed by another key") << testutil::signedConfig(good, QString(64, QLatin1Char('1'))) << false;
    }
    void bridgeConfigurationKeyAfterItsChecks()
    {
        QFETCH(QString, doc);
        QFETCH(bool, taken);
        const QString original = AppUtils::currentServerPublicKey();
        // Makes the library answer with this row's document; it is emptied again before the
        // checks, so a failing row leaves nothing behind.
        seed.set(doc);
        const auto config = testutil::await(AppUtils::hostHub()->getQtTxtDomains());
        seed.set(QString());
        // Compares two truth values, so the same line proves that a good key was taken and that a
        // refused one left the current key alone.
        QCOMPARE(AppUtils::currentServerPublicKey() == QString(64, QLatin1Char('d')), taken);
        QVERIFY(config);  // the emulator's signed seed records serve otherwise
        QCOMPARE(config->publickey == QString(64, QLatin1Char('d')), taken);
        // The accepted key is not the one the emulator encrypts with, so without this the requests
        // of later tests could not be decrypted.
        AppUtils::setCurrentServerPublicKey(original);
        StorageUtils::setQtReturnDomains(QString());
    }

    void programStartsAndNamesItsCode()
    {
        QProcess p;
        // Port 0 lets the system choose a free port, so this process can run beside the emulator
        // of the other tests.
        p.start(QStringLiteral(VYR_DEVSERVICE_PATH),
                {"--https-port", "0", "--http-port", "0", "--dns-port", "0", "--quic-port", "0", "--quiet"});
        QVERIFY(p.waitForStarted());
        QString out;
        // The condition is evaluated again and again, and each pass appends what has arrived
        // since, so a line that comes in pieces is still found.
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(p.readAllStandardOutput()))
                                     .contains("verification code for every account: 246810"),
                                 10000);
        // Checked without waiting, so the program has to print its key no later than the line
        // waited for above.
        QVERIFY(out.contains(QStringLiteral("server public key: ") + generated::makeBrandConfig().serverPublicKey));
        p.terminate();
        QVERIFY(p.waitForFinished());
        // Exit code 0 after terminate() shows that the program handles the request to stop and
        // ends in order.
        QCOMPARE(p.exitCode(), 0);
    }
};

VYR_TEST_MAIN(TstApiClient)
#include "tst_api_client.moc"
