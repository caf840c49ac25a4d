#pragma once

#include "controller.h"

#include <QString>
#include <QVariantMap>

// What a screen may ask of the frame that shows it, by the ids screens
// register with the page catalogue: open a page, show a tab, and close or
// rename its own page. Screens never include the frame itself.
class Navigator : public Controller {
    Q_OBJECT
public:
    using Controller::Controller;

    // Opens the page registered as `id` with `args`; one already open comes
    // to the front instead. `opener` is the controller asking (a page that
    // draws with its opener's controller receives it). False when refused.
    virtual bool openPage(const QString &id, const QVariantMap &args = {}, Controller *opener = nullptr) = 0;
    // Shows the tab registered as `id`; pushed pages close.
    virtual void showTab(const QString &id) = 0;
    // Closes the page of `page` when it is the top page.
    virtual void closePage(const Controller *page) = 0;
    // Renames the page of `page` when it is the top page.
    virtual void setPageTitle(const Controller *page, const QString &title) = 0;
    // Builds the current route anew, on its tab `tab` (the texts its screens
    // computed after a change of language); pushed pages close.
    virtual void rebuild(const QString &tab) = 0;
};

// A route's controller that shows tabs (the dashboard): the navigator hands
// it the tabs screens ask for.
class TabHost {
public:
    virtual ~TabHost() = default;
    // False for an id it has no tab for.
    virtual bool showTab(const QString &id) = 0;
};
