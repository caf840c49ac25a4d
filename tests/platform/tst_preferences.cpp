/*
 * Checks how settings travel from the typed StorageUtils getters and setters through the
 * preferences store and the background writer to a JSON file, and back. The store and the writer
 * are single instances shared by the tests, so each test starts by removing the file and resetting
 * the store. Values can be seen at three levels: decoded through StorageUtils, raw in the store,
 * and on disk after a flush. Resetting the store in the middle of a test stands for a new process,
 * since the next read can then be answered only from the file. The last test goes further and
 * kills a separate writing process.
 */
#include "common/log_capture.h"
#include "common/test_main.h"

#include "platform/background_writer.h"

#include "brand/brand_manager.h"
#include "core/stores/storage_utils.h"
#include "platform/preferences_store.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <QRegularExpression>

namespace {
PreferencesStore &store() { return PreferencesStore::instance(); }

// Replaces the preferences file and makes the process load it afresh.
void writeFile(const QByteArray &text)
{
    // The loaded document has to be dropped, or the store would go on answering from memory and
    // never see the new text. The file is closed when this helper returns, so the text is in place
    // before the next access.
    store().resetForTests();
    QFile f(store().path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Reads the disk without going through the store. The flush comes first because writes land in the
// background and the file could otherwise be older than the last setter. A file that can't be
// opened gives a JSON null, and text that doesn't parse gives a discarded value instead of an
// exception.
Json fileDoc()
{
    BackgroundWriter::instance().flush();
    QFile f(store().path());
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray text = f.readAll();
    return Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
}

// Gives the value as the store holds it, still scrambled. A missing key and a value that isn't a
// string both come back as a null string.
QString storedText(const QString &key)
{
    const Json *v = store().value(key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// Scrambling done independently of the code under test.
QString scramble(const QString &text)
{
    const QByteArray key = BrandManager::config().prefsXorKey.toUtf8();
    QByteArray bytes = text.toUtf8();
    // The key repeats over the UTF-8 bytes, not over characters, so a Chinese character uses up
    // three key bytes. The key must not be empty, as its size is the divisor.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    return QStringLiteral("ENC:") + QString::fromLatin1(bytes.toBase64());
}
}  // namespace

class TstPreferences : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // what an earlier one stored.
    void init()
    {
        QFile::remove(store().path());
        store().resetForTests();
    }

    void freshInstallDefaults()
    {
        QCOMPARE(StorageUtils::getSmartRouteModel(), 1);
        QCOMPARE(StorageUtils::getManualSmartRouteModel(), 0);
        QCOMPARE(StorageUtils::getCloseToTray(), false);
        QCOMPARE(StorageUtils::getNoticeId(), 0);
        QCOMPARE(StorageUtils::getFeedbackId(), 0);
        QCOMPARE(StorageUtils::getLastPhone(), QString());
        QCOMPARE(StorageUtils::getWgKeypair(), QString());
        QVERIFY(!StorageUtils::getUser());
        QVERIFY(!StorageUtils::getSelectedLine());
        QVERIFY(!StorageUtils::getLines());
        QVERIFY(!StorageUtils::getConfigInfo());
        QVERIFY(!StorageUtils::getRouteAllot());
        QVERIFY(!StorageUtils::getActivityDialogLastShowTime());
        QVERIFY(!StorageUtils::getLastLogTime());
        QVERIFY(!StorageUtils::getSmartRouteUserControlOld());

        // The pattern asks for a version 4 UUID: a 4 opens the third group and one of 8, 9, a or b
        // the fourth. The reads that follow must return the same value, the last one after a
        // reset, so the first call has to save what it made up.
        const QString uuid = StorageUtils::getUUID();
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(uuid)
                .hasMatch());
        QCOMPARE(StorageUtils::getUUID(), uuid);
        store().resetForTests();  // as in a new process
        QCOMPARE(StorageUtils::getUUID(), uuid);
    }

    void scrambleRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("hello");
        QTest::newRow("chinese") << QStringLiteral("Tovasi加速器 智能模式");
        QTest::newRow("longer than the key") << QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
        QTest::newRow("json") << QStringLiteral("{\"uid\":7,\"token\":\"t\"}");
    }
    void scrambleRoundTrip()
    {
        QFETCH(QString, text);
        auto &prefs = StorageUtils::preferences();
        const QString enc = prefs.encryptValue(text);
        // Comparing with the test's own scrambling fixes the stored format itself. A round trip
        // alone would also pass if both directions changed together, and files already on disk
        // would become unreadable.
        QCOMPARE(enc, scramble(text));
        QCOMPARE(prefs.decryptValue(enc), std::optional<QString>(text));
        QVERIFY(prefs.setString(QStringLiteral("k"), text));
        QCOMPARE(storedText(QStringLiteral("k")), scramble(text));
        QCOMPARE(prefs.getString(QStringLiteral("k")), std::optional<QString>(text));
        QVERIFY(!fileDoc().dump().empty());
        // The empty row is left out because every string contains the empty string.
        if (!text.isEmpty())
            QVERIFY(!QString::fromStdString(fileDoc().dump()).contains(text));
    }

    void emptyScramblesToPrefixAndKeyWraps()
    {
        auto &prefs = StorageUtils::preferences();
        QCOMPARE(prefs.encryptValue(QString()), QStringLiteral("ENC:"));
        // Byte 17 (the 18th) meets the first key byte again.
        const QByteArray key = BrandManager::config().prefsXorKey.toUtf8();
        // The indexes below depend on this length: with 17 key bytes, byte 16 meets the last one
        // and byte 17 wraps round to key[0].
        QCOMPARE(key.size(), 17);
        const QByteArray zeros(18, '\0');
        // XOR with zero bytes gives back the key itself, so the result shows directly which key
        // byte was used at each position.
        const QByteArray x = prefs.xorBytes(zeros);
        QCOMPARE(x[17], key[0]);
        QCOMPARE(x[16], key[16]);
    }

    void legacyPlainValuesReadAndAreScrambledOnWrite()
    {
        writeFile("{\"storage_key_last_phone\":\"abc\",\"storage_key_notice\":5,\"storage_key_close_to_tray\":true,"
                  "\"_StorageKeyServiceRouteUserControl\":false}");
        QCOMPARE(StorageUtils::getLastPhone(), QStringLiteral("abc"));
        QCOMPARE(StorageUtils::getNoticeId(), 5);
        QCOMPARE(StorageUtils::getCloseToTray(), true);
        QCOMPARE(StorageUtils::getSmartRouteUserControlOld(), std::optional<bool>(false));
        // The values written equal the ones just read, yet they must still reach the file. A
        // setter that skipped unchanged values would leave the plain forms in place.
        QVERIFY(StorageUtils::setLastPhone(QStringLiteral("abc")));
        QVERIFY(StorageUtils::setNoticeId(5));
        QVERIFY(StorageUtils::setCloseToTray(true));
        // Numbers and booleans are stored as scrambled text: 5 becomes the scrambled form of "5",
        // no longer a JSON number.
        const Json doc = fileDoc();
        QCOMPARE(QString::fromStdString(doc["storage_key_last_phone"].get<std::string>()),
                 scramble(QStringLiteral("abc")));
        QCOMPARE(QString::fromStdString(doc["storage_key_notice"].get<std::string>()), scramble(QStringLiteral("5")));
        QCOMPARE(QString::fromStdString(doc["storage_key_close_to_tray"].get<std::string>()),
                 scramble(QStringLiteral("true")));
        QCOMPARE(StorageUtils::getNoticeId(), 5);
        QCOMPARE(StorageUtils::getCloseToTray(), true);
    }

    // Each row gives one stored value and what the three getters make of it. Scrambled text is
    // converted to the type asked for, while a native number or boolean answers only to its own
    // type.
    void typedReads_data()
    {
        QTest::addColumn<QByteArray>("stored");  // JSON value under the key
        QTest::addColumn<QVariant>("asInt");     // invalid = none
        QTest::addColumn<QVariant>("asBool");
        QTest::addColumn<QVariant>("asString");
        const QByteArray enc42 = '"' + scramble(QStringLiteral("42")).toLatin1() + '"';
        const QByteArray encTrue = '"' + scramble(QStringLiteral("true")).toLatin1() + '"';
        QTest::newRow("scrambled 42") << enc42 << QVariant(42) << QVariant() << QVariant(QStringLiteral("42"));
        QTest::newRow("scrambled true") << encTrue << QVariant() << QVariant(true) << QVariant(QStringLiteral("true"));
        QTest::newRow("native int") << QByteArray("7") << QVariant(7) << QVariant() << QVariant();
        QTest::newRow("native bool") << QByteArray("false") << QVariant() << QVariant(false) << QVariant();
        QTest::newRow("plain text") << QByteArray("\"x\"") << QVariant() << QVariant() << QVariant(QStringLiteral("x"));
        // Text that can't be unscrambled is not an error for a string read: the stored text comes
        // back unchanged, prefix included.
        QTest::newRow("not base64") << QByteArray("\"ENC:***\"") << QVariant() << QVariant()
                                    << QVariant(QStringLiteral("ENC:***"));
        QTest::newRow("not utf-8") << QByteArray('"' + ("ENC:" + QByteArray("\xff\xfe").toBase64()) + '"') << QVariant()
                                   << QVariant()
                                   << QVariant(QString::fromLatin1("ENC:" + QByteArray("\xff\xfe").toBase64()));
        QTest::newRow("a list") << QByteArray("[1]") << QVariant() << QVariant() << QVariant();
        // "42" is two bytes, so its base64 form ends in one padding sign. Without it the decoding
        // is refused, and the string read returns the stored text as it stands.
        const QString unpadded = scramble(QStringLiteral("42")).remove(QLatin1Char('='));
        QTest::newRow("unpadded base64") << '"' + unpadded.toLatin1() + '"' << QVariant() << QVariant()
                                         << QVariant(unpadded);
    }
    void typedReads()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, asInt);
        QFETCH(QVariant, asBool);
        QFETCH(QVariant, asString);
        // The value is put into the document as it is, so rows that mean a string bring their own
        // quotes.
        writeFile("{\"k\":" + stored + "}");
        auto &prefs = StorageUtils::preferences();
        const auto i = prefs.getInt(QStringLiteral("k"));
        const auto b = prefs.getBool(QStringLiteral("k"));
        const auto s = prefs.getString(QStringLiteral("k"));
        QCOMPARE(i.has_value(), asInt.isValid());
        if (i)
            QCOMPARE(*i, asInt.toLongLong());
        QCOMPARE(b.has_value(), asBool.isValid());
        if (b)
            QCOMPARE(*b, asBool.toBool());
        QCOMPARE(s.has_value(), asString.isValid());
        if (s)
            QCOMPARE(*s, asString.toString());
    }

    // Each row breaks at a different stage: the base64, the JSON, its top-level type or the type
    // of a field. All must end the same way, with the key removed and one line logged.
    void corruptedRecordKeyIsRemovedOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("broken json") << scramble(QStringLiteral("{"));
        QTest::newRow("wrong field type") << scramble(QStringLiteral("{\"uid\":\"12\"}"));
        QTest::newRow("not base64") << QStringLiteral("ENC:%%%");
        // The ten bytes of this JSON encode to 16 characters, the last two of them padding. With
        // those gone the record counts as corrupted, although its content is well formed.
        QTest::newRow("unpadded base64") << scramble(QStringLiteral("{\"uid\":12}")).remove(QLatin1Char('='));
        QTest::newRow("not an object") << scramble(QStringLiteral("[1,2]"));
    }
    void corruptedRecordKeyIsRemovedOnce()
    {
        QFETCH(QString, text);
        // Goes straight to the store, because the record setter would scramble a valid user and
        // could not produce these values.
        store().set(StorageUtils::kUser, text.toStdString());
        LogCapture log;
        QVERIFY(!StorageUtils::getUser());
        QVERIFY(!store().contains(StorageUtils::kUser));
        QVERIFY(!fileDoc().contains("storage_key_user"));
        // The key is gone by now, so this read finds nothing to complain about, and the log must
        // still hold a single line.
        QVERIFY(!StorageUtils::getUser());
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().startsWith(
            QStringLiteral("StorageUtils: corrupted key \"storage_key_user\", removing. Error: ")));
    }

    void recordsRoundTripThroughTheFile()
    {
        User u =
            User::fromJson(Json::parse(R"({"uid":7,"token":"tk","phone":"13800000000","expire_time":1700000000})"));
        QVERIFY(StorageUtils::setUser(u));
        Line line = Line::fromJson(Json::parse(R"({"id":3,"type":1,"name":"香港 01","type_name":"CN2"})"));
        QVERIFY(StorageUtils::setSelectedLine(line));
        Lines lines;
        lines.vip = QList<Line>{line};
        QVERIFY(StorageUtils::setLines(lines));
        RouteAllot allot = RouteAllot::fromJson(Json::parse(R"({"chn":{"id":4,"url":"https:\/\/x.test/cn.txt"}})"));
        QVERIFY(StorageUtils::setRouteAllot(allot));
        ConfigInfo cfg = ConfigInfo::fromJson(Json::parse(R"({"route_control":2,"log_white_list":[7]})"));
        QVERIFY(StorageUtils::setConfigInfo(cfg));
        QVERIFY(StorageUtils::setActivityDialogLastShowTime(1700000000123));
        QVERIFY(StorageUtils::setWgKeypair(QStringLiteral("priv|pub")));

        // Without the reset the comparisons below could be answered from memory and would say
        // nothing about the file.
        store().resetForTests();
        QCOMPARE(StorageUtils::getUser(), std::optional<User>(u));
        QCOMPARE(StorageUtils::getSelectedLine(), std::optional<Line>(line));
        QCOMPARE(StorageUtils::getLines(), std::optional<Lines>(lines));
        QCOMPARE(StorageUtils::getRouteAllot(), std::optional<RouteAllot>(allot));
        QCOMPARE(StorageUtils::getConfigInfo(), std::optional<ConfigInfo>(cfg));
        QCOMPARE(StorageUtils::getActivityDialogLastShowTime(), std::optional<qint64>(1700000000123));
        QCOMPARE(StorageUtils::getWgKeypair(), QStringLiteral("priv|pub"));
        // The file holds nothing readable.
        QVERIFY(!QString::fromStdString(fileDoc().dump()).contains(QStringLiteral("13800000000")));

        QVERIFY(StorageUtils::clear());
        store().resetForTests();
        QVERIFY(!StorageUtils::getUser());
        // Clearing has to leave an empty object on disk. A missing file would show up here as a
        // JSON null and fail the comparison.
        QVERIFY(fileDoc() == Json::object());
    }

    void lastLogTimeForm_data()
    {
        QTest::addColumn<qint64>("epochUs");
        QTest::addColumn<QString>("suffix");  // what follows the seconds
        // The fraction has three digits when the time falls on a whole millisecond and six
        // otherwise: 123000 microseconds give .123, 123456 give .123456.
        QTest::newRow("whole microseconds") << qint64(1700000000123000) << QStringLiteral(".123");
        QTest::newRow("with microseconds") << qint64(1700000000123456) << QStringLiteral(".123456");
        QTest::newRow("whole second") << qint64(1700000000000000) << QStringLiteral(".000");
    }
    void lastLogTimeForm()
    {
        QFETCH(qint64, epochUs);
        QFETCH(QString, suffix);
        const QString text = StorageUtils::formatLocalTime(epochUs);
        // The expected text is built in local time too, so the test doesn't depend on the
        // machine's time zone.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochUs / 1000);
        QCOMPARE(text, local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + suffix);
        const auto back = StorageUtils::parseLocalTime(text);
        QVERIFY(back);
        // Only milliseconds are compared: 1700000000123456 must come back as 1700000000123, and
        // the last 456 microseconds go unchecked.
        QCOMPARE(back->toMSecsSinceEpoch(), epochUs / 1000);
    }

    void lastLogTimeStoresNow()
    {
        QVERIFY(StorageUtils::setLastLogTime());
        const auto t = StorageUtils::getLastLogTime();
        QVERIFY(t);
        // The minute of tolerance counts in both directions and leaves room for a slow machine.
        QVERIFY(qAbs(t->msecsTo(QDateTime::currentDateTime())) < qint64(60) * 1000);
    }

    // What decides is whether the content parses, not whether it is an object: a list is kept,
    // while empty or blank content is deleted just like garbage.
    void ensurePreferencesValid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("white space") << QByteArray(" \n\t ") << false;
        QTest::newRow("open brace") << QByteArray("{") << false;
        QTest::newRow("garbage") << QByteArray("\x01\x02not json") << false;
        QTest::newRow("a list") << QByteArray("[]") << true;
        QTest::newRow("an object") << QByteArray(R"({"storage_key_last_phone":"x"})") << true;
    }
    void ensurePreferencesValid()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        writeFile(content);
        LogCapture log;
        StorageUtils::checkPreferences();
        QCOMPARE(QFile::exists(store().path()), kept);
        QCOMPARE(log.count(QStringLiteral("deleting")), kept ? 0 : 1);
        QVERIFY(store().isLoaded());
        // The store works either way.
        QVERIFY(StorageUtils::setNoticeId(3));
        // This holds for the list row as well, so the store must be able to take a key even when
        // the file it kept has no object at the top.
        QCOMPARE(StorageUtils::getNoticeId(), 3);
    }

    void writesAreAtomic()
    {
        for (int i = 0; i < 20; ++i)
            QVERIFY(StorageUtils::setNoticeId(i));
        BackgroundWriter::instance().flush();
        // After twenty writes the document must be the only file listed, so a temporary file left
        // beside it fails the test.
        const QDir dir = QFileInfo(store().path()).dir();
        QCOMPARE(dir.entryList(QDir::Files), QStringList{QStringLiteral("shared_preferences.json")});
        QVERIFY(fileDoc().is_object());
        // Only the owner may read the document.
        QCOMPARE(QFile::permissions(store().path()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // The writer keeps each file's latest content, lands files in the order
    // of their latest change, and reports a failure on the application's thread.
    void backgroundWriterOrderAndErrors()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.json"));
        const QString b = dir.filePath(QStringLiteral("b.json"));
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The burst gives a file many contents to replace one another. Then b changes and a
        // changes once more, which makes a the file with the latest change and therefore the last
        // to land.
        for (int i = 1; i <= 200; ++i)
            BackgroundWriter::instance().write(a, QByteArray::number(i), owner);
        BackgroundWriter::instance().write(b, "b1", owner);
        BackgroundWriter::instance().write(a, "last", owner);
        BackgroundWriter::instance().flush();
        auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
        };
        QCOMPARE(read(a), QByteArray("last"));
        QCOMPARE(read(b), QByteArray("b1"));
        // Equal times are accepted, because both files may land within one step of the file
        // system's clock.
        QVERIFY(QFileInfo(b).lastModified() <= QFileInfo(a).lastModified());

        QString failure;
        const QThread *reportedOn = nullptr;
        // The folder "missing" doesn't exist, so the write must fail. The callback refers to local
        // variables and has to run before this function returns, which the wait below sees to.
        BackgroundWriter::instance().write(dir.filePath(QStringLiteral("missing/c.json")), "c", owner,
                                           [&](const QString &message) {
                                               failure = message;
                                               reportedOn = QThread::currentThread();
                                           });
        // QTRY_VERIFY keeps the event loop running while it waits, so a report queued for this
        // thread can arrive. Merely blocking the thread would hold it back.
        QTRY_VERIFY(!failure.isEmpty());
        QVERIFY(failure.startsWith(QStringLiteral("saving ")));
        QCOMPARE(reportedOn, QThread::currentThread());
    }

    // A writer killed at any moment of a burst leaves the previous or a
    // later whole document, never a torn or mixed one.
    void killedWriterLeavesAWholeDocument()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        // The fixed seed gives the same series of delays in each execution, from 1 to 149
        // milliseconds.
        QRandomGenerator random(20261216);
        int found = 0;
        for (int run = 0; run < 40; ++run) {
            QProcess child;
            child.start(QStringLiteral(VYR_WRITER_CHILD), {path, QStringLiteral("4000")});
            // Waiting for the child's first output keeps process start-up out of the delay, so the
            // kill doesn't simply hit a program that is still loading.
            QVERIFY(child.waitForReadyRead(10000));
            QThread::msleep(random.bounded(1, 150));
            ::kill(pid_t(child.processId()), SIGKILL);
            // The child must be gone before the file is read, so that nothing can change it during
            // the check.
            QVERIFY(child.waitForFinished(10000));
            QFile f(path);
            // A child may die before its first document lands. The path is the same for all runs,
            // so a document left by one run is still there in the next.
            if (!f.exists())
                continue;
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            const Json doc = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
            QVERIFY2(doc.is_object() && doc.contains("n") && doc.contains("pad"), text.left(80).constData());
            const int n = doc["n"].get<int>();
            // The padding's length follows from n, which exposes a mix of two documents: for n =
            // 200, 7400 % 5000 is 2400, so 3400 characters are due. The writing program must use
            // the same formula.
            QCOMPARE(int(doc["pad"].get<std::string>().size()), 1000 + (n * 37) % 5000);
            ++found;
        }
        // Runs without a file check nothing, so the test demands a document in at least 30 of the
        // 40 runs before it counts as passed.
        QVERIFY2(found >= 30, qPrintable(QStringLiteral("only %1 runs wrote anything").arg(found)));
    }
};

VYR_TEST_MAIN(TstPreferences)
#include "tst_preferences.moc"
