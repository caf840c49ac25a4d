/*
 * Converts a User to and from JSON by expanding VYR_USER_FIELDS once per direction, so both cover
 * the same keys.
 */
#include "user.h"

User User::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "User");
    User u;
#define VYR_READ(kind, name) u.name = VYR_FIELD_READ_##kind(obj, #name);
    VYR_USER_FIELDS(VYR_READ)
#undef VYR_READ
    return u;
}

Json User::toJson() const
{
    Json out = Json::object();
#define VYR_WRITE(kind, name) out[#name] = jsonread::toJson(name);
    VYR_USER_FIELDS(VYR_WRITE)
#undef VYR_WRITE
    return out;
}
