#pragma once

#include <QString>

class DeskLoginBinding {
public:
    // Registers DeskLoginController lazily for the route.
    static void dependencies(const QString &route);
};
