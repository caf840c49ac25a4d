/*
 * Runs AppStartup inside the test process and checks the route it picks from the preferences file,
 * the order of its steps, a step that throws, and the window it opens. The preferences store, the
 * started controllers and startupHooks() are shared by the whole process, so each test that starts
 * the app calls resetWorld() first, and cleanup() restores the default hooks. QCoro::waitFor()
 * blocks until the main() coroutine is done; what may appear later, such as the page, is polled
 * with the QTRY macros.
 */
#include "common/log_capture.h"
#include "common/test_main.h"

#include "async/clock.h"
#include "core/stores/storage_utils.h"
#include "common/started_controllers.h"
#include "platform/background_writer.h"
#include "platform/preferences_store.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "startup/app_identity.h"
#include "startup/app_startup.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {
// A null array means no file at all, while an empty but non-null one would create an empty file.
void resetWorld(const QByteArray &prefsFile)
{
    testutil::StartedControllers::instance().reset();
    PreferencesStore::instance().resetForTests();
    const QString path = PreferencesStore::instance().path();
    QFile::remove(path);
    if (!prefsFile.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // QFile closes when this block ends, so the bytes are written out before the test builds
        // its AppStartup.
        f.write(prefsFile);
    }
}

// Produces the bytes by saving a user through the real storage code and reading the file back. It
// runs while the data rows are built; resetWorld() later writes the bytes back for the row under
// test.
QByteArray prefsWithUser(qint64 uid)
{
    // The stored form: the user's JSON text scrambled with the brand key.
    PreferencesStore::instance().resetForTests();
    QFile::remove(PreferencesStore::instance().path());
    User u;
    u.uid = uid;
    u.token = QStringLiteral("token-%1").arg(uid);
    StorageUtils::setUser(u);
    // The read below must not overtake the background write.
    BackgroundWriter::instance().flush();
    QFile f(PreferencesStore::instance().path());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Gives an empty string while the window, the route host or the page is missing, so callers can
// poll it from the start.
QString pageName(AppStartup &s)
{
    auto *host = s.window() ? s.window()->findChild<QQuickItem *>(QStringLiteral("routeHost")) : nullptr;
    auto *page = host ? host->property("currentItem").value<QQuickItem *>() : nullptr;
    return page ? page->objectName() : QString();
}
}  // namespace

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Clock::setTimeScale(0.05); }
    // Hooks set by a test capture its local variables by reference and must not be called once
    // that test is over.
    void cleanup() { startupHooks() = StartupHooks(); }

    void initialRoute_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::newRow("no file") << QByteArray() << AppPages::kLogin << "deskLoginView";
        // A stored user with uid 0 counts as not logged in, the same as no file.
        QTest::newRow("uid 0") << prefsWithUser(0) << AppPages::kLogin << "deskLoginView";
        QTest::newRow("uid 7") << prefsWithUser(7) << AppPages::kDashboard << "deskDashboardView";
        QTest::newRow("broken file") << QByteArray("{") << AppPages::kLogin << "deskLoginView";
        QTest::newRow("white space") << QByteArray("  \n") << AppPages::kLogin << "deskLoginView";
        QTest::newRow("a list") << QByteArray("[]") << AppPages::kLogin << "deskLoginView";
    }
    void initialRoute()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(QString, route);
        QFETCH(QString, page);
        resetWorld(prefs);
        AppStartup startup;
        QCoro::waitFor(startup.main({}));
        QVERIFY(!startup.exitRequested());
        QCOMPARE(startup.initialRoute(), route);
        QTRY_COMPARE(pageName(startup), page);
        // The file is expected to survive only if it starts with a list or holds an "ENC:" value.
        // So "[]" stays, while "{" and the blank file must be gone after startup.
        QCOMPARE(QFile::exists(PreferencesStore::instance().path()),
                 prefs.trimmed().startsWith('[') || prefs.contains("ENC:"));
    }

    void stepsRunInOrderAndFailuresAreLogged()
    {
        resetWorld(QByteArray());
        QStringList steps;
        auto &hooks = startupHooks();
        hooks.listenNativeBridge = [&] { steps << "bridge"; };
        hooks.initLogger = [&]() -> QCoro::Task<> {
            steps << "logger";
            co_return;
        };
        hooks.initializeApp = [&]() -> QCoro::Task<> {
            steps << "initialize";
            throw std::runtime_error("no network package");
            // Never reached, but it makes the lambda a coroutine, so the exception travels through
            // the task and not straight out of the call.
            co_return;
        };
        hooks.initTray = [&]() -> QCoro::Task<> {
            steps << "tray";
            co_return;
        };
        hooks.runHostHub = [&] { steps << "hosthub"; };
        hooks.updateRouteData = [&] { steps << "routes"; };
        // Created before AppStartup so that it catches messages from the first step on.
        LogCapture log;
        AppStartup startup;
        QCoro::waitFor(startup.main({}));
        // Polled, so steps that finish after main() returns count too. The steps after the
        // throwing "initialize" must still run.
        QTRY_COMPARE(steps, (QStringList{"bridge", "logger", "initialize", "tray", "hosthub", "routes"}));
        QCOMPARE(log.count(QStringLiteral("App initialize error: no network package")), 1);
        // The window still opens on the chosen route.
        QTRY_COMPARE(pageName(startup), QStringLiteral("deskLoginView"));
        QVERIFY(startup.window()->isVisible());
    }

    void logSinkTakesDebugLines()
    {
        resetWorld(QByteArray());
        QStringList logged;
        startupHooks().logSink = [&](const QString &m) { logged << m; };
        {
            AppStartup startup;
            QCoro::waitFor(startup.main({}));
            QTRY_VERIFY(logged.contains(QStringLiteral("Navigator: root /desk-login")));
        }
        // The sink refers to the local list, and cleanup() replaces only the hooks, so it is taken
        // out here, after the inner block has destroyed AppStartup.
        setDebugPrintSink({});
    }

    void windowOptions()
    {
        resetWorld(QByteArray());
        AppStartup startup;
        QCoro::waitFor(startup.main({}));
        QQuickWindow *w = startup.window();
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->size(), QSize(810, 520));
        QCOMPARE(w->minimumSize(), QSize(810, 520));
        QVERIFY(w->flags() & Qt::FramelessWindowHint);
        QCOMPARE(w->color(), QColor(Qt::white));
        // The window cannot be made smaller than its minimum.
        w->resize(400, 300);
        // Gives the events caused by the resize time to arrive, so the check sees the settled
        // size.
        QTest::qWait(50);
        QCOMPARE(w->size(), QSize(810, 520));
        QCOMPARE(w->title(), QStringLiteral("Tovasi加速器"));
    }

    // Qt's per-application data locations contain the application name, so a changed name would
    // move what is kept there.
    void identity()
    {
        AppIdentity::apply();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("vyr_desktop"));
        QCOMPARE(QQuickStyle::name(), QStringLiteral("Basic"));
    }
};

VYR_TEST_MAIN(TstStartup)
#include "tst_startup.moc"
