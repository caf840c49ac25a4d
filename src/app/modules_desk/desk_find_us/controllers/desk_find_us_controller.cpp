/*
 * Gives the website page its address and the actions that copy it, open it or save the QR code
 * through GlobalController. url() works the address out on each read, from the configuration first
 * and the brand second. Nothing is cached, so a new configuration needs no more than urlChanged to
 * reach the view.
 */
#include "desk_find_us_controller.h"

#include "texts/interface_text.h"
#include "core/navigation/page_catalogue.h"

#include "async/combinators.h"
#include "brand/brand_manager.h"
#include "core/controller/config_controller.h"
#include "core/controller/global_controller.h"
#include "core/network/app_utils.h"

#include <QClipboard>
#include <QGuiApplication>

DeskFindUsController::DeskFindUsController(AppContext app, QObject *parent) : Controller(parent), m_app(std::move(app))
{}

void DeskFindUsController::onInit()
{
    // Without a configuration controller there is nothing to follow, and the brand's address
    // stands.
    if (ConfigController *config = m_app.config())
        connect(config, &ConfigController::configInfoChanged, this, &DeskFindUsController::urlChanged);
}

QString DeskFindUsController::url() const
{
    const ConfigController *config = m_app.config();
    // An empty or blank configured address falls back to the brand's.
    if (config && config->configInfo() && config->configInfo()->official_website) {
        // Trimmed before the test, so blanks alone count as empty and a padded address is returned
        // without its spaces.
        QString configured = config->configInfo()->official_website->trimmed();
        if (!configured.isEmpty())
            return configured;
    }
    return BrandManager::config().officialUrl;
}

void DeskFindUsController::saveQr() { async::detach(GlobalController::saveQr()); }

void DeskFindUsController::copyUrl()
{
    QGuiApplication::clipboard()->setText(url());
    AppUtils::showToasts(uiText("地址已复制"));
}

void DeskFindUsController::openSite() { AppUtils::launchMyUrl(url()); }

void registerDeskFindUsPages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Page, QStringLiteral("find_us"), QString::fromUtf8(QT_TR_NOOP("官网/防丢失")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_find_us/views/DeskFindUsView.qml")),
                           &DeskFindUsController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskFindUsController(r.app); }});
}
