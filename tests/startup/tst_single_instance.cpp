/*
 * Starts real copies of the desktop program as child processes and checks that, for one data
 * directory, a single copy keeps running while a later one hands over its arguments and exits with
 * 0. The argument codec is tested in-process first. Each process test, or each round of one, uses
 * a fresh temporary directory for data and socket, so copies from different runs cannot meet.
 * Results are judged from process state, exit code and log lines on stderr, which is why
 * startCopy() turns that output on.
 */
#include "common/test_main.h"

#include "platform/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace {
// A copy of the program with its own data directory, offscreen.
std::unique_ptr<QProcess> startCopy(const QString &dataHome, const QStringList &args)
{
    // Destroying a QProcess kills a child that is still running, so a test that returns early on a
    // failed check leaves no copy behind.
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("VYR_LOG_STDERR"), QStringLiteral("1"));  // diagnostics also on stderr
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(VYR_DESKTOP_PATH), args);
    return p;
}

// Has to match the path the program itself listens on; otherwise waitForListener() runs into its
// timeout.
QString socketPath(const QString &dataHome) { return dataHome + QStringLiteral("/tovasi/vyr_desktop/tovasi.sock"); }

// The socket file's existence is the sign of readiness, so this suits only a data directory
// without an old socket. A copy that ends early gives false at once instead of after 20 s.
bool waitForListener(QProcess &p, const QString &dataHome)
{
    if (!p.waitForStarted(20000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && p.state() == QProcess::Running) {
        if (QFileInfo::exists(socketPath(dataHome)))
            return true;
        // qWait() runs the event loop, which lets QProcess notice the child's end; with a plain
        // sleep state() would stay at Running.
        QTest::qWait(20);
    }
    return false;
}
}  // namespace

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void argumentsCodec_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("texts") << QByteArray(R"(["--a","中文"])") << true << QStringList{"--a", QStringLiteral("中文")};
        // Items that are not strings come back as their JSON text: 1 becomes "1" and null becomes
        // "null".
        QTest::newRow("mixed items") << QByteArray(R"([1,true,null,"x"])") << true
                                     << QStringList{"1", "true", "null", "x"};
        QTest::newRow("empty list") << QByteArray("[]") << true << QStringList{};
        QTest::newRow("object") << QByteArray(R"({"a":1})") << false << QStringList{};
        // Neither valid UTF-8 nor a closed array. The result is no list at all, which is distinct
        // from the empty list that "[]" gives.
        QTest::newRow("garbage") << QByteArray("\xff[") << false << QStringList{};
    }
    void argumentsCodec()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, isList);
        QFETCH(QStringList, args);
        const auto decoded = SingleInstance::decodeArgs(message);
        QCOMPARE(decoded.has_value(), isList);
        if (isList)
            QCOMPARE(*decoded, args);
        // Runs for the rejected rows too: their args are empty, and an encoded empty list must
        // decode to an empty list, not to nullopt.
        QCOMPARE(SingleInstance::decodeArgs(SingleInstance::encodeArgs(args)), std::optional<QStringList>(args));
    }

    void secondCopyHandsOverItsArguments()
    {
        QTemporaryDir home;
        auto first = startCopy(home.path(), {});
        QVERIFY(waitForListener(*first, home.path()));

        // Started only once the first copy listens, so the roles are fixed. The space and the
        // Chinese text show that argument boundaries and encoding survive the transfer.
        auto second = startCopy(home.path(), {QStringLiteral("--open"), QStringLiteral("链接 one")});
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        const QByteArray secondErr = second->readAllStandardError();
        QVERIFY(!secondErr.contains("Navigator:"));                          // never mounted a window
        QVERIFY2(!secondErr.contains("QEventLoop"), secondErr.constData());  // and ended cleanly

        // Only this user may connect to the running copy.
        QCOMPARE(QFileInfo(socketPath(home.path())).permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                       QFile::ExeUser),
                 QFile::Permissions());

        // Each read drains the pipe and the macro repeats its expression, so the pieces are
        // collected here; a log line split over two reads is still found.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += first->readAllStandardError()).contains("arguments received"), 20000);
        QVERIFY2(err.contains(R"(SingleInstance: arguments received: ["--open","链接 one"])"), err.constData());
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }

    // Two copies started at the same instant: exactly one mounts its window,
    // the other hands over its arguments and exits 0.
    void simultaneousCopiesMountOnce()
    {
        // Which copy wins may differ from run to run, so the race is repeated, each time with a
        // new directory.
        for (int round = 0; round < 4; ++round) {
            QTemporaryDir home;
            std::unique_ptr<QProcess> copies[2] = {startCopy(home.path(), {QStringLiteral("--round-a")}),
                                                   startCopy(home.path(), {QStringLiteral("--round-b")})};
            QVERIFY(copies[0]->waitForStarted(20000) && copies[1]->waitForStarted(20000));
            QTRY_VERIFY_WITH_TIMEOUT(copies[0]->state() != QProcess::Running || copies[1]->state() != QProcess::Running,
                                     20000);
            // Index of the copy that ended. If copy 0 has exited, ended is 0, copy 1 is the
            // running one, and its log must show "--round-a", the arguments of copy 0.
            const int ended = copies[0]->state() == QProcess::Running ? 1 : 0;
            QProcess &handed = *copies[ended];
            QProcess &running = *copies[1 - ended];
            // waitForFinished() returns false for a process that has already ended, hence the
            // state check first.
            QVERIFY(handed.state() == QProcess::NotRunning || handed.waitForFinished(10000));
            const QByteArray handedErr = handed.readAllStandardError();
            QVERIFY2(handed.exitStatus() == QProcess::NormalExit, handedErr.right(4000).constData());
            QCOMPARE(handed.exitCode(), 0);
            QVERIFY(!handedErr.contains("Navigator:"));
            QByteArray err;
            const QByteArray expected =
                ended == 0 ? R"(arguments received: ["--round-a"])" : R"(arguments received: ["--round-b"])";
            QTRY_VERIFY2_WITH_TIMEOUT((err += running.readAllStandardError()).contains(expected), err.constData(),
                                      20000);
            // Checked without a retry: the window's line must already be in the log when the
            // arguments line arrives.
            QVERIFY(err.contains("Navigator:"));
            QCOMPARE(running.state(), QProcess::Running);
            running.terminate();
            QVERIFY(running.waitForFinished(10000));
        }
    }

    void socketLeftByACrashDoesNotBlock()
    {
        QTemporaryDir home;
        auto crashed = startCopy(home.path(), {});
        QVERIFY(waitForListener(*crashed, home.path()));
        ::kill(pid_t(crashed->processId()), SIGKILL);
        // SIGKILL cannot be caught, so the copy gets no chance to remove its socket.
        // waitForFinished() is true for a killed process as well.
        QVERIFY(crashed->waitForFinished(10000));
        QVERIFY(QFileInfo::exists(socketPath(home.path())));  // left behind

        auto next = startCopy(home.path(), {});
        // It takes over the name: a further copy now hands its arguments to it.
        QByteArray err;
        // waitForListener() would return at once here because of the old socket file, so the new
        // copy's own log line is awaited instead.
        QTRY_VERIFY2_WITH_TIMEOUT((err += next->readAllStandardError()).contains("Navigator: root"), err.constData(),
                                  20000);
        auto third = startCopy(home.path(), {QStringLiteral("x")});
        QVERIFY(third->waitForFinished(20000));
        QCOMPARE(third->exitCode(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT((err += next->readAllStandardError()).contains("arguments received: [\"x\"]"),
                                  err.constData(), 20000);
        QCOMPARE(next->state(), QProcess::Running);
        next->terminate();
        QVERIFY(next->waitForFinished(10000));
    }
};

VYR_TEST_MAIN(TstSingleInstance)
#include "tst_single_instance.moc"
