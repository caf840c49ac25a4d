// The real program as a screen reader sees it: under an X server and a
// session bus of the test's own (CTest runs it in dbus-run-session), with
// the accessibility bus, against the service emulator and the tunnel
// simulator. The journey goes by roles and names alone.

#include "common/atspi.h"
#include "common/test_main.h"
#include "x_windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using atspi::Node;

class TestAccessibility : public QObject {
    Q_OBJECT

    QString display;
    QTemporaryDir home;
    std::unique_ptr<QProcess> xserver;
    std::unique_ptr<QProcess> service;
    std::unique_ptr<QProcess> program;
    QByteArray programLog;
    atspi::Bus bus;
    Node app;

    static void stop(std::unique_ptr<QProcess> &p)
    {
        if (!p)
            return;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        p.reset();
    }

    // A node of the program's window by role and name, waited for.
    Node need(const QString &role, const QString &name, int timeoutMs = 15000)
    {
        Node n = bus.waitFor(app, role, name, timeoutMs);
        if (n.isNull())
            qWarning().noquote() << "not found:" << role << name << "\n" << bus.dump(app);
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "no session bus: CTest runs this test in dbus-run-session");
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        QVERIFY2(!xvfb.isEmpty(), "Xvfb is not installed (scripts/install-deps installs it)");
        for (int n = 171; n < 240 && display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            xserver = std::make_unique<QProcess>();
            xserver->start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            QElapsedTimer waited;
            waited.start();
            while (xserver->state() != QProcess::NotRunning && waited.elapsed() < 15000 &&
                   !xwin::canOpen(QStringLiteral(":%1").arg(n).toStdString()))
                QTest::qWait(50);
            if (xserver->state() == QProcess::Running && xwin::canOpen(QStringLiteral(":%1").arg(n).toStdString()))
                display = QStringLiteral(":%1").arg(n);
        }
        QVERIFY2(!display.isEmpty(), "no X server");

        QString error;
        QVERIFY2(bus.open(&error), qPrintable(error));

        service = std::make_unique<QProcess>();
        service->setStandardOutputFile(QProcess::nullDevice());
        service->setStandardErrorFile(QProcess::nullDevice());
        service->start(QStringLiteral(VYR_DEVSERVICE_PATH), {});
        QVERIFY(service->waitForStarted(5000));
        QTest::qWait(1000);  // its sockets are open well before the program needs them

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("VYR_TUNNEL_LIB"), QStringLiteral(VYR_TUNNEL_SIM_PATH));
        env.insert(QStringLiteral("VYR_LOG_STDERR"), QStringLiteral("1"));
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::MergedChannels);
        connect(program.get(), &QProcess::readyRead, this, [this] { programLog += program->readAll(); });
        program->start(QStringLiteral(VYR_DESKTOP_PATH), {});
        QVERIFY(program->waitForStarted(5000));
        app = bus.application(QStringLiteral("vyr_desktop"), 20000);
        QVERIFY2(!app.isNull(), programLog.constData());
    }

    void cleanupTestCase()
    {
        stop(program);
        stop(service);
        stop(xserver);
    }

    // What a screen reader lists on the sign-in screen, by role and name;
    // every control it can focus has a name.
    void signInScreenNamesItsControls()
    {
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("登录")).isNull());
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("link"), QStringLiteral("访问官网")},
            {QStringLiteral("text"), QStringLiteral("手机号/邮箱")},
            {QStringLiteral("push button"), QStringLiteral("显示密码")},
            {QStringLiteral("link"), QStringLiteral("忘记密码？")},
            {QStringLiteral("push button"), QStringLiteral("登录")},
            {QStringLiteral("link"), QStringLiteral("立即注册")},
        };
        QList<QPair<QString, QString>> shown;
        for (const Node &n : bus.find(app, [this](const Node &n) { return bus.has(n, atspi::Focusable); })) {
            const QString name = bus.name(n);
            QVERIFY2(!name.isEmpty(), qPrintable(bus.role(n) + QStringLiteral(" without a name\n") + bus.dump(app)));
            shown << qMakePair(bus.role(n), name);
        }
        QCOMPARE(shown, expected);
    }

    // A field's text set through the interface reaches the program, and
    // presses act: the registration form opens under its heading, with the
    // same account text, and its way back returns to the sign-in form.
    void actionsThroughTheInterface()
    {
        const Node account = need(QStringLiteral("text"), QStringLiteral("手机号/邮箱"));
        QVERIFY(bus.setText(account, QStringLiteral("13800000001")));
        QCOMPARE(bus.text(account), QStringLiteral("13800000001"));

        QVERIFY(bus.act(need(QStringLiteral("link"), QStringLiteral("立即注册"))));
        QVERIFY(!need(QStringLiteral("heading"), QStringLiteral("注册账号")).isNull());
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("确定并登录")).isNull());
        QCOMPARE(bus.text(need(QStringLiteral("text"), QStringLiteral("手机号/邮箱"))), QStringLiteral("13800000001"));

        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("返回"))));
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("登录")).isNull());
    }

    // Signed in by names and roles alone (the password typed after it is
    // shown); the home screen's tabs and its connect button, which names
    // its state, through a connect to the simulator and back.
    void signInAndConnect()
    {
        QVERIFY(
            bus.setText(need(QStringLiteral("text"), QStringLiteral("手机号/邮箱")), QStringLiteral("13800000001")));
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("显示密码"))));
        QVERIFY(bus.setText(need(QStringLiteral("text"), QStringLiteral("密码")), QStringLiteral("dev-pass-1")));
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("登录"))));
        const Node home = need(QStringLiteral("page tab"), QStringLiteral("首页"));
        QVERIFY2(!home.isNull(), programLog.right(3000).constData());
        QVERIFY(bus.has(home, atspi::Selected));
        QVERIFY(!bus.has(need(QStringLiteral("page tab"), QStringLiteral("我的")), atspi::Selected));

        // The line drawer: its lines with tier and latency; one chosen.
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("香港 01"))));
        const Node line = need(QStringLiteral("list item"), QStringLiteral("日本 东京"));
        QVERIFY2(!line.isNull(), qPrintable(bus.dump(app)));
        qInfo().noquote() << bus.dump(app);
        QVERIFY(bus.act(line));
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("日本 东京")).isNull());

        const Node connect = need(QStringLiteral("push button"), QStringLiteral("点击启动"));
        QVERIFY(bus.act(connect));
        QTRY_COMPARE_WITH_TIMEOUT(bus.name(connect), QStringLiteral("点击断开"), 20000);
        QVERIFY(bus.act(connect));
        QTRY_COMPARE_WITH_TIMEOUT(bus.name(connect), QStringLiteral("点击启动"), 20000);
    }

    // The account tab's sign-out: a dialog named by its title, confirmed
    // with its button; the sign-in screen comes back.
    void signOutThroughItsDialog()
    {
        QVERIFY(bus.act(need(QStringLiteral("page tab"), QStringLiteral("我的"))));
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("退出登录"))));
        const Node dialog = need(QStringLiteral("dialog"), QStringLiteral("退出登录"));
        QVERIFY(!dialog.isNull());
        QVERIFY(!bus.waitFor(dialog, QStringLiteral("push button"), QStringLiteral("取消")).isNull());
        QVERIFY(bus.act(bus.waitFor(dialog, QStringLiteral("push button"), QStringLiteral("退出"))));
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("登录")).isNull());
    }
};

VYR_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
