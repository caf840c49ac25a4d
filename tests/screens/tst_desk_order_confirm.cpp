// The order page: payment methods, coupons, the order and its QR code.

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
// The package of the catalogue with this id.
VipItem package(qint64 id)
{
    // Amounts are in hundredths of a yuan, so 2990 stands for 29.90. The 30 days return in the
    // page title "30天套餐" and in the membership check after payment.
    const Json seed =
        Json::parse(R"({"id":11,"name":"","money":2990,"real_money":3900,"day":30,"add_day":0,"is_use_coupon":true})");
    Json item = seed;
    item["id"] = id;
    // Ids 11, 12, 21 and 22 take coupons. Id 13, used by orderFailures, gets false here, which is
    // the case that must order without one.
    item["is_use_coupon"] = id == 11 || id == 12 || id == 21 || id == 22;
    return VipItem::fromJson(item);
}
}  // namespace

// Checks the order page from choosing a package to a paid order, then QR codes and record parsing
// on their own. The two page tests share the emulator started in initTestCase and steer it with
// seed patches, one-shot faults and clock shifts; what they change there lasts into later steps,
// so they put the answer shape, payment base and clock back. The QR and parsing tests use local
// data only.
class TstDeskOrderConfirm : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    // The order page against the service: payment methods, the coupon
    // throttle, the coupon texts, a vanished coupon, one order for two quick
    // presses, and the membership refreshed when the page closes.
    void orderConfirmation()
    {
        auto &registry = testutil::StartedControllers::instance();
        auto *users = testutil::session()->users();
        // The user is loaded before the page exists, so expireBefore is the service's value and a
        // fair base for the comparison after payment.
        testutil::await(users->requestUserInfo());
        const qint64 expireBefore = users->user()->expire_time;
        auto *page = registry.put(new DeskOrderConfirmController(testutil::currentContext()));
        clearToast();

        page->init(package(11));
        // init only starts the request and returns. The state is read before the event loop runs,
        // so Loading is certain to be seen here.
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Loading);
        QTRY_VERIFY(page->payMethodsStatus() != ListModelBase::Loading);
        QCOMPARE(page->payMethods()->count(), 3);
        QCOMPARE(page->selectedPayType()->payment, QStringLiteral("alipay"));
        // Differs from the preselected alipay on purpose: the pay_type found in the order request
        // below then proves that the choice was used.
        page->selectPayMethod(QStringLiteral("wxpay"));
        // Row 1 is the method just chosen, and the role holds its selected flag. The role is given
        // by number, so a change in the model's role order breaks this line.
        QCOMPARE(page->payMethods()->data(page->payMethods()->index(1), Qt::UserRole + 4).toBool(), true);
        QCOMPARE(page->itemTitle(), QStringLiteral("30天套餐"));

        // The throttle: whole seconds since the last request let through.
        QVERIFY(page->loadCoupons());
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        QCOMPARE(page->coupons()->count(), 2);
        Clock::shift(std::chrono::milliseconds(4500));  // 4.5 s and the request's own time: 4 whole seconds
        // A refused call returns false and starts no request. With 4 whole seconds gone, the toast
        // still names the full wait of 5 seconds, not the time left.
        QVERIFY(!page->loadCoupons());
        QCOMPARE(toast(), QStringLiteral("操作太频繁，请5秒后再试"));
        // Opening the dialog goes through the same throttle, so within the wait it stays shut.
        page->openCouponDialog();
        QVERIFY(!page->couponDialogOpen());
        // Brings the total to 5.0 s since the first request. The two refused attempts must not
        // have restarted the wait: counted from them, only 0.5 s would have passed and the dialog
        // would stay closed.
        Clock::shift(std::chrono::milliseconds(500));
        clearToast();
        page->openCouponDialog();
        QVERIFY(page->couponDialogOpen());
        QCOMPARE(toast(), QString());
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        page->closeCouponDialog();
        page->retryCoupons();  // never throttled
        QCOMPARE(page->couponsStatus(), ListModelBase::Loading);
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);

        // Texts of a discount and a cash coupon.
        page->chooseCoupon(5002);
        // For a discount coupon the value is the percentage still paid: 85 reads as 8.5折. The
        // selector shows the description with the rate, the deduction the rate alone.
        QCOMPARE(page->couponSelectorText(), QStringLiteral("会员85折券（8.5折）"));
        QCOMPARE(page->couponDeduction(), QStringLiteral("8.5折"));
        // Replaces the user's coupons, giving 5002 state 1 and leaving 5001 at state 0. The page
        // then lists 5001 alone, as the count of 1 further down confirms. The expiry time lies
        // decades ahead, so the shifted clock can't be what removes 5002.
        service->patchSeed(Json::parse(R"({"coupons":{"byUid":{"10001":[
            {"id":5001,"type":0,"value":1000,"desc":"十元券","state":0,"expire_time":4102444799},
            {"id":5002,"type":1,"value":85,"desc":"会员85折券","state":1,"expire_time":4102444799}]}}})"));
        page->retryCoupons();
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        // A reload has to drop a selection whose coupon is no longer listed, or the order would be
        // sent with a coupon that can't be used.
        QVERIFY(!page->hasCoupon());  // 5002 is gone from the list
        page->chooseCoupon(5001);
        // For a cash coupon the value is in hundredths of a yuan: 1000 reads as ¥10, without
        // decimals for a whole amount.
        QCOMPARE(page->couponSelectorText(), QStringLiteral("十元券（¥10）"));
        QCOMPARE(page->couponDeduction(), QStringLiteral("-¥10"));
        QCOMPARE(page->coupons()->data(page->coupons()->index(0), Qt::UserRole + 2).toString(), QStringLiteral("¥10"));
        // Changes only the form of the answer, not the coupons, so the selection of 5001 has to
        // survive the reload. The setting is cleared again afterwards.
        service->patchSeed(Json{{"coupons", {{"answerShape", "array"}}}});
        page->retryCoupons();
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        QVERIFY(page->hasCoupon());  // still there: the same list as a bare array
        QCOMPARE(page->coupons()->count(), 1);
        service->patchSeed(Json{{"coupons", {{"answerShape", nullptr}}}});

        // Two quick presses: one order, with the coupon and the method.
        service->clearRequests();
        // A QCoro task runs at once up to its first suspension, so the first press has already
        // marked the page busy when the second call is made. Awaiting the first before starting
        // the second would test two separate orders instead.
        QCoro::Task<> first = page->submitOrder();
        QCoro::Task<> second = page->submitOrder();
        QVERIFY(page->busy());
        QVERIFY(DialogService::instance().loading());
        // Both tasks are awaited, the second too, so that no request it might have sent is missed
        // when the orders are counted. Tasks can't be copied, hence the moves.
        testutil::await(std::move(first));
        testutil::await(std::move(second));
        QVERIFY(!DialogService::instance().loading());
        int orders = 0;
        for (const auto &r : service->requests())
            if (r.path == "/api/app/v3/order/buy") {
                ++orders;
                // The dump keeps the JSON quotes, so this checks the type as well: the coupon id
                // goes out as the string "5001", not as a number.
                QCOMPARE(r.params.value("ticket_id", Json()).dump(), std::string("\"5001\""));
                QCOMPARE(r.params.value("pay_type", std::string()), std::string("wxpay"));
            }
        QCOMPARE(orders, 1);
        QVERIFY(page->order());
        QVERIFY(page->payUrl().startsWith(QStringLiteral("https://pay.tovasi.test/checkout/TV")));
        QCOMPARE(page->orderAmount(), QStringLiteral("19.90"));  // 29.90 less the 10 yuan coupon
        QCOMPARE(page->wantedTitle(), QStringLiteral("支付"));

        // The payment link is the emulator's own page naming the order.
        auto checkout = [](const QString &url) {
            RequestOptions o = DioClient::plainOptions(url);
            // Lets an error status come back as an ordinary response, which the 404 check below
            // needs.
            o.validateStatus = false;
            HttpClient client;
            return testutil::await(client.fetch(o));
        };
        const QString orderId = page->order()->orderId;
        HttpResponse shown = checkout(page->payUrl());
        QCOMPARE(shown.statusCode, 200);
        QVERIFY(QString::fromUtf8(shown.bytes)
                    .contains(QStringLiteral("<b id=\"order\">") + orderId + QStringLiteral("</b>")));
        QVERIFY(QString::fromUtf8(shown.bytes).contains(QStringLiteral("¥19.90")));
        QVERIFY(QString::fromUtf8(shown.bytes).contains(QStringLiteral("未支付")));
        // The suffix is the percent-encoded form of x<b>. Added to the link it names an order that
        // doesn't exist, so the page must answer 404.
        QCOMPARE(checkout(page->payUrl() + QStringLiteral("x%3Cb%3E")).statusCode, 404);

        // Paid outside, then the page closes: the membership shows it.
        {
            // Marks the order as paid directly at the emulator, behind the page's back, the way a
            // payment made on a phone would reach the service.
            RequestOptions pay = DioClient::plainOptions(QStringLiteral("https://api.tovasi.test/__admin/pay"));
            pay.method = QStringLiteral("POST");
            pay.contentType = QStringLiteral("application/json");
            pay.bodyKind = BodyKind::map;
            pay.mapBody = Json{{"order_id", orderId.toStdString()}};
            HttpClient client;
            QCOMPARE(testutil::await(client.fetch(pay)).statusCode, 200);
        }
        QVERIFY(QString::fromUtf8(checkout(page->payUrl()).bytes).contains(QStringLiteral("已支付")));
        // Still the old value: paying alone refreshes nothing in the client. This makes sure the
        // change seen below comes from closing the page.
        QCOMPARE(users->user()->expire_time, expireBefore);
        registry.remove<DeskOrderConfirmController>();
        // The 30 days are added to the later of the old expiry and now, so a lapsed membership
        // counts from today. That is 30 * 86400 = 2592000 seconds, with 60 seconds of slack for
        // the time the test itself takes.
        QTRY_VERIFY(users->user()->expire_time >=
                    std::max(expireBefore, Clock::nowSeconds()) + qint64(30) * 86400 - 60);
        // The shift applies to the whole process, so the tests that follow would otherwise run
        // ahead of real time.
        Clock::resetShift();
    }

    // A package without coupons orders with ticket_id 0; an answer without a
    // payment link, a failing envelope and a missing method keep the form.
    void orderFailures()
    {
        auto &registry = testutil::StartedControllers::instance();
        // Set before init, which sends the first request for the methods. It covers one request,
        // so the retry below succeeds.
        service->setFault("/api/app/v3/pay_method/list",
                          devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        auto *page = registry.put(new DeskOrderConfirmController(testutil::currentContext()));
        clearToast();
        page->init(package(13));
        QTRY_VERIFY(page->payMethodsStatus() != ListModelBase::Loading);
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Error);
        QCOMPARE(toast(), QStringLiteral("支付方式加载失败"));
        clearToast();
        // With the list failed there is no selected method, and submitting must stop at the toast.
        testutil::await(page->submitOrder());
        QCOMPARE(toast(), QStringLiteral("请选择支付方式"));
        page->retryPayMethods();
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Loading);
        QTRY_VERIFY(page->payMethodsStatus() != ListModelBase::Loading);
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Content);

        service->clearRequests();
        // Without a base the emulator's answer carries no payment link. The order request is still
        // sent, which is why its ticket_id can be read below.
        service->patchSeed(Json{{"orders", {{"payUrlBase", nullptr}}}});
        clearToast();
        testutil::await(page->submitOrder());
        QCOMPARE(toast(), QStringLiteral("获取支付信息失败"));
        QVERIFY(!page->order());
        // Kept in one local so that the search and the iterator it returns refer to the same
        // container.
        const auto seen = service->requests();
        const auto buy =
            std::find_if(seen.cbegin(), seen.cend(), [](const auto &r) { return r.path == "/api/app/v3/order/buy"; });
        QVERIFY(buy != seen.cend());
        QCOMPARE(buy->params.value("ticket_id", Json()).dump(), std::string("\"0\""));
        service->patchSeed(Json{{"orders", {{"payUrlBase", "https://pay.tovasi.test/checkout/"}}}});

        // A dropped connection in place of an error status. The page must leave the busy state and
        // take down the loading overlay here too, or it could not be submitted again.
        service->setFault("/api/app/v3/order/buy", devservice::Fault::fromJson(Json{{"drop", true}, {"times", 1}}));
        clearToast();
        testutil::await(page->submitOrder());
        QVERIFY(!toast().isEmpty());
        QVERIFY(!page->order());
        QVERIFY(!page->busy());
        QVERIFY(!DialogService::instance().loading());

        // Another package starts over; the same one changes nothing.
        testutil::await(page->submitOrder());
        QVERIFY(page->order());
        // init compares package ids: 13 again keeps the order just made, while 12 clears it but
        // leaves the chosen payment method.
        page->init(package(13));
        QVERIFY(page->order());
        page->init(package(12));
        QVERIFY(!page->order());
        QCOMPARE(page->currentItemId(), 12);
        QVERIFY(page->selectedPayType());  // kept
        registry.remove<DeskOrderConfirmController>();
    }

    // The QR code decodes to its text at any size, drawn in pure black and
    // white (whole pixels per module, no blur).
    void qrCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        const QString url = QStringLiteral("https://pay.tovasi.test/checkout/TV2026121690001");
        // The sizes are not chosen to fit the code's module count, so the painter has to settle on
        // a whole number of pixels per module and leave the rest as margin.
        QTest::newRow("200") << url << 200;
        QTest::newRow("317") << url << 317;
        QTest::newRow("100") << url << 100;
        // The 200 extra characters force a denser code, which is given 400 pixels to stay
        // readable.
        QTest::newRow("long") << url + QStringLiteral("?ref=") + QString(200, QLatin1Char('x')) << 400;
        QTest::newRow("chinese") << QStringLiteral("https://www.tovasi.test/下载") << 200;
    }

    void qrCode()
    {
        QFETCH(QString, text);
        QFETCH(int, pixels);
        const QrMatrix m = QrMatrix::encode(text);
        QVERIFY(!m.isEmpty());
        const QImage image = QrPainter::render(m, pixels);
        // A grey pixel would mean that a module edge fell between two pixels and was smoothed.
        QVERIFY(qrcheck::onlyBlackAndWhite(image));
        QCOMPARE(qrcheck::decode(image), text);
        QVERIFY(QrMatrix::encode(QString()).isEmpty());
    }

    // Parses records from literal JSON without the emulator, covering the key spellings and value
    // types the models must accept.
    void couponsAndPayments()
    {
        const CouponInfo info = CouponInfo::fromJson(Json::parse(
            "{\"coupon_list\":[ "
            "{\"id\":1,\"type\":1,\"value\":85,\"desc\":\"八五折\",\"state\":0,\"expire_time\":1900000000,\"use_time\":"
            "0,\"created\":1}, {\"id\":\"2\",\"type\":0,\"value\":1000,\"desc\":null,\"expireTime\":5}, "
            "{\"id\":3,\"type\":0,\"value\":550}]}"));
        QCOMPARE(info.couponList.size(), 3);
        QCOMPARE(info.couponList[0].displayText(), QStringLiteral("8.5折"));
        QCOMPARE(info.couponList[0].expireTime, 1900000000);
        // The id came as the string "2", and expireTime below under its camel-case key; both are
        // read like the usual forms.
        QCOMPARE(info.couponList[1].id, 2);
        QCOMPARE(info.couponList[1].displayText(), QStringLiteral("¥10"));
        QCOMPARE(info.couponList[1].expireTime, 5);
        // 550 is 5.50 yuan and shows two decimals, whereas the even 1000 above shows as ¥10.
        QCOMPARE(info.couponList[2].displayText(), QStringLiteral("¥5.50"));
        // Type 2 is shown as a rate just like type 1, and a rate keeps its one decimal even when
        // whole: 90 gives 9.0折.
        QCOMPARE(CouponItem::fromJson(Json::parse("{\"type\":2,\"value\":90}")).displayText(), QStringLiteral("9.0折"));
        // One element that isn't an object empties the whole list, the valid coupon 1 included.
        // The next line shows that the key spelling isn't the reason.
        QVERIFY(CouponInfo::fromJson(Json::parse("{\"couponList\":[{\"id\":1},7]}")).couponList.isEmpty());
        QCOMPARE(CouponInfo::fromJson(Json::parse("{\"couponList\":[{\"id\":1}]}")).couponList.size(), 1);

        const PayListModel pay = PayListModel::fromJson(
            Json::parse("{\"new_list\":[{\"payment\":\"alipay\",\"name\":\"支付宝\",\"icon\":null},{\"payment\":2}]}"));
        QCOMPARE(pay.newList.size(), 2);
        // A null icon becomes an empty string, and the numeric payment 2 of the next entry becomes
        // text.
        QCOMPARE(pay.newList[0], (PayType{QStringLiteral("alipay"), QStringLiteral("支付宝"), QString()}));
        QCOMPARE(pay.newList[1].payment, QStringLiteral("2"));
        QVERIFY(PayListModel::fromJson(Json::parse("{\"new_list\":[1]}")).newList.isEmpty());
    }
};

VYR_TEST_MAIN(TstDeskOrderConfirm)
#include "tst_desk_order_confirm.moc"
