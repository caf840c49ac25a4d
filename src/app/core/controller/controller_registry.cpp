/*
 * Keeps one entry per class name, with a factory or a started controller, and ties the
 * controller's creation, closing and deletion to that entry. A lookup runs the factory and starts
 * the result; removal by key, by route or by reset takes the entry out first and then disposes of
 * the instance. A route removed with a delay also parks its controllers in a second list, so
 * releaseRoute can close them before the timer does.
 */
#include "controller_registry.h"

#include "log/debug_print.h"

#include <QJSEngine>
#include <QTimer>

ControllerRegistry &ControllerRegistry::instance()
{
    static ControllerRegistry registry;
    return registry;
}

void ControllerRegistry::putFactory(const QString &key, std::function<Controller *()> factory, const QString &route)
{
    if (m_entries.contains(key))
        return;  // an existing registration wins, as with a lazy put of a registered type
    Entry e;
    e.factory = std::move(factory);
    e.route = route;
    m_entries.insert(key, e);
}

void ControllerRegistry::putInstance(const QString &key, Controller *controller, bool permanent, const QString &route)
{
    // Forced, so a permanent holder of the key gives way too; its onClose runs before the new
    // controller's onInit.
    removeKey(key, true);
    Entry e;
    e.instance = controller;
    e.permanent = permanent;
    e.route = route;
    // Entered before start, so an onInit that looks up its own class finds this instance.
    m_entries.insert(key, e);
    start(controller);
}

void ControllerRegistry::start(Controller *controller)
{
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    controller->onInit();
    QPointer<Controller> guard(controller);
    QTimer::singleShot(0, controller, [guard]() {
        if (guard)
            guard->onReady();
    });
}

Controller *ControllerRegistry::findKey(const QString &key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    if (!it->instance) {
        if (!it->factory)
            return nullptr;
        Controller *c = it->factory();
        // Stored before start: an onInit that looks up its own class would otherwise run the
        // factory again.
        it->instance = c;
        start(c);
        // onInit may have changed the registry; look the entry up again
        it = m_entries.find(key);
        return it == m_entries.end() ? c : it->instance.data();
    }
    return it->instance;
}

bool ControllerRegistry::isRegisteredKey(const QString &key) const { return m_entries.contains(key); }

void ControllerRegistry::dispose(Controller *controller, int delayMs)
{
    if (!controller)
        return;
    auto close = [c = QPointer<Controller>(controller)]() {
        if (!c)
            return;
        c->close();
        c->deleteLater();
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, controller, close);
    else
        close();
}

bool ControllerRegistry::removeKey(const QString &key, bool force)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    if (it->permanent && !force) {
        debugPrint(QStringLiteral("ControllerRegistry: %1 is permanent, not removed").arg(key));
        return false;
    }
    Controller *c = it->instance;
    m_entries.erase(it);
    dispose(c, 0);
    return true;
}

void ControllerRegistry::removeRoute(const QString &route, int delayMs)
{
    // Gathered first and disposed of after the loop, because an onClose that changes the registry
    // would upset the iterator.
    QList<Controller *> leaving;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->permanent && it->route == route) {
            leaving << it->instance.data();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (Controller *c : leaving) {
        if (delayMs > 0 && c)
            m_leaving[route] << QPointer<Controller>(c);
        dispose(c, delayMs);
    }
}

void ControllerRegistry::releaseRoute(const QString &route)
{
    // A controller already deleted after its delay is null here and skipped; one closed here takes
    // its pending timer with it when it is deleted.
    const QList<QPointer<Controller>> leaving = m_leaving.take(route);
    for (const QPointer<Controller> &c : leaving)
        dispose(c, 0);
}

void ControllerRegistry::reset()
{
    // Emptied before disposal, so an onClose that looks here finds none of the old entries.
    const auto entries = std::exchange(m_entries, {});
    for (const Entry &e : entries)
        dispose(e.instance, 0);
}

void Controller::close()
{
    if (m_token.isCancelled())
        return;
    m_token.cancel(QStringLiteral("controller closed"));
    onClose();
}
