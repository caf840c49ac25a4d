// The encrypted log file: what is written for whom, the 20-minute clearing,
// and the support tool that reads it back.

#include "common/await.h"
#include "common/log_capture.h"
#include "common/test_main.h"

#include "async/clock.h"
#include "core/stores/storage_utils.h"
#include "core/diagnostics/logger.h"
#include "platform/app_paths.h"
#include "log/debug_print.h"
#include "platform/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

class TestLogger : public QObject {
    Q_OBJECT

    static QByteArrayList fileLines()
    {
        QFile f(Logger::logFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArrayList lines = f.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
    // The file decrypted by the support tool.
    static QStringList readWithTool()
    {
        QProcess p;
        p.start(QStringLiteral(VYR_LOGREAD), {QStringLiteral(VYR_BRAND_FILE), Logger::logFilePath()});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return {QStringLiteral("logread failed: ") + QString::fromUtf8(p.readAllStandardError())};
        QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        out.removeAll(QString());
        return out;
    }
    static void whitelist(qint64 uid, const Json &list)
    {
        StorageUtils::setUser(User::fromJson(Json{{"uid", uid}, {"token", "t"}}));
        StorageUtils::setConfigInfo(ConfigInfo::fromJson(Json{{"log_white_list", list}}));
    }

private slots:
    void init()
    {
        Clock::resetShift();
        StorageUtils::clear();
        Logger::closeForTests();
        QFile::remove(Logger::logFilePath());
        testutil::await(Logger::init());
        QVERIFY(Logger::isOpen());
    }

    // Credentials never reach a log line: URL user information and "dsn".
    void secretsRedacted_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("init json")
            << QStringLiteral(
                   "Init json: {\"dsn\":\"vless://6f1c-uuid@203.0.113.5:443?security=reality\",\"mtu\":1400}")
            << QStringLiteral("Init json: {\"dsn\":\"***\",\"mtu\":1400}");
        QTest::newRow("answer body with spaces")
            << QStringLiteral("<<<-- {\"data\": {\"dsn\" : \"trojan://pw@h:1\", \"name\": \"香港\"}}")
            << QStringLiteral("<<<-- {\"data\": {\"dsn\":\"***\", \"name\": \"香港\"}}");
        QTest::newRow("escaped inside a string") << QStringLiteral("body: \"{\\\"dsn\\\":\\\"vless://id@h:1\\\"}\"")
                                                 << QStringLiteral("body: \"{\\\"dsn\\\":\\\"***\\\"}\"");
        QTest::newRow("url user information") << QStringLiteral("GET https://user:pa55@api.tovasi.test/x?mail=a@b.test")
                                              << QStringLiteral("GET https://***@api.tovasi.test/x?mail=a@b.test");
        QTest::newRow("bare link") << QStringLiteral("link vless://6f1c@198.51.100.2:443#hk")
                                   << QStringLiteral("link vless://***@198.51.100.2:443#hk");
        QTest::newRow("pair") << QStringLiteral("connect dsn=vless://x@y:1 mode=1")
                              << QStringLiteral("connect dsn=*** mode=1");
        QTest::newRow("nothing to hide") << QStringLiteral("GET https://api.tovasi.test/a?b=c@d")
                                         << QStringLiteral("GET https://api.tovasi.test/a?b=c@d");
    }
    void secretsRedacted()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(redactSecrets(line), shown);
        QStringList seen;
        setDebugPrintSink([&seen](const QString &l) { seen << l; });
        debugPrint(line);
        setDebugPrintSink({});
        QCOMPARE(seen, QStringList{shown});
    }

    // The support folder and the log are the user's alone.
    void readableByTheUserAlone()
    {
        Logger::log(QStringLiteral("x"));
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                            QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        const QFileDevice::Permissions dir = QFile::permissions(AppPaths::supportDir());
        QCOMPARE(dir & (owner | QFileDevice::ExeOwner | others), owner | QFileDevice::ExeOwner);
        QCOMPARE(QFile::permissions(Logger::logFilePath()) & (owner | others), owner);
    }

    // A whitelisted user's lines decrypt with the tool to the time, " - "
    // and the message, Chinese text included; lines from other threads arrive.
    void linesDecryptWithTheTool()
    {
        whitelist(42, Json::array({7, 42}));
        Logger::log(QStringLiteral("连接成功 line one"));
        QThread *other = QThread::create([] { Logger::log(QStringLiteral("from a worker")); });
        other->start();
        QVERIFY(other->wait(5000));
        delete other;
        QTRY_COMPARE(fileLines().size(), 2);
        QVERIFY(!fileLines().join().contains("line"));
        const QStringList plain = readWithTool();
        QCOMPARE(plain.size(), 2);
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})? - (.*)$"));
        const auto first = form.match(plain[0]);
        QVERIFY2(first.hasMatch(), qPrintable(plain[0]));
        QCOMPARE(first.captured(2), QStringLiteral("连接成功 line one"));
        QCOMPARE(form.match(plain[1]).captured(2), QStringLiteral("from a worker"));
        // The same line gives the same cipher text (fixed IV).
        QCOMPARE(Logger::encryptLine(plain[0]), fileLines()[0]);
    }

    void othersWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("userText");    // empty: no user
        QTest::addColumn<QByteArray>("configText");  // empty: no configuration
        QTest::newRow("not in the list") << QByteArray(R"({"uid":5,"token":"t"})")
                                         << QByteArray(R"({"log_white_list":[7,42]})");
        QTest::newRow("no list") << QByteArray(R"({"uid":42,"token":"t"})") << QByteArray("{}");
        QTest::newRow("no configuration") << QByteArray(R"({"uid":42,"token":"t"})") << QByteArray();
        QTest::newRow("no user") << QByteArray() << QByteArray(R"({"log_white_list":[7,42]})");
    }
    void othersWriteNothing()
    {
        QFETCH(QByteArray, userText);
        QFETCH(QByteArray, configText);
        const Json user = userText.isEmpty() ? Json() : Json::parse(userText.toStdString());
        const Json config = configText.isEmpty() ? Json() : Json::parse(configText.toStdString());
        if (!user.is_null())
            StorageUtils::setUser(User::fromJson(user));
        if (!config.is_null())
            StorageUtils::setConfigInfo(ConfigInfo::fromJson(config));
        Logger::log(QStringLiteral("dropped"));
        QVERIFY(QFile::exists(Logger::logFilePath()));
        QCOMPARE(QFileInfo(Logger::logFilePath()).size(), 0);
    }

    // The cached whitelist follows the stored configuration.
    void whitelistFollowsTheConfiguration()
    {
        whitelist(42, Json::array({42}));
        Logger::log(QStringLiteral("kept"));
        StorageUtils::setConfigInfo(ConfigInfo::fromJson(Json{{"log_white_list", {7}}}));
        Logger::log(QStringLiteral("dropped"));
        whitelist(7, Json::array({7}));
        Logger::log(QStringLiteral("kept again"));
        const QStringList plain = readWithTool();
        QCOMPARE(plain.size(), 2);
        QVERIFY(plain[0].endsWith(QLatin1String(" - kept")));
        QVERIFY(plain[1].endsWith(QLatin1String(" - kept again")));
    }

    // 19:59 after the last emptying appends; 20:00 empties first.
    void emptiedEveryTwentyMinutes()
    {
        whitelist(42, Json::array({42}));
        Logger::log(QStringLiteral("first"));  // no mark yet: empties, then writes
        QVERIFY(StorageUtils::getLastLogTime());
        Clock::shift(std::chrono::minutes(19) + std::chrono::seconds(59));
        Logger::log(QStringLiteral("second"));
        QCOMPARE(fileLines().size(), 2);
        Clock::shift(std::chrono::seconds(1));
        Logger::log(QStringLiteral("third"));
        const QStringList plain = readWithTool();
        QCOMPARE(plain.size(), 1);
        QVERIFY(plain[0].endsWith(QLatin1String(" - third")));
    }

    // A file that cannot be opened: one line, nothing written, no failure;
    // a later emptying opens it again.
    void unopenableFile()
    {
        Logger::closeForTests();
        QFile::remove(Logger::logFilePath());
        QVERIFY(QDir().mkpath(Logger::logFilePath()));  // a folder where the file belongs
        {
            LogCapture log;
            testutil::await(Logger::init());
            QCOMPARE(log.count(QStringLiteral("Logger, init error: ")), 1);
        }
        QVERIFY(!Logger::isOpen());
        whitelist(42, Json::array({42}));
        Logger::log(QStringLiteral("lost"));
        QVERIFY(!Logger::isOpen());
        QVERIFY(QDir(Logger::logFilePath()).removeRecursively());
        Clock::shift(std::chrono::minutes(21));
        Logger::log(QStringLiteral("after"));
        QVERIFY(Logger::isOpen());
        const QStringList plain = readWithTool();
        QCOMPARE(plain.size(), 1);
        QVERIFY(plain[0].endsWith(QLatin1String(" - after")));
    }
};

VYR_TEST_MAIN(TestLogger)
#include "tst_logger.moc"
