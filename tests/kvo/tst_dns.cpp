#include "common/log_capture.h"
#include "common/test_main.h"
#include "dns_fixtures.h"

#include "async/clock.h"
#include "utils/dns.h"

#include <QTimer>
#include <QUdpSocket>

using namespace dnsfix;

namespace {
// A loopback UDP resolver that answers each query in its own way.
class Responder : public QObject {
public:
    enum Mode { Right, WrongId, Garbage, Late, Silent };
    Responder(Mode mode, QByteArray txt) : m_mode(mode), m_txt(std::move(txt))
    {
        // Port 0 lets the system pick a free port, so several responders can run side by side;
        // address() reports the one chosen.
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, &Responder::onQuery);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_socket.localPort()); }

private:
    void onQuery()
    {
        while (m_socket.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray q(int(m_socket.pendingDatagramSize()), Qt::Uninitialized);
            m_socket.readDatagram(q.data(), q.size(), &from, &port);
            const int id = (quint8(q[0]) << 8) | quint8(q[1]);
            const QByteArray answer = response(m_mode == WrongId ? (id + 1) & 0xffff : id, 16,
                                               {record(pointer(12), 16, txtStrings({m_txt}))});
            switch (m_mode) {
            case Right:
            case WrongId: m_socket.writeDatagram(answer, from, port); break;
            case Garbage: m_socket.writeDatagram(QByteArray(q.left(2) + "\x01\x02\x03"), from, port); break;
            case Late:
                QTimer::singleShot(150, this,
                                   [this, answer, from, port] { m_socket.writeDatagram(answer, from, port); });
                break;
            case Silent: break;
            }
        }
    }
    Mode m_mode;
    QByteArray m_txt;
    QUdpSocket m_socket;
};
}  // namespace

class TstDns : public QObject {
    Q_OBJECT
private slots:
    // Shortens the waits that go through Clock: at 0.02, 6 s become 120 ms.
    void initTestCase() { Clock::setTimeScale(0.02); }

    // All three spellings must give the same bytes, so empty labels from extra dots are dropped
    // and not written as zero lengths, which would end the name early.
    void buildQuery_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "abcdefg.xyz";
        QTest::newRow("final dot") << "abcdefg.xyz.";
        QTest::newRow("doubled dots") << "abcdefg..xyz";
    }
    void buildQuery()
    {
        QFETCH(QString, name);
        const QByteArray q = Dns::buildQuery(name, DnsRecordType::txt);
        // 12 bytes of header, 13 of name (1 + 7, 1 + 3 and the final zero), 4 of type and class,
        // and 11 of the EDNS OPT record make 40.
        QCOMPARE(q.size(), 40);
        const QByteArray expectedTail = QByteArray::fromHex("010000010000000000010761626364656667037879"
                                                            "7a00001000010000291000000000000000");
        // The comparison skips the two id bytes, as no id was passed in; the next check passes one
        // and expects it high byte first.
        QCOMPARE(q.mid(2).toHex(), expectedTail.toHex());
        QCOMPARE(Dns::buildQuery(name, DnsRecordType::txt, 0x1234).left(2), QByteArray("\x12\x34"));
    }

    void parseResponse_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("answers");
        const QByteArray owner = pointer(12);
        QTest::newRow("txt strings joined")
            << response(1, 16, {record(owner, 16, txtStrings({"ab", "cd"}))}) << 16 << QStringList{"abcd"};
        QTest::newRow("two txt records") << response(1, 16,
                                                     {record(owner, 16, txtStrings({"one"})),
                                                      record(owner, 16, txtStrings({"two"}))})
                                         << 16 << QStringList{"one", "two"};
        QTest::newRow("txt string past rdata") << response(1, 16,
                                                           {record(owner, 16,
                                                                   QByteArray("\x02"
                                                                              "ab"
                                                                              "\x09"
                                                                              "c"))})
                                               << 16 << QStringList{"ab"};
        QTest::newRow("cname through a pointer") << response(1, 5,
                                                             {record(owner, 5,
                                                                     QByteArray("\x03"
                                                                                "cdn") +
                                                                         pointer(17))})
                                                 << 5 << QStringList{"cdn.tovasi.test"};
        // The answer's own rdata points at itself: the name fails, the record is dropped.
        QByteArray loop = response(1, 5, {record(owner, 16, txtStrings({"first"}))});
        const int loopAt = int(loop.size()) + 12;
        QTest::newRow("pointer loop") << QByteArray(loop + record(owner, 5, pointer(loopAt))) << 5 << QStringList{};
        QTest::newRow("a record") << response(1, 1, {record(owner, 1, QByteArray("\x7f\x00\x00\x01", 4))}) << 1
                                  << QStringList{"127.0.0.1"};
        QTest::newRow("a with rdlength 16")
            << response(1, 1,
                        {record(owner, 1, QByteArray(16, '\x01')), record(owner, 1, QByteArray("\x0a\x00\x00\x02", 4))})
            << 1 << QStringList{"10.0.0.2"};
        QTest::newRow("other type skipped")
            << response(1, 16, {record(owner, 28, QByteArray(16, 'x')), record(owner, 16, txtStrings({"t"}))}) << 16
            << QStringList{"t"};
        QTest::newRow("requested type only")
            << response(1, 1, {record(owner, 16, txtStrings({"t"}))}) << 1 << QStringList{};
        QTest::newRow("rdata past the end")
            << QByteArray(response(1, 16, {record(owner, 16, txtStrings({"ok"}))}) + record(owner, 16, "abc", 50)) << 16
            << QStringList{"ok"};
        QTest::newRow("eleven bytes") << QByteArray(11, '\0') << 16 << QStringList{};
        QTest::newRow("broken question") << QByteArray(header(1, 1, 1) + "\x05"
                                                                         "ab")
                                         << 16 << QStringList{};
        QTest::newRow("answer count beyond the data")
            << QByteArray(
                   response(1, 16, {record(owner, 16, txtStrings({"x"}))}).replace(6, 2, QByteArray("\x00\x09", 2)))
            << 16 << QStringList{"x"};
    }
    void parseResponse()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, type);
        QFETCH(QStringList, answers);
        QCOMPARE(Dns::parseResponse(message, DnsRecordType(type)), answers);
    }

    void readName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("name");  // "-" = fails
        QTest::addColumn<int>("next");
        QTest::newRow("labels") << name({"a", "bc"}) << 0 << "a.bc" << 6;
        QTest::newRow("pointer returns after itself")
            << QByteArray(name({"x", "y"}) + "\x01z" + pointer(0)) << 5 << "z.x.y" << 9;
        QTest::newRow("self pointer") << pointer(0) << 0 << "-" << 0;
        QTest::newRow("two pointers in a loop") << QByteArray(pointer(2) + pointer(0)) << 0 << "-" << 0;
        QTest::newRow("reserved label type") << QByteArray("\x40"
                                                           "abc")
                                             << 0 << "-" << 0;
        QTest::newRow("label past the end") << QByteArray("\x05"
                                                          "ab")
                                            << 0 << "-" << 0;
        QTest::newRow("no terminator") << QByteArray("\x01"
                                                     "a")
                                       << 0 << "-" << 0;
        QTest::newRow("pointer past the end") << QByteArray("\xc0") << 0 << "-" << 0;
        QTest::newRow("pointer target outside") << pointer(100) << 0 << "-" << 0;
    }
    void readName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offset);
        QFETCH(QString, name);
        QFETCH(int, next);
        const auto r = Dns::readDnsName(bytes, offset);
        if (name == "-") {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->first, name);
        QCOMPARE(r->second, next);
    }

    void fastTakesTheRightAnswerOnce()
    {
        Responder wrongId(Responder::WrongId, "spoofed"), garbage(Responder::Garbage, ""),
            late(Responder::Late, "late"), right(Responder::Right, "right");
        LogCapture log;
        const QStringList servers{wrongId.address(), garbage.address(), late.address(), right.address()};
        const QStringList result = QCoro::waitFor(Dns::fast(QStringLiteral("seed.tovasi.test"), servers));
        QCOMPARE(result, QStringList{"right"});
        QTest::qWait(300);  // the late answer arrives and changes nothing
        QCOMPARE(log.count(QStringLiteral("[late]")), 0);
        QCOMPARE(log.count(QStringLiteral("[right]")), 1);
        QCOMPARE(log.count(QStringLiteral("dns fast: 4/")), 1);
        QCOMPARE(log.count(QStringLiteral(" ") + right.address() + QStringLiteral(", seed.tovasi.test, txt, [right]")),
                 1);
    }

    void fastGivesEmptyWhenAllTimeOut()
    {
        Responder a(Responder::Silent, ""), b(Responder::Silent, "");
        LogCapture log;
        const QStringList result =
            QCoro::waitFor(Dns::fast(QStringLiteral("seed.tovasi.test"), QStringList{a.address(), b.address()}));
        QVERIFY(result.isEmpty());
        QCOMPARE(
            log.count(QStringLiteral("dns query from ") + a.address() + QStringLiteral(", timeout: 0:00:06.000000")),
            1);
        QCOMPARE(log.count(QStringLiteral(", timeout: 0:00:06.000000")), 2);
    }
};

VYR_TEST_MAIN(TstDns)
#include "tst_dns.moc"
