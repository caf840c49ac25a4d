// Cost of one log line: the whitelist and clearing checks, the time stamp,
// AES-256-CBC, Base64 and the append to the file.

#include "core/stores/storage_utils.h"
#include "core/diagnostics/logger.h"
#include "startup/app_identity.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {
const QString kLine =
    QStringLiteral("DeskHomeController: 连接成功 line 101 (香港 01), tunnel up in 1520 ms, routes set");

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so each call rebuilds the stored state from empty.
void setUp(bool whitelisted)
{
    StorageUtils::clear();
    StorageUtils::setUser(User::fromJson(nlohmann::json{{"uid", 42}, {"token", "t"}}));
    // The stored user is 42: a list of [42] contains that uid, a list of [7] does not.
    StorageUtils::setConfigInfo(ConfigInfo::fromJson(nlohmann::json{{"log_white_list", {whitelisted ? 42 : 7}}}));
    // Runs before the timed loop, which keeps first-line work out of the figures.
    Logger::log(QStringLiteral("first line sets the clearing mark"));
}

void BM_LogLineWritten(benchmark::State &state)
{
    setUp(true);
    for (auto _ : state)
        Logger::log(kLine);
}
BENCHMARK(BM_LogLineWritten);

void BM_LogLineDropped(benchmark::State &state)
{
    setUp(false);
    for (auto _ : state)
        Logger::log(kLine);
}
BENCHMARK(BM_LogLineDropped);
}  // namespace

int main(int argc, char **argv)
{
    // Declared before the application object, so it is destroyed after it, and the directory is
    // removed only then.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    AppIdentity::apply();
    (void)QCoro::waitFor(Logger::init());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
