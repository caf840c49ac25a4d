#pragma once

#include "async/cancel_token.h"
#include "models/dns_answer.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

// DNS over HTTPS (RFC 8484, POST of the wire-format message), racing several
// endpoints and taking the first non-empty answer.
class Doh {
public:
    // The first non-empty answer list, or none. `endpoints` default to the
    // brand's DoH URLs.
    static QCoro::Task<std::optional<QStringList>> fast(QString name, DnsRecordType type = DnsRecordType::a,
                                                        std::optional<QStringList> endpoints = std::nullopt);
    // Answers from one endpoint; empty on any failure.
    static QCoro::Task<QStringList> dnsResolve(QString url, CancelToken cancelToken, QString name, DnsRecordType type);
    static QStringList normalizeAnswers(const QStringList &list, DnsRecordType type);
    static bool isIpv4(const QString &text);
};
