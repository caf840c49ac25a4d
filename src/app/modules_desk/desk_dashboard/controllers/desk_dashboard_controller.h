#pragma once

#include "core/controller/controller.h"
#include "core/controller/controller_registry.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ConfigController;

// One page pushed on the dashboard: its title, the view that draws it and
// the controller handed to that view (none for a plain page).
struct PageEntry {
    QString title;
    QUrl view;
    QPointer<Controller> controller;
    std::function<void()> dispose;
};

// The dashboard frame: the selected tab, the page stack over it, the top
// bar's buttons and badges, and the refresh when the window gains focus.
class DeskDashboardController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by DeskDashboardBinding")
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pagesChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageTitleChanged)
    Q_PROPERTY(QUrl pageView READ pageView NOTIFY pagesChanged)
    Q_PROPERTY(QObject *pageController READ pageController NOTIFY pagesChanged)
    Q_PROPERTY(QVariantMap pageProperties READ pageProperties NOTIFY pagesChanged)
    Q_PROPERTY(QUrl tabView READ tabView NOTIFY currentTabChanged)
    Q_PROPERTY(QVariantMap tabProperties READ tabProperties NOTIFY currentTabChanged)
    Q_PROPERTY(QString tabTitle READ tabTitle NOTIFY currentTabChanged)
    Q_PROPERTY(int selectedNav READ selectedNav NOTIFY navChanged)
    Q_PROPERTY(bool signOutVisible READ signOutVisible NOTIFY currentTabChanged)
    Q_PROPERTY(bool noticeBadge READ noticeBadge NOTIFY configValuesChanged)
    Q_PROPERTY(bool feedbackBadge READ feedbackBadge NOTIFY configValuesChanged)
    Q_PROPERTY(bool versionBadge READ versionBadge NOTIFY configValuesChanged)
    Q_PROPERTY(bool websiteNavVisible READ websiteNavVisible NOTIFY configValuesChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
public:
    enum Tab { Home = 0, Membership = 1, Account = 2 };
    Q_ENUM(Tab)

    explicit DeskDashboardController(QObject *parent = nullptr);
    ~DeskDashboardController() override;

    void onInit() override;
    void onClose() override;

    int currentTab() const { return m_currentTab; }
    const QList<PageEntry> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    QString pageTitle() const { return m_pages.isEmpty() ? QString() : m_pages.last().title; }
    QUrl pageView() const { return m_pages.isEmpty() ? QUrl() : m_pages.last().view; }
    QObject *pageController() const { return m_pages.isEmpty() ? nullptr : m_pages.last().controller.data(); }
    // The initial properties of the top page's view: its controller, or
    // its title for a plain page.
    QVariantMap pageProperties() const;
    QUrl tabView() const;
    QVariantMap tabProperties() const;
    QString tabTitle() const;
    // The highlighted navigation item: none (-1) while a page is pushed.
    int selectedNav() const { return m_pages.isEmpty() ? m_currentTab : -1; }
    bool signOutVisible() const { return m_currentTab == Account; }
    bool noticeBadge() const;
    bool feedbackBadge() const;
    bool versionBadge() const;
    bool websiteNavVisible() const;
    QString versionLabel() const;

    Q_INVOKABLE void setTab(int tab);
    void pushPage(const QString &title, const QUrl &view, std::function<void()> init = {},
                  std::function<void()> dispose = {}, Controller *controller = nullptr);
    Q_INVOKABLE void goBack();
    // Renames the top page without building it again.
    void setTopTitle(const QString &title);
    void _clearAllPages();

    // Pushes a page with its own controller of type C, registered with the
    // page and removed when the page leaves. While a C is registered, a
    // second push is refused.
    template<typename C>
    bool _pushCtrl(const QString &title, const QUrl &view, C *controller)
    {
        ControllerRegistry &registry = ControllerRegistry::instance();
        if (registry.isRegistered<C>()) {
            // Already open: brought to the front, with its state.
            delete controller;
            for (qsizetype i = 0; i < m_pages.size(); ++i) {
                if (qobject_cast<C *>(m_pages[i].controller.data())) {
                    raisePage(i);
                    return false;
                }
            }
            refusePush(title);
            return false;
        }
        const QString route = m_route;
        pushPage(
            title, view, [controller, route] { ControllerRegistry::instance().put<C>(controller, false, route); },
            [] { ControllerRegistry::instance().remove<C>(true); }, controller);
        return true;
    }

    // Moves the page at `index` to the top of the stack (nothing when it is there).
    void raisePage(qsizetype index);

    // The top bar's buttons.
    Q_INVOKABLE void openNotices();
    Q_INVOKABLE void openFaq();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void openWebsiteNav();
    // The store's history pages.
    Q_INVOKABLE void openOrders();
    Q_INVOKABLE void openCoupons();
    Q_INVOKABLE void openFindUs();
    // The account tab's sign-out.
    Q_INVOKABLE void signOut();

    void onWindowFocus();
    // Reads a value of the registered ConfigController; false without one.
    bool _configVal(const std::function<bool(const ConfigController &)> &reader) const;
    // The route the dashboard's page controllers go with.
    void setRoute(const QString &route) { m_route = route; }

    static QUrl placeholderView();

signals:
    void currentTabChanged();
    void pagesChanged();
    void pageTitleChanged();
    void configValuesChanged();
    void navChanged();

private:
    void refusePush(const QString &title);
    void watchConfig();

    int m_currentTab = Home;
    QList<PageEntry> m_pages;
    QString m_route;
    QPointer<ConfigController> m_config;
    QList<QMetaObject::Connection> m_connections;
};
