#include "desk_find_us_controller.h"

#include "async/combinators.h"
#include "brand/brand_manager.h"
#include "core/controller/config_controller.h"
#include "core/controller/controller_registry.h"
#include "core/controller/global_controller.h"
#include "core/utils/app_utils.h"

#include <QClipboard>
#include <QGuiApplication>

DeskFindUsController::DeskFindUsController(QObject *parent) : Controller(parent) {}

void DeskFindUsController::onInit()
{
    if (auto *config = ControllerRegistry::instance().find<ConfigController>())
        connect(config, &ConfigController::configInfoChanged, this, &DeskFindUsController::urlChanged);
}

QString DeskFindUsController::_url()
{
    auto *config = ControllerRegistry::instance().find<ConfigController>();
    // An empty or blank configured address falls back to the brand's.
    if (config && config->configInfo() && config->configInfo()->official_website) {
        const QString configured = config->configInfo()->official_website->trimmed();
        if (!configured.isEmpty())
            return configured;
    }
    return BrandManager::config().officialUrl;
}

void DeskFindUsController::saveQr() { async::detach(GlobalController::saveQr()); }

void DeskFindUsController::copyUrl()
{
    QGuiApplication::clipboard()->setText(_url());
    AppUtils::showToasts(QStringLiteral("地址已复制"));
}

void DeskFindUsController::openSite() { AppUtils::launchMyUrl(_url()); }
