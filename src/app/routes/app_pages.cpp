#include "app_pages.h"

#include "async/clock.h"
#include "core/controller/controller_registry.h"
#include "modules_desk/desk_dashboard/bindings/desk_dashboard_binding.h"
#include "modules_desk/desk_login/bindings/desk_login_binding.h"
#include "platform/debug_print.h"

#include <QJSEngine>

const QList<AppPage> &AppPages::routes()
{
    static const QList<AppPage> pages{
        {kLogin, QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_login/views/DeskLoginView.qml")),
         &DeskLoginBinding::dependencies, &DeskLoginBinding::controller},
        {kDashboard, QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_dashboard/views/DeskDashboardView.qml")),
         &DeskDashboardBinding::dependencies, &DeskDashboardBinding::controller},
    };
    return pages;
}

const AppPage *AppPages::find(const QString &name)
{
    for (const AppPage &p : routes()) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

Router &Router::instance()
{
    static Router router;
    return router;
}

Router *Router::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

int Router::fadeMs() const { return Clock::scaledMs(Durations::pageFade); }

// Without a route host to say a page is gone (or should it never say so),
// a leaving route's controllers go after this long.
int Router::leavingLimitMs() { return int(Durations::pageFade.count()) * 10; }

bool Router::push(const QString &name)
{
    const AppPage *page = AppPages::find(name);
    if (!page) {
        debugPrint(QStringLiteral("Router: unknown route %1").arg(name));
        return false;
    }
    page->binding(name);
    m_stack << name;
    emit navigate(QStringLiteral("push"), page->view, name);
    emit stackChanged();
    return true;
}

bool Router::replaceAll(const QString &name)
{
    const AppPage *page = AppPages::find(name);
    if (!page) {
        debugPrint(QStringLiteral("Router: unknown route %1").arg(name));
        return false;
    }
    const QStringList leaving = std::exchange(m_stack, {});
    // Controllers of the leaving routes go first (deleted once the page has
    // faded out and gone), so the new route's binding
    // registers fresh ones even when the name is the same.
    for (const QString &r : leaving)
        ControllerRegistry::instance().removeRoute(r, leavingLimitMs());
    page->binding(name);
    m_stack << name;
    emit navigate(QStringLiteral("replaceAll"), page->view, name);
    emit stackChanged();
    return true;
}

bool Router::back()
{
    if (m_stack.size() < 2)
        return false;
    const QString leaving = m_stack.takeLast();
    ControllerRegistry::instance().removeRoute(leaving, leavingLimitMs());
    emit navigate(QStringLiteral("pop"), QUrl(), m_stack.last());
    emit stackChanged();
    return true;
}

void Router::pageGone(const QString &route) { ControllerRegistry::instance().releaseRoute(route); }

QObject *Router::controllerOf(const QString &route) const
{
    const AppPage *page = AppPages::find(route);
    return page && page->controller ? page->controller() : nullptr;
}

void Router::resetForTests() { m_stack.clear(); }
