/*
 * Ties DeskLoginController to a route through the shared registry: dependencies() registers a
 * factory under the route, and controller() looks the controller up by type.
 */
#include "desk_login_binding.h"

#include "core/controller/controller_registry.h"
#include "modules_desk/desk_login/controllers/desk_login_controller.h"

void DeskLoginBinding::dependencies(const QString &route)
{
    ControllerRegistry::instance().addFactory<DeskLoginController>([] { return new DeskLoginController; }, route);
}

QObject *DeskLoginBinding::controller() { return ControllerRegistry::instance().find<DeskLoginController>(); }
