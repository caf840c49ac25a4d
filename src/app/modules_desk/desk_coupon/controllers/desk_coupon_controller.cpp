#include "desk_coupon_controller.h"

#include "async/combinators.h"
#include "core/controller/controller_registry.h"
#include "data/net/api_service.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"
#include "platform/debug_print.h"

CouponCardModel::CouponCardModel(QObject *parent)
    : ListModel<CouponItem>(
          {
              {"couponId", [](const CouponItem &c) { return QVariant(c.id); }},
              {"faceValue", [](const CouponItem &c) { return QVariant(c.faceValue()); }},
              {"isDiscount", [](const CouponItem &c) { return QVariant(!c.isCash()); }},
              {"desc", [](const CouponItem &c) { return QVariant(c.desc); }},
              {"expireText",
               [](const CouponItem &c) { return QVariant(QStringLiteral("有效期至 ") + c.expireDateStr()); }},
              {"active", [](const CouponItem &c) { return QVariant(c.state == 0); }},
              {"stateText",
               [](const CouponItem &c) {
                   return QVariant(c.state == 0   ? QString()
                                   : c.state == 1 ? QStringLiteral("已使用")
                                                  : QStringLiteral("已过期"));
               }},
          },
          parent)
{}

DeskCouponController::DeskCouponController(QObject *parent) : Controller(parent)
{
    connect(&m_showItems, &ListModelBase::statusChanged, this, &DeskCouponController::statusChanged);
    connect(&m_showItems, &ListModelBase::countChanged, this, &DeskCouponController::showItemsChanged);
}

void DeskCouponController::onInit() { async::detach(loadCoupons()); }

QStringList DeskCouponController::tabTitles() const
{
    return {QStringLiteral("可使用"), QStringLiteral("已使用"), QStringLiteral("已过期")};
}

QString DeskCouponController::emptyText() const
{
    switch (m_currentTab) {
    case 1: return QStringLiteral("暂无已使用的优惠券");
    case 2: return QStringLiteral("暂无已过期的优惠券");
    default: return QStringLiteral("暂无可用优惠券");
    }
}

void DeskCouponController::reload()
{
    if (m_currentTab != 0) {
        m_currentTab = 0;
        emit currentTabChanged();
    }
    async::detach(loadCoupons());
}

void DeskCouponController::retry() { async::detach(loadCoupons()); }

void DeskCouponController::switchTab(int tab)
{
    if (tab < 0 || tab > 2)
        return;
    if (tab != m_currentTab) {
        m_currentTab = tab;
        emit currentTabChanged();
    }
    _updateShowItems();
}

void DeskCouponController::_updateShowItems()
{
    switch (m_currentTab) {
    case 0: m_showItems.setItems(usableItems); break;
    case 1: m_showItems.setItems(usedItems); break;
    case 2: m_showItems.setItems(expiredItems); break;
    default: return;
    }
    if (m_loaded)
        m_showItems.setLoaded();
    emit showItemsChanged();
}

void DeskCouponController::useCoupon()
{
    if (auto *dashboard = ControllerRegistry::instance().find<DeskDashboardController>())
        dashboard->setTab(DeskDashboardController::Membership);
}

QCoro::Task<> DeskCouponController::loadCoupons()
{
    auto alive = guard();
    m_loaded = false;
    m_showItems.setStatus(ListModelBase::Loading);
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.couponInfo();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (!NetReponseDataCheck::checkCode(r) || r.data.is_null()) {
            m_showItems.setStatus(ListModelBase::Error);
            co_return;
        }
        const Json data = r.data.is_object() ? r.data : Json{{"coupon_list", r.data}};
        const CouponInfo info = CouponInfo::fromJson(data);
        usableItems.clear();
        usedItems.clear();
        expiredItems.clear();
        for (const CouponItem &c : info.couponList) {
            if (c.state == 0)
                usableItems << c;
            else if (c.state == 1)
                usedItems << c;
            else if (c.state == 2)
                expiredItems << c;
        }
        m_loaded = true;
        _updateShowItems();
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        m_showItems.setStatus(ListModelBase::Error);
        debugPrint(QStringLiteral("loadCoupons error: ") + QString::fromUtf8(e.what()));
    }
}
