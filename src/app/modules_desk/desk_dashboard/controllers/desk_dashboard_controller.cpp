#include "desk_dashboard_controller.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/controller/controller_registry.h"
#include "core/controller/global_controller.h"
#include "core/utils/app_utils.h"
#include "core/utils/route_utils.h"
#include "core/utils/show_utils.h"
#include "host_hub.h"
#include "log/debug_print.h"
#include "platform/window_service.h"
#include "core/navigation/app_pages.h"
#include "core/navigation/page_catalogue.h"

#include <QTimer>

namespace {
const QUrl kPlaceholder(QStringLiteral("qrc:/Vyr/modules_desk/desk_dashboard/views/DeskPagePlaceholder.qml"));
}  // namespace

DeskDashboardController::DeskDashboardController(const AppContext &app, QObject *parent)
    : Navigator(parent), m_app(app.withNavigator(this))
{
    connect(this, &DeskDashboardController::currentTabChanged, this, &DeskDashboardController::navChanged);
    connect(this, &DeskDashboardController::pagesChanged, this, &DeskDashboardController::navChanged);
    connect(this, &DeskDashboardController::pagesChanged, this, &DeskDashboardController::pageTitleChanged);
}

DeskDashboardController::~DeskDashboardController() = default;

QUrl DeskDashboardController::placeholderView() { return kPlaceholder; }

void DeskDashboardController::onInit()
{
    // The tabs' controllers live as long as the dashboard's route; a lookup
    // by class (tests, automation) creates them as the dashboard would.
    ControllerRegistry &registry = ControllerRegistry::instance();
    for (const PageSpec *tab : PageCatalogue::instance().tabs()) {
        const QString id = tab->id;
        registry.addFactory(
            *tab->type,
            [this, id]() -> Controller * {
                Controller *c = PageCatalogue::instance().find(id)->create(PageRequest{m_app, {}, this});
                m_tabs.insert(id, c);
                return c;
            },
            m_route);
    }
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
    if (ConfigController *config = m_app.config()) {
        m_connections << connect(config, &ConfigController::badgesChanged, this,
                                 &DeskDashboardController::configValuesChanged);
        m_connections << connect(config, &ConfigController::configInfoChanged, this,
                                 &DeskDashboardController::configValuesChanged);
    }
    emit configValuesChanged();
}

bool DeskDashboardController::noticeBadge() const { return m_app.config() && m_app.config()->showNoticeBadge(); }
bool DeskDashboardController::feedbackBadge() const { return m_app.config() && m_app.config()->showFeedbackBadge(); }
bool DeskDashboardController::versionBadge() const { return m_app.config() && m_app.config()->showVersionBadge(); }
bool DeskDashboardController::websiteNavVisible() const
{
    return m_app.config() && !m_app.config()->websiteNavUrl().isEmpty();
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

const PageSpec *DeskDashboardController::currentTabSpec() const
{
    const QList<const PageSpec *> tabs = PageCatalogue::instance().tabs();
    return m_currentTab >= 0 && m_currentTab < tabs.size() ? tabs[m_currentTab] : nullptr;
}

Controller *DeskDashboardController::tabController(const PageSpec &tab) const
{
    if (Controller *c = m_tabs.value(tab.id))
        return c;
    auto *self = const_cast<DeskDashboardController *>(this);
    Controller *c = tab.create(PageRequest{m_app, {}, self});
    m_tabs.insert(tab.id, c);
    ControllerRegistry::instance().put(*tab.type, c, false, m_route);
    return c;
}

QUrl DeskDashboardController::tabView() const
{
    const PageSpec *tab = currentTabSpec();
    return tab ? tab->view : QUrl();
}

QString DeskDashboardController::tabTitle() const
{
    const PageSpec *tab = currentTabSpec();
    return tab ? tab->title : QString();
}

QVariantMap DeskDashboardController::tabProperties() const
{
    const PageSpec *tab = currentTabSpec();
    if (!tab)
        return {};
    return {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(tabController(*tab))}};
}

void DeskDashboardController::setTab(int tab)
{
    if (m_currentTab != tab) {
        m_currentTab = tab;
        emit currentTabChanged();
    }
    clearPages();
    // A tab shown refreshes what it shows.
    if (const PageSpec *spec = currentTabSpec())
        tabController(*spec)->refresh();
}

void DeskDashboardController::showTab(const QString &id)
{
    const QList<const PageSpec *> tabs = PageCatalogue::instance().tabs();
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabs[i]->id == id) {
            setTab(int(i));
            return;
        }
    }
    debugPrint(QStringLiteral("DeskDashboard: unknown tab %1").arg(id));
}

void DeskDashboardController::pushPage(const QString &title, const QUrl &view, std::function<void()> init,
                                       std::function<void()> dispose, Controller *controller)
{
    if (init)
        init();
    m_pages.append(PageEntry{title, view, controller, std::move(dispose)});
    emit pagesChanged();
}

bool DeskDashboardController::pushOwnedPage(const QString &title, const QUrl &view, Controller *controller)
{
    const QMetaObject *type = controller->metaObject();
    ControllerRegistry &registry = ControllerRegistry::instance();
    if (registry.isRegistered(*type)) {
        // Already open: brought to the front, with its state.
        delete controller;
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            if (m_pages[i].controller && m_pages[i].controller->metaObject() == type) {
                raisePage(i);
                return false;
            }
        }
        debugPrint(QStringLiteral("DeskDashboard: page %1 is already open").arg(title));
        return false;
    }
    const QString route = m_route;
    pushPage(
        title, view, [controller, type, route] { ControllerRegistry::instance().put(*type, controller, false, route); },
        [type] { ControllerRegistry::instance().remove(*type, true); }, controller);
    return true;
}

bool DeskDashboardController::openPage(const QString &id, const QVariantMap &args, Controller *opener)
{
    const PageSpec *spec = PageCatalogue::instance().find(id);
    if (!spec || spec->kind != PageSpec::Page) {
        debugPrint(QStringLiteral("DeskDashboard: unknown page %1").arg(id));
        return false;
    }
    if (spec->usesOpener) {
        if (!opener)
            return false;
        pushPage(spec->title, spec->view, {}, {}, opener);
        return true;
    }
    return pushOwnedPage(spec->title, spec->view, spec->create(PageRequest{m_app, args, opener}));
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

void DeskDashboardController::closePage(const Controller *page)
{
    if (!m_pages.isEmpty() && m_pages.last().controller == page)
        goBack();
}

void DeskDashboardController::setPageTitle(const Controller *page, const QString &title)
{
    if (m_pages.isEmpty() || m_pages.last().controller != page || m_pages.last().title == title)
        return;
    m_pages.last().title = title;
    emit pageTitleChanged();
}

void DeskDashboardController::clearPages()
{
    if (m_pages.isEmpty())
        return;
    const QList<PageEntry> pages = m_pages;
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        if (pages[i].dispose)
            pages[i].dispose();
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

void DeskDashboardController::openFaq()
{
    const QString url = m_app.config() ? m_app.config()->faqUrl() : QString();
    if (!url.isEmpty()) {
        AppUtils::launchMyUrl(url);
        return;
    }
    openPage(QStringLiteral("faq"));
}

void DeskDashboardController::openWebsiteNav()
{
    const QString url = m_app.config() ? m_app.config()->websiteNavUrl() : QString();
    if (!url.isEmpty())
        AppUtils::launchMyUrl(url);
}

void DeskDashboardController::signOut() { GlobalController::logout(); }

void DeskDashboardController::onWindowFocus()
{
    if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->update());
    if (UserController *users = m_app.users()) {
        async::detach(users->requestUserInfo());
        async::detach(users->requestFeedbackLast());
    }
    if (m_app.config())
        m_app.config()->load();
    for (const PageSpec *tab : PageCatalogue::instance().tabs()) {
        if (tab->refreshOnFocus)
            tabController(*tab)->refresh();
    }
    async::detach(RouteUtils::update());
    async::detach(ShowUtils::showActivityImageDialog());
}

void registerDeskDashboardPages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Route, AppPages::kDashboard, QStringLiteral("首页"),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_dashboard/views/DeskDashboardView.qml")),
                           &DeskDashboardController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * {
                               auto *c = new DeskDashboardController(r.app);
                               c->setRoute(AppPages::kDashboard);
                               return c;
                           },
                           false, 0, false, true});
}
