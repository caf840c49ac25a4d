// The diagnostics page against the service emulator (the way the service is
// reached, before and after a failover), and the report sent with feedback:
// read back with the support tool, holding no secret.

#include "common/await.h"
#include "common/config_signing.h"
#include "common/current_context.h"
#include "common/dev_env.h"
#include "common/seed_answer.h"
#include "common/test_main.h"
#include "common/toast_check.h"

#include "common/started_controllers.h"
#include "core/stores/storage_utils.h"
#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/logger.h"
#include "core/routes/route_utils.h"
#include "modules_desk/desk_diagnostics/controllers/desk_diagnostics_controller.h"
#include "modules_desk/desk_feedback/controllers/desk_feedback_controller.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Json = nlohmann::ordered_json;

class TstDeskDiagnostics : public QObject {
    Q_OBJECT
    testutil::SeedAnswer seed;  // first: before anything loads the library
    std::unique_ptr<devservice::DevService> service;

    // The value the page's row `key` shows.
    static QString shownValue(DeskDiagnosticsController *page, const char *key)
    {
        DiagnosticsRowModel *rows = page->rows();
        for (int i = 0; i < rows->count(); ++i) {
            if (rows->data(rows->index(i), rows->roleNames().key("key")).toString() == QLatin1String(key))
                return rows->data(rows->index(i), rows->roleNames().key("value")).toString();
        }
        return QStringLiteral("<no row %1>").arg(QLatin1String(key));
    }

    // A host configuration from the tunnel library whose name does not
    // answer and whose one address mapping does.
    void offerOnlyAnAddress(int port)
    {
        const QByteArray doc =
            QStringLiteral(R"({"domains":{"pc":["api.tovasi.test:1"]},"ips":{"enabled":1,"mappings":[)"
                           R"({"host":"api.tovasi.test","ip":"127.0.0.1:%1","supports":[]}]}})")
                .arg(port)
                .toUtf8();
        const QString signedDoc = QString::fromUtf8(testutil::signedConfig(doc));
        seed.set(signedDoc);
    }

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    // The page shows the way in use; when the name stops answering and the
    // hub moves to an address mapping, the open page follows.
    void failoverShowsTheModeInUse()
    {
        HostHub *hub = AppUtils::hostHub();
        hub->applyAvailable(hub->options().defaultHost);
        auto &registry = testutil::StartedControllers::instance();
        auto *page = registry.put(new DeskDiagnosticsController(testutil::currentContext()));
        QCOMPARE(shownValue(page, "mode"), QStringLiteral("域名直连（domain）"));
        QCOMPARE(shownValue(page, "address"), QStringLiteral("系统解析"));
        QCOMPARE(shownValue(page, "state"), QStringLiteral("未连接"));
        QCOMPARE(shownValue(page, "line"), QStringLiteral("—"));
        QVERIFY(shownValue(page, "version").startsWith(QLatin1Char('v')));

        // The stored endpoint stops answering: the next check fails over.
        hub->applyAvailable(
            Host{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), 1, HostMode::resolve});
        offerOnlyAnAddress(service->httpsPort());
        QVERIFY(testutil::await(hub->checkOrFind()));
        QCOMPARE(hub->current().mode, HostMode::resolve);
        QTRY_COMPARE(shownValue(page, "mode"), QStringLiteral("指定地址（resolve）"));
        QCOMPARE(shownValue(page, "host"), hub->current().host);
        QCOMPARE(shownValue(page, "address"), QStringLiteral("127.0.0.1:%1").arg(service->httpsPort()));
        QVERIFY2(shownValue(page, "checked").endsWith(QStringLiteral("· 可用")),
                 qPrintable(shownValue(page, "checked")));

        // "复制" puts the same report on the clipboard.
        clearToast();
        page->copy();
        QCOMPARE(toast(), QStringLiteral("诊断信息已复制"));
        QVERIFY(page->report().text().contains(QStringLiteral("方式: 指定地址（resolve）")));
        registry.remove<DeskDiagnosticsController>();
        seed.set(QString());
        hub->applyAvailable(hub->options().defaultHost);
    }

    // "更新路由数据" says what came of it; a refused download is one line
    // on the page until a good one replaces it.
    void routeUpdateSaysWhatCameOfIt()
    {
        auto &registry = testutil::StartedControllers::instance();
        auto *page = registry.put(new DeskDiagnosticsController(testutil::currentContext()));
        const Json good = Json{{"chn", {{"id", 3}, {"url", "https://dl.tovasi.test/route/windows_cnip_v3.txt"}}}};
        service->patchSeed(
            Json{{"routeAllot", {{"chn", {{"id", 4}, {"url", "http://dl.tovasi.test/route/windows_cnip_v3.txt"}}}}}});
        const QString refused = RouteUtils::cnIpFileName() + QStringLiteral("：下载地址不是 https");
        clearToast();
        testutil::await(page->updateRouteDataAsync());
        QCOMPARE(toast(), QStringLiteral("路由数据的更新未采用：") + refused);
        QTRY_COMPARE(shownValue(page, "routeRefused"), refused);

        service->patchSeed(Json{{"routeAllot", good}});
        testutil::await(page->updateRouteDataAsync());
        QCOMPARE(toast(), QStringLiteral("路由数据已更新"));
        QTRY_COMPARE(shownValue(page, "routeRefused"), QStringLiteral("<no row routeRefused>"));
        testutil::await(page->updateRouteDataAsync());
        QCOMPARE(toast(), QStringLiteral("路由数据已是最新"));
        registry.remove<DeskDiagnosticsController>();
    }

    void redact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("json token") << R"({"token": "abc", "uid": 1})"
                                    << R"({"token": "***", "uid": 1})";
        QTest::newRow("json password with spaces") << R"({"password":"a b c"})"
                                                   << R"({"password":"***"})";
        QTest::newRow("form fields") << "phone=1&password=p4ss&code=1"
                                     << "phone=1&password=***&code=1";
        QTest::newRow("named fields") << "client_private_key: kkk, x: 1"
                                      << "client_private_key: ***, x: 1";
        QTest::newRow("header") << "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig"
                                << "Authorization: ***";
        QTest::newRow("basic header in JSON") << R"({"Authorization":"Basic dXNlcjpwYXNz","x":1})"
                                              << R"({"Authorization":"***","x":1})";
        QTest::newRow("bearer in a sentence") << "retried with bearer eyJhbGciOi.x-y_z now"
                                              << "retried with bearer *** now";
        QTest::newRow("client_secret form") << "grant=pw&client_secret=s3cr3tV4lue&scope=all"
                                            << "grant=pw&client_secret=***&scope=all";
        QTest::newRow("single quotes") << "{'password': 'hunter2 x', 'uid': 1}"
                                       << "{'password': '***', 'uid': 1}";
        // Backslashes in plain literals: moc misreads them in raw ones.
        // NOLINTBEGIN(modernize-raw-string-literal)
        QTest::newRow("escaped JSON") << "body: \"{\\\"access_token\\\":\\\"tk-93f1\\\",\\\"uid\\\":1}\""
                                      << "body: \"{\\\"access_token\\\":\\\"***\\\",\\\"uid\\\":1}\"";
        QTest::newRow("escaped quote in a value") << "{\"password\":\"a\\\"bc\",\"uid\":1}"
                                                  << R"({"password":"***","uid":1})";
        // NOLINTEND(modernize-raw-string-literal)
        QTest::newRow("api key") << R"({"apiKey": "AKIA0123456789"})"
                                 << R"({"apiKey": "***"})";
        QTest::newRow("URL credentials") << "GET https://bob:pa55w0rd@api.tovasi.test/x"
                                         << "GET https://***:***@api.tovasi.test/x";
        QTest::newRow("dsn") << R"({"dsn":"ss://user:pw@198.51.100.7:443"})"
                             << R"({"dsn":"***"})";
        QTest::newRow("a secret by value") << "sent SECRETVALUE123 to"
                                           << "sent *** to";
        QTest::newRow("ordinary words") << "tokens left: 3, password changed, key points"
                                        << "tokens left: 3, password changed, key points";
    }

    void redact()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(diagnostics::redact(text, {QStringLiteral("SECRETVALUE123"), QStringLiteral("short")}), masked);
    }

    // "附带诊断信息": the report and the log go up as one file, each line
    // encrypted as the log's; the support tool reads it back whole, and no
    // token, password or key is in it.
    void feedbackBundleHoldsNoSecret()
    {
        const QString token = StorageUtils::getUser()->token;
        const QString privateKey = QStringLiteral("cHJpdmF0ZSBrZXkgb2YgdGhlIGNsaWVudCBmb3IgdGVzdHM=");
        StorageUtils::setWgKeypair(QStringLiteral(R"({"private":"%1","public":"cHVibGlj"})").arg(privateKey));
        QFile log(Logger::logFilePath());
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &line : {QStringLiteral("request with token ") + token,
                                    QStringLiteral(R"(req: {"account": "13800000001", "password": "dev-pass-1"})"),
                                    QStringLiteral("keys ") + privateKey, QStringLiteral("线路 东京 已连接")})
            log.write(Logger::encryptLine(Logger::plainLine(0, line)) + '\n');
        log.write("not a line of this log\n");
        log.close();

        auto &registry = testutil::StartedControllers::instance();
        auto *page = registry.put(new DeskFeedbackController(testutil::currentContext()));
        page->setAttachDiagnostics(true);
        page->setDescription(QStringLiteral("断线"));
        service->clearRequests();
        clearToast();
        page->submit();
        QTRY_COMPARE(toast(), QStringLiteral("提交成功"));
        std::string sentPath;
        std::string uploadedName;
        for (const auto &r : service->requests()) {
            if (r.path == "/api/app/v3/common/upload")
                uploadedName = r.files.at(0).second;
            if (r.path == "/api/app/v3/common/feedback")
                sentPath = r.params.value("log", std::string());
        }
        QCOMPARE(uploadedName, std::string("temp_diagnostics.txt"));
        QVERIFY(!sentPath.empty());
        registry.remove<DeskFeedbackController>();

        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("bundle.txt"));
        QVERIFY(QFile::copy(QString::fromStdString(service->uploadDir() + sentPath.substr(sentPath.rfind('/'))), copy));
        QProcess read;
        read.start(QStringLiteral(VYR_LOGREAD), {QStringLiteral(VYR_BRAND_FILE), copy});
        QVERIFY(read.waitForFinished(10000));
        QCOMPARE(read.exitCode(), 0);
        const QString plain = QString::fromUtf8(read.readAllStandardOutput());
        for (const char *expected : {" - [服务连接]", " - 方式: ", " - [加速连接]", " - [路由数据]", " - 版本: v",
                                     " - [日志]", " - 线路 东京 已连接", "request with token ***",
                                     R"("password": "***")", " - 日志: 4 行，1 行无法读取已略去"})
            QVERIFY2(plain.contains(QString::fromUtf8(expected)), expected);
        for (const QString &secret : {token, privateKey, QStringLiteral("dev-pass-1")})
            QVERIFY2(!plain.contains(secret), qPrintable(secret));
    }
};

VYR_TEST_MAIN(TstDeskDiagnostics)
#include "tst_desk_diagnostics.moc"
