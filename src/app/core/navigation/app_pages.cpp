#include "app_pages.h"

#include "async/clock.h"
#include "core/controller/controller_registry.h"
#include "page_catalogue.h"
#include "log/debug_print.h"

#include <QJSEngine>

const PageSpec *AppPages::find(const QString &name)
{
    const PageSpec *spec = PageCatalogue::instance().find(name);
    return spec && spec->kind == PageSpec::Route ? spec : nullptr;
}

void AppPages::bind(const PageSpec &route)
{
    if (route.signedIn)
        PageCatalogue::appContext();
    const QString name = route.id;
    ControllerRegistry::instance().addFactory(
        *route.type,
        [name] {
            const PageSpec *spec = AppPages::find(name);
            return spec->create(PageRequest{PageCatalogue::appContext(), {}, nullptr});
        },
        name);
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
    const PageSpec *page = AppPages::find(name);
    if (!page) {
        debugPrint(QStringLiteral("Router: unknown route %1").arg(name));
        return false;
    }
    AppPages::bind(*page);
    m_stack << name;
    emit navigate(QStringLiteral("push"), page->view, name);
    emit stackChanged();
    return true;
}

bool Router::replaceAll(const QString &name)
{
    const PageSpec *page = AppPages::find(name);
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
    AppPages::bind(*page);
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
    const PageSpec *page = AppPages::find(route);
    return page ? ControllerRegistry::instance().find(*page->type) : nullptr;
}

void Router::resetForTests() { m_stack.clear(); }
