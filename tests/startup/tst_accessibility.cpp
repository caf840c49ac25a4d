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

    // Presses a key in the program's window, as the keyboard would.
    void key(const char *name)
    {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                      {QStringLiteral("key"), QLatin1String(name)});
        QVERIFY(xdotool.waitForFinished(5000));
    }
    // The name of the control with the keyboard, once it has settled.
    QString focusedName()
    {
        QTest::qWait(80);
        const Node f = bus.first(app, [this](const Node &n) { return bus.has(n, atspi::Focused); });
        return f.isNull() ? QString() : bus.name(f);
    }
    // Tab round the screen from where the keyboard is: the names in order,
    // once round.
    QStringList tabRound()
    {
        QStringList order;
        for (int i = 0; i < 60; ++i) {
            key("Tab");
            const QString name = focusedName();
            if (!order.isEmpty() && name == order.first())
                break;
            order << name;
        }
        return order;
    }

    // Presses the dialog's button; true once no dialog is left.
    bool closedWith(const Node &dialog, const QString &button)
    {
        return bus.act(bus.waitFor(dialog, QStringLiteral("push button"), button)) &&
               QTest::qWaitFor(
                   [this] {
                       return bus.first(app, [this](const Node &n) { return bus.role(n) == QLatin1String("dialog"); })
                           .isNull();
                   },
                   5000);
    }

    // One Tab round, rotated to start at `first` (empty when it is not on it).
    QStringList roundFrom(const QString &first)
    {
        const QStringList round = tabRound();
        const qsizetype start = round.indexOf(first);
        return start < 0 ? QStringList() : round.mid(start) + round.mid(0, start);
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
            {QStringLiteral("link"), QStringLiteral("English")},
            {QStringLiteral("text"), QStringLiteral("手机号/邮箱")},
            {QStringLiteral("password text"), QStringLiteral("密码")},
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
        // Tab goes round them in the order they are seen.
        QStringList names;
        for (const auto &e : expected)
            names << e.second;
        QCOMPARE(roundFrom(names.first()), names);
    }

    // A field's text set through the interface reaches the program, and
    // presses act: the registration form opens under its heading, with the
    // same account text, and its way back returns to the sign-in form.
    void actionsThroughTheInterface()
    {
        const Node account = need(QStringLiteral("text"), QStringLiteral("手机号/邮箱"));
        QVERIFY(bus.setText(account, QStringLiteral("13800000001")));
        QCOMPARE(bus.text(account), QStringLiteral("13800000001"));

        // A refusal comes as an alert.
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("登录"))));
        QVERIFY(!need(QStringLiteral("alert message"), QStringLiteral("请输入密码")).isNull());

        QVERIFY(bus.act(need(QStringLiteral("link"), QStringLiteral("立即注册"))));
        QVERIFY(!need(QStringLiteral("heading"), QStringLiteral("注册账号")).isNull());
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("确定并登录")).isNull());
        QCOMPARE(bus.text(need(QStringLiteral("text"), QStringLiteral("手机号/邮箱"))), QStringLiteral("13800000001"));
        const QStringList formRound{"访问官网",   "English",  "返回",     "手机号/邮箱", "验证码",
                                    "获取验证码", "设置密码", "显示密码", "确定并登录"};
        QCOMPARE(roundFrom(formRound.first()), formRound);

        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("返回"))));
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("登录")).isNull());

        // The reset form, in the order seen, and back.
        QVERIFY(bus.act(need(QStringLiteral("link"), QStringLiteral("忘记密码？"))));
        QVERIFY(!need(QStringLiteral("heading"), QStringLiteral("重置密码")).isNull());
        const QStringList resetRound{"访问官网",   "English", "返回",     "手机号/邮箱", "验证码",
                                     "获取验证码", "新密码",  "显示密码", "确定"};
        QCOMPARE(roundFrom(resetRound.first()), resetRound);
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("返回"))));
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("登录")).isNull());
    }

    // Signed in by names and roles alone: the masked password is set through
    // the interface, which reads back only its mask; the home screen's tabs and its connect button, which names
    // its state, through a connect to the simulator and back.
    void signInAndConnect()
    {
        QVERIFY(
            bus.setText(need(QStringLiteral("text"), QStringLiteral("手机号/邮箱")), QStringLiteral("13800000001")));
        const Node password = need(QStringLiteral("password text"), QStringLiteral("密码"));
        QVERIFY(bus.setText(password, QStringLiteral("dev-pass-1")));
        QTRY_COMPARE(bus.text(password).size(), 10);
        QVERIFY2(!bus.text(password).contains(QStringLiteral("dev")), qPrintable(bus.text(password)));
        // Shown, the same field reads as plain text.
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("显示密码"))));
        QTRY_COMPARE(bus.text(password), QStringLiteral("dev-pass-1"));
        QTRY_VERIFY(bus.role(password) == QLatin1String("text"));
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("隐藏密码"))));
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("登录"))));
        const Node home = need(QStringLiteral("page tab"), QStringLiteral("首页"));
        QVERIFY2(!home.isNull(), programLog.right(3000).constData());
        QVERIFY(bus.has(home, atspi::Selected));
        // The activity picture the emulator offers comes as a dialog of its own.
        const Node activity = need(QStringLiteral("dialog"), QStringLiteral("活动"));
        QVERIFY(!activity.isNull());
        QVERIFY(bus.has(activity, atspi::Modal));
        QVERIFY(closedWith(activity, QStringLiteral("关闭")));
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

    // Each screen, opened through the interface: every control it shows
    // that takes the keyboard has a name, and Tab goes round them in the
    // order they are seen.
    void everyScreenNamesItsControls_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("open");   // a button of the tab that opens a page or layer
        QTest::addColumn<QString>("close");  // the button that closes it again
        // The Tab order, from the side navigation's first tab round.
        QTest::addColumn<QStringList>("order");
        const QStringList side{QStringLiteral("首页"), QStringLiteral("会员"), QStringLiteral("我的")};
        const QStringList top{QStringLiteral("公告"), QStringLiteral("常见问题"), QStringLiteral("问题反馈"),
                              QStringLiteral("网址导航")};
        const QStringList page = side + top + QStringList{QStringLiteral("返回")};
        const QString back = QStringLiteral("返回");
        QTest::newRow("home") << QStringLiteral("首页") << QString() << QString()
                              << (side + top + QStringList{"智能模式", "点击启动", "日本 东京", "关闭"});
        QTest::newRow("membership")
            << QStringLiteral("会员") << QString() << QString()
            << (side + top + QStringList{"普通会员 VIP", "超级会员 SVIP", "购买", "购买", "购买", "查看会员对比 >"});
        QTest::newRow("account") << QStringLiteral("我的") << QString() << QString()
                                 << (side + top +
                                     QStringList{"复制ID", "复制账号", "续费 VIP", "续费 SVIP", "优惠券", "我的订单",
                                                 "官网/防丢失", "检查更新 v1.0.0(1)", "关闭窗口时 退出",
                                                 "语言 简体中文", "断网保护 已关闭", "允许局域网访问 已开启",
                                                 "诊断信息", "换绑账号", "修改密码", "退出登录"});
        QTest::newRow("coupons") << QStringLiteral("我的") << QStringLiteral("优惠券") << back
                                 << (page + QStringList{"去使用", "去使用"});
        QTest::newRow("orders") << QStringLiteral("我的") << QStringLiteral("我的订单") << back
                                << (page + QStringList{"复制订单号", "复制订单号", "复制订单号"});
        QTest::newRow("find us") << QStringLiteral("我的") << QStringLiteral("官网/防丢失") << back
                                 << (page + QStringList{"永久保存", "复制地址", "访问官网"});
        QTest::newRow("diagnostics") << QStringLiteral("我的") << QStringLiteral("诊断信息") << back
                                     << (page + QStringList{"更新路由数据", "复制"});
        QTest::newRow("notices") << QStringLiteral("首页") << QStringLiteral("公告") << back << page;
        QTest::newRow("questions") << QStringLiteral("首页") << QStringLiteral("常见问题") << back
                                   << (page + QStringList{"连接失败怎么办？", "智能模式和全局模式有什么区别？",
                                                          "付款后会员没有到账？"});
        QTest::newRow("feedback") << QStringLiteral("首页") << QStringLiteral("问题反馈") << back
                                  << (page + QStringList{"连接问题", "充值问题", "其他问题", "详细描述", "添加图片",
                                                         "附带诊断信息（连接方式、加速状态与版本，不含密码和密钥）",
                                                         "提交反馈"});
        QTest::newRow("line drawer") << QStringLiteral("首页") << QStringLiteral("日本 东京") << QStringLiteral("关闭")
                                     << QStringList{"VIP 线路", "SVIP 线路", "关闭",        "最快线路 · 香港 01",
                                                    "香港 01",  "日本 东京", "美国 洛杉矶", "回国 上海"};
        QTest::newRow("order form") << QStringLiteral("会员") << QStringLiteral("购买") << back
                                    << (page + QStringList{"优惠券", "支付宝", "微信支付", "USDT", "去支付"});
        QTest::newRow("language dialog") << QStringLiteral("我的") << QStringLiteral("语言") << QStringLiteral("关闭")
                                         << QStringList{"简体中文", "English"};
        QTest::newRow("sign-out dialog") << QStringLiteral("我的") << QStringLiteral("退出登录")
                                         << QStringLiteral("取消") << QStringList{"取消", "退出"};
    }
    void everyScreenNamesItsControls()
    {
        QFETCH(QString, tab);
        QFETCH(QString, open);
        QFETCH(QString, close);
        QFETCH(QStringList, order);
        QVERIFY(bus.act(need(QStringLiteral("page tab"), tab)));
        QTRY_VERIFY_WITH_TIMEOUT(bus.has(need(QStringLiteral("page tab"), tab), atspi::Selected), 5000);
        if (!open.isEmpty()) {
            Node button;
            QTRY_VERIFY_WITH_TIMEOUT(!(button = bus.first(app,
                                                          [&](const Node &n) {
                                                              return bus.role(n) == QLatin1String("push button") &&
                                                                     bus.name(n).startsWith(open);
                                                          }))
                                          .isNull(),
                                     10000);
            QVERIFY(bus.act(button));
            QVERIFY(!need(QStringLiteral("push button"), close).isNull());
        }
        QTest::qWait(600);  // the page's fade
        QStringList unnamed;
        for (const Node &n : bus.find(app, [this](const Node &n) { return bus.has(n, atspi::Focusable); })) {
            if (bus.name(n).isEmpty())
                unnamed << bus.role(n);
        }
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(unnamed.join(QStringLiteral(", ")) + QStringLiteral(" without a name\n") + bus.dump(app)));
        // Once round with Tab, in the order seen, from the first expected on.
        QStringList round = tabRound();
        const qsizetype start = round.indexOf(order.value(0, QStringLiteral("首页")));
        QVERIFY2(start >= 0, qPrintable(round.join(QStringLiteral(" | "))));
        round = round.mid(start) + round.mid(0, start);
        QVERIFY2(round == order, qPrintable(round.join(QStringLiteral(" | "))));
        if (!open.isEmpty())
            QVERIFY(bus.act(need(QStringLiteral("push button"), close)));
    }

    // The account tab's sign-out: a modal dialog named by its title, closed with
    // 取消, opened again and confirmed; the sign-in screen comes back.
    void signOutThroughItsDialog()
    {
        QVERIFY(bus.act(need(QStringLiteral("page tab"), QStringLiteral("我的"))));
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("退出登录"))));
        const Node dialog = need(QStringLiteral("dialog"), QStringLiteral("退出登录"));
        QVERIFY(!dialog.isNull());
        QVERIFY(bus.has(dialog, atspi::Modal));
        QVERIFY(closedWith(dialog, QStringLiteral("取消")));
        QVERIFY(bus.act(need(QStringLiteral("push button"), QStringLiteral("退出登录"))));
        const Node again = need(QStringLiteral("dialog"), QStringLiteral("退出登录"));
        QVERIFY(!again.isNull());
        QVERIFY(bus.act(bus.waitFor(again, QStringLiteral("push button"), QStringLiteral("退出"))));
        QVERIFY(!need(QStringLiteral("push button"), QStringLiteral("登录")).isNull());
    }
};

VYR_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
