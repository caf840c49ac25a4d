/*
 * Follows the platform's connectivity events and probes endpoints to find out whether the network
 * really answers. Events pass through kindsOf into onConnectivityChanged, which drops repeats and
 * releases the queued one-shot handlers on the first working connection. Probing is separate:
 * isHadReachable starts from a list of URLs and keeps no state in the object.
 */
#include "net_utils.h"

#include "async/combinators.h"
#include "brand_config.h"
#include "http_client.h"
#include "utils/kvo_log.h"
#include "utils/kvo_utils.h"
#include "utils/secure_storage.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QTimer>

using namespace std::chrono_literals;

NetUtils &NetUtils::instance()
{
    // The object is never deleted, so the signal handlers can still reach it late in the process.
    static NetUtils *utils = [] {
        auto *u = new NetUtils;
        u->startConnectivityListen();
        return u;
    }();
    return *utils;
}

namespace {
QStringList kindsOf(QNetworkInformation *info)
{
    // Reachability is asked first, so a disconnected device reports "none" whatever its medium.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {QStringLiteral("none")};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth: return {QStringLiteral("bluetooth")};
    default: return {QStringLiteral("other")};
    }
}
}  // namespace

void NetUtils::startConnectivityListen()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;  // no backend: no events
    QNetworkInformation *info = QNetworkInformation::instance();
    // Do not call notify directly here: instance() is still initialising its static while this
    // runs, and entering it again is undefined behaviour.
    auto notify = [info] { NetUtils::instance().onConnectivityChanged(kindsOf(info)); };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, notify);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, notify);
}

void NetUtils::onConnectivityChanged(const QStringList &kinds)
{
    // The two signals can report one change twice; comparing the whole list drops the second.
    if (m_lastEvent && *m_lastEvent == kinds)
        return;  // the same event again
    m_lastEvent = kinds;
    kvoLog(QStringLiteral("kvo onConnectivityChanged: [%1]").arg(kinds.join(QStringLiteral(", "))));
    const QString first = kinds.value(0, QStringLiteral("none"));
    // An unset m_last differs from any kind, so a first event of "wifi" already qualifies. After
    // "none", the next "wifi" does.
    if (!m_handled && m_last != first && first != QLatin1String("none")) {
        kvoLog(QStringLiteral("kvo onConnectivityChanged will exec handle: %1").arg(m_handlers.size()));
        // The list is emptied before the handlers are queued, and they run from the event loop,
        // after m_handled and m_last have been updated.
        for (auto &handler : std::exchange(m_handlers, {}))
            QTimer::singleShot(0, QCoreApplication::instance(), handler);
        m_handled = true;
        if (KvoUtils::box.isSet())
            secureVal<bool>(false, QStringLiteral("kvo_NetFirstCheckKeyRw"), [] {
                return KvoUtils::box.get();
            }).setVal(true);
    }
    m_last = first;
}

void NetUtils::addOneShotHandler(std::function<void()> handler) { m_handlers.push_back(std::move(handler)); }

void NetUtils::resetForTests()
{
    m_handled = false;
    m_last.reset();
    m_lastEvent.reset();
    m_handlers.clear();
}

namespace {
// The parameters are taken by value because the coroutine may still need them after the caller's
// copies are gone.
QCoro::Task<bool> probe(QString url, CancelToken token)
{
    RequestOptions o;
    o.baseUrl = url;
    o.responseType = ResponseType::bytes;
    o.validateStatus = false;
    o.connectTimeout = 5000ms;
    o.receiveTimeout = 5000ms;
    o.cancelToken = token;
    static const auto hosts = generated::makeBrandSettings().staticHosts;
    o.staticHosts = hosts;
    try {
        HttpClient client;
        const HttpResponse r = co_await client.fetch(o);
        // An error status such as 404 still proves that the endpoint answered.
        co_return r.statusCode > 0;
    } catch (const std::exception &) {}
    co_return false;
}
}  // namespace

QCoro::Task<bool> NetUtils::isHadReachable(std::optional<QStringList> probes)
{
    // An explicitly empty list is kept as it is; only an absent one selects the brand's URLs.
    const QStringList urls = probes ? *probes : generated::makeBrandSettings().probeUrls;
    std::vector<std::function<QCoro::Task<bool>(CancelToken)>> makers;
    for (const QString &u : urls)
        makers.emplace_back([u](CancelToken t) { return probe(u, t); });
    const auto reached = co_await async::firstAcceptable<bool>(std::move(makers), [](const bool &ok) { return ok; });
    // No acceptable probe leaves the optional empty, which counts as unreachable.
    co_return reached.value_or(false);
}
