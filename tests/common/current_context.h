#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller_registry.h"

namespace testutil {
// The app state registered now (nothing is created), as a screen's factory
// would hand it over.
inline AppContext currentContext(Navigator *navigator = nullptr)
{
    ControllerRegistry &r = ControllerRegistry::instance();
    return AppContext{r.isRegistered<UserController>() ? r.find<UserController>() : nullptr,
                      r.isRegistered<ConfigController>() ? r.find<ConfigController>() : nullptr, navigator};
}
}  // namespace testutil
