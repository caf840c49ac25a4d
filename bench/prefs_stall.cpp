// The longest wait of the calling (UI) thread during a burst of 100
// preference writes: as the store now writes (queued for the background
// writer), and as it wrote before (each change waiting for the disk, shown
// here by flushing after every write). Prints milliseconds.

#include "core/stores/storage_utils.h"
#include "platform/background_writer.h"
#include "startup/app_identity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Figures {
    double longestMs = 0;
    double medianMs = 0;
    double totalMs = 0;
};

Figures burst(bool waitForDisk)
{
    std::vector<double> waits;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        StorageUtils::setNoticeId(i);
        if (waitForDisk)
            BackgroundWriter::instance().flush();
        waits.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    BackgroundWriter::instance().flush();
    const double total = double(all.nsecsElapsed()) / 1e6;
    std::sort(waits.begin(), waits.end());
    return Figures{waits.back(), waits[waits.size() / 2], total};
}
}  // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    AppIdentity::apply();
    // A document of a signed-in user's size.
    StorageUtils::setUser(
        User::fromJson(nlohmann::json{{"uid", 42}, {"token", std::string(64, 't')}, {"username", "13800000001"}}));
    StorageUtils::setQtReturnDomains(QString(1500, QLatin1Char('d')));
    BackgroundWriter::instance().flush();
    const int rounds = 5;
    Figures queued, synced;
    for (int r = 0; r < rounds; ++r) {
        const Figures a = burst(false);
        const Figures b = burst(true);
        queued.longestMs = std::max(queued.longestMs, a.longestMs);
        synced.longestMs = std::max(synced.longestMs, b.longestMs);
        queued.medianMs += a.medianMs / rounds;
        synced.medianMs += b.medianMs / rounds;
        queued.totalMs += a.totalMs / rounds;
        synced.totalMs += b.totalMs / rounds;
    }
    std::printf("100 preference writes, %d rounds          longest wait  median wait  burst until on disk\n", rounds);
    std::printf("queued for the background writer (now)   %9.3f ms  %9.3f ms  %9.1f ms\n", queued.longestMs,
                queued.medianMs, queued.totalMs);
    std::printf("waiting for the disk on each write       %9.3f ms  %9.3f ms  %9.1f ms\n", synced.longestMs,
                synced.medianMs, synced.totalMs);
    return 0;
}
