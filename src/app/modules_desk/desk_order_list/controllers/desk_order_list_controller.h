#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "core/controller/list_model.h"
#include "data/models/store_records.h"

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

// The order cards. Roles: orderId, heading ("SVIP 30天"), giveDayText
// ("+ 送3天" or empty), stateText, stateKind (0 paid, 1 processing,
// 2 unpaid), showOrderId, payType, dateStr, amountText (empty for 0).
class OrderCardModel : public ListModel<OrderModel> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list of a controller")
public:
    explicit OrderCardModel(QObject *parent = nullptr);

    enum StateKind { Paid = 0, Processing = 1, Unpaid = 2 };
    // The card's state tag at `nowSeconds`.
    static StateKind stateKind(const OrderModel &order, qint64 nowSeconds);
    static QString stateText(StateKind kind);
};

// "我的订单": the user's orders, fetched once per opening.
class DeskOrderListController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created when the page is opened")
    Q_PROPERTY(OrderCardModel *orders READ orders CONSTANT)
    Q_PROPERTY(ListModelBase::Status status READ status NOTIFY statusChanged)
public:
    explicit DeskOrderListController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;
    QCoro::Task<> loadOrders();

    OrderCardModel *orders() { return &m_orders; }
    // The list's status: a failed load with nothing to show is an error.
    ListModelBase::Status status() const { return m_orders.status(); }
    Q_INVOKABLE void retry();
    // Puts the order number on the clipboard: "订单号已复制".
    Q_INVOKABLE void copyOrderId(const QString &orderId);

signals:
    void statusChanged();

private:
    AppContext m_app;
    OrderCardModel m_orders;
};
