// The tray icon of the real program under an X server of its own, with a
// system tray host (trayer) and real pointer events (xdotool): closing hides
// to the tray or quits by the user's choice, a click on the icon brings the
// window back, a right click opens the menu, "退出" ends the program with 0.

#include "common/test_main.h"

#include "core/stores/storage_utils.h"
#include "x_windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

}  // namespace

class TestTray : public QObject {
    Q_OBJECT

    QString display;
    std::unique_ptr<QProcess> xserver;
    std::unique_ptr<QProcess> trayHost;

    QProcessEnvironment xenv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("VYR_LOG_STDERR"), QStringLiteral("1"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));  // the X tray, not a desktop bus
        return env;
    }
    QString xdotool(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(xenv());
        p.start(tool("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Windows whose name matches the pattern (the viewable ones only, or all).
    QList<QRect> windows(const QString &namePattern, bool onlyViewable = true) const
    {
        const QRegularExpression re(namePattern);
        QList<QRect> out;
        for (const xwin::Info &w : xwin::all(display.toStdString()))
            if ((w.viewable || !onlyViewable) && re.match(QString::fromStdString(w.name)).hasMatch())
                out << QRect(w.x, w.y, w.width, w.height);
        return out;
    }
    QByteArray dump() const
    {
        QByteArray out;
        for (const xwin::Info &w : xwin::all(display.toStdString()))
            out += QByteArray::fromStdString(w.name) + ' ' + QByteArray::number(w.x) + ',' + QByteArray::number(w.y) +
                   ' ' + QByteArray::number(w.width) + 'x' + QByteArray::number(w.height) + (w.viewable ? " v" : "") +
                   '\n';
        return out;
    }
    unsigned long mainWindowId() const
    {
        for (const xwin::Info &w : xwin::all(display.toStdString()))
            if (w.viewable && QString::fromStdString(w.name).startsWith(QLatin1String("Tovasi")))
                return w.id;
        return 0;
    }
    QRect mainWindow() const
    {
        const auto w = windows(QStringLiteral("^Tovasi"));
        return w.isEmpty() ? QRect() : w.first();
    }
    // The icon docked in the tray host: a window inside the host's panel.
    QRect trayIcon() const
    {
        const auto panels = windows(QStringLiteral("^panel$"));
        if (panels.isEmpty())
            return {};
        for (const QRect &r : windows(QStringLiteral(".*")))
            if (panels.first().contains(r) && r != panels.first() && r.width() > 8 && r.height() > 8)
                return r;
        return {};
    }
    // The tray icon's popup menu while it is shown.
    QRect popupMenu() const
    {
        for (const QRect &r : windows(QStringLiteral("^(?!panel$)")))
            if (r.width() >= 64 && r.width() < 400 && r.height() < 200)
                return r;
        return {};
    }
    void click(const QPoint &at, int button = 1) const
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QString::number(button)});
    }
    // The top bar's close button, at the window's top-right corner.
    void clickClose(const QRect &window) const { click(QPoint(window.right() - 23, window.top() + 19)); }

    std::unique_ptr<QProcess> startProgram(QByteArray *err) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(xenv());
        p->start(QStringLiteral(VYR_DESKTOP_PATH), {});
        p->waitForStarted(5000);
        connect(p.get(), &QProcess::readyReadStandardError, p.get(),
                [raw = p.get(), err] { *err += raw->readAllStandardError(); });
        return p;
    }

    // The tray host; started again if it gave up early (a busy machine).
    void startTrayHost()
    {
        for (int attempt = 0; attempt < 3 && windows(QStringLiteral("^panel$")).isEmpty(); ++attempt) {
            if (trayHost) {
                trayHost->kill();
                trayHost->waitForFinished(2000);
            }
            trayHost = std::make_unique<QProcess>();
            trayHost->setProcessEnvironment(xenv());
            trayHost->start(tool("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                             QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                             QStringLiteral("--width"), QStringLiteral("64"), QStringLiteral("--heighttype"),
                             QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
                             QStringLiteral("--SetDockType"), QStringLiteral("false")});
            QVERIFY(trayHost->waitForStarted(5000));
            QElapsedTimer waited;
            waited.start();
            while (windows(QStringLiteral("^panel$")).isEmpty() && trayHost->state() == QProcess::Running &&
                   waited.elapsed() < 10000)
                QTest::qWait(50);
        }
        QVERIFY2(!windows(QStringLiteral("^panel$")).isEmpty(), trayHost->readAllStandardError().constData());
    }

private slots:
    void initTestCase()
    {
        for (const char *t : {"Xvfb", "trayer", "xdotool"})
            if (tool(t).isEmpty())
                QSKIP(qPrintable(
                    QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(QLatin1String(t))));
        // A free display; the server is started again on the next free one
        // when it exits or does not accept connections in time.
        bool ready = false;
        QByteArray serverErrors;
        for (int n = 91, attempt = 0; n < 160 && attempt < 3 && !ready; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            ++attempt;
            if (xserver) {
                xserver->kill();
                xserver->waitForFinished(2000);
            }
            display = QStringLiteral(":%1").arg(n);
            xserver = std::make_unique<QProcess>();
            xserver->start(tool("Xvfb"),
                           {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!xserver->waitForStarted(5000))
                continue;
            // The socket appears before the server accepts connections.
            QElapsedTimer waited;
            waited.start();
            while (!ready && waited.elapsed() < 15000 && xserver->state() == QProcess::Running) {
                ready = xwin::canOpen(display.toStdString());
                if (!ready)
                    QTest::qWait(50);
            }
            if (!ready)
                serverErrors += xserver->readAllStandardError();
        }
        QVERIFY2(ready, serverErrors.constData());
        startTrayHost();
    }

    void cleanupTestCase()
    {
        for (auto *p : {trayHost.get(), xserver.get()})
            if (p) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
            }
    }

    // Close to tray on: the window hides and comes back from the icon; a right
    // click opens the menu only; "退出" quits with 0.
    void hideToTrayAndQuitFromTheMenu()
    {
        QVERIFY(StorageUtils::setCloseToTray(true));  // the program reads the same preferences file
        QByteArray err;
        auto program = startProgram(&err);
        QTRY_VERIFY2_WITH_TIMEOUT(mainWindow().isValid() && trayIcon().isValid(), dump().constData(), 20000);
        const QPoint icon = trayIcon().center();

        clickClose(mainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow().isValid(), 5000);
        QTest::qWait(300);
        QCOMPARE(program->state(), QProcess::Running);

        // A close from the system (as a window manager sends it) asks the same.
        click(icon);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow().isValid(), 5000);
        QTest::qWait(500);
        QVERIFY(xwin::requestClose(display.toStdString(), mainWindowId()));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow().isValid(), 5000);
        QTest::qWait(300);
        QCOMPARE(program->state(), QProcess::Running);

        click(icon);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow().isValid(), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(err.contains("[TrayUtils] tray event: click"), err.constData(), 5000);
        QTest::qWait(500);  // past the always-on-top pulse, as a person would be

        clickClose(mainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindow().isValid(), 5000);
        click(icon, 3);
        QRect menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = popupMenu()).isValid(), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(err.contains("[TrayUtils] tray event: right-click"), dump().constData(), 5000);
        QTest::qWait(300);
        QVERIFY(!mainWindow().isValid());  // the menu only

        click(menu.center());  // its one entry
        QVERIFY2(program->waitForFinished(10000), err.constData());
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    // The menu from the keyboard: Escape closes it and the program goes on;
    // the arrow keys pick the entry and Enter chooses it.
    void menuFromTheKeyboard()
    {
        QByteArray err;
        auto program = startProgram(&err);
        QTRY_VERIFY2_WITH_TIMEOUT(mainWindow().isValid() && trayIcon().isValid(), dump().constData(), 20000);
        const QPoint icon = trayIcon().center();
        click(icon, 3);
        QTRY_VERIFY2_WITH_TIMEOUT(popupMenu().isValid(), dump().constData(), 5000);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY2_WITH_TIMEOUT(!popupMenu().isValid(), dump().constData(), 5000);
        QTest::qWait(300);
        QCOMPARE(program->state(), QProcess::Running);

        click(icon, 3);
        QTRY_VERIFY2_WITH_TIMEOUT(popupMenu().isValid(), dump().constData(), 5000);
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY2(program->waitForFinished(10000), err.constData());
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    // A tray host started anew (a panel restarted) gets the icon again.
    void iconMovesToANewTrayHost()
    {
        QByteArray err;
        auto program = startProgram(&err);
        QTRY_VERIFY2_WITH_TIMEOUT(mainWindow().isValid() && trayIcon().isValid(), dump().constData(), 20000);
        trayHost->terminate();
        QVERIFY(trayHost->waitForFinished(3000));
        QTRY_VERIFY_WITH_TIMEOUT(windows(QStringLiteral("^panel$")).isEmpty(), 5000);
        startTrayHost();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(trayIcon().isValid(), dump().constData(), 10000);
        program->terminate();
        QVERIFY(program->waitForFinished(10000));
    }

    // Close to tray off (the default): closing quits with 0.
    void closeQuitsByDefault()
    {
        QVERIFY(StorageUtils::setCloseToTray(false));
        QByteArray err;
        auto program = startProgram(&err);
        QTRY_VERIFY2_WITH_TIMEOUT(mainWindow().isValid() && trayIcon().isValid(), dump().constData(), 20000);
        clickClose(mainWindow());
        QVERIFY2(program->waitForFinished(10000), err.constData());
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    // The runs above had no session bus: none was started for them (D-Bus
    // would autolaunch one for the display, and it would outlive them).
    void noSessionBusLeftBehind()
    {
        QVERIFY2(!tool("dbus-launch").isEmpty(), "dbus-launch is not installed (scripts/install-deps installs it)");
        QStringList left;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
                continue;
            const QByteArray name = comm.readAll().trimmed();
            if ((name == "dbus-launch" || name == "dbus-daemon") &&
                environ.readAll().split('\0').contains("DISPLAY=" + display.toLatin1()))
                left << pid + QLatin1Char(' ') + QString::fromLatin1(name);
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // No notification area, under a window manager without a task bar:
    // closing to the tray minimises, and starting the program again brings
    // the window back (the second copy hands over and ends). Runs last: it
    // stops the tray host.
    void withoutTrayHostAnotherStartBringsTheWindowBack()
    {
        if (tool("openbox").isEmpty())
            QSKIP("openbox is not installed (scripts/install-deps installs it)");
        trayHost->terminate();
        trayHost->waitForFinished(3000);
        QTRY_VERIFY_WITH_TIMEOUT(windows(QStringLiteral("^panel$")).isEmpty(), 5000);
        QProcess wm;
        wm.setProcessEnvironment(xenv());
        wm.start(tool("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(wm.waitForStarted(5000));
        QTest::qWait(500);

        QVERIFY(StorageUtils::setCloseToTray(true));
        QByteArray err;
        auto program = startProgram(&err);
        QTRY_VERIFY2_WITH_TIMEOUT(mainWindow().isValid(), dump().constData(), 20000);
        QTest::qWait(500);
        clickClose(mainWindow());
        QTRY_VERIFY2_WITH_TIMEOUT(!mainWindow().isValid(), dump().constData(), 5000);
        QCOMPARE(program->state(), QProcess::Running);

        QByteArray secondErr;
        auto second = startProgram(&secondErr);
        QVERIFY2(second->waitForFinished(15000), secondErr.constData());
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(mainWindow().isValid(), dump().constData(), 5000);

        program->terminate();
        program->waitForFinished(5000);
        wm.terminate();
        wm.waitForFinished(3000);
    }
};

VYR_TEST_MAIN(TestTray)
#include "tst_tray.moc"
