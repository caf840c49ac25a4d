/*
 * Reads the host configuration from JSON into typed values, writes it back, and answers which
 * endpoints it offers. Control runs from fromRawJson through fromJson into the nested Domains,
 * Resloves and Reslove readers, which share the small checking helpers. A wrong type at any of
 * these levels throws HostConfigError, so the caller never receives a half-read document. Unset
 * optional values are written as null, which the readers treat like an absent key.
 */
#include "host_config.h"

#include "brand_config.h"
#include "utils/str_utils.h"

#include <QRegularExpression>

namespace {
[[noreturn]] void invalid(const std::string &what) { throw HostConfigError(what); }

// The returned pointer refers into obj, so it must not outlive it. A null value gives nullptr just
// as a missing key does.
const Json *member(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

QStringList textList(const Json &obj, const char *key)
{
    QStringList out;
    const Json *v = member(obj, key);
    if (!v)
        return out;
    if (!v->is_array())
        invalid(std::string("\"") + key + "\" must be a list");
    // One item that is not a text rejects the whole list instead of being skipped.
    for (const auto &item : *v) {
        if (!item.is_string())
            invalid(std::string("\"") + key + "\" must hold texts");
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

std::optional<QString> optText(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        invalid(std::string("\"") + key + "\" must be a text");
    return QString::fromStdString(v->get<std::string>());
}

// Returns the very reference it was given, so a check can be written inline without copying the
// document; the argument must therefore outlive the result.
const Json &object(const Json &v, const char *what)
{
    if (!v.is_object())
        invalid(std::string(what) + " must be an object");
    return v;
}

Json listJson(const QStringList &list)
{
    // Starting from an array makes an empty list come out as [], not null.
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}
}  // namespace

Reslove Reslove::fromJson(const Json &v)
{
    const Json &obj = object(v, "a mapping");
    Reslove r;
    r.host = optText(obj, "host");
    r.ip = optText(obj, "ip");
    r.supports = textList(obj, "supports");
    return r;
}

Json Reslove::toJson() const
{
    Json out = Json::object();
    out["host"] = host ? Json(host->toStdString()) : Json(nullptr);
    out["ip"] = ip ? Json(ip->toStdString()) : Json(nullptr);
    out["supports"] = listJson(supports);
    return out;
}

QStringList Domains::platformDomains() const
{
    QStringList out;
    for (const QString &d : pc + all)
        out << Utils::addScheme(d);
    return out;
}

QStringList Domains::ipHostDomains(std::optional<QString> cdnSuffix) const
{
    // The brand's suffix is read once and kept for the life of the process.
    static const QString brandSuffix = generated::makeBrandSettings().cdnSuffix;
    const QString suffix = cdnSuffix.value_or(brandSuffix);
    QStringList out;
    for (const QString &d : platformDomains()) {
        if (suffix.isEmpty() || !d.endsWith(suffix))
            out << d;
    }
    return out;
}

Domains Domains::fromJson(const Json &v)
{
    const Json &obj = object(v, "\"domains\"");
    // The values are positional and must follow the field order in Domains: all, android, ios, pc.
    // Swapping two would compile and silently mix up the platforms.
    return Domains{textList(obj, "all"), textList(obj, "android"), textList(obj, "ios"), textList(obj, "pc")};
}

Json Domains::toJson() const
{
    Json out = Json::object();
    out["all"] = listJson(all);
    out["android"] = listJson(android);
    out["ios"] = listJson(ios);
    out["pc"] = listJson(pc);
    return out;
}

Resloves Resloves::fromJson(const Json &v)
{
    const Json &obj = object(v, "\"ips\"");
    Resloves r;
    if (const Json *e = member(obj, "enabled")) {
        // JSON true is not an integer and is rejected. Other integers such as 0 or 2 are accepted
        // and kept, but isEnabled() is false for them.
        if (!e->is_number_integer())
            invalid("\"enabled\" must be an integer");
        r.enabled = e->get<qint64>();
    }
    if (const Json *m = member(obj, "mappings")) {
        if (!m->is_array())
            invalid("\"mappings\" must be a list");
        for (const auto &item : *m)
            r.mappings << Reslove::fromJson(item);
    }
    return r;
}

Json Resloves::toJson() const
{
    Json out = Json::object();
    out["enabled"] = enabled ? Json(*enabled) : Json(nullptr);
    Json list = Json::array();
    for (const Reslove &r : mappings)
        list.push_back(r.toJson());
    out["mappings"] = list;
    return out;
}

bool HostConfig::isAvailable() const
{
    // One "pc" or "all" domain is enough, whatever "ips" says; "android" and "ios" entries do not
    // count here.
    if (domains && !domains->platformDomains().isEmpty())
        return true;
    return ips && ips->isEnabled() && !ips->mappings.isEmpty();
}

bool hostUnderSuffixes(QString host, const QStringList &suffixes)
{
    host = host.trimmed().toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return false;
    for (QString s : suffixes) {
        s = s.trimmed().toLower();
        if (s.isEmpty())
            continue;
        // The added dot forces a match on a whole label: under "example.com", "api.example.com"
        // passes and "badexample.com" does not.
        if (host == s || host.endsWith(QLatin1Char('.') + s))
            return true;
    }
    return false;
}

QStringList HostConfig::foreignEndpoints(const QStringList &suffixes) const
{
    // A bare name with an optional port, after an optional https scheme.
    static const QRegularExpression bare(QStringLiteral("^(?:https://)?([A-Za-z0-9.-]+)(?::[0-9]{1,5})?/?$"));
    QStringList out;
    auto check = [&](const QString &endpoint) {
        const auto m = bare.match(endpoint.trimmed());
        // Only the captured name is compared, without scheme or port. An endpoint with another
        // scheme or a path fails the pattern and is listed as foreign.
        if (!m.hasMatch() || !hostUnderSuffixes(m.captured(1), suffixes))
            out << endpoint;
    };
    if (domains) {
        for (const QString &d : domains->pc + domains->all)
            check(d);
    }
    if (ips) {
        // Mappings are checked even when "enabled" is not 1. One without a host is checked as an
        // empty text, which the pattern refuses, so it is listed.
        for (const Reslove &r : ips->mappings)
            check(r.host.value_or(QString()));
    }
    return out;
}

HostConfig HostConfig::fromRawJson(const QString &text)
{
    const std::string s = text.toStdString();
    // The false argument turns parse exceptions off, so bad JSON surfaces as HostConfigError like
    // the other faults.
    Json doc = Json::parse(s, nullptr, false);
    if (doc.is_discarded())
        invalid("not JSON");
    return fromJson(doc);
}

HostConfig HostConfig::fromJson(const Json &v)
{
    const Json &obj = object(v, "the host configuration");
    HostConfig c;
    if (const Json *d = member(obj, "domains"))
        c.domains = Domains::fromJson(*d);
    if (const Json *i = member(obj, "ips"))
        c.ips = Resloves::fromJson(*i);
    c.publickey = optText(obj, "publickey");
    static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // An absent or empty key is accepted; 63 digits or a "0x" prefix are not.
    if (c.publickey && !c.publickey->isEmpty() && !hexKey.match(*c.publickey).hasMatch())
        invalid("\"publickey\" must be 64 hexadecimal characters");
    return c;
}

Json HostConfig::toJson() const
{
    Json out = Json::object();
    out["domains"] = domains ? domains->toJson() : Json(nullptr);
    out["ips"] = ips ? ips->toJson() : Json(nullptr);
    out["publickey"] = publickey ? Json(publickey->toStdString()) : Json(nullptr);
    return out;
}
