#pragma once

#include "async/cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "platform/json.h"

#include <chrono>
#include <exception>
#include <optional>

using HttpHeaders = QList<QPair<QString, QString>>;

enum class HttpVersion { any, http1_1, http2, http3 };
enum class ResponseType { json, bytes, plain };
enum class BodyKind { none, map, multipart, bytes, text };

// One part of a multipart body: a text field, or a file with its name and type.
struct MultipartPart {
    QString name;
    QString value;
    bool isFile = false;
    QString fileName;
    QByteArray data;
    QString contentType;
};

// Largest answer body accepted, by kind of request (bytes); a larger one is
// cut off while it arrives and the request fails.
namespace ResponseLimit {
inline constexpr qint64 api = qint64(8) << 20;
inline constexpr qint64 picture = qint64(16) << 20;
inline constexpr qint64 rangeList = qint64(8) << 20;
inline constexpr qint64 geoFile = qint64(64) << 20;
inline constexpr qint64 dnsMessage = 65535;
inline constexpr qint64 seedFile = qint64(1) << 20;
inline constexpr qint64 other = qint64(32) << 20;
}  // namespace ResponseLimit

struct RequestOptions {
    QString method = QStringLiteral("GET");
    QString baseUrl;
    QString path;
    QList<QPair<QString, QString>> query;
    HttpHeaders headers;
    Json extras = Json::object();  // carried to the response
    QString contentType;           // e.g. "application/json", "application/x-www-form-urlencoded"
    bool omitContentType = false;  // send no content type at all (a map body is still form-encoded)
    BodyKind bodyKind = BodyKind::none;
    Json mapBody = Json::object();  // form or JSON by content type; lists become repeated fields
    QList<MultipartPart> multipart;
    QByteArray bytesBody;
    QString textBody;
    ResponseType responseType = ResponseType::json;
    std::chrono::milliseconds connectTimeout{0};  // 0: no limit of our own
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    std::chrono::milliseconds totalTimeout{0};  // the whole request
    bool tcpKeepAlive = false;                  // probes after 90 s idle, every 30 s
    std::optional<CancelToken> cancelToken;
    bool validateStatus = true;                // a status outside 2xx is a bad-response error
    QList<QPair<QString, QString>> resolve;    // host name -> IPv4 address, for the URL's port
    QList<QPair<QString, QString>> connectTo;  // host name -> IPv4 address: TLS and Host stay on the name
    // The build's static name mapping: host name -> "IPv4" or "IPv4:port".
    // The name resolves to the address; with a port, the scheme's default
    // port of the name is served there (loopback services of the dev brand).
    QList<QPair<QString, QString>> staticHosts;
    HttpVersion httpVersion = HttpVersion::any;
    qint64 maxResponseBytes = ResponseLimit::other;

    QUrl url() const;
    QString header(const QString &name) const;  // case-insensitive; empty when absent
    void setHeader(const QString &name, const QString &value);
    void removeHeader(const QString &name);
};

struct HttpResponse {
    int statusCode = 0;
    QString statusMessage;
    HttpHeaders headers;
    QByteArray bytes;  // the raw body
    Json data;         // decoded by the response type (null for bytes)
    Json extras = Json::object();
    QString httpVersion;  // "1.0", "1.1", "2.0", "3.0" or "other"
    RequestOptions request;

    QString header(const QString &name) const;
};

enum class HttpErrorType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};

QString httpErrorTypeName(HttpErrorType type);

// True for an absolute https address with a host: the only kind the program
// fetches or opens when the service names it.
bool isHttpsUrl(const QString &url);

struct HttpError : std::exception {
    HttpErrorType type = HttpErrorType::unknown;
    QString message;
    std::optional<HttpResponse> response;
    RequestOptions request;

    HttpError() = default;
    HttpError(HttpErrorType t, QString msg, RequestOptions req, std::optional<HttpResponse> resp = std::nullopt);
    const char *what() const noexcept override { return m_what.c_str(); }
    QString toString() const { return QString::fromStdString(m_what); }

private:
    std::string m_what;
};
