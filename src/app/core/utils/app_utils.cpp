/*
 * Fetches the host configuration text through the tunnel callback and falls back to the stored
 * copy. Both texts must parse as JSON: a fresh one is stored only after that check, and a stored
 * one that fails it is cleared. A missing callback, an empty answer, invalid JSON and an exception
 * all end in the same cached path, so the caller gets text that parsed or nullopt.
 */
#include "app_utils.h"

#include "brand/brand_manager.h"
#include "core/stores/storage_utils.h"
#include "overlay_services.h"
#include "platform/debug_print.h"

#include <nlohmann/json.hpp>

void AppUtils::showToasts(const QString &text) { ToastService::instance().show(text); }

namespace {
// Empty when the text is valid JSON, else the parser's message.
QString jsonError(const QString &text)
{
    try {
        const auto parsed = nlohmann::json::parse(text.toStdString());
        Q_UNUSED(parsed);
        return QString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}
} // namespace

std::optional<QString> AppUtils::_getValidCachedQtDomains()
{
    const std::optional<QString> cached = StorageUtils::getQtReturnDomains();
    if (!cached || cached->isEmpty())
        return std::nullopt;
    const QString error = jsonError(*cached);
    if (error.isEmpty())
        return cached;
    debugPrint(QStringLiteral("getQtReturnDomains: cached data corrupted, clearing. %1").arg(error));
    // An empty copy counts as none in the check above, so the bad text is not parsed again on
    // later calls.
    StorageUtils::setQtReturnDomains(QString());
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppUtils::getQtReturnDomains()
{
    try {
        std::optional<QString> fromBridge;
        if (tunnelGetDomain) {
            QCoro::Task<std::optional<QString>> pending = tunnelGetDomain(BrandManager::config().txtSeedDomain);
            fromBridge = co_await pending;
        }
        const QString text = fromBridge.value_or(QString());
        if (text.isEmpty())
            co_return _getValidCachedQtDomains();
        const QString error = jsonError(text);
        if (!error.isEmpty()) {
            debugPrint(QStringLiteral("getQtReturnDomains: bridge data invalid, ignoring. %1").arg(error));
            co_return _getValidCachedQtDomains();
        }
        StorageUtils::setQtReturnDomains(text);
        // Runs for fresh, parsed text only; the cached path does not reach it.
        if (resetServerPublicKeyIfNeed)
            resetServerPublicKeyIfNeed(text);
        co_return text;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("getQtReturnDomains error: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return _getValidCachedQtDomains();
}
