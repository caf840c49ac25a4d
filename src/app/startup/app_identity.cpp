#include "app_identity.h"

#include "brand/brand_manager.h"

#include <QCoreApplication>
#include <QQuickStyle>

void AppIdentity::apply()
{
    QCoreApplication::setOrganizationName(BrandManager::config().brandId);
    QCoreApplication::setApplicationName(QStringLiteral("vyr_desktop"));
    QCoreApplication::setApplicationVersion(BrandManager::settings().versionName);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}
