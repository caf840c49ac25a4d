#pragma once

#include "core/controller/app_context.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// What a page's factory receives: the app state, the arguments of the
// request to open it, and the controller that asked.
struct PageRequest {
    AppContext app;
    QVariantMap args;
    Controller *opener = nullptr;
};

// One thing a screen offers: a top-level route, a tab of the dashboard or a
// page on the dashboard's stack, with its view and how to make its controller.
struct PageSpec {
    enum Kind { Route, Tab, Page };
    Kind kind = Page;
    // A route's name ("/desk-login"), or the id screens open it by.
    QString id;
    QString title;
    QUrl view;
    // The controller's class: one page of a class is open at a time.
    const QMetaObject *type = nullptr;
    std::function<Controller *(const PageRequest &)> create;
    // The page draws with its opener's controller, which it neither
    // registers nor closes.
    bool usesOpener = false;
    // Tabs: the position in the navigation, and whether the tab's
    // controller refreshes whenever the window gains focus.
    int order = 0;
    bool refreshOnFocus = false;
};

// Every screen's routes, tabs and pages. Each screen folder registers its own
// (its screen.cmake names the function); the frame opens them by id.
class PageCatalogue {
public:
    static PageCatalogue &instance();

    void add(PageSpec spec);
    const PageSpec *find(const QString &id) const;
    // Tabs in navigation order.
    QList<const PageSpec *> tabs() const;

private:
    PageCatalogue();
    QList<PageSpec> m_specs;
};
