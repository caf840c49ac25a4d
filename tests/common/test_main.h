#pragma once

// Entry point of every test executable: each run gets its own empty
// application-support, config and runtime directories, so no test touches
// the real user's data.

#include "core/theme/app_theme.h"
#include "platform/background_writer.h"
#include "startup/app_identity.h"
#include "startup/vyr_application.h"

#include <QDir>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pthread.h>

Q_IMPORT_QML_PLUGIN(VyrPlugin)

namespace testenv {
inline QString &root()
{
    static QString r;
    return r;
}

inline void isolate(const QTemporaryDir &dir)
{
    root() = dir.path();
    for (const char *sub : {"data", "config", "cache", "run"})
        QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(dir.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (dir.path() + QStringLiteral("/run")).toLocal8Bit());
}

// In-test servers write to peers that left. QTest installs its own SIGPIPE
// handler over an ignored one, so the signal is blocked instead: blocked in
// main before any thread starts, every thread inherits it and a write to a
// closed socket just fails with EPIPE.
inline void blockSigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
}  // namespace testenv

#define VYR_TEST_MAIN(TestClass)                                                                                       \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        testenv::blockSigpipe();                                                                                       \
        QTemporaryDir dir;                                                                                             \
        testenv::isolate(dir);                                                                                         \
        VyrApplication app(argc, argv);                                                                                \
        AppTheme::useOneCjkFace(); /* the program's font list, as its first screen has it */                           \
        AppIdentity::apply();                                                                                          \
        TestClass tc;                                                                                                  \
        const int code = QTest::qExec(&tc, argc, argv);                                                                \
        BackgroundWriter::instance().flush(); /* before the folder goes */                                             \
        return code;                                                                                                   \
    }
