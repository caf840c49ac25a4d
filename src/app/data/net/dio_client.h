#pragma once

#include "http_client.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class HostHub;

// What the API client takes from the application when it is made.
struct ApiClientParts {
    // The hub whose current endpoint requests go to; none: no endpoint check.
    std::function<HostHub *()> hosts;
    // Unix time in whole seconds (the "ts" of the signature).
    std::function<qint64()> clock;
    // The signature of a request's parameters.
    std::function<QString(const Json &)> sign;
    // The identity headers in their fixed order; throws when a source fails.
    std::function<HttpHeaders()> identity;
    // The key answers are decrypted with.
    std::function<QString()> serverKey;
    // Moves whenever an account ends: an answer to a request sent for an
    // account that has gone is dropped.
    std::function<quint64()> accountGeneration;
};

// The one HTTP client of the service API, with its hook chain: identity
// headers and signature, network log, gateway to the current endpoint,
// answer decryption, network log. It reports and decides nothing above the
// request: a login the service calls expired is the `unauthorized` signal.
class DioClient : public QObject {
    Q_OBJECT
public:
    explicit DioClient(ApiClientParts parts);
    // The application's client (see install); until then one without parts,
    // whose requests fail for want of a signature.
    static DioClient &instance();
    // Makes `client` the application's; it lives to the end of the process
    // (requests may still hold the chain at exit).
    static void install(DioClient *client);

    const ApiClientParts &parts() const { return m_parts; }
    quint64 accountGeneration() const { return m_parts.accountGeneration ? m_parts.accountGeneration() : 0; }
    HostHub *hosts() const { return m_parts.hosts ? m_parts.hosts() : nullptr; }

    HttpClient &client() { return m_client; }
    // Connect, send and receive limits of every API request.
    static constexpr std::chrono::milliseconds kLimit{15000};
    // A request with the client's base options.
    static RequestOptions baseOptions();
    // The static name mapping of API requests (the build's; tests change it).
    static QList<QPair<QString, QString>> &staticHosts();
    // A download of url as bytes for a client without the service's hooks
    // (pictures, route data), with the static name mapping.
    static RequestOptions plainOptions(const QString &url);

signals:
    // An account's request was answered "login expired" (code 4003), with
    // the service's message if it gave one.
    void unauthorized(std::optional<QString> message);

private:
    ApiClientParts m_parts;
    HttpClient m_client;
};

class HeaderInterceptor : public Interceptor {
public:
    explicit HeaderInterceptor(const ApiClientParts &parts) : m_parts(parts) {}
    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
    // The parameters that enter the signature, with "ts".
    static Json signParams(const RequestOptions &options, qint64 ts);
    // Requests to an endpoint not yet checked (extras "anonymous") carry no
    // account identity: uid 0 and no token.
    static bool isAnonymous(const RequestOptions &options);

private:
    const ApiClientParts &m_parts;
};

class ResponseInterceptor : public Interceptor {
public:
    explicit ResponseInterceptor(const ApiClientParts &parts) : m_parts(parts) {}
    QCoro::Task<ResponseStep> onResponse(HttpResponse response) override;
    // The body decrypted with serverKey (throws on failure).
    static Json decryptBody(const Json &body, const QString &serverKey);

private:
    const ApiClientParts &m_parts;
};
