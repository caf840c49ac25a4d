// Route data files: the generated seeds, the seed copy, the range list
// refresh through route allot and the geo file refresh, against the emulator.

#include "common/await.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/test_main.h"

#include "async/clock.h"
#include "brand/brand_manager.h"
#include "core/stores/storage_utils.h"
#include "async/combinators.h"
#include "core/routes/route_utils.h"
#include "route_blocks.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// A file that cannot be opened reads as empty, just like an empty file, so a test that must prove
// a file is absent asks QFile::exists instead.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A minimal protobuf reader: the length-delimited and varint fields of one message.
struct PbField {
    int number = 0;
    // Filled only for wire type 0; a length-delimited field leaves it at 0 and puts its payload in
    // bytes.
    quint64 varint = 0;
    QByteArray bytes;
};
// Reads one level only: a nested message comes back as raw bytes, and the caller passes those in
// again. Fields keep their order in the message, which lets the tests pick them by index.
// Malformed input throws std::runtime_error; an empty message gives an empty list.
QList<PbField> pbFields(const QByteArray &msg)
{
    QList<PbField> out;
    int at = 0;
    // Base-128 number, lowest seven bits first, with the top bit of a byte saying that another
    // follows: AC 02 gives 0x2c | (2 << 7) = 300. Returns false if the input ends before a byte
    // with the top bit clear.
    auto varint = [&](quint64 &v) {
        v = 0;
        for (int shift = 0; at < msg.size(); shift += 7) {
            const auto b = quint8(msg[at++]);
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    };
    while (at < msg.size()) {
        quint64 key = 0;
        if (!varint(key))
            throw std::runtime_error("truncated key");
        PbField f;
        // The low three bits of the key are the wire type and the rest is the field number: 0x0a
        // is field 1, length-delimited, and 0x12 is field 2 of the same type.
        f.number = int(key >> 3);
        if ((key & 7) == 0) {
            if (!varint(f.varint))
                throw std::runtime_error("truncated varint");
        } else if ((key & 7) == 2) {
            quint64 len = 0;
            // at already stands behind the length here, so a payload that ends exactly with the
            // message is accepted.
            if (!varint(len) || at + qint64(len) > msg.size())
                throw std::runtime_error("truncated bytes");
            f.bytes = msg.mid(at, int(len));
            at += int(len);
        } else {
            // Without a known wire type the length of the field is unknown, so reading cannot go
            // on to the next one.
            throw std::runtime_error("unexpected wire type");
        }
        out << f;
    }
    return out;
}

// Entry code -> its repeated field 2 messages.
QMap<QByteArray, QList<QByteArray>> geoEntries(const QByteArray &file)
{
    QMap<QByteArray, QList<QByteArray>> out;
    // The number of the outer field is not looked at: each top-level field is taken as an entry.
    // Within it field 1 is the code and field 2 one item.
    for (const PbField &entry : pbFields(file)) {
        QByteArray code;
        QList<QByteArray> items;
        for (const PbField &f : pbFields(entry.bytes)) {
            if (f.number == 1)
                code = f.bytes;
            else if (f.number == 2)
                items << f.bytes;
        }
        // Assigns rather than appends, so if a code came twice the later entry would replace the
        // earlier one.
        out[code] = items;
    }
    return out;
}

}  // namespace

// The tests share one emulator and one folder of route files. init() resets the clock, the faults
// and the stored settings between them, but not the files on disk, so a test that depends on which
// files exist calls clearDir() or writes them itself.
class TestRouteData : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;
    QString dir;

    // Path of the emulator's own copy on disk, read directly to get the bytes a finished download
    // has to match.
    QString served(const QString &name) const
    {
        return QString::fromStdString(devservice::Options().routeAssetsDir) + QStringLiteral("/other/") + name;
    }
    QString local(const QString &name) const { return dir + QLatin1Char('/') + name; }
    // Empties the folder by deleting it and asking for it again. Callers open files in it straight
    // away, so getTargetDir() has to leave an existing folder behind.
    void clearDir()
    {
        QDir(dir).removeRecursively();
        dir = RouteUtils::getTargetDir();
    }

private slots:
    // Waits for the seed copy before any test runs; otherwise it could still be writing files
    // while the first tests compare or delete them.
    void initTestCase()
    {
        service = devenv::startWired();
        testutil::await(RouteUtils::init());  // the copy the start-up began
        dir = RouteUtils::getTargetDir();
    }

    // Qt Test calls this before each test function and before each data row, so a fault or a clock
    // shift set in one row does not carry over to the next.
    void init()
    {
        Clock::resetShift();
        service->clearFaults();
        StorageUtils::clear();
    }

    // The range list is real data: ordered, disjoint CIDR blocks; the geo
    // files decode as V2Ray geo lists holding the same blocks and the China suffixes.
    void generatedSeedsAreValid()
    {
        const QStringList lines = testutil::await(RouteUtils::getPlatformCnIp());
        // Guards the loop below, which would pass without checking anything if the list were
        // empty.
        QVERIFY2(lines.size() > 3000, qPrintable(QString::number(lines.size())));
        quint64 end = 0;
        for (const QString &line : lines) {
            const auto b = routeblocks::parse(line);
            QVERIFY2(b, qPrintable(line));
            QVERIFY2(b->first >= end, qPrintable(line));
            end = quint64(b->last()) + 1;
        }
        QVERIFY(lines.contains(QStringLiteral("1.0.1.0/24")));  // an APNIC block allocated to China

        QFile geoipAsset(QStringLiteral(":/Vyr/assets/routes/other/geoip.dat"));
        QVERIFY(geoipAsset.open(QIODevice::ReadOnly));
        const auto geoip = geoEntries(geoipAsset.readAll());
        // The two forms of the list are compared by their number of blocks and by the first block,
        // not block by block.
        QCOMPARE(geoip.value("CN").size(), lines.size());
        const QList<PbField> first = pbFields(geoip.value("CN").first());
        QCOMPARE(first[0].bytes, QByteArray("\x01\x00\x01\x00", 4));
        QCOMPARE(first[1].varint, 24u);
        QVERIFY(geoip.contains("PRIVATE"));

        QFile geositeAsset(QStringLiteral(":/Vyr/assets/routes/other/geosite.dat"));
        QVERIFY(geositeAsset.open(QIODevice::ReadOnly));
        QStringList domains;
        for (const QByteArray &d : geoEntries(geositeAsset.readAll()).value("CN")) {
            const QList<PbField> f = pbFields(d);
            QCOMPARE(f[0].varint, 2u);  // a domain and its subdomains
            domains << QString::fromLatin1(f[1].bytes);
        }
        for (const char *d : {"cn", "com.cn", "xn--fiqs8s"})
            QVERIFY2(domains.contains(QLatin1String(d)), d);

        // The list is stored in base64, so its header can be recognised only after decoding.
        QFile gfw(QStringLiteral(":/Vyr/assets/routes/dns/gfwlist.txt"));
        QVERIFY(gfw.open(QIODevice::ReadOnly));
        QVERIFY(QByteArray::fromBase64(gfw.readAll().trimmed()).startsWith("[AutoProxy"));
    }

    void blocksMergeIntoFewestCidrs()
    {
        using routeblocks::Block;
        const auto blocks = routeblocks::toBlocks(
            routeblocks::merge({{0x01000100, 0x010001ff}, {0x01000200, 0x010003ff}, {0x0a000005, 0x0a000005}}));
        QCOMPARE(blocks.size(), size_t(3));
        QCOMPARE(routeblocks::text(blocks[0]), QStringLiteral("1.0.1.0/24"));
        QCOMPARE(routeblocks::text(blocks[1]), QStringLiteral("1.0.2.0/23"));
        QCOMPARE(routeblocks::text(blocks[2]), QStringLiteral("10.0.0.5/32"));
        QVERIFY(!routeblocks::parse(QStringLiteral("1.0.1.1/24")));
        // The whole address space is 2^32 addresses, a size that no longer fits in 32 bits, and
        // must still come out as one /0.
        QCOMPARE(routeblocks::toBlocks({{0, 0xffffffffu}}).front().prefix, 0);
    }

    // Concurrent callers share one copy; a present file is kept; a second
    // start with every file present copies nothing.
    void seedCopyRunsOnce()
    {
        clearDir();
        // Written before the copy starts, with content no asset has, so that an overwrite would
        // show.
        QFile keep(local(QStringLiteral("gfwlist.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
        keep.close();
        // initTestCase already waited for one copy in this process; the reset lets init() start
        // another.
        RouteUtils::resetSeedCopyForTests();
        LogCapture log;
        // QCoro tasks start running when called, so all three calls are under way before the first
        // is awaited.
        QCoro::Task<> a = RouteUtils::init();
        QCoro::Task<QString> b = RouteUtils::getGeoEnvPath();
        QCoro::Task<> c = RouteUtils::copyAssetsToTargetDir();
        testutil::await(std::move(a));
        QCOMPARE(testutil::await(std::move(b)), dir);
        testutil::await(std::move(c));
        // One line for each file copied. The gfwlist.txt that was already there adds none, and a
        // caller running a copy of its own could push the count higher.
        QCOMPARE(log.count(QStringLiteral("RouteUtils: copied ")), 4);
        QCOMPARE(log.count(QStringLiteral("failed to copy")), 0);
        QCOMPARE(readAll(local(QStringLiteral("gfwlist.txt"))), QByteArray("mine"));
        QFile geoipAsset(QStringLiteral(":/Vyr/assets/routes/other/geoip.dat"));
        QVERIFY(geoipAsset.open(QIODevice::ReadOnly));
        QCOMPARE(readAll(local(QStringLiteral("geoip.dat"))), geoipAsset.readAll());

        RouteUtils::resetSeedCopyForTests();
        testutil::await(RouteUtils::init());
        // The same capture covers both starts, so a count still at 4 means the second one copied
        // nothing.
        QCOMPARE(log.count(QStringLiteral("RouteUtils: copied ")), 4);
    }

    // A copy that ends at once (it handed over its arguments) must not tear
    // down the embedded files under the seed copy's thread: once
    // waitForFileWork returns, every asset is on disk, though nothing awaited
    // the copy and the event loop never ran.
    void exitWaitsForTheSeedCopy()
    {
        clearDir();
        RouteUtils::resetSeedCopyForTests();
        LogCapture log;
        // No task is kept to await, so waitForFileWork() is the only thing here that holds the
        // test back until the files are written.
        async::detach(RouteUtils::copyAssetsToTargetDir());
        RouteUtils::waitForFileWork();
        for (const auto &[asset, name] : RouteUtils::seedAssets()) {
            QFile in(asset);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(readAll(local(name)), in.readAll());
        }
        // QTRY_COMPARE runs the event loop while it polls, so lines logged only once the loop
        // turns are counted too. The files were checked before that, without the loop.
        QTRY_COMPARE(log.count(QStringLiteral("RouteUtils: copied ")), int(RouteUtils::seedAssets().size()));
    }

    // Five rows end in the same FAILED line, and the last two columns tell them apart. A broken
    // transfer or an error status sets "failed"; an address or content that was turned down fills
    // "refused" instead. No row has both.
    void routeAllot_data()
    {
        QTest::addColumn<QString>("fault");      // fault on the range file download
        QTest::addColumn<bool>("cachedSameId");  // the cache already names the announced version
        QTest::addColumn<bool>("withoutChn");    // the answer has no "chn"
        QTest::addColumn<bool>("replaced");      // the local file becomes the served one
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("refused");  // the start of what the user is told; empty: not refused
        QTest::addColumn<bool>("failed");      // the refresh says it could not reach the file
        const QString failed = QStringLiteral("RouteUtils: route_allot CN IP download FAILED");
        QTest::newRow("new version") << QString() << false << false << true << "RouteUtils: route_allot CN IP updated"
                                     << "" << false;
        QTest::newRow("same version") << QString() << true << false << false
                                      << "RouteUtils: route_allot chn.id unchanged, skip download"
                                      << "" << false;
        QTest::newRow("dropped half way") << "drop" << false << false << false << failed << "" << true;
        QTest::newRow("not found") << "404" << false << false << false << failed << "" << true;
        // The refusals are the Chinese texts for the user, matched by their beginning: the
        // downloaded range list is not text, the download address is not https, and the content
        // does not match the announced checksum.
        QTest::newRow("not a range list")
            << "garbage" << false << false << false << failed << "下载的地址段列表不是文本" << false;
        // An answer without "chn" counts as a new version with id 0: it logs the update, but the
        // local file is left alone.
        QTest::newRow("no chn") << QString() << false << true << false << "RouteUtils: route_allot CN IP updated"
                                << "" << false;
        QTest::newRow("over http") << "http" << false << false << false << failed << "下载地址不是 https" << false;
        QTest::newRow("other SHA-256") << "sha256" << false << false << false << failed << "内容与公布的校验值不符"
                                       << false;
    }
    // Sets up the local file, the cached announcement and the fault of the row, runs one update,
    // then checks the log, the outcome, the file and the cache against each other.
    void routeAllot()
    {
        QFETCH(QString, fault);
        QFETCH(bool, cachedSameId);
        QFETCH(bool, withoutChn);
        QFETCH(bool, replaced);
        QFETCH(QString, line);
        QFETCH(QString, refused);
        QFETCH(bool, failed);
        const QString file = local(RouteUtils::cnIpFileName());
        QFile::remove(file);
        const bool deleted = cachedSameId;  // the same version skips even a deleted file
        if (!deleted) {
            // Differs from the served list, so a file left alone can be told from one that was
            // replaced.
            QFile stale(file);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("1.2.3.0/24\n");
        }
        RouteAllot old;
        // The emulator announces id 3. A cached 3 makes the download unnecessary, while a cached 2
        // makes the announcement new.
        old.chn.id = cachedSameId ? 3 : 2;
        old.chn.url = QStringLiteral("https://dl.tovasi.test/route/old.txt");
        StorageUtils::setRouteAllot(old);
        // "drop" and "404" disturb the transfer of the announced file. The other faults leave the
        // transfer alone and change the announcement itself through patchSeed.
        if (fault == QLatin1String("drop"))
            service->setFault("/route/windows_cnip_v3.txt", devservice::Fault::fromJson(Json{{"drop", true}}));
        else if (fault == QLatin1String("404"))
            service->setFault("/route/windows_cnip_v3.txt", devservice::Fault::fromJson(Json{{"status", 404}}));
        // Put back after the update, so that the next row is again offered id 3 at the usual
        // address.
        const Json seedAllot = Json{{"chn", {{"id", 3}, {"url", "https://dl.tovasi.test/route/windows_cnip_v3.txt"}}},
                                    {"nochn", {{"id", 3}, {"url", "https://dl.tovasi.test/route/nochn_v3.txt"}}}};
        if (withoutChn)
            service->patchSeed(Json{{"routeAllot", {{"chn", nullptr}}}});
        if (fault == QLatin1String("http"))  // never fetched
            service->patchSeed(Json{
                {"routeAllot", {{"chn", {{"id", 3}, {"url", "http://dl.tovasi.test/route/windows_cnip_v3.txt"}}}}}});
        // The file itself is served intact. 64 letters have the length of a SHA-256 in hex, so it
        // is the comparison with the content that fails.
        if (fault == QLatin1String("sha256"))
            service->patchSeed(Json{{"routeAllot",
                                     {{"chn",
                                       {{"id", 3},
                                        {"url", "https://dl.tovasi.test/route/windows_cnip_v3.txt"},
                                        {"sha256", std::string(64, 'a')}}}}}});
        if (fault == QLatin1String("garbage"))  // answered with 200, but a geo file
            service->patchSeed(
                Json{{"routeAllot", {{"chn", {{"id", 3}, {"url", "https://dl.tovasi.test/geo/release/geoip.dat"}}}}}});

        LogCapture log;
        testutil::await(RouteUtils::update());
        // Restored before the checks, because a failing QCOMPARE returns from the function at once
        // and would leave the patched announcement to the following rows.
        service->patchSeed(Json{{"routeAllot", seedAllot}});

        QCOMPARE(log.count(line), 1);
        // Refusals are kept by file name. The "no chn" row follows a refused one and expects no
        // entry, so an update that is not refused also has to clear an older refusal.
        const QHash<QString, QString> refusals = RouteUtils::refusals();
        QVERIFY2(refused.isEmpty() ? !refusals.contains(RouteUtils::cnIpFileName())
                                   : refusals.value(RouteUtils::cnIpFileName()).startsWith(refused),
                 qPrintable(RouteUtils::refusalSummary()));
        QCOMPARE(RouteUtils::lastOutcome().failed, failed);
        QCOMPARE(RouteUtils::lastOutcome().updated,
                 replaced || withoutChn ? 1 : 0);  // a new version, with or without a file
        // A missing "chn" reads as id 0, so that row logs a change from 2 to 0.
        QCOMPARE(log.count(QStringLiteral("RouteUtils: cached route_allot chn.id=%1, new chn.id=%2")
                               .arg(old.chn.id)
                               .arg(withoutChn ? 0 : 3)),
                 1);
        // A record was stored before the update, so there is one to dereference even if the update
        // stored nothing.
        const RouteAllot cached = *StorageUtils::getRouteAllot();
        if (replaced) {
            QCOMPARE(readAll(file), readAll(served(QStringLiteral("windows_cnip.txt"))));
            QCOMPARE(cached.chn.id, 3);
            // The whole announcement is cached, "nochn" included, although only the "chn" file is
            // compared here.
            QCOMPARE(cached.nochn.id, 3);
            // The service named the file's digest and the download matched it.
            QCOMPARE(cached.chn.sha256.toLatin1(),
                     QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256).toHex());
        } else if (deleted) {
            QVERIFY(!QFile::exists(file));
        } else {
            QCOMPARE(readAll(file), QByteArray("1.2.3.0/24\n"));  // never truncated
        }
        // The announcement without "chn" is stored although the file on disk stayed as it was, so
        // the cached id and the local file need not belong together.
        if (withoutChn) {
            QCOMPARE(cached.chn.id, 0);
            QVERIFY(cached.chn.url.isEmpty());
        } else if (!replaced) {
            QCOMPARE(cached, old);  // the next start tries again
        }
        // Each fault gives one error line. The checks below look at that same line again, for its
        // reason, in the two rows where the reason is fixed.
        if (!fault.isEmpty())
            QCOMPARE(log.count(QStringLiteral("RouteUtils: downloadFile windows_cnip.txt error: ")), 1);
        if (fault == QLatin1String("http"))
            QCOMPARE(
                log.count(QStringLiteral("RouteUtils: downloadFile windows_cnip.txt error: not an https address: ")),
                1);
        if (fault == QLatin1String("sha256"))
            QCOMPARE(log.count(QStringLiteral("RouteUtils: downloadFile windows_cnip.txt error: the downloaded file "
                                              "does not match its announced SHA-256")),
                     1);
    }

    // A download replaces the current copy only in the expected format.
    void downloadCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        // Windows line ends, blank lines and spaces around a block are all accepted.
        QTest::newRow("ranges") << "windows_cnip.txt" << QByteArray("1.0.1.0/24\r\n\n 1.0.2.0/23 \n") << true;
        QTest::newRow("empty") << "windows_cnip.txt" << QByteArray() << false;
        QTest::newRow("blank lines only") << "cnip.txt" << QByteArray("\n \n") << false;
        QTest::newRow("an error page") << "windows_cnip.txt" << QByteArray("<html>502 Bad Gateway</html>") << false;
        QTest::newRow("prefix too long") << "windows_cnip.txt" << QByteArray("1.0.1.0/33\n") << false;
        QTest::newRow("octet too large") << "windows_cnip.txt" << QByteArray("1.0.256.0/24\n") << false;
        QTest::newRow("no prefix") << "windows_cnip.txt" << QByteArray("1.0.1.0\n") << false;
        QTest::newRow("IPv6") << "windows_cnip.txt" << QByteArray("2001:db8::/32\n") << false;
        // Lists that would send everything around the tunnel.
        QTest::newRow("two halves") << "windows_cnip.txt" << QByteArray("0.0.0.0/1\n128.0.0.0/1\n") << false;
        QTest::newRow("wider than /8") << "windows_cnip.txt" << QByteArray("1.0.1.0/24\n10.0.0.0/7\n") << false;
        QByteArray quarter, overQuarter, repeats;  // the limit holds a quarter itself
        for (int i = 1; i <= 64; ++i)
            quarter += QByteArray::number(i) + ".0.0.0/8\n";
        overQuarter = quarter + "65.0.0.0/9\n";
        for (int i = 0; i < 100; ++i)
            repeats += "36.0.0.0/8\n36.1.0.0/16\n";
        QTest::newRow("a quarter of all addresses") << "windows_cnip.txt" << quarter << false;
        QTest::newRow("just under a quarter")
            << "windows_cnip.txt" << quarter.left(quarter.lastIndexOf("64.")) + "64.0.0.0/9\n"
            << true;
        QTest::newRow("more than a quarter") << "windows_cnip.txt" << overQuarter << false;
        QTest::newRow("overlaps counted once") << "windows_cnip.txt" << repeats << true;
        // One entry of four bytes holding the code CN, then an empty entry: 2 + 4 + 2 = 8 bytes.
        // The literal is split before CN because C is a hex digit and would otherwise be read as
        // part of the \x02 escape.
        QTest::newRow("geo list") << "geoip.dat"
                                  << QByteArray("\x0a\x04\x0a\x02"
                                                "CN\x0a\x00",
                                                8)
                                  << true;
        // The entry claims nine bytes, but only four follow.
        QTest::newRow("geo cut short") << "geoip.dat"
                                       << QByteArray("\x0a\x09\x0a\x02"
                                                     "CN",
                                                     6)
                                       << false;
        // Well-formed protobuf, but the top-level field is number 2, while the entries of a geo
        // list are field 1.
        QTest::newRow("geo other field") << "geosite.dat" << QByteArray("\x12\x00", 2) << false;
        QTest::newRow("geo text") << "geosite.dat" << QByteArray("not found") << false;
    }
    void downloadCheck()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        // checkDownload() returns the reason for a refusal, and an empty string means accepted.
        // The file name decides which format is expected.
        QCOMPARE(RouteUtils::checkDownload(name, bytes).isEmpty(), accepted);
    }

    // Both generated geo files pass the check the downloads go through.
    void servedGeoFilesPassTheCheck()
    {
        // Compared with an empty string rather than tested with isEmpty(), so that a failure
        // prints the reason.
        for (const QString &name :
             {QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat"), QStringLiteral("windows_cnip.txt")})
            QCOMPARE(RouteUtils::checkDownload(name, readAll(served(name))), QString());
    }

    // A refresh asked for while one runs joins it.
    void concurrentRefreshesJoin()
    {
        LogCapture log;
        QCoro::Task<> first = RouteUtils::update();
        // Started before the first is awaited, so the two overlap. One run logs the cached id
        // once, so a single line below means that only one run took place.
        QCoro::Task<> second = RouteUtils::update();
        testutil::await(std::move(second));
        testutil::await(std::move(first));
        QCOMPARE(log.count(QStringLiteral("RouteUtils: cached route_allot")), 1);
    }

    // The first source fails, the mirror works; a file 6 days 23 hours old is
    // kept, one 7 days old is fetched again.
    void geoFilesFallBackAndAge()
    {
        // With the folder emptied both geo files are missing, and a missing file is due for
        // download whatever the clock says.
        clearDir();
        service->setFault("/geo/release/geoip.dat", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        LogCapture log;
        testutil::await(RouteUtils::updateGeoFiles());
        QCOMPARE(log.count(QStringLiteral("RouteUtils: download geoip.dat from "
                                          "https://dl.tovasi.test/geo/release/geoip.dat failed, trying next")),
                 1);
        QCOMPARE(log.count(QStringLiteral("RouteUtils: updated geoip.dat")), 1);
        QCOMPARE(log.count(QStringLiteral("RouteUtils: updated geosite.dat")), 1);
        // Counted over both files: geoip.dat needed its mirror once, and geosite.dat came from its
        // first source.
        QCOMPARE(log.count(QStringLiteral("failed, trying next")), 1);
        QCOMPARE(readAll(local(QStringLiteral("geoip.dat"))), readAll(served(QStringLiteral("geoip.dat"))));
        QCOMPARE(readAll(local(QStringLiteral("geosite.dat"))), readAll(served(QStringLiteral("geosite.dat"))));

        using namespace std::chrono;
        // The emulator serves the same bytes each time, so without other content in the file a
        // second download could not be told from a kept copy.
        QFile marker(local(QStringLiteral("geoip.dat")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("marker");
        marker.close();
        Clock::shift(days(6) + hours(23));
        QVERIFY(!RouteUtils::shouldDownload(QStringLiteral("geoip.dat")));
        testutil::await(RouteUtils::updateGeoFiles());
        QCOMPARE(readAll(local(QStringLiteral("geoip.dat"))), QByteArray("marker"));
        Clock::shift(days(7));
        QVERIFY(RouteUtils::shouldDownload(QStringLiteral("geoip.dat")));
        testutil::await(RouteUtils::updateGeoFiles());
        QCOMPARE(readAll(local(QStringLiteral("geoip.dat"))), readAll(served(QStringLiteral("geoip.dat"))));
        QVERIFY(RouteUtils::shouldDownload(QStringLiteral("missing.dat")));
    }

    // Every source failing (dropped, or an answer that is not a geo file),
    // and a file that cannot be written: the previous file stays, each
    // failure is one line.
    void geoFailuresKeepTheOldFile()
    {
        clearDir();
        QFile old(local(QStringLiteral("geoip.dat")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QDir().mkpath(local(QStringLiteral("geosite.dat")));  // a folder where the file belongs
        // Makes the file just written older than the seven-day limit. Otherwise it would be kept
        // as fresh and none of the failing sources would be tried.
        Clock::shift(std::chrono::days(8));
        service->setFault("/geo/release/geoip.dat", devservice::Fault::fromJson(Json{{"drop", true}}));
        // The mirror answers 200 with a range list instead of the geo file.
        const BrandSettings &s = BrandManager::settings();
        // geoip.dat gets its first configured address, which is dropped, and then the range list.
        // geosite.dat keeps its configured sources, which answer normally, so its failure comes
        // from the folder in its place.
        const QList<RouteUtils::DownloadFile> sources{
            {QStringLiteral("geoip.dat"),
             {s.geoipUrls.value(0), QStringLiteral("https://dl.tovasi.test/route/windows_cnip.txt")}},
            {QStringLiteral("geosite.dat"), s.geositeUrls}};
        LogCapture log;
        testutil::await(RouteUtils::updateGeoFiles(sources));
        // Two for the sources of geoip.dat and one for geosite.dat; the last source of a file logs
        // this line as well.
        QCOMPARE(log.count(QStringLiteral("failed, trying next")), 3);
        QCOMPARE(log.count(QStringLiteral("RouteUtils: all URLs failed for geoip.dat")), 1);
        QCOMPARE(log.count(QStringLiteral("RouteUtils: all URLs failed for geosite.dat")), 1);
        QCOMPARE(log.count(QStringLiteral("RouteUtils: downloadFile geosite.dat error: ")), 1);
        // The text says that the downloaded file is not a geo data list. It belongs to the
        // mirror's answer, which arrived whole and was refused for its format.
        QCOMPARE(log.count(QStringLiteral("RouteUtils: downloadFile geoip.dat error: 下载的文件不是地理数据列表")), 1);
        QCOMPARE(readAll(local(QStringLiteral("geoip.dat"))), QByteArray("old"));
        // The target folder outlives this test, and a folder left here would keep a later
        // geosite.dat from being written.
        QDir(local(QStringLiteral("geosite.dat"))).removeRecursively();
    }
};

VYR_TEST_MAIN(TestRouteData)
#include "tst_route_data.moc"
