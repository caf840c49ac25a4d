/*
 * Turns line records into JSON and back. The field table of the header is expanded twice here,
 * once into reads and once into writes, so both directions cover the same keys. The tier lists are
 * built from per-line conversions, and an exception from one line ends the whole list read.
 */
#include "line.h"

Line Line::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "Line");
    Line l;
#define VYR_READ(kind, name, key) l.name = VYR_FIELD_READ_##kind(obj, key);
    VYR_LINE_FIELDS(VYR_READ)
#undef VYR_READ
    return l;
}

Json Line::toJson() const
{
    Json out = Json::object();
#define VYR_WRITE(kind, name, key) out[key] = jsonread::toJson(name);
    VYR_LINE_FIELDS(VYR_WRITE)
#undef VYR_WRITE
    return out;
}

QList<Line> Lines::allLines() const { return vip.value_or(QList<Line>()) + svip.value_or(QList<Line>()); }

namespace {
std::optional<QList<Line>> readList(const Json &obj, const char *key)
{
    // Missing and null give nullopt, which stays distinct from an empty array; writeList turns
    // nullopt back into null.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_array())
        throw jsonread::JsonReadError(std::string("field \"") + key + "\" must be a list, found " + it->type_name());
    QList<Line> out;
    for (const auto &item : *it)
        out << Line::fromJson(item);
    return out;
}

Json writeList(const std::optional<QList<Line>> &list)
{
    if (!list)
        return nullptr;
    Json out = Json::array();
    for (const auto &l : *list)
        out.push_back(l.toJson());
    return out;
}
}  // namespace

Lines Lines::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "Lines");
    Lines lines;
    // The presence of either tier key decides, even with a null value; route_list is then ignored.
    if (obj.contains("vip") || obj.contains("svip")) {
        lines.vip = readList(obj, "vip");
        lines.svip = readList(obj, "svip");
    } else if (obj.contains("route_list")) {
        const auto all = readList(obj, "route_list").value_or(QList<Line>());
        QList<Line> vip, svip;
        // Lines of a type other than 0 and 1 land in neither tier: types 0, 1 and 2 give one VIP
        // and one SVIP line.
        for (const Line &l : all) {
            if (l.type == 0)
                vip << l;
            else if (l.type == 1)
                svip << l;
        }
        // From route_list both tiers are set, possibly to empty lists; with none of the three keys
        // both stay nullopt.
        lines.vip = vip;
        lines.svip = svip;
    }
    return lines;
}

Json Lines::toJson() const
{
    Json out = Json::object();
    out["vip"] = writeList(vip);
    out["svip"] = writeList(svip);
    return out;
}
