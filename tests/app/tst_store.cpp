// Store records: the lenient converters, the yuan format, and how packages,
// payment methods, coupons and orders read what the service sends.

#include "common/await.h"
#include "common/current_context.h"
#include "common/dev_env.h"
#include "common/log_capture.h"
#include "common/qr_check.h"
#include "common/recording_navigator.h"
#include "common/test_main.h"
#include "common/toast_check.h"

#include "core/controller/controller_registry.h"
#include "core/stores/storage_utils.h"
#include "data/models/store_records.h"
#include "data/net/dio_client.h"
#include "http_client.h"
#include "async/clock.h"
#include "common_views/qr_code.h"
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
// Empty text stands for a missing field and becomes a null value. Other text must be valid JSON,
// because parse() throws on anything else.
Json parsed(const QByteArray &text) { return text.isEmpty() ? Json() : Json::parse(text.toStdString()); }

// The package of the catalogue with this id.
VipItem package(qint64 id)
{
    // The price of 29.90 and the 30 days are the same for each id, so titles and amounts on the
    // order page come from this seed and not from the service's catalogue.
    const Json seed = Json::parse(R"({"id":11,"name":"","money":2990,"real_money":3900,"day":30,"add_day":0,"is_use_coupon":true})");
    Json item = seed;
    item["id"] = id;
    // Package 13 gets false here, which orderFailures() needs for an order without a coupon. The
    // value has to be a real boolean: a number would turn the whole record into the fallback, as
    // packages() shows.
    item["is_use_coupon"] = id == 11 || id == 12 || id == 21 || id == 22;
    return VipItem::fromJson(item);
}
} // namespace

// Drives the store controllers against one development service that is started once for all tests.
// Seed patches stay in force after the test that made them, so a test sets the data it depends on
// or puts a changed switch back. Controllers are created through the registry and removed by force
// at the end of their test, so the next one starts with a new instance. The later tests on
// converters and records need no service and call the parsing functions directly.
class TstStore : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;

    // Reads one role of all rows as text, so a whole column can be compared in one line; booleans
    // come out as "true" and "false". A misspelt role name does not fail here: key() then returns
    // 0, which is Qt::DisplayRole.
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
        // The uid has to equal the "10001" under which the tests patch coupons and orders, and the
        // token comes from the service itself so that it accepts the requests.
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    // The order page against the service: payment methods, the coupon
    // throttle, the coupon texts, a vanished coupon, one order for two quick
    // presses, and the membership refreshed when the page closes.
    void orderConfirmation()
    {
        auto &registry = ControllerRegistry::instance();
        auto *users = registry.put(new UserController, true);
        // Awaited before the page exists, so that the expiry read next is a settled value to
        // compare with after the payment.
        testutil::await(users->requestUserInfo());
        const qint64 expireBefore = users->user()->expire_time;
        auto *page = registry.put(new DeskOrderConfirmController(testutil::currentContext()));
        clearToast();

        page->init(package(11));
        // Loading is visible right after init(), before the event loop has had a chance to deliver
        // the answer.
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Loading);
        QTRY_VERIFY(page->payMethodsStatus() != ListModelBase::Loading);
        QCOMPARE(page->payMethods()->count(), 3);
        // A method is already selected once the list arrives, without any choice by the user.
        QCOMPARE(page->selectedPayType()->payment, QStringLiteral("alipay"));
        page->selectPayMethod(QStringLiteral("wxpay"));
        // The role is given by number, so this line depends on the order of the model's roles as
        // well as on wxpay being the second row.
        QCOMPARE(page->payMethods()->data(page->payMethods()->index(1), Qt::UserRole + 4).toBool(), true);
        // The seed has an empty name, so the title is built from the 30 days.
        QCOMPARE(page->itemTitle(), QStringLiteral("30天套餐"));

        // The throttle: whole seconds since the last request let through.
        QVERIFY(page->loadCoupons());
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        QCOMPARE(page->coupons()->count(), 2);
        Clock::shift(std::chrono::milliseconds(4500));  // 4.5 s and the request's own time: 4 whole seconds
        // Four whole seconds are less than the five required, so the call returns false and sends
        // nothing. The toast names the full interval of 5 seconds, not the time that is left.
        QVERIFY(!page->loadCoupons());
        QCOMPARE(toast(), QStringLiteral("操作太频繁，请5秒后再试"));
        page->openCouponDialog();
        // Opening the dialog loads the coupons first, and a throttled load keeps it closed.
        QVERIFY(!page->couponDialogOpen());
        // 4.5 s and 0.5 s make five whole seconds since the last request let through, so the same
        // call now succeeds.
        Clock::shift(std::chrono::milliseconds(500));
        clearToast();
        page->openCouponDialog();
        QVERIFY(page->couponDialogOpen());
        QCOMPARE(toast(), QString());
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        page->closeCouponDialog();
        page->retryCoupons();  // never throttled
        // The dialog's own request was let through moments ago, so a throttled call would have
        // left the status unchanged.
        QCOMPARE(page->couponsStatus(), ListModelBase::Loading);
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);

        // Texts of a discount and a cash coupon.
        page->chooseCoupon(5002);
        // A discount value counts in tenths of the Chinese "折" figure: 85 becomes 8.5折. The
        // selector adds it in brackets to the coupon's description, while the deduction line shows
        // it alone.
        QCOMPARE(page->couponSelectorText(), QStringLiteral("会员85折券（8.5折）"));
        QCOMPARE(page->couponDeduction(), QStringLiteral("8.5折"));
        // Moves 5002 to state 1, which the coupon page shows as used, and leaves 5001 in state 0.
        // After the reload only 5001 can be chosen.
        service->patchSeed(Json::parse(R"({"coupons":{"byUid":{"10001":[
            {"id":5001,"type":0,"value":1000,"desc":"十元券","state":0,"expire_time":4102444799},
            {"id":5002,"type":1,"value":85,"desc":"会员85折券","state":1,"expire_time":4102444799}]}}})"));
        page->retryCoupons();
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        QVERIFY(!page->hasCoupon());  // 5002 is gone from the list
        page->chooseCoupon(5001);
        QCOMPARE(page->couponSelectorText(), QStringLiteral("十元券（¥10）"));
        // 1000 cents are 10 yuan, and whole amounts drop the decimals. A cash coupon carries a
        // minus sign in the deduction line, but not in the list.
        QCOMPARE(page->couponDeduction(), QStringLiteral("-¥10"));
        QCOMPARE(page->coupons()->data(page->coupons()->index(0), Qt::UserRole + 2).toString(), QStringLiteral("¥10"));
        service->patchSeed(Json{{"coupons", {{"answerShape", "array"}}}});
        page->retryCoupons();
        QTRY_VERIFY(page->couponsStatus() != ListModelBase::Loading);
        QVERIFY(page->hasCoupon());  // still there: the same list as a bare array
        QCOMPARE(page->coupons()->count(), 1);
        // Takes the bare array back, since a patch would otherwise shape the answers of later
        // tests.
        service->patchSeed(Json{{"coupons", {{"answerShape", nullptr}}}});

        // Two quick presses: one order, with the coupon and the method.
        service->clearRequests();
        // QCoro tasks start at once and run up to their first wait. Both calls have therefore
        // passed their opening checks before either is awaited, and the second meets a submission
        // already in progress.
        QCoro::Task<> first = page->submitOrder();
        QCoro::Task<> second = page->submitOrder();
        QVERIFY(page->isSubmitting());
        QVERIFY(DialogService::instance().loading());
        // A task can be moved but not copied. Both are awaited, so the second has ended too before
        // the orders are counted.
        testutil::await(std::move(first));
        testutil::await(std::move(second));
        QVERIFY(!DialogService::instance().loading());
        int orders = 0;
        for (const auto &r : service->requests())
            if (r.path == "/api/app/v3/order/buy") {
                ++orders;
                // The id is compared as dumped JSON to pin its type: it travels as the text "5001"
                // with quotes, not as a number. A missing parameter would dump as null and fail.
                QCOMPARE(r.params.value("ticket_id", Json()).dump(), std::string("\"5001\""));
                QCOMPARE(r.params.value("pay_type", std::string()), std::string("wxpay"));
            }
        QCOMPARE(orders, 1);
        QVERIFY(page->order());
        QVERIFY(page->payUrl().startsWith(QStringLiteral("https://pay.tovasi.test/checkout/TV")));
        QCOMPARE(page->orderAmount(), QStringLiteral("19.90"));  // 29.90 less the 10 yuan coupon
        // The page asks for the payment title once it holds an order.
        QCOMPARE(page->wantedTitle(), QStringLiteral("支付"));

        // The payment link is the emulator's own page naming the order.
        auto checkout = [](const QString &url) {
            // Fetches a checkout page as an outside browser would, without going through the
            // page's controller. Status validation is switched off so that a 404 comes back as a
            // response to compare.
            RequestOptions o = DioClient::plainOptions(url);
            o.validateStatus = false;
            HttpClient client;
            return testutil::await(client.fetch(o));
        };
        const QString orderId = page->order()->orderId;
        HttpResponse shown = checkout(page->payUrl());
        QCOMPARE(shown.statusCode, 200);
        QVERIFY(QString::fromUtf8(shown.bytes).contains(QStringLiteral("<b id=\"order\">") + orderId + QStringLiteral("</b>")));
        QVERIFY(QString::fromUtf8(shown.bytes).contains(QStringLiteral("¥19.90")));
        QVERIFY(QString::fromUtf8(shown.bytes).contains(QStringLiteral("未支付")));
        // The suffix makes an order id that does not exist, with escaped markup in it; the answer
        // has to be 404 and not a page showing that text.
        QCOMPARE(checkout(page->payUrl() + QStringLiteral("x%3Cb%3E")).statusCode, 404);

        // Paid outside, then the page closes: the membership shows it.
        {
            // Marks the order as paid directly on the service, so the controllers in this process
            // learn nothing of it.
            RequestOptions pay = DioClient::plainOptions(QStringLiteral("https://api.tovasi.test/__admin/pay"));
            pay.method = QStringLiteral("POST");
            pay.contentType = QStringLiteral("application/json");
            pay.bodyKind = BodyKind::map;
            pay.mapBody = Json{{"order_id", orderId.toStdString()}};
            HttpClient client;
            QCOMPARE(testutil::await(client.fetch(pay)).statusCode, 200);
        }
        QVERIFY(QString::fromUtf8(checkout(page->payUrl()).bytes).contains(QStringLiteral("已支付")));
        // Still the old expiry: the payment is known to the service, but the user record has not
        // been fetched again.
        QCOMPARE(users->user()->expire_time, expireBefore);
        // Forced because the test wants the page gone whatever its registration; closing it is
        // what starts the refresh of the membership.
        registry.remove<DeskOrderConfirmController>(true);
        // The 30 days are added to the old expiry or to the present, whichever is later: 30 *
        // 86400 = 2592000 seconds, less a minute of slack for the time the test takes. It is
        // polled because the refresh runs in the background.
        QTRY_VERIFY(users->user()->expire_time >= std::max(expireBefore, Clock::nowSeconds()) + 30 * 86400 - 60);
        // Takes back the 5 seconds added for the throttle, so later tests see the real time again.
        Clock::resetShift();
    }

    // A package without coupons orders with ticket_id 0; an answer without a
    // payment link, a failing envelope and a missing method keep the form.
    void orderFailures()
    {
        auto &registry = ControllerRegistry::instance();
        // Set before the page loads its methods, so that the first request meets it. With "times"
        // at 1 the fault is used up and the retry further down succeeds.
        service->setFault("/api/app/v3/pay_method/list", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        auto *page = registry.put(new DeskOrderConfirmController(testutil::currentContext()));
        clearToast();
        page->init(package(13));
        QTRY_VERIFY(page->payMethodsStatus() != ListModelBase::Loading);
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Error);
        QCOMPARE(toast(), QStringLiteral("支付方式加载失败"));
        clearToast();
        // The failed load left no method selected, so submitting ends with a hint and creates no
        // order.
        testutil::await(page->submitOrder());
        QCOMPARE(toast(), QStringLiteral("请选择支付方式"));
        page->retryPayMethods();
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Loading);
        QTRY_VERIFY(page->payMethodsStatus() != ListModelBase::Loading);
        QCOMPARE(page->payMethodsStatus(), ListModelBase::Content);

        service->clearRequests();
        // Without a base address the service answers the order with no payment link, which the
        // page must treat as a failure although the request went through.
        service->patchSeed(Json{{"orders", {{"payUrlBase", nullptr}}}});
        clearToast();
        testutil::await(page->submitOrder());
        QCOMPARE(toast(), QStringLiteral("获取支付信息失败"));
        // An order that cannot be paid is not kept, so the form stays up for another try.
        QVERIFY(!page->order());
        // Held in one local list, so that both iterators passed to find_if belong to the same
        // container.
        const auto seen = service->requests();
        const auto buy = std::find_if(seen.cbegin(), seen.cend(), [](const auto &r) { return r.path == "/api/app/v3/order/buy"; });
        QVERIFY(buy != seen.cend());
        // No coupon is sent as the text "0"; the parameter is present and not null.
        QCOMPARE(buy->params.value("ticket_id", Json()).dump(), std::string("\"0\""));
        // Put back now, because the successful submission further down needs a payment link.
        service->patchSeed(Json{{"orders", {{"payUrlBase", "https://pay.tovasi.test/checkout/"}}}});

        service->setFault("/api/app/v3/order/buy", devservice::Fault::fromJson(Json{{"drop", true}, {"times", 1}}));
        clearToast();
        testutil::await(page->submitOrder());
        // The connection is dropped, so the wording depends on the network error and the test asks
        // only for some message.
        QVERIFY(!toast().isEmpty());
        QVERIFY(!page->order());
        // Both the flag and the loading layer have to be released after a failure, or the user
        // could not press the button again.
        QVERIFY(!page->isSubmitting());
        QVERIFY(!DialogService::instance().loading());

        // Another package starts over; the same one changes nothing.
        testutil::await(page->submitOrder());
        // The dropped connection was a single fault, so this submission goes through and gives the
        // next two init() calls an order to keep or discard.
        QVERIFY(page->order());
        page->init(package(13));
        QVERIFY(page->order());
        page->init(package(12));
        QVERIFY(!page->order());
        QCOMPARE(page->currentItemId(), 12);
        QVERIFY(page->selectedPayType());  // kept
        registry.remove<DeskOrderConfirmController>(true);
    }

    // The order list: the cards' texts and state tags, a broken element
    // keeping the list.
    void orderList()
    {
        auto &registry = ControllerRegistry::instance();
        // The first order has all its card fields filled. The second has "0", empty text and
        // zeros, so each card text must cope with a missing value.
        service->patchSeed(Json{{"orders", {{"byUid", {{"10001", Json::parse(R"([
            {"order_id":"TV1","postage_type":1,"day":30,"give_day":3,"real_money":2990,"pay_type":"支付宝","state":9,"created":1736937000},
            {"order_id":"0","postage_type":0,"day":0,"give_day":0,"real_money":0,"pay_type":"","state":0,"created":0}])")}}}}}});
        auto *list = registry.put(new DeskOrderListController(testutil::currentContext()));
        // Watches the model for the rest of the test and reports a breach of Qt's model rules,
        // such as wrong row signals, as a test failure.
        QAbstractItemModelTester tester(list->orders(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list->status(), ListModelBase::Loading);
        QTRY_COMPARE(list->status(), ListModelBase::Content);
        QCOMPARE(list->orders()->count(), 2);
        auto role = [list](int row, const char *name) {
            return list->orders()->data(list->orders()->index(row), list->orders()->roleNames().key(name));
        };
        // Type 1 is titled SVIP and type 0 VIP, and the days are added when there are some: 30
        // gives "SVIP 30天", 0 leaves "VIP" alone.
        QCOMPARE(role(0, "heading").toString(), QStringLiteral("SVIP 30天"));
        QCOMPARE(role(0, "giveDayText").toString(), QStringLiteral("+ 送3天"));
        QCOMPARE(role(0, "stateText").toString(), QStringLiteral("已支付"));
        QCOMPARE(role(0, "amountText").toString(), QStringLiteral("29.90"));
        // The expected text is formatted in local time as well, so the check does not depend on
        // the time zone of the machine.
        QCOMPARE(role(0, "dateStr").toString(), QDateTime::fromSecsSinceEpoch(1736937000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(role(1, "heading").toString(), QStringLiteral("VIP"));
        // An order id of "0" counts as no id and hides that line on the card.
        QCOMPARE(role(1, "showOrderId").toBool(), false);
        QCOMPARE(role(1, "payType").toString(), QString());
        // An amount of 0 is left blank here, although yuanText() by itself gives "0".
        QCOMPARE(role(1, "amountText").toString(), QString());
        QCOMPARE(role(1, "dateStr").toString(), QString());
        QCOMPARE(role(1, "stateText").toString(), QStringLiteral("未支付"));

        // The second element is a number, not an order. The load fails as a whole, so TV2 must not
        // appear even though its own record is readable.
        service->patchSeed(Json{{"orders", {{"byUid", {{"10001", Json::parse(R"([{"order_id":"TV2"}, 3])")}}}}}});
        LogCapture log;
        testutil::await(list->loadOrders());
        QCOMPARE(log.count(QStringLiteral("loadOrders error: ")), 1);
        // Still the two orders from before, which shows that the list is replaced only after the
        // complete answer has been read.
        QCOMPARE(list->orders()->count(), 2);
        QCOMPARE(list->status(), ListModelBase::Content);  // kept and shown

        // With nothing to show, a failed load is an error (never "暂无订单");
        // an empty answer is the empty state.
        auto *fresh = new DeskOrderListController(testutil::currentContext());
        service->setFault("/api/app/v3/order/info", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        // This second controller is outside the registry and has no earlier orders to fall back
        // on, so the same kind of failure now ends in the error state.
        testutil::await(fresh->loadOrders());
        QCOMPARE(fresh->status(), ListModelBase::Error);
        service->patchSeed(Json{{"orders", {{"byUid", {{"10001", Json::array()}}}}}});
        fresh->retry();
        QTRY_COMPARE(fresh->status(), ListModelBase::Empty);
        // It was never handed to the registry, so the test owns it and has to delete it.
        delete fresh;

        clearToast();
        list->copyOrderId(QStringLiteral("TV1"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("TV1"));
        QCOMPARE(toast(), QStringLiteral("订单号已复制"));
        registry.remove<DeskOrderListController>(true);
    }

    // Puts the limit at 300 seconds inclusive: an unpaid order is "处理中" at 300 and "未支付" at 301.
    // State 9 is paid at both ages, and an order without a creation time never counts as fresh.
    void orderStates_data()
    {
        QTest::addColumn<qint64>("age");  // seconds since created; -1: created 0
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("tag");
        QTest::newRow("unpaid 299 s") << qint64(299) << 0 << "处理中";
        QTest::newRow("unpaid 300 s") << qint64(300) << 0 << "处理中";
        QTest::newRow("unpaid 301 s") << qint64(301) << 0 << "未支付";
        QTest::newRow("paid, old") << qint64(86400) << 9 << "已支付";
        QTest::newRow("paid, new") << qint64(5) << 9 << "已支付";
        QTest::newRow("unpaid, no time") << qint64(-1) << 0 << "未支付";
    }
    void orderStates()
    {
        QFETCH(qint64, age);
        QFETCH(int, state);
        QFETCH(QString, tag);
        // A fixed present is passed to stateKind(), so the limits are exact and no clock is read.
        const qint64 now = 1800000000;
        OrderModel o;
        o.state = state;
        // An age of 301 gives a creation time of 1799999699; a negative age stands for an order
        // with no time at all.
        o.created = age < 0 ? 0 : now - age;
        QCOMPARE(OrderCardModel::stateText(OrderCardModel::stateKind(o, now)), tag);
    }

    // The coupon page: split by state, tabs without requests, either answer
    // shape, the error state, and the card's face values.
    void couponPage()
    {
        auto &registry = ControllerRegistry::instance();
        // Two usable coupons, one used and one expired. The fifth has a state of 7, which belongs
        // to none of the tabs.
        service->patchSeed(Json{{"coupons", {{"byUid", {{"10001", Json::parse(R"([
            {"id":1,"type":0,"value":999,"desc":"九元九","state":0,"expire_time":4102444799},
            {"id":2,"type":1,"value":85,"desc":"八五折","state":0,"expire_time":0},
            {"id":3,"type":0,"value":1000,"desc":"用过","state":1},
            {"id":4,"type":0,"value":300,"desc":"过期","state":2},
            {"id":5,"type":0,"value":300,"desc":"别的","state":7}])")}}}}}});
        auto *page = registry.put(new DeskCouponController(testutil::currentContext()));
        QCOMPARE(page->status(), ListModelBase::Loading);
        QTRY_COMPARE(page->status(), ListModelBase::Content);
        // Asks the page for showItems() at each call, so after a tab switch it reads the rows of
        // the new tab.
        auto role = [page](int row, const char *name) {
            return page->showItems()->data(page->showItems()->index(row), page->showItems()->roleNames().key(name));
        };
        QCOMPARE(page->showItems()->count(), 2);
        // 999 cents are shown as 9: the card cuts to whole yuan and does not round up to 10.
        QCOMPARE(role(0, "faceValue").toString(), QStringLiteral("9"));
        QCOMPARE(role(0, "expireText").toString(), QStringLiteral("有效期至 ") + QDateTime::fromSecsSinceEpoch(4102444799).toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(role(1, "faceValue").toString(), QStringLiteral("8.5"));
        QCOMPARE(role(1, "isDiscount").toBool(), true);
        // With no expiry time the label stays and the date after it is left out.
        QCOMPARE(role(1, "expireText").toString(), QStringLiteral("有效期至 "));
        // With the two usable ones this makes four of the five seeded coupons; the one with state
        // 7 was dropped.
        QCOMPARE(page->usedItems.size(), 1);
        QCOMPARE(page->expiredItems.size(), 1);

        service->clearRequests();
        page->switchTab(1);
        QCOMPARE(role(0, "stateText").toString(), QStringLiteral("已使用"));
        page->switchTab(2);
        QCOMPARE(role(0, "stateText").toString(), QStringLiteral("已过期"));
        page->switchTab(0);
        QCOMPARE(page->showItems()->count(), 2);
        // Switching tabs picks among the lists already loaded, so none of the three switches may
        // have reached the service.
        QVERIFY(service->requests().empty());
        page->switchTab(2);
        page->reload();
        // reload() also returns to the first tab; the switch to tab 2 just before makes that
        // visible.
        QCOMPARE(page->currentTab(), 0);
        QTRY_COMPARE(page->status(), ListModelBase::Content);

        service->patchSeed(Json{{"coupons", {{"answerShape", "array"}}}});
        testutil::await(page->loadCoupons());
        QCOMPARE(page->status(), ListModelBase::Content);
        QCOMPARE(page->usableItems.size(), 2);
        // The list holds a number instead of a coupon. Unlike a failed request this counts as an
        // answer with no coupons, so the old ones go and the state is Empty, not Error.
        service->patchSeed(Json{{"coupons", {{"answerShape", nullptr}, {"byUid", {{"10001", Json::array({1})}}}}}});
        testutil::await(page->loadCoupons());
        QCOMPARE(page->status(), ListModelBase::Empty);
        QVERIFY(page->usableItems.isEmpty() && page->usedItems.isEmpty() && page->expiredItems.isEmpty());
        QCOMPARE(page->emptyText(), QStringLiteral("暂无可用优惠券"));

        service->setFault("/api/app/v3/user/coupon_info", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        testutil::await(page->loadCoupons());
        QCOMPARE(page->status(), ListModelBase::Error);
        // The fault before this one failed the HTTP request with a 502. Here the failure is in the
        // "code" of the answer, and the page has to treat both alike.
        service->setFault("/api/app/v3/user/coupon_info", devservice::Fault::fromJson(Json{{"code", 500}, {"times", 1}}));
        page->retry();
        QTRY_COMPARE(page->status(), ListModelBase::Error);
        registry.remove<DeskCouponController>(true);
    }

    // The QR code decodes to its text at any size, drawn in pure black and
    // white (whole pixels per module, no blur).
    void qrCode_data()
    {
        // The sizes include 317, which leaves a remainder with any module count and so tests the
        // whole-pixel rule. The long row needs a denser code, and the Chinese row checks that
        // characters outside ASCII come back unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        const QString url = QStringLiteral("https://pay.tovasi.test/checkout/TV2026121690001");
        QTest::newRow("200") << url << 200;
        QTest::newRow("317") << url << 317;
        QTest::newRow("100") << url << 100;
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
        // Checked before decoding, since a reader may still cope with grey edges that came from
        // scaling by a fraction.
        QVERIFY(qrcheck::onlyBlackAndWhite(image));
        QCOMPARE(qrcheck::decode(image), text);
        // Empty text gives an empty matrix, not a code that decodes to nothing.
        QVERIFY(QrMatrix::encode(QString()).isEmpty());
    }

    // The catalogue as the cards show it: hidden items left out, prices in
    // yuan, the discount tag only while the activity runs, the spinner only
    // before the first answer, later loads in place.
    void membershipCatalogue()
    {
        // Notes which pages would be opened instead of opening them. It lives on the stack, so the
        // controller that points to it is removed before the test ends.
        RecordingNavigator nav;
        auto *vip = ControllerRegistry::instance().put(new DeskVipController(AppContext(nullptr, nullptr, &nav)));
        QAbstractItemModelTester tester(vip->vipPackages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Attached while the first load is still running, so that it counts each later change of
        // the status.
        QSignalSpy status(vip->vipPackages(), &ListModelBase::statusChanged);
        QCOMPARE(vip->packagesStatus(), ListModelBase::Loading);
        QTRY_COMPARE(vip->packagesStatus(), ListModelBase::Content);
        QCOMPARE(column(vip->vipPackages(), "packageId"), (QStringList{"11", "12", "13"}));
        QCOMPARE(column(vip->svipPackages(), "packageId"), (QStringList{"21", "22", "23"}));
        // The cards show yuan from amounts in cents, with two decimals only where there are cents:
        // 29.90, but 79.
        QCOMPARE(column(vip->vipPackages(), "priceYuan"), (QStringList{"29.90", "79", "258"}));
        QCOMPARE(column(vip->vipPackages(), "realPriceYuan"), (QStringList{"39", "117", "468"}));
        QCOMPARE(column(vip->vipPackages(), "addDayText"), (QStringList{"", "+ 送7天", "+ 送30天"}));
        QCOMPARE(column(vip->vipPackages(), "useCoupon"), (QStringList{"true", "true", "false"}));
        QVERIFY(vip->isStartActivity());
        // The tag comes from the record's own discount and not from the two prices: 29.90 of 39
        // would be about 7.67, while the card shows 7.70.
        QCOMPARE(column(vip->vipPackages(), "discountTag"), (QStringList{"7.70折", "6.80折", "5.50折"}));

        // Only a real true starts the activity; a 1 counts as not running, just like false.
        for (const Json &flag : {Json(1), Json(false)}) {
            service->patchSeed(Json{{"packages", {{"is_start_activity", flag}}}});
            testutil::await(vip->loadData());
            QVERIFY(!vip->isStartActivity());
            QCOMPARE(column(vip->vipPackages(), "discountTag"), (QStringList{"", "", ""}));
        }
        service->patchSeed(Json{{"packages", {{"is_start_activity", true}, {"vip_list", Json::array()}}}});
        testutil::await(vip->loadData());
        QCOMPARE(vip->vipPackages()->rowCount(), 0);
        QCOMPARE(vip->packagesStatus(), ListModelBase::Empty);  // "暂无套餐"
        vip->setCurrentTab(1);
        // The status follows the selected tab. The SVIP tier still has its packages, so the page
        // leaves the empty state without a new request.
        QCOMPARE(vip->packagesStatus(), ListModelBase::Content);
        QCOMPARE(vip->privileges()->count(), 7);
        QCOMPARE(vip->privilegeTitle(), QStringLiteral("超级会员SVIP特权"));
        // The spy watches the VIP model alone, so the change of tab adds nothing to the count.
        QCOMPARE(status.count(), 2);  // Content, then Empty: never back to loading

        // "购买" opens the order page of that package; an unknown one nothing.
        vip->buy(22);
        vip->buy(999);
        QList<qint64> bought;
        for (const RecordingNavigator::Opened &o : std::as_const(nav.opened)) {
            QCOMPARE(o.id, QStringLiteral("order_confirm"));
            // The whole record travels in the arguments, so the order page needs no lookup of its
            // own.
            bought << o.args.value(QStringLiteral("item")).value<VipItem>().id;
        }
        QCOMPARE(bought, QList<qint64>{22});
        ControllerRegistry::instance().remove<DeskVipController>(true);
    }

    // A failed request or a catalogue that is not an object: one line, the
    // lists kept; a first load that fails ends the spinner with empty tiers.
    void catalogueFailures()
    {
        // Set before the controller exists, because the first load starts without a call from the
        // test.
        service->setFault("/api/app/v3/order/postage_info", devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        auto *vip = ControllerRegistry::instance().put(new DeskVipController(testutil::currentContext()));
        QTRY_VERIFY(vip->packagesStatus() != ListModelBase::Loading);
        QCOMPARE(vip->vipPackages()->rowCount(), 0);
        testutil::await(vip->loadData());
        // The SVIP tier is used because the test before this one may have left the VIP list empty
        // on the service.
        const int shown = vip->svipPackages()->rowCount();
        QVERIFY(shown > 0);
        // The catalogue is now an array where an object is expected; the failure is logged once
        // and the rows already shown stay.
        service->patchSeed(Json{{"packages", Json::array({1})}});
        LogCapture log;
        testutil::await(vip->loadData());
        QCOMPARE(log.count(QStringLiteral("loadData error: ")), 1);
        QCOMPARE(vip->svipPackages()->rowCount(), shown);
        ControllerRegistry::instance().remove<DeskVipController>(true);
    }

    // One row per JSON type, each with what the integer, the decimal and the text converter make
    // of it. A value that does not fit gives 0 as a number, while its text is kept.
    void converters_data()
    {
        QTest::addColumn<QByteArray>("value");  // a JSON value; empty: absent
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asText");
        QTest::newRow("absent") << QByteArray() << qint64(0) << 0.0 << "";
        QTest::newRow("null") << QByteArray("null") << qint64(0) << 0.0 << "";
        QTest::newRow("integer") << QByteArray("42") << qint64(42) << 42.0 << "42";
        // The integer form cuts towards zero, so -2.7 gives -2 and not -3.
        QTest::newRow("negative float") << QByteArray("-2.7") << qint64(-2) << -2.7 << "-2.7";
        QTest::newRow("integer text") << QByteArray("\"12\"") << qint64(12) << 12.0 << "12";
        // Text has to be a whole number to count as an integer: "12.5" gives 0, not 12, although
        // the decimal converter reads it as 12.5.
        QTest::newRow("decimal text") << QByteArray("\"12.5\"") << qint64(0) << 12.5 << "12.5";
        QTest::newRow("word") << QByteArray("\"abc\"") << qint64(0) << 0.0 << "abc";
        // A boolean is no number here, so true gives 0 and not 1.
        QTest::newRow("boolean") << QByteArray("true") << qint64(0) << 0.0 << "true";
        QTest::newRow("object") << QByteArray("{\"a\":1}") << qint64(0) << 0.0 << "{\"a\":1}";
        // Beyond the 64-bit range (found by fuzzing): saturated, never undefined.
        QTest::newRow("huge float") << QByteArray("2.3e49") << std::numeric_limits<qint64>::max() << 2.3e49 << "2.3e+49";
        QTest::newRow("huge negative float") << QByteArray("-2.3e49") << std::numeric_limits<qint64>::min() << -2.3e49 << "-2.3e+49";
        // This is 2^64 - 1, above the signed range: the integer is held at its maximum, the double
        // is rounded, and the text keeps all digits.
        QTest::newRow("huge unsigned") << QByteArray("18446744073709551615") << std::numeric_limits<qint64>::max()
                                       << 18446744073709551615.0 << "18446744073709551615";
    }
    void converters()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, asInt);
        QFETCH(double, asDouble);
        QFETCH(QString, asText);
        const Json v = parsed(value);
        // The three converters are called through three different record types, so each of these
        // types has to keep its converter public.
        QCOMPARE(CouponItem::safeInt(v), asInt);
        QCOMPARE(VipItem::safeDouble(v), asDouble);
        QCOMPARE(OrderModel::safeStr(v), asText);
    }

    void yuan_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        // Whole yuan lose the decimals, other amounts get exactly two digits: 2990 becomes 29.90
        // and 5 becomes 0.05.
        QTest::newRow("whole") << qint64(3000) << "30";
        QTest::newRow("cents") << qint64(2990) << "29.90";
        QTest::newRow("small") << qint64(5) << "0.05";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("negative whole") << qint64(-1000) << "-10";
        // The yuan part is 0 and cannot carry the sign, so the minus has to be written separately.
        QTest::newRow("negative cents") << qint64(-5) << "-0.05";
        // The lowest 64-bit value has no positive counterpart of the same type, so simply negating
        // it before the division would overflow.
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
        // Holds both "real_money" and "realMoney" with different values, so 45 yuan proves which
        // one wins. "addDay" has no snake-case partner and is used. The discount arrives as the
        // text "0.75" and becomes 7.50折.
        const VipItem v = VipItem::fromJson(Json::parse("{\"id\":5,\"name\":\"\",\"money\":3000,\"real_money\":4500,\"realMoney\":1, \"day\":30,\"addDay\":3,\"price_discount\":\"0.75\",\"is_show\":1,\"is_use_coupon\":true,\"type\":1,\"price_discount_str\":\"x\"}"));
        QCOMPARE(v.id, 5);
        QCOMPARE(v.title(), QStringLiteral("30天套餐"));
        QCOMPARE(v.priceYuan(), QStringLiteral("30"));
        QCOMPARE(v.realPriceYuan(), QStringLiteral("45"));
        QCOMPARE(v.addDay, 3);
        QCOMPARE(v.discountTag(), QStringLiteral("7.50折"));
        QVERIFY(v.isUseCoupon);

        // The 1 for "is_use_coupon" discards the entire record: the id of 6 and the "is_show" of 0
        // are lost as well, and the defaults take their place.
        const VipItem fallback = VipItem::fromJson(Json::parse("{\"id\":6,\"money\":100,\"is_show\":0,\"is_use_coupon\":1}"));
        QCOMPARE(fallback, VipItem{});
        QCOMPARE(fallback.priceDiscount, 1.0);
        QCOMPARE(fallback.isShow, 1);

        // Package 2 is hidden, and 3 has no show flag, which counts as hidden. Package 4 is kept
        // through the camel-case text "1". Package 7 has a wrong coupon flag and becomes the
        // fallback, which is shown by default with id 0, so the ids are 1, 4, 0.
        const PostageInfo p = PostageInfo::fromJson(Json::parse("{ \"vip_list\":[{\"id\":1,\"is_show\":1},{\"id\":2,\"is_show\":0},{\"id\":3},{\"id\":4,\"isShow\":\"1\"},{\"id\":7,\"is_use_coupon\":\"yes\"}], \"svipList\":[{\"id\":9,\"is_show\":1}]}"));
        QList<qint64> ids;
        for (const VipItem &i : p.vipList)
            ids << i.id;
        QCOMPARE(ids, (QList<qint64>{1, 4, 0}));
        QCOMPARE(p.svipList.size(), 1);
        // A list of the wrong type reads as an empty list.
        QVERIFY(PostageInfo::fromJson(Json::parse("{\"vip_list\":\"x\",\"svip_list\":[{\"id\":9,\"is_show\":1}]}")).vipList.isEmpty());
        // A single element that is not an object empties both lists, including the tier that was
        // sound.
        const PostageInfo broken = PostageInfo::fromJson(Json::parse("{\"vip_list\":[{\"id\":1,\"is_show\":1}],\"svip_list\":[3]}"));
        QVERIFY(broken.vipList.isEmpty() && broken.svipList.isEmpty());
    }

    void couponsAndPayments()
    {
        // Mixes spellings and types on purpose: the second coupon has its id as text, a null
        // description and the camel-case expiry.
        const CouponInfo info = CouponInfo::fromJson(Json::parse("{\"coupon_list\":[ {\"id\":1,\"type\":1,\"value\":85,\"desc\":\"八五折\",\"state\":0,\"expire_time\":1900000000,\"use_time\":0,\"created\":1}, {\"id\":\"2\",\"type\":0,\"value\":1000,\"desc\":null,\"expireTime\":5}, {\"id\":3,\"type\":0,\"value\":550}]}"));
        QCOMPARE(info.couponList.size(), 3);
        QCOMPARE(info.couponList[0].displayText(), QStringLiteral("8.5折"));
        QCOMPARE(info.couponList[0].expireTime, 1900000000);
        QCOMPARE(info.couponList[1].id, 2);
        QCOMPARE(info.couponList[1].displayText(), QStringLiteral("¥10"));
        QCOMPARE(info.couponList[1].expireTime, 5);
        // 550 cents are not whole yuan, so both decimals appear; the 1000 above gave ¥10.
        QCOMPARE(info.couponList[2].displayText(), QStringLiteral("¥5.50"));
        // Type 2 is shown as a discount like type 1, and the decimal stays even when it is zero:
        // 90 gives 9.0折.
        QCOMPARE(CouponItem::fromJson(Json::parse("{\"type\":2,\"value\":90}")).displayText(), QStringLiteral("9.0折"));
        // One bad element discards the whole list; the next line shows that the camel-case key by
        // itself is accepted.
        QVERIFY(CouponInfo::fromJson(Json::parse("{\"couponList\":[{\"id\":1},7]}")).couponList.isEmpty());
        QCOMPARE(CouponInfo::fromJson(Json::parse("{\"couponList\":[{\"id\":1}]}")).couponList.size(), 1);

        // A null icon becomes empty text and the number 2 becomes "2", so an odd field does not
        // cost the entry. An element that is no object costs the whole list.
        const PayListModel pay = PayListModel::fromJson(Json::parse("{\"new_list\":[{\"payment\":\"alipay\",\"name\":\"支付宝\",\"icon\":null},{\"payment\":2}]}"));
        QCOMPARE(pay.newList.size(), 2);
        QCOMPARE(pay.newList[0], (PayType{QStringLiteral("alipay"), QStringLiteral("支付宝"), QString()}));
        QCOMPARE(pay.newList[1].payment, QStringLiteral("2"));
        QVERIFY(PayListModel::fromJson(Json::parse("{\"new_list\":[1]}")).newList.isEmpty());
    }

    void orders()
    {
        // Has "order_id" next to a different "orderId" to show which one wins. "giveDay" and
        // "payment" stand alone, so they are read as the other spellings of the gift days and the
        // payment type; further keys are there to be ignored.
        const OrderModel o = OrderModel::fromJson(Json::parse("{\"order_id\":\"T2026\",\"orderId\":\"other\",\"postage_type\":1, \"day\":30,\"giveDay\":3,\"real_money\":2990,\"payment\":\"支付宝\",\"pay_url\":\"https://pay.tovasi.test/o/T2026\",\"state\":9, \"created\":1700000000,\"user_type\":1,\"product_id\":5,\"money\":3000,\"code\":\"x\",\"updated\":1}"));
        QCOMPARE(o.orderId, QStringLiteral("T2026"));
        QCOMPARE(o.postageType, 1);
        QCOMPARE(o.giveDay, 3);
        QCOMPARE(o.realMoneyYuan(), QStringLiteral("29.90"));
        QCOMPARE(o.payType, QStringLiteral("支付宝"));
        QCOMPARE(o.payUrl, QStringLiteral("https://pay.tovasi.test/o/T2026"));
        QVERIFY(o.isPaid());
        QCOMPARE(OrderModel::fromJson(Json::parse("{\"order_id\":12345}")).orderId, QStringLiteral("12345"));
        // An answer that is not an object gives a default order and does not throw.
        QCOMPARE(OrderModel::fromJson(Json::parse("[1]")), OrderModel{});
    }
};

// The test class is declared in this source file, so the moc output included next is needed for
// its slots to be found, and it has to follow the class.
VYR_TEST_MAIN(TstStore)
#include "tst_store.moc"
