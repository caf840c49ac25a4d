// The membership tab: the catalogue, its failures, and how package records
// and prices read what the service sends.

#include "common/await.h"
#include "common/current_context.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/qr_check.h"
#include "common/recording_navigator.h"
#include "common/test_main.h"
#include "common/toast_check.h"

#include "common/started_controllers.h"
#include "core/stores/storage_utils.h"
#include "data/models/store_records.h"
#include "data/net/dio_client.h"
#include "http_client.h"
#include "async/clock.h"
#include "media/qr_code.h"
#include "core/controller/user_controller.h"
#include "modules_desk/desk_coupon/controllers/desk_coupon_controller.h"
#include "modules_desk/desk_order_confirm/controllers/desk_order_confirm_controller.h"
#include "modules_desk/desk_order_list/controllers/desk_order_list_controller.h"
#include "modules_desk/desk_vip/controllers/desk_vip_controller.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {
// Checks the membership page's controller against a service emulator, then the record parsers and
// the price formatter on their own. The controller tests share the one emulator started in
// initTestCase, patch its seed and load again, so a patch made by one test is still there for the
// next. The table tests need no service: Qt Test runs the method once for each row of its data
// method, with JSON cells passed as text and parsed here, empty text giving a null value.
Json parsed(const QByteArray &text) { return text.isEmpty() ? Json() : Json::parse(text.toStdString()); }
}  // namespace

class TstDeskVip : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;

    // One role's value from every row, in row order and as text, so that a single comparison
    // checks the values, the order and the number of rows.
    static QStringList column(VipPackageModel *model, const char *role)
    {
        const int r = model->roleNames().key(role);
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->data(model->index(i), r).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        // The token comes from this emulator, so it has to be running before the user is stored.
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    // The catalogue as the cards show it: hidden items left out, prices in
    // yuan, the discount tag only while the activity runs, the spinner only
    // before the first answer, later loads in place.
    void membershipCatalogue()
    {
        RecordingNavigator nav;
        auto *vip = testutil::StartedControllers::instance().put(new DeskVipController(AppContext(nullptr, &nav)));
        // Attached before the first answer, so the model's consistency is also checked while its
        // first rows arrive; a breach is reported as a test failure.
        QAbstractItemModelTester tester(vip->vipPackages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy status(vip->vipPackages(), &ListModelBase::statusChanged);
        // No event loop has run since the controller was made, so the answer cannot have come yet.
        QCOMPARE(vip->packagesStatus(), ListModelBase::Loading);
        QTRY_VERIFY(vip->svipPackages()->rowCount() > 0);
        QVERIFY(vip->packagesStatus() != ListModelBase::Error);
        QCOMPARE(column(vip->vipPackages(), "packageId"), (QStringList{"11", "12", "13"}));
        QCOMPARE(column(vip->svipPackages(), "packageId"), (QStringList{"21", "22", "23"}));
        // Amounts arrive in cents; the decimals are shown only when there are some, so 2990 reads
        // 29.90 and 7900 reads 79.
        QCOMPARE(column(vip->vipPackages(), "priceYuan"), (QStringList{"29.90", "79", "258"}));
        QCOMPARE(column(vip->vipPackages(), "realPriceYuan"), (QStringList{"39", "117", "468"}));
        QCOMPARE(column(vip->vipPackages(), "addDayText"), (QStringList{"", "+ 送7天", "+ 送30天"}));
        QCOMPARE(column(vip->vipPackages(), "useCoupon"), (QStringList{"true", "true", "false"}));
        QVERIFY(vip->isStartActivity());
        QCOMPARE(column(vip->vipPackages(), "discountTag"), (QStringList{"7.70折", "6.80折", "5.50折"}));

        // Only a JSON true starts the activity: the number 1 counts as not running, just like
        // false. The patch touches this one key, so the three packages stay listed and only their
        // tags go blank.
        for (const Json &flag : {Json(1), Json(false)}) {
            service->patchSeed(Json{{"packages", {{"is_start_activity", flag}}}});
            testutil::await(vip->loadData());
            QVERIFY(!vip->isStartActivity());
            QCOMPARE(column(vip->vipPackages(), "discountTag"), (QStringList{"", "", ""}));
        }
        // Only the VIP list is emptied. The status follows the selected tab, so it is Empty here
        // and Content once the SVIP tab, which still has its packages, is chosen.
        service->patchSeed(Json{{"packages", {{"is_start_activity", true}, {"vip_list", Json::array()}}}});
        testutil::await(vip->loadData());
        QCOMPARE(vip->vipPackages()->rowCount(), 0);
        QCOMPARE(vip->packagesStatus(), ListModelBase::Empty);  // "暂无套餐"
        vip->setCurrentTab(1);
        QCOMPARE(vip->packagesStatus(), ListModelBase::Content);
        QCOMPARE(vip->privileges()->count(), 7);
        QCOMPARE(vip->privilegeTitle(), QStringLiteral("超级会员SVIP特权"));
        QCOMPARE(status.count(), 2);  // Content, then Empty: never back to loading

        // "购买" opens the order page of that package; an unknown one nothing.
        vip->buy(22);
        vip->buy(999);
        QList<qint64> bought;
        for (const RecordingNavigator::Opened &o : std::as_const(nav.opened)) {
            QCOMPARE(o.id, QStringLiteral("order_confirm"));
            // The package travels in the navigation arguments as a whole VipItem, not as an id; 22
            // is from the SVIP list.
            bought << o.args.value(QStringLiteral("item")).value<VipItem>().id;
        }
        QCOMPARE(bought, QList<qint64>{22});
        // The controller was given the address of the local nav, so it is removed while nav still
        // exists.
        testutil::StartedControllers::instance().remove<DeskVipController>();
    }

    // A failed request or a catalogue that is not an object: one line, the
    // lists kept; a first load that fails says so with a retry (not the
    // empty catalogue's text), and the retry loads.
    void catalogueFailures()
    {
        // Set before the controller is made, because its first load starts without a call from
        // here. With times at 1 the retry gets a proper answer.
        service->setFault("/api/app/v3/order/postage_info",
                          devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        auto *vip = testutil::StartedControllers::instance().put(new DeskVipController(testutil::currentContext()));
        QTRY_COMPARE(vip->packagesStatus(), ListModelBase::Error);
        QCOMPARE(vip->vipPackages()->rowCount(), 0);
        vip->retry();
        // Checked without waiting: retry itself puts the status back to Loading before it returns.
        QCOMPARE(vip->packagesStatus(), ListModelBase::Loading);
        // Waits on the SVIP list because the test before left the emulator's VIP list empty. For
        // the same reason the next check asks for "not Error" instead of Content.
        QTRY_VERIFY(vip->svipPackages()->rowCount() > 0);
        QVERIFY(vip->packagesStatus() != ListModelBase::Error);
        const int shown = vip->svipPackages()->rowCount();
        QVERIFY(shown > 0);
        // The catalogue is now an array, so the request succeeds but the reading of it fails; the
        // rows counted above must survive.
        service->patchSeed(Json{{"packages", Json::array({1})}});
        LogCapture log;
        testutil::await(vip->loadData());
        QCOMPARE(log.count(QStringLiteral("loadData error: ")), 1);
        QCOMPARE(vip->svipPackages()->rowCount(), shown);
        testutil::StartedControllers::instance().remove<DeskVipController>();
    }

    void converters_data()
    {
        QTest::addColumn<QByteArray>("value");  // a JSON value; empty: absent
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asText");
        QTest::newRow("absent") << QByteArray() << qint64(0) << 0.0 << "";
        QTest::newRow("null") << QByteArray("null") << qint64(0) << 0.0 << "";
        QTest::newRow("integer") << QByteArray("42") << qint64(42) << 42.0 << "42";
        // A float is cut toward zero, so -2.7 gives -2, not -3.
        QTest::newRow("negative float") << QByteArray("-2.7") << qint64(-2) << -2.7 << "-2.7";
        QTest::newRow("integer text") << QByteArray("\"12\"") << qint64(12) << 12.0 << "12";
        // Text counts as an integer only when all of it is one: "12.5" gives 0, not 12, while the
        // double still reads 12.5.
        QTest::newRow("decimal text") << QByteArray("\"12.5\"") << qint64(0) << 12.5 << "12.5";
        QTest::newRow("word") << QByteArray("\"abc\"") << qint64(0) << 0.0 << "abc";
        QTest::newRow("boolean") << QByteArray("true") << qint64(0) << 0.0 << "true";
        QTest::newRow("object") << QByteArray("{\"a\":1}") << qint64(0) << 0.0 << "{\"a\":1}";
        // Beyond the 64-bit range (found by fuzzing): saturated, never undefined.
        QTest::newRow("huge float") << QByteArray("2.3e49") << std::numeric_limits<qint64>::max() << 2.3e49
                                    << "2.3e+49";
        QTest::newRow("huge negative float")
            << QByteArray("-2.3e49") << std::numeric_limits<qint64>::min() << -2.3e49 << "-2.3e+49";
        // Fits an unsigned 64-bit integer but not a signed one: the integer saturates, while the
        // text keeps every digit.
        QTest::newRow("huge unsigned") << QByteArray("18446744073709551615") << std::numeric_limits<qint64>::max()
                                       << 18446744073709551615.0 << "18446744073709551615";
    }

    void converters()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, asInt);
        QFETCH(double, asDouble);
        QFETCH(QString, asText);
        // The "absent" and "null" rows both arrive here as a null value, so they expect the same
        // results.
        const Json v = parsed(value);
        QCOMPARE(CouponItem::safeInt(v), asInt);
        QCOMPARE(VipItem::safeDouble(v), asDouble);
        QCOMPARE(OrderModel::safeStr(v), asText);
    }

    void yuan_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << qint64(3000) << "30";
        QTest::newRow("cents") << qint64(2990) << "29.90";
        QTest::newRow("small") << qint64(5) << "0.05";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("negative whole") << qint64(-1000) << "-10";
        // -5 / 100 is 0 in integer arithmetic and loses the sign, so the minus has to be kept
        // apart from the whole yuan.
        QTest::newRow("negative cents") << qint64(-5) << "-0.05";
        // This value has no positive counterpart in 64 bits, so simply negating it would overflow.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "92233720368547758.07";
    }

    void yuan()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(yuanText(cents), text);
    }

    // Snake case before camel case; a wrong type for "is_use_coupon" makes
    // the whole record the fallback, which is still listed.
    void packages()
    {
        // Each key tests one rule: real_money 4500 wins over realMoney 1 and gives "45"; addDay is
        // read although no snake case key is there; the empty name makes the title come from the
        // 30 days; the discount text "0.75" times ten gives 7.50折.
        const VipItem v =
            VipItem::fromJson(Json::parse("{\"id\":5,\"name\":\"\",\"money\":3000,\"real_money\":4500,\"realMoney\":1, "
                                          "\"day\":30,\"addDay\":3,\"price_discount\":\"0.75\",\"is_show\":1,\"is_use_"
                                          "coupon\":true,\"type\":1,\"price_discount_str\":\"x\"}"));
        QCOMPARE(v.id, 5);
        QCOMPARE(v.title(), QStringLiteral("30天套餐"));
        QCOMPARE(v.priceYuan(), QStringLiteral("30"));
        QCOMPARE(v.realPriceYuan(), QStringLiteral("45"));
        QCOMPARE(v.addDay, 3);
        QCOMPARE(v.discountTag(), QStringLiteral("7.50折"));
        QVERIFY(v.isUseCoupon);

        // The number 1 is not a boolean, so nothing of the record is kept, not even its id 6 or
        // its is_show of 0. The default isShow of 1 is why such a record is still listed.
        const VipItem fallback =
            VipItem::fromJson(Json::parse(R"({"id":6,"money":100,"is_show":0,"is_use_coupon":1})"));
        QCOMPARE(fallback, VipItem{});
        QCOMPARE(fallback.priceDiscount, 1.0);
        QCOMPARE(fallback.isShow, 1);

        // Of the five VIP records, 2 is hidden and 3 has no show flag, so both are left out. 4
        // passes with the text "1" under the camel case key. 7 has a wrong coupon type and becomes
        // the fallback, listed with id 0.
        const PostageInfo p = PostageInfo::fromJson(Json::parse(
            "{ "
            "\"vip_list\":[{\"id\":1,\"is_show\":1},{\"id\":2,\"is_show\":0},{\"id\":3},{\"id\":4,\"isShow\":\"1\"},{"
            "\"id\":7,\"is_use_coupon\":\"yes\"}], \"svipList\":[{\"id\":9,\"is_show\":1}]}"));
        QList<qint64> ids;
        for (const VipItem &i : p.vipList)
            ids << i.id;
        QCOMPARE(ids, (QList<qint64>{1, 4, 0}));
        QCOMPARE(p.svipList.size(), 1);
        QVERIFY(PostageInfo::fromJson(Json::parse("{\"vip_list\":\"x\",\"svip_list\":[{\"id\":9,\"is_show\":1}]}"))
                    .vipList.isEmpty());
        // One entry that is not an object spoils the whole answer: the valid VIP package is
        // dropped along with the SVIP list.
        const PostageInfo broken =
            PostageInfo::fromJson(Json::parse(R"({"vip_list":[{"id":1,"is_show":1}],"svip_list":[3]})"));
        QVERIFY(broken.vipList.isEmpty() && broken.svipList.isEmpty());
    }
};

VYR_TEST_MAIN(TstDeskVip)
#include "tst_desk_vip.moc"
