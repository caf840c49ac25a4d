/*
 * Replaces a name inside an in-memory TrueType/OpenType font and checks such a font's checksums.
 * Both entry points start from tables(), which reads the table directory and bounds-checks each
 * table, and then address bytes by absolute position in the array. The replacement is made in a
 * copy, and an empty array stands for failure of any kind. Order matters at the end: the directory
 * holds the table sums and is itself part of the whole-font sum, so the table sums are written
 * first.
 */
#include "font_names.h"

#include <QByteArrayView>
#include <QList>
#include <QtEndian>

#include <cstring>

namespace {
constexpr int kDirectoryStart = 12;
constexpr int kRecordSize = 16;
constexpr quint32 kWholeFontSum = 0xB1B0AFBA;

// There is no bounds check here or in the two helpers below; the caller must know that the bytes
// lie inside the array.
quint32 be32(const QByteArray &b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint16 be16(const QByteArray &b, qsizetype at) { return qFromBigEndian<quint16>(b.constData() + at); }
void put32(QByteArray &b, qsizetype at, quint32 v) { qToBigEndian(v, b.data() + at); }

// Sum of big-endian 32-bit words, the last one zero-padded.
quint32 tableSum(const QByteArray &b, qsizetype offset, qsizetype length)
{
    // Unsigned, so the sum wraps modulo 2^32 as the font format expects. The five bytes 00 00 00
    // 01 80 give 0x00000001 + 0x80000000 = 0x80000001.
    quint32 sum = 0;
    for (qsizetype i = 0; i < length; i += 4) {
        quint32 word = 0;
        for (qsizetype k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < length ? quint8(b[offset + i + k]) : 0);
        sum += word;
    }
    return sum;
}

struct Table {
    // Absolute position of the table's directory record, which holds the sum at +4, the offset at
    // +8 and the length at +12.
    qsizetype record;
    QByteArray tag;
    qsizetype offset;
    qsizetype length;
};

QList<Table> tables(const QByteArray &font)
{
    QList<Table> out;
    if (font.size() < kDirectoryStart)
        return out;
    const int count = be16(font, 4);
    if (font.size() < kDirectoryStart + qsizetype(count) * kRecordSize)
        return out;
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = kDirectoryStart + qsizetype(i) * kRecordSize;
        const Table t{rec, font.mid(rec, 4), qsizetype(be32(font, rec + 8)), qsizetype(be32(font, rec + 12))};
        if (t.offset < 0 || t.length < 0 || t.offset + t.length > font.size())
            return {};
        out.append(t);
    }
    return out;
}

// The checksum adjustment sits at byte 8 of the head table.
constexpr qsizetype kAdjustmentAt = 8;
}  // namespace

QByteArray font_names::renamed(const QByteArray &font, const QString &from, const QString &to)
{
    // Equal lengths let the text be overwritten in place, with no offset or length in the font to
    // adjust. An empty `from` would match at every position without moving the search on.
    if (from.size() != to.size() || from.isEmpty())
        return {};
    const QList<Table> all = tables(font);
    if (all.isEmpty())
        return {};
    QByteArray out = font;
    QByteArray fromBytes(from.size() * 2, Qt::Uninitialized);
    QByteArray toBytes(to.size() * 2, Qt::Uninitialized);
    qToBigEndian<quint16>(from.utf16(), from.size(), fromBytes.data());
    qToBigEndian<quint16>(to.utf16(), to.size(), toBytes.data());

    const Table *head = nullptr;
    bool changed = false;
    for (const Table &t : all) {
        if (t.tag == "head" && t.length >= kAdjustmentAt + 4)
            head = &t;
        if (t.tag != "name" || t.length < 6)
            continue;
        const int count = be16(out, t.offset + 2);
        const qsizetype strings = t.offset + be16(out, t.offset + 4);
        for (int i = 0; i < count; ++i) {
            const qsizetype rec = t.offset + 6 + qsizetype(i) * 12;
            if (rec + 12 > t.offset + t.length)
                return {};
            const quint16 platform = be16(out, rec);
            if (platform != 0 && platform != 3)
                continue;  // only the UTF-16 records
            // String offsets count from the string storage, not from the start of the table or the
            // file.
            const qsizetype at = strings + be16(out, rec + 10);
            const qsizetype len = be16(out, rec + 8);
            if (at + len > t.offset + t.length)
                return {};
            // Searched within the record only (the font is large, the record short).
            for (qsizetype p = QByteArrayView(out.constData() + at, len).indexOf(fromBytes); p >= 0;
                 p = QByteArrayView(out.constData() + at, len).indexOf(fromBytes, p + fromBytes.size())) {
                // The first write detaches `out` from `font`, so the loop builds its view again
                // for each search. Searching resumes after the replaced bytes: with "aa" to "ba",
                // the text "aaa" becomes "baa" and is not matched again.
                std::memcpy(out.data() + at + p, toBytes.constData(), size_t(toBytes.size()));
                changed = true;
            }
        }
        put32(out, t.record + 4, tableSum(out, t.offset, t.length));
    }
    if (!changed || !head)
        return {};
    // The field is part of the sum it completes, so it counts as zero while summing. The head
    // table's directory sum is also taken with this field at zero and therefore needs no update.
    put32(out, head->offset + kAdjustmentAt, 0);
    put32(out, head->offset + kAdjustmentAt, kWholeFontSum - tableSum(out, 0, out.size()));
    return out;
}

bool font_names::checksumsHold(const QByteArray &font)
{
    const QList<Table> all = tables(font);
    if (all.isEmpty())
        return false;
    bool haveHead = false;
    for (const Table &t : all) {
        if (t.tag == "head") {
            haveHead = true;
            QByteArray copy = font;
            put32(copy, t.offset + kAdjustmentAt, 0);
            if (be32(copy, t.record + 4) != tableSum(copy, t.offset, t.length))
                return false;
            if (kWholeFontSum - tableSum(copy, 0, copy.size()) != be32(font, t.offset + kAdjustmentAt))
                return false;
        } else if (be32(font, t.record + 4) != tableSum(font, t.offset, t.length)) {
            return false;
        }
    }
    // Without a head table there is no whole-font sum to compare, so the answer is false even when
    // the table sums match.
    return haveHead;
}
