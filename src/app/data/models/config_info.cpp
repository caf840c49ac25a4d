/*
 * Reads and writes the configuration types by expanding their field lists, so that each listed
 * field is handled once in each direction. ConfigInfo's reader hands nested objects and lists to
 * readActivity and readShares, which call the nested types' own fromJson; toJson goes the same way
 * back. A wrong shape in a nested part throws and ends the whole read.
 */
#include "config_info.h"

ActivityInfo ActivityInfo::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "ActivityInfo");
    ActivityInfo a;
// X(INT, id) becomes a.id = VYR_FIELD_READ_INT(obj, "id"): the kind picks the reader and the name
// is also the JSON key.
#define VYR_READ(kind, name) a.name = VYR_FIELD_READ_##kind(obj, #name);
    VYR_ACTIVITY_FIELDS(VYR_READ)
#undef VYR_READ
    return a;
}

Json ActivityInfo::toJson() const
{
    Json out = Json::object();
#define VYR_WRITE(kind, name) out[#name] = jsonread::toJson(name);
    VYR_ACTIVITY_FIELDS(VYR_WRITE)
#undef VYR_WRITE
    return out;
}

ShareInfo ShareInfo::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "ShareInfo");
    ShareInfo s;
#define VYR_READ(kind, name) s.name = VYR_FIELD_READ_##kind(obj, #name);
    VYR_SHARE_FIELDS(VYR_READ)
#undef VYR_READ
    return s;
}

Json ShareInfo::toJson() const
{
    Json out = Json::object();
#define VYR_WRITE(kind, name) out[#name] = jsonread::toJson(name);
    VYR_SHARE_FIELDS(VYR_WRITE)
#undef VYR_WRITE
    return out;
}

namespace {
std::optional<ActivityInfo> readActivity(const Json &obj, const char *key)
{
    // A missing key and null both mean no value; any other non-object makes fromJson throw.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    return ActivityInfo::fromJson(*it);
}

std::optional<QList<ShareInfo>> readShares(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_array())
        throw jsonread::JsonReadError(std::string("field \"") + key + "\" must be a list, found " + it->type_name());
    QList<ShareInfo> out;
    // One bad entry throws and loses the whole list; entries are not skipped.
    for (const auto &item : *it)
        out << ShareInfo::fromJson(item);
    return out;
}

Json writeActivity(const std::optional<ActivityInfo> &a) { return a ? a->toJson() : Json(nullptr); }

Json writeShares(const std::optional<QList<ShareInfo>> &list)
{
    // No value is written as null but an empty list as [], so readShares can tell them apart
    // again.
    if (!list)
        return nullptr;
    Json out = Json::array();
    for (const auto &s : *list)
        out.push_back(s.toJson());
    return out;
}
}  // namespace

#define VYR_FIELD_READ_INTLIST(obj, key) jsonread::safeIntList(obj, key)
#define VYR_FIELD_READ_ACTIVITY(obj, key) readActivity(obj, key)
#define VYR_FIELD_READ_SHARES(obj, key) readShares(obj, key)
#define VYR_FIELD_WRITE_INT(v) jsonread::toJson(v)
#define VYR_FIELD_WRITE_TEXT(v) jsonread::toJson(v)
// ConfigInfo writes by kind, since its nested kinds need their own writers; the two smaller types
// call toJson directly.
#define VYR_FIELD_WRITE_INTLIST(v) jsonread::toJson(v)
#define VYR_FIELD_WRITE_ACTIVITY(v) writeActivity(v)
#define VYR_FIELD_WRITE_SHARES(v) writeShares(v)

ConfigInfo ConfigInfo::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "ConfigInfo");
    ConfigInfo c;
#define VYR_READ(kind, name) c.name = VYR_FIELD_READ_##kind(obj, #name);
    VYR_CONFIG_FIELDS(VYR_READ)
#undef VYR_READ
    return c;
}

Json ConfigInfo::toJson() const
{
    Json out = Json::object();
#define VYR_WRITE(kind, name) out[#name] = VYR_FIELD_WRITE_##kind(name);
    VYR_CONFIG_FIELDS(VYR_WRITE)
#undef VYR_WRITE
    return out;
}

std::optional<QList<qint64>> ConfigInfo::readIntList(const Json &value)
{
    // safeIntList looks a list up by key, so the bare value is wrapped: [1,"2"] becomes
    // {"v":[1,"2"]} and gives 1 and 2.
    Json holder = Json::object();
    holder["v"] = value;
    return jsonread::safeIntList(holder, "v");
}
