#pragma once

#include "host.h"

#include <QList>
#include <QStringList>

#include "platform/json.h"

#include <optional>
#include <stdexcept>

struct HostConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Candidate domains by platform; an absent list reads as empty.
struct Domains {
    QStringList all;
    QStringList android;
    QStringList ios;
    QStringList pc;

    // "pc" then "all", each with a scheme; duplicates kept.
    QStringList platformDomains() const;
    // The platform domains that do not end with the CDN suffix (default: the brand's).
    QStringList ipHostDomains(std::optional<QString> cdnSuffix = std::nullopt) const;

    static Domains fromJson(const Json &obj);
    Json toJson() const;
    bool operator==(const Domains &) const = default;
};

// Domain/IP candidates; used only when "enabled" is exactly 1.
struct Resloves {
    std::optional<qint64> enabled;
    QList<Reslove> mappings;

    bool isEnabled() const { return enabled && *enabled == 1; }
    static Resloves fromJson(const Json &obj);
    Json toJson() const;
    bool operator==(const Resloves &) const = default;
};

// Is the host name (any case, an optional final dot) one of the suffixes or
// under one of them?
bool hostUnderSuffixes(QString host, const QStringList &suffixes);

// The host configuration document. Reading throws HostConfigError when a
// value has the wrong type: the document is then invalid as a whole.
struct HostConfig {
    std::optional<Domains> domains;
    std::optional<Resloves> ips;
    std::optional<QString> publickey;

    bool isAvailable() const;
    // The endpoints this client would use (platform domains, mapped hosts)
    // that are not a bare name under one of the suffixes, as written.
    QStringList foreignEndpoints(const QStringList &suffixes) const;
    static HostConfig fromRawJson(const QString &text);
    static HostConfig fromJson(const Json &obj);
    Json toJson() const;
    bool operator==(const HostConfig &) const = default;
};
