// Builds the route data files the program ships from packaged databases:
//   other/windows_cnip.txt  mainland-China IPv4 blocks (one CIDR per line)
//   other/geoip.dat         V2Ray GeoIPList: "CN" and "PRIVATE"
//   other/geosite.dat       V2Ray GeoSiteList: "CN" (the China suffixes of the public suffix list)
//   dns/cnip.txt            the same China blocks
//   dns/gfwlist.txt         a minimal list in the AutoProxy format (no package carries one)
//
// usage: routegen GEOIP_DAT PUBLIC_SUFFIX_LIST OUT_DIR

#include "route_blocks.h"

#include <GeoIP.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <cstdio>

namespace {

// One protobuf field: a varint or a length-delimited value.
void putVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}
void putBytes(QByteArray &out, int field, const QByteArray &bytes)
{
    putVarint(out, quint64(field) << 3 | 2);
    putVarint(out, quint64(bytes.size()));
    out.append(bytes);
}
void putUint(QByteArray &out, int field, quint64 v)
{
    putVarint(out, quint64(field) << 3);
    putVarint(out, v);
}

// message GeoIP { string country_code = 1; repeated CIDR cidr = 2; }
// message CIDR { bytes ip = 1; uint32 prefix = 2; }
QByteArray geoIpEntry(const QByteArray &code, const std::vector<routeblocks::Block> &blocks)
{
    QByteArray entry;
    putBytes(entry, 1, code);
    for (const routeblocks::Block &b : blocks) {
        QByteArray cidr;
        const char ip[4] = {char(b.first >> 24), char(b.first >> 16), char(b.first >> 8), char(b.first)};
        putBytes(cidr, 1, QByteArray(ip, 4));
        putUint(cidr, 2, quint64(b.prefix));
        putBytes(entry, 2, cidr);
    }
    return entry;
}

// message GeoSite { string country_code = 1; repeated Domain domain = 2; }
// message Domain { Type type = 1; string value = 2; }  (type 2: the domain and its subdomains)
QByteArray geoSiteEntry(const QByteArray &code, const QStringList &domains)
{
    QByteArray entry;
    putBytes(entry, 1, code);
    for (const QString &d : domains) {
        QByteArray domain;
        putUint(domain, 1, 2);
        putBytes(domain, 2, d.toLatin1());
        putBytes(entry, 2, domain);
    }
    return entry;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "routegen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Every range the database gives "CN", as [first, last] pairs in order.
std::vector<std::pair<quint32, quint32>> chinaRanges(GeoIP *gi)
{
    std::vector<std::pair<quint32, quint32>> ranges;
    quint64 ip = 0;
    while (ip <= 0xffffffffULL) {
        GeoIPLookup gl{};
        const char *code = GeoIP_country_code_by_ipnum_gl(gi, static_cast<unsigned long>(ip), &gl);
        const int mask = gl.netmask > 0 && gl.netmask <= 32 ? gl.netmask : 32;
        const quint64 size = quint64(1) << (32 - mask);
        const quint64 first = ip & ~(size - 1);
        if (code && qstrcmp(code, "CN") == 0)
            ranges.emplace_back(quint32(first), quint32(first + size - 1));
        ip = first + size;
    }
    return ranges;
}

// The China suffixes of the public suffix list (the "cn" family and the two
// Chinese-script country names), in ASCII form, wildcards as their base.
QStringList chinaSuffixes(const QString &pslPath)
{
    QFile f(pslPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    QSet<QString> seen;
    bool icann = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.contains(QLatin1String("===BEGIN ICANN DOMAINS===")))
            icann = true;
        if (line.contains(QLatin1String("===END ICANN DOMAINS===")))
            break;
        if (!icann || line.isEmpty() || line.startsWith(QLatin1String("//")) || line.startsWith(QLatin1Char('!')))
            continue;
        QString rule = line.startsWith(QLatin1String("*.")) ? line.mid(2) : line;
        const QString ace = QString::fromLatin1(QUrl::toAce(rule));
        const QString tld = ace.section(QLatin1Char('.'), -1);
        if (tld != QLatin1String("cn") && tld != QLatin1String("xn--fiqs8s") && tld != QLatin1String("xn--fiqz9s"))
            continue;
        if (!ace.isEmpty() && !seen.contains(ace)) {
            seen.insert(ace);
            out << ace;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: routegen GEOIP_DAT PUBLIC_SUFFIX_LIST OUT_DIR\n");
        return 2;
    }
    GeoIP *gi = GeoIP_open(argv[1], GEOIP_MEMORY_CACHE);
    if (!gi) {
        std::fprintf(stderr, "routegen: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<routeblocks::Block> china = routeblocks::toBlocks(routeblocks::merge(chinaRanges(gi)));
    GeoIP_delete(gi);
    if (china.empty()) {
        std::fprintf(stderr, "routegen: no CN ranges in %s\n", argv[1]);
        return 1;
    }
    const QStringList suffixes = chinaSuffixes(QString::fromLocal8Bit(argv[2]));
    if (suffixes.isEmpty()) {
        std::fprintf(stderr, "routegen: no China suffixes in %s\n", argv[2]);
        return 1;
    }

    QByteArray cnText;
    for (const routeblocks::Block &b : china)
        cnText += routeblocks::text(b).toLatin1() + '\n';

    // Reserved and private IPv4 space (RFC 6890).
    std::vector<routeblocks::Block> reserved;
    for (const char *c : {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
                          "192.0.0.0/24", "192.168.0.0/16", "198.18.0.0/15", "224.0.0.0/4", "240.0.0.0/4"})
        reserved.push_back(*routeblocks::parse(QString::fromLatin1(c)));

    QByteArray geoip;
    putBytes(geoip, 1, geoIpEntry("CN", china));
    putBytes(geoip, 1, geoIpEntry("PRIVATE", reserved));
    QByteArray geosite;
    putBytes(geosite, 1, geoSiteEntry("CN", suffixes));

    const QByteArray gfw = QByteArray("[AutoProxy 0.2.9]\n"
                                      "! Minimal list: no Debian package carries this list.\n")
                               .toBase64();

    const QString out = QString::fromLocal8Bit(argv[3]);
    const bool ok = writeFile(out + QStringLiteral("/other/windows_cnip.txt"), cnText) &&
                    writeFile(out + QStringLiteral("/other/geoip.dat"), geoip) &&
                    writeFile(out + QStringLiteral("/other/geosite.dat"), geosite) &&
                    writeFile(out + QStringLiteral("/dns/cnip.txt"), cnText) &&
                    writeFile(out + QStringLiteral("/dns/gfwlist.txt"), gfw + '\n');
    if (!ok)
        return 1;
    std::printf("routegen: %zu CN blocks, %lld China suffixes\n", china.size(), qlonglong(suffixes.size()));
    return 0;
}
