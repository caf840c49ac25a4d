#pragma once

#include "json_read.h"

// One announced range list: its version and where to download it.
struct RouteAllotItem {
    qint64 id = 0;
    QString url;
    QString sha256;  // hex of the file, when the service names it

    static RouteAllotItem fromJson(const Json &obj);
    Json toJson() const;
    bool operator==(const RouteAllotItem &) const = default;
};

// The service's announcement of the range lists.
struct RouteAllot {
    RouteAllotItem chn;
    RouteAllotItem nochn;

    static RouteAllot fromJson(const Json &obj);
    Json toJson() const;
    bool operator==(const RouteAllot &) const = default;
};
