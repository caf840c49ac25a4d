/*
 * Fetches the coupons in one request, sorts them by state into three lists and hands the current
 * tab's list to the shown model. Switching tabs swaps lists without a request, while reload() and
 * retry() fetch again. m_loaded links the two paths: it is true only after a successful load, and
 * decides whether a swapped list is marked as loaded. The model's status and count signals are
 * passed on as the controller's own.
 */
#include "desk_coupon_controller.h"

#include "async/combinators.h"
#include "texts/interface_text.h"
#include "data/net/api_service.h"
#include "core/navigation/page_catalogue.h"

CouponCardModel::CouponCardModel(QObject *parent)
    : ListModel<CouponItem>(
          {
              {"couponId", [](const CouponItem &c) { return QVariant(c.id); }},
              {"faceValue", [](const CouponItem &c) { return QVariant(c.faceValue()); }},
              {"isDiscount", [](const CouponItem &c) { return QVariant(!c.isCash()); }},
              {"desc", [](const CouponItem &c) { return QVariant(c.desc); }},
              {"expireText", [](const CouponItem &c) { return QVariant(uiText("有效期至 ") + c.expireDateStr()); }},
              {"active", [](const CouponItem &c) { return QVariant(c.state == 0); }},
              {"stateText",
               [](const CouponItem &c) {
                   return QVariant(c.state == 0 ? QString() : c.state == 1 ? uiText("已使用") : uiText("已过期"));
               }},
          },
          parent)
{}

DeskCouponController::DeskCouponController(AppContext app, QObject *parent) : Controller(parent), m_app(std::move(app))
{
    connect(&m_showItems, &ListModelBase::statusChanged, this, &DeskCouponController::statusChanged);
    connect(&m_showItems, &ListModelBase::countChanged, this, &DeskCouponController::showItemsChanged);
}

void DeskCouponController::onInit() { async::detach(loadCoupons()); }

QStringList DeskCouponController::tabTitles() const { return {uiText("可使用"), uiText("已使用"), uiText("已过期")}; }

QString DeskCouponController::emptyText() const
{
    switch (m_currentTab) {
    case 1: return uiText("暂无已使用的优惠券");
    case 2: return uiText("暂无已过期的优惠券");
    default: return uiText("暂无可用优惠券");
    }
}

// The tab signal goes out only on a real change, and emptyText follows it too. The list itself is
// refilled when the load ends.
void DeskCouponController::reload()
{
    if (m_currentTab != 0) {
        m_currentTab = 0;
        emit currentTabChanged();
    }
    async::detach(loadCoupons());
}

// Unlike reload(), this keeps the selected tab, so a successful retry fills the list the user was
// looking at.
void DeskCouponController::retry() { async::detach(loadCoupons()); }

void DeskCouponController::switchTab(int tab)
{
    // The range matches the three titles and the three lists; other numbers change nothing.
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
    // A tab switched during a request or after a failed one does not get marked as loaded, because
    // m_loaded is still false then.
    if (m_loaded)
        m_showItems.setLoaded();
    // Sent whatever the counts, so replacing three coupons with three others is announced too.
    emit showItemsChanged();
}

void DeskCouponController::useCoupon()
{
    if (m_app.navigator())
        m_app.navigator()->showTab(QStringLiteral("vip"));
}

QCoro::Task<> DeskCouponController::loadCoupons()
{
    // Taken before the wait and tested after it: the controller may be gone by then, and its
    // members must not be touched.
    auto alive = guard();
    m_loaded = false;
    m_showItems.setStatus(ListModelBase::Loading);
    QCoro::Task<Reply> pending = request(
        QStringLiteral("loadCoupons"), [](ApiService &api) { return api.couponInfo(); },
        [this](const BaseReponseData &r) {
            // Refused before the lists are cleared, so a null payload leaves the earlier coupons
            // in them.
            if (r.data.is_null())
                return false;
            // The payload may be an object or the bare list. A bare [a, b] becomes {"coupon_list":
            // [a, b]}, so fromJson() gets one shape.
            const Json data = r.data.is_object() ? r.data : Json{{"coupon_list", r.data}};
            const CouponInfo info = CouponInfo::fromJson(data);
            usableItems.clear();
            usedItems.clear();
            expiredItems.clear();
            // A state other than 0, 1 or 2 goes into no list, so such a coupon does not appear on
            // a tab.
            for (const CouponItem &c : info.couponList) {
                if (c.state == 0)
                    usableItems << c;
                else if (c.state == 1)
                    usedItems << c;
                else if (c.state == 2)
                    expiredItems << c;
            }
            return true;
        });
    const bool ok = Reply::Applied == co_await pending;
    if (!alive)
        co_return;
    if (!ok) {
        m_showItems.setStatus(ListModelBase::Error);
        co_return;
    }
    // Must be set before the update below, which reads it to mark the model as loaded.
    m_loaded = true;
    _updateShowItems();
}

void registerDeskCouponPages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Page, QStringLiteral("coupons"), QString::fromUtf8(QT_TR_NOOP("优惠券")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_coupon/views/DeskCouponView.qml")),
                           &DeskCouponController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskCouponController(r.app); }});
}
