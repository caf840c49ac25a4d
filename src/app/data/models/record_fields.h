#pragma once

#include "json_read.h"

// Field kinds of the records: INT0 (integer, default 0), TEXT0 (text,
// default empty), INT (optional integer), TEXT (optional text).
#define VYR_FIELD_TYPE_INT0 qint64
#define VYR_FIELD_TYPE_TEXT0 QString
#define VYR_FIELD_TYPE_INT std::optional<qint64>
#define VYR_FIELD_TYPE_TEXT std::optional<QString>
#define VYR_FIELD_INIT_INT0 = 0
#define VYR_FIELD_INIT_TEXT0
#define VYR_FIELD_INIT_INT
#define VYR_FIELD_INIT_TEXT
#define VYR_FIELD_READ_INT0(obj, key) jsonread::intOr(obj, key, 0)
#define VYR_FIELD_READ_TEXT0(obj, key) jsonread::stringOr(obj, key)
#define VYR_FIELD_READ_INT(obj, key) jsonread::optInt(obj, key)
#define VYR_FIELD_READ_TEXT(obj, key) jsonread::optString(obj, key)

#define VYR_DECLARE_FIELD(kind, name) VYR_FIELD_TYPE_##kind name VYR_FIELD_INIT_##kind;

#define VYR_DECLARE_KEYED_FIELD(kind, name, key) VYR_FIELD_TYPE_##kind name VYR_FIELD_INIT_##kind;
