#pragma once

#include <QString>

class QObject;

class DeskLoginBinding {
public:
    // Registers DeskLoginController lazily for the route.
    static void dependencies(const QString &route);
    // The controller handed to the route's view.
    static QObject *controller();
};
