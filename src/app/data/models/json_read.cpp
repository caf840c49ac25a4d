/*
 * Reads typed values out of JSON under two sets of rules. The opt functions are strict: a missing
 * key or null gives no value, and a wrong type throws JsonReadError naming the field. safeIntList
 * is lenient and skips what it cannot use, taking integers in text form through parseInt.
 */
#include "json_read.h"

#include <limits>

namespace jsonread {

namespace {
// The message reads like: field "id" must be an integer, found string.
[[noreturn]] void wrongType(const char *key, const Json &v, const char *expected)
{
    throw JsonReadError(std::string("field \"") + key + "\" must be " + expected + ", found " + v.type_name());
}
}  // namespace

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw JsonReadError(std::string(what) + " must be a JSON object, found " + value.type_name());
    return value;
}

std::optional<qint64> optInt(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    // Checked apart, because a number above the signed range would wrap to a negative one:
    // 9223372036854775808 throws instead.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongType(key, *it, "a 64-bit integer");
        return qint64(u);
    }
    // A real such as 5.0 is refused too, even though its value is whole.
    if (!it->is_number_integer())
        wrongType(key, *it, "an integer");
    return it->get<qint64>();
}

std::optional<QString> optString(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        wrongType(key, *it, "a text");
    return QString::fromStdString(it->get<std::string>());
}

// " +12 " gives 12; "-", "1.5" and "12a" give no value.
std::optional<qint64> parseInt(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int i = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))
        i = 1;
    if (i == text.size())
        return std::nullopt;
    for (int j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // Only the range can still fail here: "9223372036854775808" clears ok.
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<QList<qint64>> safeIntList(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array())
        return std::nullopt;
    QList<qint64> out;
    for (const auto &item : *it) {
        // Too large an unsigned number is skipped here, where optInt would throw.
        // [1,"2",4.0,null,"x"] gives 1 and 2.
        if (item.is_number_integer() &&
            !(item.is_number_unsigned() &&
              item.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))) {
            out << item.get<qint64>();
        } else if (item.is_string()) {
            if (auto v = parseInt(QString::fromStdString(item.get<std::string>())))
                out << *v;
        }
        // reals, null, booleans, lists and objects do not parse as integers
    }
    return out;
}

Json toJson(const std::optional<QList<qint64>> &v)
{
    // No value becomes null; an empty list stays [].
    if (!v)
        return nullptr;
    Json list = Json::array();
    for (qint64 n : *v)
        list.push_back(n);
    return list;
}

Json parse(const QString &text)
{
    const std::string s = text.toStdString();
    try {
        return Json::parse(s);
    } catch (const std::exception &e) {
        // Rethrown as JsonReadError, so callers meet one error type for bad text and wrong fields.
        throw JsonReadError(e.what());
    }
}

}  // namespace jsonread
