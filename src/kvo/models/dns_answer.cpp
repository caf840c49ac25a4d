/*
 * Turns an answer into one JSON object holding name, type and data. The type is written as its
 * number, so a cname answer carries 5, not the text from dnsTypeName.
 */
#include "dns_answer.h"

QString dnsTypeName(DnsRecordType t)
{
    switch (t) {
    case DnsRecordType::a: return QStringLiteral("a");
    case DnsRecordType::cname: return QStringLiteral("cname");
    case DnsRecordType::txt: return QStringLiteral("txt");
    }
    return QString();
}

Json DnsAnswer::toJson() const
{
    Json j = Json::object();
    j["name"] = name.toStdString();
    j["type"] = type;
    j["data"] = data.toStdString();
    return j;
}

QString DnsAnswer::toRawJson() const { return QString::fromStdString(toJson().dump()); }
