#include "desk_dashboard_binding.h"

#include "core/controller/controller_registry.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"

void DeskDashboardBinding::dependencies(const QString &route)
{
    ControllerRegistry::instance().lazyPut<DeskDashboardController>([] { return new DeskDashboardController; }, route);
}
