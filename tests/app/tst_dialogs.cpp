// The update dialog and the activity dialog in the real window, offscreen,
// against the service emulator.

#include "common/current_context.h"
#include "common/await.h"
#include "common/opened_links.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/test_main.h"
#include "common/view_test.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/controller/config_controller.h"
#include "common/started_controllers.h"
#include "core/stores/storage_utils.h"
#include "core/overlays/overlay_services.h"
#include "core/overlays/show_utils.h"
#include "core/shell/tray_utils.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "startup/app_startup.h"

#include <QBuffer>
#include <QQmlApplicationEngine>
#include "core/shell/tray_icon.h"

using Json = nlohmann::ordered_json;

class TstDialogs : public ViewTest {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;
    std::unique_ptr<QQmlApplicationEngine> engine;
    ConfigController *config = nullptr;
    QStringList opened;
    std::unique_ptr<testutil::OpenedLinks> links;
    QStringList toasts;

    // A click beside any dialog card.
    void clickVeil() { QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, window->height() - 20)); }

    void setActivity(const Json &activity)
    {
        ConfigInfo info;
        info.activity_info = ActivityInfo::fromJson(activity);
        StorageUtils::setConfigInfo(info);
    }
    // Starts the activity dialog (it runs until the dialog closes).
    void triggerActivity() { async::detach(ShowUtils::showActivityImageDialog()); }

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        Clock::setTimeScale(0.2);
        engine = std::make_unique<QQmlApplicationEngine>();
        AppStartup::prepareEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/Vyr/qml/Main.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        WindowService::instance().attach(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppNavigator::instance().replaceRoot(AppPages::kLogin);
        QTRY_VERIFY(shown("deskLoginView"));
        config = testutil::session()->config();
        if (!config)
            config = testutil::session()->config();
        links = std::make_unique<testutil::OpenedLinks>([this](const QUrl &url) { opened << url.toString(); });
        connect(&ToastService::instance(), &ToastService::changed, this, [this] {
            if (ToastService::instance().shown())
                toasts << ToastService::instance().text();
        });
    }

    void init()
    {
        Clock::resetShift();
        ShowUtils::closeAllForTests();
        ToastService::instance().hide();
        QTRY_VERIFY(!shown("versionDialog") && !shown("activityDialog"));
        StorageUtils::clear();
        opened.clear();
        toasts.clear();
    }

    // "state" 0 is optional: cross, "暂不更新", a click beside closes; any
    // other state, or none, is forced: only "立即更新", and it stays open.
    void versionDialogForms_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("url");
        // Plain literals: moc misreads "//" in raw ones.
        // NOLINTBEGIN(modernize-raw-string-literal)
        QTest::newRow("optional") << QByteArray(
                                         "{\"vercode\":5,\"state\":0,\"log\":\"1. 新增SVIP伦敦节点\\n2. "
                                         "修复若干问题\",\"app_url\":\"https://www.tovasi.test/download/windows\"}")
                                  << false << "https://www.tovasi.test/download/windows";
        QTest::newRow("forced") << QByteArray("{\"vercode\":5,\"state\":1,\"log\":\"必须更新\",\"app_url\":\"https://"
                                              "www.tovasi.test/download/windows\"}")
                                << true << "https://www.tovasi.test/download/windows";
        QTest::newRow("plain http address")
            << QByteArray(
                   "{\"vercode\":5,\"state\":0,\"log\":\"x\",\"app_url\":\"http://www.tovasi.test/download/windows\"}")
            << false << "https://www.tovasi.test";
        QTest::newRow("no state, no notes, no address")
            << QByteArray("{\"vercode\":5,\"state\":null,\"log\":\"\",\"app_url\":null}") << true
            << "https://www.tovasi.test";
        // NOLINTEND(modernize-raw-string-literal)
    }
    void versionDialogForms()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, forced);
        QFETCH(QString, url);
        const Json patch = Json::parse(version.toStdString());
        service->patchSeed(Json{{"version", patch}});
        testutil::await(config->requestVersion());
        QTRY_VERIFY(shown("versionDialog"));
        QVERIFY(config->showVersionBadge());
        QCOMPARE(bool(shown("dialogClose")), !forced);
        QCOMPARE(bool(shown("versionLater")), !forced);
        QCOMPARE(bool(shown("versionNotes")), !patch["log"].get<std::string>().empty());
        if (qstrcmp(QTest::currentDataTag(), "optional") == 0)
            shot("update-optional.png");
        else if (qstrcmp(QTest::currentDataTag(), "forced") == 0)
            shot("update-forced.png");

        clickVeil();
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(100);
        QCOMPARE(bool(shown("versionDialog")), forced);
        if (!forced) {
            testutil::await(config->requestVersion());
            QTRY_VERIFY(shown("versionDialog"));
        }
        clickShown("versionUpdate");
        QCOMPARE(opened, QStringList{url});
        QTest::qWait(100);
        QCOMPARE(bool(shown("versionDialog")), forced);  // a forced dialog survives it
        if (!forced) {
            testutil::await(config->requestVersion());
            clickShown("versionLater");
            QTRY_VERIFY(!shown("versionDialog"));
        }
        service->patchSeed(Json{{"version", {{"vercode", 1}, {"state", 0}, {"log", ""}, {"app_url", ""}}}});
    }

    // The same build: no dialog, and the toast when the user asked.
    void upToDateOrBadAnswer()
    {
        service->patchSeed(Json{{"version", {{"vercode", 1}}}});
        testutil::await(config->requestVersion(true));
        QCOMPARE(toasts, QStringList{QStringLiteral("当前已是最新版本")});
        QVERIFY(!DialogService::instance().versionDialog());

        service->patchSeed(Json{{"version", {{"vercode", "9"}}}});
        LogCapture log;
        testutil::await(config->requestVersion());
        QCOMPARE(log.count(QStringLiteral("ConfigController.requestVersion error: ")), 1);
        QVERIFY(!DialogService::instance().versionDialog());
        service->patchSeed(Json{{"version", {{"vercode", 1}}}});
    }

    // A second check while the dialog is open replaces it after the pause.
    void secondCheckReplacesTheDialog()
    {
        VersionCheck check = VersionCheck::fromJson(Json{{"vercode", 5}, {"state", 0}});
        testutil::await(ShowUtils::showVersionDialog(check));
        const QString first = DialogService::instance().versionDialog()->key();
        async::detach(ShowUtils::showVersionDialog(check));
        QVERIFY(!DialogService::instance().versionDialog());  // closed first, for the pause
        QTRY_VERIFY(DialogService::instance().versionDialog());
        QVERIFY(DialogService::instance().versionDialog()->key() != first);
        QTRY_VERIFY(shown("versionDialog"));

        // A check during the pause shows at once; once dismissed, the
        // paused one does not bring an older dialog back.
        async::detach(ShowUtils::showVersionDialog(check));
        async::detach(ShowUtils::showVersionDialog(check));
        QVERIFY(DialogService::instance().versionDialog());
        DialogService::instance().versionDialog()->later();
        QTest::qWait(3 * Clock::scaledMs(Durations::versionDialogReplace));
        QVERIFY(!DialogService::instance().versionDialog());
    }

    // At most once per window of hours: 4 when absent, every trigger with 0;
    // never a second while one is open; the picture's link opens on a click.
    void activityHoursRule()
    {
        using namespace std::chrono;
        setActivity(Json{{"image_url", "https://dl.tovasi.test/pictures/activity/spring.png"},
                         {"link_url", "https://www.tovasi.test/activity/spring"}});
        triggerActivity();
        QTRY_VERIFY(shown("activityDialog"));
        const qint64 shownAt = *StorageUtils::getActivityDialogLastShowTime();
        QVERIFY(qAbs(shownAt - Clock::nowMs()) < 10000);
        QTRY_COMPARE(shown("activityPicture")->property("status").toInt(), 1);  // Image.Ready
        QCOMPARE(int(shown("activityDialog")->width()), 320);
        shot("activity.png");
        clickVeil();  // not dismissed by a click beside it
        Clock::shift(hours(5));
        triggerActivity();  // the focus trigger while it is open
        QTest::qWait(200);
        QCOMPARE(window->findChildren<QQuickItem *>(QStringLiteral("activityDialog")).size(), 1);
        QCOMPARE(*StorageUtils::getActivityDialogLastShowTime(), shownAt);
        clickShown("activityPicture");
        QCOMPARE(opened, QStringList{QStringLiteral("https://www.tovasi.test/activity/spring")});
        QTRY_VERIFY(!shown("activityDialog"));
        QTRY_VERIFY(!ShowUtils::_activityDialogShowing);

        // 4 hours when absent.
        Clock::resetShift();
        StorageUtils::setActivityDialogLastShowTime(Clock::nowMs() + 1000);  // a second ahead: time runs on
        Clock::shift(hours(4));
        triggerActivity();
        QTest::qWait(200);
        QVERIFY(!shown("activityDialog"));
        Clock::shift(milliseconds(1005));
        triggerActivity();
        QTRY_VERIFY(shown("activityDialog"));
        QTest::keyClick(window, Qt::Key_Escape);  // Esc closes it like its cross
        QTRY_VERIFY(!ShowUtils::_activityDialogShowing);
        QVERIFY(shown("closingGuard"));  // a second click meets a veil, not the screen
        QTRY_VERIFY(!shown("closingGuard"));

        // 0: every trigger at least 1 ms after the last.
        setActivity(Json{{"image_url", "https://dl.tovasi.test/pictures/activity/spring.png"}, {"expire_time", 0}});
        Clock::shift(milliseconds(1));
        triggerActivity();
        QTRY_VERIFY(shown("activityDialog"));
        clickShown("activityPicture");  // no link: nothing happens
        QTest::qWait(100);
        QVERIFY(shown("activityDialog"));
        clickShown("activityClose");
        QTRY_VERIFY(!ShowUtils::_activityDialogShowing);
        Clock::shift(milliseconds(1));
        triggerActivity();
        QTRY_VERIFY(shown("activityDialog"));
    }

    // The dashboard shows the picture 2 s after it starts, and again on a
    // window focus once the hours have passed.
    void dashboardStartsTheActivityDialog()
    {
        service->patchSeed(Json{{"config", {{"activity_info", {{"expire_time", 0}}}}}});
        setActivity(Json{{"image_url", "https://dl.tovasi.test/pictures/activity/spring.png"}, {"expire_time", 0}});
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
        AppNavigator::instance().replaceRoot(AppPages::kDashboard);
        QTRY_VERIFY(shown("deskDashboardView"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("activityDialog"), 5000);
        clickShown("activityClose");
        QTRY_VERIFY(!ShowUtils::_activityDialogShowing);
        Clock::shift(std::chrono::milliseconds(1));
        emit WindowService::instance().focusGained();
        QTRY_VERIFY(shown("activityDialog"));
        clickShown("activityClose");
        QTRY_VERIFY(!ShowUtils::_activityDialogShowing);
        service->patchSeed(Json{{"config", {{"activity_info", {{"expire_time", 4}}}}}});
        AppNavigator::instance().replaceRoot(AppPages::kLogin);
        QTRY_VERIFY(shown("deskLoginView"));
    }

    // Close to tray with no notification area minimises instead of hiding.
    void closeToTrayWithoutTrayArea()
    {
        WindowService &windows = WindowService::instance();
        windows.setPreventClose(true);
        QVERIFY(!TrayIcon::isAvailable());  // offscreen
        StorageUtils::setCloseToTray(true);
        testutil::await(TrayUtils::instance().onWindowClose());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowState(), Qt::WindowMinimized);
        window->showNormal();
        windows.setPreventClose(false);
    }

    // A picture that answers 404 never opens the dialog and stores nothing;
    // one that is not a picture shows an empty area and closes itself.
    // Whatever its own size, the picture is held at the dialog's size: the
    // dialog's width and at most its highest (a 1x3000 picture once took 4.9 GB).
    void activityPictureSize_data()
    {
        QTest::addColumn<QSize>("own");
        QTest::addColumn<int>("height");
        QTest::newRow("ordinary") << QSize(640, 840) << 420;
        QTest::newRow("wide") << QSize(3000, 30) << 3;
        QTest::newRow("one pixel wide, 3000 high") << QSize(1, 3000) << ActivityDialog::kMaxHeight;
        QTest::newRow("tall and wide") << QSize(4000, 20000) << ActivityDialog::kMaxHeight;
    }
    void activityPictureSize()
    {
        QFETCH(QSize, own);
        QFETCH(int, height);
        QImage image(own, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer out(&png);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&out, "PNG"));
        ActivityDialog dialog(png, QString());
        QVERIFY(!dialog.pictureFailed());
        QCOMPARE(dialog.pictureHeight(), height);
        const int scale = ActivityDialog::pixelScale();
        QCOMPARE(scale, 1);  // offscreen
        QCOMPARE(dialog.picture().width(), scale * ActivityDialog::kWidth);
        QCOMPARE(dialog.picture().devicePixelRatio(), qreal(scale));
        QVERIFY(dialog.picture().sizeInBytes() <=
                qsizetype(scale * ActivityDialog::kWidth) * scale * ActivityDialog::kMaxHeight * 4);
        // Rounded corners (a picture 3 pixels high keeps a trace of the
        // edge in its corner pixel), the picture drawn in the middle row.
        const QImage picture = dialog.picture();
        QVERIFY(qAlpha(picture.pixel(0, 0)) < 32);
        QVERIFY(qAlpha(picture.pixel(picture.width() - 1, picture.height() - 1)) < 32);
        bool red = false;
        for (int x = 0; x < picture.width(); ++x)
            red = red || picture.pixel(x, picture.height() / 2) == qRgb(255, 0, 0);
        QVERIFY(red);
    }

    void activityPictureFailures()
    {
        // An interval in hours too large for milliseconds means "not again", not a wrapped negative.
        setActivity(Json{{"image_url", "https://dl.tovasi.test/pictures/activity/spring.png"},
                         {"expire_time", 4000000000000000LL}});
        const qint64 shownBefore = Clock::nowMs() - 1000;
        StorageUtils::setActivityDialogLastShowTime(shownBefore);
        triggerActivity();
        QVERIFY(!ShowUtils::_activityDialogShowing);  // set at once when the interval has passed
        QTest::qWait(300);
        QVERIFY(!shown("activityDialog"));
        QCOMPARE(*StorageUtils::getActivityDialogLastShowTime(), shownBefore);
        StorageUtils::clear();

        setActivity(Json{{"image_url", "http://dl.tovasi.test/pictures/activity/spring.png"}});  // not https
        testutil::await(ShowUtils::showActivityImageDialog());
        QVERIFY(!StorageUtils::getActivityDialogLastShowTime());
        QVERIFY(!ShowUtils::_activityDialogShowing);

        setActivity(Json{{"image_url", "https://dl.tovasi.test/pictures/activity/missing.png"}});
        testutil::await(ShowUtils::showActivityImageDialog());
        QVERIFY(!StorageUtils::getActivityDialogLastShowTime());
        QVERIFY(!DialogService::instance().activityDialog());
        QVERIFY(!ShowUtils::_activityDialogShowing);

        setActivity(Json{{"image_url", "https://dl.tovasi.test/applist/windows.json"}});
        testutil::await(ShowUtils::showActivityImageDialog());  // returns once it closed itself
        QVERIFY(StorageUtils::getActivityDialogLastShowTime());
        QVERIFY(!ShowUtils::_activityDialogShowing);
        QTRY_VERIFY(!shown("activityDialog"));
    }
};

VYR_TEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
