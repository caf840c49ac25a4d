/*
 * Keeps the state of the main frame: the selected tab, the navigator's pages over it and the
 * badges from the configuration. Tab controllers are created through tabController() on first use,
 * kept by id in m_tabs and refreshed when their tab is selected. The page getters read the
 * navigator's last entry each time, and its signals are passed on so that QML reads them again.
 * onInit() starts the watches and refreshes; onClose() cuts the watches before closing the tabs,
 * and from then on no new tab controller is made.
 */
#include "desk_dashboard_controller.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/controller/global_controller.h"
#include "texts/interface_text.h"
#include "core/network/app_utils.h"
#include "core/routes/route_utils.h"
#include "core/overlays/show_utils.h"
#include "host_hub.h"
#include "log/debug_print.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "core/navigation/page_catalogue.h"

#include <QTimer>

namespace {
const QUrl kPlaceholder(QStringLiteral("qrc:/Vyr/modules_desk/desk_dashboard/views/DeskPagePlaceholder.qml"));
}  // namespace

DeskDashboardController::DeskDashboardController(AppContext app, QObject *parent)
    : Controller(parent), m_app(std::move(app))
{
    // selectedNav depends on both the tab and the page count, so either change has to raise
    // navChanged. The page title likewise follows the stack as well as its own signal.
    connect(this, &DeskDashboardController::currentTabChanged, this, &DeskDashboardController::navChanged);
    connect(this, &DeskDashboardController::pagesChanged, this, &DeskDashboardController::navChanged);
    connect(this, &DeskDashboardController::pagesChanged, this, &DeskDashboardController::pageTitleChanged);
    if (AppNavigator *nav = navigator()) {
        connect(nav, &AppNavigator::pagesChanged, this, &DeskDashboardController::pagesChanged);
        connect(nav, &AppNavigator::pageTitleChanged, this, &DeskDashboardController::pageTitleChanged);
    }
}

// Null when the context has no navigator or one of another type, so callers test the result.
AppNavigator *DeskDashboardController::navigator() const { return qobject_cast<AppNavigator *>(m_app.navigator()); }

DeskDashboardController::~DeskDashboardController() = default;

QUrl DeskDashboardController::placeholderView() { return kPlaceholder; }

void DeskDashboardController::onInit()
{
    // The window service is a shared instance, so the connection is kept for onClose() to cut
    // while this object still exists.
    m_connections << connect(&WindowService::instance(), &WindowService::focusGained, this,
                             &DeskDashboardController::onWindowFocus);
    watchConfig();
    // The tab on show from the start.
    if (const PageSpec *tab = currentTabSpec())
        tabController(*tab);
    if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->update());
    // With this object as the timer's context, the dialog does not open if the dashboard is
    // destroyed before the delay ends.
    QTimer::singleShot(Clock::scaled(Durations::activityDialogDelay), this,
                       [] { async::detach(ShowUtils::showActivityImageDialog()); });
}

// Connections go first, so a focus or configuration signal raised while the tabs close no longer
// gets here. A tab may have been deleted already, in which case its QPointer is null.
void DeskDashboardController::onClose()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    for (const QPointer<Controller> &tab : std::as_const(m_tabs)) {
        if (tab)
            tab->close();
    }
}

void DeskDashboardController::watchConfig()
{
    if (ConfigController *config = m_app.config()) {
        m_connections << connect(config, &ConfigController::badgesChanged, this,
                                 &DeskDashboardController::configValuesChanged);
        m_connections << connect(config, &ConfigController::configInfoChanged, this,
                                 &DeskDashboardController::configValuesChanged);
    }
    // Sent once without a change, so bindings read the values the configuration already holds.
    emit configValuesChanged();
}

// Without a configuration the badges are off and the website button is hidden.
bool DeskDashboardController::noticeBadge() const { return m_app.config() && m_app.config()->showNoticeBadge(); }
bool DeskDashboardController::feedbackBadge() const { return m_app.config() && m_app.config()->showFeedbackBadge(); }
bool DeskDashboardController::versionBadge() const { return m_app.config() && m_app.config()->showVersionBadge(); }
bool DeskDashboardController::websiteNavVisible() const
{
    return m_app.config() && !m_app.config()->websiteNavUrl().isEmpty();
}

QString DeskDashboardController::versionLabel() const { return PackageInfo::versionLabel(); }

// The getters below rely on this: a count above zero means there is a navigator and a last page to
// read.
int DeskDashboardController::pageCount() const { return navigator() ? int(navigator()->pages().size()) : 0; }

QString DeskDashboardController::pageTitle() const
{
    return pageCount() > 0 ? navigator()->pages().last().title : QString();
}

QUrl DeskDashboardController::pageView() const { return pageCount() > 0 ? navigator()->pages().last().view : QUrl(); }

QObject *DeskDashboardController::pageController() const
{
    return pageCount() > 0 ? navigator()->pages().last().controller.data() : nullptr;
}

QVariantMap DeskDashboardController::pageProperties() const
{
    if (pageCount() == 0)
        return {};
    const PageEntry &top = navigator()->pages().last();
    if (top.controller)
        return {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(top.controller.data())}};
    return {{QStringLiteral("title"), top.title}};
}

const PageSpec *DeskDashboardController::currentTabSpec() const
{
    const QList<const PageSpec *> tabs = PageCatalogue::instance().tabs();
    // With three tabs, an index of -1 or 3 gives null, and the tab getters then return an empty
    // URL, title or map.
    return m_currentTab >= 0 && m_currentTab < tabs.size() ? tabs[m_currentTab] : nullptr;
}

// Const because the tabProperties getter may have to create the controller; m_tabs is mutable for
// the same reason. A controller that was deleted reads as null from its QPointer and is created
// again. Existing controllers are still returned after closing, but a missing one then gives null.
Controller *DeskDashboardController::tabController(const PageSpec &tab) const
{
    if (Controller *c = m_tabs.value(tab.id))
        return c;
    if (isClosed())  // leaving: no new tab against its session
        return nullptr;
    auto *self = const_cast<DeskDashboardController *>(this);
    Controller *c = tab.create(PageRequest{m_app, {}, self});
    c->setParent(self);
    // Stored before start(), so a lookup of the same tab during the start finds this controller
    // and does not create a second one.
    m_tabs.insert(tab.id, c);
    c->start();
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
    // The title is passed through uiText on each read, not when the tab is registered.
    return tab ? uiText(tab->title) : QString();
}

QVariantMap DeskDashboardController::tabProperties() const
{
    const PageSpec *tab = currentTabSpec();
    if (!tab)
        return {};
    // Reading this property is what creates a tab's controller when the tab is first shown.
    return {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(tabController(*tab))}};
}

void DeskDashboardController::setTab(int tab)
{
    // Only the signal depends on a change. Choosing the current tab again still closes the pages
    // over it and refreshes it, which is how a click on the tab leads back from a pushed page.
    if (m_currentTab != tab) {
        m_currentTab = tab;
        emit currentTabChanged();
    }
    if (AppNavigator *nav = navigator())
        nav->clearPages();
    // A tab shown refreshes what it shows.
    if (isClosed())
        return;
    // The closed test above has to come first: tabController() may return null once the dashboard
    // is closed, and the result is used here unchecked.
    if (const PageSpec *spec = currentTabSpec())
        tabController(*spec)->refresh();
}

bool DeskDashboardController::showTab(const QString &id)
{
    const QList<const PageSpec *> tabs = PageCatalogue::instance().tabs();
    // The position in the catalogue is the tab number, as in currentTabSpec(), so the Tab enum has
    // to follow the order of registration. An unknown id leaves the tab and its pages as they
    // were.
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabs[i]->id == id) {
            setTab(int(i));
            return true;
        }
    }
    return false;
}

bool DeskDashboardController::openPage(const QString &id)
{
    Navigator *nav = m_app.navigator();
    return nav && nav->openPage(id, {}, this);
}

void DeskDashboardController::goBack()
{
    if (AppNavigator *nav = navigator())
        nav->back();
}

void DeskDashboardController::openFaq()
{
    // No configuration and an empty address are treated alike: both lead to the built-in page.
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
    if (isClosed())  // leaving: its session may be gone
        return;
    if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->update());
    if (UserController *users = m_app.users()) {
        async::detach(users->requestUserInfo());
        async::detach(users->requestFeedbackLast());
    }
    if (m_app.config())
        m_app.config()->load();
    // tabController() creates what is missing, so a tab marked refreshOnFocus gets its controller
    // here even if the user has not opened it yet.
    for (const PageSpec *tab : PageCatalogue::instance().tabs()) {
        if (tab->refreshOnFocus)
            tabController(*tab)->refresh();
    }
    async::detach(RouteUtils::update());
    async::detach(ShowUtils::showActivityImageDialog());
}

void registerDeskDashboardPages(PageCatalogue &catalogue)
{
    // The factory gives the controller no parent; for tabs, tabController() sets it afterwards.
    catalogue.add(PageSpec{PageSpec::Route, AppPages::kDashboard, QString::fromUtf8(QT_TR_NOOP("首页")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_dashboard/views/DeskDashboardView.qml")),
                           &DeskDashboardController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskDashboardController(r.app); }});
}
