#pragma once

// IPv4 ranges and CIDR blocks.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace routeblocks {

struct Block {
    quint32 first = 0;
    int prefix = 32;
    // A /24 adds 255 to first. /0 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    quint32 last() const { return prefix == 0 ? 0xffffffffu : first + ((quint32(1) << (32 - prefix)) - 1); }
    bool operator==(const Block &) const = default;
};

// Sorts the ranges and joins those that overlap or touch.
inline std::vector<std::pair<quint32, quint32>> merge(std::vector<std::pair<quint32, quint32>> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<quint32, quint32>> out;
    for (const auto &r : ranges) {
        // The + 1 also joins neighbours: 0-9 and 10-19 become 0-19. In 64 bits it cannot wrap
        // after 255.255.255.255.
        if (!out.empty() && quint64(r.first) <= quint64(out.back().second) + 1)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

// The fewest CIDR blocks covering exactly the given disjoint, sorted ranges.
inline std::vector<Block> toBlocks(const std::vector<std::pair<quint32, quint32>> &ranges)
{
    std::vector<Block> out;
    for (const auto &[first, last] : ranges) {
        quint64 at = first;
        while (at <= last) {
            int prefix = 32;
            // Grow while the block stays aligned and inside the range.
            while (prefix > 0) {
                const quint64 size = quint64(1) << (33 - prefix);
                if (at % size != 0 || at + size - 1 > last)
                    break;
                --prefix;
            }
            out.push_back(Block{quint32(at), prefix});
            at += quint64(1) << (32 - prefix);
        }
    }
    return out;
}

inline QString text(const Block &b)
{
    return QStringLiteral("%1.%2.%3.%4/%5")
        .arg(b.first >> 24)
        .arg((b.first >> 16) & 0xff)
        .arg((b.first >> 8) & 0xff)
        .arg(b.first & 0xff)
        .arg(b.prefix);
}

// "a.b.c.d/n" with the host bits clear, else nothing.
inline std::optional<Block> parse(const QString &cidr)
{
    const QStringList parts = cidr.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    const QStringList octets = parts[0].split(QLatin1Char('.'));
    bool ok = false;
    const int prefix = parts[1].toInt(&ok);
    // ok still tells about the prefix here; the loop below reuses it for the octets.
    if (octets.size() != 4 || !ok || prefix < 0 || prefix > 32)
        return std::nullopt;
    quint32 ip = 0;
    for (const QString &o : octets) {
        const int v = o.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return std::nullopt;
        ip = ip << 8 | quint32(v);
    }
    Block b{ip, prefix};
    if (prefix < 32 && (ip & ((quint32(1) << (32 - prefix)) - 1)) != 0)
        return std::nullopt;
    return b;
}

}  // namespace routeblocks
