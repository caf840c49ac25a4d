// The coupon page.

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

class TstDeskCoupon : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;

private slots:
    // The stored user gives the page a token the service accepts, and uid 10001 is the key under
    // which the coupons are seeded later.
    void initTestCase()
    {
        service = devenv::startWired();
        StorageUtils::setUser(User::fromJson(Json{{"uid", 10001}, {"token", service->tokenFor("13800000001")}}));
    }

    // The coupon page: split by state, tabs without requests, either answer
    // shape, the error state, and the card's face values.
    void couponPage()
    {
        auto &registry = testutil::StartedControllers::instance();
        service->patchSeed(Json{{"coupons", {{"byUid", {{"10001", Json::parse(R"([
            {"id":1,"type":0,"value":999,"desc":"九元九","state":0,"expire_time":4102444799},
            {"id":2,"type":1,"value":85,"desc":"八五折","state":0,"expire_time":0},
            {"id":3,"type":0,"value":1000,"desc":"用过","state":1},
            {"id":4,"type":0,"value":300,"desc":"过期","state":2},
            {"id":5,"type":0,"value":300,"desc":"别的","state":7}])")}}}}}});
        auto *page = registry.put(new DeskCouponController(testutil::currentContext()));
        QCOMPARE(page->status(), ListModelBase::Loading);
        QTRY_COMPARE(page->status(), ListModelBase::Content);
        auto role = [page](int row, const char *name) {
            return page->showItems()->data(page->showItems()->index(row), page->showItems()->roleNames().key(name));
        };
        QCOMPARE(page->showItems()->count(), 2);
        QCOMPARE(role(0, "faceValue").toString(), QStringLiteral("9"));
        QCOMPARE(role(0, "expireText").toString(),
                 QStringLiteral("有效期至 ") +
                     QDateTime::fromSecsSinceEpoch(4102444799).toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(role(1, "faceValue").toString(), QStringLiteral("8.5"));
        QCOMPARE(role(1, "isDiscount").toBool(), true);
        QCOMPARE(role(1, "expireText").toString(), QStringLiteral("有效期至 "));
        QCOMPARE(page->usedItems.size(), 1);
        QCOMPARE(page->expiredItems.size(), 1);

        service->clearRequests();
        page->switchTab(1);
        QCOMPARE(role(0, "stateText").toString(), QStringLiteral("已使用"));
        page->switchTab(2);
        QCOMPARE(role(0, "stateText").toString(), QStringLiteral("已过期"));
        page->switchTab(0);
        QCOMPARE(page->showItems()->count(), 2);
        QVERIFY(service->requests().empty());
        page->switchTab(2);
        page->reload();
        QCOMPARE(page->currentTab(), 0);
        QTRY_COMPARE(page->status(), ListModelBase::Content);

        service->patchSeed(Json{{"coupons", {{"answerShape", "array"}}}});
        testutil::await(page->loadCoupons());
        QCOMPARE(page->status(), ListModelBase::Content);
        QCOMPARE(page->usableItems.size(), 2);
        service->patchSeed(Json{{"coupons", {{"answerShape", nullptr}, {"byUid", {{"10001", Json::array({1})}}}}}});
        testutil::await(page->loadCoupons());
        QCOMPARE(page->status(), ListModelBase::Empty);
        QVERIFY(page->usableItems.isEmpty() && page->usedItems.isEmpty() && page->expiredItems.isEmpty());
        QCOMPARE(page->emptyText(), QStringLiteral("暂无可用优惠券"));

        service->setFault("/api/app/v3/user/coupon_info",
                          devservice::Fault::fromJson(Json{{"status", 502}, {"times", 1}}));
        testutil::await(page->loadCoupons());
        QCOMPARE(page->status(), ListModelBase::Error);
        service->setFault("/api/app/v3/user/coupon_info",
                          devservice::Fault::fromJson(Json{{"code", 500}, {"times", 1}}));
        page->retry();
        QTRY_COMPARE(page->status(), ListModelBase::Error);
        registry.remove<DeskCouponController>();
    }
};

VYR_TEST_MAIN(TstDeskCoupon)
#include "tst_desk_coupon.moc"
