#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "data/models/store_records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <optional>
#include <QtQml/qqmlregistration.h>

class DeskOrderConfirmController;

// The payment methods. Roles: payment, name, icon, selected.
class PayMethodModel : public ListModel<PayType> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit PayMethodModel(DeskOrderConfirmController *owner);
    void refreshSelection() { refreshAll(); }
};

// The coupons usable for the package. Roles: couponId, displayText, desc, selected.
class CouponOptionModel : public ListModel<CouponItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit CouponOptionModel(DeskOrderConfirmController *owner);
    void refreshSelection() { refreshAll(); }
};

// The order confirmation page: payment method, coupon, the order and its
// payment link.
class DeskOrderConfirmController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when a package is bought")
    // The package.
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY itemChanged)
    Q_PROPERTY(QString addDayText READ addDayText NOTIFY itemChanged)
    Q_PROPERTY(QString priceYuan READ priceYuan NOTIFY itemChanged)
    Q_PROPERTY(bool useCoupon READ useCoupon NOTIFY itemChanged)
    // Payment methods.
    Q_PROPERTY(PayMethodModel *payMethods READ payMethods CONSTANT)
    // Loading, the methods, or Error (the load failed or gave none).
    Q_PROPERTY(ListModelBase::Status payMethodsStatus READ payMethodsStatus NOTIFY payMethodsStateChanged)
    // Coupons.
    Q_PROPERTY(CouponOptionModel *coupons READ coupons CONSTANT)
    Q_PROPERTY(ListModelBase::Status couponsStatus READ couponsStatus NOTIFY couponsStateChanged)
    Q_PROPERTY(bool hasCoupon READ hasCoupon NOTIFY selectedCouponChanged)
    Q_PROPERTY(QString couponSelectorText READ couponSelectorText NOTIFY selectedCouponChanged)
    Q_PROPERTY(QString couponDesc READ couponDesc NOTIFY selectedCouponChanged)
    Q_PROPERTY(QString couponDeduction READ couponDeduction NOTIFY selectedCouponChanged)
    Q_PROPERTY(bool couponDialogOpen READ couponDialogOpen NOTIFY couponDialogOpenChanged)
    // The order.
    Q_PROPERTY(bool hasOrder READ hasOrder NOTIFY orderChanged)
    Q_PROPERTY(QString orderAmount READ orderAmount NOTIFY orderChanged)
    Q_PROPERTY(QString payUrl READ payUrl NOTIFY orderChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // `item`: the package the page opens with (see onInit).
    explicit DeskOrderConfirmController(AppContext app = {}, std::optional<VipItem> item = std::nullopt,
                                        QObject *parent = nullptr);

    void onInit() override;
    void onClose() override;

    // Takes the package to buy; the same package again changes nothing.
    void init(const VipItem &item);
    QCoro::Task<> loadPayMethods();
    // True when the coupon dialog may open; starts a request unless one runs
    // or the last one is less than 5 whole seconds ago (then a toast, false).
    bool loadCoupons();
    Q_INVOKABLE void retryCoupons();
    void selectCoupon(const CouponItem &coupon);
    Q_INVOKABLE void clearCoupon();
    QCoro::Task<> submitOrder();
    // The coupon request itself (awaitable for tests).
    QCoro::Task<> fetchCoupons();

    // The view's actions.
    Q_INVOKABLE void selectPayMethod(const QString &payment);
    Q_INVOKABLE void retryPayMethods();
    Q_INVOKABLE void openCouponDialog();
    Q_INVOKABLE void closeCouponDialog();
    // Chooses the coupon with this id (-1: none) and closes the dialog.
    Q_INVOKABLE void chooseCoupon(qint64 couponId);
    Q_INVOKABLE void pay();
    // "支付完成" / "取消支付": the page closes.
    Q_INVOKABLE void leave();

    const VipItem &item() const { return m_item; }
    qint64 currentItemId() const { return m_currentItemId; }
    const std::optional<PayType> &selectedPayType() const { return m_selectedPayType; }
    const std::optional<CouponItem> &selectedCoupon() const { return m_selectedCoupon; }
    const std::optional<OrderModel> &order() const { return m_order; }
    const std::optional<QDateTime> &lastCouponLoad() const { return m_lastCouponLoad; }

    QString itemTitle() const { return m_item.title(); }
    QString addDayText() const;
    QString priceYuan() const { return m_item.priceYuan(); }
    bool useCoupon() const { return m_item.isUseCoupon; }
    PayMethodModel *payMethods() { return &m_payMethods; }
    ListModelBase::Status payMethodsStatus() const { return m_payMethods.status(); }
    // Loaded, and failed or empty: the block offers a retry.
    CouponOptionModel *coupons() { return &m_coupons; }
    ListModelBase::Status couponsStatus() const { return m_coupons.status(); }
    bool hasCoupon() const { return m_selectedCoupon.has_value(); }
    // "请选择优惠券", or the coupon's "desc（displayText）".
    QString couponSelectorText() const;
    QString couponDesc() const { return m_selectedCoupon ? m_selectedCoupon->desc : QString(); }
    // The summary's deduction: "8.5折" or "-¥10".
    QString couponDeduction() const;
    bool couponDialogOpen() const { return m_couponDialogOpen; }
    bool hasOrder() const { return m_order.has_value(); }
    QString orderAmount() const { return m_order ? m_order->realMoneyYuan() : QString(); }
    QString payUrl() const { return m_order ? m_order->payUrl : QString(); }
    bool busy() const { return m_busy; }

    // The page's title on the dashboard's stack: "支付" once an order exists.
    QString wantedTitle() const;

signals:
    void itemChanged();
    void payMethodsStateChanged();
    void couponsStateChanged();
    void selectedCouponChanged();
    void couponDialogOpenChanged();
    void orderChanged();
    void busyChanged();

private:
    AppContext m_app;
    std::optional<VipItem> m_openWith;
    void setSelectedPayType(std::optional<PayType> pay);
    void setCouponsLoading(bool loading);
    void setBusy(bool on);
    void syncPageTitle();

    VipItem m_item;
    qint64 m_currentItemId = -1;
    PayMethodModel m_payMethods;
    std::optional<PayType> m_selectedPayType;
    CouponOptionModel m_coupons;
    std::optional<CouponItem> m_selectedCoupon;
    bool m_couponsLoading = false;
    std::optional<QDateTime> m_lastCouponLoad;
    bool m_couponDialogOpen = false;
    std::optional<OrderModel> m_order;
    bool m_busy = false;
};
