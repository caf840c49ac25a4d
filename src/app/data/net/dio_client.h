#pragma once

#include "http_client.h"

#include <chrono>

// The one HTTP client of the service API, with its hook chain: identity
// headers and signature, network log, gateway to the current endpoint,
// answer decryption, network log.
class DioClient {
public:
    static DioClient &instance();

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

    void addInterceptors();

private:
    DioClient();  // _internal
    HttpClient m_client;
};

class HeaderInterceptor : public Interceptor {
public:
    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
    // The parameters that enter the signature, with "ts".
    static Json signParams(const RequestOptions &options, qint64 ts);
    // Requests to an endpoint not yet checked (extras "anonymous") carry no
    // account identity: uid 0 and no token.
    static bool isAnonymous(const RequestOptions &options);
};

class ResponseInterceptor : public Interceptor {
public:
    QCoro::Task<ResponseStep> onResponse(HttpResponse response) override;
    // The body decrypted with the current server key (throws on failure).
    static Json decryptBody(const Json &body);
};
