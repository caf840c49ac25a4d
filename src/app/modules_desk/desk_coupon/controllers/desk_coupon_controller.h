#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "data/models/store_records.h"

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

// The coupon cards of a tab. Roles: couponId, faceValue, isDiscount, desc,
// expireText ("有效期至 " and the date), active (usable), stateText
// ("已使用" / "已过期", empty for a usable one).
class CouponCardModel : public ListModel<CouponItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit CouponCardModel(QObject *parent = nullptr);
};

// "优惠券": the user's coupons split into usable, used and expired.
class DeskCouponController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(ListModelBase::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(CouponCardModel *showItems READ showItems CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY currentTabChanged)
public:
    explicit DeskCouponController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;
    QCoro::Task<> loadCoupons();
    // The first tab, fresh data.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void switchTab(int tab);
    // "去使用": the membership tab.
    Q_INVOKABLE void useCoupon();

    // The shown tab's list: loading, its coupons, none, or the load failed.
    ListModelBase::Status status() const { return m_showItems.status(); }
    int currentTab() const { return m_currentTab; }
    QStringList tabTitles() const;
    CouponCardModel *showItems() { return &m_showItems; }
    QString emptyText() const;

    QList<CouponItem> usableItems;
    QList<CouponItem> usedItems;
    QList<CouponItem> expiredItems;

signals:
    void statusChanged();
    void currentTabChanged();
    void showItemsChanged();

private:
    AppContext m_app;
    void _updateShowItems();

    bool m_loaded = false;
    int m_currentTab = 0;
    CouponCardModel m_showItems;
};
