#pragma once

#include "core/controller/controller.h"
#include "core/navigation/app_navigator.h"

#include <QHash>
#include <QPointer>
#include <QString>

namespace testutil {
// Controllers a test starts by hand, one of a class at a time, as their
// owner (the navigator or a tab host) would: started when put, closed and
// deleted when removed or reset. A class not held here is looked up among
// what the navigator has open (its session, root, tabs and pages).
class StartedControllers {
public:
    static StartedControllers &instance()
    {
        static StartedControllers held;
        return held;
    }

    template<typename T>
    T *put(T *controller)
    {
        remove<T>();
        m_held.insert(key<T>(), controller);
        controller->start();
        return controller;
    }
    template<typename T>
    T *find() const
    {
        if (Controller *c = m_held.value(key<T>()))
            return static_cast<T *>(c);
        return AppNavigator::instance().find<T>();
    }
    template<typename T>
    bool isRegistered() const
    {
        return find<T>() != nullptr;
    }
    template<typename T>
    bool remove()
    {
        const QPointer<Controller> c = m_held.take(key<T>());
        if (!c)
            return false;
        c->close();
        c->deleteLater();
        return true;
    }
    // Everything held, and the navigator's stack and session.
    void reset()
    {
        for (const QPointer<Controller> &c : std::exchange(m_held, {})) {
            if (c) {
                c->close();
                c->deleteLater();
            }
        }
        AppNavigator::instance().resetForTests();
    }

private:
    template<typename T>
    static QString key()
    {
        return QString::fromLatin1(T::staticMetaObject.className());
    }
    QHash<QString, QPointer<Controller>> m_held;
};
}  // namespace testutil
