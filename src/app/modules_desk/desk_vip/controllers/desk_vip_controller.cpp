#include "desk_vip_controller.h"

#include "async/combinators.h"
#include "texts/interface_text.h"
#include "data/net/api_service.h"
#include "log/debug_print.h"
#include "core/navigation/page_catalogue.h"

VipPackageModel::VipPackageModel(QObject *parent)
    : ListModel<VipCard>(
          {
              {"packageId", [](const VipCard &c) { return QVariant(c.item.id); }},
              {"title", [](const VipCard &c) { return QVariant(c.item.title()); }},
              {"addDayText",
               [](const VipCard &c) {
                   return QVariant(c.item.addDay > 0 ? uiText("+ 送%n天", c.item.addDay) : QString());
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

DeskVipController::DeskVipController(AppContext app, QObject *parent) : Controller(parent), m_app(std::move(app))
{
    // Fills the lines for the starting tab, because setCurrentTab returns early for the tab
    // already selected.
    showPrivileges();
    connect(&m_vip, &ListModelBase::statusChanged, this, &DeskVipController::packagesStatusChanged);
    connect(&m_svip, &ListModelBase::statusChanged, this, &DeskVipController::packagesStatusChanged);
    // packagesStatus reads the selected tier's list, so a tab switch can change it even when
    // neither list's status moved.
    connect(this, &DeskVipController::currentTabChanged, this, &DeskVipController::packagesStatusChanged);
}

void DeskVipController::onInit()
{
    m_tab = 0;
    async::detach(loadData());
}

void DeskVipController::onClose() {}

void DeskVipController::refresh() { async::detach(loadData()); }

void DeskVipController::retry()
{
    // A failed first load has cleared this. Raising it again makes show() leave the status alone
    // until loadData ends.
    m_loading = true;
    m_vip.setStatus(ListModelBase::Loading);
    m_svip.setStatus(ListModelBase::Loading);
    async::detach(loadData());
}

void DeskVipController::setCurrentTab(int tab)
{
    // Only 0 (VIP) and 1 (SVIP) are tabs; other values and the current tab are ignored, so the
    // signal means a real change.
    if (tab == m_tab || tab < 0 || tab > 1)
        return;
    m_tab = tab;
    // Rebuilt before the signal, so listeners find the privileges already matching the new tab.
    showPrivileges();
    emit currentTabChanged();
}

QStringList DeskVipController::tabTitles() const { return {uiText("普通会员 VIP"), uiText("超级会员 SVIP")}; }

QString DeskVipController::privilegeTitle() const
{
    return m_tab == 0 ? uiText("普通会员VIP特权") : uiText("超级会员SVIP特权");
}

namespace {
// A privilege: the icon's name, its text, the super tier's text where it
// differs, and whether only the super tier has it.
struct Privilege {
    const char *icon;
    const char *label;
    const char *svipLabel;
    bool svipOnly;
};
constexpr Privilege kPrivileges[] = {
    {"security", QT_TR_NOOP("网络数据安全"), nullptr, false},
    {"devices", QT_TR_NOOP("全平台支持"), nullptr, false},
    {"shuffle", QT_TR_NOOP("路由模式切换"), nullptr, false},
    {"block", QT_TR_NOOP("全程无广告"), nullptr, false},
    {"hd", QT_TR_NOOP("720P高清视频"), QT_TR_NOOP("4K超高清视频"), false},
    {"flashOn", QT_TR_NOOP("流畅音频图片"), QT_TR_NOOP("极快音频图片"), false},
    {"computer", QT_TR_NOOP("PC、手机同时使用"), nullptr, true},
};

struct Comparison {
    const char *feature;
    const char *vip;
    const char *svip;
};
constexpr Comparison kComparison[] = {
    {QT_TR_NOOP("特权"), "VIP", "SVIP"},
    {QT_TR_NOOP("网络数据安全"), QT_TR_NOOP("支持"), QT_TR_NOOP("支持")},
    {QT_TR_NOOP("全平台支持"), QT_TR_NOOP("支持"), QT_TR_NOOP("支持")},
    {QT_TR_NOOP("路由模式切换"), QT_TR_NOOP("支持"), QT_TR_NOOP("支持")},
    {QT_TR_NOOP("全程无广告"), QT_TR_NOOP("支持"), QT_TR_NOOP("支持")},
    {QT_TR_NOOP("视频清晰度"), "720P", "4K"},
    {QT_TR_NOOP("音频图片应用"), QT_TR_NOOP("流畅"), QT_TR_NOOP("极快")},
    {QT_TR_NOOP("移动端和PC端同时登录"), QT_TR_NOOP("不支持"), QT_TR_NOOP("支持")},
};
}  // namespace

PrivilegeModel::PrivilegeModel(QObject *parent)
    : ListModel<PrivilegeLine>({{"icon", [](const PrivilegeLine &p) { return QVariant(p.icon); }},
                                {"label", [](const PrivilegeLine &p) { return QVariant(p.label); }}},
                               parent)
{}

CompareRowModel::CompareRowModel(QObject *parent)
    : ListModel<CompareRow>({{"cells",
                              [](const CompareRow &r) {
                                  return QVariant(QStringList{r.feature, r.vip, r.svip});
                              }},
                             {"header", [](const CompareRow &r) { return QVariant(r.header); }},
                             {"last", [](const CompareRow &r) { return QVariant(r.last); }}},
                            parent)
{
    QList<CompareRow> rows;
    for (const Comparison &c : kComparison)
        rows << CompareRow{uiText(c.feature), uiText(c.vip), uiText(c.svip)};
    rows.first().header = true;
    rows.last().last = true;
    setItems(rows);
}

void DeskVipController::showPrivileges()
{
    const bool svip = m_tab == 1;
    QList<PrivilegeLine> lines;
    for (const Privilege &p : kPrivileges) {
        if (p.svipOnly && !svip)
            continue;
        lines << PrivilegeLine{QString::fromLatin1(p.icon), uiText(svip && p.svipLabel ? p.svipLabel : p.label)};
    }
    m_privileges.setItems(lines);
}

void DeskVipController::openCompare()
{
    // The signal goes out only when the state changes, so a repeated call does nothing.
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
    // The VIP list is searched first, so an id found in both tiers opens the VIP package. An
    // unknown id does nothing, and neither does a known one without a navigator.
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
    // Each card copies the activity flag as it is now, so m_activity has to be updated before
    // show() is called; cards built earlier do not follow it.
    auto cards = [this](const QList<VipItem> &items) {
        QList<VipCard> out;
        for (const VipItem &i : items)
            out << VipCard{i, m_activity};
        return out;
    };
    m_vip.setItems(cards(vip));
    m_svip.setItems(cards(svip));
    // During a first load or a retry the status is left to the end of loadData. On a later refresh
    // it is settled here, because that ending then skips it.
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
                // Null data counts as an answer and leaves the lists alone, while an array or a
                // plain value is thrown as an error.
                if (!r.data.is_object())
                    throw std::runtime_error("the catalogue is not an object");
                // Parsed before the flag or the lists are touched, so an exception here leaves the
                // screen's state as it was.
                const PostageInfo info = PostageInfo::fromJson(r.data);
                // Only the boolean true counts (a number 1 does not).
                auto isTrue = [&](const char *key) {
                    auto it = r.data.find(key);
                    return it != r.data.end() && it->is_boolean() && it->get<bool>();
                };
                // Either key is enough: false under the first and true under the second still
                // gives true.
                const bool activity = isTrue("is_start_activity") || isTrue("isStartActivity");
                if (activity != m_activity) {
                    m_activity = activity;
                    emit isStartActivityChanged();
                }
                show(info.vipList, info.svipList);
            }
            return true;
        });
    const Reply reply = co_await pending;
    if (!alive)
        co_return;
    // A failure with nothing on screen is said, with a retry (an empty
    // catalogue is only what the service answered); packages on screen stay.
    if (reply != Reply::Applied && m_vip.items().isEmpty() && m_svip.items().isEmpty()) {
        // The first load is over even though it failed, so a later refresh that works marks the
        // lists loaded through show().
        m_loading = false;
        m_vip.setStatus(ListModelBase::Error);
        m_svip.setStatus(ListModelBase::Error);
        co_return;
    }
    // The spinner goes with the first answer.
    if (m_loading) {
        // Also reached when a retry fails with packages still held, which takes their lists out of
        // the loading state.
        m_loading = false;
        m_vip.setLoaded();
        m_svip.setLoaded();
    }
}

void registerDeskVipPages(PageCatalogue &catalogue)
{
    PageSpec tab{PageSpec::Tab,
                 QStringLiteral("vip"),
                 QString::fromUtf8(QT_TR_NOOP("会员")),
                 QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_vip/views/DeskVipView.qml")),
                 &DeskVipController::staticMetaObject,
                 [](const PageRequest &r) -> Controller * { return new DeskVipController(r.app); }};
    tab.order = 1;
    // Offers follow the service whenever the window comes back.
    tab.refreshOnFocus = true;
    catalogue.add(std::move(tab));
}
