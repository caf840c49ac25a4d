/*
 * Keeps the route data directory filled. Seed files are copied out of the embedded resources where
 * none exist yet, and newer copies come over https and replace them once their content has passed
 * checkDownload. update() runs these steps in order: seed copy, range file, geo files. Results
 * gather in two file-wide variables, the outcome of the latest refresh and the refusals by file
 * name. They have no lock, and the seed copy's thread touches neither: it hands its log lines back
 * to the application's thread.
 */
#include "core/routes/route_utils.h"

#include "texts/interface_text.h"
#include "core/network/api_request.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "async/deferred.h"
#include "brand/brand_manager.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/network/endpoint_retry.h"
#include "data/net/api_service.h"
#include "data/net/dio_client.h"
#include "platform/app_paths.h"
#include "log/debug_print.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSaveFile>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
const QString kTag = QStringLiteral("RouteUtils");
const QString kAssetRoot = QStringLiteral(":/Vyr/assets/routes/");

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Writes bytes to path through a temporary file, so a failure never leaves a
// partial file in place of the previous one.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile out(path);
    // The order matters: commit() is reached after a complete write, and it is the step that
    // renames the temporary file onto path. On an early failure the destructor of QSaveFile
    // discards the temporary file, so path keeps its old content.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Empty until the first seed copy begins, and kept after it ends, which is what makes later calls
// wait on the same run instead of copying again.
std::optional<Deferred<bool>> &seedRun()
{
    static std::optional<Deferred<bool>> run;
    return run;
}

// The seed copy's thread while it runs.
QPointer<QThread> &seedWorker()
{
    // QPointer turns null by itself once the finished thread object is deleted, so no one waits on
    // a dangling pointer.
    static QPointer<QThread> worker;
    return worker;
}

// Cleared at the start of update() alone; a route allotment sent again by itself adds to the
// figures of the last refresh.
RouteUtils::Outcome g_outcome;
QHash<QString, QString> g_refusals;

// A download whose content or address failed the checks.
struct Refused : std::runtime_error {
    // The log text goes to what(), the words for the UI to said.
    Refused(const std::string &log, QString said) : std::runtime_error(log), said(std::move(said)) {}
    QString said;
};
}  // namespace

RouteUtils::Outcome RouteUtils::lastOutcome() { return g_outcome; }
QHash<QString, QString> RouteUtils::refusals() { return g_refusals; }

QString RouteUtils::refusalSummary()
{
    QStringList why;
    for (auto it = g_refusals.cbegin(); it != g_refusals.cend(); ++it)
        why << it.key() + uiText("：") + it.value();
    // QHash has no fixed order; sorting gives the same line for the same refusals.
    why.sort();
    return why.join(uiText("；"));
}

QList<QPair<QString, QString>> RouteUtils::seedAssets()
{
    // The downloads write to these same names, so a refreshed file is found by the seed copy and
    // left alone. cnip.txt and gfwlist.txt have no download source here and stay as seeded.
    return {
        {kAssetRoot + QStringLiteral("other/") + cnIpFileName(), cnIpFileName()},
        {kAssetRoot + QStringLiteral("other/geoip.dat"), QStringLiteral("geoip.dat")},
        {kAssetRoot + QStringLiteral("other/geosite.dat"), QStringLiteral("geosite.dat")},
        {kAssetRoot + QStringLiteral("dns/cnip.txt"), QStringLiteral("cnip.txt")},
        {kAssetRoot + QStringLiteral("dns/gfwlist.txt"), QStringLiteral("gfwlist.txt")},
    };
}

QList<RouteUtils::DownloadFile> RouteUtils::downloadFiles()
{
    const BrandSettings &s = BrandManager::settings();
    return {{QStringLiteral("geoip.dat"), s.geoipUrls}, {QStringLiteral("geosite.dat"), s.geositeUrls}};
}

QString RouteUtils::getTargetDir()
{
    QString dir = AppPaths::supportDir() + QStringLiteral("/assets");
    QDir().mkpath(dir);
    return dir;
}

namespace {
// The route allotment sent again, after the seed copy: an old seed file must
// not land over a fresh download.
QCoro::Task<> routeAllotAgain()
{
    co_await RouteUtils::copyAssetsToTargetDir();
    co_await RouteUtils::updateRouteAllot();
}
}  // namespace

QCoro::Task<> RouteUtils::init() { co_await copyAssetsToTargetDir(); }

QCoro::Task<> RouteUtils::copyAssetsToTargetDir()
{
    if (seedRun()) {
        (void)co_await *seedRun();
        co_return;
    }
    Deferred<bool> run;
    // Stored before the first suspension, so a caller arriving during the copy finds the run and
    // does not start a second thread on the same files.
    seedRun() = run;
    const QString dir = getTargetDir();
    // File work on a thread of its own: a slow disk or a virus scanner never
    // holds up the window. Its lines are printed here, in order.
    auto lines = std::make_shared<QStringList>();
    QThread *worker = QThread::create([dir, lines] {
        for (const auto &[asset, name] : seedAssets()) {
            const QString path = dir + QLatin1Char('/') + name;
            // An existing file is kept whatever its age or content; without this a start of the
            // program would put the seed back over a download.
            if (QFileInfo::exists(path))
                continue;
            QFile in(asset);
            QString error;
            if (!in.open(QIODevice::ReadOnly)) {
                *lines << kTag + QStringLiteral(": failed to copy ") + name + QStringLiteral(": ") + in.errorString();
                // One failed file does not stop the others, and the run still resolves to true:
                // the failure shows in the log alone.
                continue;
            }
            if (!writeAtomically(path, in.readAll(), &error)) {
                *lines << kTag + QStringLiteral(": failed to copy ") + name + QStringLiteral(": ") + error;
                continue;
            }
            *lines << kTag + QStringLiteral(": copied ") + name;
        }
    });
    // With the application object as context this handler runs on that object's thread, not on the
    // worker. The worker has finished by then, so the shared list can be read without a lock.
    QObject::connect(worker, &QThread::finished, QCoreApplication::instance(), [worker, lines, run]() mutable {
        worker->deleteLater();
        for (const QString &line : *lines)
            debugPrint(line);
        run.resolve(true);
    });
    // Set before start(), so that waitForFileWork() can find the thread from its first moment.
    seedWorker() = worker;
    worker->start();
    (void)co_await run;
}

void RouteUtils::waitForFileWork()
{
    // This waits for the file work, not for the handler above: that one is queued to the event
    // loop, so coroutines awaiting the run are not resumed here.
    if (QThread *worker = seedWorker())
        worker->wait(QDeadlineTimer(10000));
}

void RouteUtils::resetSeedCopyForTests() { seedRun().reset(); }

QCoro::Task<QString> RouteUtils::getGeoEnvPath()
{
    co_await copyAssetsToTargetDir();
    // On Windows the first call makes all separators backslashes and the second turns them into
    // slashes: "C:\Data/assets" becomes "C:/Data/assets".
    co_return QDir::toNativeSeparators(getTargetDir()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Both names end in "cnip.txt", the suffix by which checkDownload knows a range list. A new name
// must keep it or its content goes unchecked.
QString RouteUtils::cnIpFileName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("mac_cnip.txt");
#else
    return QStringLiteral("windows_cnip.txt");
#endif
}

QCoro::Task<QStringList> RouteUtils::getPlatformCnIp()
{
    // Does not wait for the seed copy: a file not there yet is written here from the same asset.
    // An empty result can mean a failed read or write as well as a file without lines.
    const QString name = cnIpFileName();
    const QString path = getTargetDir() + QLatin1Char('/') + name;
    QString text;
    QFile file(path);
    if (file.exists()) {
        // A file that exists but cannot be opened ends the call; the asset is a substitute for a
        // missing file, not for an unreadable one.
        if (!file.open(QIODevice::ReadOnly)) {
            debugPrint(kTag + QStringLiteral(": failed to read %1: %2").arg(name, file.errorString()));
            co_return {};
        }
        text = QString::fromUtf8(file.readAll());
    } else {
        QFile asset(kAssetRoot + QStringLiteral("other/") + name);
        if (!asset.open(QIODevice::ReadOnly)) {
            debugPrint(kTag + QStringLiteral(": failed to load CN IP from assets: ") + asset.errorString());
            co_return {};
        }
        const QByteArray bytes = asset.readAll();
        QString error;
        if (!writeAtomically(path, bytes, &error)) {
            debugPrint(kTag + QStringLiteral(": failed to load CN IP from assets: ") + error);
            co_return {};
        }
        text = QString::fromUtf8(bytes);
    }
    // "\r\n" stands first so that a Windows line end counts as one break. Blank lines are dropped
    // below, and the others are kept as written, with any spaces around them.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList kept;
    for (const QString &line : text.split(lineBreak))
        if (!line.trimmed().isEmpty())
            kept << line;
    co_return kept;
}

QCoro::Task<> RouteUtils::update()
{
    // A refresh asked for while one runs (start-up and a focus) joins it.
    static std::optional<Deferred<bool>> running;
    if (running) {
        (void)co_await *running;
        co_return;
    }
    Deferred<bool> run;
    running = run;
    // Reached by the call that does the work, not by those that joined it, so a joiner cannot wipe
    // the figures of the running refresh.
    g_outcome = {};
    try {
        // A seed copy still running must not put an old file over a fresh download.
        co_await copyAssetsToTargetDir();
        co_await updateRouteAllot();
        co_await updateGeoFiles();
    } catch (const std::exception &e) {
        // Errors end here so that the two lines after the handler still run; skipping them would
        // leave later refreshes waiting for a run that never ends.
        debugPrint(kTag + QStringLiteral(" update error: ") + errorText(e));
        g_outcome.failed = true;
    }
    // Cleared before the run resolves: a waiter that asks for another refresh on waking then
    // starts a new one instead of joining this finished one.
    running.reset();
    run.resolve(true);
}

QCoro::Task<> RouteUtils::updateRouteAllot()
{
    // Taken before the request goes out, so a failure is reported with the moment of sending, not
    // that of the error.
    const quint64 sentAt = EndpointRetry::instance().ticket();
    std::optional<RouteAllot> fresh;
    QCoro::Task<api::Reply> sending =
        api::send({.what = kTag + QStringLiteral(": updateRouteAllot"),
                   .call = [](ApiService &service) { return service.routeAllot(); },
                   .apply =
                       [&fresh](const BaseReponseData &r) {
                           // Data that is not a JSON object leaves fresh empty and the reply
                           // unapplied. The lambda may hold fresh by reference because the request
                           // is awaited in this same coroutine, while fresh is alive.
                           if (r.data.is_object())
                               fresh = RouteAllot::fromJson(r.data);
                           return fresh.has_value();
                       },
                   .failed =
                       [sentAt](const std::exception &e) {
                           EndpointRetry::instance().failed(e, sentAt, QStringLiteral("routeAllot"), nullptr,
                                                            [] { async::detach(routeAllotAgain()); });
                       }});
    // Past this point fresh is used without a check: Applied is taken to mean that the callback
    // above returned true.
    if (co_await sending != api::Reply::Applied) {
        g_outcome.failed = true;
        co_return;
    }
    const std::optional<RouteAllot> cached = StorageUtils::getRouteAllot();
    debugPrint(kTag + QStringLiteral(": cached route_allot chn.id=") +
               (cached ? QString::number(cached->chn.id) : QStringLiteral("null")) + QStringLiteral(", new chn.id=") +
               QString::number(fresh->chn.id));
    // The id alone decides; url and checksum are not compared. With 7 cached, an answer of 7 stops
    // here and an answer of 8 goes on to the download.
    if (cached && cached->chn.id == fresh->chn.id) {
        debugPrint(QStringLiteral("RouteUtils: route_allot chn.id unchanged, skip download"));
        co_return;
    }
    try {
        QCoro::Task<bool> downloading = downloadFile(fresh->chn.url, cnIpFileName(), getTargetDir(), fresh->chn.sha256);
        if (co_await downloading) {
            // Stored after the file is in place. Storing it earlier would make the next refresh
            // see an unchanged id and skip a download that had failed.
            StorageUtils::setRouteAllot(*fresh);
            ++g_outcome.updated;
            debugPrint(QStringLiteral("RouteUtils: route_allot CN IP updated"));
        } else {
            debugPrint(QStringLiteral("RouteUtils: route_allot CN IP download FAILED"));
        }
    } catch (const std::exception &e) {
        debugPrint(kTag + QStringLiteral(": route_allot download error: ") + errorText(e));
        g_outcome.failed = true;
    }
}

QCoro::Task<> RouteUtils::updateGeoFiles() { return updateGeoFiles(downloadFiles()); }

QCoro::Task<> RouteUtils::updateGeoFiles(QList<DownloadFile> files)
{
    const QString dir = getTargetDir();
    for (const DownloadFile &file : files) {
        if (!shouldDownload(file.name))
            continue;
        bool done = false;
        // The first address that delivers ends the loop. A refusal noted for an earlier address is
        // removed again when a later one succeeds.
        for (const QString &url : file.urls) {
            QCoro::Task<bool> downloading = downloadFile(url, file.name, dir);
            if (co_await downloading) {
                ++g_outcome.updated;
                debugPrint(kTag + QStringLiteral(": updated ") + file.name);
                done = true;
                break;
            }
            debugPrint(kTag + QStringLiteral(": download ") + file.name + QStringLiteral(" from ") + url +
                       QStringLiteral(" failed, trying next"));
        }
        if (!done)
            debugPrint(kTag + QStringLiteral(": all URLs failed for ") + file.name);
    }
}

bool RouteUtils::shouldDownload(const QString &name)
{
    const QFileInfo info(getTargetDir() + QLatin1Char('/') + name);
    if (!info.exists())
        return true;
    const qint64 ageMs = Clock::nowMs() - info.lastModified().toMSecsSinceEpoch();
    // Integer division drops the started day: 6 days and 23 hours give 6 and wait, 604800000 ms
    // give 7 and are due. The age counts from the writing of the local file, so a freshly seeded
    // file also waits its week.
    return ageMs / (24LL * 3600 * 1000) >= 7;
}

// Returns false for two kinds of failure: a refusal is kept by file name for the UI, while another
// error marks the refresh as failed and leaves the refusals alone. The arguments are taken by
// value because the coroutine still needs them after it suspends, when the caller's own may be
// gone.
QCoro::Task<bool> RouteUtils::downloadFile(QString url, QString name, QString dir, QString sha256)
{
    // No address is no failure: the result is true with the file untouched.
    if (url.isEmpty()) {
        g_refusals.remove(name);  // nothing offered: an old refusal is moot
        co_return true;
    }
    try {
        // Checked before the request, so nothing is sent to a plain http address.
        if (!isHttpsUrl(url))
            throw Refused("not an https address: " + url.left(80).toStdString(), uiText("下载地址不是 https"));
        RequestOptions o = DioClient::plainOptions(url);
        // The size limit goes by suffix: ".dat" gets the geo file's, any other name the range
        // list's.
        o.maxResponseBytes = name.endsWith(QLatin1String(".dat")) ? ResponseLimit::geoFile : ResponseLimit::rangeList;
        o.sendTimeout = Clock::scaled(std::chrono::seconds(10));
        o.receiveTimeout = Clock::scaled(std::chrono::seconds(30));
        HttpClient client;  // none of the service's hooks
        QCoro::Task<HttpResponse> pending = client.fetch(o);
        const HttpResponse r = co_await pending;
        // toHex() gives lower-case digits, so the announced value is trimmed and lowered to match;
        // " AB12" and "ab12" compare equal. An empty value skips the comparison, as for the geo
        // files.
        if (!sha256.isEmpty() && QCryptographicHash::hash(r.bytes, QCryptographicHash::Sha256).toHex() !=
                                     sha256.trimmed().toLower().toLatin1())
            throw Refused("the downloaded file does not match its announced SHA-256", uiText("内容与公布的校验值不符"));
        // Runs even when the checksum matched, and before anything is written.
        if (const QString bad = checkDownload(name, r.bytes); !bad.isEmpty())
            throw Refused(bad.toStdString(), bad);
        QDir().mkpath(dir);
        QString error;
        if (!writeAtomically(dir + QLatin1Char('/') + name, r.bytes, &error))
            throw std::runtime_error(error.toStdString());
        g_refusals.remove(name);
        co_return true;
    } catch (const Refused &e) {
        // This handler must stand before the general one: Refused is a std::runtime_error, and the
        // other would take it and lose the reason.
        debugPrint(kTag + QStringLiteral(": downloadFile ") + name + QStringLiteral(" error: ") + errorText(e));
        g_refusals.insert(name, e.said);
        co_return false;
    } catch (const std::exception &e) {
        debugPrint(kTag + QStringLiteral(": downloadFile ") + name + QStringLiteral(" error: ") + errorText(e));
        g_outcome.failed = true;
        co_return false;
    }
}

namespace {
bool isIpv4Cidr(QStringView text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return false;
    bool ok = false;
    const int prefix = text.mid(slash + 1).toInt(&ok);
    // toInt() accepts a leading plus, so "/+8" would read as 8; the last test turns it away.
    if (!ok || prefix < 0 || prefix > 32 || text.mid(slash + 1).startsWith(QLatin1Char('+')))
        return false;
    const auto octets = text.left(slash).split(QLatin1Char('.'));
    if (octets.size() != 4)
        return false;
    for (QStringView octet : octets) {
        if (octet.isEmpty() || octet.size() > 3)
            return false;
        // isDigit() is also true for the digits of other scripts, hence the limit to ASCII.
        for (QChar c : octet)
            if (!c.isDigit() || c.unicode() > 0x7f)
                return false;
        if (octet.toInt() > 255)
            return false;
    }
    return true;
}

// A protobuf message made only of field 1 entries (length-delimited), as
// V2Ray's GeoIPList and GeoSiteList are.
bool isEntryList(const QByteArray &bytes)
{
    qsizetype at = 0;
    const qsizetype size = bytes.size();
    int entries = 0;
    while (at < size) {
        // The tag byte is the field number shifted by three, plus the wire type: 1 << 3 | 2 is
        // 0x0a.
        if (quint8(bytes[at++]) != 0x0a)
            return false;
        quint64 length = 0;
        int shift = 0;
        // The length is a varint: seven bits a byte, lowest group first, the high bit meaning that
        // more follows. The bytes AC 02 give 44 + (2 << 7) = 300. Shifts run from 0 to 63, so an
        // eleventh byte is refused, as is input that ends inside the length.
        while (true) {
            if (at >= size || shift > 63)
                return false;
            const auto b = quint8(bytes[at++]);
            length |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
            shift += 7;
        }
        // Compared with what is left instead of adding length to at, since a huge length could
        // overflow the sum. The content of an entry is skipped unread.
        if (length > quint64(size - at))
            return false;
        at += qsizetype(length);
        ++entries;
    }
    return entries > 0;
}
}  // namespace

QString RouteUtils::checkDownload(const QString &name, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return uiText("下载的文件是空的");
    if (name.endsWith(QLatin1String(".dat")))
        return isEntryList(bytes) ? QString() : uiText("下载的文件不是地理数据列表");
    if (name.endsWith(QLatin1String("cnip.txt"))) {
        // Stateless makes a character cut off at the end an error instead of a remainder kept for
        // a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder does its work on conversion to QString, so hasError() is meaningful only
        // after this line.
        const QString text = utf8.decode(bytes);
        if (utf8.hasError())
            return uiText("下载的地址段列表不是文本");
        static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
        // These ranges go around the tunnel: a list that would take most
        // traffic out of it is refused.
        std::vector<std::pair<quint64, quint64>> spans;  // [first, last + 1)
        for (const QString &line : text.split(lineBreak)) {
            const QString range = line.trimmed();
            if (range.isEmpty())
                continue;
            if (!isIpv4Cidr(range))
                return uiText("下载的地址段列表含有不是 IPv4 地址段的行：") + range.left(40);
            const qsizetype slash = range.indexOf(QLatin1Char('/'));
            const int prefix = range.mid(slash + 1).toInt();
            if (prefix < kMinRoutePrefix)
                return uiText("下载的地址段列表含有大于 /%1 的地址段：").arg(kMinRoutePrefix) + range;
            quint64 first = 0;
            for (const QString &octet : range.left(slash).split(QLatin1Char('.')))
                first = (first << 8) | quint64(octet.toUInt());
            const quint64 size = quint64(1) << (32 - prefix);
            first &= ~(size - 1);
            spans.emplace_back(first, first + size);
        }
        if (spans.empty())
            return uiText("下载的地址段列表是空的");
        // Sorted by start, the spans can be summed in one pass with overlaps counted once. For [0,
        // 10) and [5, 20) the second begins at end = 10 and adds 10, so covered is 20; a span
        // lying inside an earlier one adds nothing.
        std::sort(spans.begin(), spans.end());
        quint64 covered = 0;
        quint64 end = 0;
        for (const auto &[from, to] : spans) {
            const quint64 start = std::max(from, end);
            if (to > start)
                covered += to - start;
            end = std::max(end, to);
        }
        // Multiplying avoids the rounding of a division. With a divisor of 4 the limit is 2^30
        // addresses: 64 separate /8 blocks are refused, 63 pass.
        if (covered * kMaxRouteShareDivisor >= (quint64(1) << 32))
            return uiText("下载的地址段列表覆盖了全部地址的 1/%1 或更多，会让大部分流量绕过加速")
                .arg(kMaxRouteShareDivisor);
        return QString();
    }
    // Other names are held to one rule, that the file is not empty.
    return {};
}
