#include "desk_vip_controller.h"

#include "async/combinators.h"
#include "data/net/api_service.h"
#include "platform/debug_print.h"
#include "routes/page_catalogue.h"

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
{}

DeskVipController::DeskVipController(const AppContext &app, QObject *parent) : Controller(parent), m_app(app)
{
    connect(&m_vip, &ListModelBase::statusChanged, this, &DeskVipController::packagesStatusChanged);
    connect(&m_svip, &ListModelBase::statusChanged, this, &DeskVipController::packagesStatusChanged);
    connect(this, &DeskVipController::currentTabChanged, this, &DeskVipController::packagesStatusChanged);
}

void DeskVipController::onInit()
{
    m_tab = 0;
    async::detach(loadData());
}

void DeskVipController::onClose() {}

void DeskVipController::refresh() { async::detach(loadData()); }

void DeskVipController::setCurrentTab(int tab)
{
    if (tab == m_tab || tab < 0 || tab > 1)
        return;
    m_tab = tab;
    emit currentTabChanged();
}

QStringList DeskVipController::tabTitles() const
{
    return {QStringLiteral("普通会员 VIP"), QStringLiteral("超级会员 SVIP")};
}

QString DeskVipController::privilegeTitle() const
{
    return m_tab == 0 ? QStringLiteral("普通会员VIP特权") : QStringLiteral("超级会员SVIP特权");
}

QVariantList DeskVipController::privileges() const
{
    const bool svip = m_tab == 1;
    // Material Icons code points: security, devices, shuffle, block, hd, flash_on, computer.
    QVariantList out;
    auto add = [&out](const QString &glyph, const QString &label) {
        out << QVariantMap{{QStringLiteral("glyph"), glyph}, {QStringLiteral("label"), label}};
    };
    add(QStringLiteral("\ue32a"), QStringLiteral("网络数据安全"));
    add(QStringLiteral("\ue1b1"), QStringLiteral("全平台支持"));
    add(QStringLiteral("\ue043"), QStringLiteral("路由模式切换"));
    add(QStringLiteral("\ue14b"), QStringLiteral("全程无广告"));
    add(QStringLiteral("\ue052"), svip ? QStringLiteral("4K超高清视频") : QStringLiteral("720P高清视频"));
    add(QStringLiteral("\ue3e7"), svip ? QStringLiteral("极快音频图片") : QStringLiteral("流畅音频图片"));
    if (svip)
        add(QStringLiteral("\ue30a"), QStringLiteral("PC、手机同时使用"));
    return out;
}

QVariantList DeskVipController::compareRows() const
{
    const QStringList rows[] = {
        {QStringLiteral("特权"), QStringLiteral("VIP"), QStringLiteral("SVIP")},
        {QStringLiteral("网络数据安全"), QStringLiteral("支持"), QStringLiteral("支持")},
        {QStringLiteral("全平台支持"), QStringLiteral("支持"), QStringLiteral("支持")},
        {QStringLiteral("路由模式切换"), QStringLiteral("支持"), QStringLiteral("支持")},
        {QStringLiteral("全程无广告"), QStringLiteral("支持"), QStringLiteral("支持")},
        {QStringLiteral("视频清晰度"), QStringLiteral("720P"), QStringLiteral("4K")},
        {QStringLiteral("音频图片应用"), QStringLiteral("流畅"), QStringLiteral("极快")},
        {QStringLiteral("移动端和PC端同时登录"), QStringLiteral("不支持"), QStringLiteral("支持")},
    };
    QVariantList out;
    for (const QStringList &r : rows)
        out << QVariant(r);
    return out;
}

void DeskVipController::openCompare()
{
    if (!m_compareOpen) {
        m_compareOpen = true;
        emit compareOpenChanged();
    }
}

void DeskVipController::closeCompare()
{
    if (m_compareOpen) {
        m_compareOpen = false;
        emit compareOpenChanged();
    }
}

void DeskVipController::buy(qint64 packageId)
{
    for (const VipPackageModel *list : {&m_vip, &m_svip})
        for (const VipCard &c : list->items())
            if (c.item.id == packageId) {
                if (m_app.navigator())
                    m_app.navigator()->openPage(QStringLiteral("order_confirm"),
                                                {{QStringLiteral("item"), QVariant::fromValue(c.item)}}, this);
                return;
            }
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
    if (!m_loading) {
        m_vip.setLoaded();
        m_svip.setLoaded();
    }
}

QCoro::Task<> DeskVipController::loadData()
{
    auto alive = guard();
    QCoro::Task<Reply> pending = request(
        QStringLiteral("loadData"), [](ApiService &api) { return api.postageInfo(); },
        [this](const BaseReponseData &r) {
            if (!r.data.is_null()) {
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
            return true;
        });
    co_await pending;
    if (!alive)
        co_return;
    // The spinner goes with the first answer, whatever it was.
    if (m_loading) {
        m_loading = false;
        m_vip.setLoaded();
        m_svip.setLoaded();
    }
}

void registerDeskVipPages(PageCatalogue &catalogue)
{
    PageSpec tab{PageSpec::Tab,
                 QStringLiteral("vip"),
                 QStringLiteral("会员"),
                 QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_vip/views/DeskVipView.qml")),
                 &DeskVipController::staticMetaObject,
                 [](const PageRequest &r) -> Controller * { return new DeskVipController(r.app); }};
    tab.order = 1;
    // Offers follow the service whenever the window comes back.
    tab.refreshOnFocus = true;
    catalogue.add(std::move(tab));
}
