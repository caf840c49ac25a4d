#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AppUtils {
public:
    // A centred two-second toast; the empty text shows nothing.
    static void showToasts(const QString &text);

    // The host configuration text for the host hub: what the tunnel library
    // answers for the seed domain (kept as the application's copy), else that
    // copy when it is still valid JSON.
    static QCoro::Task<std::optional<QString>> getQtReturnDomains();
    static std::optional<QString> _getValidCachedQtDomains();

    // Seams filled by the tunnel worker (getDomain for the seed domain) and by
    // the request identity (a new server public key in a configuration text).
    static inline std::function<QCoro::Task<std::optional<QString>>(QString)> tunnelGetDomain;
    static inline std::function<void(const QString &)> resetServerPublicKeyIfNeed;
};
