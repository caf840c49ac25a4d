/*
 * Registers a factory for the home controller under the given route, unless one is there, and
 * installs the hook that refreshes its route mode.
 */
#include "desk_home_binding.h"

#include "core/controller/config_controller.h"
#include "core/controller/controller_registry.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"

#include "async/combinators.h"

void DeskHomeBinding::dependencies(const QString &route)
{
    ControllerRegistry &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<DeskHomeController>())
        registry.addFactory<DeskHomeController>([] { return new DeskHomeController; }, route);
    // A configuration fetch updates the mode.
    ConfigController::refreshHomeRouteMode = [] {
        ControllerRegistry &r = ControllerRegistry::instance();
        // Tested at each call, because the static hook can outlast the controller's registration.
        if (r.isRegistered<DeskHomeController>())
            async::detach(r.find<DeskHomeController>()->refreshRouteMode());
    };
}
