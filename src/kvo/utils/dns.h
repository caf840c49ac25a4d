#pragma once

#include "models/dns_answer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>
#include <utility>

// A minimal DNS message codec and the racing UDP resolver for TXT records.
class Dns {
public:
    static QByteArray buildQuery(const QString &name, DnsRecordType type);
    static QByteArray buildQuery(const QString &name, DnsRecordType type, quint16 id);
    // Answers of the requested type in message order; empty when the header
    // or the question is malformed; answers before a malformed record stay.
    static QStringList parseResponse(const QByteArray &bytes, DnsRecordType type);
    // (name, offset after it) or none when the name is malformed.
    static std::optional<std::pair<QString, int>> readDnsName(const QByteArray &bytes, int offset);

    // TXT texts from the first resolver with a non-empty answer; empty when
    // none answers. `servers` are "IPv4:port" texts (default: the brand's list).
    static QCoro::Task<QStringList> fast(QString name, std::optional<QStringList> servers = std::nullopt);
    // TXT texts from one resolver.
    static QCoro::Task<QStringList> queryServer(QString server, QString name);
};
