/*
 * Runs a request through CurlEngine according to the Host found in its extras. fetch() sends a
 * rewritten copy and keeps the caller's options for the response and for errors, so the rewriting
 * stays inside. init() must have succeeded before the first fetch().
 */
#include "adapter.h"

#include "curl_engine.h"
#include "utils/kvo_utils.h"
#include "utils/str_utils.h"

#include <QUrl>

using namespace std::chrono_literals;

Adapter::Adapter(std::function<void(const QString &)> log) : m_log(std::move(log)) {}

QCoro::Task<> Adapter::init()
{
    try {
        (void)CurlEngine::instance();
        m_initialised = true;
    } catch (const std::exception &e) {
        // Failure is recorded, not thrown. The optional then has three states: empty before
        // init(), false after a failure, true when ready; fetch() gives the first two different
        // messages.
        m_initialised = false;
        if (m_log)
            m_log(QStringLiteral("transport initialisation failed: %1, st: (not available)")
                      .arg(QString::fromUtf8(e.what())));
    }
    co_return;
}

namespace {
// The transport's request for the endpoint of `host` (see the class comment).
RequestOptions transportRequest(RequestOptions o, const Host &host)
{
    o.validateStatus = false;
    o.totalTimeout = 30000ms;
    o.connectTimeout = 20000ms;
    o.sendTimeout = 0ms;
    o.receiveTimeout = 0ms;
    o.tcpKeepAlive = true;
    const QString domain = Utils::pair(host.host).first;
    if (o.bodyKind == BodyKind::multipart) {
        // Headers set by the caller could name another boundary or length than those of the body
        // actually sent.
        o.removeHeader(QStringLiteral("content-type"));
        o.removeHeader(QStringLiteral("content-length"));
    }
    switch (host.mode) {
    case HostMode::resolve:
    case HostMode::http3:
        o.resolve = {{domain, host.ip}};
        o.httpVersion = host.mode == HostMode::http3 ? HttpVersion::http3 : HttpVersion::any;
        break;
    case HostMode::host: {
        // TCP to the address; the Host header and TLS carry the domain.
        QUrl url = o.url();
        const QString address = url.host();
        url.setHost(domain);
        // The complete URL moves into baseUrl, so path and query must be emptied or they would be
        // applied twice. With path /a and query b=1, baseUrl already ends in /a?b=1.
        o.baseUrl = url.toString(QUrl::FullyEncoded);
        o.path.clear();
        o.query.clear();
        o.connectTo = {{domain, address}};
        o.setHeader(QStringLiteral("host"), domain);
        break;
    }
    case HostMode::domain: break;
    }
    return o;
}

// Rebuilds an engine error around the caller's request. The three timeout types become
// connectionTimeout, and the response is kept only for the types listed in the second group.
HttpError mapped(const HttpError &e, const RequestOptions &original)
{
    switch (e.type) {
    case HttpErrorType::connectionTimeout:
    case HttpErrorType::sendTimeout:
    case HttpErrorType::receiveTimeout:
        return HttpError(HttpErrorType::connectionTimeout,
                         QStringLiteral("timeout: a 20-second limit (%1)").arg(e.message), original);
    case HttpErrorType::badCertificate:
    case HttpErrorType::cancel:
    case HttpErrorType::connectionError:
    case HttpErrorType::badResponse: return HttpError(e.type, e.message, original, e.response);
    case HttpErrorType::unknown: break;
    }
    return HttpError(HttpErrorType::unknown, e.message, original);
}
}  // namespace

QCoro::Task<HttpResponse> Adapter::fetch(RequestOptions options)
{
    if (!m_initialised)
        throw HttpError(HttpErrorType::unknown, QStringLiteral("the transport is not initialised"), options);
    if (!*m_initialised)
        throw HttpError(HttpErrorType::unknown,
                        QStringLiteral("the transport is unavailable: its initialisation failed"), options);
    const Host host = KvoUtils::getHost(options.extras);
    const RequestOptions request = transportRequest(options, host);
    HttpResponse response;
    std::optional<HttpError> failure;
    try {
        response = co_await CurlEngine::instance().perform(request);
    } catch (const HttpError &e) {
        // Only HttpError is mapped; other exceptions leave fetch() unchanged.
        failure = mapped(e, options);
    }
    if (failure)
        throw *failure;
    response.request = options;
    // Replaces whatever extras the engine set by the caller's own, then adds the HTTP version.
    response.extras = options.extras;
    response.extras["httpVersion"] = response.httpVersion.toStdString();
    co_return response;
}
