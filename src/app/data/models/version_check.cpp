/*
 * Converts a VersionCheck to and from JSON through two expansions of VYR_VERSION_CHECK_FIELDS, so
 * a new row needs no change in either function.
 */
#include "version_check.h"

VersionCheck VersionCheck::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "VersionCheck");
    VersionCheck v;
#define VYR_READ(kind, name) v.name = VYR_FIELD_READ_##kind(obj, #name);
    VYR_VERSION_CHECK_FIELDS(VYR_READ)
#undef VYR_READ
    return v;
}

Json VersionCheck::toJson() const
{
    Json out = Json::object();
#define VYR_WRITE(kind, name) out[#name] = jsonread::toJson(name);
    VYR_VERSION_CHECK_FIELDS(VYR_WRITE)
#undef VYR_WRITE
    return out;
}
