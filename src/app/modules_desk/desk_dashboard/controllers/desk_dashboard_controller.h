#pragma once

#include "core/controller/app_context.h"
#include "core/controller/navigator.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

struct PageSpec;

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
// Tabs and pages come from the page catalogue, by id.
class DeskDashboardController : public Navigator {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created for the dashboard route")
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
    // The navigation's tabs, in the order the catalogue's tabs are registered.
    enum Tab { Home = 0, Membership = 1, Account = 2 };
    Q_ENUM(Tab)

    explicit DeskDashboardController(const AppContext &app = {}, QObject *parent = nullptr);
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
    // Pushes a page with its own controller, registered with the page and
    // removed when the page leaves. While one of its class is registered, a
    // second push is refused (an open one comes to the front).
    bool pushOwnedPage(const QString &title, const QUrl &view, Controller *controller);
    Q_INVOKABLE void goBack();
    void clearPages();
    // Moves the page at `index` to the top of the stack (nothing when it is there).
    void raisePage(qsizetype index);

    // Navigator
    Q_INVOKABLE bool openPage(const QString &id, const QVariantMap &args = {}, Controller *opener = nullptr) override;
    void showTab(const QString &id) override;
    void closePage(const Controller *page) override;
    void setPageTitle(const Controller *page, const QString &title) override;

    // The top bar's buttons that are more than a page: the FAQ opens the
    // configured address when there is one, the website navigation only that.
    Q_INVOKABLE void openFaq();
    Q_INVOKABLE void openWebsiteNav();
    // The account tab's sign-out.
    Q_INVOKABLE void signOut();

    void onWindowFocus();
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
    // The tab's controller, created (and registered with the route) on first use.
    Controller *tabController(const PageSpec &tab) const;
    const PageSpec *currentTabSpec() const;
    void watchConfig();

    AppContext m_app;
    int m_currentTab = Home;
    QList<PageEntry> m_pages;
    QString m_route;
    mutable QHash<QString, QPointer<Controller>> m_tabs;
    QList<QMetaObject::Connection> m_connections;
};
