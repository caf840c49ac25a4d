#pragma once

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

// The coupon page's state, in this order.
namespace CouponPageStatus {
Q_NAMESPACE
QML_ELEMENT
enum Value { Loading, Content, Error };
Q_ENUM_NS(Value)
} // namespace CouponPageStatus

// "优惠券": the user's coupons split into usable, used and expired.
class DeskCouponController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(CouponCardModel *showItems READ showItems CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY showItemsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY currentTabChanged)
public:
    explicit DeskCouponController(QObject *parent = nullptr);

    void onInit() override;
    QCoro::Task<> loadCoupons();
    // The first tab, fresh data.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void switchTab(int tab);
    // "去使用": the membership tab.
    Q_INVOKABLE void useCoupon();

    int status() const { return m_status; }
    int currentTab() const { return m_currentTab; }
    QStringList tabTitles() const;
    CouponCardModel *showItems() { return &m_showItems; }
    bool isEmpty() const { return m_showItems.count() == 0; }
    QString emptyText() const;

    QList<CouponItem> usableItems;
    QList<CouponItem> usedItems;
    QList<CouponItem> expiredItems;

signals:
    void statusChanged();
    void currentTabChanged();
    void showItemsChanged();

private:
    void setStatus(CouponPageStatus::Value status);
    void _updateShowItems();

    int m_status = CouponPageStatus::Loading;
    int m_currentTab = 0;
    CouponCardModel m_showItems;
};
