#pragma once

#include "core/controller/app_context.h"
#include "core/navigation/app_navigator.h"

namespace testutil {
// The session open now (none is made), as a screen's factory would hand it
// over, with `navigator`.
inline AppContext currentContext(Navigator *navigator = nullptr)
{
    return AppContext(AppNavigator::instance().session(), navigator);
}
// The session, made when there is none (its user and configuration
// controllers start as at sign-in).
inline Session *session() { return AppNavigator::instance().ensureSession(); }
}  // namespace testutil
