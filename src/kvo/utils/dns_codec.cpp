/*
 * Writes DNS queries and reads DNS responses as raw bytes, with no network access of its own.
 * Reading walks a response with one position that moves past the header, the questions and then
 * the answers; the name reader supplies the offset at which the walk goes on. Lengths found in the
 * message are checked against its end before the bytes they cover are read.
 */
#include "dns.h"

#include <QRandomGenerator>
#include <QSet>

// The message codec, kept apart from the resolver so it builds alone (fuzzing).
namespace {
quint16 be16(const QByteArray &b, int at) { return quint16((quint8(b[at]) << 8) | quint8(b[at + 1])); }

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
}
}  // namespace

QByteArray Dns::buildQuery(const QString &name, DnsRecordType type)
{
    // bounded excludes its limit, so the id spans 0 to 65535.
    return buildQuery(name, type, quint16(QRandomGenerator::global()->bounded(65536)));
}

QByteArray Dns::buildQuery(const QString &name, DnsRecordType type, quint16 id)
{
    QByteArray q;
    put16(q, id);
    put16(q, 0x0100);  // standard query, recursion desired
    put16(q, 1);       // QDCOUNT
    put16(q, 0);       // ANCOUNT
    put16(q, 0);       // NSCOUNT
    put16(q, 1);       // ARCOUNT: the OPT record
    // The name a.bc becomes 1 a 2 b c and then the closing 0. Empty parts are skipped because a
    // length of 0 ends the name, so a trailing dot changes nothing.
    for (const QString &label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        q.append(char(label.size()));
        for (QChar c : label)
            q.append(char(c.unicode() & 0xff));
    }
    q.append('\0');
    put16(q, quint16(dnsTypeCode(type)));
    put16(q, 1);  // IN
    // EDNS(0) OPT: root name, type 41, UDP payload 4096, TTL 0, RDLENGTH 0.
    q.append('\0');
    put16(q, 41);
    put16(q, 4096);
    put16(q, 0);
    put16(q, 0);
    put16(q, 0);
    return q;
}

std::optional<std::pair<QString, int>> Dns::readDnsName(const QByteArray &bytes, int offset)
{
    QStringList labels;
    QSet<int> visited;
    int pos = offset;
    int returnTo = -1;
    const int size = int(bytes.size());
    while (pos >= 0 && pos < size) {
        const int len = quint8(bytes[pos]);
        if (len == 0)
            return std::make_pair(labels.join(QLatin1Char('.')), returnTo >= 0 ? returnTo : pos + 1);
        if (len <= 63) {
            if (pos + 1 + len > size)
                return std::nullopt;
            labels << QString::fromLatin1(bytes.constData() + pos + 1, len);
            pos += 1 + len;
        } else if (len < 192) {
            return std::nullopt;  // reserved label types
        } else {
            if (pos + 1 >= size)
                return std::nullopt;
            // The low 14 bits are an offset from the start of the message: 0xc0 0x0c gives 12, the
            // byte right after the header.
            const int target = ((len << 8) | quint8(bytes[pos + 1])) & 0x3fff;
            // A target seen before means a loop; refusing it bounds the number of jumps.
            if (target >= size || visited.contains(target))
                return std::nullopt;
            visited.insert(target);
            // For the caller the name ends after the two bytes of the first pointer, wherever
            // later jumps lead.
            if (returnTo < 0)
                returnTo = pos + 2;
            pos = target;
        }
    }
    return std::nullopt;
}

QStringList Dns::parseResponse(const QByteArray &bytes, DnsRecordType type)
{
    QStringList answers;
    const int size = int(bytes.size());
    if (size < 12)
        return answers;
    const int qdcount = be16(bytes, 4);
    const int ancount = be16(bytes, 6);
    int pos = 12;
    for (int i = 0; i < qdcount; ++i) {
        const auto name = readDnsName(bytes, pos);
        if (!name || name->second + 4 > size)
            return {};
        pos = name->second + 4;
    }
    for (int i = 0; i < ancount; ++i) {
        const auto owner = readDnsName(bytes, pos);
        if (!owner)
            break;
        // Type, class, TTL and data length take 2 + 2 + 4 + 2 = 10 bytes, so the length sits at
        // offset 8.
        const int at = owner->second;
        if (at + 10 > size)
            break;
        const int rtype = be16(bytes, at);
        const int rdlength = be16(bytes, at + 8);
        const int rdata = at + 10;
        if (rdata + rdlength > size)
            break;
        // Moved on before the type filter, so that continue lands on the next record.
        pos = rdata + rdlength;
        if ((rtype != 1 && rtype != 5 && rtype != 16) || rtype != dnsTypeCode(type))
            continue;
        if (rtype == 16) {
            QByteArray text;
            int p = rdata;
            // TXT data is a run of length-prefixed strings, joined here without a separator; one
            // that overruns the record ends the run and keeps the text before it.
            while (p < rdata + rdlength) {
                const int n = quint8(bytes[p]);
                if (p + 1 + n > rdata + rdlength)
                    break;
                text.append(bytes.constData() + p + 1, n);
                p += 1 + n;
            }
            if (!text.isEmpty())
                answers << QString::fromLatin1(text);
        } else if (rtype == 5) {
            // Read from the whole message, since pointers in the name count from its start.
            const auto target = readDnsName(bytes, rdata);
            if (target && !target->first.isEmpty())
                answers << target->first;
        } else if (rdlength == 4) {
            answers << QStringLiteral("%1.%2.%3.%4")
                           .arg(quint8(bytes[rdata]))
                           .arg(quint8(bytes[rdata + 1]))
                           .arg(quint8(bytes[rdata + 2]))
                           .arg(quint8(bytes[rdata + 3]));
        }
    }
    return answers;
}
