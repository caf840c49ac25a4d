#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

struct PageSpec;

// The names of the top-level routes (registered by their screens with the
// page catalogue).
class AppPages {
public:
    static inline const QString kLogin = QStringLiteral("/desk-login");
    static inline const QString kDashboard = QStringLiteral("/desk-dashboard");
    // The route's entry in the page catalogue; null for an unknown name.
    static const PageSpec *find(const QString &name);
    // Registers the route's controller for that route (created on first lookup).
    static void bind(const PageSpec &route);
};

// The navigation stack of named routes. The QML route host shows what it asks
// for; controllers bound to a route are removed when the route leaves.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(QStringList stack READ stack NOTIFY stackChanged)
    Q_PROPERTY(int fadeMs READ fadeMs CONSTANT)
public:
    static Router &instance();
    static Router *create(QQmlEngine *, QJSEngine *);

    QString currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.last(); }
    QStringList stack() const { return m_stack; }
    int fadeMs() const;
    static int leavingLimitMs();

    Q_INVOKABLE bool push(const QString &name);
    // Clears the stack and opens name.
    Q_INVOKABLE bool replaceAll(const QString &name);
    Q_INVOKABLE bool back();
    // The controller the route's view is given (its required property).
    Q_INVOKABLE QObject *controllerOf(const QString &route) const;
    // The route host has destroyed a leaving page of route: its controllers
    // may go (never before, so the page never sees them vanish).
    Q_INVOKABLE void pageGone(const QString &route);

    // Tests only: drop the stack without navigating.
    void resetForTests();

signals:
    void stackChanged();
    // For the route host: "push", "replaceAll" or "pop", with the page's view.
    void navigate(const QString &op, const QUrl &view, const QString &route);

private:
    Router() = default;
    QStringList m_stack;
};
