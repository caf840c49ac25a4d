#pragma once

#include "core/controller/app_context.h"
#include "core/controller/navigator.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppNavigator;
struct PageSpec;

// The dashboard frame: the selected tab, the navigator's pages over it, the
// top bar's buttons and badges, and the refresh when the window gains focus.
// Tabs come from the page catalogue, by id; their controllers are the
// dashboard's (closed and deleted with it).
class DeskDashboardController : public Controller, public TabHost {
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

    explicit DeskDashboardController(AppContext app = {}, QObject *parent = nullptr);
    ~DeskDashboardController() override;

    void onInit() override;
    void onClose() override;

    int currentTab() const { return m_currentTab; }
    int pageCount() const;
    QString pageTitle() const;
    QUrl pageView() const;
    QObject *pageController() const;
    // The initial properties of the top page's view: its controller, or
    // its title for a plain page.
    QVariantMap pageProperties() const;
    QUrl tabView() const;
    QVariantMap tabProperties() const;
    QString tabTitle() const;
    // The highlighted navigation item: none (-1) while a page is pushed.
    int selectedNav() const { return pageCount() == 0 ? m_currentTab : -1; }
    bool signOutVisible() const { return m_currentTab == Account; }
    bool noticeBadge() const;
    bool feedbackBadge() const;
    bool versionBadge() const;
    bool websiteNavVisible() const;
    QString versionLabel() const;

    Q_INVOKABLE void setTab(int tab);
    // Closes the top page.
    Q_INVOKABLE void goBack();
    // The top bar's pages (notices, feedback).
    Q_INVOKABLE bool openPage(const QString &id);
    // TabHost: the tab registered as `id`; pushed pages close.
    bool showTab(const QString &id) override;

    // The top bar's buttons that are more than a page: the FAQ opens the
    // configured address when there is one, the website navigation only that.
    Q_INVOKABLE void openFaq();
    Q_INVOKABLE void openWebsiteNav();
    // The account tab's sign-out.
    Q_INVOKABLE void signOut();

    void onWindowFocus();

    static QUrl placeholderView();

signals:
    void currentTabChanged();
    void pagesChanged();
    void pageTitleChanged();
    void configValuesChanged();
    void navChanged();

private:
    // The tab's controller, created (the dashboard's) on first use.
    Controller *tabController(const PageSpec &tab) const;
    AppNavigator *navigator() const;
    const PageSpec *currentTabSpec() const;
    void watchConfig();

    AppContext m_app;
    int m_currentTab = Home;
    mutable QHash<QString, QPointer<Controller>> m_tabs;
    QList<QMetaObject::Connection> m_connections;
};
