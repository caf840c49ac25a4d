// The real views offscreen, driven with mouse and key events against the
// service emulator: sign in through the sign-in screen, reach the dashboard,
// push and pop a page. With VYR_SCREENSHOT_DIR set, each state is saved as
// a picture. With VYR_TEST_LANGUAGE=en the same journey runs in English and
// every text shown is checked to have no Chinese left in it.

#include "common/current_context.h"
#include "common/await.h"
#include "common/dev_env.h"
#include "common/test_main.h"
#include "common/qr_check.h"
#include "common/view_test.h"

#include "async/clock.h"
#include "core/controller/config_controller.h"
#include "common/started_controllers.h"
#include "core/controller/user_controller.h"
#include "texts/interface_text.h"
#include "core/languages/language_store.h"
#include "core/stores/storage_utils.h"
#include "core/overlays/overlay_services.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"
#include "core/controller/tunnel_session.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"
#include "modules_desk/desk_order_confirm/controllers/desk_order_confirm_controller.h"
#include "modules_desk/desk_login/controllers/desk_login_controller.h"
#include "modules_desk/desk_my/controllers/desk_my_controller.h"
#include "tunnel_client/library_backend.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "startup/app_startup.h"

#include <QClipboard>
#include <QFile>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickWindow>

using Json = nlohmann::ordered_json;

class TstScreens : public ViewTest {
    Q_OBJECT
    std::unique_ptr<devservice::DevService> service;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QStringList qmlWarnings;

    // Where an item is drawn in the window.
    static QRectF sceneRect(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // The control with the keyboard: the named item it belongs to (a kit
    // part inside it takes the focus).
    QQuickItem *focused() const
    {
        QQuickItem *item = window->activeFocusItem();
        while (item && item->objectName().isEmpty() && item->parentItem())
            item = item->parentItem();
        return item;
    }

    // Tab until the named control (or the key area inside it) has the focus.
    bool tabTo(const char *name, int steps = 40)
    {
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            const QQuickItem *f = focused();
            if (f && (f->objectName() == QLatin1String(name) ||
                      (f->parentItem() && f->parentItem()->objectName() == QLatin1String(name))))
                return true;
        }
        return false;
    }

    // Every text shown is plain text: service texts never render as markup
    // (rich text only in the views that ask for it, which are TextEdits).
    // Every item drawn in the window, by the visual tree (items declared in
    // the window have it, not its content item, as their QObject parent).
    QList<QQuickItem *> drawnItems() const
    {
        QList<QQuickItem *> out;
        QList<QQuickItem *> todo{window->contentItem()};
        while (!todo.isEmpty()) {
            QQuickItem *item = todo.takeLast();
            out << item;
            todo += item->childItems();
        }
        return out;
    }

    void checkPlainTexts()
    {
        QStringList rich;
        for (QQuickItem *i : drawnItems()) {
            if (i->inherits("QQuickText") && i->isVisible() && i->property("textFormat").toInt() != 0)
                rich << i->property("text").toString();
        }
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QLatin1String(" | "))));
    }

    // The "购买" buttons of a strip on one line, and every corner tag's
    // label wholly inside its card.
    void checkCardsLineUp(std::initializer_list<const char *> names)
    {
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QList<qreal> buttonTops;
        for (const char *name : names) {
            QQuickItem *card = shown(name);
            QVERIFY2(card, name);
            const QRectF cardRect = sceneRect(card);
            for (QQuickItem *button : card->childItems())
                if (button->objectName().startsWith(QLatin1String("vipBuy")))
                    buttonTops << sceneRect(button).top();
            for (const char *tag : {"vipDiscountTag", "vipCouponTag"}) {
                QQuickItem *ribbon = visibleIn(card, QLatin1String(tag));
                if (!ribbon)
                    continue;
                QQuickItem *label = ribbon->childItems().first();
                const QRectF r(0, 0, label->implicitWidth(), label->implicitHeight());
                const QPointF offset((label->width() - r.width()) / 2, (label->height() - r.height()) / 2);
                for (const QPointF corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                    QVERIFY2(
                        cardRect.contains(label->mapToScene(corner + offset)),
                        qPrintable(QStringLiteral("%1 of %2 is cut").arg(QLatin1String(tag), QLatin1String(name))));
            }
        }
        QCOMPARE(buttonTops.size(), int(names.size()));
        for (qreal top : buttonTops)
            QCOMPARE(top, buttonTops.first());
    }

    // Every text the screen shows is drawn whole: no wider than its own box
    // unless it elides or wraps, inside the window, and inside each item
    // above it that clips (a scrolled list's rows excepted). Run for every
    // screenshot, at whatever scale the run has.
    void checkTextsFit(const char *screen)
    {
        QVERIFY(QQuickTest::qWaitForPolish(window));
        const QRectF windowRect(0, 0, window->width(), window->height());
        QStringList cut;
        int checked = 0;
        for (QQuickItem *item : drawnItems()) {
            if (!item->inherits("QQuickText") || !item->isVisible())
                continue;
            const QString text = item->property("text").toString();
            bool shown = !text.trimmed().isEmpty();
            bool scrolled = false;
            for (QQuickItem *p = item; p && shown; p = p->parentItem()) {
                shown = p->opacity() > 0.01;
                scrolled = scrolled || p->inherits("QQuickFlickable");
            }
            if (!shown)
                continue;
            ++checked;
            const bool free = item->property("elide").toInt() == 0 && item->property("wrapMode").toInt() == 0;
            if (free && item->property("contentWidth").toReal() > item->width() + 1)
                cut << text + QStringLiteral(" (wider than its box)");
            const QRectF drawn = item->mapRectToScene(item->boundingRect());
            if (scrolled)
                continue;  // a scroll area's rows may lie beyond its view
            if (!windowRect.adjusted(-1, -1, 1, 1).contains(drawn))
                cut << text + QStringLiteral(" (outside the window)");
            // Inside the nearest framed box around it (a card, an option, a field).
            for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
                QObject *border = p->inherits("QQuickRectangle") ? p->property("border").value<QObject *>() : nullptr;
                if (!border || border->property("width").toReal() <= 0)
                    continue;
                if (!sceneRect(p).adjusted(-1, -4, 1, 4).contains(drawn))
                    cut << text + QStringLiteral(" (outside its frame)");
                break;
            }
            for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
                if (!p->clip())
                    continue;
                // Wholly outside: paged out of view (a marquee's next line).
                // A line box may pass a clip by a little above and below (a
                // CJK face's leading); across, nothing.
                const QRectF box = sceneRect(p);
                if (box.intersects(drawn) && !box.adjusted(-1, -4, 1, 4).contains(drawn)) {
                    cut << text + QStringLiteral(" (cut by %1: %2,%3 %4x%5 in %6,%7 %8x%9)")
                                      .arg(QString::fromLatin1(p->metaObject()->className()))
                                      .arg(drawn.x())
                                      .arg(drawn.y())
                                      .arg(drawn.width())
                                      .arg(drawn.height())
                                      .arg(box.x())
                                      .arg(box.y())
                                      .arg(box.width())
                                      .arg(box.height());
                    break;
                }
            }
        }
        QVERIFY2(checked > 0, screen);
        QVERIFY2(cut.isEmpty(),
                 qPrintable(QLatin1String(screen) + QStringLiteral(": ") + cut.join(QStringLiteral(" | "))));
    }
    void shot(const char *name)
    {
        QTest::qWait(Clock::scaledMs(Durations::pageFade) + 250);  // fades and slides settle
        checkTextsFit(name);
        checkLanguage(name);
        ViewTest::shot(name);
    }

    // Texts that come from the service (line names, packages, notices...):
    // every string of the emulator's fixture.
    QStringList serviceTexts;
    static void collectStrings(const Json &j, QStringList &out)
    {
        if (j.is_string())
            out << QString::fromStdString(j.get<std::string>());
        else if (j.is_structured())
            for (const auto &item : j)
                collectStrings(item, out);
    }
    bool english() const { return language_store::getLanguage().isEnglish(); }
    // A text may hold Chinese only inside the brand name, a language's own
    // name, or a run that the service sent.
    bool chineseLeft(const QString &text) const
    {
        static const QRegularExpression run(
            QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]+"));
        QString rest = text;
        for (const char *own : {"Tovasi加速器", "简体中文", "中文"})
            rest.replace(QString::fromUtf8(own), QStringLiteral(" "));
        for (auto it = run.globalMatch(rest); it.hasNext();) {
            const QString chinese = it.next().captured();
            if (std::none_of(serviceTexts.begin(), serviceTexts.end(),
                             [&](const QString &t) { return t.contains(chinese); }))
                return true;
        }
        return false;
    }
    // In English, every text shown is English.
    void checkLanguage(const char *screen)
    {
        if (!english())
            return;
        QStringList left;
        for (QQuickItem *item : drawnItems()) {
            if (!item->isVisible())
                continue;
            bool shown = true;
            for (QQuickItem *p = item; p && shown; p = p->parentItem())
                shown = p->opacity() > 0.01;
            if (!shown)
                continue;
            QStringList texts;
            if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
                texts << item->property("text").toString();
            for (const QString &t : std::as_const(texts))
                if (chineseLeft(t))
                    left << t;
        }
        left.removeDuplicates();
        QVERIFY2(left.isEmpty(),
                 qPrintable(QLatin1String(screen) + QStringLiteral(": ") + left.join(QStringLiteral(" | "))));
    }

    // The window's pixels inside an item (its edge pixels left out).
    QImage drawn(QQuickItem *item) const
    {
        const QImage all = window->grabWindow();
        const qreal ratio = qreal(all.width()) / window->width();  // the grab is in device pixels
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRectF device(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio);
        QImage part = all.copy(device.toAlignedRect().adjusted(1, 1, -1, -1));
        part.setDevicePixelRatio(1);
        return part;
    }

    // Feedback: a type, two pictures through the picker, a description, the
    // reply tab (read mark), then the report, which closes the page.
    void feedbackPage()
    {
        QTemporaryDir dir;
        QStringList pictures;
        for (const QColor &color : {QColor(0xe5, 0x73, 0x73), QColor(0x64, 0xb5, 0xf6), QColor(0x81, 0xc7, 0x84)}) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(color);
            pictures << dir.filePath(QStringLiteral("shot%1.png").arg(pictures.size() + 1));
            QVERIFY(image.save(pictures.last()));
        }
        clickShown("feedbackButton");
        QTRY_VERIFY(shown("deskFeedbackView"));
        QCOMPARE(shown("pageTitle")->property("text").toString(), uiText("问题反馈"));
        QVERIFY(shown("feedbackTab1Dot"));
        clickShown("feedbackType1");

        // The picker opens from "添加"; its answer comes back through the view.
        auto *picker = shown("deskFeedbackView")->findChild<QObject *>(QStringLiteral("imagePicker"));
        QVERIFY(picker);
        for (const QString &path : pictures) {
            clickShown("addImageTile");
            QTRY_VERIFY(picker->property("visible").toBool());
            // The dialog's own window (Qt's non-native one here): the file as
            // if chosen in its list, then its "打开" button (Qt's own texts
            // in the program's language).
            QObject *impl = nullptr;
            for (QObject *o : window->findChildren<QObject *>())
                impl = o->inherits("QQuickFileDialogImpl") ? o : impl;
            QVERIFY(impl);
            impl->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
            impl->setProperty("selectedFile", QUrl::fromLocalFile(path));
            QQuickItem *open = nullptr;
            for (QQuickItem *i : window->findChildren<QQuickItem *>())
                open = i->isVisible() && i->property("text").toString() ==
                                             (english() ? QStringLiteral("Open") : QStringLiteral("打开"))
                           ? i
                           : open;
            QVERIFY(open);
            click(open);
            QTRY_VERIFY(!picker->property("visible").toBool());
        }
        QTRY_VERIFY(shown("feedbackImage2"));
        QVERIFY(!shown("addImageTile"));
        clickShown("removeImage2");
        QTRY_VERIFY(!shown("feedbackImage2"));
        QVERIFY(shown("addImageTile"));
        // The box takes focus and the caret anywhere in it, below the text too.
        QQuickItem *desc = shown("feedbackDesc");
        const QRectF box = sceneRect(desc->parentItem()->parentItem()->parentItem());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(int(box.left() + 3), int(box.bottom() - 3)));
        QTRY_VERIFY(desc->hasActiveFocus());
        type("Tokyo line drops every few minutes");
        // The keyboard goes round the form in visual order: from the
        // description to each picture's remove button and the add tile, the
        // diagnostics box and the submit button, back to the type chips;
        // Space picks a type and ticks the box.
        for (const char *name : {"removeImage0", "removeImage1", "addImageTile"}) {
            QTest::keyClick(window, Qt::Key_Tab);
            QCOMPARE(focused()->objectName(), QLatin1String(name));
        }
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("attachDiagnostics"));
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("submitFeedback"));
        QVERIFY(tabTo("feedbackType0", 20));  // round through the page header
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focused()->objectName(), QStringLiteral("feedbackType1"));
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(focused()->objectName(), QStringLiteral("feedbackType0"));
        QTRY_VERIFY(!shown("toast"));
        shot("feedback-form.png");

        clickShown("feedbackTab1");
        QTRY_VERIFY(!shown("feedbackTab1Dot"));
        QTRY_VERIFY(!shown("feedbackButtonBadge"));
        QTRY_VERIFY(shown("replyCard"));
        QTRY_VERIFY(shown("replyAnswer"));
        shot("feedback-replies.png");

        clickShown("feedbackTab0");
        service->clearRequests();
        clickShown("submitFeedback");
        QTRY_VERIFY_WITH_TIMEOUT(!shown("pageArea"), 10000);
        QCOMPARE(ToastService::instance().text(), uiText("提交成功"));
        QStringList uploaded;
        Json report;
        for (const auto &r : service->requests()) {
            if (r.path == "/api/app/v3/common/upload")
                uploaded << QString::fromStdString(r.files.at(0).second);
            if (r.path == "/api/app/v3/common/feedback")
                report = r.params;
        }
        // The ticked box sends the report and log as one file.
        QCOMPARE(uploaded, (QStringList{"shot1.png", "shot2.png", "temp_diagnostics.txt"}));
        QCOMPARE(report.value("desc", std::string()), std::string("Tokyo line drops every few minutes"));
        QCOMPARE(report.value("type", std::string()), std::string("2"));
        QCOMPARE(QString::fromStdString(report.value("img_url", std::string())).split(QLatin1Char(',')).size(), 2);
    }

private slots:
    void initTestCase()
    {
        // The tunnel simulator, loaded once for the process when first asked.
        TunWorker::setLibraryPathForTests(qEnvironmentVariable("TUNNEL_LIB"));
        service = devenv::startWired();
        QFile seed(QStringLiteral(VYR_DEV_SEED));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        collectStrings(Json::parse(seed.readAll().toStdString()), serviceTexts);
        if (qEnvironmentVariable("VYR_TEST_LANGUAGE") == QLatin1String("en"))
            language_store::switchTo(AppLocale::english());
        // No activity picture over the screens under test (its dialog has its own test).
        service->patchSeed(Json{{"config", {{"activity_info", {{"image_url", ""}}}}}});
        Clock::setTimeScale(0.2);
        engine = std::make_unique<QQmlApplicationEngine>();
        connect(engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &w : warnings)
                qmlWarnings << w.toString();
        });
        AppStartup::prepareEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/Vyr/qml/Main.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        WindowService::instance().attach(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void signInWithKeyboardAndMouse()
    {
        StorageUtils::clear();
        AppNavigator::instance().replaceRoot(AppPages::kLogin);
        QTRY_VERIFY(shown("deskLoginView"));
        auto *controller = testutil::StartedControllers::instance().find<DeskLoginController>();
        QVERIFY(controller);
        QTRY_COMPARE(shown("versionLabel")->property("text").toString(), QStringLiteral("v1.0.0(1)"));
        shot("sign-in-login.png");

        // The other two forms, and back.
        clickShown("registerLink");
        QTRY_VERIFY(shown("registerForm"));
        QCOMPARE(controller->formType(), int(DeskLoginFormType::Register));
        shot("sign-in-register.png");

        clickShown("registerHeaderBack");
        QTRY_COMPARE(controller->formType(), int(DeskLoginFormType::Login));
        clickShown("forgotLink");
        QTRY_COMPARE(controller->formType(), int(DeskLoginFormType::Forget));
        shot("sign-in-reset.png");
        clickShown("forgetHeaderBack");
        QTRY_VERIFY(shown("loginForm"));

        // Type the account and the password, look at the password, sign in.
        clickShown("loginAccountInput");
        type("13800000001");
        QCOMPARE(controller->phoneInput(), QStringLiteral("13800000001"));
        clickShown("loginPasswordInput");
        type("dev-pass-1");
        QCOMPARE(controller->passwordInput(), QStringLiteral("dev-pass-1"));
        auto *password = shown("loginPasswordInput");
        QCOMPARE(password->property("echoMode").toInt(), 2);  // masked
        clickShown("loginPasswordEye");
        QCOMPARE(password->property("echoMode").toInt(), 0);
        QVERIFY(controller->isPasswordVisible());
        // Tab and Shift+Tab move between the two fields; nothing typed lands in the other.
        clickShown("loginAccountInput");
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focused(), shown("loginPasswordInput"));
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(focused(), shown("loginAccountInput"));
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(controller->phoneInput(), QStringLiteral("13800000001"));

        // A slow sign-in: the button pressed twice and Enter send one request
        // and raise no script error.
        devservice::Fault slow;
        slow.delayMs = 400;
        slow.times = 1;
        service->setFault("/api/app/v3/user/login", slow);
        service->clearRequests();
        qmlWarnings.clear();
        clickShown("loginButton");
        click(shown("loginButton"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown("deskDashboardView"), 10000);
        QTest::qWait(600);  // the sign-in view fades out and goes
        int logins = 0;
        for (const auto &r : service->requests())
            logins += r.path == "/api/app/v3/user/login";
        QCOMPARE(logins, 1);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
        QCOMPARE(AppNavigator::instance().currentRoute(), AppPages::kDashboard);
        QVERIFY(shown("sideNav"));
        QCOMPARE(StorageUtils::getUser()->uid, 10001);
    }

    // The home screen: connect and disconnect through the simulator, the
    // line drawer and the route-mode page, with real clicks.
    void homeScreen()
    {
        QTemporaryDir simDir;
        const auto sim = [&](const QByteArray &json) {
            QFile f(simDir.filePath(QStringLiteral("sim.json")));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(json);
        };
        qputenv("CORVEL_SIM", simDir.filePath(QStringLiteral("sim.json")).toLocal8Bit());
        sim(R"({"up_delay_ms": 1500})");

        QTRY_VERIFY(shown("deskHomeView"));
        auto *home = testutil::StartedControllers::instance().find<DeskHomeController>();
        QVERIFY(home);
        QTRY_COMPARE(shown("lineSelectorText")->property("text").toString(), QStringLiteral("香港 01"));
        QTRY_VERIFY(shown("homeMarquee"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("homeBanner"), 5000);
        shot("home-idle.png");

        clickShown("connectArea");
        QTRY_COMPARE(shown("connectLabel")->property("text").toString(), uiText("启动中..."));
        QVERIFY(shown("connectRing"));
        shot("home-connecting.png");
        QTRY_COMPARE_WITH_TIMEOUT(shown("connectLabel")->property("text").toString(), uiText("点击断开"), 10000);
        QVERIFY(!shown("connectRing"));
        shot("home-connected.png");

        sim(R"({"hang_close_ms": 1500})");
        clickShown("connectArea");
        QTRY_COMPARE(shown("connectLabel")->property("text").toString(), uiText("断开中..."));
        shot("home-disconnecting.png");
        QTRY_COMPARE_WITH_TIMEOUT(shown("connectLabel")->property("text").toString(), uiText("点击启动"), 10000);
        sim("{}");

        // The drawer on both tabs; a click on a line picks it and closes it.
        clickShown("lineSelector");
        QTRY_VERIFY(home->lineListOpen());
        QTRY_VERIFY(shown("lineRow102"));
        shot("home-drawer-vip.png");
        clickShown("lineTab1");
        QTRY_VERIFY(shown("lineRow201"));
        QCOMPARE(focused()->objectName(), QStringLiteral("lineTab1"));  // the focus ring is not left behind
        shot("home-drawer-svip.png");
        clickShown("lineTab0");
        clickShown("lineRow102");
        QTRY_VERIFY(!home->lineListOpen());
        QTRY_COMPARE(shown("lineSelectorText")->property("text").toString(), QStringLiteral("日本 东京"));

        // The route-mode page: the global card (once the drawer has slid away).
        QTRY_VERIFY(!shown("linePanel"));
        clickShown("routeModeButton");
        QTRY_VERIFY(shown("deskRouteModeView"));
        shot("route-mode.png");
        clickShown("modeCard0");
        QCOMPARE(home->routeMode(), 0);
        QCOMPARE(StorageUtils::getManualSmartRouteModel(), 1);
        clickShown("backLink");
        QTRY_COMPARE(shown("routeModeButtonText")->property("text").toString(), uiText("全局模式"));

        // Connected in global mode where the tunnel's DNS could not be set:
        // the line under the button says look-ups are blocked.
        sim(R"({"set_routes_result": "ok: 2 through; DNS left unchanged: systemd-resolved is not running; 0 failed"})");
        clickShown("connectArea");
        QTRY_COMPARE_WITH_TIMEOUT(shown("connectLabel")->property("text").toString(), uiText("点击断开"), 10000);
        QTRY_VERIFY(shown("protectionNote"));
        QCOMPARE(shown("protectionNote")->property("text").toString(),
                 uiText("无法为加速设置 DNS，域名解析已被拦截以防泄露"));
        shot("home-dns-outside.png");
        clickShown("connectArea");
        QTRY_COMPARE_WITH_TIMEOUT(shown("connectLabel")->property("text").toString(), uiText("点击启动"), 10000);
        QVERIFY(!shown("protectionNote"));
        sim("{}");

        // The same by keyboard alone: the side navigation, the pills and the
        // connect button take Tab; the open drawer takes the focus, Tab walks
        // its tabs and rows, Space picks a line, Esc closes it; the mode
        // cards take Tab and Space, Esc goes back.
        QVERIFY(tabTo("navMy"));
        QVERIFY(tabTo("connectButton"));
        QVERIFY(tabTo("lineSelector"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(home->lineListOpen());
        QTRY_VERIFY(shown("lineRow101"));
        QVERIFY(tabTo("lineTab1", 3));
        QVERIFY(tabTo("lineRow101", 3));
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!home->lineListOpen());
        QTRY_COMPARE(shown("lineSelectorText")->property("text").toString(), QStringLiteral("香港 01"));
        QTRY_VERIFY(!shown("linePanel"));
        QVERIFY(tabTo("lineSelector"));
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(shown("lineRow101"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!home->lineListOpen());
        QTRY_VERIFY(!shown("linePanel"));
        QVERIFY(tabTo("routeModeButton"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("deskRouteModeView"));
        QVERIFY(tabTo("modeCard1"));
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(home->routeMode(), 1);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(shown("routeModeButtonText")->property("text").toString(), uiText("智能模式"));
    }

    // The membership tab: both tiers' cards with their prices and tags, the
    // privileges, the comparison dialog, and "购买" opening the order page.
    void membershipScreen()
    {
        clickShown("navVip");
        QTRY_VERIFY(shown("deskVipView"));
        QTRY_VERIFY(shown("vipCard11"));
        QQuickItem *card = shown("vipCard11");
        QCOMPARE(visibleIn(card, QStringLiteral("vipPrice"))->property("text").toString(), QStringLiteral("29.90"));
        // The old price is struck through, its label is not.
        QQuickItem *listPrice = visibleIn(card, QStringLiteral("vipListPrice"));
        QCOMPARE(listPrice->property("text").toString(), QStringLiteral("¥39"));
        QVERIFY(listPrice->property("font").value<QFont>().strikeOut());
        QQuickItem *label = listPrice->parentItem()->childItems().first();
        QCOMPARE(label->property("text").toString(), uiText("原价："));
        QVERIFY(!label->property("font").value<QFont>().strikeOut());
        QVERIFY(visibleIn(card, QStringLiteral("vipDiscountTag")));
        QVERIFY(visibleIn(card, QStringLiteral("vipCouponTag")));
        QVERIFY(!visibleIn(shown("vipCard13"), QStringLiteral("vipCouponTag")));
        QVERIFY(!shown("vipCard14"));  // hidden by the service
        checkCardsLineUp({"vipCard11", "vipCard12", "vipCard13"});
        checkPlainTexts();
        shot("membership-vip.png");

        clickShown("vipTab1");
        QTRY_VERIFY(shown("vipCard21"));
        QVERIFY(!shown("vipCard11"));
        checkCardsLineUp({"vipCard21", "vipCard22", "vipCard23"});
        shot("membership-svip.png");
        clickShown("compareLink");
        QTRY_VERIFY(shown("vipCompareDialog"));
        shot("membership-compare.png");
        clickShown("dialogClose");
        QTRY_VERIFY(!shown("vipCompareDialog"));

        // A package without coupons: no coupon section. A method's picture
        // that fails to load gives the generic payment icon.
        service->patchSeed(Json::parse(
            "{\"payMethods\":{\"new_list\":["
            "{\"payment\":\"alipay\",\"name\":\"支付宝\",\"icon\":\"https://dl.tovasi.test/pictures/pay/gone.png\"},"
            "{\"payment\":\"wxpay\",\"name\":\"微信支付\",\"icon\":\"https://dl.tovasi.test/pictures/pay/wxpay.png\"},"
            "{\"payment\":\"usdt\",\"name\":\"USDT\",\"icon\":\"\"}]}}"));
        clickShown("vipTab0");
        clickShown("vipBuy13");
        QTRY_VERIFY(shown("deskOrderConfirmView"));
        QTRY_COMPARE(shown("pageTitle")->property("text").toString(), uiText("确认订单"));
        QTRY_VERIFY(shown("payMethod_alipay"));
        QVERIFY(!shown("couponSelector"));
        QTRY_VERIFY(visibleIn(shown("payMethod_alipay"), QStringLiteral("imageFallback")));
        QTRY_VERIFY(visibleIn(shown("payMethod_wxpay"), QStringLiteral("payMethodIcon")));
        QVERIFY(!visibleIn(shown("payMethod_wxpay"), QStringLiteral("imageFallback")));
        clickShown("backLink");
        service->patchSeed(Json::parse(
            "{\"payMethods\":{\"new_list\":["
            "{\"payment\":\"alipay\",\"name\":\"支付宝\",\"icon\":\"https://dl.tovasi.test/pictures/pay/alipay.png\"},"
            "{\"payment\":\"wxpay\",\"name\":\"微信支付\",\"icon\":\"https://dl.tovasi.test/pictures/pay/wxpay.png\"},"
            "{\"payment\":\"usdt\",\"name\":\"USDT\",\"icon\":\"\"}]}}"));
        QTRY_VERIFY(!shown("pageArea"));

        // "购买", a method, a coupon from the dialog, "去支付", the QR code.
        clickShown("vipBuy11");
        QTRY_VERIFY(shown("payMethod_wxpay"));
        QTRY_VERIFY(shown("payMethodIcon"));
        auto *page = testutil::StartedControllers::instance().find<DeskOrderConfirmController>();
        QVERIFY(page);
        QTRY_COMPARE(page->selectedPayType()->payment, QStringLiteral("alipay"));
        clickShown("payMethod_wxpay");
        QTRY_COMPARE(page->selectedPayType()->payment, QStringLiteral("wxpay"));
        QVERIFY(visibleIn(shown("payMethod_wxpay"), QStringLiteral("payMethodIcon")));
        QVERIFY(!visibleIn(shown("payMethod_usdt"), QStringLiteral("payMethodIcon")));
        QVERIFY(tabTo("couponSelector"));  // the keyboard opens the list too
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("couponDialog"));
        QTRY_VERIFY(shown("couponOption5002"));
        shot("order-coupons.png");
        clickShown("couponOption5002");
        QTRY_VERIFY(!shown("couponDialog"));
        QCOMPARE(shown("couponSelectorText")->property("text").toString(),
                 QStringLiteral("会员85折券") + uiText("（") +
                     uiText("%1折").arg(english() ? QStringLiteral("15") : QStringLiteral("8.5")) + uiText("）"));
        QCOMPARE(shown("summaryDeduction")->property("text").toString(),
                 uiText("%1折").arg(english() ? QStringLiteral("15") : QStringLiteral("8.5")));
        shot("order-form.png");
        // Within 5 seconds the dialog stays shut.
        clickShown("couponSelector");
        QTRY_COMPARE(ToastService::instance().text(), uiText("操作太频繁，请5秒后再试"));
        QVERIFY(!shown("couponDialog"));

        service->clearRequests();
        clickShown("payButton");
        click(shown("payButton"));  // a second press while the first is on its way
        QTRY_VERIFY(shown("orderQr"));
        QTRY_COMPARE(shown("pageTitle")->property("text").toString(), uiText("支付"));
        int orders = 0;
        for (const auto &r : service->requests())
            orders += r.path == "/api/app/v3/order/buy";
        QCOMPARE(orders, 1);
        QVERIFY(page->order());
        QVERIFY(!page->payUrl().isEmpty());
        QCOMPARE(shown("orderAmount")->property("text").toString(), QStringLiteral("¥") + page->orderAmount());
        QTest::qWait(Clock::scaledMs(Durations::pageFade) + 250);
        QTRY_VERIFY(!shown("toast"));  // nothing over the code
        // The code as drawn decodes to the payment link, also redrawn at
        // another size (lifted over the page so nothing covers it).
        QQuickItem *qr = shown("orderQr");
        QQuickItem *box = qr->parentItem();
        const QPointF at = qr->position();
        for (int size : {200, 317}) {
            if (size != 200) {
                qr->setParentItem(window->contentItem());
                qr->setZ(1000);
                qr->setPosition(QPointF(10.5, 10.5));
                qr->setSize(QSizeF(size, size));
            }
            QTest::qWait(100);
            const QImage code = drawn(qr);
            QVERIFY(qrcheck::onlyBlackAndWhite(code));
            QCOMPARE(qrcheck::decode(code), page->payUrl());
        }
        qr->setParentItem(box);
        qr->setZ(0);
        qr->setPosition(at);
        qr->setSize(QSizeF(200, 200));
        shot("order-qr.png");
        clickShown("payDone");
        QTRY_VERIFY(!shown("pageArea"));
        QVERIFY(!testutil::StartedControllers::instance().isRegistered<DeskOrderConfirmController>());
        clickShown("navHome");
        QTRY_VERIFY(shown("deskHomeView"));
    }

    // The account tab's entries to the orders and the coupons.
    void ordersAndCoupons()
    {
        clickShown("navMy");
        clickShown("actionOrders");
        QTRY_VERIFY(shown("deskOrderListView"));
        QTRY_COMPARE(shown("pageTitle")->property("text").toString(), uiText("我的订单"));
        QTRY_VERIFY(shown("orderList"));
        QQuickItem *list = shown("orderList");
        QTRY_VERIFY(visibleIn(list, QStringLiteral("orderCopy")));
        shot("orders.png");
        click(visibleIn(list, QStringLiteral("orderCopy")));
        QTRY_COMPARE(ToastService::instance().text(), uiText("订单号已复制"));
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("TV")));
        clickShown("backLink");
        QTRY_VERIFY(!shown("pageArea"));

        clickShown("actionCoupons");
        QTRY_VERIFY(shown("deskCouponView"));
        QTRY_VERIFY(shown("couponCard5001"));
        QTRY_VERIFY(!shown("toast"));
        shot("coupons.png");
        clickShown("couponTab2");
        QTRY_VERIFY(shown("couponCard5004"));
        QVERIFY(!shown("couponCard5001"));
        clickShown("couponTab0");
        QTRY_VERIFY(shown("couponUse"));
        clickShown("couponUse");
        QTRY_VERIFY(shown("deskVipView"));
        QVERIFY(!shown("pageArea"));
        clickShown("navHome");
        QTRY_VERIFY(shown("deskHomeView"));
    }

    void dashboardBadgesAndPages()
    {
        auto *config = testutil::session()->config();
        QVERIFY(config);
        // A newer notice, an unread reply and a newer build put up the three badges.
        service->patchSeed(Json{{"version", {{"vercode", 2}}}});
        StorageUtils::setNoticeId(0);
        StorageUtils::setFeedbackId(0);
        config->load();
        testutil::await(config->requestVersion());
        QTRY_VERIFY(shown("noticeButtonBadge"));
        QTRY_VERIFY(shown("feedbackButtonBadge"));
        QTRY_VERIFY(shown("navMyBadge"));
        QTRY_VERIFY(shown("websiteNavButton"));
        // The newer build's update dialog (two checks ran: a replacement may be in flight).
        QTRY_VERIFY(shown("versionDialog"));
        QTest::qWait(3 * Clock::scaledMs(Durations::versionDialogReplace));
        clickShown("versionLater");
        QTRY_VERIFY(!shown("versionDialog"));
        QTRY_VERIFY(!shown("closingGuard"));
        service->patchSeed(Json{{"version", {{"vercode", 1}}}});  // no dialog over the later steps
        QVERIFY(shown("deskHomeView"));
        shot("dashboard.png");

        // A top-bar button pushes its page; no tab is drawn selected then.
        auto *dashboard = testutil::StartedControllers::instance().find<DeskDashboardController>();
        clickShown("noticeButton");
        QTRY_VERIFY(shown("pageArea"));
        QCOMPARE(shown("pageTitle")->property("text").toString(), uiText("公告"));
        QVERIFY(shown("backLink"));
        QTRY_VERIFY(shown("deskNoticeView"));
        QVERIFY(!shown("deskHomeView"));
        QCOMPARE(dashboard->selectedNav(), -1);
        // Opening the notices marks them read: the badge goes.
        QTRY_VERIFY(!shown("noticeButtonBadge"));
        QTRY_VERIFY(shown("noticeCard"));
        QTRY_VERIFY(shown("toast") == nullptr);
        // The picture inside a notice's HTML is drawn, not only laid out.
        QQuickItem *withPicture = nullptr;
        for (QQuickItem *body : allShown("noticeBody"))
            withPicture =
                body->property("html").toString().contains(QStringLiteral("image://net/")) ? body : withPicture;
        QVERIFY(withPicture);
        const auto brightPixels = [this](QQuickItem *item) {
            const QImage image = drawn(item);
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += qRed(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 120;
            return n;
        };
        QTRY_VERIFY2(brightPixels(withPicture) > 10000, "the banner inside the notice is not drawn");
        checkPlainTexts();
        shot("notices.png");
        clickShown("backLink");
        QTRY_VERIFY(!shown("pageArea"));
        QTRY_VERIFY(shown("deskHomeView"));
        // Esc goes back from a pushed page too.
        clickShown("noticeButton");
        QTRY_VERIFY(shown("deskNoticeView"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown("pageArea"));
        QTRY_VERIFY(shown("deskHomeView"));

        // The FAQ: two answers open at once, one closed again.
        clickShown("faqButton");
        QTRY_VERIFY(shown("deskQaView"));
        QTRY_VERIFY(shown("qaCard0"));
        click(visibleIn(shown("qaCard0"), QStringLiteral("qaHeader")));
        click(visibleIn(shown("qaCard1"), QStringLiteral("qaHeader")));
        QTRY_VERIFY(visibleIn(shown("qaCard0"), QStringLiteral("qaAnswer")));
        QTRY_VERIFY(visibleIn(shown("qaCard1"), QStringLiteral("qaAnswer")));
        click(visibleIn(shown("qaCard1"), QStringLiteral("qaHeader")));
        QTRY_VERIFY(!visibleIn(shown("qaCard1"), QStringLiteral("qaAnswer")));
        QVERIFY(visibleIn(shown("qaCard0"), QStringLiteral("qaAnswer")));
        // Its lines 1.6 font sizes apart, as on the web, not 1.6 CJK lines.
        QQuickItem *answerText = visibleIn(shown("qaCard0"), QStringLiteral("qaAnswerText"));
        const int lines = answerText->property("lineCount").toInt();
        const qreal pixelSize = answerText->property("font").value<QFont>().pixelSize();
        QVERIFY(lines >= 2);
        QVERIFY2(answerText->property("contentHeight").toReal() / lines < 1.75 * pixelSize,
                 qPrintable(QString::number(answerText->property("contentHeight").toReal() / lines)));
        shot("faq.png");
        clickShown("backLink");
        QTRY_VERIFY(!shown("pageArea"));
        QTRY_VERIFY(shown("deskHomeView"));

        feedbackPage();
        if (QTest::currentTestFailed())
            return;

        // The account tab: a member, then an account that never was one.
        clickShown("navMy");
        QTRY_VERIFY(shown("deskMyView"));
        QTRY_COMPARE(shown("profileId")->property("text").toString(), uiText("ID：") + QStringLiteral("10001"));
        QCOMPARE(shown("vipTagButton")->property("visible").toBool(), true);
        shot("account-member.png");
        auto *users = testutil::session()->users();
        const User member = *StorageUtils::getUser();
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10002}, {"token", service->tokenFor("free@tovasi.test")}}));
        testutil::await(users->requestUserInfo());
        QTRY_COMPARE(shown("vipTagSubtitle")->property("text").toString(), uiText("未开通"));
        shot("account-free.png");
        StorageUtils::setUser(member);
        testutil::await(users->requestUserInfo());
        QTRY_COMPARE(shown("profileId")->property("text").toString(), uiText("ID：") + QStringLiteral("10001"));

        // The close-window choice.
        clickShown("actionCloseWindow");
        QTRY_VERIFY(shown("closeWindowDialog"));
        clickShown("closeToTrayOption");
        shot("account-close-window.png");
        clickShown("closeWindowOk");
        QTRY_VERIFY(!shown("closeWindowDialog"));
        QVERIFY(StorageUtils::getCloseToTray());
        QCOMPARE(shown("actionCloseWindowText")->property("text").toString(), uiText("关闭窗口时") + uiText(" 最小化"));
        clickShown("actionCloseWindow");
        clickShown("closeQuitOption");
        clickShown("closeWindowOk");
        QTRY_COMPARE(shown("actionCloseWindowText")->property("text").toString(),
                     uiText("关闭窗口时") + uiText(" 退出"));
        QTRY_VERIFY(!shown("closeWindowDialog"));  // its layer takes clicks until it is gone

        // The rebind dialog, closed again.
        clickShown("actionRebind");
        QTRY_VERIFY(shown("rebindDialog"));
        shot("account-rebind.png");
        clickShown("rebindCancel");
        QTRY_VERIFY(!shown("rebindDialog"));

        // The password dialog is modal over the whole window: the side
        // navigation takes no click, the window's own buttons stay above it,
        // Tab goes round its fields and buttons, Esc closes it.
        clickShown("actionPassword");
        QTRY_VERIFY(shown("passwordDialog"));
        QTRY_COMPARE(focused(), shown("oldPasswordInput"));
        QVERIFY(dashboard);
        QVERIFY(shown("modalCloseButton"));
        QVERIFY(shown("modalMinimizeButton"));
        // A click on the side navigation lands on the layer: it closes the
        // dialog and switches no tab.
        click(shown("navHome"));
        QCOMPARE(dashboard->currentTab(), int(DeskDashboardController::Account));
        QTRY_VERIFY(!shown("passwordDialog"));
        QVERIFY(tabTo("actionPassword"));  // the action grid takes Tab and Enter
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("passwordDialog"));
        QTRY_COMPARE(focused(), shown("oldPasswordInput"));
        const QStringList tabOrder{"newPasswordInput", "passwordCancel", "passwordOk", "oldPasswordInput"};
        for (const QString &name : tabOrder) {
            QTest::keyClick(window, Qt::Key_Tab);
            QTRY_COMPARE(focused(), shown(qPrintable(name)));
        }
        QTest::keyClick(window, Qt::Key_Backtab);
        QTRY_COMPARE(focused(), shown("passwordOk"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown("passwordDialog"));
        QVERIFY(!shown("modalCloseButton"));
        QCOMPARE(dashboard->currentTab(), int(DeskDashboardController::Account));

        // A toast never covers the control just pressed.
        clickShown("actionPassword");
        QTRY_VERIFY(shown("passwordDialog"));
        clickShown("passwordOk");
        QTRY_COMPARE(ToastService::instance().text(), uiText("请输入旧密码"));
        QTRY_VERIFY(shown("toast"));
        QVERIFY(!sceneRect(shown("toast")).intersects(sceneRect(shown("passwordOk"))));

        // Change the password by typing into the dialog (the same one, with
        // spaces around it) and pressing Enter.
        clickShown("oldPasswordInput");
        type("dev-pass-1");
        QTest::keyClick(window, Qt::Key_Tab);
        type(" dev-pass-1 ");
        shot("account-password.png");
        service->clearRequests();
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(ToastService::instance().text(), uiText("密码修改成功"));
        auto *my = testutil::StartedControllers::instance().find<DeskMyController>();
        QTRY_COMPARE(my->dialog(), int(DeskMyController::NoDialog));
        int sent = 0;
        for (const auto &r : service->requests())
            sent += r.path == "/api/app/v3/user/update_password" &&
                    r.params.value("new_password", std::string()) == "dev-pass-1";
        QCOMPARE(sent, 1);

        // The second click of a double click on "确定" lands while the dialog
        // closes: it reaches nothing underneath.
        clickShown("actionPassword");
        QTRY_VERIFY(shown("passwordDialog"));
        clickShown("oldPasswordInput");
        type("dev-pass-1");
        clickShown("newPasswordInput");
        type("dev-pass-1");
        const QPoint ok = sceneRect(shown("passwordOk")).center().toPoint();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ok);
        QTRY_COMPARE(my->dialog(), int(DeskMyController::NoDialog));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ok);
        QTest::qWait(800);
        QCOMPARE(my->dialog(), int(DeskMyController::NoDialog));
        QTRY_VERIFY(!shown("passwordDialog"));
        QVERIFY(!shown("pageArea"));

        // The find-us page: its QR code as drawn decodes to the website address.
        clickShown("actionFindUs");
        QTRY_VERIFY(shown("deskFindUsView"));
        QCOMPARE(shown("pageTitle")->property("text").toString(), uiText("官网/防丢失"));
        QTRY_VERIFY(!shown("toast"));
        QQuickItem *qr = shown("findUsQr");
        const QImage code = drawn(qr);
        QVERIFY(qrcheck::onlyBlackAndWhite(code));
        QCOMPARE(qrcheck::decode(code), shown("findUsUrl")->property("text").toString());
        shot("find-us.png");
        clickShown("backLink");
        QTRY_VERIFY(!shown("pageArea"));

        // The diagnostics page shows how the service is reached; "复制"
        // copies the whole report.
        clickShown("actionDiagnostics");
        QTRY_VERIFY(shown("deskDiagnosticsView"));
        QCOMPARE(shown("pageTitle")->property("text").toString(), uiText("诊断信息"));
        QTRY_VERIFY(shown("diagValue_mode"));
        QVERIFY(shown("diagValue_mode")->property("text").toString().contains(uiText("（")));
        QCOMPARE(shown("diagValue_state")->property("text").toString(), uiText("未连接"));
        QTRY_VERIFY(!shown("toast"));
        shot("diagnostics.png");
        clickShown("diagCopy");
        QTRY_COMPARE(ToastService::instance().text(), uiText("诊断信息已复制"));
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(
            QLatin1Char('[') + uiText("服务连接") + QStringLiteral("]\n") + uiText("方式") + QStringLiteral(": ")));
        clickShown("backLink");
        QTRY_VERIFY(!shown("pageArea"));

        // The language: the dashboard is built anew in the other one, on this
        // tab, and the choice is stored; then back.
        const bool wasEnglish = english();
        for (const bool toEnglish : {!wasEnglish, wasEnglish}) {
            clickShown("actionLanguage");
            QTRY_VERIFY(shown("languageDialog"));
            if (toEnglish == !wasEnglish)
                shot("account-language.png");
            clickShown(toEnglish ? "englishOption" : "chineseOption");
            QTRY_VERIFY(!shown("languageDialog"));
            QCOMPARE(english(), toEnglish);
            QCOMPARE(*StorageUtils::getLanguageJson(),
                     toEnglish ? QStringLiteral(R"({"countryCode":"US","languageCode":"en"})")
                               : QStringLiteral(R"({"countryCode":"CN","languageCode":"zh"})"));
            QTRY_COMPARE(shown("actionLanguageText")->property("text").toString(),
                         toEnglish ? QStringLiteral("Language English") : QStringLiteral("语言 简体中文"));
            QTRY_COMPARE(shown("navMyLabel")->property("text").toString(),
                         toEnglish ? QStringLiteral("Account") : QStringLiteral("我的"));
        }

        // Sign out through the confirmation.
        clickShown("actionLogout");
        QTRY_VERIFY(shown("logoutDialog"));
        shot("account-logout.png");
        clickShown("logoutOk");
        QTRY_VERIFY_WITH_TIMEOUT(shown("deskLoginView"), 10000);
        QTRY_COMPARE(shown("loginAccountInput")->property("text").toString(), QStringLiteral("13800000001"));
        QVERIFY(!StorageUtils::getUser());

        // The sign-in screen's switch keeps what the form holds.
        QTRY_VERIFY(!shown("deskDashboardView"));  // the signed-out dashboard has faded
        for (const bool toEnglish : {!wasEnglish, wasEnglish}) {
            QVERIFY(QQuickTest::qWaitForPolish(window));
            clickShown("languageLink");
            QTRY_COMPARE(english(), toEnglish);
            QTRY_COMPARE(shown("loginTitle")->property("text").toString(),
                         toEnglish ? QStringLiteral("Login") : QStringLiteral("用户登录"));
            QCOMPARE(shown("languageLink")->property("text").toString(),
                     toEnglish ? QStringLiteral("中文") : QStringLiteral("English"));
            QCOMPARE(shown("loginAccountInput")->property("text").toString(), QStringLiteral("13800000001"));
        }
    }

    // Without a window manager's move (offscreen here), dragging the top bar
    // moves the window with the pointer until the button is released.
    void topBarDragMovesTheWindow()
    {
        QTRY_VERIFY(shown("topBarDrag"));
        // The signed-out dashboard fades out first: its top bar is not the one to drag.
        QTRY_VERIFY(!shown("deskDashboardView"));
        QQuickItem *bar = shown("topBarDrag");
        const QPoint start = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint();
        const QPoint before = window->position();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(window, start + QPoint(40, 25));
        QTRY_COMPARE(window->position(), before + QPoint(40, 25));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(window, start + QPoint(90, 60));
        QCOMPARE(window->position(), before + QPoint(40, 25));
    }
};

VYR_TEST_MAIN(TstScreens)
#include "tst_screens.moc"
