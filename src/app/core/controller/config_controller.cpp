#include "config_controller.h"

#include "core/utils/api_feedback.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/utils/loading_scope.h"
#include "common_views/net_image_provider.h"
#include "core/stores/storage_utils.h"
#include "core/utils/app_utils.h"
#include "core/utils/endpoint_retry.h"
#include "core/utils/show_utils.h"
#include "data/models/version_check.h"
#include "data/net/api_service.h"
#include "data/net/dio_client.h"
#include "log/debug_print.h"

namespace {
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString nonEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }

QList<ListModel<MarqueeItem>::Role> marqueeRoles()
{
    return {
        {"itemId", [](const MarqueeItem &m) { return QVariant::fromValue(m.id); }},
        {"value", [](const MarqueeItem &m) { return QVariant(m.value); }},
        // What a marquee line shows: its text, else its title.
        {"text", [](const MarqueeItem &m) { return QVariant(m.value.isEmpty() ? m.title : m.value); }},
        {"imgUrl", [](const MarqueeItem &m) { return QVariant(m.img_url); }},
        {"linkUrl", [](const MarqueeItem &m) { return QVariant(m.link_url); }},
        {"title", [](const MarqueeItem &m) { return QVariant(m.title); }},
        {"skipType", [](const MarqueeItem &m) { return QVariant::fromValue(m.skip_type); }},
    };
}
}  // namespace

MarqueeListModel::MarqueeListModel(QObject *parent) : ListModel<MarqueeItem>(marqueeRoles(), parent) {}

ConfigController::ConfigController(QObject *parent) : Controller(parent) {}

void ConfigController::onInit()
{
    loadCachedConfig();
    load();
    async::detach(requestVersion(false));
}

void ConfigController::setLatestVersionCode(qint64 code)
{
    if (m_latestVersionCode == code)
        return;
    m_latestVersionCode = code;
    emit latestChanged();
}

void ConfigController::setLatestNoticeId(qint64 id)
{
    if (m_latestNoticeId == id)
        return;
    m_latestNoticeId = id;
    emit latestChanged();
}

void ConfigController::setLatestFeedbackId(qint64 id)
{
    if (m_latestFeedbackId == id)
        return;
    m_latestFeedbackId = id;
    emit latestChanged();
}

QString ConfigController::faqUrl() const { return m_configInfo ? nonEmpty(m_configInfo->faq_url) : QString(); }
QString ConfigController::websiteNavUrl() const
{
    return m_configInfo ? nonEmpty(m_configInfo->website_nav_url) : QString();
}
QString ConfigController::officialWebsite() const
{
    return m_configInfo ? nonEmpty(m_configInfo->official_website) : QString();
}

void ConfigController::setConfigInfo(std::optional<ConfigInfo> info)
{
    if (m_configInfo == info)
        return;
    m_configInfo = std::move(info);
    emit configInfoChanged();
}

void ConfigController::setBannerReady(bool ready)
{
    if (m_bannerReady == ready)
        return;
    m_bannerReady = ready;
    emit bannerReadyChanged();
}

void ConfigController::load()
{
    async::detach(requestConfig());
    async::detach(requestBoradcastLast());
    async::detach(requestBanner());
    async::detach(requestTextMarquees());
}

void ConfigController::loadCachedConfig() { setConfigInfo(StorageUtils::getConfigInfo()); }

void ConfigController::sendAgainOnFind(const std::exception &e, quint64 sentAt, const QString &name,
                                       std::function<QCoro::Task<>(ConfigController &)> request)
{
    QPointer<ConfigController> self(this);
    EndpointRetry::instance().failed(e, sentAt, name, this, [self, request = std::move(request)] {
        if (self)
            async::detach(request(*self));
    });
}

QCoro::Task<> ConfigController::requestConfig()
{
    auto alive = guard();
    const quint64 sentAt = EndpointRetry::instance().ticket();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.configInfo();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (!NetReponseDataCheck::checkCode(r) || !r.data.is_object())
            co_return;
        ConfigInfo info = ConfigInfo::fromJson(r.data);
        setConfigInfo(info);
        StorageUtils::setConfigInfo(info);
        setSmartRoute();
    } catch (const std::exception &e) {
        if (alive) {
            debugPrint(QStringLiteral("ConfigController.requestConfig error: %1").arg(errorText(e)));
            sendAgainOnFind(e, sentAt, QStringLiteral("config"), [](ConfigController &c) { return c.requestConfig(); });
        }
    }
}

QCoro::Task<> ConfigController::requestTextMarquees()
{
    auto alive = guard();
    const quint64 sentAt = EndpointRetry::instance().ticket();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.marqueeInfo();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (!NetReponseDataCheck::checkCode(r) || !r.data.is_object())
            co_return;
        m_textMarquees.setItems(Marquees::fromJson(r.data).list);
    } catch (const std::exception &e) {
        if (alive) {
            debugPrint(QStringLiteral("ConfigController.requestTextMarquees error: %1").arg(errorText(e)));
            sendAgainOnFind(e, sentAt, QStringLiteral("marquee"),
                            [](ConfigController &c) { return c.requestTextMarquees(); });
        }
    }
}

namespace {
// The banner list in its JSON form, to tell one list from another.
std::string bannerKey(const QList<MarqueeItem> &list)
{
    Json all = Json::array();
    for (const MarqueeItem &m : list)
        all.push_back(m.toJson());
    return all.dump();
}
}  // namespace

QCoro::Task<> ConfigController::requestBanner()
{
    auto alive = guard();
    const quint64 sentAt = EndpointRetry::instance().ticket();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.banner();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (!NetReponseDataCheck::checkCode(r) || !r.data.is_object())
            co_return;
        const QList<MarqueeItem> list = Marquees::fromJson(r.data).list;
        m_banners.setItems(list);
        if (list.isEmpty()) {
            setBannerReady(false);
            co_return;
        }
        // A closed banner stays closed while the service sends the same one.
        if (!m_closedBanners.empty()) {
            if (bannerKey(list) == m_closedBanners) {
                setBannerReady(false);
                co_return;
            }
            m_closedBanners.clear();
        }
        std::vector<QCoro::Task<bool>> fetches;
        for (const MarqueeItem &m : list)
            fetches.push_back(preloadImage(m.img_url));
        QCoro::Task<async::AllResult<bool>> all =
            async::allOrTimeout<bool>(std::move(fetches), Clock::scaled(Durations::bannerWait));
        co_await all;
        if (!alive)
            co_return;
        setBannerReady(true);
    } catch (const std::exception &e) {
        if (alive) {
            debugPrint(QStringLiteral("ConfigController.requestBanner error: %1").arg(errorText(e)));
            sendAgainOnFind(e, sentAt, QStringLiteral("banner"), [](ConfigController &c) { return c.requestBanner(); });
        }
    }
}

void ConfigController::closeBanner()
{
    m_closedBanners = bannerKey(m_banners.items());
    setBannerReady(false);
}

QCoro::Task<bool> ConfigController::preloadImage(QString url)
{
    // The same rule as the picture's own fetch: nothing in the clear.
    if (!isHttpsUrl(url))
        co_return false;
    try {
        RequestOptions o = DioClient::plainOptions(url);
        o.receiveTimeout = Clock::scaled(Durations::imageReceive);
        o.maxResponseBytes = ResponseLimit::picture;
        HttpClient client;  // no hooks
        QCoro::Task<HttpResponse> pending = client.fetch(o);
        const HttpResponse r = co_await pending;
        if (r.statusCode != 200)
            co_return false;
        NetImageProvider::keep(url, r.bytes);  // shown from the cache
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<> ConfigController::requestBoradcastLast()
{
    auto alive = guard();
    const quint64 sentAt = EndpointRetry::instance().ticket();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.broadcastLast();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (!NetReponseDataCheck::checkCode(r) || !r.data.is_object())
            co_return;
        setLatestNoticeId(BoradcastLast::fromJson(r.data).id.value_or(0));
        updateShowBadge();
    } catch (const std::exception &e) {
        if (alive) {
            debugPrint(QStringLiteral("ConfigController.requestBoradcastLast error: %1").arg(errorText(e)));
            sendAgainOnFind(e, sentAt, QStringLiteral("broadcast"),
                            [](ConfigController &c) { return c.requestBoradcastLast(); });
        }
    }
}

QCoro::Task<> ConfigController::requestVersion(bool isShowLoading)
{
    auto alive = guard();
    LoadingScope loading(isShowLoading);
    const quint64 sentAt = EndpointRetry::instance().ticket();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.versionCheck();
        const BaseReponseData r = co_await pending;
        if (alive && NetReponseDataCheck::checkCode(r) && r.data.is_object()) {
            const VersionCheck check = VersionCheck::fromJson(r.data);
            setLatestVersionCode(check.vercode);
            if (installedBuildNumber() < check.vercode) {
                updateShowBadge();
                async::detach(ShowUtils::showVersionDialog(check));
            } else if (isShowLoading) {
                AppUtils::showToasts(QStringLiteral("当前已是最新版本"));
            }
        }
    } catch (const std::exception &e) {
        if (alive) {
            if (isShowLoading)
                handleDioException(e);
            debugPrint(QStringLiteral("ConfigController.requestVersion error: %1").arg(errorText(e)));
            // The silent check of the start; the user's own check shows its failure instead.
            if (!isShowLoading)
                sendAgainOnFind(e, sentAt, QStringLiteral("version"),
                                [](ConfigController &c) { return c.requestVersion(false); });
        }
    }
}

void ConfigController::setSmartRoute()
{
    const auto config = StorageUtils::getConfigInfo();
    if (!config)
        return;
    const qint64 control = config->route_control.value_or(1);
    if (control == -1)
        StorageUtils::setSmartRouteModel(0);
    else if (control == 2)
        StorageUtils::setSmartRouteModel(1);
    else if ((control == 0 || control == 1) && StorageUtils::getManualSmartRouteModel() == 0)
        StorageUtils::setSmartRouteModel(control);
    emit smartRouteApplied();
}

void ConfigController::updateShowBadge()
{
    updateShowNoticeBadge();
    updateShowFeedbackBadge();
    updateShowVersionBadge();
}

void ConfigController::updateShowNoticeBadge()
{
    const bool on = m_latestNoticeId > StorageUtils::getNoticeId();
    if (on != m_showNoticeBadge) {
        m_showNoticeBadge = on;
        emit badgesChanged();
    }
}

void ConfigController::updateShowFeedbackBadge()
{
    const bool on = m_latestFeedbackId > StorageUtils::getFeedbackId();
    if (on != m_showFeedbackBadge) {
        m_showFeedbackBadge = on;
        emit badgesChanged();
    }
}

void ConfigController::updateShowVersionBadge()
{
    const bool on = installedBuildNumber() < m_latestVersionCode;
    if (on != m_showVersionBadge) {
        m_showVersionBadge = on;
        emit badgesChanged();
    }
}

qint64 ConfigController::installedBuildNumber()
{
    return jsonread::parseInt(PackageInfo::current().buildNumber).value_or(0);
}
