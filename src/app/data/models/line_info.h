#pragma once

#include "json_read.h"

#include <QStringList>

// The connection parameters of one line ("/api/app/v3/user/route_info").
struct LineInfo {
    QString endpoint;                       // "ip"
    std::optional<QString> theirPublicKey;  // "their_public_key"
    QString allowIp;                        // "allow_ip"
    QString action;                         // "action"
    std::optional<qint64> ts;               // "ts"
    std::optional<QString> typeName;        // "type_name"
    std::optional<QString> dsn;             // "dsn"
    std::optional<QStringList> dns;         // "dnss", read leniently
    std::optional<QString> xrayDns;         // "xray_dns"
    std::optional<QString> xrayRouting;     // "xray_routing"
    std::optional<bool> smartDnsUp;         // "smart_dns_up"
    std::optional<bool> tunMode;            // "tun_mode"

    bool isXray() const { return action == QLatin1String("xray"); }
    QStringList getDns() const;

    // Throws jsonread::JsonReadError when a kept or checked key has the wrong type.
    static LineInfo fromJson(const Json &obj);
};
