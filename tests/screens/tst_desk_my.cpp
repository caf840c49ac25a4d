// The account tab against the service emulator: the profile texts, the
// close-window choice, the password change, the rebind with its countdown,
// the find-us page's address and the saved contact picture.

#include "common/await.h"
#include "common/opened_links.h"
#include "common/current_context.h"
#include "common/dev_env.h"
#include "common/test_main.h"
#include "common/toast_check.h"

#include "async/clock.h"
#include "brand_config.h"
#include "core/controller/config_controller.h"
#include "common/started_controllers.h"
#include "core/controller/global_controller.h"
#include "core/controller/user_controller.h"
#include "core/stores/storage_utils.h"
#include "modules_desk/desk_find_us/controllers/desk_find_us_controller.h"
#include "modules_desk/desk_my/controllers/desk_my_controller.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

// Exercises the desktop account controllers through their public calls and compares texts, toasts,
// stored data and the requests the emulated service received. One service and one signed-in
// session, set up once, are shared by the tests, while each controller test registers its own
// controller and removes it again. Qt Test runs the slots in declaration order, and that matters
// here: the profile test expects the first account number, and the rebind test later changes it
// for the rest of the run. Service behaviour is varied by patching its seed, local behaviour by
// writing to storage directly.
class TstDeskMy : public QObject {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;
    // Taken from the session in initTestCase and not deleted here; null until then, so signIn
    // cannot be called earlier.
    UserController *users = nullptr;

    // Stores a record holding just the uid and a token issued by the service, then waits for
    // requestUserInfo, since the profile fields are not in that first record.
    void signIn(const char *account, qint64 uid)
    {
        StorageUtils::setUser(User::fromJson(Json{{"uid", uid}, {"token", service->tokenFor(account)}}));
        testutil::await(users->requestUserInfo());
    }

    // The last request to a path as the service saw it.
    devservice::SeenRequest lastTo(const std::string &path) const
    {
        // Each match overwrites the one before, so the latest request wins. With no match the
        // default value is returned, and its empty path is what the password test uses to show
        // that nothing was sent.
        devservice::SeenRequest found;
        for (const auto &r : service->requests())
            if (r.path == path)
                found = r;
        return found;
    }

private slots:
    // Runs once before the tests. The service has to be up before signIn, which asks it for a
    // token and then sends a request.
    void initTestCase()
    {
        service = devenv::startWired();
        Clock::setTimeScale(0.05);  // the 60 s countdown takes 3 s
        users = testutil::session()->users();
        signIn("13800000001", 10001);
    }

    // The card's texts for a member, an unbound account and one without a username.
    void profile()
    {
        auto *my = testutil::StartedControllers::instance().put(new DeskMyController(AppContext(testutil::session())));
        QCOMPARE(my->uidText(), QStringLiteral("10001"));
        QCOMPARE(my->accountText(), QStringLiteral("13800000001"));
        QVERIFY(my->isBound() && my->canRebind());
        QVERIFY(!my->vipExpired() && !my->svipExpired());
        QVERIFY(my->vipSubtitle().endsWith(QStringLiteral(" 到期")));
        QCOMPARE(my->version(), QStringLiteral("v1.0.0(1)"));
        QVERIFY(!my->versionBadge());  // no configuration controller

        clearToast();
        my->copyUid();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10001"));
        QCOMPARE(toast(), QStringLiteral("ID已复制"));
        my->copyAccount();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("13800000001"));
        QCOMPARE(toast(), QStringLiteral("已复制"));

        // The spy must exist before loadUserData, because it counts just the signals emitted after
        // its creation.
        QSignalSpy changed(my, &DeskMyController::profileChanged);
        // A copy of the current user is changed and stored, and loadUserData then makes the live
        // controller show it. This covers a missing phone, an empty username and an expiry of 0 in
        // one step, without a request to the service.
        User unbound = *users->user();
        unbound.phone = std::nullopt;
        unbound.username = QString();
        unbound.expire_time = 0;
        StorageUtils::setUser(unbound);
        users->loadUserData();
        QVERIFY(changed.count() > 0);
        QCOMPARE(my->accountText(), QStringLiteral("未绑定"));
        QVERIFY(!my->isBound());
        QVERIFY(!my->canRebind());
        QVERIFY(my->vipExpired());
        QCOMPARE(my->vipSubtitle(), QStringLiteral("未开通"));
        clearToast();
        my->copyAccount();
        // The toast was cleared just before, so an empty text here means copyAccount showed none,
        // not that an older one is still being read.
        QCOMPARE(toast(), QString());  // nothing to copy

        testutil::await(my->checkVersion());  // without a configuration controller: nothing
        testutil::StartedControllers::instance().remove<DeskMyController>();
        // Replaces the unbound record written above, so the following tests start from a normal
        // signed-in user.
        signIn("13800000001", 10001);
    }

    // The close-window choice is stored at the press and read back by a new controller.
    void closeChoice()
    {
        auto *my = testutil::StartedControllers::instance().put(new DeskMyController(AppContext(testutil::session())));
        QVERIFY(!my->closeToTray());
        QCOMPARE(my->closeTrailing(), QStringLiteral(" 退出"));
        my->setCloseToTray(true);
        QVERIFY(StorageUtils::getCloseToTray());
        // Dropping the controller and creating another forces the choice to come from storage;
        // asking the same object again would prove nothing about saving.
        testutil::StartedControllers::instance().remove<DeskMyController>();
        my = testutil::StartedControllers::instance().put(new DeskMyController(AppContext(testutil::session())));
        QVERIFY(my->closeToTray());
        QCOMPARE(my->closeTrailing(), QStringLiteral(" 最小化"));
        // Also puts the stored choice back to the value the test started with.
        my->setCloseToTray(false);
        QVERIFY(!StorageUtils::getCloseToTray());
        testutil::StartedControllers::instance().remove<DeskMyController>();
    }

    // Checks before sending, trimmed texts, the dialog kept on a failure and
    // closed on success.
    void passwordChange()
    {
        auto *my = testutil::StartedControllers::instance().put(new DeskMyController(AppContext(testutil::session())));
        my->openDialog(DeskMyController::PasswordDialog);
        struct Case {
            QString oldText, newText, toast;
        };
        // The blank old password is reported although the new one is long enough. " abcde " has 7
        // characters but 5 after trimming, so it fails the minimum of 6, which shows that the
        // length is taken from the trimmed text.
        for (const Case &c :
             {Case{QStringLiteral("  "), QStringLiteral("abcdef"), QStringLiteral("请输入旧密码")},
              Case{QStringLiteral("dev-pass-1"), QStringLiteral("abcde"), QStringLiteral("新密码至少6位")},
              Case{QStringLiteral("dev-pass-1"), QStringLiteral(" abcde "), QStringLiteral("新密码至少6位")},
              Case{QStringLiteral("dev-pass-1"), QString(), QStringLiteral("新密码至少6位")}}) {
            clearToast();
            // Without clearing, lastTo could find a request from an earlier round, and the check
            // that nothing was sent would fail wrongly.
            service->clearRequests();
            testutil::await(my->submitPasswordAsync(c.oldText, c.newText));
            QCOMPARE(toast(), c.toast);
            QVERIFY(lastTo("/api/app/v3/user/update_password").path.empty());
        }
        // A wrong old password: the server's message, the dialog stays.
        clearToast();
        // Both texts pass the local checks, so this attempt gets as far as the service and is
        // refused there. The message is the service's own, hence the check for any text instead of
        // a fixed one.
        testutil::await(my->submitPasswordAsync(QStringLiteral("wrong-old"), QStringLiteral("abcdef")));
        QVERIFY(!toast().isEmpty());
        QCOMPARE(my->dialog(), int(DeskMyController::PasswordDialog));

        // Kept for comparison after the change: a new password must leave the user signed in with
        // the same token.
        const QString token = StorageUtils::getUser()->token;
        clearToast();
        testutil::await(my->submitPasswordAsync(QStringLiteral(" dev-pass-1 "), QStringLiteral(" abcdef ")));
        QCOMPARE(toast(), QStringLiteral("密码修改成功"));
        QCOMPARE(my->dialog(), int(DeskMyController::NoDialog));
        const auto sent = lastTo("/api/app/v3/user/update_password");
        QCOMPARE(sent.params.value("old_password", std::string()), std::string("dev-pass-1"));
        QCOMPARE(sent.params.value("new_password", std::string()), std::string("abcdef"));
        QCOMPARE(StorageUtils::getUser()->token, token);
        QVERIFY(!my->passwordBusy());
        // And back, through the controller call itself.
        QVERIFY(testutil::await(my->changePassword(QStringLiteral("abcdef"), QStringLiteral("dev-pass-1"))));

        // A success whose data is not a user record is still a success; the
        // stored user stays as it was.
        const Json stored = StorageUtils::getUser()->toJson();
        // A boolean, a string, an object with a uid of the wrong type and an empty array. Old and
        // new password are the same in each round, so the password stays valid for the next one.
        for (const Json &data : {Json(true), Json("ok"), Json{{"uid", "not a number"}}, Json::array()}) {
            service->patchSeed(Json{{"passwordAnswerData", data}});
            // Reopened each round because a success closes the dialog; otherwise the NoDialog
            // check would pass without the controller doing anything.
            my->openDialog(DeskMyController::PasswordDialog);
            clearToast();
            testutil::await(my->submitPasswordAsync(QStringLiteral("dev-pass-1"), QStringLiteral("dev-pass-1")));
            QCOMPARE(toast(), QStringLiteral("密码修改成功"));
            QCOMPARE(my->dialog(), int(DeskMyController::NoDialog));
            QCOMPARE(StorageUtils::getUser()->toJson().dump(), stored.dump());
        }
        // Sets the override back to null so the last odd answer, the empty array, does not stay in
        // the seed.
        service->patchSeed(Json{{"passwordAnswerData", nullptr}});
        testutil::StartedControllers::instance().remove<DeskMyController>();
    }

    // The code button's countdown runs only while the dialog is open; the
    // rebind stores the new account as the last one.
    void rebind()
    {
        auto *my = testutil::StartedControllers::instance().put(new DeskMyController(AppContext(testutil::session())));
        my->openDialog(DeskMyController::RebindDialog);
        clearToast();
        testutil::await(my->sendRebindCodeAsync(QStringLiteral("abc")));
        QCOMPARE(toast(), QStringLiteral("请输入正确的手机号或邮箱"));
        // The toast is not cleared in between, but the expected message differs from the one
        // before, so a leftover text could not pass.
        testutil::await(my->sendRebindCodeAsync(QStringLiteral("  ")));
        QCOMPARE(toast(), QStringLiteral("请输入手机号或邮箱"));

        service->clearRequests();
        testutil::await(my->sendRebindCodeAsync(QStringLiteral(" 13800009999 ")));
        QCOMPARE(toast(), QStringLiteral("验证码已发送"));
        // Comparing the dump checks the type as well as the value: the string "2" dumps with
        // quotes, the number 2 would dump without them.
        QCOMPARE(lastTo("/api/app/v3/common/captcha").params.value("type", Json()).dump(), std::string("\"2\""));
        QCOMPARE(my->codeButtonText(), QStringLiteral("60s"));
        QVERIFY(!my->codeButtonActive());
        testutil::await(my->sendRebindCodeAsync(QStringLiteral("13800009999")));  // ignored while counting
        int captchas = 0;
        for (const auto &r : service->requests())
            captchas += r.path == "/api/app/v3/common/captcha";
        QCOMPARE(captchas, 1);
        // Waits until at least one tick has passed, so that closing the dialog below interrupts a
        // countdown that is really running.
        QTRY_VERIFY(my->rebindCountdown() > 0 && my->rebindCountdown() < 60);
        my->closeDialog();
        QCOMPARE(my->codeButtonText(), QStringLiteral("获取验证码"));
        // Three scaled ticks give a timer that had survived the close time to fire and move the
        // count away from 0.
        QTest::qWait(Clock::scaledMs(Durations::countdownTick) * 3);
        QCOMPARE(my->rebindCountdown(), 0);  // stopped, not running on

        // With the dialog open it runs down to the button's text again.
        my->openDialog(DeskMyController::RebindDialog);
        // Accepted at once although the first code was sent moments ago, because closing the
        // dialog set the countdown to 0.
        testutil::await(my->sendRebindCodeAsync(QStringLiteral("13800009999")));
        QCOMPARE(my->codeButtonText(), QStringLiteral("60s"));
        // 60 s at a scale of 0.05 is 3 s; the 10 s limit leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(my->codeButtonText(), QStringLiteral("获取验证码"), 10000);
        QVERIFY(my->codeButtonActive());

        clearToast();
        testutil::await(my->confirmRebindAsync(QStringLiteral("13800009999"), QStringLiteral(" ")));
        QCOMPARE(toast(), QStringLiteral("请输入验证码"));
        testutil::await(my->confirmRebindAsync(QStringLiteral("13800009999"), QStringLiteral("111111")));
        QCOMPARE(my->dialog(), int(DeskMyController::RebindDialog));  // wrong code: kept open
        QVERIFY(!my->rebindBusy());
        clearToast();
        // The number is padded with spaces, and the checks below expect it trimmed both in storage
        // and in the account text.
        testutil::await(my->confirmRebindAsync(QStringLiteral(" 13800009999 "), QStringLiteral("246810")));
        QCOMPARE(toast(), QStringLiteral("换绑成功"));
        QCOMPARE(my->dialog(), int(DeskMyController::NoDialog));
        QCOMPARE(StorageUtils::getLastPhone(), QStringLiteral("13800009999"));
        QCOMPARE(my->accountText(), QStringLiteral("13800009999"));
        testutil::StartedControllers::instance().remove<DeskMyController>();
    }

    // The address follows the configuration, else (none, empty or blank)
    // the build's default.
    void findUsAddress()
    {
        auto *config = testutil::session()->config();
        auto *page = testutil::StartedControllers::instance().put(new DeskFindUsController(testutil::currentContext()));
        QCOMPARE(page->url(), generated::makeBrandConfig().officialUrl);
        service->patchSeed(Json{{"config", {{"official_website", "https://www.tovasi.test/home"}}}});
        // The page reads the new address without being created again, but only after the awaited
        // request has brought the patched configuration in.
        testutil::await(config->requestConfig());
        QCOMPARE(page->url(), QStringLiteral("https://www.tovasi.test/home"));
        clearToast();
        page->copyUrl();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://www.tovasi.test/home"));
        QCOMPARE(toast(), QStringLiteral("地址已复制"));
        {
            // The block limits the recorder's lifetime to this one call, and the comparison
            // requires exactly one opened address.
            testutil::OpenedLinks opened;
            page->openSite();
            QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.tovasi.test/home"))});
        }
        // An empty or blank configured address is no address.
        for (const char *blank : {"", "  "}) {
            service->patchSeed(Json{{"config", {{"official_website", blank}}}});
            testutil::await(config->requestConfig());
            QCOMPARE(page->url(), generated::makeBrandConfig().officialUrl);
        }
        service->patchSeed(Json{{"config", {{"official_website", "https://www.tovasi.test"}}}});
        testutil::StartedControllers::instance().remove<DeskFindUsController>();
        AppNavigator::instance().resetForTests();
    }

    // "永久保存" writes the service's contact picture into the downloads
    // folder; without a picture address, or when the download fails, it
    // writes nothing.
    void saveContactPicture()
    {
        const QString downloads = testenv::root() + QStringLiteral("/Downloads");
        // On Linux, Qt looks up the downloads folder in this file, so pointing it at the test root
        // keeps pictures out of the real user's folder. It must be written and closed before the
        // first save.
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(("XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n").toUtf8());
        dirs.close();
        // Lists the folder afresh on each call; a folder that does not exist yet gives an empty
        // list.
        auto saved = [&downloads] { return QDir(downloads).entryList({QStringLiteral("qr_*.png")}, QDir::Files); };

        auto config = StorageUtils::getConfigInfo().value_or(ConfigInfo{});
        config.contact_us_image_url = QString();
        // The configuration is written straight to storage, so each case below sets its address
        // without a request to the service.
        StorageUtils::setConfigInfo(config);
        clearToast();
        testutil::await(GlobalController::saveQr());
        QCOMPARE(toast(), QStringLiteral("暂无二维码图片"));
        QVERIFY(saved().isEmpty());

        config.contact_us_image_url = QStringLiteral("https://dl.tovasi.test/pictures/missing.png");
        StorageUtils::setConfigInfo(config);
        testutil::await(GlobalController::saveQr());
        QCOMPARE(toast(), QStringLiteral("保存失败"));
        QVERIFY(saved().isEmpty());

        // Only a picture, and only over https, reaches the downloads folder.
        for (const char *url :
             {"https://dl.tovasi.test/applist/windows.json", "http://dl.tovasi.test/pictures/contact.png"}) {
            config.contact_us_image_url = QString::fromLatin1(url);
            StorageUtils::setConfigInfo(config);
            // Needed because the case before ended with the same failure text, which would
            // otherwise satisfy the check.
            clearToast();
            testutil::await(GlobalController::saveQr());
            QCOMPARE(toast(), QStringLiteral("保存失败"));
            QVERIFY(saved().isEmpty());
        }

        config.contact_us_image_url = QStringLiteral("https://dl.tovasi.test/pictures/contact.png");
        StorageUtils::setConfigInfo(config);
        testutil::await(GlobalController::saveQr());
        // Exactly one file also confirms that the failed attempts above left nothing behind.
        QCOMPARE(saved().size(), 1);
        const QString path = QDir(downloads).filePath(saved().first());
        QVERIFY(saved().first().startsWith(QStringLiteral("qr_") + generated::makeBrandConfig().brandId +
                                           QLatin1Char('_')));
        QCOMPARE(toast(), QStringLiteral("已保存到: ") + QDir::toNativeSeparators(path));
        QFile picture(path);
        // The file from the development folder is compared byte for byte with the saved one, so a
        // truncated or re-encoded picture would fail.
        QFile original(QStringLiteral(VYR_DEV_FILES "/pictures/contact.png"));
        QVERIFY(picture.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), original.readAll());
    }
};

VYR_TEST_MAIN(TstDeskMy)
#include "tst_desk_my.moc"
