/*
 * Runs the adapter repair against a scripted command runner, so no real registry is touched. The
 * runner hands back the prepared query or delete result, or throws, and records the command line
 * it was given; the status, the message and the recorded commands are then compared. Script and
 * record share one global, which has to be refilled before a repair starts. The real runner and
 * the lookup of system tools are tested separately with real processes.
 */
#include "common/await.h"
#include "common/test_main.h"

#include "core/diagnostics/adapter_repair.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {
// A fake "reg": per sub-command, an exit code and error output, or a throw.
struct FakeReg {
    CommandResult query;
    CommandResult removal;
    bool throws = false;
    QStringList calls;
};
// Global because the runner is handed over as a plain function and has no state of its own.
// repair() replaces the whole value for its row, so no calls carry over from the row before.
FakeReg g_reg;

// The time limit is ignored; a hanging command is played by a prepared result of -1 and "timeout".
QCoro::Task<CommandResult> fakeRunner(QString program, QStringList args, std::chrono::milliseconds)
{
    // Recorded before the throw, so a row whose command cannot start still shows the query as its
    // first call.
    g_reg.calls << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    if (g_reg.throws)
        throw std::runtime_error("no such program");
    // The first argument picks the answer: "query" gets the query result, anything else the
    // removal result.
    co_return args.value(0) == QLatin1String("query") ? g_reg.query : g_reg.removal;
}
}  // namespace

class TstAdapterRepair : public QObject {
    Q_OBJECT
private slots:
    void notReady_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("notReady");
        QTest::newRow("lower") << "wintun device not ready" << true;
        // Case does not matter, but the space does: "Device NOT READY" matches, while "notready"
        // in the next row does not.
        QTest::newRow("capitals") << "Device NOT READY" << true;
        QTest::newRow("joined") << "notready" << false;
        QTest::newRow("other") << "adapter busy" << false;
    }
    void notReady()
    {
        QFETCH(QString, message);
        QFETCH(bool, notReady);
        QCOMPARE(WintunRepair().isAdapterError(message), notReady);
        QVERIFY(!AdapterRepair().isAdapterError(message));  // elsewhere no error is the adapter's
    }

    void repair_data()
    {
        QTest::addColumn<int>("queryCode");
        QTest::addColumn<QString>("queryError");
        QTest::addColumn<int>("deleteCode");
        QTest::addColumn<QString>("deleteError");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no key") << 1 << "" << 0 << "" << false << int(DiagStatus::passed)
                                << QStringLiteral("未检测到系统虚拟网卡组件残留");
        // A query that fails in whatever way, here by its time limit, counts as "no key found" and
        // passes; its error text is not shown.
        QTest::newRow("query hangs") << -1 << "timeout" << 0 << "" << false << int(DiagStatus::passed)
                                     << QStringLiteral("未检测到系统虚拟网卡组件残留");
        QTest::newRow("removed") << 0 << "" << 0 << "" << false << int(DiagStatus::fixed)
                                 << QStringLiteral("已清理系统虚拟网卡组件残留");
        // The error output comes with a leading space and a line break; both are trimmed before
        // the text goes behind the prefix.
        QTest::newRow("delete fails") << 0 << "" << 1 << " 拒绝访问。\r\n"
                                      << false << int(DiagStatus::failed) << QStringLiteral("清理失败：拒绝访问。");
        // With no error output there is nothing to put behind the prefix, so a general text asks
        // to try again later.
        QTest::newRow("delete fails silently")
            << 0 << "" << 1 << "" << false << int(DiagStatus::failed) << QStringLiteral("清理失败，请稍后重试");
        QTest::newRow("delete hangs") << 0 << "" << -1 << "timeout" << false << int(DiagStatus::failed)
                                      << QStringLiteral("清理失败：timeout");
        // The throw already comes at the query, yet the result is failed and not passed: a runner
        // that throws is told apart from a query with a non-zero exit code.
        QTest::newRow("cannot start") << 0 << "" << 0 << "" << true << int(DiagStatus::failed)
                                      << QStringLiteral("清理异常：no such program");
    }
    void repair()
    {
        QFETCH(int, queryCode);
        QFETCH(QString, queryError);
        QFETCH(int, deleteCode);
        QFETCH(QString, deleteError);
        QFETCH(bool, throws);
        QFETCH(int, status);
        QFETCH(QString, message);
        g_reg = FakeReg{{queryCode, queryError}, {deleteCode, deleteError}, throws, {}};
        WintunRepair repair(&fakeRunner);
        const DiagResult r = testutil::await(repair.repair());
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.message, message);
        const QString reg = systemCommandPath(QStringLiteral("reg"));
        QCOMPARE(g_reg.calls.value(0), reg + QStringLiteral(" query ") + WintunRepair::kWintunKey);
        // The delete follows only a query that ended with 0. value(1) gives an empty string when
        // there was no second call, so a missing delete fails the comparison instead of reading
        // past the list.
        if (queryCode == 0 && !throws)
            QCOMPARE(g_reg.calls.value(1),
                     reg + QStringLiteral(" delete ") + WintunRepair::kWintunKey + QStringLiteral(" /f"));
    }

    void realRunner()
    {
        // The exit code and the error output have to survive together: the shell writes to the
        // error channel and then ends with 3.
        const CommandResult failing =
            testutil::await(runCommand(QStringLiteral("sh"), {"-c", "echo oops >&2; exit 3"}, 5000ms));
        QCOMPARE(failing.exitCode, 3);
        QCOMPARE(failing.errorOutput.trimmed(), QStringLiteral("oops"));
        // The sleep of 2 s outlasts the limit of 100 ms, which gives the same -1 and "timeout"
        // that the repair rows use.
        const CommandResult hanging = testutil::await(runCommand(QStringLiteral("sleep"), {"2"}, 100ms));
        QCOMPARE(hanging.exitCode, -1);
        QCOMPARE(hanging.errorOutput, QStringLiteral("timeout"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 testutil::await(runCommand(QStringLiteral("/nonexistent/reg"), {}, 1000ms)));
    }

    // A tool of the same name earlier on PATH is never the one started.
    void systemToolsByFullPath()
    {
        QTemporaryDir dir;
        QFile fake(dir.filePath(QStringLiteral("sh")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/false\n");
        fake.close();
        // The file must be executable, or a search of PATH would pass over it and the test would
        // prove nothing.
        fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + path);
        const QString sh = systemCommandPath(QStringLiteral("sh"));
        // PATH is put back before the checks, because a failing QVERIFY leaves the function at
        // once and would leave the changed PATH to later tests.
        qputenv("PATH", path);
        QVERIFY2(sh.startsWith(QLatin1Char('/')) && !sh.startsWith(dir.path()), qPrintable(sh));
        QVERIFY(QFileInfo(sh).isExecutable());
        // An unknown tool still gives an absolute path, so starting it cannot fall back to a
        // search of PATH.
        QVERIFY(systemCommandPath(QStringLiteral("no-such-tool")).startsWith(QLatin1Char('/')));
    }
};

VYR_TEST_MAIN(TstAdapterRepair)
#include "tst_adapter_repair.moc"
