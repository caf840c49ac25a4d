/*
 * Shows the user's orders as cards and copies order numbers to the clipboard. Opening the page and
 * retrying both start loadOrders, which parses the answer and replaces the rows in one step. The
 * cards' texts are worked out from the order records when the view reads a role, and the payment
 * state also depends on the current time.
 */
#include "desk_order_list_controller.h"

#include "texts/interface_text.h"
#include "core/navigation/page_catalogue.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/network/app_utils.h"
#include "data/net/api_service.h"
#include "log/debug_print.h"

#include <QClipboard>
#include <QGuiApplication>

// The two state roles read the clock at every call, so an order can leave "处理中" without a new
// load, but the view notices only when it reads the role again. Order id "0" and amounts of zero
// are treated as absent.
OrderCardModel::OrderCardModel(QObject *parent)
    : ListModel<OrderModel>(
          {
              {"orderId", [](const OrderModel &o) { return QVariant(o.orderId); }},
              {"heading",
               [](const OrderModel &o) {
                   // With postageType 1 and day 30 the heading is "SVIP 30天"; with day 0 it is
                   // just "SVIP".
                   QString text = o.postageType == 1 ? QStringLiteral("SVIP") : QStringLiteral("VIP");
                   if (o.day >= 1)
                       text += uiText(" %n天", o.day);
                   return QVariant(text);
               }},
              {"giveDayText",
               [](const OrderModel &o) { return QVariant(o.giveDay > 0 ? uiText("+ 送%n天", o.giveDay) : QString()); }},
              {"stateText", [](const OrderModel &o) { return QVariant(stateText(stateKind(o, Clock::nowSeconds()))); }},
              {"stateKind", [](const OrderModel &o) { return QVariant(int(stateKind(o, Clock::nowSeconds()))); }},
              {"showOrderId",
               [](const OrderModel &o) { return QVariant(!o.orderId.isEmpty() && o.orderId != QStringLiteral("0")); }},
              {"payType", [](const OrderModel &o) { return QVariant(o.payType); }},
              {"dateStr", [](const OrderModel &o) { return QVariant(o.dateStr()); }},
              {"amountText",
               [](const OrderModel &o) { return QVariant(o.realMoney > 0 ? o.realMoneyYuan() : QString()); }},
          },
          parent)
{}

OrderCardModel::StateKind OrderCardModel::stateKind(const OrderModel &order, qint64 nowSeconds)
{
    // Paid is tested first, so the time matters only for orders that are not paid. The time is a
    // parameter, which lets a caller check a state for any moment.
    if (order.isPaid())
        return Paid;
    return order.isProcessing(nowSeconds) ? Processing : Unpaid;
}

QString OrderCardModel::stateText(StateKind kind)
{
    switch (kind) {
    case Paid: return uiText("已支付");
    case Processing: return uiText("处理中");
    default: return uiText("未支付");
    }
}

DeskOrderListController::DeskOrderListController(AppContext app, QObject *parent)
    : Controller(parent), m_app(std::move(app))
{
    connect(&m_orders, &ListModelBase::statusChanged, this, &DeskOrderListController::statusChanged);
}

void DeskOrderListController::onInit() { async::detach(loadOrders()); }

void DeskOrderListController::retry() { async::detach(loadOrders()); }

QCoro::Task<> DeskOrderListController::loadOrders()
{
    auto alive = guard();
    m_orders.setStatus(ListModelBase::Loading);
    QCoro::Task<Reply> pending = request(
        QStringLiteral("loadOrders"), [](ApiService &api) { return api.orderInfo(); },
        [this](const BaseReponseData &r) {
            if (r.data.is_null())
                return false;
            // Accepts a bare array or an object with "list". A missing or null "list" falls back
            // to the data itself; if that is an object, it is no array and the present rows stay.
            const auto it = r.data.is_object() ? r.data.find("list") : r.data.end();
            const Json &list = it != r.data.end() && !it->is_null() ? *it : r.data;
            if (list.is_array()) {
                QList<OrderModel> orders;
                for (const Json &element : list) {
                    // Thrown before setItems, so one bad element leaves the earlier rows untouched
                    // instead of showing half a list.
                    if (!element.is_object())
                        throw std::runtime_error("an order is not an object");
                    orders << OrderModel::fromJson(element);
                }
                m_orders.setItems(orders);
            }
            return true;
        });
    // Null data is not Applied, because the callback returned false. With 3 rows from an earlier
    // load such a failure keeps them on show; with none it becomes Error.
    const bool ok = Reply::Applied == co_await pending;
    // The controller may have been destroyed during the wait, and m_orders with it.
    if (!alive)
        co_return;
    // The list is kept on a failure; with nothing to show, the failure shows.
    if (!ok && m_orders.count() == 0)
        m_orders.setStatus(ListModelBase::Error);
    else
        m_orders.setLoaded();
}

void DeskOrderListController::copyOrderId(const QString &orderId)
{
    QGuiApplication::clipboard()->setText(orderId);
    AppUtils::showToasts(uiText("订单号已复制"));
}

void registerDeskOrderListPages(PageCatalogue &catalogue)
{
    // QT_TR_NOOP only marks the title for the translation tools and returns it unchanged, so the
    // catalogue receives the source text.
    catalogue.add(PageSpec{PageSpec::Page, QStringLiteral("orders"), QString::fromUtf8(QT_TR_NOOP("我的订单")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_order_list/views/DeskOrderListView.qml")),
                           &DeskOrderListController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskOrderListController(r.app); }});
}
