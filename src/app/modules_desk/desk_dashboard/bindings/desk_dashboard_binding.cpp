/*
 * Registers the controllers the dashboard needs under its route and looks up the dashboard
 * controller for the view; the factories build their objects only when asked for one.
 */
#include "desk_dashboard_binding.h"

#include "core/controller/config_controller.h"
#include "core/controller/controller_registry.h"
#include "core/controller/user_controller.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"
#include "modules_desk/desk_home/bindings/desk_home_binding.h"
#include "modules_desk/desk_my/controllers/desk_my_controller.h"
#include "modules_desk/desk_vip/controllers/desk_vip_controller.h"

void DeskDashboardBinding::dependencies(const QString &route)
{
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.addFactory<DeskDashboardController>(
        [route] {
            auto *c = new DeskDashboardController;
            // Set before the controller is handed out, because its tab and page controllers are
            // registered under this route.
            c->setRoute(route);
            return c;
        },
        route);
    // The membership screen's state lives as long as the dashboard.
    registry.addFactory<DeskVipController>([] { return new DeskVipController; }, route);
    registry.addFactory<DeskMyController>([] { return new DeskMyController; }, route);
    DeskHomeBinding::dependencies(route);
    // Permanent controllers outlive the route, so a second opening of the dashboard finds them
    // here and keeps their state.
    if (!registry.isRegistered<UserController>())
        registry.put(new UserController, true);
    if (!registry.isRegistered<ConfigController>())
        registry.put(new ConfigController, true);
}

QObject *DeskDashboardBinding::controller() { return ControllerRegistry::instance().find<DeskDashboardController>(); }
