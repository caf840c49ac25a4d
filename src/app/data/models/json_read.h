#pragma once

#include <QList>
#include <QString>

#include "platform/json.h"

#include <optional>
#include <stdexcept>

// Strict readers of record fields: a missing key and null read alike; a value
// of another JSON type fails the whole read with JsonReadError.
namespace jsonread {

struct JsonReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const Json &requireObject(const Json &value, const char *what);
std::optional<qint64> optInt(const Json &obj, const char *key);
std::optional<QString> optString(const Json &obj, const char *key);
inline qint64 intOr(const Json &obj, const char *key, qint64 def) { return optInt(obj, key).value_or(def); }
inline QString stringOr(const Json &obj, const char *key, const QString &def = QString())
{
    return optString(obj, key).value_or(def);
}

// Lenient integer list: integers kept, texts that parse as integers kept,
// everything else dropped; none when the value is not a list.
std::optional<QList<qint64>> safeIntList(const Json &obj, const char *key);
// Integer parse of a text: optional sign and decimal digits, 64-bit,
// surrounding white space ignored.
std::optional<qint64> parseInt(const QString &text);

inline Json toJson(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }
inline Json toJson(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
inline Json toJson(qint64 v) { return Json(v); }
inline Json toJson(const QString &v) { return Json(v.toStdString()); }
Json toJson(const std::optional<QList<qint64>> &v);

// Parses JSON text; throws JsonReadError on a syntax error.
Json parse(const QString &text);

}  // namespace jsonread
