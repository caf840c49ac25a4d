#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

// The route data directory and the files in it that the tunnel reads: seeded
// from the program's assets, refreshed in the background.
class RouteUtils {
public:
    // A file refreshed from the web and where to get it, in order.
    struct DownloadFile {
        QString name;
        QStringList urls;
    };

    // Copies the seed files (once per process).
    static QCoro::Task<> init();
    // Refreshes the range file (route allot), then the geo files; a call
    // while a refresh runs waits for that one.
    static QCoro::Task<> update();
    // What the last refresh did. A download that was refused (its content or
    // its address failed the checks) stays refused, with its reason in the
    // UI's words, until that file is next taken.
    struct Outcome {
        int updated = 0;
        bool failed = false;  // the service or a download could not be reached
    };
    static Outcome lastOutcome();
    // File name -> why its download was not taken.
    static QHash<QString, QString> refusals();
    // The refusals as one line, "name：reason；…" by name; empty without one.
    static QString refusalSummary();
    // The folder "assets" in the application-support directory, created when missing.
    static QString getTargetDir();
    // Waits for the seed copy; the route data directory with forward slashes
    // (the tunnel's "geo_env_path").
    static QCoro::Task<QString> getGeoEnvPath();
    // The mainland-China IPv4 ranges, one CIDR block per entry, in file order.
    // Seeds the file from the application's assets when it is missing.
    static QCoro::Task<QStringList> getPlatformCnIp();
    // The range file's name on this platform.
    static QString cnIpFileName();

    // Runs at most once per process; later callers wait for the same run.
    static QCoro::Task<> copyAssetsToTargetDir();
    static QCoro::Task<> updateRouteAllot();
    static QCoro::Task<> updateGeoFiles();
    // The same from the given sources.
    static QCoro::Task<> updateGeoFiles(QList<DownloadFile> files);
    // The file is missing or its age in whole days is 7 or more.
    static bool shouldDownload(const QString &name);
    // Downloads url into dir/name; a failure leaves the previous file as it was.
    // Only https; with a SHA-256 (hex), the file must match it.
    static QCoro::Task<bool> downloadFile(QString url, QString name, QString dir, QString sha256 = QString());
    // Why a downloaded copy of `name` must not replace the current one
    // (empty when it may), in the UI's words: a range list holds IPv4 CIDR
    // lines only, none wider than /kMinRoutePrefix, together less than
    // 1/kMaxRouteShareDivisor of the address space; a geo file is a list of
    // entries in V2Ray's format.
    static constexpr int kMinRoutePrefix = 8;
    static constexpr int kMaxRouteShareDivisor = 4;
    static QString checkDownload(const QString &name, const QByteArray &bytes);

    // The geo files and their sources (build settings).
    static QList<DownloadFile> downloadFiles();
    // The seed assets in copy order: resource path and file name.
    static QList<QPair<QString, QString>> seedAssets();
    // Tests only: the next call copies again.
    static void resetSeedCopyForTests();
    // Blocks until the seed copy's thread has ended (at most 10 s). The
    // process calls it before it ends: that thread reads the program's
    // embedded files, which go away with the process's static data.
    static void waitForFileWork();
};
