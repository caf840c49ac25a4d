/*
 * Assembles a request's address, handles headers and turns failures into text. Headers are a list,
 * so their order and repeated names survive; lookups scan it from the front and ignore case. An
 * HttpError carries copies of its request and, when there is one, the response, so a handler can
 * examine both after the call has ended.
 */
#include "http_types.h"

#include <QStringList>
#include <QUrl>

QUrl RequestOptions::url() const
{
    QString text = baseUrl;
    if (!path.isEmpty()) {
        // An absolute path replaces the base entirely. Otherwise the join yields a single slash:
        // "x/" with "/v1" and "x" with "v1" both give "x/v1". An empty base adds no slash.
        if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
            text = path;
        else if (text.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/')))
            text += path.mid(1);
        else if (!text.endsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('/')) && !text.isEmpty())
            text += QLatin1Char('/') + path;
        else
            text += path;
    }
    QUrl u(text);
    if (!query.isEmpty()) {
        QStringList items;
        if (u.hasQuery())
            items << u.query(QUrl::FullyEncoded);
        // Names and values are encoded separately before joining, so a value "a&b" becomes "a%26b"
        // and cannot split into two items. Repeated names are kept, after any query the address
        // already had.
        for (const auto &kv : query)
            items << QString::fromLatin1(QUrl::toPercentEncoding(kv.first) + '=' + QUrl::toPercentEncoding(kv.second));
        u.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return u;
}

QString RequestOptions::header(const QString &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QString();
}

void RequestOptions::setHeader(const QString &name, const QString &value)
{
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            // The first match keeps its position and its spelling of the name; only the value
            // changes.
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

void RequestOptions::removeHeader(const QString &name)
{
    // Unlike setHeader, this acts on every entry of that name, repeats included.
    headers.removeIf([&](const QPair<QString, QString> &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QString HttpResponse::header(const QString &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QString();
}

QString httpErrorTypeName(HttpErrorType type)
{
    switch (type) {
    case HttpErrorType::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpErrorType::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpErrorType::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpErrorType::badCertificate: return QStringLiteral("badCertificate");
    case HttpErrorType::badResponse: return QStringLiteral("badResponse");
    case HttpErrorType::cancel: return QStringLiteral("cancel");
    case HttpErrorType::connectionError: return QStringLiteral("connectionError");
    case HttpErrorType::unknown: return QStringLiteral("unknown");
    }
    return QString();
}

HttpError::HttpError(HttpErrorType t, QString msg, RequestOptions req, std::optional<HttpResponse> resp)
    : type(t), message(std::move(msg)), response(std::move(resp)), request(std::move(req))
{
    // Reads the member, since msg has been moved from by now. The text is fixed here: changing
    // message later does not alter what().
    m_what = QStringLiteral("HttpError [%1]: %2").arg(httpErrorTypeName(type), message).toStdString();
}

bool isHttpsUrl(const QString &url)
{
    // Strict parsing rejects malformed text instead of repairing it. QUrl lowercases the scheme,
    // so "HTTPS" passes as well.
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
}
