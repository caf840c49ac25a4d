#pragma once

#include <QString>

#include "platform/json.h"

enum class DnsRecordType { a = 1, cname = 5, txt = 16 };

inline int dnsTypeCode(DnsRecordType t) { return int(t); }
QString dnsTypeName(DnsRecordType t);

// One name/answer pair handed between the resolvers and the host hub.
struct DnsAnswer {
    QString name;
    int type = 1;
    QString data;

    Json toJson() const;
    QString toRawJson() const;
    bool operator==(const DnsAnswer &) const = default;
};
