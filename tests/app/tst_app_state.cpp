// The app-state controllers, the sign-in controller and the dashboard frame
// against the service emulator running in-process.

#include "common/current_context.h"
#include "common/await.h"
#include "common/dev_env.h"
#include "common/mute_server.h"
#include "common/opened_links.h"
#include "common/test_main.h"
#include "common/toast_check.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/controller/config_controller.h"
#include "common/started_controllers.h"
#include "core/controller/global_controller.h"
#include "core/controller/user_controller.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/network/endpoint_retry.h"
#include "core/routes/route_utils.h"
#include "host_hub.h"
#include "http_types.h"
#include "core/overlays/overlay_services.h"
#include "data/net/api_service.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"
#include "modules_desk/desk_login/controllers/desk_login_controller.h"
#include "platform/background_writer.h"
#include "platform/preferences_store.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QFile>
#include <QSignalSpy>

using devservice::DevService;
using Json = nlohmann::ordered_json;

namespace {
// A page controller whose request outlives it when the page is popped.
int g_landed = 0;
// fetch() writes its members and counts in g_landed after its guard reports the controller alive.
// The counter is static, so a test can still read it when the controller has been deleted and its
// members are gone.
class SlowPageController : public Controller {
    Q_OBJECT
public:
    QCoro::Task<> fetch()
    {
        // Taken before the first suspension and kept in the coroutine's frame, so it can be tested
        // after the wait, when reading a member might already touch a deleted object.
        auto alive = guard();
        try {
            // A local of the coroutine, so it lives across the co_await below; the cancel token
            // ties the request to this controller.
            ApiService api(cancelToken());
            QCoro::Task<BaseReponseData> pending = api.configInfo();
            const BaseReponseData r = co_await pending;
            if (!alive)
                co_return;
            result = r.code;
            // Counted on success and on failure alike, so a count of 0 means that neither branch
            // wrote to the controller.
            ++g_landed;
        } catch (const std::exception &e) {
            // The request may also end in an exception after the page is gone, so this branch
            // needs the same check before it writes the error.
            if (!alive)
                co_return;
            error = QString::fromUtf8(e.what());
            ++g_landed;
        }
    }
    qint64 result = 0;
    QString error;
};

// Reads the top-level keys from the preferences file itself instead of asking the store, so a test
// sees what really reached the disk. A file that cannot be opened gives an empty list.
QStringList storedKeys()
{
    // Writes may still be queued in the background; without the flush the file could show the keys
    // from before the last change.
    BackgroundWriter::instance().flush();
    QFile f(PreferencesStore::instance().path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    const Json doc = Json::parse(f.readAll().toStdString());
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The order in the file is of no interest, so callers compare with a list that is sorted as
    // well.
    keys.sort();
    return keys;
}
}  // namespace

// One emulator serves the whole run, and the navigator, storage, clock and toast are shared as
// well. init() therefore puts the shared state back before a test starts. Tests then reach
// controllers through the navigator or the session, the way the application does, and judge the
// outcome by storage, route, toast and the requests the emulator recorded.
class TstAppState : public QObject {
    Q_OBJECT
    std::unique_ptr<DevService> service;
    // Filled by the browser's handler in the order the addresses come, and emptied by init().
    QList<QUrl> opened;
    // Takes the addresses the system is handed; none while a test has no browser.
    std::unique_ptr<testutil::OpenedLinks> browser;
    void openBrowser()
    {
        browser.reset();  // its handlers go before the new one's come
        browser = std::make_unique<testutil::OpenedLinks>([this](const QUrl &url) { opened << url; });
    }

    // Requests the sign-in forms send.
    int formRequests() const
    {
        // A match adds 1 and a mismatch 0, so the result is the number of recorded requests whose
        // path is one of the four below. Requests of the session's own controllers do not disturb
        // it.
        int n = 0;
        for (const auto &r : service->requests()) {
            for (const char *p : {"/api/app/v3/user/login", "/api/app/v3/user/register",
                                  "/api/app/v3/user/retrieve_password", "/api/app/v3/common/captcha"})
                n += r.path == p;
        }
        return n;
    }

    // Puts back the contents that tests change.
    void restoreSeed()
    {
        // Reads the seed from disk again for each test, so changes made through patchSeed() cannot
        // leak into the next one. It covers the four keys below; accounts and passwords are not
        // among them.
        QFile f(QStringLiteral(VYR_DEV_SEED));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Json seed = Json::parse(f.readAll().toStdString());
        for (const char *key : {"config", "banners", "marquees", "broadcast"}) {
            // The null goes first so that the seed value replaces what a test left under the key
            // instead of being laid over it, which could leave added fields behind.
            service->patchSeed(Json{{key, nullptr}});
            service->patchSeed(Json{{key, seed.at(key)}});
        }
    }

    // Goes through the navigator and then looks up the controller which that started, so a test
    // drives the same instance as the screen. The pointer is borrowed and ends with the screen.
    DeskLoginController *openSignIn()
    {
        AppNavigator::instance().replaceRoot(AppPages::kLogin);
        return testutil::StartedControllers::instance().find<DeskLoginController>();
    }

    // The sign-in screen with the account filled in and the sign-in
    // answered with `fault`.
    DeskLoginController *signInFacing(const devservice::Fault &fault)
    {
        DeskLoginController *c = openSignIn();
        // The fault is bound to the sign-in path, so the requests the screen and its session send
        // meanwhile get their usual answers.
        service->setFault("/api/app/v3/user/login", fault);
        c->setPhoneInput(QStringLiteral("13800000001"));
        c->setPasswordInput(QStringLiteral("dev-pass-1"));
        return c;
    }

    // Puts a user straight into storage without the form or a request, with a token the emulator
    // issued for the account. It does not call setLastPhone(), which the tests of the kept account
    // depend on.
    void signIn(const char *account)
    {
        const std::string token = service->tokenFor(account);
        // The account is made a std::string so that == compares the text and not two pointers.
        // "13800000001" gets uid 10001, another account 10004.
        Json user =
            Json{{"uid", std::string(account) == "13800000001" ? 10001 : 10004}, {"token", token}, {"phone", account}};
        StorageUtils::setUser(User::fromJson(user));
    }

private slots:
    void initTestCase()
    {
        // Started once for the run; the helpers and init() use the pointer without checking it.
        service = devenv::startWired();
        openBrowser();
    }

    // A failed QCOMPARE or QVERIFY returns from the test at once and skips the resets at its end.
    // What a test may leave changed is therefore put back here, before the next one, and not just
    // by the test itself.
    void init()
    {
        restoreSeed();
        // The last test's controllers go before the storage they work with is emptied.
        testutil::StartedControllers::instance().reset();
        StorageUtils::clear();
        service->clearFaults();
        service->clearRequests();
        ToastService::instance().hide();
        // Drops the package data that badges() puts in place, in case that test ended early.
        PackageInfo::replaced().reset();
        opened.clear();
        // Tests shift the clock and scale its timers; a leftover of either would change countdowns
        // and limits in the next test.
        Clock::resetShift();
        Clock::setTimeScale(1);
        // Lets events posted by the resets above run now instead of in the middle of the test.
        QCoreApplication::processEvents();
    }

    void signInStoresTheUserAndOpensTheDashboard()
    {
        DeskLoginController *c = openSignIn();
        // The sign-in screen already has a session with these two controllers, before anybody is
        // signed in.
        QVERIFY(testutil::StartedControllers::instance().isRegistered<UserController>());
        QVERIFY(testutil::StartedControllers::instance().isRegistered<ConfigController>());
        // The spaces around the account and after the password must not reach the service; the
        // stored last account below shows the trimmed text.
        c->setPhoneInput(QStringLiteral(" 13800000001 "));
        c->setPasswordInput(QStringLiteral("dev-pass-1 "));  // sent trimmed
        testutil::await(c->doLoginAsync());
        QCOMPARE(StorageUtils::getUser()->uid, 10001);
        QCOMPARE(StorageUtils::getLastPhone(), QStringLiteral("13800000001"));
        QCOMPARE(AppNavigator::instance().currentRoute(), AppPages::kDashboard);
        QVERIFY(c->busy());  // the form fading out takes no second sign-in
        auto *users = testutil::session()->users();
        QVERIFY(users->hasUser());
        QVERIFY(!users->isExpired());
        QCOMPARE(users->userMap().value(QStringLiteral("uid")).toLongLong(), 10001);
        // The map holds the user's fields without the token, so whatever reads the map cannot get
        // at it.
        QVERIFY(!users->userMap().contains(QStringLiteral("token")));
    }

    void wrongPasswordKeepsTheForm()
    {
        DeskLoginController *c = openSignIn();
        c->setPhoneInput(QStringLiteral("13800000001"));
        c->setPasswordInput(QStringLiteral("not-the-pass"));
        // Set up after the fields are filled and just before the sign-in, so it counts the changes
        // of this one attempt.
        QSignalSpy loading(c, &DeskLoginController::busyChanged);
        testutil::await(c->doLoginAsync());
        QCOMPARE(toast(), QStringLiteral("账号或密码错误"));
        QCOMPARE(AppNavigator::instance().currentRoute(), AppPages::kLogin);
        QCOMPARE(c->phoneInput(), QStringLiteral("13800000001"));
        QCOMPARE(c->passwordInput(), QStringLiteral("not-the-pass"));
        QVERIFY(!c->busy());
        QCOMPARE(loading.count(), 2);  // on, then off
        // A refused sign-in leaves nothing in storage, so the application does not take anyone for
        // signed in.
        QVERIFY(!StorageUtils::getUser());
    }

    // A failed sign-in keeps the form and says why: an answer that does not
    // decrypt, or an expired-session answer (which signs nobody out here).
    void failedSignInSaysSo_data()
    {
        // The fault is kept as JSON text because a QString needs no further registration as a test
        // column; the test parses it back.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");  // empty: any text
        QTest::newRow("unreadable answer") << R"({"badBody":true})"
                                           << "";
        // The same code signs the user out when it answers a request of a running session, as
        // expiredSessionSignsOut() shows.
        QTest::newRow("expired session") << R"({"code":4003})"
                                         << "登录已过期，请重新登录";
    }
    void failedSignInSaysSo()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        DeskLoginController *c = signInFacing(devservice::Fault::fromJson(Json::parse(fault.toStdString())));
        testutil::await(c->doLoginAsync());
        // Waits for some text first, so the row without an expected message still fails when the
        // user is told nothing.
        QTRY_VERIFY(!toast().isEmpty());
        if (!said.isEmpty())
            QCOMPARE(toast(), said);
        QVERIFY(!c->busy());
        QCOMPARE(c->passwordInput(), QStringLiteral("dev-pass-1"));
        QCOMPARE(AppNavigator::instance().currentRoute(), AppPages::kLogin);
    }

    // While a sign-in waits for its answer the screen's other requests
    // wait; switching forms drops it: no spinner on the new form, no toast,
    // nobody signed in when its answer comes.
    void switchingFormsDropsTheRunningSignIn()
    {
        devservice::Fault slow;
        // Long enough for the steps up to the form switch to run while the sign-in still waits;
        // the wait of 900 ms further down outlasts it by 300 ms.
        slow.delayMs = 600;
        DeskLoginController *c = signInFacing(slow);
        // Forgets what opening the screen sent, so the loop below looks at requests made from here
        // on.
        service->clearRequests();
        // submitForm() returns at once with the request under way, unlike the awaited
        // doLoginAsync(), so the test can act in between.
        c->submitForm();
        QVERIFY(c->busy());
        c->submitForm();
        // Ends without asking for a captcha because the form is busy; the request log is checked
        // for that below.
        testutil::await(c->sendSmsCodeAsync());

        // Takes down a toast the refused requests may have raised, so one seen later can come just
        // from the dropped sign-in.
        ToastService::instance().hide();
        c->showRegisterForm();
        QVERIFY(!c->busy());
        // The late answer has to arrive while the test is still watching; checking earlier would
        // pass without proving anything.
        QTest::qWait(900);
        for (const auto &r : service->requests())
            QVERIFY(r.path != "/api/app/v3/common/captcha");  // not asked while the sign-in ran
        QCOMPARE(AppNavigator::instance().currentRoute(), AppPages::kLogin);
        QVERIFY(!StorageUtils::getUser());
        QVERIFY2(!ToastService::instance().shown(), qPrintable(toast()));

        // The register form works on its own afterwards.
        service->clearFaults();
        // Shows that dropping the sign-in did not leave the screen blocked for the requests that
        // follow.
        c->setPhoneInput(QStringLiteral("13900000078"));
        testutil::await(c->sendSmsCodeAsync());
        QCOMPARE(toast(), QStringLiteral("验证码已发送"));
    }

    void registerWithCodeAndCountdowns()
    {
        DeskLoginController *c = openSignIn();
        c->showRegisterForm();
        c->setPhoneInput(QStringLiteral("13900000077"));
        // Cleared before the code is asked for, so the count of 1 below is the captcha request
        // alone.
        service->clearRequests();
        testutil::await(c->sendSmsCodeAsync());
        QCOMPARE(toast(), QStringLiteral("验证码已发送"));
        QCOMPARE(c->registerCountdown(), 60);
        QCOMPARE(formRequests(), 1);
        // While the countdown runs, the button's text is the seconds left, so 60 reads "60s" and
        // the button is off.
        QCOMPARE(c->codeButtonText(), QStringLiteral("60s"));
        QVERIFY(!c->codeButtonActive());
        QVERIFY(!c->isSendingCode());

        // A second request during the countdown sends nothing.
        service->clearRequests();
        testutil::await(c->sendSmsCodeAsync());
        QCOMPARE(formRequests(), 0);

        Clock::setTimeScale(0.02);  // a second of the countdown in 20 ms
        // Starts the register form's countdown anew so that it ticks at the new scale: 60 steps of
        // 20 ms take about 1.2 s, well inside the 5 s limit below.
        c->startCountdown(true);

        // Each form has its own countdown, and both keep running.
        c->setCodeInput(QStringLiteral("1"));
        c->showForgetForm();
        // smsCountdown() reports the countdown of the form on screen: 0 here, although the
        // register form's is still running.
        QCOMPARE(c->smsCountdown(), 0);
        // Switching forms carries the account over but drops the code, which belongs to the form
        // it was asked for.
        QCOMPARE(c->phoneInput(), QStringLiteral("13900000077"));
        QCOMPARE(c->codeInput(), QString());
        // The register countdown has to move while the other form is shown, which proves that it
        // does not depend on being visible.
        QTRY_VERIFY_WITH_TIMEOUT(c->registerCountdown() < 60, 2000);
        c->showRegisterForm();
        // Back on the register form the same call reads its running value, somewhere between the
        // two ends.
        QVERIFY(c->smsCountdown() > 0 && c->smsCountdown() < 60);
        QTRY_COMPARE_WITH_TIMEOUT(c->registerCountdown(), 0, 5000);
        QVERIFY(c->codeButtonActive());
        // Back to real time before the registration, so its request does not run under shortened
        // timers.
        Clock::setTimeScale(1);

        c->setCodeInput(QStringLiteral("246810"));
        c->setPasswordInput(QStringLiteral("new-pass-77"));
        testutil::await(c->doRegisterAsync());
        QCOMPARE(AppNavigator::instance().currentRoute(), AppPages::kDashboard);
        QCOMPARE(StorageUtils::getLastPhone(), QStringLiteral("13900000077"));
        // A new account's uid is given by the service, so the test asks just that there is one.
        QVERIFY(StorageUtils::getUser()->uid > 0);
    }

    void resetPasswordReturnsToEmptyLogin()
    {
        DeskLoginController *c = openSignIn();
        c->showForgetForm();
        // The new password stays on the emulator because restoreSeed() does not cover accounts.
        // This account is one that no other test here signs in with.
        c->setPhoneInput(QStringLiteral("13800000004"));
        testutil::await(c->sendSmsCodeAsync());
        QCOMPARE(c->forgetCountdown(), 60);
        c->setCodeInput(QStringLiteral("246810"));
        c->setPasswordInput(QStringLiteral("reset-pass-4"));
        testutil::await(c->doForgetPasswordAsync());
        QCOMPARE(toast(), QStringLiteral("密码重置成功，请登录"));
        // The enum is cast because QCOMPARE needs the same type on both sides.
        QCOMPARE(c->formType(), int(DeskLoginFormType::Login));
        QCOMPARE(c->phoneInput(), QString());
        QCOMPARE(c->passwordInput(), QString());
        QCOMPARE(c->codeInput(), QString());
        // Both countdowns end with the reset, not just the one of the form that was used.
        QCOMPARE(c->registerCountdown(), 0);
        QCOMPARE(c->forgetCountdown(), 0);

        // Signing in with the new password proves that the service took it; the toast alone would
        // not.
        c->setPhoneInput(QStringLiteral("13800000004"));
        c->setPasswordInput(QStringLiteral("reset-pass-4"));
        testutil::await(c->doLoginAsync());
        QCOMPARE(AppNavigator::instance().currentRoute(), AppPages::kDashboard);
    }

    // A row fills the form so that one check fails, and where several would fail, the expected
    // message fixes which comes first.
    void inputChecks_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Held as int because the test table wants the exact type of its column, and the enum's
        // own type would not match it.
        const int login = DeskLoginFormType::Login, reg = DeskLoginFormType::Register,
                  forget = DeskLoginFormType::Forget;
        // The password "x" is too short as well, yet the message is about the account, so the
        // account is checked first.
        QTest::newRow("empty account") << login << ""
                                       << ""
                                       << "x"
                                       << "请输入手机号或邮箱";
        // One digit below the shortest accepted number, which has 9.
        QTest::newRow("8 digits") << login << "13800000"
                                  << ""
                                  << "123456"
                                  << "请输入正确的手机号或邮箱";
        // One digit above the longest accepted number, which has 16.
        QTest::newRow("17 digits") << login << "13800000000000000"
                                   << ""
                                   << "123456"
                                   << "请输入正确的手机号或邮箱";
        QTest::newRow("one-letter top label") << login << "a@b.c"
                                              << ""
                                              << "123456"
                                              << "请输入正确的手机号或邮箱";
        QTest::newRow("no at sign") << login << "user.tovasi.test"
                                    << ""
                                    << "123456"
                                    << "请输入正确的手机号或邮箱";
        QTest::newRow("letters") << login << "abcdefghijk"
                                 << ""
                                 << "123456"
                                 << "请输入正确的手机号或邮箱";
        QTest::newRow("empty password") << login << "13800000009"
                                        << ""
                                        << ""
                                        << "请输入密码";
        QTest::newRow("short password") << login << "13800000009"
                                        << ""
                                        << "12345"
                                        << "密码至少6位";
        // The reset form has wording of its own for the password, so the same five characters give
        // a different message than at sign-in.
        QTest::newRow("short new password") << forget << "13800000009"
                                            << "1"
                                            << "12345"
                                            << "新密码至少6位";
        // Code and password are both empty, and the message names the code.
        QTest::newRow("code before password") << reg << "13800000009"
                                              << ""
                                              << ""
                                              << "请输入验证码";
        QTest::newRow("empty new password") << forget << "13800000009"
                                            << "1"
                                            << ""
                                            << "请输入新密码";
    }

    void inputChecks()
    {
        QFETCH(int, form);
        QFETCH(QString, account);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, message);
        DeskLoginController *c = openSignIn();
        // The form is chosen before the fields are filled, because switching forms empties the
        // code.
        if (form == DeskLoginFormType::Register)
            c->showRegisterForm();
        else if (form == DeskLoginFormType::Forget)
            c->showForgetForm();
        c->setPhoneInput(account);
        c->setCodeInput(code);
        c->setPasswordInput(password);
        // Opening the screen may have sent requests of its own; the count below has to cover the
        // submit alone.
        service->clearRequests();
        if (form == DeskLoginFormType::Login)
            testutil::await(c->doLoginAsync());
        else if (form == DeskLoginFormType::Register)
            testutil::await(c->doRegisterAsync());
        else
            testutil::await(c->doForgetPasswordAsync());
        QCOMPARE(toast(), message);
        // Input that fails a check must not cost a request, not even the one for a captcha.
        QCOMPARE(formRequests(), 0);
        QVERIFY(!c->busy());
    }

    void accountPatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("11 digits") << "13800000001" << true;
        QTest::newRow("plus and country code") << "+8613800000001" << true;
        // Spaces and hyphens do not count towards the length: 2 + 3 + 4 + 3 digits make 12, inside
        // the range of 9 to 16.
        QTest::newRow("space and hyphens") << "+86 138-1234-567" << true;
        QTest::newRow("bracketed area code") << "(0755)12345678" << true;
        // This row has 12 digits like the one before it, so the refusal comes from the five digits
        // in the brackets and not from the length.
        QTest::newRow("five-digit bracket") << "(07551)2345678" << false;
        // This row and the next three fix both ends of the range: 9 and 16 digits pass, 8 and 17
        // do not.
        QTest::newRow("9 digits") << "123456789" << true;
        QTest::newRow("8 digits") << "12345678" << false;
        QTest::newRow("16 digits") << "1234567890123456" << true;
        QTest::newRow("17 digits") << "12345678901234567" << false;
        QTest::newRow("mail") << "free@tovasi.test" << true;
        QTest::newRow("mail with dots") << "first.last@mail.tovasi.test" << true;
        QTest::newRow("quoted local part") << "\"a b\"@tovasi.test" << true;
        QTest::newRow("bracketed address") << "user@[127.0.0.1]" << true;
        QTest::newRow("one-letter label") << "user@tovasi.t" << false;
        QTest::newRow("digit top label") << "user@tovasi.12" << false;
        QTest::newRow("two at signs") << "a@b@tovasi.test" << false;
        QTest::newRow("space inside") << "a b@tovasi.test" << false;
        QTest::newRow("letter at the end") << "13800000001x" << false;
    }

    void accountPatterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The sign-in accepts either kind of account, so a row is valid when one of the two checks
        // takes it, and invalid when both refuse.
        QCOMPARE(DeskLoginController::isPhoneNumber(text) || DeskLoginController::isEmailAddress(text), valid);
    }

    void focusRefreshIsThrottled()
    {
        DeskLoginController *c = openSignIn();
        // No time is recorded until the first focus, so that one refreshes without waiting.
        QVERIFY(!c->lastFocusRefresh().isValid());
        c->onWindowFocus();
        const QDateTime first = c->lastFocusRefresh();
        QVERIFY(first.isValid());
        // The clock is moved instead of waited for. At 29 s the second focus is held back, and it
        // leaves the recorded time alone, so repeated focusing does not push the next refresh
        // further away.
        Clock::shift(std::chrono::seconds(29));
        c->onWindowFocus();
        QCOMPARE(c->lastFocusRefresh(), first);
        // The shifts add up: 29 + 31 puts the clock 60 s past the first refresh, enough for
        // another.
        Clock::shift(std::chrono::seconds(31));
        c->onWindowFocus();
        QVERIFY(c->lastFocusRefresh() > first);
    }

    // What sign-out keeps: the last account, the device id and key pair, the
    // kill switch (the device's setting, on here) and the interface language.
    void signOutKeepsOnlyDeviceKeys()
    {
        signIn("13800000001");
        // Differs from the signed-in phone on purpose, so that a sign-out which overwrote the last
        // account with the user's phone would be noticed.
        StorageUtils::setLastPhone(QStringLiteral("free@tovasi.test"));
        const QString uuid = StorageUtils::getUUID();
        StorageUtils::setWgKeypair(QStringLiteral("{\"pub\":\"p\",\"pri\":\"k\"}"));
        // From here on come settings that stay, such as the kill switch and the local network
        // choice, mixed with some that have to go, such as the tray setting and the notice id.
        // Values are set explicitly so that the keys exist.
        StorageUtils::setKillSwitch(true);
        StorageUtils::setAllowLan(false);
        StorageUtils::setCloseToTray(true);
        StorageUtils::setNoticeId(9);
        StorageUtils::setSmartRouteModel(0);
        const QString english = QStringLiteral(R"({"countryCode":"US","languageCode":"en"})");
        StorageUtils::setLanguageJson(english);
        AppNavigator &nav = AppNavigator::instance();
        nav.replaceRoot(AppPages::kDashboard);
        // Everything of the account: its session with the user and the
        // configuration, the dashboard with its tab and an open page.
        QPointer<Session> session = nav.session();
        QVERIFY(session);
        const QList<QPointer<QObject>> ofSession{QPointer<QObject>(session.data()), QPointer<QObject>(session->users()),
                                                 QPointer<QObject>(session->config())};
        QVERIFY(nav.openPage(QStringLiteral("orders")));
        const QList<QPointer<QObject>> ofScreens{QPointer<QObject>(nav.find<DeskDashboardController>()),
                                                 QPointer<QObject>(nav.find<DeskHomeController>()),
                                                 QPointer<QObject>(nav.pages().last().controller.data())};
        // Must hold before signing out: a pointer that was null from the start would pass the
        // later checks without proving anything.
        for (const auto &p : ofSession + ofScreens)
            QVERIFY(p);

        testutil::await(GlobalController::logoutAsync());
        QStringList kept{StorageUtils::kLastPhone,  StorageUtils::kUuid,     StorageUtils::kWgKeypair,
                         StorageUtils::kKillSwitch, StorageUtils::kAllowLan, StorageUtils::kLanguage};
        kept.sort();
        // The whole key list is compared, so a new setting that survives sign-out fails here until
        // it is added to the list on purpose.
        QCOMPARE(storedKeys(), kept);
        QCOMPARE(StorageUtils::getLanguageJson().value_or(QString()), english);
        QVERIFY(StorageUtils::getKillSwitch());
        QVERIFY(!StorageUtils::getAllowLan());
        QCOMPARE(StorageUtils::getUUID(), uuid);
        QCOMPARE(nav.currentRoute(), AppPages::kLogin);
        QVERIFY(nav.pages().isEmpty());
        // The session goes at once; the leaving dashboard once its page has
        // faded out (here, with no route host, at the leaving limit).
        QTRY_VERIFY(std::none_of(ofSession.begin(), ofSession.end(), [](const auto &p) { return bool(p); }));
        // Allows three times the limit, so a slow machine does not fail the test while a
        // controller that stays for good still does.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(ofScreens.begin(), ofScreens.end(), [](const auto &p) { return bool(p); }),
            AppNavigator::leavingLimitMs() * 3);

        // The sign-in screen comes back with a fresh session and the e-mail
        // account; signing in as that account keeps it.
        auto *c = nav.find<DeskLoginController>();
        QCOMPARE(c->phoneInput(), QStringLiteral("free@tovasi.test"));
        QPointer<Session> next = nav.session();
        // Both parts matter: there is a session again, and it is not the old one kept alive.
        QVERIFY(next && next != session);
        QVERIFY(!next->users()->hasUser());
        c->setPasswordInput(QStringLiteral("dev-pass-2"));
        testutil::await(c->doLoginAsync());
        QCOMPARE(nav.currentRoute(), AppPages::kDashboard);
        // Signing in fills the session the sign-in screen already had; it does not make another
        // one.
        QCOMPARE(nav.session(), next.data());
        QCOMPARE(next->users()->user()->phone.value_or(QString()), QStringLiteral("free@tovasi.test"));
    }

    void signOutWithoutLastAccountKeepsThePhone()
    {
        signIn("13800000001");
        // Called directly, without the navigation that logoutAsync() brings, so just the effect on
        // storage is tested.
        GlobalController::clearUserData();
        // With no last account stored, the phone of the signed-in user takes its place, so the
        // sign-in form can still be filled in.
        QCOMPARE(StorageUtils::getLastPhone(), QStringLiteral("13800000001"));
        QVERIFY(StorageUtils::getWgKeypair().isEmpty());
        // The expected list is written in sorted order by hand, because storedKeys() returns its
        // keys sorted.
        QCOMPARE(storedKeys(), (QStringList{StorageUtils::kLastPhone, StorageUtils::kUuid}));
    }

    void expiredSessionSignsOut()
    {
        signIn("13800000001");
        AppNavigator::instance().replaceRoot(AppPages::kDashboard);
        auto *users = testutil::session()->users();
        QVERIFY(users);
        devservice::Fault f;
        f.code = 4003;
        // The expired-session code answers an ordinary request of the session, not the sign-in
        // itself.
        service->setFault("/api/app/v3/user/user_info", f);
        testutil::await(users->requestUserInfo());
        // The sign-out may still be running when the request's own task ends, so the route is
        // waited for.
        QTRY_COMPARE(AppNavigator::instance().currentRoute(), AppPages::kLogin);
        QVERIFY(!StorageUtils::getUser());
        QCOMPARE(StorageUtils::getLastPhone(), QStringLiteral("13800000001"));
    }

    void signedOutUserRequestsNothing()
    {
        // There is a token but the uid is 0, and that alone makes the user count as signed out.
        StorageUtils::setUser(User::fromJson(Json{{"uid", 0}, {"token", "t"}}));
        auto *users = testutil::session()->users();
        testutil::await(users->requestUserInfo());
        testutil::await(users->requestFeedbackLast());
        // (The session's configuration asks for what a signed-out user may
        // see. An answer the earlier test's account was still waiting for
        // may land meanwhile: only this user's requests count.)
        for (const auto &r : service->requests()) {
            // Header names carry no fixed case in HTTP, so they are compared in lower case.
            const auto uid = std::find_if(r.headers.begin(), r.headers.end(), [](const auto &h) {
                return QByteArray::fromStdString(h.first).toLower() == "uid";
            });
            // Requests that carry another uid belong to the earlier account and are passed over.
            // One without the header is still examined.
            if (uid != r.headers.end() && uid->second != "0")
                continue;
            QVERIFY2(r.path != "/api/app/v3/user/user_info" && r.path != "/api/app/v3/common/feedback/last",
                     r.path.c_str());
        }
    }

    void badges()
    {
        signIn("13800000001");
        auto *config = testutil::session()->config();
        auto *users = testutil::session()->users();

        // Notices: the newest id on the service against the one read.
        StorageUtils::setNoticeId(13);
        testutil::await(config->requestBoradcastLast());
        // The seed's newest notice is 13, the same as the one read, so there is nothing new to
        // point at.
        QCOMPARE(config->latestNoticeId(), 13);
        QVERIFY(!config->showNoticeBadge());
        // One above the id that was read, 14 against 13, is enough for the badge.
        service->patchSeed(Json{{"broadcast", {{"id", 14}}}});
        testutil::await(config->requestBoradcastLast());
        QVERIFY(config->showNoticeBadge());
        // A notice without an id counts as 0, which takes the badge down again instead of leaving
        // the 14 in place.
        service->patchSeed(Json{{"broadcast", {{"id", nullptr}}}});
        testutil::await(config->requestBoradcastLast());
        QCOMPARE(config->latestNoticeId(), 0);
        QVERIFY(!config->showNoticeBadge());

        // Feedback: the newest reply of the user's feedback.
        StorageUtils::setFeedbackId(0);
        testutil::await(users->requestFeedbackLast());
        // The user controller sends the request, but the newest id and the badge are kept by the
        // configuration controller, so the answer crosses from one to the other.
        QVERIFY(config->latestFeedbackId() > 0);
        QVERIFY(config->showFeedbackBadge());
        StorageUtils::setFeedbackId(config->latestFeedbackId());
        // Storing the id that was read does not move the badge by itself; it is worked out again
        // by this call.
        config->updateShowBadge();
        QVERIFY(!config->showFeedbackBadge());

        // Version: a build number that is not a number counts as 0.
        testutil::await(config->requestVersion());
        // The service offers build 1 and the running package is not behind it, so there is no
        // badge.
        QCOMPARE(config->latestVersionCode(), 1);
        QVERIFY(!config->showVersionBadge());
        // The build "dev" counts as 0 and the service's 1 is above it, so the badge appears
        // although the version text is an ordinary one.
        PackageInfo::replaced() =
            PackageInfo{QStringLiteral("com.tovasi.desktop"), QStringLiteral("1.0.0"), QStringLiteral("dev")};
        testutil::await(config->requestVersion());
        QVERIFY(config->showVersionBadge());
        PackageInfo::replaced().reset();
        // With true the check speaks to the user: it reports the result in a toast, and its
        // loading dialog has to be closed by the time the task ends.
        testutil::await(config->requestVersion(true));
        QVERIFY(!DialogService::instance().loading());
        QCOMPARE(toast(), QStringLiteral("当前已是最新版本"));
    }

    void bannerPreload()
    {
        auto *config = testutil::session()->config();
        // With the seed's own pictures the flag comes up after the preload, which runs on its own
        // once the session exists.
        QTRY_VERIFY(config->bannerReady());
        QCOMPARE(config->banners()->count(), 2);

        // A picture whose server never answers holds the flag back only
        // until the limit (10 s, here scaled to 500 ms).
        MuteServer mute;
        // One picture points at the silent server and the other at an ordinary address, so a
        // single stuck picture is what holds the flag back.
        service->patchSeed(Json{
            {"banners",
             {{"list",
               Json::array({Json{{"id", 1}, {"img_url", (mute.url("https") + "x.png").toStdString()}},
                            Json{{"id", 2}, {"img_url", "https://dl.tovasi.test/pictures/banners/svip.png"}}})}}}});
        // The preload starts with the session, so the controllers are dropped to make it run again
        // with the new list.
        testutil::StartedControllers::instance().reset();
        // Set before the new session is made, because its limit starts counting there: 10 s times
        // 0.05 is 500 ms.
        Clock::setTimeScale(0.05);
        // Asked for again because the earlier pointer belonged to the session that was just
        // dropped.
        config = testutil::session()->config();
        QElapsedTimer t;
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(config->bannerReady(), 3000);
        // The timer starts slightly after the session's own limit, so 450 is checked and not the
        // full 500. A flag that did not wait for the picture would come much earlier.
        QVERIFY2(t.elapsed() >= 450, qPrintable(QString::number(t.elapsed())));
        // Shows that the picture was really asked for, so the delay above came from the silent
        // server.
        QTRY_VERIFY(mute.accepted > 0);

        // A picture at an http address is not fetched at all.
        MuteServer plain;
        service->patchSeed(Json{
            {"banners",
             {{"list", Json::array({Json{{"id", 1}, {"img_url", (plain.url("http") + "x.png").toStdString()}}})}}}});
        testutil::StartedControllers::instance().reset();
        config = testutil::session()->config();
        QTRY_VERIFY_WITH_TIMEOUT(config->bannerReady(), 3000);
        // The flag came up without one connection to the server, so the address was passed over
        // and not tried and dropped.
        QCOMPARE(plain.accepted, 0);

        // An empty list clears the flag at once.
        Clock::setTimeScale(1);
        // The clock is back at normal scale here, so a flag that waited for the limit would still
        // be up when it is checked.
        service->patchSeed(Json{{"banners", {{"list", Json::array()}}}});
        testutil::await(config->requestBanner());
        QVERIFY(!config->bannerReady());
        QCOMPARE(config->banners()->count(), 0);
    }

    // A closed banner stays closed through refreshes until the service
    // sends a different one.
    void closedBannerStaysClosed()
    {
        auto *config = testutil::session()->config();
        QTRY_VERIFY(config->bannerReady());
        config->closeBanner();
        QVERIFY(!config->bannerReady());
        testutil::await(config->requestBanner());
        QVERIFY(!config->bannerReady());
        // Closing hides the banner but leaves its list alone; the flag alone decides whether it
        // shows.
        QCOMPARE(config->banners()->count(), 2);
        // A different id is enough to count as a new banner, so the closed state no longer
        // applies.
        service->patchSeed(Json{
            {"banners",
             {{"list",
               Json::array({Json{{"id", 9}, {"img_url", "https://dl.tovasi.test/pictures/banners/svip.png"}}})}}}});
        testutil::await(config->requestBanner());
        // Checked without waiting: the flag has to be up by the time the request's task ends.
        QVERIFY(config->bannerReady());
        // The new one closes the same way.
        config->closeBanner();
        testutil::await(config->requestBanner());
        QVERIFY(!config->bannerReady());
    }

    // The default endpoint is blocked at start: the start-up requests fail.
    // Once the hub finds the address mapping, each is sent once more and the
    // home screen's contents fill in; a later find sends none of them again.
    void startupRequestsComeBackAfterAFind()
    {
        HostHub *hub = AppUtils::hostHub();
        // The hub keeps its endpoint between tests, so the default is set explicitly to make the
        // requests go to the blocked name.
        hub->applyAvailable(hub->options().defaultHost);
        devservice::Fault blocked;
        blocked.drop = true;
        // The fault stays in force until the end but is limited to this host name, so requests get
        // through as soon as the hub moves to another endpoint.
        blocked.host = "api.tovasi.test";
        service->setFault("*", blocked);
        // Each start-up request: its path and, for the banner, its type.
        const std::vector<std::pair<std::string, std::string>> requests = {
            {"/api/app/v3/common/config_info", ""},  {"/api/app/v3/common/broadcast/last", ""},
            {"/api/app/v3/common/marquee_info", ""}, {"/api/app/v3/common/marquee_info", "0"},
            {"/api/app/v3/common/version", "2"},     {"/api/app/v3/common/route_allot", ""}};
        // Counts the sends of one request by path and type together, because the banner and the
        // text marquees share a path. A request without the parameter reads as type "", so those
        // two are told apart as "0" and "".
        const auto sends = [this](const std::pair<std::string, std::string> &request) {
            int n = 0;
            for (const auto &r : service->requests()) {
                const std::string type = r.params.value("type", std::string());
                n += r.path == request.first && type == request.second;
            }
            return n;
        };
        auto *config = testutil::session()->config();
        // The route list is not part of the session's start-up requests, so it is started by hand
        // to bring the number waiting to six.
        async::detach(RouteUtils::updateRouteAllot());
        // Waits until the failures are in and queued; a search started earlier would not find them
        // all waiting.
        QTRY_COMPARE(EndpointRetry::instance().pendingCount(), int(requests.size()));
        for (const auto &request : requests)
            QVERIFY2(sends(request) == 1, request.first.c_str());
        // With the endpoint blocked nothing may have filled in yet, or the checks after the find
        // would prove nothing.
        QVERIFY(!config->hasConfig());
        QCOMPARE(config->textMarquees()->count(), 0);

        const quint64 findsBefore = hub->findCount();
        QVERIFY(testutil::await(hub->checkOrFind()));
        // One search has to be enough for the whole queue, not one for each waiting request.
        QCOMPARE(hub->findCount(), findsBefore + 1);
        QVERIFY(!(hub->current() == hub->options().defaultHost));
        QTRY_VERIFY(config->hasConfig());
        QTRY_COMPARE(config->textMarquees()->count(), 2);
        QTRY_VERIFY(config->bannerReady());
        QTRY_VERIFY(config->latestNoticeId() > 0);
        QTRY_COMPARE(config->latestVersionCode(), 1);
        QTRY_VERIFY(StorageUtils::getRouteAllot().has_value());
        // The failed send and its repeat make two, for each of the six.
        for (const auto &request : requests)
            QTRY_VERIFY2(sends(request) == 2, request.first.c_str());
        QCOMPARE(EndpointRetry::instance().pendingCount(), 0);

        // Blocked again: the refresh fails, and the next find sends nothing
        // a third time.
        hub->applyAvailable(hub->options().defaultHost);
        // Sends the four requests that refreshed() picks out below; the version and the route list
        // are not asked for again.
        config->load();
        const auto refreshed = [&](const std::pair<std::string, std::string> &request) {
            return request.first.find("route_allot") == std::string::npos &&
                   request.first.find("version") == std::string::npos;
        };
        for (const auto &request : requests) {
            if (refreshed(request))
                QTRY_VERIFY2(sends(request) == 3, request.first.c_str());
        }
        // Gives a wrongly queued failure time to show up before the queue is checked.
        QTest::qWait(300);
        QCOMPARE(EndpointRetry::instance().pendingCount(), 0);
        QVERIFY(testutil::await(hub->checkOrFind()));
        QTest::qWait(300);
        // The four refreshed requests stand at 2 + 1 = 3 and the other two still at 2. A resend
        // after the second find would raise one of these numbers.
        for (const auto &request : requests)
            QVERIFY2(sends(request) == (refreshed(request) ? 3 : 2), request.first.c_str());

        service->clearFaults();
        // The hub is shared and init() does not reset it, so the endpoint found here must not stay
        // for the next test.
        hub->applyAvailable(hub->options().defaultHost);
    }

    // What queues a resend and what sends it, over the kind of failure, a
    // find while the request ran, whether the next search finds anything and
    // the owner's life.
    void endpointRetryCases_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("findWhileRunning");
        QTest::addColumn<bool>("searchFinds");
        QTest::addColumn<bool>("ownerGone");
        QTest::addColumn<int>("resends");       // after that search
        QTest::addColumn<int>("resendsInAll");  // after one more search that finds
        const auto t = [](HttpErrorType type) { return int(type); };
        QTest::newRow("refused, then a find") << t(HttpErrorType::connectionError) << false << true << false << 1 << 1;
        // Here the find comes before the failure is reported, so the resend goes out without
        // waiting for a further search. The searchFinds value has no effect in this row.
        QTest::newRow("a find while it ran: at once")
            << t(HttpErrorType::connectionTimeout) << true << false << false << 1 << 1;
        QTest::newRow("a stranger's certificate")
            << t(HttpErrorType::badCertificate) << false << true << false << 1 << 1;
        // An answer from the service means that the endpoint works, so another endpoint would not
        // help and nothing is queued.
        QTest::newRow("the service answered") << t(HttpErrorType::badResponse) << false << true << false << 0 << 0;
        QTest::newRow("cancelled") << t(HttpErrorType::cancel) << false << true << false << 0 << 0;
        // The failed search leaves the entry in the queue: 0 resends after it, then 1 once the
        // following search finds something.
        QTest::newRow("the search finds nothing: waits")
            << t(HttpErrorType::connectionError) << false << false << false << 0 << 1;
        QTest::newRow("its owner closed") << t(HttpErrorType::connectionError) << false << true << true << 0 << 0;
    }

    void endpointRetryCases()
    {
        QFETCH(int, failure);
        QFETCH(bool, findWhileRunning);
        QFETCH(bool, searchFinds);
        QFETCH(bool, ownerGone);
        QFETCH(int, resends);
        QFETCH(int, resendsInAll);
        HostHub *hub = AppUtils::hostHub();
        EndpointRetry &retry = EndpointRetry::instance();
        // The stored endpoint is a dead mapping: the next check searches.
        const Host dead{QStringLiteral("https://api.tovasi.test"), QStringLiteral("127.0.0.1"), 1, HostMode::resolve};
        // Runs one search and returns whether it found an endpoint. With finds false, the emulator
        // drops everything for its duration.
        const auto search = [&](bool finds) {
            // Applied again for each search, because an earlier one may have left a working
            // endpoint that would need no search.
            hub->applyAvailable(dead);
            devservice::Fault all;
            all.drop = true;
            if (!finds)
                service->setFault("*", all);
            const bool found = testutil::await(hub->checkOrFind());
            // Lifted as soon as the search is over, so a later one in the same row meets a working
            // service.
            service->clearFaults();
            return found;
        };
        auto owner = std::make_unique<QObject>();
        int sent = 0;
        // Taken before the request would have run. Comparing it with the state at failure tells
        // whether a find happened in between, which is what the second row depends on.
        const quint64 ticket = retry.ticket();
        if (findWhileRunning)
            QVERIFY(search(true));
        // No request is really sent: the failure is handed in directly, and the callback just
        // counts how often a resend would go out.
        retry.failed(HttpError(HttpErrorType(failure), QStringLiteral("failed"), RequestOptions{}), ticket,
                     QStringLiteral("probe"), owner.get(), [&sent] { ++sent; });
        // The owner goes after the failure is queued and before the search, so the entry has to be
        // dropped with it instead of calling back.
        if (ownerGone)
            owner.reset();
        if (!findWhileRunning)
            QCOMPARE(search(searchFinds), searchFinds);
        QCOMPARE(sent, resends);
        // Never twice: another find sends what still waited, and nothing more.
        QVERIFY(search(true));
        QCOMPARE(sent, resendsInAll);
        // Whatever the row did, sent, refused or lost its owner, no entry may stay behind for the
        // next row in this shared object.
        QCOMPARE(retry.pendingCount(), 0);
        hub->applyAvailable(hub->options().defaultHost);
    }

    void badAnswersKeepPreviousValues()
    {
        auto *config = testutil::session()->config();
        QTRY_VERIFY(config->hasConfig());
        QTRY_COMPARE(config->textMarquees()->count(), 2);
        // A copy and not the pointer, since comparing the controller's object with itself would
        // always succeed.
        const ConfigInfo before = *config->configInfo();
        // A configuration with a value of the wrong type, marquees that are not objects.
        service->patchSeed(Json{{"config", {{"faq_url", 7}}}, {"marquees", {{"list", Json::array({"text"})}}}});
        testutil::await(config->requestConfig());
        testutil::await(config->requestTextMarquees());
        // The whole configuration is compared: one field of the wrong type makes the answer as a
        // whole be refused, not just that field.
        QCOMPARE(*config->configInfo(), before);
        QCOMPARE(config->textMarquees()->count(), 2);
    }

    void marqueeModel()
    {
        MarqueeListModel model;
        // Attached before the first change, so it also checks the signals of the resets below for
        // consistency and fails the test on a broken one.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy count(&model, &ListModelBase::countChanged);
        const Marquees m =
            Marquees::fromJson(Json::parse(R"({"list":[{"id":1,"value":"一"},{"id":2,"img_url":"u","skip_type":3}]})"));
        model.setItems(m.list);
        QCOMPARE(model.rowCount(), 2);
        // Two rows arriving together give one signal, because the list is replaced as a whole.
        QCOMPARE(count.count(), 1);
        const QHash<int, QByteArray> roles = model.roleNames();
        // Roles are looked up by their name, the way views use them, so the test does not depend
        // on their numbers.
        QCOMPARE(model.data(model.index(0), roles.key("value")).toString(), QStringLiteral("一"));
        QCOMPARE(model.data(model.index(1), roles.key("skipType")).toLongLong(), 3);
        // The first entry has no skip_type, and a missing one reads as 1.
        QCOMPARE(model.data(model.index(0), roles.key("skipType")).toLongLong(), 1);
        model.setItems({});
        QCOMPARE(model.rowCount(), 0);
        QSignalSpy status(&model, &ListModelBase::statusChanged);
        // Replacing the rows does not end the loading state, not even with an empty list;
        // setLoaded() decides that from the rows present.
        QCOMPARE(model.status(), ListModelBase::Loading);
        model.setLoaded();
        QCOMPARE(model.status(), ListModelBase::Empty);
        model.setItems(m.list);
        model.setLoaded();
        QCOMPARE(model.status(), ListModelBase::Content);
        // The status is Content already, so this changes nothing. The count of 2 below stands for
        // Empty and Content.
        model.setStatus(ListModelBase::Content);
        QCOMPARE(status.count(), 2);
        // Written back with its six keys in order.
        QCOMPARE(QString::fromStdString(m.list[1].toJson().dump()),
                 QStringLiteral(R"({"id":2,"value":"","img_url":"u","link_url":"","title":"","skip_type":3})"));
    }

    void expireTimeText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Zero and negative times mean that there is no date to show, so the text is empty and not
        // a day in 1970.
        QTest::newRow("zero") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-5) << "";
        // The expected text is in UTC: 1741338300 lies 32700 s after midnight of 7 March 2025,
        // which is 9 h 5 min.
        QTest::newRow("morning") << qint64(1741338300) << "2025-03-07 09:05";
        // Too large for a signed 32-bit number, so a narrower type on the way would give a wrong
        // date. The seconds, 59 here, are cut off and not rounded up.
        QTest::newRow("year 2100") << qint64(4102444799) << "2099-12-31 23:59";
    }

    void expireTimeText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(UserController::formatExpireTime(seconds), text);
    }

    void expiryFlags()
    {
        const qint64 now = GlobalController::getCurrentTime();
        // One expiry lies an hour ahead and the other a second back, so the two flags must come
        // out differently; the empty phone makes the account count as not bound.
        StorageUtils::setUser(
            User::fromJson(Json{{"uid", 5}, {"expire_time", now + 3600}, {"vip_expire_time", now - 1}, {"phone", ""}}));
        // Built directly and not taken from the session, so the flags change just when
        // loadUserData() is called.
        UserController users;
        users.loadUserData();
        QVERIFY(!users.isExpired());
        QVERIFY(users.isVipExpired());
        QVERIFY(!users.isBound());
        // Puts the clock exactly on the expiry: now + 3600 against now + 3600. The comparison is
        // strict, so the account is still valid.
        Clock::shift(std::chrono::seconds(3600));
        users.loadUserData();
        QVERIFY(!users.isExpired());  // the present second is not past
    }

    // What opens, and what the user is told when nothing can: a web address
    // no browser took is put on the clipboard.
    void launchMyUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browser");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("said");
        // An address without a scheme gets https, and the space is percent-encoded.
        QTest::newRow("no scheme") << "www.tovasi.test/a b" << true << "https://www.tovasi.test/a%20b"
                                   << "";
        QTest::newRow("http kept") << "http://www.tovasi.test/x" << true << "http://www.tovasi.test/x"
                                   << "";
        // Dot segments are resolved before the address is handed on, so /x/../y arrives as /y.
        QTest::newRow("https kept") << "https://www.tovasi.test/x/../y" << true << "https://www.tovasi.test/y"
                                    << "";
        QTest::newRow("other scheme refused") << "httpx://www.tovasi.test" << true << ""
                                              << "链接无效，无法打开";
        // The scheme is accepted but the address has no host, so it is refused with the same
        // message as a foreign scheme.
        QTest::newRow("no host refused") << "http:/../../etc/passwd" << true << ""
                                         << "链接无效，无法打开";
        QTest::newRow("no browser") << "https://www.tovasi.test/x/../y" << false << ""
                                    << "无法打开浏览器，链接已复制到剪贴板：https://www.tovasi.test/y";
    }

    void launchMyUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, browser);
        // This local hides the member of the same name, which is why the member is reached through
        // this-> below.
        QFETCH(QString, opened);
        QFETCH(QString, said);
        if (!browser)
            this->browser.reset();
        // Runs on an early return from a failed check too, so the next row has a browser again.
        auto restore = qScopeGuard([this] { openBrowser(); });
        // A known text, so that it can be told whether the call wrote to the clipboard. It must
        // survive in the rows that have a browser, the refused addresses included.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const bool ok = AppUtils::launchMyUrl(url);
        QCOMPARE(ok, !opened.isEmpty());
        QCOMPARE(this->opened.isEmpty() ? QString() : this->opened.first().toString(QUrl::FullyEncoded), opened);
        QCOMPARE(toast(), said);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 browser ? QStringLiteral("before") : QStringLiteral("https://www.tovasi.test/y"));
    }

    void pageStack()
    {
        AppNavigator &nav = AppNavigator::instance();
        QVERIFY(nav.replaceRoot(AppPages::kDashboard));
        auto *d = nav.find<DeskDashboardController>();
        QVERIFY(d);
        const QUrl plain = DeskDashboardController::placeholderView();
        // Pages without a controller are allowed, so the first part tests the stack alone.
        nav.pushPage(QStringLiteral("a"), QStringLiteral("A"), plain, nullptr);
        nav.pushPage(QStringLiteral("b"), QStringLiteral("B"), plain, nullptr);
        QCOMPARE(d->pageTitle(), QStringLiteral("B"));
        // While a page covers the tabs no navigation entry is selected; going back to the last tab
        // brings 0 again.
        QCOMPARE(d->selectedNav(), -1);
        d->goBack();
        QCOMPARE(d->pageTitle(), QStringLiteral("A"));
        d->goBack();
        d->goBack();  // empty: nothing
        QCOMPARE(d->pageCount(), 0);
        QCOMPARE(d->selectedNav(), 0);

        // Another tab closes the pages.
        nav.pushPage(QStringLiteral("a"), QStringLiteral("A"), plain, nullptr);
        nav.pushPage(QStringLiteral("b"), QStringLiteral("B"), plain, nullptr);
        d->setTab(DeskDashboardController::Account);
        QCOMPARE(d->pageCount(), 0);
        QCOMPARE(d->selectedNav(), int(DeskDashboardController::Account));
        QVERIFY(d->signOutVisible());

        // A page's controller lives exactly as long as its page; a second
        // push of the same class opens no second page.
        QPointer<Controller> first = new SlowPageController;
        // The page takes over the controller, so the test watches it through a QPointer and does
        // not delete it.
        QVERIFY(nav.pushPage(QStringLiteral("s"), QStringLiteral("S"), plain, first));
        QCOMPARE(d->pageController(), first.data());
        QPointer<Controller> second = new SlowPageController;
        // The refused controller is deleted before the call returns, so the caller does not have
        // to free it.
        QVERIFY(!nav.pushPage(QStringLiteral("s"), QStringLiteral("S2"), plain, second));
        QVERIFY(!second);
        QCOMPARE(d->pageCount(), 1);
        // Under another page, a second push brings it to the front with its
        // controller; the other page stays below it.
        nav.pushPage(QStringLiteral("c"), QStringLiteral("C"), plain, nullptr);
        // The new controller may be passed without keeping a pointer, since a refused one is
        // deleted by the call. The pages, first S then C, now stand as C then S.
        QVERIFY(!nav.pushPage(QStringLiteral("s"), QStringLiteral("S"), plain, new SlowPageController));
        QCOMPARE(d->pageCount(), 2);
        QCOMPARE(d->pageTitle(), QStringLiteral("S"));
        QCOMPARE(d->pageController(), first.data());
        d->goBack();
        QCOMPARE(d->pageTitle(), QStringLiteral("C"));
        // The popped controller can no longer be found at once, but its deletion may come later,
        // so that is waited for below.
        QVERIFY(!nav.find<SlowPageController>());
        QTRY_VERIFY(!first);
        d->goBack();
        QCOMPARE(d->pageCount(), 0);
    }

    void poppedPageRequestNeverLands()
    {
        AppNavigator &nav = AppNavigator::instance();
        QVERIFY(nav.replaceRoot(AppPages::kDashboard));
        const QUrl plain = DeskDashboardController::placeholderView();
        devservice::Fault slow;
        slow.delayMs = 300;
        service->setFault("/api/app/v3/common/config_info", slow);
        // The counter is static and would otherwise carry over what an earlier fetch added.
        g_landed = 0;
        auto *page = new SlowPageController;
        QVERIFY(nav.pushPage(QStringLiteral("slow"), QStringLiteral("慢"), plain, page));
        QPointer<SlowPageController> watch(page);
        // Started without being awaited, because the page has to be popped while the request is
        // still under way.
        async::detach(page->fetch());
        // Lets the request go out first; at 50 ms the answer, due after 300 ms, is still far off.
        QTest::qWait(50);
        nav.back();
        QTRY_VERIFY(!watch);
        // Outlasts the delayed answer, so a write to the deleted controller or a count would have
        // happened by now.
        QTest::qWait(700);
        QCOMPARE(g_landed, 0);

        // The same request on a page that stays does land.
        auto *kept = new SlowPageController;
        QVERIFY(nav.pushPage(QStringLiteral("slow"), QStringLiteral("慢"), plain, kept));
        // The counterpart to the first half: without it, a fetch that never finished for another
        // reason would pass as well. The delay still applies here.
        testutil::await(kept->fetch());
        QCOMPARE(g_landed, 1);
        QCOMPARE(kept->error, QString());
        QCOMPARE(kept->result, 200);
        nav.back();
    }

    void topBarFollowsTheConfiguration()
    {
        signIn("13800000001");
        AppNavigator::instance().replaceRoot(AppPages::kDashboard);
        auto *d = testutil::StartedControllers::instance().find<DeskDashboardController>();
        auto *config = testutil::session()->config();
        QTRY_VERIFY(config->hasConfig());
        // Removes the address from the configuration, so that the button's later appearance is a
        // change.
        service->patchSeed(Json{{"config", {{"website_nav_url", nullptr}}}});
        testutil::await(config->requestConfig());
        QVERIFY(!d->websiteNavVisible());
        // Set up after the first refresh, so it hears just the one that brings the addresses.
        QSignalSpy changed(d, &DeskDashboardController::configValuesChanged);
        service->patchSeed(
            Json{{"config",
                  {{"website_nav_url", "https://www.tovasi.test/nav"}, {"faq_url", "https://www.tovasi.test/faq"}}}});
        testutil::await(config->requestConfig());
        QVERIFY(d->websiteNavVisible());
        QVERIFY(changed.count() > 0);

        // With a FAQ address the button opens it instead of pushing a page.
        d->openFaq();
        QCOMPARE(d->pageCount(), 0);
        // value() gives an empty address when nothing was opened, so a missing entry fails the
        // comparison instead of stopping the program.
        QCOMPARE(opened.value(0).toString(), QStringLiteral("https://www.tovasi.test/faq"));
        d->openWebsiteNav();
        QCOMPARE(opened.value(1).toString(), QStringLiteral("https://www.tovasi.test/nav"));
        service->patchSeed(Json{{"config", {{"website_nav_url", nullptr}, {"faq_url", nullptr}}}});
        testutil::await(config->requestConfig());
        QVERIFY(!d->websiteNavVisible());
        // With no address set, the same call falls back to pushing the built-in page, which the
        // title shows.
        d->openFaq();
        QCOMPARE(d->pageTitle(), QStringLiteral("常见问题"));

        // Without a ConfigController: no badges, no website button, FAQ as a page.
        AppNavigator::instance().resetForTests();
        QVERIFY(!d->websiteNavVisible());
        QVERIFY(!d->noticeBadge());
    }

    void uploadFile()
    {
        signIn("13800000001");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png bytes");
        // Closed first so that the bytes are on disk when the upload reads the file.
        f.close();
        const auto assigned = testutil::await(GlobalController::uploadFile(path));
        QVERIFY(assigned && !assigned->isEmpty());
        // The upload works on a copy named "temp_" plus the file's name. The copy has to be gone
        // afterwards while the user's own file stays.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("temp_shot.png"))));
        QVERIFY(QFile::exists(path));
        QCOMPARE(QString::fromStdString(service->requests().back().files.at(0).second),
                 QStringLiteral("temp_shot.png"));

        service->clearRequests();
        // A file that is not there gives an empty result and sends no request.
        QVERIFY(!testutil::await(GlobalController::uploadFile(dir.filePath(QStringLiteral("missing.png")))));
        QCOMPARE(int(service->requests().size()), 0);
    }

    void whitelist()
    {
        QVERIFY(!GlobalController::isUserWhitelisted());
        // The list may mix numbers and texts. Setting it is not enough by itself: with nobody
        // signed in the answer is still no.
        StorageUtils::setConfigInfo(ConfigInfo::fromJson(Json{{"log_white_list", Json::array({10001, "7"})}}));
        QVERIFY(!GlobalController::isUserWhitelisted());
        signIn("13800000001");
        // The user signed in above has uid 10001, which is the first entry of the list.
        QVERIFY(GlobalController::isUserWhitelisted());
    }
};

// The moc include below is needed because classes with Q_OBJECT are declared in this source file
// and not in a header.
VYR_TEST_MAIN(TstAppState)
#include "tst_app_state.moc"
