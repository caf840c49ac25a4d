#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>

// The result of running a system tool.
struct CommandResult {
    int exitCode = 0;
    QString errorOutput;
};

// Runs a program with arguments (no shell) and waits at most `limit`; when
// the limit passes, yields exit code -1 and "timeout" and leaves the program
// to finish on its own. Throws std::runtime_error when it cannot start.
using CommandRunner =
    std::function<QCoro::Task<CommandResult>(QString program, QStringList args, std::chrono::milliseconds limit)>;

QCoro::Task<CommandResult> runCommand(QString program, QStringList args, std::chrono::milliseconds limit);

// The full path of a tool of the operating system (on Windows in the system
// folder, e.g. C:\Windows\System32\reg.exe; elsewhere the first of
// /usr/sbin, /usr/bin, /sbin, /bin that holds it), so that a program of the
// same name on PATH or in the working folder is never started instead.
QString systemCommandPath(const QString &name);
