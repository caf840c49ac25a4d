/*
 * Reads the connection parameters of a line and picks the name servers to use. Reading is strict
 * for most kept keys and for a set of keys whose values are discarded, so a wrong type in either
 * throws; the name server list alone is read leniently. getDns later decides between that list and
 * defaults chosen by the action.
 */
#include "line_info.h"

using jsonread::JsonReadError;

namespace {
const Json *present(const Json &obj, const char *key)
{
    // The returned pointer refers into obj, so it must not be used after obj is changed or
    // destroyed.
    auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

std::optional<bool> optBool(const Json &obj, const char *key)
{
    const Json *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw JsonReadError(std::string("field \"") + key + "\" must be a boolean, found " + v->type_name());
    return v->get<bool>();
}

// Texts of the elements, trimmed; empty ones and "null" dropped. Never fails.
std::optional<QStringList> lenientTexts(const Json &obj, const char *key)
{
    // No list gives nullopt; a list whose elements are all dropped gives an empty one.
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const Json &e : *it) {
        QString text;
        // A number is kept as its JSON text, so 8 becomes "8"; a null element leaves the text
        // empty and is dropped below.
        if (e.is_string())
            text = QString::fromStdString(e.get<std::string>());
        else if (!e.is_null())
            text = QString::fromStdString(e.dump());
        text = text.trimmed();
        if (!text.isEmpty() && text != QLatin1String("null"))
            out << text;
    }
    return out;
}
}  // namespace

QStringList LineInfo::getDns() const
{
    // An empty list counts like a missing one, so a reply with only blank entries still gets the
    // defaults.
    if (dns && !dns->isEmpty())
        return *dns;
    if (isXray())
        return {QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8")};
    return {QStringLiteral("22.0.0.1")};
}

LineInfo LineInfo::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "LineInfo");
    LineInfo info;
    info.endpoint = jsonread::stringOr(obj, "ip");
    info.theirPublicKey = jsonread::optString(obj, "their_public_key");
    info.allowIp = jsonread::stringOr(obj, "allow_ip");
    info.action = jsonread::stringOr(obj, "action");
    info.ts = jsonread::optInt(obj, "ts");
    info.typeName = jsonread::optString(obj, "type_name");
    info.dsn = jsonread::optString(obj, "dsn");
    info.dns = lenientTexts(obj, "dnss");
    info.xrayDns = jsonread::optString(obj, "xray_dns");
    info.xrayRouting = jsonread::optString(obj, "xray_routing");
    info.smartDnsUp = optBool(obj, "smart_dns_up");
    info.tunMode = optBool(obj, "tun_mode");
    // Checked for their type only.
    for (const char *key : {"id", "line_id", "is_block", "connect_time", "connect_end_time", "proxy_type",
                            "route_switch_state", "route_app_model_state", "data_transfer_type", "use_network_lock",
                            "handshake_max_time", "log_level", "mtu", "mask"})
        (void)jsonread::optInt(obj, key);
    // The value is thrown away, but a key that holds something other than text still fails the
    // read.
    for (const char *key : {"sign", "host", "geo_env_path"})
        (void)jsonread::optString(obj, key);
    for (const char *key : {"smart_exclude_applist", "global_exclude_applist", "flow_enable"})
        (void)optBool(obj, key);
    return info;
}
