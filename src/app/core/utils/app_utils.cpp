#include "app_utils.h"

#include "overlay_services.h"

void AppUtils::showToasts(const QString &text) { ToastService::instance().show(text); }
