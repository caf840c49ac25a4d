/*
 * Joins the app's services to the network layer: it supplies the identity headers, parameter
 * signatures, server key and host checks that the API client and the host hub call back for.
 * initialize() sets this up in order: storage box, API client, then the networking package with a
 * factory for the hub, and last the route data. The hub and the server key live in function-local
 * statics, which the callbacks read at the time of each call. The rest are helpers for opening
 * links, describing the device and leaving the app.
 */
#include "core/network/app_utils.h"
#include "texts/interface_text.h"
#include "core/network/api_request.h"

#include "core/navigation/app_navigator.h"
#include "core/session/session.h"

#include "adapter.h"
#include "tunnel_client/library_backend.h"
#include "brand/brand_manager.h"
#include "core/controller/global_controller.h"
#include "core/controller/tunnel_kill_switch.h"
#include "core/controller/tunnel_session.h"
#include "core/languages/language_store.h"
#include "core/stores/storage_utils.h"
#include "curl_engine.h"
#include "data/net/api_service.h"
#include "data/net/dio_client.h"
#include "core/network/endpoint_retry.h"
#include "kvo.h"
#include "core/overlays/overlay_services.h"
#include "core/routes/route_utils.h"
#include "log/debug_print.h"
#include "platform/window_service.h"
#include "async/clock.h"
#include "async/combinators.h"
#include "utils/crypto_utils.h"
#include "utils/encode_utils.h"
#include "utils/rw_box.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>

#include <nlohmann/json.hpp>

#include <algorithm>

void AppUtils::showToasts(const QString &text) { ToastService::instance().show(text); }

bool AppUtils::launchMyUrl(const QString &url)
{
    try {
        const QString text = url.startsWith(QLatin1String("http")) ? url : QStringLiteral("https://") + url;
        const QUrl uri(text);
        if (!uri.isValid())
            throw std::runtime_error(("not a valid address: " + uri.errorString()).toStdString());
        const QString scheme = uri.scheme().toLower();
        // openUrl() hands an address to whichever program is registered for its scheme, so
        // anything but http or https with a host stops here and ends in the catch below.
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || uri.host().isEmpty())
            throw std::runtime_error(("not a web address: " + text).toStdString());
        // Resolves dot segments in the path: "/a/../b" becomes "/b".
        const QUrl normalised = uri.adjusted(QUrl::NormalizePathSegments);
        const bool ok = QDesktopServices::openUrl(normalised);
        if (!ok) {
            // No browser took it: the address goes where the user can paste it.
            const QString address = normalised.toString();
            debugPrint(QStringLiteral("launchMyUrl error: the system did not open ") + address);
            QGuiApplication::clipboard()->setText(address);
            showToasts(uiText("无法打开浏览器，链接已复制到剪贴板：") + address);
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("launchMyUrl error: %1").arg(QString::fromUtf8(e.what())));
        showToasts(uiText("链接无效，无法打开"));
        return false;
    }
}

namespace {
// Empty when the text is valid JSON, else the parser's message.
QString jsonError(const QString &text)
{
    try {
        // Parsed only to see whether it throws. An empty text would count as an error too, so both
        // callers deal with that case first.
        const auto parsed = nlohmann::json::parse(text.toStdString());
        Q_UNUSED(parsed);
        return QString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}
}  // namespace

std::optional<QString> AppUtils::getValidCachedQtDomains()
{
    std::optional<QString> cached = StorageUtils::getQtReturnDomains();
    if (!cached || cached->isEmpty())
        return std::nullopt;
    const QString error = jsonError(*cached);
    if (error.isEmpty())
        return cached;
    debugPrint(QStringLiteral("getQtReturnDomains: cached data corrupted, clearing. %1").arg(error));
    // Overwritten with an empty text, so that the next call leaves at the check above and does not
    // parse and log the same broken data again.
    StorageUtils::setQtReturnDomains(QString());
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppUtils::getQtReturnDomains()
{
    try {
        // The bridge is asked first and the cache is the fallback in three cases: an empty answer,
        // one that is not JSON, and an exception. Only valid JSON reaches the cache, so a bad
        // answer can't displace a good stored one.
        QCoro::Task<std::optional<QString>> pending =
            LibraryTunnelBackend::instance().seedDomain(BrandManager::config().txtSeedDomain);
        const std::optional<QString> fromBridge = co_await pending;
        const QString text = fromBridge.value_or(QString());
        if (text.isEmpty())
            co_return getValidCachedQtDomains();
        const QString error = jsonError(text);
        if (!error.isEmpty()) {
            debugPrint(QStringLiteral("getQtReturnDomains: bridge data invalid, ignoring. %1").arg(error));
            co_return getValidCachedQtDomains();
        }
        // Its server key is taken once the hub has checked the whole document.
        StorageUtils::setQtReturnDomains(text);
        co_return text;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("getQtReturnDomains error: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return getValidCachedQtDomains();
}

Json UserAgent::toJson() const
{
    // Every field is written, including those formatUserAgent() leaves at their defaults. The
    // strings go in as UTF-8, which dump() needs: it throws on other bytes.
    Json j = Json::object();
    j["brand"] = brand.toStdString();
    j["model"] = model.toStdString();
    j["APILevel"] = APILevel;
    j["networkType"] = networkType.toStdString();
    j["channel"] = channel.toStdString();
    j["spreadNum"] = spreadNum.toStdString();
    j["country"] = country.toStdString();
    j["manufacturer"] = manufacturer.toStdString();
    j["versionCode"] = versionCode.toStdString();
    j["versionName"] = versionName.toStdString();
    j["systemVersion"] = systemVersion.toStdString();
    j["isEmulator"] = isEmulator;
    j["isTablet"] = isTablet;
    j["openinstallData"] = openinstallData;
    j["deviceName"] = deviceName.toStdString();
    return j;
}

QString userAgentToJson(const UserAgent &userAgent) { return QString::fromStdString(userAgent.toJson().dump()); }

QString PackageInfo::versionLabel()
{
    const PackageInfo p = current();
    // Version "1.2.3" with build "45" gives "v1.2.3(45)"; if either is missing the label is empty,
    // not half filled.
    if (p.version.isEmpty() || p.buildNumber.isEmpty())
        return QString();
    return QStringLiteral("v%1(%2)").arg(p.version, p.buildNumber);
}

std::optional<PackageInfo> &PackageInfo::replaced()
{
    // Returned by reference so that a caller can put a value in; while one is set, current()
    // prefers it to the brand's settings.
    static std::optional<PackageInfo> value;
    return value;
}

PackageInfo PackageInfo::current()
{
    if (replaced())
        return *replaced();
    const BrandSettings &b = BrandManager::settings();
    return PackageInfo{b.packageId, b.versionName, b.buildNumber};
}

QString AppUtils::encodeFullUri(const QString &text)
{
    // The listed characters stay as they are, while spaces, "%" and non-ASCII text are encoded
    // from UTF-8: "PC 中" becomes "PC%20%E4%B8%AD". The result is pure ASCII, so reading it as
    // Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!#$&'()*+,/:;=?@")));
}

UserAgent AppUtils::formatUserAgent(const DeviceInfo &deviceInfo, const PackageInfo &packageInfo)
{
    UserAgent ua;
    ua.model = deviceInfo.computerName;
    ua.channel = GlobalController::readChannelInfo().value_or(QStringLiteral("default"));
    ua.versionCode = packageInfo.buildNumber;
    ua.versionName = packageInfo.version;
    ua.systemVersion = deviceInfo.productName;
    // The same computer name as in the model, but percent-encoded, because this field is also sent
    // by itself as the DeviceName header.
    ua.deviceName = encodeFullUri(deviceInfo.computerName);
    return ua;
}

namespace {
QString deviceIdOf(const DeviceInfo &device)
{
    // An id of 31 characters or fewer is replaced by the stored UUID; one of 32 or more is used as
    // it is.
    if (device.deviceId.size() < 32)
        return StorageUtils::getUUID();
    return device.deviceId;
}
}  // namespace

QString AppUtils::getDeviceID() { return deviceIdOf(device_info::read()); }

HttpHeaders AppUtils::generateHeaderMap()
{
    // Everything is gathered anew on each call, so a login, a logout or a change of language shows
    // in the next set of headers.
    const PackageInfo package = PackageInfo::current();
    const DeviceInfo device = device_info::read();
    const UserAgent ua = formatUserAgent(device, package);
    const std::optional<User> user = StorageUtils::getUser();
    const qint64 noticeId = StorageUtils::getNoticeId();
    const qint64 feedbackId = StorageUtils::getFeedbackId();
    QString language = QStringLiteral("zh");
    if (StorageUtils::getLanguageJson())
        language = language_store::initLocale().languageCode.trimmed().toLower();
    // Catches a stored code that is blank after trimming; " EN " would have become "en" above.
    if (language.isEmpty())
        language = QStringLiteral("zh");
    const QString deviceId = deviceIdOf(device);
    const QString publicKey = CryptoUtils::getPubkey();
    // With no stored user, the uid goes out as 0 and Authorization as an empty text; the headers
    // themselves are not left out.
    return HttpHeaders{
        {QStringLiteral("uid"), QString::number(user ? user->uid : 0)},
        {QStringLiteral("Platform"), QStringLiteral("Windows")},
        {QStringLiteral("channel"), ua.channel},
        {QStringLiteral("spreadNum"), ua.spreadNum},
        {QStringLiteral("bundleId"), package.packageName},
        {QStringLiteral("versionCode"), package.buildNumber},
        {QStringLiteral("Ua"), userAgentToJson(ua)},
        {QStringLiteral("Language"), language},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("Authorization"), user ? user->token : QString()},
        {QStringLiteral("push-id"), QString()},
        {QStringLiteral("last_notice_id"), QString::number(noticeId)},
        {QStringLiteral("last_feedback_id"), QString::number(feedbackId)},
        {QStringLiteral("appVersion"), package.version},
        {QStringLiteral("Xray-Support"), QStringLiteral("1")},
        {QStringLiteral("isTv"), QString()},
        {QStringLiteral("Language-Platform"), BrandManager::settings().languagePlatform},
        {QStringLiteral("PublicKey"), publicKey},
        {QStringLiteral("DeviceName"), ua.deviceName},
    };
}

QString AppUtils::signValueText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get<std::string>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer: return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned: return QString::number(value.get<quint64>());
    // Seventeen significant digits are enough to read the same double back, so 0.5 stays "0.5" but
    // 0.1 is written as "0.10000000000000001".
    case Json::value_t::number_float: return QString::number(value.get<double>(), 'g', 17);
    case Json::value_t::array: {
        QStringList items;
        // Elements go through this same method, so nested arrays work and strings carry no quotes:
        // [1, "a", true] becomes "[1, a, true]".
        for (const auto &item : value)
            items << signValueText(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: return QString::fromStdString(value.dump());
    default: break;
    }
    // Null ends up here, also as an array element, so a parameter without a value has to be left
    // out before signing.
    throw std::invalid_argument("a signed parameter has no value");
}

QString AppUtils::generateSign(const Json &params, const QString &secret)
{
    // The entries are collected and sorted here, so the signature does not depend on the order of
    // the JSON object. UTF-16 order differs from byte order beyond U+FFFF: U+1F600 starts with
    // unit D83D and so comes before U+FF01, although its UTF-8 bytes sort after.
    std::vector<std::pair<QString, const Json *>> entries;
    for (auto it = params.begin(); it != params.end(); ++it)
        entries.emplace_back(QString::fromStdString(it.key()), &*it);
    // Ascending by UTF-16 code unit.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QString text;
    for (const auto &e : entries)
        text += e.first + QLatin1Char('=') + signValueText(*e.second);
    // Pairs are joined with no separator and the secret comes last: {"b": [1, 2], "a": true} gives
    // "a=trueb=[1, 2]" followed by the secret, and the MD5 of that text is the signature.
    text += secret;
    return encode_utils::toHex(CryptoUtils::md5(text.toUtf8()));
}

QString AppUtils::generateSign(const Json &params) { return generateSign(params, BrandManager::config().signSecret); }

namespace {
QString &serverKey()
{
    // Starts as the brand's key and is held in memory only, so a key taken from a host
    // configuration lasts until the program ends.
    static QString key = BrandManager::config().serverPublicKey;
    return key;
}
}  // namespace

QString AppUtils::currentServerPublicKey() { return serverKey(); }
void AppUtils::setCurrentServerPublicKey(const QString &key) { serverKey() = key; }

void AppUtils::resetServerPublicKeyIfNeed(const HostConfig &config)
{
    // A configuration without a key leaves the present one in force.
    if (!config.publickey || config.publickey->isEmpty())
        return;
    serverKey() = *config.publickey;
    debugPrint(QStringLiteral("Server public key updated: ") + serverKey());
}

QCoro::Task<bool> AppUtils::checkHost(Host host, CancelToken cancelToken)
{
    // The apply function below writes to this local by reference. That holds because the coroutine
    // awaits the request before it returns.
    bool ok = false;
    const QString base = host.baseUrl();
    // The request goes to the host under test, through its own base address. The failure mode
    // stays at the default, Log, so an unreachable host causes no toast.
    QCoro::Task<api::Reply> sending =
        api::send({.what = QStringLiteral("domainCheck"),
                   .call = [host, cancelToken](ApiService &service) { return service.domainCheck(cancelToken, host); },
                   .apply =
                       [&ok](const BaseReponseData &data) {
                           if (!data.data.is_object())
                               return false;
                           QString name;
                           // A name that is not a string is compared as its JSON text, so 7
                           // becomes "7"; a missing or null name stays empty.
                           const auto it = data.data.find("name");
                           if (it != data.data.end() && !it->is_null())
                               name = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                      : QString::fromStdString(it->dump());
                           // Answering is not enough: the host passes only when it names this
                           // app's brand.
                           ok = name == BrandManager::config().brandId;
                           debugPrint(QStringLiteral("HostHub checkAvailable: %1 (name=%2)")
                                          .arg(ok ? QStringLiteral("true") : QStringLiteral("false"), name));
                           return ok;
                       },
                   .token = cancelToken,
                   .base = base});
    co_await sending;
    co_return ok;
}

QCoro::Task<> AppUtils::reportDomains(QStringList domains)
{
    const std::optional<User> user = StorageUtils::getUser();
    // The reply is dropped, so a failed report is only logged. The uid is read before sending and
    // is 0 when nobody is signed in.
    QCoro::Task<api::Reply> sending = api::send(
        {.what = QStringLiteral("domainReport"), .call = [uid = user ? user->uid : 0, domains](ApiService &service) {
             return service.domainReport(uid, getDeviceID(), domains);
         }});
    co_await sending;
}

namespace {
QCoro::Task<QString> fetchHostConfigText()
{
    QCoro::Task<std::optional<QString>> pending = AppUtils::getQtReturnDomains();
    const std::optional<QString> text = co_await pending;
    co_return text.value_or(QString());
}

HostHub *&hubSlot()
{
    // Handed out as a reference to the pointer, so that initialize() can fill it; hostHub()
    // returns null until then.
    static HostHub *hub = nullptr;
    return hub;
}
}  // namespace

HostHub::Options AppUtils::hostHubOptions()
{
    const BrandConfig &c = BrandManager::config();
    HostHub::Options o;
    o.defaultHost = Host{c.apiBaseUrl, QString(), 443, HostMode::domain};
    o.onFetchHostConfig = &fetchHostConfigText;
    o.seedDomain = c.txtSeedDomain;
    o.seedKey = c.seedKey;
    o.seedFileUrl = c.seedFileUrl;
    o.seedFileToken = c.seedFileToken;
    o.onAccepted = &AppUtils::resetServerPublicKeyIfNeed;
    o.staticHosts = BrandManager::settings().staticHosts;
    o.onCheck = &AppUtils::checkHost;
    o.onReport = &AppUtils::reportDomains;
    return o;
}

HostHub *AppUtils::hostHub() { return hubSlot(); }

QCoro::Task<> AppUtils::exitApp()
{
    TunnelSession::instance().killSwitch().keepAtExit();
    try {
        // The disconnect gets three seconds on the scaled clock, and the exit goes on whether it
        // finished, timed out or threw. The lambda captures nothing, which matters because the
        // closure is a temporary that is gone before the coroutine ends.
        QCoro::Task<std::optional<bool>> disconnecting = async::withTimeout(
            []() -> QCoro::Task<bool> {
                QCoro::Task<> pending = TunnelSession::instance().disconnectIfActive();
                co_await pending;
                co_return true;
            }(),
            Clock::scaled(std::chrono::seconds(3)));
        (void)co_await disconnecting;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("exitApp disconnect error: ") + QString::fromUtf8(e.what()));
    }
    WindowService::instance().setPreventClose(false);
    if (QWindow *w = WindowService::instance().window())
        w->destroy();
    // Only asks the event loop to end; the program leaves once control is back in the loop.
    QCoreApplication::exit(0);
}

ApiClientParts AppUtils::apiClientParts()
{
    ApiClientParts parts;
    // The parts are functions and not values because the client is built once, before the hub
    // exists, while the user, the server key and the session generation change later.
    parts.hosts = [] { return hostHub(); };
    parts.clock = [] { return GlobalController::getCurrentTime(); };
    parts.sign = [](const Json &params) { return generateSign(params); };
    parts.identity = [] { return generateHeaderMap(); };
    parts.serverKey = [] { return currentServerPublicKey(); };
    parts.accountGeneration = [] { return Session::generation(); };
    return parts;
}

QCoro::Task<> AppUtils::initialize() { return initialize(hostHubOptions()); }

QCoro::Task<> AppUtils::initialize(HostHub::Options hubOptions)
{
    // A development brand's services use a test CA.
    if (const QString ca = BrandManager::settings().devCaFile; !ca.isEmpty())
        CurlEngine::trustOnlyCa(ca);
    // A box that is already set is kept, so a second call does not replace it.
    if (!StorageUtils::rwBox.isSet())
        StorageUtils::rwBox.set(rw_box::createRwBox(QStringLiteral("app")));
    static bool clientInstalled = false;
    // The flag flips as it is tested, so later calls neither build a second client nor connect the
    // signal twice.
    if (!std::exchange(clientInstalled, true)) {
        auto *client = new DioClient(apiClientParts());
        // The account's session decides what an expired login means.
        QObject::connect(client, &DioClient::unauthorized, &AppNavigator::instance(),
                         [](const std::optional<QString> &message) {
                             // Uses session() and not ensureSession(): with no session there is
                             // nothing to expire, and one should not be made just to report it.
                             if (Session *session = AppNavigator::instance().session())
                                 session->reportExpired(message);
                         });
        DioClient::install(client);
    }
    // Left alive at exit, like the hub: requests may still be in flight.
    auto *adapter = new Adapter([](const QString &line) { debugPrint(line); });
    const QByteArray keyBytes = encode_utils::fromHex(BrandManager::config().clientKey);
    // The hub reads the sealed box, which the networking package opens
    // before it asks for the hub; made once and left alive at exit, as
    // requests may still hold it.
    auto makeHub = [options = std::move(hubOptions)]() -> HostHub * {
        HostHub *&hub = hubSlot();
        // May be called repeatedly: it returns null until the box exists, makes the hub on the
        // first call after that, and then hands out the same one. A later initialize() with other
        // options therefore still gets the first hub.
        if (!hub && HostHub::boxOrNull()) {
            hub = new HostHub(options);
            EndpointRetry::instance().watch(hub);
        }
        return hub;
    };
    QCoro::Task<> pending = Kvo::initialize(adapter, makeHub, keyBytes);
    co_await pending;
    // The route data seeds, copied in the background.
    async::detach(RouteUtils::init());
    GlobalController::calibrateSmartRouteFromOldCache();
}
