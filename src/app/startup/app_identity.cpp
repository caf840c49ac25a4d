#include "app_identity.h"

#include "brand/brand_manager.h"

#include <QCoreApplication>

void AppIdentity::apply()
{
    QCoreApplication::setOrganizationName(BrandManager::config().brandId);
    QCoreApplication::setApplicationName(QStringLiteral("vyr_desktop"));
    QCoreApplication::setApplicationVersion(BrandManager::settings().versionName);
    // The Basic controls style, chosen the way QQuickStyle does it, so the
    // controls library loads only with the first view that uses a control.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
}
