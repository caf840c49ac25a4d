#pragma once

#include <QString>

class DeskDashboardBinding {
public:
    // Registers the dashboard's controllers for the route, in their fixed order.
    static void dependencies(const QString &route);
};
