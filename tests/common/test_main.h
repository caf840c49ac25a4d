#pragma once

// Entry point of every test executable: each run gets its own empty
// application-support, config and runtime directories, so no test touches
// the real user's data.

#include "startup/app_identity.h"
#include "startup/vyr_application.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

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
} // namespace testenv

#define VYR_TEST_MAIN(TestClass)                                                                                       \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        std::signal(SIGPIPE, SIG_IGN); /* in-test servers write to peers that left */                                  \
        QTemporaryDir dir;                                                                                             \
        testenv::isolate(dir);                                                                                         \
        VyrApplication app(argc, argv);                                                                                \
        AppIdentity::apply();                                                                                          \
        TestClass tc;                                                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
