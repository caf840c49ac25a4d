#pragma once

#include "data/net/dio_client.h"
#include "host_hub.h"
#include "http_types.h"
#include "platform/device_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The client's self-description sent with every request as the "Ua" header.
struct UserAgent {
    QString brand = QStringLiteral("pc");
    QString model;
    int APILevel = 0;
    QString networkType;
    QString channel;
    QString spreadNum;
    QString country = QStringLiteral("CN");
    QString manufacturer = QStringLiteral("Microsoft");
    QString versionCode;
    QString versionName;
    QString systemVersion;
    bool isEmulator = false;
    bool isTablet = false;
    Json openinstallData = Json::object();
    QString deviceName;

    Json toJson() const;
};
QString userAgentToJson(const UserAgent &userAgent);

// The installed application's identity (build settings).
struct PackageInfo {
    QString packageName;
    QString version;
    QString buildNumber;
    static PackageInfo current();
    // Tests replace the installed package's identity.
    static std::optional<PackageInfo> &replaced();
    // "v1.2.0(15)"; empty when the package information cannot be read.
    static QString versionLabel();
};

class AppUtils {
public:
    // A centred two-second toast; the empty text shows nothing.
    static void showToasts(const QString &text);
    // Leaves the program: a tunnel being set up or up is disconnected first
    // (3 s at most), then the event loop ends with 0.
    static QCoro::Task<> exitApp();

    // Opens a web address in the default browser: "https://" is put in front
    // of a text that does not begin with "http"; only http and https
    // addresses are handed over, as one argument that no shell reads.
    // When no browser takes it, the address is copied to the clipboard and
    // a toast says so; another address is refused with a toast.
    // Tests see the addresses through Qt's URL handlers.
    static bool launchMyUrl(const QString &url);

    // The host configuration text for the host hub: what the tunnel library
    // answers for the seed domain (kept as the application's copy), else that
    // copy when it is still valid JSON.
    static QCoro::Task<std::optional<QString>> getQtReturnDomains();
    static std::optional<QString> getValidCachedQtDomains();

    // Identity headers of a request, in their fixed order. Throws when a
    // source fails.
    static HttpHeaders generateHeaderMap();
    // MD5 (lower-case hex) over name=value pairs sorted by name, then the
    // sign secret. Throws std::invalid_argument on a null value.
    static QString generateSign(const Json &params);
    static QString generateSign(const Json &params, const QString &secret);
    // A value's text form inside the signature.
    static QString signValueText(const Json &value);
    static UserAgent formatUserAgent(const DeviceInfo &deviceInfo, const PackageInfo &packageInfo);
    // The machine identifier, or the stored installation UUID when it is
    // shorter than 32 characters.
    static QString getDeviceID();
    // Percent-encodes like a full URI (reserved characters stay).
    static QString encodeFullUri(const QString &text);

    // The key answers are decrypted with: the build setting until a host
    // configuration names another.
    static QString currentServerPublicKey();
    static void setCurrentServerPublicKey(const QString &key);
    // Takes "publickey" from a host configuration that passed every check.
    static void resetServerPublicKeyIfNeed(const HostConfig &config);

    // What the application's API client is made with: the hub, the clock,
    // the signature and identity headers, the server key and the account.
    static ApiClientParts apiClientParts();
    // Networking start-up: box "app", the API client, the hub (made with
    // `hubOptions`, the build's by default), adapter, networking package.
    static QCoro::Task<> initialize();
    static QCoro::Task<> initialize(HostHub::Options hubOptions);
    // The application's hub: made by the networking start-up, none before.
    static HostHub *hostHub();
    // The hub's wiring: default endpoint, check, report, sources.
    static HostHub::Options hostHubOptions();
    // The hub's check of one endpoint: the check endpoint answers with our brand.
    static QCoro::Task<bool> checkHost(Host host, CancelToken cancelToken);
    // Reports replaced endpoints to the service; errors are swallowed.
    static QCoro::Task<> reportDomains(QStringList domains);
};
