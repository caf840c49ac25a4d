#include "desk_dashboard_controller.h"

#include "modules_desk/desk_home/bindings/desk_home_binding.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"
#include "modules_desk/desk_coupon/controllers/desk_coupon_controller.h"
#include "modules_desk/desk_feedback/controllers/desk_feedback_controller.h"
#include "modules_desk/desk_find_us/controllers/desk_find_us_controller.h"
#include "modules_desk/desk_my/controllers/desk_my_controller.h"
#include "modules_desk/desk_notice/controllers/desk_notice_controller.h"
#include "modules_desk/desk_qa/controllers/desk_qa_controller.h"
#include "modules_desk/desk_order_list/controllers/desk_order_list_controller.h"
#include "modules_desk/desk_vip/controllers/desk_vip_controller.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/controller/config_controller.h"
#include "core/controller/global_controller.h"
#include "core/controller/user_controller.h"
#include "core/utils/app_utils.h"
#include "core/utils/route_utils.h"
#include "core/utils/show_utils.h"
#include "host_hub.h"
#include "platform/debug_print.h"
#include "platform/window_service.h"

#include <QTimer>

namespace {
const QUrl kPlaceholder(QStringLiteral("qrc:/Vyr/modules_desk/desk_dashboard/views/DeskPagePlaceholder.qml"));
const QUrl kFeedbackView(QStringLiteral("qrc:/Vyr/modules_desk/desk_feedback/views/DeskFeedbackView.qml"));
const QUrl kNoticeView(QStringLiteral("qrc:/Vyr/modules_desk/desk_notice/views/DeskNoticeView.qml"));
const QUrl kQaView(QStringLiteral("qrc:/Vyr/modules_desk/desk_qa/views/DeskQaView.qml"));
const QUrl kMyView(QStringLiteral("qrc:/Vyr/modules_desk/desk_my/views/DeskMyView.qml"));
const QUrl kFindUsView(QStringLiteral("qrc:/Vyr/modules_desk/desk_find_us/views/DeskFindUsView.qml"));
const QUrl kHomeView(QStringLiteral("qrc:/Vyr/modules_desk/desk_home/views/DeskHomeView.qml"));
const QUrl kVipView(QStringLiteral("qrc:/Vyr/modules_desk/desk_vip/views/DeskVipView.qml"));
const QUrl kOrderListView(QStringLiteral("qrc:/Vyr/modules_desk/desk_order_list/views/DeskOrderListView.qml"));
const QUrl kCouponView(QStringLiteral("qrc:/Vyr/modules_desk/desk_coupon/views/DeskCouponView.qml"));
}  // namespace

DeskDashboardController::DeskDashboardController(QObject *parent) : Controller(parent)
{
    connect(this, &DeskDashboardController::currentTabChanged, this, &DeskDashboardController::navChanged);
    connect(this, &DeskDashboardController::pagesChanged, this, &DeskDashboardController::navChanged);
    connect(this, &DeskDashboardController::pagesChanged, this, &DeskDashboardController::pageTitleChanged);
}

DeskDashboardController::~DeskDashboardController() = default;

QUrl DeskDashboardController::placeholderView() { return kPlaceholder; }

void DeskDashboardController::onInit()
{
    DeskHomeBinding::dependencies(m_route);
    m_connections << connect(&WindowService::instance(), &WindowService::focusGained, this,
                             &DeskDashboardController::onWindowFocus);
    watchConfig();
    if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->update());
    QTimer::singleShot(Clock::scaled(Durations::activityDialogDelay), this,
                       [] { async::detach(ShowUtils::showActivityImageDialog()); });
}

void DeskDashboardController::onClose()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

void DeskDashboardController::watchConfig()
{
    auto *config = ControllerRegistry::instance().find<ConfigController>();
    if (config == m_config)
        return;
    m_config = config;
    if (config) {
        m_connections << connect(config, &ConfigController::badgesChanged, this,
                                 &DeskDashboardController::configValuesChanged);
        m_connections << connect(config, &ConfigController::configInfoChanged, this,
                                 &DeskDashboardController::configValuesChanged);
    }
    emit configValuesChanged();
}

bool DeskDashboardController::_configVal(const std::function<bool(const ConfigController &)> &reader) const
{
    auto *config = ControllerRegistry::instance().find<ConfigController>();
    if (!config)
        return false;
    try {
        return reader(*config);
    } catch (const std::exception &) {
        return false;
    }
}

bool DeskDashboardController::noticeBadge() const
{
    return _configVal([](const ConfigController &c) { return c.showNoticeBadge(); });
}
bool DeskDashboardController::feedbackBadge() const
{
    return _configVal([](const ConfigController &c) { return c.showFeedbackBadge(); });
}
bool DeskDashboardController::versionBadge() const
{
    return _configVal([](const ConfigController &c) { return c.showVersionBadge(); });
}
bool DeskDashboardController::websiteNavVisible() const
{
    return _configVal([](const ConfigController &c) { return !c.websiteNavUrl().isEmpty(); });
}

QString DeskDashboardController::versionLabel() const { return PackageInfo::versionLabel(); }

QVariantMap DeskDashboardController::pageProperties() const
{
    if (m_pages.isEmpty())
        return {};
    const PageEntry &top = m_pages.last();
    if (top.controller)
        return {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(top.controller.data())}};
    return {{QStringLiteral("title"), top.title}};
}

QUrl DeskDashboardController::tabView() const
{
    return m_currentTab == Home ? kHomeView : m_currentTab == Membership ? kVipView : kMyView;
}

QString DeskDashboardController::tabTitle() const
{
    switch (m_currentTab) {
    case Membership: return QStringLiteral("会员");
    case Account: return QStringLiteral("我的");
    default: return QStringLiteral("首页");
    }
}

QVariantMap DeskDashboardController::tabProperties() const
{
    if (m_currentTab == Home) {
        DeskHomeBinding::dependencies(m_route);
        return {{QStringLiteral("controller"),
                 QVariant::fromValue<QObject *>(ControllerRegistry::instance().find<DeskHomeController>())}};
    }
    if (m_currentTab == Membership)
        return {{QStringLiteral("controller"),
                 QVariant::fromValue<QObject *>(ControllerRegistry::instance().find<DeskVipController>())}};
    return {{QStringLiteral("controller"),
             QVariant::fromValue<QObject *>(ControllerRegistry::instance().find<DeskMyController>())}};
}

void DeskDashboardController::setTab(int tab)
{
    if (m_currentTab != tab) {
        m_currentTab = tab;
        emit currentTabChanged();
    }
    _clearAllPages();
    if (tab == Membership)
        if (auto *vip = ControllerRegistry::instance().find<DeskVipController>())
            async::detach(vip->loadData());
}

void DeskDashboardController::pushPage(const QString &title, const QUrl &view, std::function<void()> init,
                                       std::function<void()> dispose, Controller *controller)
{
    if (init)
        init();
    m_pages.append(PageEntry{title, view, controller, std::move(dispose)});
    emit pagesChanged();
}

void DeskDashboardController::goBack()
{
    if (m_pages.isEmpty())
        return;
    const PageEntry top = m_pages.takeLast();
    emit pagesChanged();
    if (top.dispose)
        top.dispose();
}

void DeskDashboardController::setTopTitle(const QString &title)
{
    if (m_pages.isEmpty() || m_pages.last().title == title)
        return;
    m_pages.last().title = title;
    emit pageTitleChanged();
}

void DeskDashboardController::_clearAllPages()
{
    if (m_pages.isEmpty())
        return;
    const QList<PageEntry> pages = m_pages;
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        if (it->dispose)
            it->dispose();
    }
    m_pages.clear();
    emit pagesChanged();
}

void DeskDashboardController::raisePage(qsizetype index)
{
    if (index < 0 || index >= m_pages.size() - 1)
        return;
    m_pages.append(m_pages.takeAt(index));
    emit pagesChanged();
}

void DeskDashboardController::refusePush(const QString &title)
{
    debugPrint(QStringLiteral("DeskDashboard: page %1 is already open").arg(title));
}

void DeskDashboardController::openNotices()
{
    _pushCtrl<DeskNoticeController>(QStringLiteral("公告"), kNoticeView, new DeskNoticeController);
}

void DeskDashboardController::openFaq()
{
    const QString url = m_config ? m_config->faqUrl() : QString();
    if (!url.isEmpty()) {
        AppUtils::launchMyUrl(url);
        return;
    }
    _pushCtrl<DeskQaController>(QStringLiteral("常见问题"), kQaView, new DeskQaController);
}

void DeskDashboardController::openFeedback()
{
    _pushCtrl<DeskFeedbackController>(QStringLiteral("问题反馈"), kFeedbackView, new DeskFeedbackController);
}

void DeskDashboardController::openWebsiteNav()
{
    const QString url = m_config ? m_config->websiteNavUrl() : QString();
    if (!url.isEmpty())
        AppUtils::launchMyUrl(url);
}

void DeskDashboardController::openOrders()
{
    _pushCtrl<DeskOrderListController>(QStringLiteral("我的订单"), kOrderListView, new DeskOrderListController);
}

void DeskDashboardController::openCoupons()
{
    _pushCtrl<DeskCouponController>(QStringLiteral("优惠券"), kCouponView, new DeskCouponController);
}

void DeskDashboardController::openFindUs()
{
    _pushCtrl<DeskFindUsController>(QStringLiteral("官网/防丢失"), kFindUsView, new DeskFindUsController);
}

void DeskDashboardController::signOut() { GlobalController::logout(); }

void DeskDashboardController::onWindowFocus()
{
    if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->update());
    ControllerRegistry &registry = ControllerRegistry::instance();
    if (auto *users = registry.find<UserController>()) {
        async::detach(users->requestUserInfo());
        async::detach(users->requestFeedbackLast());
    }
    watchConfig();
    if (m_config)
        m_config->load();
    if (registry.isRegistered<DeskVipController>())
        if (auto *vip = registry.find<DeskVipController>())
            async::detach(vip->loadData());
    async::detach(RouteUtils::update());
    async::detach(ShowUtils::showActivityImageDialog());
}
