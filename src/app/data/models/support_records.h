#pragma once

#include "json_read.h"

#include <QString>

// Records of the support pages: notices and questions. Texts are the JSON
// value's text form; an "id" or "created" that is present and not an
// integer makes the whole record fall back to empty texts and time 0.

struct NoticeItem {
    QString title;
    QString content;  // an HTML fragment
    qint64 created = 0;

    static NoticeItem fromJson(const jsonread::Json &json);
    // "yyyy-MM-dd HH:mm" in local time; empty when created is below 1.
    QString dateStr() const;
    bool operator==(const NoticeItem &) const = default;
};

struct QaItem {
    QString title;
    QString content;  // an HTML fragment

    static QaItem fromJson(const jsonread::Json &json);
    bool operator==(const QaItem &) const = default;
};

// Local time as "yyyy-MM-dd HH:mm"; empty below 1.
QString minuteDateText(qint64 seconds);
