#include "desk_home_binding.h"

#include "core/controller/config_controller.h"
#include "core/controller/controller_registry.h"
#include "core/controller/global_controller.h"
#include "modules_desk/desk_home/controllers/desk_home_controller.h"

#include "async/combinators.h"

void DeskHomeBinding::dependencies()
{
    ControllerRegistry &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<DeskHomeController>())
        registry.lazyPut<DeskHomeController>();
    // Sign-out and exit disconnect first; a configuration fetch updates the mode.
    GlobalController::disconnectIfConnected = &DeskHomeController::disconnectIfConnected;
    ConfigController::refreshHomeRouteMode = [] {
        ControllerRegistry &r = ControllerRegistry::instance();
        if (r.isRegistered<DeskHomeController>())
            async::detach(r.find<DeskHomeController>()->refreshRouteMode());
    };
}
