#include "dns.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "async/deferred.h"
#include "brand_config.h"
#include "kvo_log.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <memory>

namespace {
// The caller must have checked that at + 1 lies inside b. The casts to quint8 keep a byte such as
// 0xff from being sign-extended to -1.
quint16 be16(const QByteArray &b, int at) { return quint16((quint8(b[at]) << 8) | quint8(b[at + 1])); }

// 5000 ms becomes 5000000 us and prints as 0:00:05.000000.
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
    // Without a colon the whole text is the address and the port is 53; a port that is not a
    // number becomes 0.
    const int colon = int(server.lastIndexOf(QLatin1Char(':')));
    if (colon < 0)
        return {QHostAddress(server), 53};
    return {QHostAddress(server.left(colon)), quint16(server.mid(colon + 1).toUInt())};
}
}  // namespace

QCoro::Task<QStringList> Dns::queryServer(QString server, QString name)
{
    const auto [address, port] = parseServer(server);
    // Deleted later: the coroutine resumes inside the socket's own signal.
    std::shared_ptr<QUdpSocket> socket(new QUdpSocket, [](QUdpSocket *s) { s->deleteLater(); });
    // Straight to the named server: no proxy (and no system proxy lookup).
    socket->setProxy(QNetworkProxy::NoProxy);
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
    async::OneShot timer(Clock::scaled(Durations::dnsUdp), [done]() mutable { done.resolve(0); });
    QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [done]() mutable { done.resolve(1); });
    const int event = co_await done;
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
        list = co_await Dns::queryServer(server, name);
    } catch (const std::exception &e) {
        failed = true;
        if (!st->out.isDone())
            kvoLog(QStringLiteral("dns query from %1, error: %2").arg(server, QString::fromUtf8(e.what())));
    }
    // Another server has already won, so a late result must not resolve the deferred again.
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
}  // namespace

QCoro::Task<QStringList> Dns::fast(QString name, std::optional<QStringList> servers)
{
    const QStringList list = servers ? *servers : generated::makeBrandSettings().udpResolvers;
    if (list.isEmpty())
        co_return QStringList();
    auto st = std::make_shared<FastState>();
    // Set in full before any query starts, because a query can fail without suspending; counting
    // up in the loop would let the first such failure reach 0 and end the race.
    st->countdown = int(list.size());
    // A QCoro task starts at once and lives on when its handle is dropped, which is why fastOne
    // takes its arguments by value and shares the state.
    for (int i = 0; i < list.size() && !st->out.isDone(); ++i)
        QCoro::Task<> runner = fastOne(st, i + 1, list[i], name);
    co_return co_await st->out;
}
