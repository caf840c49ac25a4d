/*
 * Resolves names over HTTPS by racing several endpoints. The race wraps each URL in a maker that
 * receives a cancel token; the request posts the wire query, parses the reply with the Dns codec
 * and filters the answers by record type. Failures turn into an empty list, which the race's
 * predicate refuses, so one failing endpoint does not decide the result.
 */
#include "doh.h"

#include "async/combinators.h"
#include "brand_config.h"
#include "dns.h"
#include "http_client.h"
#include "kvo_log.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kLimit = 5000ms;

const QList<QPair<QString, QString>> &staticHosts()
{
    // The settings are built once, on the first call; later calls return the same list by
    // reference.
    static const auto hosts = generated::makeBrandSettings().staticHosts;
    return hosts;
}

QString listText(const QStringList &list)
{
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}
}  // namespace

bool Doh::isIpv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        // At most three characters keep toInt well within range.
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const int v = p.toInt();
        // Comparing with the printed number rejects leading zeros: 01 reads as 1 and prints as 1.
        if (v > 255 || QString::number(v) != p)
            return false;
    }
    return true;
}

// Keeps what fits the type: addresses for A, names for CNAME, without their final dot (x.y.
// becomes x.y). TXT texts have no fixed form and pass unchanged.
QStringList Doh::normalizeAnswers(const QStringList &list, DnsRecordType type)
{
    QStringList out;
    switch (type) {
    case DnsRecordType::txt: return list;
    case DnsRecordType::a:
        for (const QString &s : list) {
            if (isIpv4(s))
                out << s;
        }
        return out;
    case DnsRecordType::cname:
        for (const QString &s : list) {
            if (!isIpv4(s))
                out << (s.endsWith(QLatin1Char('.')) ? s.chopped(1) : s);
        }
        return out;
    }
    return out;
}

QCoro::Task<QStringList> Doh::dnsResolve(QString url, CancelToken cancelToken, QString name, DnsRecordType type)
{
    RequestOptions o;
    o.maxResponseBytes = ResponseLimit::dnsMessage;
    o.method = QStringLiteral("POST");
    o.baseUrl = url;
    o.bodyKind = BodyKind::bytes;
    o.bytesBody = Dns::buildQuery(name, type);
    o.contentType = QStringLiteral("application/dns-message");
    o.setHeader(QStringLiteral("accept"), QStringLiteral("application/dns-message"));
    // The limit is given for each phase separately, not for the exchange as a whole.
    o.connectTimeout = kLimit;
    o.sendTimeout = kLimit;
    o.receiveTimeout = kLimit;
    o.responseType = ResponseType::bytes;
    o.cancelToken = cancelToken;
    // The status is judged below, where anything but 200 counts as no answer.
    o.validateStatus = false;
    o.staticHosts = staticHosts();
    try {
        HttpClient client;  // a fresh client: no hooks of the application
        const HttpResponse r = co_await client.fetch(o);
        if (r.statusCode != 200 || r.bytes.isEmpty())
            co_return QStringList();
        co_return normalizeAnswers(Dns::parseResponse(r.bytes, type), type);
    } catch (const HttpError &e) {
        // Cancelling is the normal end for the losers of a race, so it is not logged as an error.
        if (e.type != HttpErrorType::cancel)
            kvoLog(QStringLiteral("dns resolve error: %1").arg(e.toString()));
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("dns resolve error: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return QStringList();
}

namespace {
QCoro::Task<QStringList> loggedResolve(int position, int total, QString url, CancelToken token, QString name,
                                       DnsRecordType type)
{
    QStringList list;
    try {
        list = co_await Doh::dnsResolve(url, token, name, type);
    } catch (const std::exception &e) {
        kvoLog(QStringLiteral("doh fast error: %1").arg(QString::fromUtf8(e.what())));
        co_return QStringList();
    }
    // No entry once the token is cancelled: an empty list would then look like an endpoint without
    // answers.
    if (!token.isCancelled())
        kvoLog(QStringLiteral("doh fast: %1/%2 %3, %4, %5, %6")
                   .arg(position)
                   .arg(total)
                   .arg(url, name, dnsTypeName(type), listText(list)));
    co_return list;
}
}  // namespace

QCoro::Task<std::optional<QStringList>> Doh::fast(QString name, DnsRecordType type,
                                                  std::optional<QStringList> endpoints)
{
    const QStringList urls = endpoints ? *endpoints : generated::makeBrandSettings().dohUrls;
    std::vector<std::function<QCoro::Task<QStringList>(CancelToken)>> makers;
    const int total = int(urls.size());
    for (int i = 0; i < total; ++i) {
        const QString &url = urls[i];
        // Capturing url copies the string although it is a reference here, and loggedResolve takes
        // its arguments by value, so the coroutine does not depend on the loop or the list staying
        // alive.
        makers.emplace_back([i, total, url, name, type](CancelToken token) {
            return loggedResolve(i + 1, total, url, token, name, type);
        });
    }
    co_return co_await async::firstAcceptable<QStringList>(std::move(makers),
                                                           [](const QStringList &l) { return !l.isEmpty(); });
}
