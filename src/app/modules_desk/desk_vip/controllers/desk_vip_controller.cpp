#include "desk_vip_controller.h"

#include "async/combinators.h"
#include "data/net/api_service.h"
#include "platform/debug_print.h"

VipPackageModel::VipPackageModel(QObject *parent)
    : ListModel<VipCard>(
          {
              {"packageId", [](const VipCard &c) { return QVariant(c.item.id); }},
              {"title", [](const VipCard &c) { return QVariant(c.item.title()); }},
              {"addDayText",
               [](const VipCard &c) {
                   return QVariant(c.item.addDay > 0 ? QStringLiteral("+ 送%1天").arg(c.item.addDay) : QString());
               }},
              {"priceYuan", [](const VipCard &c) { return QVariant(c.item.priceYuan()); }},
              {"realPriceYuan", [](const VipCard &c) { return QVariant(c.item.realPriceYuan()); }},
              {"discountTag",
               [](const VipCard &c) {
                   return QVariant(c.activity && c.item.priceDiscount > 0 ? c.item.discountTag() : QString());
               }},
              {"useCoupon", [](const VipCard &c) { return QVariant(c.item.isUseCoupon); }},
          },
          parent)
{
}

DeskVipController::DeskVipController(QObject *parent) : Controller(parent) {}

void DeskVipController::onInit()
{
    m_tab = 0;
    async::detach(loadData());
}

void DeskVipController::onClose() {}

void DeskVipController::setCurrentTab(int tab)
{
    if (tab == m_tab || tab < 0 || tab > 1)
        return;
    m_tab = tab;
    emit currentTabChanged();
}

QList<VipItem> DeskVipController::vipList() const
{
    QList<VipItem> out;
    for (const VipCard &c : m_vip.items())
        out << c.item;
    return out;
}

QList<VipItem> DeskVipController::svipList() const
{
    QList<VipItem> out;
    for (const VipCard &c : m_svip.items())
        out << c.item;
    return out;
}

void DeskVipController::show(const QList<VipItem> &vip, const QList<VipItem> &svip)
{
    auto cards = [this](const QList<VipItem> &items) {
        QList<VipCard> out;
        for (const VipItem &i : items)
            out << VipCard{i, m_activity};
        return out;
    };
    m_vip.setItems(cards(vip));
    m_svip.setItems(cards(svip));
}

QCoro::Task<> DeskVipController::loadData()
{
    auto alive = guard();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.postageInfo();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (NetReponseDataCheck::checkCode(r) && !r.data.is_null()) {
            if (!r.data.is_object())
                throw std::runtime_error("the catalogue is not an object");
            const PostageInfo info = PostageInfo::fromJson(r.data);
            // Only the boolean true counts (a number 1 does not).
            auto isTrue = [&](const char *key) {
                auto it = r.data.find(key);
                return it != r.data.end() && it->is_boolean() && it->get<bool>();
            };
            const bool activity = isTrue("is_start_activity") || isTrue("isStartActivity");
            if (activity != m_activity) {
                m_activity = activity;
                emit isStartActivityChanged();
            }
            show(info.vipList, info.svipList);
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        debugPrint(QStringLiteral("loadData error: ") + QString::fromUtf8(e.what()));
    }
    if (m_loading) {
        m_loading = false;
        emit isLoadingChanged();
    }
}
