/*
 * Converts the marquee items and the two newest-id records between JSON and structs. The list is
 * read by reading its elements one at a time, and a wrongly typed field in one of them throws out
 * of the whole read.
 */
#include "marquee.h"

MarqueeItem MarqueeItem::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "MarqueeItem");
    MarqueeItem m;
    m.id = jsonread::intOr(obj, "id", 0);
    m.value = jsonread::stringOr(obj, "value");
    m.img_url = jsonread::stringOr(obj, "img_url");
    m.link_url = jsonread::stringOr(obj, "link_url");
    m.title = jsonread::stringOr(obj, "title");
    // A missing or null skip_type reads as 1, the same value as the member's initializer.
    m.skip_type = jsonread::intOr(obj, "skip_type", 1);
    return m;
}

Json MarqueeItem::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["value"] = value.toStdString();
    out["img_url"] = img_url.toStdString();
    out["link_url"] = link_url.toStdString();
    out["title"] = title.toStdString();
    out["skip_type"] = skip_type;
    return out;
}

Marquees Marquees::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "Marquees");
    Marquees m;
    const auto it = obj.find("list");
    if (it == obj.end() || !it->is_array())
        return m;
    // The leniency ends at the list itself; no exception from an element is caught here.
    for (const Json &e : *it)
        m.list << MarqueeItem::fromJson(e);
    return m;
}

Json Marquees::toJson() const
{
    Json list = Json::array();
    // The this-> is needed because the local array hides the member of the same name.
    for (const MarqueeItem &m : this->list)
        list.push_back(m.toJson());
    return Json{{"list", list}};
}

BoradcastLast BoradcastLast::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "BoradcastLast");
    // A missing id stays nullopt, so it can be told from id 0.
    return {jsonread::optInt(obj, "id")};
}

Json BoradcastLast::toJson() const { return Json{{"id", jsonread::toJson(id)}}; }

FeedbackLast FeedbackLast::fromJson(const Json &obj)
{
    jsonread::requireObject(obj, "FeedbackLast");
    return {jsonread::optInt(obj, "id")};
}

Json FeedbackLast::toJson() const { return Json{{"id", jsonread::toJson(id)}}; }
