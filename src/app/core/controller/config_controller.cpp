/*
 * Fetches the service's configuration, marquees, banner, latest notice and version, and keeps them
 * as state that screens can observe. Stored configuration is applied first; the requests then run
 * side by side, and each updates its own part when its answer arrives. A failed background request
 * is handed to EndpointRetry together with a function that sends it again. Answers also lead
 * further: the configuration sets the smart route model, and a new notice or version refreshes the
 * badges, which compare the latest values with stored ids and the installed build number.
 */
#include "config_controller.h"

#include "texts/interface_text.h"
#include "core/overlays/api_feedback.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/overlays/loading_scope.h"
#include "media/net_image_provider.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "core/network/endpoint_retry.h"
#include "core/overlays/show_utils.h"
#include "data/models/version_check.h"
#include "data/net/api_service.h"
#include "data/net/dio_client.h"
#include "log/debug_print.h"

namespace {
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
    // Stored values go in first, so the URL getters can have something to give before the service
    // answers.
    loadCachedConfig();
    load();
    // Kept out of load, so that calling load again doesn't repeat the version check and its
    // dialog.
    async::detach(requestVersion(false));
}

// Changing a latest value doesn't refresh its badge; that takes a call to updateShowBadge
// afterwards, as requestBoradcastLast makes. The three setters share latestChanged, so the signal
// doesn't tell which value moved.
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
    // The optionals are compared as a whole, so going from no configuration to none is no change
    // either.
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

// The tasks are detached, so a slow or failing request doesn't hold up the others.
void ConfigController::load()
{
    async::detach(requestConfig());
    async::detach(requestBoradcastLast());
    async::detach(requestBanner());
    async::detach(requestTextMarquees());
}

// With nothing stored this sets no configuration, and the URL getters then return empty strings.
void ConfigController::loadCachedConfig() { setConfigInfo(StorageUtils::getConfigInfo()); }

// Builds the failure handler of a request. It passes the error, the ticket and the name to
// EndpointRetry, along with a callback that sends the request anew. The function to repeat takes
// the controller as an argument, so it is reached only through the null check just before the
// call.
Controller::ApiFailed ConfigController::sendAgainOnFind(quint64 sentAt, const QString &name,
                                                        std::function<QCoro::Task<>(ConfigController &)> again)
{
    // Both lambdas can run after the controller is gone, so they hold a QPointer and not a bare
    // this.
    QPointer<ConfigController> self(this);
    return [self, sentAt, name, again = std::move(again)](const std::exception &e) {
        if (!self)
            return;
        EndpointRetry::instance().failed(e, sentAt, name, self, [self, again] {
            if (self)
                async::detach(again(*self));
        });
    };
}

QCoro::Task<> ConfigController::requestConfig()
{
    // Taken before the request goes out, because the failure handler passes it on as the time of
    // sending.
    const quint64 sentAt = EndpointRetry::instance().ticket();
    QCoro::Task<Reply> pending = request(
        QStringLiteral("ConfigController.requestConfig"), [](ApiService &api) { return api.configInfo(); },
        [this](const BaseReponseData &r) {
            // Returning false turns down an answer of the wrong shape and leaves the current and
            // stored configuration as they were.
            if (!r.data.is_object())
                return false;
            ConfigInfo info = ConfigInfo::fromJson(r.data);
            setConfigInfo(info);
            // Has to come before setSmartRoute, which reads the configuration back from storage.
            StorageUtils::setConfigInfo(info);
            setSmartRoute();
            return true;
        },
        OnFailure::Log, std::nullopt,
        sendAgainOnFind(sentAt, QStringLiteral("config"), &ConfigController::requestConfig));
    co_await pending;
}

QCoro::Task<> ConfigController::requestTextMarquees()
{
    const quint64 sentAt = EndpointRetry::instance().ticket();
    QCoro::Task<Reply> pending = request(
        QStringLiteral("ConfigController.requestTextMarquees"), [](ApiService &api) { return api.marqueeInfo(); },
        [this](const BaseReponseData &r) {
            if (!r.data.is_object())
                return false;
            m_textMarquees.setItems(Marquees::fromJson(r.data).list);
            return true;
        },
        OnFailure::Log, std::nullopt,
        sendAgainOnFind(sentAt, QStringLiteral("marquee"), &ConfigController::requestTextMarquees));
    co_await pending;
}

namespace {
// The banner list in its JSON form, to tell one list from another.
std::string bannerKey(const QList<MarqueeItem> &list)
{
    // The order of the items counts, so the same entries rearranged make a different key. An empty
    // list gives "[]", which leaves the empty string free to mean that no banner was closed.
    Json all = Json::array();
    for (const MarqueeItem &m : list)
        all.push_back(m.toJson());
    return all.dump();
}
}  // namespace

QCoro::Task<> ConfigController::requestBanner()
{
    // Checked after each await, before a member is touched, since the controller may have gone in
    // the meantime.
    auto alive = guard();
    const quint64 sentAt = EndpointRetry::instance().ticket();
    QList<MarqueeItem> list;
    QCoro::Task<Reply> pending = request(
        QStringLiteral("ConfigController.requestBanner"), [](ApiService &api) { return api.banner(); },
        [&list](const BaseReponseData &r) {
            if (!r.data.is_object())
                return false;
            list = Marquees::fromJson(r.data).list;
            return true;
        },
        OnFailure::Log, std::nullopt,
        sendAgainOnFind(sentAt, QStringLiteral("banner"), &ConfigController::requestBanner));
    if (co_await pending != Reply::Applied || !alive)
        co_return;
    // Set even when the banner will stay hidden, as closeBanner builds its key from these items.
    m_banners.setItems(list);
    // Leaves before m_closedBanners is looked at, so a closed banner that is missing from one
    // answer and back in the next stays closed.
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
        // A different list ends the closing: if the earlier banner comes back after this, it is
        // shown again.
        m_closedBanners.clear();
    }
    std::vector<QCoro::Task<bool>> fetches;
    for (const MarqueeItem &m : list)
        fetches.push_back(preloadImage(m.img_url));
    QCoro::Task<async::AllResult<bool>> all =
        async::allOrTimeout<bool>(std::move(fetches), Clock::scaled(Durations::bannerWait));
    // The fetches run side by side and the wait ends after bannerWait at the latest. The results
    // aren't looked at, so a picture that failed or is late doesn't keep the banner from showing.
    co_await all;
    if (!alive)
        co_return;
    setBannerReady(true);
}

void ConfigController::closeBanner()
{
    // Held in this member and not written to storage here.
    m_closedBanners = bannerKey(m_banners.items());
    setBannerReady(false);
}

// Tells whether the picture was put in the cache. Exceptions become false, so one bad picture
// can't break the wait for the whole banner.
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
        // Only a 200 is kept, so the body of an error answer doesn't end up in the picture cache.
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
    const quint64 sentAt = EndpointRetry::instance().ticket();
    QCoro::Task<Reply> pending = request(
        QStringLiteral("ConfigController.requestBoradcastLast"), [](ApiService &api) { return api.broadcastLast(); },
        [this](const BaseReponseData &r) {
            if (!r.data.is_object())
                return false;
            // A missing id counts as 0. With a stored id of 7, 0 > 7 is false and no badge
            // appears.
            setLatestNoticeId(BoradcastLast::fromJson(r.data).id.value_or(0));
            updateShowBadge();
            return true;
        },
        OnFailure::Log, std::nullopt,
        sendAgainOnFind(sentAt, QStringLiteral("broadcast"), &ConfigController::requestBoradcastLast));
    co_await pending;
}

QCoro::Task<> ConfigController::requestVersion(bool isShowLoading)
{
    // Lives in the coroutine's frame, so the loading layer stays up across the await and goes when
    // the coroutine ends.
    LoadingScope loading(isShowLoading);
    const quint64 sentAt = EndpointRetry::instance().ticket();
    // The silent check of the start is sent again once an endpoint is
    // found; the user's own check shows its failure instead.
    ApiFailed failed;
    if (!isShowLoading)
        failed = sendAgainOnFind(sentAt, QStringLiteral("version"),
                                 [](ConfigController &c) { return c.requestVersion(false); });
    QCoro::Task<Reply> pending = request(
        QStringLiteral("ConfigController.requestVersion"), [](ApiService &api) { return api.versionCheck(); },
        [this, isShowLoading](const BaseReponseData &r) {
            if (!r.data.is_object())
                return false;
            const VersionCheck check = VersionCheck::fromJson(r.data);
            setLatestVersionCode(check.vercode);
            // With build 41 installed and 42 offered, the dialog opens. With 42 or later
            // installed, the silent check says nothing and the user's own check shows a toast.
            if (installedBuildNumber() < check.vercode) {
                updateShowBadge();
                // Detached so that the request can end, and the loading layer with it, without
                // waiting for the dialog.
                async::detach(ShowUtils::showVersionDialog(check));
            } else if (isShowLoading) {
                AppUtils::showToasts(uiText("当前已是最新版本"));
            }
            return true;
        },
        isShowLoading ? OnFailure::Toast : OnFailure::Log, std::nullopt, std::move(failed));
    co_await pending;
}

// Turns route_control into the stored smart route model. -1 forces 0 and 2 forces 1, whatever the
// manual setting; 0 and 1 are taken over only while the manual value is 0. So control 0 with a
// manual value of 1 leaves the model alone, and another number such as 3 changes nothing.
void ConfigController::setSmartRoute()
{
    const auto config = StorageUtils::getConfigInfo();
    if (!config)
        return;
    // A configuration without the field counts as 1, which gives model 1 as long as the manual
    // value is 0.
    const qint64 control = config->route_control.value_or(1);
    if (control == -1)
        StorageUtils::setSmartRouteModel(0);
    else if (control == 2)
        StorageUtils::setSmartRouteModel(1);
    else if ((control == 0 || control == 1) && StorageUtils::getManualSmartRouteModel() == 0)
        StorageUtils::setSmartRouteModel(control);
    // Emitted even when no branch changed the model; only a missing configuration returns without
    // it.
    emit smartRouteApplied();
}

// The three updates emit badgesChanged separately, so one call can send it up to three times, or
// not at all when nothing changed.
void ConfigController::updateShowBadge()
{
    updateShowNoticeBadge();
    updateShowFeedbackBadge();
    updateShowVersionBadge();
}

void ConfigController::updateShowNoticeBadge()
{
    // Strictly greater: latest 12 against stored 9 shows the badge, and storing 12 hides it at the
    // next update.
    const bool on = m_latestNoticeId > StorageUtils::getNoticeId();
    if (on != m_showNoticeBadge) {
        m_showNoticeBadge = on;
        emit badgesChanged();
    }
}

void ConfigController::updateShowFeedbackBadge()
{
    // Works like the notice badge, but on feedback ids.
    const bool on = m_latestFeedbackId > StorageUtils::getFeedbackId();
    if (on != m_showFeedbackBadge) {
        m_showFeedbackBadge = on;
        emit badgesChanged();
    }
}

void ConfigController::updateShowVersionBadge()
{
    // The same strict comparison as in requestVersion, so the badge and the dialog agree on what
    // counts as newer.
    const bool on = installedBuildNumber() < m_latestVersionCode;
    if (on != m_showVersionBadge) {
        m_showVersionBadge = on;
        emit badgesChanged();
    }
}

qint64 ConfigController::installedBuildNumber()
{
    // A build number that can't be parsed counts as 0, so every positive version code then reads
    // as an update.
    return jsonread::parseInt(PackageInfo::current().buildNumber).value_or(0);
}
