#include "desktop_native_bridge.h"

#include "log/debug_print.h"
#include "tun_ffi_windows.h"

DesktopNativeBridge &DesktopNativeBridge::instance()
{
    static DesktopNativeBridge bridge;
    return bridge;
}

QCoro::Task<QString> DesktopNativeBridge::libInit(Json config)
{
    QCoro::Task<QString> pending = tun_ffi_windows::initSDK(config);  // a copy, keys in their order
    const QString result = co_await pending;
    co_return result;
}

QCoro::Task<QString> DesktopNativeBridge::setRoutes(QStringList includeCidrs, QStringList exludesCidrs,
                                                    QStringList exludesDomainAndIps)
{
    debugPrint(QStringLiteral("bridge setRoutes: includeCidrs=%1, exludesCidrs=%2, exludesDomainAndIps=%3")
                   .arg(includeCidrs.size())
                   .arg(exludesCidrs.size())
                   .arg(exludesDomainAndIps.size()));
    QCoro::Task<QString> pending = tun_ffi_windows::setRoutes(exludesDomainAndIps, exludesCidrs, includeCidrs);
    const QString result = co_await pending;
    co_return result;
}
