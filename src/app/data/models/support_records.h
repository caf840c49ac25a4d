#pragma once

#include "json_read.h"

#include <QString>

#include <optional>

// Records of the support pages: notices, questions and feedback replies. Texts are the JSON
// value's text form; an "id" or "created" that is present and not an
// integer makes the whole record fall back to empty texts and time 0.

struct NoticeItem {
    QString title;
    QString content;  // an HTML fragment
    qint64 created = 0;

    static NoticeItem fromJson(const Json &json);
    // "yyyy-MM-dd HH:mm" in local time; empty when created is below 1.
    QString dateStr() const;
    bool operator==(const NoticeItem &) const = default;
};

struct QaItem {
    QString title;
    QString content;  // an HTML fragment

    static QaItem fromJson(const Json &json);
    bool operator==(const QaItem &) const = default;
};

// One earlier feedback report with the service's answer. "id", "type",
// "state", "created" and "updated" must each be an integer or absent.
struct FeedbackReply {
    QString typeName;
    QString desc;   // the user's text (may hold HTML)
    QString reply;  // the answer (HTML), empty while unanswered
    qint64 created = 0;

    static FeedbackReply fromJson(const Json &json);
    bool hasReply() const { return !reply.isEmpty(); }
    QString dateStr() const;
    bool operator==(const FeedbackReply &) const = default;
};

// The upload endpoint's answer.
struct Upload {
    std::optional<QString> filePath;

    static Upload fromJson(const Json &json);
    Json toJson() const;
};

// Local time as "yyyy-MM-dd HH:mm"; empty below 1.
QString minuteDateText(qint64 seconds);
