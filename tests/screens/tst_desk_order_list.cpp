// The order history page and how order records read.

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

// Covers the order history at three levels: the page's controller loading from the emulator, the
// rule that picks a card's state tag, and the parsing of a single order record. Only the first
// needs the emulator and the signed-in user from initTestCase; the other two pass in fixed data
// and a fixed time. In the page test each load starts from the rows left by the one before, so its
// steps can't be reordered.
class TstDeskOrderList : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    // The order list: the cards' texts and state tags, a broken element
    // keeping the list.
    void orderList()
    {
        auto &registry = testutil::StartedControllers::instance();
        // Orders are seeded under uid 10001, the user signed in above. The first is a full, paid
        // order; the second has zeros and blanks throughout to show what a card hides.
        service->patchSeed(Json{{"orders", {{"byUid", {{"10001", Json::parse(R"([
            {"order_id":"TV1","postage_type":1,"day":30,"give_day":3,"real_money":2990,"pay_type":"支付宝","state":9,"created":1736937000},
            {"order_id":"0","postage_type":0,"day":0,"give_day":0,"real_money":0,"pay_type":"","state":0,"created":0}])")}}}}}});
        auto *list = registry.put(new DeskOrderListController(testutil::currentContext()));
        // Attached before the first load finishes, so it watches the model while rows arrive. In
        // QtTest mode a broken model rule fails the test.
        QAbstractItemModelTester tester(list->orders(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list->status(), ListModelBase::Loading);
        QTRY_COMPARE(list->status(), ListModelBase::Content);
        QCOMPARE(list->orders()->count(), 2);
        // Returns the bare QVariant, since the checks read both texts and a flag.
        auto role = [list](int row, const char *name) {
            return list->orders()->data(list->orders()->index(row), list->orders()->roleNames().key(name));
        };
        // postage_type 1 gives SVIP and 0 gives VIP, and the days are added only when there are
        // some, so the second card reads just VIP.
        QCOMPARE(role(0, "heading").toString(), QStringLiteral("SVIP 30天"));
        QCOMPARE(role(0, "giveDayText").toString(), QStringLiteral("+ 送3天"));
        QCOMPARE(role(0, "stateText").toString(), QStringLiteral("已支付"));
        QCOMPARE(role(0, "amountText").toString(), QStringLiteral("29.90"));
        // The expected text is built in local time as well, so the check holds in whatever time
        // zone the test runs.
        QCOMPARE(role(0, "dateStr").toString(),
                 QDateTime::fromSecsSinceEpoch(1736937000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(role(1, "heading").toString(), QStringLiteral("VIP"));
        // The order id "0" counts as no id. The zero amount and zero creation time of this record
        // likewise give empty texts, not "0.00" or a date in 1970.
        QCOMPARE(role(1, "showOrderId").toBool(), false);
        QCOMPARE(role(1, "payType").toString(), QString());
        QCOMPARE(role(1, "amountText").toString(), QString());
        QCOMPARE(role(1, "dateStr").toString(), QString());
        QCOMPARE(role(1, "stateText").toString(), QStringLiteral("未支付"));

        // The 3 is not an order, and it fails the whole answer: the valid TV2 is not taken over,
        // and the two earlier rows stay.
        service->patchSeed(Json{{"orders", {{"byUid", {{"10001", Json::parse(R"([{"order_id":"TV2"}, 3])")}}}}}});
        // Created just before the load, so the count of 1 belongs to this failure alone.
        LogCapture log;
        testutil::await(list->loadOrders());
        QCOMPARE(log.count(QStringLiteral("loadOrders error: ")), 1);
        QCOMPARE(list->orders()->count(), 2);
        QCOMPARE(list->status(), ListModelBase::Content);  // kept and shown

        // With nothing to show, a failed load is an error (never "暂无订单");
        // an empty answer is the empty state.
        auto *fresh = new DeskOrderListController(testutil::currentContext());
        // The second controller has no rows yet. That is the difference from the case above, where
        // a failed load kept showing content.
        service->setFault("/api/app/v3/order/info", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        testutil::await(fresh->loadOrders());
        QCOMPARE(fresh->status(), ListModelBase::Error);
        service->patchSeed(Json{{"orders", {{"byUid", {{"10001", Json::array()}}}}}});
        fresh->retry();
        // retry isn't awaited, so the state has to be polled.
        QTRY_COMPARE(fresh->status(), ListModelBase::Empty);
        // This controller was never put in the registry, so the test has to delete it.
        delete fresh;

        clearToast();
        list->copyOrderId(QStringLiteral("TV1"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("TV1"));
        QCOMPARE(toast(), QStringLiteral("订单号已复制"));
        registry.remove<DeskOrderListController>();
    }

    void orderStates_data()
    {
        QTest::addColumn<qint64>("age");  // seconds since created; -1: created 0
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("tag");
        QTest::newRow("unpaid 299 s") << qint64(299) << 0 << "处理中";
        // The limit is inclusive: an unpaid order still counts as in progress at exactly 300
        // seconds and turns unpaid at 301.
        QTest::newRow("unpaid 300 s") << qint64(300) << 0 << "处理中";
        QTest::newRow("unpaid 301 s") << qint64(301) << 0 << "未支付";
        // State 9 wins over age, so a paid order reads the same after a day as after five seconds.
        QTest::newRow("paid, old") << qint64(86400) << 9 << "已支付";
        QTest::newRow("paid, new") << qint64(5) << 9 << "已支付";
        QTest::newRow("unpaid, no time") << qint64(-1) << 0 << "未支付";
    }

    void orderStates()
    {
        QFETCH(qint64, age);
        QFETCH(int, state);
        QFETCH(QString, tag);
        // The time is passed in and not read from a clock, so the edge can be hit to the second:
        // an age of 301 gives created = 1799999699.
        const qint64 now = 1800000000;
        OrderModel o;
        o.state = state;
        // A negative age stands for a missing creation time. With created at 0 the order reads as
        // unpaid, never as in progress.
        o.created = age < 0 ? 0 : now - age;
        QCOMPARE(OrderCardModel::stateText(OrderCardModel::stateKind(o, now)), tag);
    }

    void orders()
    {
        const OrderModel o = OrderModel::fromJson(Json::parse(
            "{\"order_id\":\"T2026\",\"orderId\":\"other\",\"postage_type\":1, "
            "\"day\":30,\"giveDay\":3,\"real_money\":2990,\"payment\":\"支付宝\",\"pay_url\":\"https://pay.tovasi.test/"
            "o/T2026\",\"state\":9, "
            "\"created\":1700000000,\"user_type\":1,\"product_id\":5,\"money\":3000,\"code\":\"x\",\"updated\":1}"));
        // When both spellings are present, order_id wins over orderId. giveDay is accepted in
        // camel case, and payment fills payType.
        QCOMPARE(o.orderId, QStringLiteral("T2026"));
        QCOMPARE(o.postageType, 1);
        QCOMPARE(o.giveDay, 3);
        // Taken from real_money, 2990, and not from the money of 3000 in the same record.
        QCOMPARE(o.realMoneyYuan(), QStringLiteral("29.90"));
        QCOMPARE(o.payType, QStringLiteral("支付宝"));
        QCOMPARE(o.payUrl, QStringLiteral("https://pay.tovasi.test/o/T2026"));
        QVERIFY(o.isPaid());
        // A numeric id is turned into text, while JSON that isn't an object gives a default record
        // and no exception.
        QCOMPARE(OrderModel::fromJson(Json::parse("{\"order_id\":12345}")).orderId, QStringLiteral("12345"));
        QCOMPARE(OrderModel::fromJson(Json::parse("[1]")), OrderModel{});
    }
};

VYR_TEST_MAIN(TstDeskOrderList)
#include "tst_desk_order_list.moc"
