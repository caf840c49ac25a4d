/*
 * Reads and writes the two range list announcements. Both entries are filled whether or not the
 * JSON names them, while a wrongly typed field throws.
 */
#include "route_allot.h"

RouteAllotItem RouteAllotItem::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "RouteAllotItem");
    return RouteAllotItem{jsonread::intOr(obj, "id", 0), jsonread::stringOr(obj, "url"),
                          jsonread::stringOr(obj, "sha256")};
}

Json RouteAllotItem::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["url"] = url.toStdString();
    // An empty hash is left out instead of written as empty text; a missing key reads as empty
    // text, so the round trip is equal.
    if (!sha256.isEmpty())
        out["sha256"] = sha256.toStdString();
    return out;
}

namespace {
RouteAllotItem readItem(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    // Reading an empty object gives the defaults: id 0 and empty texts.
    if (it == obj.end() || it->is_null())
        return RouteAllotItem::fromJson(Json::object());
    return RouteAllotItem::fromJson(*it);
}
}  // namespace

RouteAllot RouteAllot::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "RouteAllot");
    return RouteAllot{readItem(obj, "chn"), readItem(obj, "nochn")};
}

Json RouteAllot::toJson() const
{
    Json out = Json::object();
    out["chn"] = chn.toJson();
    out["nochn"] = nochn.toJson();
    return out;
}
