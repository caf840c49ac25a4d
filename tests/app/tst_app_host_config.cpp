/*
 * Checks which return-domains document the application ends up with when the bridge gives a good
 * answer, a broken one or none. A data row pairs a bridge answer with a stored copy; the test then
 * compares the returned text and what storage holds afterwards. Log lines are counted too, so the
 * path taken is checked along with its outcome.
 */
#include "common/await.h"
#include "common/log_capture.h"
#include "common/seed_answer.h"
#include "common/test_main.h"

#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"

class TstAppHostConfig : public QObject {
    Q_OBJECT
    testutil::SeedAnswer bridgeAnswer;

private slots:
    void init() { AppUtils::setCurrentServerPublicKey(QStringLiteral("old-key")); }

    void sources_data()
    {
        QTest::addColumn<QString>("bridge");
        QTest::addColumn<QString>("copy");    // the stored application copy before
        QTest::addColumn<QString>("result");  // "-" = none
        QTest::addColumn<QString>("copyAfter");
        // The document carries a 64-letter key that differs from "old-key", so a lookup that
        // adopted it would fail the key comparison in sources().
        const QString doc = QStringLiteral(R"({"domains":{"pc":["a.tovasi.test"]},"publickey":"%1"})")
                                .arg(QString(64, QLatin1Char('e')));
        const QString old = QStringLiteral(R"({"domains":{"pc":["old.tovasi.test"]}})");
        QTest::newRow("valid answer is kept") << doc << old << doc << doc;
        QTest::newRow("not json: the copy") << "oops" << old << old << old;
        QTest::newRow("not json, copy broken: cleared") << "oops"
                                                        << "{"
                                                        << "-"
                                                        << "";
        QTest::newRow("empty answer: the copy") << "" << old << old << old;
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "-"
                                        << "";
    }
    void sources()
    {
        QFETCH(QString, bridge);
        QFETCH(QString, copy);
        QFETCH(QString, result);
        QFETCH(QString, copyAfter);
        bridgeAnswer.set(bridge);
        StorageUtils::setQtReturnDomains(copy);
        LogCapture log;
        const auto text = testutil::await(AppUtils::getQtReturnDomains());
        QCOMPARE(log.count(QStringLiteral("GetDomain: seed.tovasi.test")), 1);  // the brand's seed
        // "-" stands for an empty optional here, while the storage check below reads a missing
        // copy and an empty one alike.
        QCOMPARE(text.value_or(QStringLiteral("-")), result);
        QCOMPARE(StorageUtils::getQtReturnDomains().value_or(QString()), copyAfter);
        // The server key comes only once the hub has checked the document.
        QCOMPARE(AppUtils::currentServerPublicKey(), QStringLiteral("old-key"));
        // Just the "oops" row expects this line: an empty answer falls back to the copy without
        // being reported as invalid.
        QCOMPARE(log.count(QStringLiteral("getQtReturnDomains: bridge data invalid, ignoring. ")),
                 bridge == "oops" ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("getQtReturnDomains: cached data corrupted, clearing. ")),
                 copy == "{" ? 1 : 0);
    }
};

VYR_TEST_MAIN(TstAppHostConfig)
#include "tst_app_host_config.moc"
