#pragma once

// The service emulator in-process on free ports, and the client wired to it:
// the names' default port mapped to the emulator, the hub's resolvers on
// loopback, the test CA trusted, networking started.

#include "common/await.h"
#include "common/test_https_server.h"

#include "brand_config.h"
#include "core/network/app_utils.h"
#include "curl_engine.h"
#include "data/net/dio_client.h"
#include "dev_service.h"
#include "host_hub.h"

#include <memory>

namespace devenv {

inline devservice::Options serviceOptions(const QString &signSecret = QString())
{
    const BrandConfig c = generated::makeBrandConfig();
    devservice::Options o;
    // Port 0 asks for a free port; startWired reads the real ones back from the started service.
    o.httpsPort = 0;
    o.httpPort = 0;
    o.dnsPort = 0;
    o.certFile = testnet::certPath("server.pem").toStdString();
    o.keyFile = testnet::certPath("server.key").toStdString();
    o.seedFile = VYR_DEV_SEED;
    o.brandId = c.brandId.toStdString();
    // An empty argument means the brand's own secret; another value gives a service whose secret
    // differs from the brand's.
    o.signSecret = (signSecret.isEmpty() ? c.signSecret : signSecret).toStdString();
    o.seedKey = c.seedKey.toStdString();
    o.seedDomain = c.txtSeedDomain.toStdString();
    o.seedFileToken = c.seedFileToken.toStdString();
    return o;
}

// Starts the emulator and points the program's networking at it.
inline std::unique_ptr<devservice::DevService> startWired(const devservice::Options &options = serviceOptions())
{
    CurlEngine::trustOnlyCa(testnet::certPath("test-ca.pem"));
    auto service = std::make_unique<devservice::DevService>(options);
    service->start();
    const int port = service->httpsPort();
    const int dnsPort = service->dnsPort();
    QList<QPair<QString, QString>> names;
    for (const char *name : {"api.tovasi.test", "www.tovasi.test", "seed.tovasi.test", "doh.tovasi.test",
                             "dl.tovasi.test", "pay.tovasi.test"})
        names.append({QString::fromLatin1(name), QStringLiteral("127.0.0.1:%1").arg(port)});
    DioClient::staticHosts() = names;
    // The hub asks the emulator's resolvers and names, and probes nothing.
    HostHub::Options o = AppUtils::hostHubOptions();
    o.udpResolvers = QStringList{QStringLiteral("127.0.0.1:%1").arg(dnsPort)};
    o.dohUrls = QStringList{QStringLiteral("https://doh.tovasi.test:%1/dns-query").arg(port)};
    o.staticHosts = names;
    o.isHadReachable = []() -> QCoro::Task<bool> { co_return false; };
    testutil::await(AppUtils::initialize(o));
    return service;
}

}  // namespace devenv
