// The whole journey through the real program: the program binary started
// against the service emulator on free ports and the tunnel simulator, driven
// through its views with input events over the program's automation channel.

#include "common/automation_driver.h"
#include "common/dev_env.h"
#include "common/qr_check.h"
#include "common/test_https_server.h"
#include "common/test_main.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <memory>

using Json = nlohmann::ordered_json;

class TestJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;
    std::unique_ptr<QProcess> program;
    QTemporaryDir work;
    automation::Driver ui;
    bool walked = false;

    // The emulator's admin endpoint, as a person at a console would use it.
    int admin(const std::string &method, const std::string &path, const Json &body = Json())
    {
        httplib::Client c("127.0.0.1", service->httpPort());
        const auto r = method == "DELETE" ? c.Delete(path) : c.Post(path, body.dump(), "application/json");
        return r ? r->status : -1;
    }
    void fault(const std::string &path, Json spec)
    {
        spec["path"] = path;
        QCOMPARE(admin("POST", "/__admin/faults", spec), 200);
    }

    bool clickName(const QString &name) { return seen(ui.clickName(name)); }
    bool clickText(const QString &text) { return seen(ui.clickText(text)); }
    // On a missing item, the window as it was, for the one reading the log.
    bool seen(bool found)
    {
        if (!found) {
            const QString path = QDir::temp().filePath(QStringLiteral("tst_journey-failure.png"));
            ui.grab(path);
            qWarning("the window at that moment: %s", qPrintable(path));
        }
        return found;
    }

    void signIn(bool typeAccount)
    {
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("loginButton")), 15000);
        if (typeAccount) {
            QVERIFY(clickName(QStringLiteral("loginAccountInput")));
            ui.type(QStringLiteral("13800000001"));
        }
        QCOMPARE(ui.text(QStringLiteral("loginAccountInput")), QStringLiteral("13800000001"));
        QVERIFY(clickName(QStringLiteral("loginPasswordInput")));
        ui.type(QStringLiteral("dev-pass-1"));
        QVERIFY(clickName(QStringLiteral("loginButton")));
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("deskDashboardView")), 15000);
    }

    // Sign-in by keyboard alone: the form starts in the account field, Tab
    // moves to the password, Enter signs in.
    void signInByKeyboard()
    {
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("loginButton")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.isShown(QStringLiteral("deskDashboardView")),
                                 15000);  // the last one has faded out
        QTRY_COMPARE(ui.prop(QStringLiteral("loginAccountInput"), QStringLiteral("activeFocus")).toBool(), true);
        ui.key(Qt::Key_Tab);
        QTRY_COMPARE(ui.prop(QStringLiteral("loginPasswordInput"), QStringLiteral("activeFocus")).toBool(), true);
        ui.type(QStringLiteral("dev-pass-1"));
        QCOMPARE(ui.text(QStringLiteral("loginAccountInput")), QStringLiteral("13800000001"));  // nothing typed into it
        ui.key(Qt::Key_Return);
        ui.key(Qt::Key_Return);  // a second Enter while the first runs sends nothing
        QTRY_VERIFY_WITH_TIMEOUT(!ui.isShown(QStringLiteral("loginButton")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("deskDashboardView")), 15000);
    }
    int logCount(const QByteArray &text) const
    {
        QFile log(work.filePath(QStringLiteral("program.log")));
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        return int(log.readAll().count(text));
    }
    int requestsTo(const std::string &path) const
    {
        int n = 0;
        for (const auto &r : service->requests())
            n += r.path == path;
        return n;
    }

    QString orderIdFromQr()
    {
        const QJsonObject qr = ui.shown(QStringLiteral("orderQr"));
        const QImage window = ui.grab(work.filePath(QStringLiteral("window.png")));
        const QRect r = QRectF(qr.value(QStringLiteral("x")).toDouble(), qr.value(QStringLiteral("y")).toDouble(),
                               qr.value(QStringLiteral("w")).toDouble(), qr.value(QStringLiteral("h")).toDouble())
                            .toAlignedRect()
                            .adjusted(1, 1, -1, -1);
        const QString url = qrcheck::decode(window.copy(r));
        const QString prefix = QStringLiteral("https://pay.tovasi.test/checkout/");
        return url.startsWith(prefix) ? url.mid(prefix.size()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        service = std::make_unique<devservice::DevService>(devenv::serviceOptions());
        service->start();

        // A picture to send with the feedback, in the folder the picker opens
        // (the pictures folder of the program's home).
        QImage picture(120, 90, QImage::Format_RGB32);
        picture.fill(QColor(0x64, 0xb5, 0xf6));
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("Pictures")));
        QVERIFY(picture.save(work.filePath(QStringLiteral("Pictures/journey.png"))));

        program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VYR_DEV_SERVICE"),
                   QStringLiteral("%1/%2").arg(service->httpsPort()).arg(service->dnsPort()));
        env.insert(QStringLiteral("VYR_AUTOMATION"), work.filePath(QStringLiteral("automation")));
        env.insert(QStringLiteral("VYR_LOG_STDERR"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), work.path());
        env.insert(QStringLiteral("VYR_TUNNEL_LIB"), QStringLiteral(VYR_TUNNEL_SIM));
        program->setProcessEnvironment(env);
        program->setWorkingDirectory(work.path());
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->setStandardOutputFile(work.filePath(QStringLiteral("program.log")));
        program->start(QStringLiteral(VYR_DESKTOP_PATH), {});
        QVERIFY(program->waitForStarted(10000));
        QVERIFY2(ui.connectTo(work.filePath(QStringLiteral("automation")), *program), "no automation channel");
    }

    void journey()
    {
        // The first sign-in meets an expired login on the user info: the
        // service's message and back to the sign-in form, account kept.
        fault("/api/app/v3/user/user_info", {{"code", 4003}, {"times", 1}});
        // The line list fails until the fault is cleared.
        fault("/api/app/v3/route_list", {{"status", 502}, {"times", -1}});
        signIn(true);
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("loginButton")), 15000);
        QTRY_COMPARE(ui.toast(), QStringLiteral("登录已过期，请重新登录"));
        QCOMPARE(requestsTo("/api/app/v3/user/login"), 1);
        signInByKeyboard();
        QCOMPARE(requestsTo("/api/app/v3/user/login"), 2);
        // The activity picture comes up shortly after; the user closes it.
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("activityDialog")), 10000);
        QVERIFY(clickName(QStringLiteral("activityClose")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("activityDialog")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("closingGuard")));  // its veil lingers a moment

        // The membership state on the account tab.
        QVERIFY(clickName(QStringLiteral("navMy")));
        QTRY_COMPARE(ui.text(QStringLiteral("profileId")), QStringLiteral("ID：10001"));
        QTRY_VERIFY(
            ui.prop(QStringLiteral("vipTag"), QStringLiteral("subtitle")).toString().endsWith(QStringLiteral("到期")));
        const QString vipBefore = ui.prop(QStringLiteral("vipTag"), QStringLiteral("subtitle")).toString();

        // The line drawer: the failed list, then a retry after the fault is gone.
        QVERIFY(clickName(QStringLiteral("navHome")));
        QVERIFY(clickName(QStringLiteral("lineSelector")));
        QTRY_VERIFY_WITH_TIMEOUT(ui.isTextShown(QStringLiteral("加载失败")), 10000);
        QCOMPARE(admin("DELETE", "/__admin/faults"), 200);
        QVERIFY(clickName(QStringLiteral("lineRetryLink")));
        QVERIFY(clickName(QStringLiteral("lineRow102")));
        QTRY_COMPARE(ui.text(QStringLiteral("lineSelectorText")), QStringLiteral("日本 东京"));

        // The route mode: global.
        QTRY_VERIFY(!ui.isShown(QStringLiteral("linePanel")));
        QVERIFY(clickName(QStringLiteral("routeModeButton")));
        QVERIFY(clickName(QStringLiteral("modeCard0")));
        QVERIFY(clickName(QStringLiteral("backLink")));
        QTRY_COMPARE(ui.text(QStringLiteral("routeModeButtonText")), QStringLiteral("全局模式"));

        // Connect through the tunnel library, then disconnect.
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("connectLabel")), QStringLiteral("点击断开"), 15000);
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"), 15000);

        // Connected again, the login expires: every request of the focus
        // refresh answers 4003, and the program signs out once, with one
        // toast, disconnecting first.
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("connectLabel")), QStringLiteral("点击断开"), 15000);
        const int signOutsBefore = logCount("GlobalController.logout: signing out");
        for (const char *path :
             {"/api/app/v3/user/user_info", "/api/app/v3/common/feedback/last", "/api/app/v3/common/config_info",
              "/api/app/v3/common/broadcast/last", "/api/app/v3/common/marquee_info", "/api/app/v3/order/postage_info",
              "/api/app/v3/common/route_allot", "/api/app/v3/common/version"})
            fault(path, {{"code", 4003}, {"times", -1}});
        ui.focus();
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("loginButton")), 15000);
        QTRY_COMPARE(ui.toast(), QStringLiteral("登录已过期，请重新登录"));
        QTest::qWait(1000);  // answers still arriving change nothing
        QCOMPARE(logCount("GlobalController.logout: signing out"), signOutsBefore + 1);
        QCOMPARE(admin("DELETE", "/__admin/faults"), 200);
        QTRY_COMPARE(ui.text(QStringLiteral("loginAccountInput")), QStringLiteral("13800000001"));
        QVERIFY(clickName(QStringLiteral("loginPasswordInput")));
        ui.type(QStringLiteral("dev-pass-1"));
        QVERIFY(clickName(QStringLiteral("loginButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!ui.isShown(QStringLiteral("loginButton")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("deskDashboardView")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(ui.text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"), 15000);
        // The sign-in screen's requests met the expired login too: the next
        // focus refreshes them. Signed in anew, the activity picture comes again.
        ui.focus();
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("activityDialog")), 10000);
        QVERIFY(clickName(QStringLiteral("activityClose")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("activityDialog")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("closingGuard")));  // its veil lingers a moment

        // Buy a package with a coupon; the first order meets a dropped connection.
        QVERIFY(clickName(QStringLiteral("navVip")));
        QVERIFY(clickName(QStringLiteral("vipBuy11")));
        QVERIFY(clickName(QStringLiteral("payMethod_wxpay")));
        QVERIFY(clickName(QStringLiteral("couponSelector")));
        QVERIFY(clickName(QStringLiteral("couponOption5002")));
        QTRY_COMPARE(ui.text(QStringLiteral("couponSelectorText")), QStringLiteral("会员85折券（8.5折）"));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("couponDialog")));  // its layer takes clicks until it is gone
        fault("/api/app/v3/order/buy", {{"drop", true}, {"times", 1}});
        QVERIFY(clickName(QStringLiteral("payButton")));
        QTRY_COMPARE_WITH_TIMEOUT(ui.toast(), QStringLiteral("网络连接失败"), 10000);
        QVERIFY(ui.isShown(QStringLiteral("payButton")));
        QTRY_VERIFY_WITH_TIMEOUT(ui.toast().isEmpty(), 10000);
        QVERIFY(clickName(QStringLiteral("payButton")));
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("orderQr")), 10000);
        QTRY_COMPARE(ui.text(QStringLiteral("pageTitle")), QStringLiteral("支付"));
        QTest::qWait(500);  // the view settles
        const QString orderId = orderIdFromQr();
        QVERIFY2(!orderId.isEmpty(), "the drawn QR code does not decode to a payment link");

        // Paid through the emulator; closing the page shows the longer membership.
        QCOMPARE(admin("POST", "/__admin/pay", Json{{"order_id", orderId.toStdString()}}), 200);
        QVERIFY(clickName(QStringLiteral("payDone")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("pageArea")));
        QVERIFY(clickName(QStringLiteral("navMy")));
        QTRY_VERIFY_WITH_TIMEOUT(ui.prop(QStringLiteral("vipTag"), QStringLiteral("subtitle")).toString() != vipBefore,
                                 10000);
        // Package 11 adds 30 days to the VIP date.
        const auto dateIn = [](const QString &subtitle) { return QDate::fromString(subtitle.left(10), Qt::ISODate); };
        const QString vipAfter = ui.prop(QStringLiteral("vipTag"), QStringLiteral("subtitle")).toString();
        QVERIFY2(dateIn(vipBefore).isValid(), qPrintable(vipBefore));
        QCOMPARE(dateIn(vipAfter), dateIn(vipBefore).addDays(30));

        // Feedback with a picture chosen in the picker.
        QVERIFY(clickName(QStringLiteral("feedbackButton")));
        QVERIFY(clickName(QStringLiteral("feedbackType1")));
        QVERIFY(clickName(QStringLiteral("addImageTile")));
        QVERIFY(clickText(QStringLiteral("journey.png")));
        QVERIFY(clickText(QStringLiteral("打开")));  // Qt's own texts in Chinese
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("feedbackImage0")), 10000);
        QVERIFY(clickName(QStringLiteral("feedbackDesc")));
        ui.type(QStringLiteral("Tokyo drops at night"));
        QVERIFY(clickName(QStringLiteral("submitFeedback")));
        QTRY_VERIFY_WITH_TIMEOUT(!ui.isShown(QStringLiteral("pageArea")), 15000);
        bool uploaded = false, reported = false;
        for (const auto &r : service->requests()) {
            uploaded = uploaded || (r.path == "/api/app/v3/common/upload" && !r.files.empty() &&
                                    r.files.at(0).second == "journey.png");
            reported = reported || (r.path == "/api/app/v3/common/feedback" &&
                                    r.params.value("desc", std::string()) == "Tokyo drops at night");
        }
        QVERIFY(uploaded);
        QVERIFY(reported);

        // A notice read: its badge goes.
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("noticeButtonBadge")), 10000);
        QVERIFY(clickName(QStringLiteral("noticeButton")));
        QTRY_VERIFY(ui.isShown(QStringLiteral("noticeCard")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("noticeButtonBadge")));
        QVERIFY(clickName(QStringLiteral("backLink")));

        // An SVIP line, then sign out: the sign-in form with the last account filled in.
        QVERIFY(clickName(QStringLiteral("navHome")));
        QVERIFY(clickName(QStringLiteral("lineSelector")));
        QVERIFY(clickName(QStringLiteral("lineTab1")));
        QVERIFY(clickName(QStringLiteral("lineRow201")));
        QTRY_COMPARE(ui.text(QStringLiteral("lineSelectorText")), QStringLiteral("香港 IPLC"));
        QVERIFY(clickName(QStringLiteral("navMy")));
        QVERIFY(clickName(QStringLiteral("actionLogout")));
        QVERIFY(clickName(QStringLiteral("logoutOk")));
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("loginButton")), 15000);
        QTRY_COMPARE(ui.text(QStringLiteral("loginAccountInput")), QStringLiteral("13800000001"));

        // The next account sees its own state only: no SVIP line of the last one.
        QVERIFY(clickName(QStringLiteral("loginAccountInput")));
        for (int i = 0; i < 11; ++i)
            ui.key(Qt::Key_Backspace);
        ui.type(QStringLiteral("free@tovasi.test"));
        QVERIFY(clickName(QStringLiteral("loginPasswordInput")));
        ui.type(QStringLiteral("dev-pass-2"));
        QVERIFY(clickName(QStringLiteral("loginButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!ui.isShown(QStringLiteral("loginButton")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("deskDashboardView")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!ui.text(QStringLiteral("lineSelectorText")).isEmpty(), 15000);
        QVERIFY(ui.text(QStringLiteral("lineSelectorText")) != QStringLiteral("香港 IPLC"));
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("activityDialog")), 10000);
        QVERIFY(clickName(QStringLiteral("activityClose")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("activityDialog")));
        QTRY_VERIFY(!ui.isShown(QStringLiteral("closingGuard")));  // its veil lingers a moment

        // A newer version that must be installed, found by "检查更新".
        QCOMPARE(admin("POST", "/__admin/seed", Json{{"version", {{"vercode", 999999}, {"state", 1}}}}), 200);
        QVERIFY(clickName(QStringLiteral("navMy")));
        QVERIFY(clickName(QStringLiteral("actionUpdate")));
        QTRY_VERIFY_WITH_TIMEOUT(ui.isShown(QStringLiteral("versionDialog")), 15000);
        QVERIFY(!ui.isShown(QStringLiteral("versionLater")));  // forced: no way around it

        // Under the forced update dialog the window's close button still
        // ends the program (this account keeps the default: quit).
        walked = true;
        QVERIFY(clickName(QStringLiteral("modalCloseButton")));
        QVERIFY(program->waitForFinished(15000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    // No view met a vanished controller or another script error on the way.
    void noScriptErrors()
    {
        QFile log(work.filePath(QStringLiteral("program.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList errors;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.startsWith("UI framework error"))
                errors << QString::fromUtf8(line);
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        if (program && program->state() == QProcess::NotRunning && !walked)
            qWarning("the program had ended: exit status %d, code %d", int(program->exitStatus()), program->exitCode());
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(5000))
                program->kill();
            program->waitForFinished(5000);
        }
        // The program's whole output: kept where VYR_JOURNEY_LOG names, and
        // its end printed when the journey broke off.
        const QString logPath = work.filePath(QStringLiteral("program.log"));
        if (qEnvironmentVariableIsSet("VYR_JOURNEY_LOG")) {
            QFile::remove(qEnvironmentVariable("VYR_JOURNEY_LOG"));
            QFile::copy(logPath, qEnvironmentVariable("VYR_JOURNEY_LOG"));
        }
        QFile log(logPath);
        if (!walked && log.open(QIODevice::ReadOnly))
            qWarning("program output (end):\n%s", log.readAll().right(20000).constData());
        if (service)
            service->stop();
    }
};

VYR_TEST_MAIN(TestJourney)
#include "tst_journey.moc"
