/*
 * Runs the purchase of one package, from the choice of payment method and coupon to an order with
 * its payment link. init resets the page for a package and loads the payment methods; coupons are
 * fetched only when their dialog is opened or retried. submitOrder sends the current choices and
 * stores the order, which also changes the page title. The two list models keep no selection of
 * their own: they read it from the controller, so each change of selection must be followed by a
 * refresh of the rows. Requests run detached and check a guard after the wait, before touching the
 * controller.
 */
#include "desk_order_confirm_controller.h"

#include "async/clock.h"
#include "texts/interface_text.h"
#include "core/overlays/loading_scope.h"
#include "core/network/app_utils.h"
#include "data/net/api_service.h"
#include "core/navigation/page_catalogue.h"
#include "log/debug_print.h"

#include "async/combinators.h"

// The owner is still under construction when this runs, and its m_selectedPayType is built after
// this model. The constructor may therefore only store the pointer; the role reads through it
// later.
PayMethodModel::PayMethodModel(DeskOrderConfirmController *owner)
    : ListModel<PayType>(
          {
              {"payment", [](const PayType &p) { return QVariant(p.payment); }},
              {"name", [](const PayType &p) { return QVariant(p.name); }},
              {"icon", [](const PayType &p) { return QVariant(p.icon); }},
              {"selected",
               [owner](const PayType &p) {
                   // Worked out at each read by comparing payment values, so moving the selection
                   // changes two rows without editing either record.
                   return QVariant(owner->selectedPayType() && owner->selectedPayType()->payment == p.payment);
               }},
          },
          owner)
{}

CouponOptionModel::CouponOptionModel(DeskOrderConfirmController *owner)
    : ListModel<CouponItem>(
          {
              {"couponId", [](const CouponItem &c) { return QVariant(c.id); }},
              {"displayText", [](const CouponItem &c) { return QVariant(c.displayText()); }},
              {"desc", [](const CouponItem &c) { return QVariant(c.desc); }},
              {"selected",
               [owner](const CouponItem &c) {
                   return QVariant(owner->selectedCoupon() && owner->selectedCoupon()->id == c.id);
               }},
          },
          owner)
{}

DeskOrderConfirmController::DeskOrderConfirmController(AppContext app, std::optional<VipItem> item, QObject *parent)
    : Controller(parent), m_app(std::move(app)), m_openWith(std::move(item)), m_payMethods(this), m_coupons(this)
{
    connect(&m_payMethods, &ListModelBase::statusChanged, this, &DeskOrderConfirmController::payMethodsStateChanged);
    connect(&m_coupons, &ListModelBase::statusChanged, this, &DeskOrderConfirmController::couponsStateChanged);
}

void DeskOrderConfirmController::onInit()
{
    // The exchange empties m_openWith, so a second onInit does not start the page again. Without a
    // package nothing is loaded.
    if (m_openWith)
        init(*std::exchange(m_openWith, std::nullopt));
}

void DeskOrderConfirmController::onClose()
{
    // The submission's loading scope ends with its cancelled request.
    // A payment made outside shows in the membership state.
    if (UserController *users = m_app.users())
        async::detach(users->requestUserInfo());
}

void DeskOrderConfirmController::init(const VipItem &item)
{
    // The same id keeps the order, the coupon and the loaded lists. The id starts at -1, so a
    // package with id -1 would be taken as already shown.
    if (item.id == m_currentItemId)
        return;
    m_currentItemId = item.id;
    m_item = item;
    emit itemChanged();
    // An order belongs to the package it was made for. Dropping it also takes the title back from
    // "支付" to "确认订单", which is why the title is synced after the reset.
    if (m_order) {
        m_order.reset();
        emit orderChanged();
        syncPageTitle();
    }
    if (m_selectedCoupon) {
        m_selectedCoupon.reset();
        emit selectedCouponChanged();
    }
    // Coupons are fetched per package id, so the old rows go too. Clearing the loading flag does
    // not change the status, hence the separate setLoaded.
    m_coupons.setItems({});
    setCouponsLoading(false);
    m_coupons.setLoaded();
    setBusy(false);
    async::detach(loadPayMethods());
}

QString DeskOrderConfirmController::addDayText() const
{
    return m_item.addDay > 0 ? uiText(" +送%n天", m_item.addDay) : QString();
}

QString DeskOrderConfirmController::couponSelectorText() const
{
    if (!m_selectedCoupon)
        return uiText("请选择优惠券");
    return m_selectedCoupon->desc + uiText("（") + m_selectedCoupon->displayText() + uiText("）");
}

QString DeskOrderConfirmController::couponDeduction() const
{
    if (!m_selectedCoupon)
        return {};
    return m_selectedCoupon->isCash() ? QStringLiteral("-¥") + yuanText(m_selectedCoupon->value)
                                      : m_selectedCoupon->displayText();
}

QString DeskOrderConfirmController::wantedTitle() const { return m_order ? uiText("支付") : uiText("确认订单"); }

void DeskOrderConfirmController::syncPageTitle()
{
    // Call this after m_order has changed, since the title is derived from it. Without a navigator
    // it does nothing.
    if (m_app.navigator())
        m_app.navigator()->setPageTitle(this, wantedTitle());
}

void DeskOrderConfirmController::setSelectedPayType(std::optional<PayType> pay)
{
    // Stored before the refresh, because the rows read the selection back from this controller. No
    // signal of its own is emitted; the view learns of the choice through the "selected" role.
    m_selectedPayType = std::move(pay);
    m_payMethods.refreshSelection();
}

void DeskOrderConfirmController::setCouponsLoading(bool loading)
{
    // Only the start of a load sets the status here. Whoever passes false must set the final
    // status afterwards, or the list would stay at Loading.
    m_couponsLoading = loading;
    if (loading)
        m_coupons.setStatus(ListModelBase::Loading);
}

void DeskOrderConfirmController::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    emit busyChanged();
}

QCoro::Task<> DeskOrderConfirmController::loadPayMethods()
{
    auto alive = guard();
    m_payMethods.setStatus(ListModelBase::Loading);
    QCoro::Task<Reply> pending = request(
        QStringLiteral("loadPayMethods"), [](ApiService &api) { return api.payMethodList(); },
        [this](const BaseReponseData &r) {
            // Null data still counts as a handled answer; the row count checked after the wait
            // then decides between Content and Error.
            if (!r.data.is_null()) {
                const PayListModel list = PayListModel::fromJson(r.data);
                m_payMethods.setItems(list.newList);
                // Each load that brings methods selects the first one, replacing an earlier
                // choice, so that an order can be submitted without a click on a method.
                if (!list.newList.isEmpty())
                    setSelectedPayType(list.newList.first());
            }
            return true;
        });
    const Reply reply = co_await pending;
    if (!alive)
        co_return;
    const bool failed = reply == Reply::Failed;
    if (failed)
        AppUtils::showToasts(uiText("支付方式加载失败"));
    // No method to pay with is as good as a failed load: the retry shows.
    m_payMethods.setStatus(failed || m_payMethods.count() == 0 ? ListModelBase::Error : ListModelBase::Content);
}

void DeskOrderConfirmController::retryPayMethods() { async::detach(loadPayMethods()); }

void DeskOrderConfirmController::selectPayMethod(const QString &payment)
{
    // An unknown payment value leaves the selection as it is.
    for (const PayType &p : m_payMethods.items())
        if (p.payment == payment) {
            setSelectedPayType(p);
            return;
        }
}

bool DeskOrderConfirmController::loadCoupons()
{
    // A running request is enough for the dialog to open: it shows the loading state and no second
    // request starts.
    if (m_couponsLoading)
        return true;
    const QDateTime now = Clock::now();
    const qint64 throttle = std::chrono::duration_cast<std::chrono::seconds>(Durations::couponThrottle).count();
    // Whole seconds, truncated toward zero.
    if (m_lastCouponLoad && m_lastCouponLoad->secsTo(now) < throttle) {
        AppUtils::showToasts(uiText("操作太频繁，请5秒后再试"));
        return false;
    }
    // Records the start of the request, so a failed one counts for the throttle as well. With the
    // 5 second limit, a call 4.9 seconds later gives 4 and is refused; one after 5.0 seconds
    // passes.
    m_lastCouponLoad = now;
    // The task runs at once up to its first wait, so m_couponsLoading is already set when this
    // function returns.
    async::detach(fetchCoupons());
    return true;
}

void DeskOrderConfirmController::retryCoupons()
{
    // Forgetting the last start lets a retry pass the throttle. If a request is still running,
    // loadCoupons returns early and starts no other.
    m_lastCouponLoad.reset();
    loadCoupons();
}

QCoro::Task<> DeskOrderConfirmController::fetchCoupons()
{
    auto alive = guard();
    setCouponsLoading(true);
    QCoro::Task<Reply> pending = request(
        QStringLiteral("loadCoupons"), [id = m_item.id](ApiService &api) { return api.couponPay(id); },
        [this](const BaseReponseData &r) {
            if (r.data.is_null())
                return true;
            QList<CouponItem> list;
            // The answer may be the array of coupons itself or an object that CouponInfo reads the
            // list from.
            if (r.data.is_array()) {
                for (const auto &element : r.data)
                    list << CouponItem::fromJson(element);
            } else {
                list = CouponInfo::fromJson(r.data).couponList;
            }
            m_coupons.setItems(list);
            // A selected coupon that is no longer offered is dropped, so submitOrder cannot send
            // its id. One that is still listed stays selected, matched by id.
            if (m_selectedCoupon) {
                const bool kept = std::any_of(list.cbegin(), list.cend(),
                                              [this](const CouponItem &c) { return c.id == m_selectedCoupon->id; });
                if (!kept)
                    clearCoupon();
            }
            m_coupons.refreshSelection();
            return true;
        });
    const Reply reply = co_await pending;
    if (!alive)
        co_return;
    const bool error = reply == Reply::Failed;
    setCouponsLoading(false);
    if (error)
        m_coupons.setStatus(ListModelBase::Error);
    else
        m_coupons.setLoaded();
}

void DeskOrderConfirmController::selectCoupon(const CouponItem &coupon)
{
    m_selectedCoupon = coupon;
    m_coupons.refreshSelection();
    emit selectedCouponChanged();
}

void DeskOrderConfirmController::clearCoupon()
{
    if (!m_selectedCoupon)
        return;
    m_selectedCoupon.reset();
    m_coupons.refreshSelection();
    emit selectedCouponChanged();
}

void DeskOrderConfirmController::openCouponDialog()
{
    // loadCoupons is called first even if the dialog is already open. When the throttle refuses,
    // the dialog stays as it was.
    if (loadCoupons() && !m_couponDialogOpen) {
        m_couponDialogOpen = true;
        emit couponDialogOpenChanged();
    }
}

void DeskOrderConfirmController::closeCouponDialog()
{
    if (m_couponDialogOpen) {
        m_couponDialogOpen = false;
        emit couponDialogOpenChanged();
    }
}

void DeskOrderConfirmController::chooseCoupon(qint64 couponId)
{
    // Any negative id means no coupon, not just -1. An id that is not in the list keeps the
    // current choice, and the dialog closes in every case.
    if (couponId < 0) {
        clearCoupon();
    } else {
        for (const CouponItem &c : m_coupons.items())
            if (c.id == couponId)
                selectCoupon(c);
    }
    closeCouponDialog();
}

QCoro::Task<> DeskOrderConfirmController::submitOrder()
{
    // Keeps a second click from creating another order while the first request runs. The flag is
    // set only after the payment method check, so neither early return has to clear it.
    if (m_busy)
        co_return;
    if (!m_selectedPayType) {
        AppUtils::showToasts(uiText("请选择支付方式"));
        co_return;
    }
    auto alive = guard();
    setBusy(true);
    LoadingScope loading;
    // The request uses 0 for "no coupon", unlike the -1 the dialog passes to chooseCoupon.
    const qint64 couponId = m_selectedCoupon ? m_selectedCoupon->id : 0;
    QCoro::Task<Reply> pending = request(
        QStringLiteral("submitOrder"),
        [id = m_item.id, couponId, payment = m_selectedPayType->payment](ApiService &api) {
            return api.createOrder(id, couponId, Json(payment.toStdString()));
        },
        [this](const BaseReponseData &r) {
            if (r.data.is_null())
                return false;
            const OrderModel order = OrderModel::fromJson(r.data);
            if (order.payUrl.isEmpty()) {
                AppUtils::showToasts(uiText("获取支付信息失败"));
                return false;
            }
            // Reached only with a non-empty payUrl, so a stored order has a payment link at this
            // point.
            m_order = order;
            emit orderChanged();
            syncPageTitle();
            return true;
        },
        OnFailure::Toast);
    co_await pending;
    if (!alive)
        co_return;
    setBusy(false);
}

void DeskOrderConfirmController::pay() { async::detach(submitOrder()); }

void DeskOrderConfirmController::leave()
{
    if (m_app.navigator())
        m_app.navigator()->closePage(this);
}

void registerDeskOrderConfirmPages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{
        PageSpec::Page, QStringLiteral("order_confirm"), QString::fromUtf8(QT_TR_NOOP("确认订单")),
        QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_order_confirm/views/DeskOrderConfirmView.qml")),
        &DeskOrderConfirmController::staticMetaObject, [](const PageRequest &r) -> Controller * {
            // The page argument "item" has to hold a VipItem. Otherwise the page still opens, but
            // onInit finds no package and loads nothing.
            const QVariant item = r.args.value(QStringLiteral("item"));
            return new DeskOrderConfirmController(
                r.app, item.canConvert<VipItem>() ? std::optional<VipItem>(item.value<VipItem>()) : std::nullopt);
        }});
}
