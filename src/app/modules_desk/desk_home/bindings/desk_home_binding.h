#pragma once

#include <QString>

// Registers the home screen's controller for the dashboard's route, so each
// signed-in account gets a fresh one (the connection is the app's
// TunnelSession and outlives it).
class DeskHomeBinding {
public:
    static void dependencies(const QString &route);
};
