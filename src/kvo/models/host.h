#pragma once

#include <QString>
#include <QStringList>

#include "platform/json.h"

#include <optional>
#include <tuple>

enum class HostMode { domain, resolve, host, http3 };

QString hostModeName(HostMode mode);

// One API endpoint.
struct Host {
    QString host;
    QString ip;
    int port = 443;
    HostMode mode = HostMode::domain;

    // The base URL: the ip for mode host, else the host, with a scheme.
    QString schemeHost() const;
    // The requests' base: schemeHost() with the port unless it is 443 (the
    // address itself in "host" mode, whose port the DNS answer does not give).
    QString baseUrl() const;
    bool isLv2Mode() const { return mode != HostMode::domain; }

    Json toJson() const;
    QString toJsonText() const;
    static std::optional<Host> tryFromJson(const Json &map);
    static std::optional<HostMode> parseMode(const Json &value);
    bool operator==(const Host &) const = default;
};

// A domain/IP candidate of the host configuration.
struct Reslove {
    std::optional<QString> host;
    std::optional<QString> ip;
    QStringList supports;

    // (host, ip, port); throws std::invalid_argument on a malformed port.
    std::tuple<QString, QString, int> urlPair() const;
    // domain:port:ip
    QString resolve() const;
    bool supportsHttp3() const;

    static Reslove fromJson(const Json &obj);  // throws on a wrong type
    Json toJson() const;
    bool operator==(const Reslove &) const = default;
};
