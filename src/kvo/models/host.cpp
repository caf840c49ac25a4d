/*
 * Converts endpoints between their stored JSON form and the texts used to connect. Host writes its
 * mode as a name, and tryFromJson reads it back through parseMode, giving no result when the mode
 * is unusable. Reslove splits a domain/IP candidate into its parts in urlPair, and resolve joins
 * them into one line.
 */
#include "host.h"

#include "utils/str_utils.h"

#include <stdexcept>

QString hostModeName(HostMode mode)
{
    // Without a default label, compilers can warn when a new HostMode has no name here; the final
    // return covers values outside the enum.
    switch (mode) {
    case HostMode::domain: return QStringLiteral("domain");
    case HostMode::resolve: return QStringLiteral("resolve");
    case HostMode::host: return QStringLiteral("host");
    case HostMode::http3: return QStringLiteral("http3");
    }
    return QString();
}

QString Host::schemeHost() const { return Utils::addScheme(mode == HostMode::host ? ip : host); }

QString Host::baseUrl() const
{
    // Port 8443 in mode domain appends ":8443"; 443, 0 and negative ports append nothing.
    if (mode == HostMode::host || port <= 0 || port == 443)
        return schemeHost();
    return schemeHost() + QLatin1Char(':') + QString::number(port);
}

Json Host::toJson() const
{
    Json j = Json::object();
    j["host"] = host.toStdString();
    j["ip"] = ip.toStdString();
    j["port"] = port;
    j["mode"] = hostModeName(mode).toStdString();
    return j;
}

QString Host::toJsonText() const { return QString::fromStdString(toJson().dump()); }

namespace {
// A null gives an empty text and the number 12 gives "12". Strings are taken out directly because
// dump() would keep their quotes.
QString textOf(const Json &v)
{
    if (v.is_null())
        return QString();
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// Accepts " +80 " as 80 and refuses "", "-" and "8a", leaving *out untouched. A number too large
// for int also fails, but toInt has then written 0 to *out.
bool parseDecimal(const QString &text, int *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int i = t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+') ? 1 : 0;
    if (i == t.size())
        return false;
    for (; i < t.size(); ++i) {
        if (!t[i].isDigit())
            return false;
    }
    bool ok = false;
    *out = t.toInt(&ok);
    return ok;
}
}  // namespace

std::optional<HostMode> Host::parseMode(const Json &value)
{
    const QString name = textOf(value).trimmed().toLower();
    // A new mode must be added to this list too, or its stored name will not be read back. The
    // match ignores case and outer spaces, so " HTTP3 " is found.
    for (HostMode m : {HostMode::domain, HostMode::resolve, HostMode::host, HostMode::http3}) {
        if (name == hostModeName(m))
            return m;
    }
    return std::nullopt;
}

std::optional<Host> Host::tryFromJson(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    const auto modeIt = map.find("mode");
    if (modeIt == map.end())
        return std::nullopt;
    const auto mode = parseMode(*modeIt);
    if (!mode)
        return std::nullopt;
    Host h;
    h.mode = *mode;
    // An absent port, a null or a fraction leaves the default 443. Malformed text sets 443 again,
    // because a failed parse may have overwritten it.
    if (auto it = map.find("port"); it != map.end()) {
        if (it->is_number_integer())
            h.port = it->get<int>();
        else if (it->is_string() && !parseDecimal(QString::fromStdString(it->get<std::string>()), &h.port))
            h.port = 443;
    }
    if (auto it = map.find("host"); it != map.end())
        h.host = textOf(*it);
    if (auto it = map.find("ip"); it != map.end())
        h.ip = textOf(*it);
    return h;
}

std::tuple<QString, QString, int> Reslove::urlPair() const
{
    const auto [ipPart, ipPort] = Utils::pair(ip.value_or(QString()));
    const auto [hostPart, hostPort] = Utils::pair(host.value_or(QString()));
    // A port on the ip wins over one on the host: with 8443 on the ip and 444 on the host the
    // result is 8443. With neither it is 443.
    const QString portText = ipPort ? *ipPort : hostPort ? *hostPort : QStringLiteral("443");
    int port = 0;
    if (!parseDecimal(portText, &port))
        throw std::invalid_argument("malformed port \"" + portText.toStdString() + "\"");
    return {hostPart, ipPart, port};
}

QString Reslove::resolve() const
{
    const auto [h, i, port] = urlPair();
    return Utils::rmScheme(h) + QLatin1Char(':') + QString::number(port) + QLatin1Char(':') + i;
}

bool Reslove::supportsHttp3() const
{
    for (const QString &s : supports) {
        const QString t = s.trimmed().toLower();
        if (t == QLatin1String("http3") || t == QLatin1String("h3"))
            return true;
    }
    return false;
}
