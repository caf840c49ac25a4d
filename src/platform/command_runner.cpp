/*
 * Starts system tools without blocking: process signals and a timer settle a deferred result that
 * the coroutine awaits. The process object lives on the heap because it must outlast the coroutine
 * when the limit passes first; it deletes itself when the program finishes or fails to start.
 */
#include "command_runner.h"

#include "async/deferred.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_WIN
#include "win_instance_mutex.h"
#endif

#include <memory>
#include <stdexcept>

QCoro::Task<CommandResult> runCommand(QString program, QStringList args, std::chrono::milliseconds limit)
{
    auto *process = new QProcess;
    Deferred<CommandResult> done;
    QObject::connect(process, &QProcess::finished, process,
                     [process, done](int code, QProcess::ExitStatus status) mutable {
                         // A crash has no meaningful exit code and gives -1, as a timeout does;
                         // only the text "timeout" tells them apart.
                         done.resolve(CommandResult{status == QProcess::NormalExit ? code : -1,
                                                    QString::fromLocal8Bit(process->readAllStandardError())});
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) mutable {
        // A program that fails to start never emits finished, so it is handled here; a crash also
        // emits finished and is left to that handler.
        if (error == QProcess::FailedToStart) {
            done.fail(std::make_exception_ptr(std::runtime_error(process->errorString().toStdString())));
            process->deleteLater();
        }
    });
    // With the process as context, the timer is dropped once the process object is deleted.
    QTimer::singleShot(limit, process, [done]() mutable {
        done.resolve(CommandResult{-1, QStringLiteral("timeout")});
    });
    process->start(program, args);
    co_return co_await done;
}

QString systemCommandPath(const QString &name)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(winmutex::systemDirectory()) + QLatin1Char('\\') + name + QStringLiteral(".exe");
#else
    for (const char *folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        QString path = QLatin1String(folder) + name;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    // Still a full path, so PATH is not searched; if nothing is there, runCommand throws.
    return QStringLiteral("/usr/bin/") + name;
#endif
}
