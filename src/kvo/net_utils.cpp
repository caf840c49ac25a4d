#include "net_utils.h"

#include "async/combinators.h"
#include "brand_config.h"
#include "http_client.h"

using namespace std::chrono_literals;

NetUtils &NetUtils::instance()
{
    static NetUtils utils;
    return utils;
}

namespace {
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
    o.resolve = hosts;
    try {
        HttpClient client;
        const HttpResponse r = co_await client.fetch(o);
        co_return r.statusCode > 0;
    } catch (const std::exception &) {
    }
    co_return false;
}
} // namespace

QCoro::Task<bool> NetUtils::isHadReachable(std::optional<QStringList> probes)
{
    const QStringList urls = probes ? *probes : generated::makeBrandSettings().probeUrls;
    std::vector<std::function<QCoro::Task<bool>(CancelToken)>> makers;
    for (const QString &u : urls)
        makers.push_back([u](CancelToken t) { return probe(u, t); });
    const auto reached = co_await async::firstAcceptable<bool>(std::move(makers), [](const bool &ok) { return ok; });
    co_return reached.value_or(false);
}
