#include "dio_client.h"

#include "base_response.h"

#include "async/combinators.h"
#include "host_hub.h"

#include "brand/brand_manager.h"
#include "interceptors/gateway_interceptor.h"
#include "log/debug_print.h"
#include "utils/crypto_utils.h"
#include "utils/kvo_utils.h"

namespace {
// Network log around the transport: the request and the answer as received.
class RequestLogInterceptor : public Interceptor {
public:
    QCoro::Task<RequestStep> onRequest(RequestOptions options) override
    {
        KvoUtils::netlog(options, QStringLiteral("-->>>"));
        co_return RequestStep::next(std::move(options));
    }
    QCoro::Task<ResponseStep> onResponse(HttpResponse response) override
    {
        KvoUtils::netlog(response, QStringLiteral("<<<--1"), false);
        co_return ResponseStep::next(std::move(response));
    }
};

// Network log of the decrypted answer, and of failures other than cancellations.
class AnswerLogInterceptor : public Interceptor {
public:
    QCoro::Task<ResponseStep> onResponse(HttpResponse response) override
    {
        KvoUtils::netlog(response, QStringLiteral("<<<--2"));
        co_return ResponseStep::next(std::move(response));
    }
    QCoro::Task<ErrorStep> onError(HttpError error) override
    {
        if (error.type != HttpErrorType::cancel)
            KvoUtils::netlog(error, QStringLiteral("xxx--"));
        co_return ErrorStep::next(std::move(error));
    }
};
}  // namespace

namespace {
DioClient *&installed()
{
    static DioClient *client = nullptr;
    return client;
}
}  // namespace

DioClient &DioClient::instance()
{
    if (!installed())
        installed() = new DioClient(ApiClientParts{});
    return *installed();
}

void DioClient::install(DioClient *client) { installed() = client; }

DioClient::DioClient(ApiClientParts parts) : m_parts(std::move(parts))
{
    m_client.interceptors = {
        std::make_shared<HeaderInterceptor>(m_parts), std::make_shared<RequestLogInterceptor>(),
        std::make_shared<GatewayInterceptor>(),       std::make_shared<ResponseInterceptor>(m_parts),
        std::make_shared<AnswerLogInterceptor>(),
    };
}

RequestOptions DioClient::baseOptions()
{
    RequestOptions o;
    o.connectTimeout = kLimit;
    o.sendTimeout = kLimit;
    o.receiveTimeout = kLimit;
    o.maxResponseBytes = ResponseLimit::api;
    // Names of the build's static mapping (loopback names of the dev brand)
    // never go to system DNS.
    o.staticHosts = staticHosts();
    return o;
}

// Filled from the brand settings on first use and handed out by reference, so a caller can change
// the list. Requests copy it when their options are built, so a change affects later requests
// only.
QList<QPair<QString, QString>> &DioClient::staticHosts()
{
    static QList<QPair<QString, QString>> hosts = BrandManager::settings().staticHosts;
    return hosts;
}

// Only a JSON true counts; a missing flag, a number or a string leaves the request tied to the
// account.
bool HeaderInterceptor::isAnonymous(const RequestOptions &options)
{
    const auto it = options.extras.is_object() ? options.extras.find("anonymous") : options.extras.end();
    return it != options.extras.end() && it->is_boolean() && it->get<bool>();
}

// Collects what the signature covers. Query and form values enter as text, while a map body keeps
// its JSON types: id=7 in the query gives "7", but {"id": 7} in the body gives the number 7. A
// body value replaces a query value of the same name, and the contents of file parts are left out.
Json HeaderInterceptor::signParams(const RequestOptions &options, qint64 ts)
{
    Json params = Json::object();
    for (const auto &q : options.query)
        params[q.first.toStdString()] = q.second.toStdString();
    if (options.bodyKind == BodyKind::multipart) {
        for (const MultipartPart &p : options.multipart) {
            if (!p.isFile)
                params[p.name.toStdString()] = p.value.toStdString();
        }
    } else if (options.bodyKind == BodyKind::map && options.mapBody.is_object()) {
        for (auto it = options.mapBody.begin(); it != options.mapBody.end(); ++it)
            params[it.key()] = *it;
    }
    // Set last, so it overrides a request parameter that is also called ts.
    params["ts"] = ts;
    return params;
}

QCoro::Task<RequestStep> HeaderInterceptor::onRequest(RequestOptions options)
{
    // Nothing of the account goes to an endpoint that passed no check: such
    // a request fails as unreachable (it is sent again once the hub finds a
    // working endpoint), and the hub looks for one now.
    HostHub *hub = m_parts.hosts ? m_parts.hosts() : nullptr;
    if (hub && !hub->currentTrusted() && !isAnonymous(options)) {
        async::detach(hub->update());
        co_return RequestStep::reject(
            HttpError(HttpErrorType::connectionError, QStringLiteral("no endpoint has passed its check"), options),
            true);
    }
    try {
        if (!m_parts.clock || !m_parts.sign || !m_parts.identity)
            throw std::logic_error("the API client has no signer");
        const qint64 ts = m_parts.clock();
        const QString sign = m_parts.sign(signParams(options, ts));
        HttpHeaders headers = m_parts.identity();
        if (isAnonymous(options)) {
            for (auto &h : headers) {
                if (h.first == QLatin1String("uid"))
                    h.second = QStringLiteral("0");
                else if (h.first == QLatin1String("Authorization"))
                    h.second.clear();
            }
        }
        headers.append({QStringLiteral("sign"), sign});
        headers.append({QStringLiteral("ts"), QString::number(ts)});
        for (const auto &h : headers)
            options.setHeader(h.first, h.second);
    } catch (const std::exception &e) {
        co_return RequestStep::reject(HttpError(HttpErrorType::unknown, QString::fromUtf8(e.what()), options), true);
    }
    co_return RequestStep::next(std::move(options));
}

Json ResponseInterceptor::decryptBody(const Json &body, const QString &serverKey)
{
    if (!body.is_string())
        throw std::runtime_error("the answer is not text");
    // The shared key of the last server key (an X25519 operation saved per answer).
    static QString lastServerKey;
    static QByteArray lastClientKey;
    static QString sharedKey;
    const QByteArray clientKey = CryptoUtils::getKeypair().publicKey;
    if (serverKey != lastServerKey || clientKey != lastClientKey || sharedKey.isEmpty()) {
        sharedKey = CryptoUtils::getSharedKey(serverKey);
        lastServerKey = serverKey;
        lastClientKey = clientKey;
    }
    const QString key = sharedKey;
    const QByteArray bytes = CryptoUtils::decryptFromBase64(QString::fromStdString(body.get<std::string>()), key);
    return parseDecryptedAnswer(bytes);
}

QCoro::Task<ResponseStep> ResponseInterceptor::onResponse(HttpResponse response)
{
    try {
        const auto flag = response.request.extras.find("isEncryptDataKey");
        bool decrypt = true;
        if (flag != response.request.extras.end()) {
            if (!flag->is_boolean())
                throw std::runtime_error("isEncryptDataKey is not a flag");
            decrypt = flag->get<bool>();
        }
        if (decrypt)
            response.data = decryptBody(response.data, m_parts.serverKey ? m_parts.serverKey() : QString());
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        debugPrint(QStringLiteral("🔔 net<res> [900] %1\n(stack not available)").arg(text));
        RequestOptions request = response.request;
        co_return ResponseStep::reject(
            HttpError(HttpErrorType::unknown, text, std::move(request), std::move(response)));
    }
    co_return ResponseStep::next(std::move(response));
}

// For requests to a full URL that want raw bytes. It sets no timeouts or size limit, unlike
// baseOptions(), so the defaults of RequestOptions apply unless the caller changes them.
RequestOptions DioClient::plainOptions(const QString &url)
{
    RequestOptions o;
    o.baseUrl = url;
    o.responseType = ResponseType::bytes;
    o.staticHosts = staticHosts();
    return o;
}
