// Whole-process figures of the real program idle on the home screen after
// sign-in: the program binary against the service emulator (in this process,
// on free ports), signed in through its automation channel, then left alone.
// Prints its CPU time over the idle period and its peak and current memory.
//   idle_home [seconds, default 60]
#include "common/automation_driver.h"
#include "common/dev_env.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace {
// User plus system CPU seconds of a process.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, utime 14 and stime 15.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A "VmHWM"/"VmRSS" line of /proc/<pid>/status, in MiB.
double memoryMiB(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    QTemporaryDir home;
    auto service = std::make_unique<devservice::DevService>(devenv::serviceOptions());
    service->start();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"data", "config", "cache"})
        env.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(sub).toUpper()),
                   home.filePath(QLatin1String(sub)));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("VYR_DEV_SERVICE"),
               QStringLiteral("%1/%2").arg(service->httpsPort()).arg(service->dnsPort()));
    env.insert(QStringLiteral("VYR_AUTOMATION"), home.filePath(QStringLiteral("automation")));
    env.insert(QStringLiteral("VYR_TUNNEL_LIB"), QStringLiteral(VYR_TUNNEL_SIM));
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(VYR_DESKTOP_PATH), {});
    automation::Driver ui;
    if (!program.waitForStarted(10000) || !ui.connectTo(home.filePath(QStringLiteral("automation")), program)) {
        std::fprintf(stderr, "idle_home: the program did not start\n");
        return 1;
    }
    const bool signedIn =
        ui.clickName(QStringLiteral("loginAccountInput"), 20000) &&
        (ui.type(QStringLiteral("13800000001")), ui.clickName(QStringLiteral("loginPasswordInput"))) &&
        (ui.type(QStringLiteral("dev-pass-1")), ui.clickName(QStringLiteral("loginButton")));
    QElapsedTimer t;
    t.start();
    while (signedIn && !ui.isShown(QStringLiteral("deskHomeView")) && t.elapsed() < 20000)
        idle(100);
    if (!signedIn || !ui.isShown(QStringLiteral("deskHomeView"))) {
        std::fprintf(stderr, "idle_home: sign-in did not reach the home screen\n");
        program.kill();
        return 1;
    }
    idle(5000);  // the start-up loads settle
    const qint64 pid = program.processId();
    const double before = cpuSeconds(pid);
    idle(seconds * 1000);
    const double cpu = cpuSeconds(pid) - before;
    std::printf("idle on the home screen for %d s: CPU %.2f s (%.2f %% of one core), peak memory %.1f MiB, "
                "memory now %.1f MiB\n",
                seconds, cpu, 100.0 * cpu / seconds, memoryMiB(pid, "VmHWM:"), memoryMiB(pid, "VmRSS:"));
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    service->stop();
    return 0;
}
