#pragma once

#include "core/controller/app_context.h"
#include "core/controller/navigator.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;
class Session;

// One entry of the navigation stack: a top-level route (the root) or a page
// pushed over it, with the view that draws it and the controller handed to
// that view.
struct PageEntry {
    int serial = 0;
    QString id;
    QString title;
    QUrl view;
    QPointer<Controller> controller;
    // The controller is the entry's: closed and deleted when its page goes.
    // A page that draws with its opener's controller does not own it.
    bool owned = true;
};

// The app's one navigator: a stack of entries, each owning its controller,
// whose root is a top-level route (sign-in or the dashboard) and whose other
// entries are pages shown over the dashboard's tabs. It also holds the
// account's session, which the signed-in routes' controllers receive.
class AppNavigator : public Navigator {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY rootChanged)
    Q_PROPERTY(int fadeMs READ fadeMs CONSTANT)
public:
    static AppNavigator &instance();
    static AppNavigator *create(QQmlEngine *, QJSEngine *);

    // The account's session; null before the first route and during a
    // sign-out's last step.
    Session *session() const { return m_session; }
    // The session, made when there is none.
    Session *ensureSession();
    // What a new controller receives: the session (made when missing) and
    // this navigator.
    AppContext context();

    // Sign-out brackets: false from beginSignOut when one already runs;
    // endSignOut destroys the session and everything of the account with it.
    bool beginSignOut();
    void endSignOut();
    bool signingOut() const { return m_signingOut; }

    QString currentRoute() const { return m_root ? m_root->id : QString(); }
    const std::optional<PageEntry> &root() const { return m_root; }
    // Clears the stack and opens the route `name` as its root.
    Q_INVOKABLE bool replaceRoot(const QString &name);

    // The pages over the root, bottom first.
    const QList<PageEntry> &pages() const { return m_pages; }
    // Pushes a page. An owned controller is started now and closed and
    // deleted when the page goes; while a page of its class is open, the
    // push is refused (false), the new controller deleted and the open page
    // brought to the front with its state.
    bool pushPage(const QString &id, const QString &title, const QUrl &view, Controller *controller, bool owned = true);
    // Closes the top page.
    Q_INVOKABLE void back();
    void clearPages();
    // Moves the page at `index` to the top (nothing when it is there).
    void raisePage(qsizetype index);

    // Navigator
    bool openPage(const QString &id, const QVariantMap &args = {}, Controller *opener = nullptr) override;
    void showTab(const QString &id) override;
    void closePage(const Controller *page) override;
    void setPageTitle(const Controller *page, const QString &title) override;
    void rebuild(const QString &tab) override;

    // A controller of class T now open: the session's, the root's or one of
    // its parts (the dashboard's tabs), or a page's.
    template<typename T>
    T *find() const
    {
        return static_cast<T *>(findType(T::staticMetaObject));
    }
    Controller *findType(const QMetaObject &type) const;

    // The route host has destroyed the page of a leaving root: its
    // controller goes now (never before, so the page never sees it vanish).
    Q_INVOKABLE void pageGone(int serial);
    int fadeMs() const;
    // Without a route host to say a page is gone, a leaving root's
    // controller goes after this long.
    static int leavingLimitMs();

    // Tests only: drops the stack and the session without navigating.
    void resetForTests();

signals:
    void rootChanged();
    void pagesChanged();
    void pageTitleChanged();
    // For the route host: "replaceRoot", with the route's view, its
    // controller and the serial to report with pageGone.
    void navigate(const QString &op, const QUrl &view, const QString &route, QObject *controller, int serial);
    // A root page that was left is gone, with its controller.
    void leftPageGone();

private:
    AppNavigator() = default;
    // Closes and deletes an owned controller, now or once its page is gone.
    void dispose(const PageEntry &entry, bool afterPage);
    // Closes the session and deletes it on the next turn of the loop.
    void dropSession();

    std::optional<PageEntry> m_root;
    QList<PageEntry> m_pages;
    QHash<int, QPointer<Controller>> m_leaving;
    QPointer<Session> m_session;
    bool m_signingOut = false;
    int m_nextSerial = 0;
};
