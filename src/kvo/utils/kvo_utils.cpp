/*
 * Decides which engine a request belongs to and turns requests, responses and errors into log
 * entries. The engine choice takes the host from the request's extras or, failing that, from the
 * hub, and compares it with the URL. The log overloads all end in one text builder, which asks for
 * the engine, leaves out the listed credential fields and wraps the finished text. The storage box
 * is opened by a separate call that has to come before the box is used.
 */
#include "kvo_utils.h"

#include "host_hub.h"
#include "kvo.h"
#include "kvo_log.h"

#include <QStringDecoder>
#include <QUrl>

QString kvoEngineName(KvoEngine engine)
{
    return engine == KvoEngine::kvo ? QStringLiteral("kvo") : QStringLiteral("standard");
}

void KvoUtils::initialize()
{
    box.set(rw_box::createRwBox(QStringLiteral("kvo")));
    kvoLog(QStringLiteral("kvo get storage init: true"));
}

Host KvoUtils::getHost(const Json &extras)
{
    // Before the hub exists, a default-built Host stands in.
    Host fallback = Kvo::hostHub ? Kvo::hostHub->current() : Host{};
    if (!extras.is_object())
        return fallback;
    // All four keys must be present before a parse is tried, so extras that carry other data take
    // the fallback without a log line.
    for (const char *key : {"host", "ip", "port", "mode"}) {
        if (!extras.contains(key))
            return fallback;
    }
    if (auto host = Host::tryFromJson(extras))
        return *host;
    kvoLog(
        QStringLiteral("kvo invalid host extra, fallback to current: %1").arg(QString::fromStdString(extras.dump())));
    return fallback;
}

KvoEngine KvoUtils::engine(const RequestOptions &options)
{
    const Host host = getHost(options.extras);
    const QString urlHost = options.url().host();
    // The empty check is needed because contains is true for an empty string. A request to another
    // host stays with the standard engine even when the endpoint is in Lv2 mode.
    if (!urlHost.isEmpty() && host.schemeHost().contains(urlHost) && host.isLv2Mode())
        return KvoEngine::kvo;
    return KvoEngine::standard;
}

namespace {
const QStringList kSecretFields{QStringLiteral("password"), QStringLiteral("old_password"),
                                QStringLiteral("new_password")};

// Returns a filtered copy; keys are matched exactly, case included. With deep false only the top
// level is filtered: a password inside a nested object stays, while deep true also goes through
// nested objects and arrays.
Json withoutKeys(const Json &v, const QStringList &keys, bool deep)
{
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (keys.contains(QString::fromStdString(it.key())))
                continue;
            out[it.key()] = deep ? withoutKeys(*it, keys, deep) : *it;
        }
        return out;
    }
    if (v.is_array() && deep) {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(withoutKeys(item, keys, deep));
        return out;
    }
    return v;
}

QString indented(const Json &v)
{
    // The replace handler substitutes invalid UTF-8, on which dump would otherwise throw and lose
    // the entry.
    return QString::fromStdString(v.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString requestBodyText(const RequestOptions &r)
{
    switch (r.bodyKind) {
    case BodyKind::none: return QString();
    case BodyKind::multipart: {
        QStringList files;
        // Only file parts are listed, as name:fileName joined with semicolons; the other parts are
        // left out of the entry.
        for (const auto &p : r.multipart) {
            if (p.isFile)
                files << p.name + QLatin1Char(':') + p.fileName;
        }
        return files.join(QLatin1Char(';'));
    }
    case BodyKind::bytes: {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Storing into a QString runs the decoding, so hasError has to be asked afterwards.
        // Stateless makes a sequence cut off at the end count as an error too.
        QString text = utf8.decode(r.bytesBody);
        if (!utf8.hasError())
            return text;
        Json list = Json::array();
        // Bytes that are not UTF-8 are shown as numbers from 0 to 255; the cast keeps 0xff from
        // becoming -1.
        for (char c : r.bytesBody)
            list.push_back(int(quint8(c)));
        return indented(list);
    }
    case BodyKind::map: return indented(withoutKeys(r.mapBody, kSecretFields, false));
    // Dumped as a JSON string, so line breaks in the text appear escaped and do not split the
    // entry.
    case BodyKind::text: return indented(Json(r.textBody.toStdString()));
    }
    return QString();
}

QString headersText(const HttpHeaders &headers)
{
    QStringList parts;
    for (const auto &h : headers) {
        // Header names have no fixed case, so the credential is matched without regard to it.
        if (h.first.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0)
            continue;
        parts << h.first + QStringLiteral(": ") + h.second;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Lines longer than the wrap width are broken.
QString wrap(const QString &text, int width = 1000)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // A line of 2500 characters gives pieces of 1000, 1000 and 500; the test for i == 0 lets
        // an empty line through once, so blank lines survive.
        for (int i = 0; i < line.size() || i == 0; i += width) {
            out << line.mid(i, width);
            if (line.isEmpty())
                break;
        }
    }
    return out.join(QLatin1Char('\n'));
}
}  // namespace

QString KvoUtils::netlogText(const RequestOptions &request, const HttpResponse *response, const HttpError *error,
                             const QString &tag, bool isShowHeaders)
{
    // An error may carry the response that came with it; its status is then shown as for a normal
    // one.
    const HttpResponse *status = response ? response : (error && error->response ? &*error->response : nullptr);
    QString text =
        tag + QStringLiteral(" [") + kvoEngineName(engine(request)) + QStringLiteral("] ") + request.method.toUpper();
    if (status) {
        text += QLatin1Char(' ') + QString::number(status->statusCode);
        if (status->statusCode != 200 && !status->statusMessage.isEmpty())
            text += QLatin1Char('(') + status->statusMessage + QLatin1Char(')');
    }
    text += QLatin1Char(' ') + request.url().toString();
    if (isShowHeaders)
        text += QStringLiteral("\nheaders: ") + headersText(request.headers);
    if (request.bodyKind != BodyKind::none)
        text += QStringLiteral("\nreq: ") + requestBodyText(request);
    // An error takes precedence: the body of a response is then not printed.
    if (error) {
        text += QStringLiteral("\nerr: ") + error->toString();
    } else if (response) {
        switch (request.responseType) {
        case ResponseType::bytes:
            text += QStringLiteral("\nres(bytes): ") + QString::number(response->bytes.size());
            break;
        case ResponseType::plain:
            text += QStringLiteral("\nres(plain): ") +
                    QString::fromStdString(response->data.dump(-1, ' ', false, Json::error_handler_t::replace));
            break;
        case ResponseType::json:
            // Here the fields are dropped at any depth, whereas a map request body is filtered at
            // its top level only.
            if (response->data.is_object())
                text +=
                    QStringLiteral("\nres(json): ") +
                    indented(withoutKeys(response->data, {QStringLiteral("token"), QStringLiteral("password")}, true));
            else if (response->data.is_string())
                text += QStringLiteral("\nres(plain): ") +
                        QString::fromStdString(response->data.dump(-1, ' ', false, Json::error_handler_t::replace));
            else
                text += QStringLiteral("\nres(stream): (empty)");
            break;
        }
    }
    return wrap(text);
}

void KvoUtils::netlog(const RequestOptions &request, const QString &tag, bool isShowHeaders)
{
    kvoLog(netlogText(request, nullptr, nullptr, tag, isShowHeaders));
}

void KvoUtils::netlog(const HttpResponse &response, const QString &tag, bool isShowHeaders)
{
    kvoLog(netlogText(response.request, &response, nullptr, tag, isShowHeaders));
}

void KvoUtils::netlog(const HttpError &error, const QString &tag, bool isShowHeaders)
{
    kvoLog(netlogText(error.request, nullptr, &error, tag, isShowHeaders));
}
