/*
 * Holds the root route, the pages stacked over it and the account's session, and decides when
 * their controllers are started, closed and deleted. A route or page is looked up in the page
 * catalogue, its factory gets context(), and signals then tell the view side what changed. Entries
 * leave through dispose(): a page's own controller goes at once, while that of a replaced root
 * waits in m_leaving for pageGone() or a timer. A sign-out runs from beginSignOut() to
 * endSignOut(), and the session generation advances at both ends.
 */
#include "app_navigator.h"

#include "app_pages.h"
#include "async/clock.h"
#include "core/controller/global_controller.h"
#include "texts/interface_text.h"
#include "core/session/session.h"
#include "log/debug_print.h"
#include "page_catalogue.h"

#include <QJSEngine>
#include <QTimer>

namespace {
void closeAndDelete(Controller *c)
{
    // Null is normal here: pageGone() may name a serial that has already been taken, and a
    // QPointer empties itself when its controller dies.
    if (!c)
        return;
    c->close();
    // Deletion waits for the event loop, so a controller that closes its own page through
    // closePage() can still return from that call.
    c->deleteLater();
}
}  // namespace

AppNavigator &AppNavigator::instance()
{
    static auto *navigator = new AppNavigator;  // requests may still hold it at exit
    return *navigator;
}

AppNavigator *AppNavigator::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine would otherwise take ownership of what create() returns and could delete the
    // instance that C++ code still uses.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

Session *AppNavigator::ensureSession()
{
    if (m_session)
        return m_session;
    auto *session = new Session(this);
    // The data layer only reports an expired login (see AppUtils::initialize); the shell signs out.
    connect(session, &Session::expired, session,
            [](const QString &message) { GlobalController::sessionExpired(message); });
    m_session = session;
    return session;
}

AppContext AppNavigator::context() { return AppContext(ensureSession(), this); }

bool AppNavigator::beginSignOut()
{
    if (m_signingOut)
        return false;
    m_signingOut = true;
    Session::advanceGeneration();
    return true;
}

void AppNavigator::dropSession()
{
    if (Session *session = m_session.data()) {
        // Cleared before close(), so that whatever asks session() while the session shuts down
        // gets null and not a half-closed object.
        m_session.clear();
        session->close();
        session->deleteLater();
    }
}

void AppNavigator::endSignOut()
{
    dropSession();
    Session::advanceGeneration();
    m_signingOut = false;
}

int AppNavigator::fadeMs() const { return Clock::scaledMs(Durations::pageFade); }

// Ten page fades, not scaled by the clock as fadeMs() is: a fade of 200 ms would give 2000 ms.
int AppNavigator::leavingLimitMs() { return int(Durations::pageFade.count()) * 10; }

void AppNavigator::dispose(const PageEntry &entry, bool afterPage)
{
    if (!entry.owned || !entry.controller)
        return;
    QPointer<Controller> c = entry.controller;
    if (!afterPage) {
        closeAndDelete(c);
        return;
    }
    // Closed at once, so that nothing of it runs any more (a window focus
    // during the fade); deleted once its page has gone.
    c->close();
    // The controller is the timer's context object, so the timer dies with it when pageGone()
    // comes first. If the timer does fire, closeAndDelete() closes the controller again, so
    // close() must bear a second call.
    const int serial = entry.serial;
    m_leaving.insert(serial, c);
    QTimer::singleShot(leavingLimitMs(), c, [this, serial, c] {
        m_leaving.remove(serial);
        closeAndDelete(c);
    });
}

bool AppNavigator::replaceRoot(const QString &name)
{
    // Looked up before anything is torn down: an unknown name leaves the present root and pages as
    // they were.
    const PageSpec *spec = AppPages::find(name);
    if (!spec) {
        debugPrint(QStringLiteral("Navigator: unknown route %1").arg(name));
        return false;
    }
    clearPages();
    // The leaving root's controller goes once its page has faded out, so
    // the new root gets a fresh one even when the name is the same.
    if (m_root)
        dispose(*std::exchange(m_root, std::nullopt), true);
    PageEntry entry{++m_nextSerial, name, uiText(spec->title), spec->view, nullptr, true};
    Controller *controller = spec->create(PageRequest{context(), {}, nullptr});
    entry.controller = controller;
    m_root = entry;
    // Started only once m_root holds it, so that calls start() makes through the navigator already
    // find the new root.
    controller->start();
    debugPrint(QStringLiteral("Navigator: root %1").arg(name));
    emit navigate(QStringLiteral("replaceRoot"), entry.view, name, controller, entry.serial);
    emit rootChanged();
    return true;
}

void AppNavigator::pageGone(int serial)
{
    // The signal goes out even when the timer was faster and take() yields null; the timer path
    // sends none itself.
    closeAndDelete(m_leaving.take(serial));
    emit leftPageGone();
}

bool AppNavigator::pushPage(const QString &id, const QString &title, const QUrl &view, Controller *controller,
                            bool owned)
{
    if (owned && controller) {
        const QMetaObject *type = controller->metaObject();
        // Pages are compared by the exact class of their controller, and borrowed controllers
        // don't count. With A, B, C open, pushing a second A deletes the new controller unstarted
        // and leaves B, C, A.
        for (qsizetype i = 0; i < m_pages.size(); ++i) {
            if (m_pages[i].owned && m_pages[i].controller && m_pages[i].controller->metaObject() == type) {
                // Already open: brought to the front, with its state.
                delete controller;
                raisePage(i);
                return false;
            }
        }
    }
    m_pages.append(PageEntry{++m_nextSerial, id, title, view, controller, owned});
    if (owned && controller)
        controller->start();
    emit pagesChanged();
    return true;
}

void AppNavigator::back()
{
    if (m_pages.isEmpty())
        return;
    // The entry leaves the stack and the views are told before its controller closes, so
    // pagesChanged never shows a page with a closed controller.
    const PageEntry top = m_pages.takeLast();
    emit pagesChanged();
    dispose(top, false);
}

void AppNavigator::clearPages()
{
    if (m_pages.isEmpty())
        return;
    const QList<PageEntry> pages = std::exchange(m_pages, {});
    emit pagesChanged();
    // Top page first, so a controller that opened a page above it outlives that page.
    for (qsizetype i = pages.size() - 1; i >= 0; --i)
        dispose(pages[i], false);
}

void AppNavigator::raisePage(qsizetype index)
{
    if (index < 0 || index >= m_pages.size() - 1)
        return;
    m_pages.append(m_pages.takeAt(index));
    emit pagesChanged();
}

bool AppNavigator::openPage(const QString &id, const QVariantMap &args, Controller *opener)
{
    const PageSpec *spec = PageCatalogue::instance().find(id);
    if (!spec || spec->kind != PageSpec::Page) {
        debugPrint(QStringLiteral("Navigator: unknown page %1").arg(id));
        return false;
    }
    if (spec->usesOpener)
        return opener && pushPage(id, uiText(spec->title), spec->view, opener, false);
    // The factory runs before pushPage() looks for an open page of the same class, so a controller
    // may be built only to be deleted; its real work belongs in start().
    return pushPage(id, uiText(spec->title), spec->view, spec->create(PageRequest{context(), args, opener}));
}

void AppNavigator::showTab(const QString &id)
{
    auto *host = m_root ? dynamic_cast<TabHost *>(m_root->controller.data()) : nullptr;
    if (!host || !host->showTab(id))
        debugPrint(QStringLiteral("Navigator: no tab %1").arg(id));
}

void AppNavigator::rebuild(const QString &tab)
{
    if (!m_root)
        return;
    const QString route = m_root->id;  // a copy: replaceRoot lets go of the entry
    if (!replaceRoot(route))
        return;
    // Comes after replaceRoot(), because the tab has to be chosen on the new root's controller.
    if (!tab.isEmpty())
        showTab(tab);
}

void AppNavigator::closePage(const Controller *page)
{
    if (!m_pages.isEmpty() && m_pages.last().controller == page)
        back();
}

void AppNavigator::setPageTitle(const Controller *page, const QString &title)
{
    if (m_pages.isEmpty() || m_pages.last().controller != page || m_pages.last().title == title)
        return;
    m_pages.last().title = title;
    emit pageTitleChanged();
}

Controller *AppNavigator::findType(const QMetaObject &type) const
{
    const auto matches = [&type](const QObject *o) { return o && o->metaObject() == &type; };
    // The topmost page wins, then the root and its children, then the session and its children.
    // Only an exact class matches, not a subclass.
    for (qsizetype i = m_pages.size() - 1; i >= 0; --i) {
        if (matches(m_pages[i].controller))
            return m_pages[i].controller;
    }
    QList<const QObject *> owners;
    if (m_root)
        owners << m_root->controller.data();
    owners << m_session.data();
    for (const QObject *owner : owners) {
        if (!owner)
            continue;
        if (matches(owner))
            return static_cast<Controller *>(const_cast<QObject *>(owner));
        for (Controller *c : owner->findChildren<Controller *>()) {
            // A closed child may still exist until the event loop deletes it, so it is passed
            // over.
            if (matches(c) && !c->isClosed())
                return c;
        }
    }
    return nullptr;
}

void AppNavigator::resetForTests()
{
    clearPages();
    if (m_root) {
        const PageEntry root = *std::exchange(m_root, std::nullopt);
        dispose(root, false);
    }
    for (const QPointer<Controller> &c : std::exchange(m_leaving, {}))
        closeAndDelete(c);
    dropSession();
    m_signingOut = false;
}
