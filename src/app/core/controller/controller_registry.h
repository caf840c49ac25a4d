#pragma once

#include "controller.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The type-keyed registry of controllers. Lazy entries are created on first
// lookup; permanent ones survive route changes and are removed only by force.
// An entry registered for a route is removed when that route leaves the stack.
class ControllerRegistry : public QObject {
    Q_OBJECT
public:
    static ControllerRegistry &instance();

    template<typename T>
    static QString keyOf()
    {
        return keyOf(T::staticMetaObject);
    }
    static QString keyOf(const QMetaObject &type) { return QString::fromLatin1(type.className()); }

    // Registers a factory; the controller is created on first find.
    template<typename T>
    void addFactory(
        std::function<T *()> factory = [] { return new T; }, const QString &route = QString())
    {
        putFactory(
            keyOf<T>(), [factory]() -> Controller * { return factory(); }, route);
    }
    // Registers an existing controller (onInit runs now).
    template<typename T>
    T *put(T *controller, bool permanent = false, const QString &route = QString())
    {
        putInstance(keyOf<T>(), controller, permanent, route);
        return controller;
    }
    template<typename T>
    T *find()
    {
        return static_cast<T *>(findKey(keyOf<T>()));
    }
    template<typename T>
    bool isRegistered() const
    {
        return isRegisteredKey(keyOf<T>());
    }
    // Removes and deletes it; a permanent one only when forced. True when removed.
    template<typename T>
    bool remove(bool force = false)
    {
        return removeKey(keyOf<T>(), force);
    }

    // The same by class, for code that knows a controller's type at run time.
    void addFactory(const QMetaObject &type, std::function<Controller *()> factory, const QString &route)
    {
        putFactory(keyOf(type), std::move(factory), route);
    }
    void put(const QMetaObject &type, Controller *controller, bool permanent, const QString &route)
    {
        putInstance(keyOf(type), controller, permanent, route);
    }
    Controller *find(const QMetaObject &type) { return findKey(keyOf(type)); }
    bool isRegistered(const QMetaObject &type) const { return isRegisteredKey(keyOf(type)); }
    bool remove(const QMetaObject &type, bool force) { return removeKey(keyOf(type), force); }

    // Removes the non-permanent controllers registered for route. Their
    // onClose runs and they are deleted when the route's page is gone
    // (releaseRoute), or after `delayMs` at the latest, so a page fading out
    // can still read them; a fresh lookup meanwhile creates a new instance.
    void removeRoute(const QString &route, int delayMs = 0);
    // The leaving page of route is gone: its controllers go now.
    void releaseRoute(const QString &route);

    // Removes everything, permanent ones too (tests and shutdown).
    void reset();

private:
    struct Entry {
        std::function<Controller *()> factory;
        QPointer<Controller> instance;
        bool permanent = false;
        QString route;
    };

    ControllerRegistry() = default;
    void putFactory(const QString &key, std::function<Controller *()> factory, const QString &route);
    void putInstance(const QString &key, Controller *controller, bool permanent, const QString &route);
    Controller *findKey(const QString &key);
    bool isRegisteredKey(const QString &key) const;
    bool removeKey(const QString &key, bool force);
    void start(Controller *controller);
    static void dispose(Controller *controller, int delayMs);

    QHash<QString, Entry> m_entries;
    // Controllers of routes whose page is still fading out.
    QHash<QString, QList<QPointer<Controller>>> m_leaving;
};
