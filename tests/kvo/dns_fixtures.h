#pragma once

#include <QByteArray>
#include <QList>

// Builds DNS response messages for tests, byte by byte.
namespace dnsfix {

inline void put16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

inline QByteArray name(const QList<QByteArray> &labels)
{
    QByteArray out;
    for (const QByteArray &l : labels) {
        out.append(char(l.size()));
        out.append(l);
    }
    out.append('\0');
    return out;
}

inline QByteArray header(int id, int qd, int an)
{
    QByteArray h;
    put16(h, id);
    put16(h, 0x8180);
    put16(h, qd);
    put16(h, an);
    put16(h, 0);
    put16(h, 0);
    return h;
}

// Owner given as raw name bytes (labels or a pointer).
inline QByteArray record(const QByteArray &owner, int type, const QByteArray &rdata, int rdlength = -1)
{
    QByteArray r = owner;
    put16(r, type);
    put16(r, 1);
    put16(r, 0);
    put16(r, 60);
    put16(r, rdlength < 0 ? int(rdata.size()) : rdlength);
    r.append(rdata);
    return r;
}

inline QByteArray pointer(int offset)
{
    QByteArray p;
    put16(p, 0xc000 | offset);
    return p;
}

inline QByteArray txtStrings(const QList<QByteArray> &strings)
{
    QByteArray out;
    for (const QByteArray &s : strings) {
        out.append(char(s.size()));
        out.append(s);
    }
    return out;
}

// A response to a question for "seed.tovasi.test" with the given answers.
inline QByteArray response(int id, int qtype, const QList<QByteArray> &answers)
{
    QByteArray m = header(id, 1, int(answers.size()));
    m += name({"seed", "tovasi", "test"});
    put16(m, qtype);
    put16(m, 1);
    for (const QByteArray &a : answers)
        m += a;
    return m;
}

}  // namespace dnsfix
