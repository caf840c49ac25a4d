#include "dns.h"

#include "async/clock.h"
#include "async/deferred.h"
#include "brand_config.h"
#include "kvo_log.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {
quint16 be16(const QByteArray &b, int at) { return quint16((quint8(b[at]) << 8) | quint8(b[at + 1])); }

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
}
} // namespace

QByteArray Dns::buildQuery(const QString &name, DnsRecordType type)
{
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

std::optional<std::pair<QString, int>> Dns::_readName(const QByteArray &bytes, int offset)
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
            const int target = ((len << 8) | quint8(bytes[pos + 1])) & 0x3fff;
            if (target >= size || visited.contains(target))
                return std::nullopt;
            visited.insert(target);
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
        const auto name = _readName(bytes, pos);
        if (!name || name->second + 4 > size)
            return {};
        pos = name->second + 4;
    }
    for (int i = 0; i < ancount; ++i) {
        const auto owner = _readName(bytes, pos);
        if (!owner)
            break;
        const int at = owner->second;
        if (at + 10 > size)
            break;
        const int rtype = be16(bytes, at);
        const int rdlength = be16(bytes, at + 8);
        const int rdata = at + 10;
        if (rdata + rdlength > size)
            break;
        pos = rdata + rdlength;
        if ((rtype != 1 && rtype != 5 && rtype != 16) || rtype != dnsTypeCode(type))
            continue;
        if (rtype == 16) {
            QByteArray text;
            int p = rdata;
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
            const auto target = _readName(bytes, rdata);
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

namespace {
QString nominal(std::chrono::milliseconds d)
{
    // hours:minutes:seconds.microseconds, as the limit is written in the log
    const qint64 us = d.count() * 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(us / 3600000000)
        .arg((us / 60000000) % 60, 2, 10, QLatin1Char('0'))
        .arg((us / 1000000) % 60, 2, 10, QLatin1Char('0'))
        .arg(us % 1000000, 6, 10, QLatin1Char('0'));
}

std::pair<QHostAddress, quint16> parseServer(const QString &server)
{
    const int colon = int(server.lastIndexOf(QLatin1Char(':')));
    if (colon < 0)
        return {QHostAddress(server), 53};
    return {QHostAddress(server.left(colon)), quint16(server.mid(colon + 1).toUInt())};
}
} // namespace

QCoro::Task<QStringList> Dns::_queryServer(QString server, QString name)
{
    const auto [address, port] = parseServer(server);
    auto socket = std::make_shared<QUdpSocket>();
    Deferred<int> done;  // 1 readable, 0 time limit
    QStringList result;
    if (address.isNull() || !socket->bind(QHostAddress::AnyIPv4, 0)) {
        kvoLog(QStringLiteral("dns query from %1, error: %2")
                   .arg(server, address.isNull() ? QStringLiteral("bad server address") : socket->errorString()));
        co_return result;
    }
    const QByteArray query = buildQuery(name, DnsRecordType::txt);
    const quint16 id = be16(query, 0);
    if (socket->writeDatagram(query, address, port) != query.size()) {
        kvoLog(QStringLiteral("dns query from %1, error: %2").arg(server, socket->errorString()));
        co_return result;
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, socket.get(), [done]() mutable { done.resolve(0); });
    QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [done]() mutable { done.resolve(1); });
    timer.start(Clock::scaled(Durations::dnsUdp));
    const int event = co_await done;
    timer.stop();
    if (event == 0) {
        kvoLog(QStringLiteral("dns query from %1, timeout: %2").arg(server, nominal(Durations::dnsUdp)));
        socket->close();
        co_return result;
    }
    while (socket->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray datagram(int(qMax<qint64>(socket->pendingDatagramSize(), 0)), Qt::Uninitialized);
        const qint64 n = socket->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        if (n <= 0)
            continue;
        datagram.resize(n);
        const bool fromServer = from.isEqual(address, QHostAddress::ConvertV4MappedToIPv4) && fromPort == port;
        if (fromServer && datagram.size() >= 2 && be16(datagram, 0) == id)
            result += parseResponse(datagram, DnsRecordType::txt);
    }
    socket->close();
    co_return result;
}

namespace {
struct FastState {
    Deferred<QStringList> out;
    int countdown = 0;
};

QCoro::Task<> fastOne(std::shared_ptr<FastState> st, int position, QString server, QString name)
{
    QStringList list;
    bool failed = false;
    try {
        list = co_await Dns::_queryServer(server, name);
    } catch (const std::exception &e) {
        failed = true;
        if (!st->out.isDone())
            kvoLog(QStringLiteral("dns query from %1, error: %2").arg(server, QString::fromUtf8(e.what())));
    }
    if (st->out.isDone())
        co_return;
    if (!failed) {
        kvoLog(QStringLiteral("dns fast: %1/%2 %3, %4, txt, [%5]")
                   .arg(position)
                   .arg(st->countdown)
                   .arg(server, name, list.join(QStringLiteral(", "))));
        if (!list.isEmpty()) {
            st->out.resolve(list);
            co_return;
        }
    }
    if (--st->countdown == 0)
        st->out.resolve(QStringList());
}
} // namespace

QCoro::Task<QStringList> Dns::fast(QString name, std::optional<QStringList> servers)
{
    const QStringList list = servers ? *servers : generated::makeBrandSettings().udpResolvers;
    if (list.isEmpty())
        co_return QStringList();
    auto st = std::make_shared<FastState>();
    st->countdown = int(list.size());
    for (int i = 0; i < list.size() && !st->out.isDone(); ++i)
        QCoro::Task<> runner = fastOne(st, i + 1, list[i], name);
    co_return co_await st->out;
}
