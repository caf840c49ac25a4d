#pragma once

#include <QString>

class QObject;

class DeskDashboardBinding {
public:
    // Registers DeskDashboardController lazily for the route, and the
    // app-state controllers as permanent when they are missing.
    static void dependencies(const QString &route);
    // The controller handed to the route's view.
    static QObject *controller();
};
