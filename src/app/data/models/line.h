/*
 * Describes a line record through one macro table and groups such records into two tiers. Each row
 * of the table carries a kind, a member name and a JSON key; expanding it with different macros
 * yields the member declarations here and the JSON conversions in line.cpp.
 */
#pragma once

#include "record_fields.h"

#include <QList>

// One line (a remote server). X(kind, field, "json key").
#define VYR_LINE_FIELDS(X)                                                                                             \
    X(INT0, id, "id")                                                                                                  \
    X(INT0, type, "type")                                                                                              \
    X(TEXT0, name, "name")                                                                                             \
    X(TEXT, typeName, "type_name")                                                                                     \
    X(TEXT, groupName, "group_name")                                                                                   \
    X(TEXT, flagName, "flag_name")                                                                                     \
    X(TEXT, desc, "desc")                                                                                              \
    X(TEXT0, ip, "ip")                                                                                                 \
    X(TEXT, label, "label")                                                                                            \
    X(TEXT, imageUrl, "image_url")                                                                                     \
    X(INT, vipState, "vip_state")                                                                                      \
    X(INT, isBlock, "is_block")

// A new row in the table is enough to declare, read, write and compare another field, since the
// equality is defaulted.
struct Line {
    VYR_LINE_FIELDS(VYR_DECLARE_KEYED_FIELD)

    static Line fromJson(const Json &obj);
    // Writes each key of the table, with null for an optional that is not set.
    Json toJson() const;
    bool operator==(const Line &) const = default;
};

// The line list in its two tiers.
struct Lines {
    // An unset tier is not equal to an empty one, though allLines() treats both as having no
    // lines.
    std::optional<QList<Line>> vip;
    std::optional<QList<Line>> svip;

    // VIP lines come first, then SVIP lines, each in stored order.
    QList<Line> allLines() const;

    static Lines fromJson(const Json &obj);
    Json toJson() const;
    bool operator==(const Lines &) const = default;
};
