/*
 * Reads notices, questions, feedback replies and upload results, and formats times to the minute.
 * For the first three, certain numeric keys are checked before a field is filled, and a value
 * there that is neither null nor an integer gives an empty record instead of an error; their texts
 * are converted from other types. Upload reads its path through the strict reader instead.
 */
#include "support_records.h"

#include <QDateTime>

namespace {
QString textOf(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    // A value that is not text is given as its JSON text, so 5 reads as "5".
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// Absent and null pass; any other value must be an integer.
bool integerOrAbsent(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() || it->is_number_integer();
}
}  // namespace

QString minuteDateText(qint64 seconds)
{
    if (seconds < 1)
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

NoticeItem NoticeItem::fromJson(const Json &json)
{
    // The id is checked for its type but not copied into the record.
    if (!json.is_object() || !integerOrAbsent(json, "id") || !integerOrAbsent(json, "created"))
        return NoticeItem{};
    NoticeItem n;
    n.title = textOf(json, "title");
    n.content = textOf(json, "content");
    const auto it = json.find("created");
    // The check above lets null and absent through, so the type is tested again before get; both
    // give 0, which dateStr shows as empty text.
    n.created = it != json.end() && it->is_number_integer() ? it->get<qint64>() : 0;
    return n;
}

QString NoticeItem::dateStr() const { return minuteDateText(created); }

QaItem QaItem::fromJson(const Json &json)
{
    if (!json.is_object() || !integerOrAbsent(json, "id"))
        return QaItem{};
    return QaItem{textOf(json, "title"), textOf(json, "content")};
}

FeedbackReply FeedbackReply::fromJson(const Json &json)
{
    if (!json.is_object())
        return FeedbackReply{};
    for (const char *key : {"id", "type", "state", "created", "updated"})
        if (!integerOrAbsent(json, key))
            return FeedbackReply{};
    FeedbackReply r;
    // The presence of type_name decides, not its value: a null type_name gives empty text even
    // when typeName holds one.
    r.typeName = json.contains("type_name") ? textOf(json, "type_name") : textOf(json, "typeName");
    r.desc = textOf(json, "desc");
    r.reply = textOf(json, "reply");
    const auto it = json.find("created");
    r.created = it != json.end() && it->is_number_integer() ? it->get<qint64>() : 0;
    return r;
}

QString FeedbackReply::dateStr() const { return minuteDateText(created); }

Upload Upload::fromJson(const Json &json)
{
    Upload u;
    // A non-object leaves the path unset, while a file_path of a type other than text throws
    // JsonReadError.
    if (json.is_object())
        u.filePath = jsonread::optString(json, "file_path");
    return u;
}

Json Upload::toJson() const
{
    Json j = Json::object();
    j["file_path"] = filePath ? Json(filePath->toStdString()) : Json(nullptr);
    return j;
}
