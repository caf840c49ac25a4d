#pragma once

#include "json_read.h"

#include <QList>
#include <QString>

#include <optional>

// One banner or one line of the scrolling text.
struct MarqueeItem {
    qint64 id = 0;
    QString value;     // the marquee text
    QString img_url;   // the banner picture
    QString link_url;  // opened on a click
    QString title;
    qint64 skip_type = 1;

    static MarqueeItem fromJson(const Json &obj);
    Json toJson() const;
    bool operator==(const MarqueeItem &) const = default;
};

// {"list": [...]}; a missing or non-list "list" reads as the empty list.
struct Marquees {
    QList<MarqueeItem> list;

    static Marquees fromJson(const Json &obj);
    Json toJson() const;
};

// The newest notice id ({"id": ...}).
struct BoradcastLast {
    std::optional<qint64> id;
    static BoradcastLast fromJson(const Json &obj);
    Json toJson() const;
};

// The newest feedback reply id ({"id": ...}).
struct FeedbackLast {
    std::optional<qint64> id;
    static FeedbackLast fromJson(const Json &obj);
    Json toJson() const;
};
