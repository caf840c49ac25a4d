// Which connected networks the kill switch lets pass while the tunnel is
// down: private and link-local ones of a sane size, nothing public, however
// wide a lease's netmask.

#include "platform/kill_switch.h"

#include <QHostAddress>
#include <QTest>

class TstKillSwitchRules : public QObject {
    Q_OBJECT
private slots:
    void localNetworks_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<bool>("local");
        QTest::newRow("home LAN") << "192.168.1.0" << 24 << true;
        QTest::newRow("office 10/16") << "10.20.0.0" << 16 << true;
        QTest::newRow("172.31 /20") << "172.31.16.0" << 20 << true;
        QTest::newRow("link-local") << "169.254.0.0" << 16 << true;
        QTest::newRow("a single host") << "192.168.7.9" << 32 << true;
        QTest::newRow("rogue /1 lease") << "0.0.0.0" << 1 << false;
        QTest::newRow("all of 10/8") << "10.0.0.0" << 8 << false;
        QTest::newRow("172.16/12 whole") << "172.16.0.0" << 12 << false;
        QTest::newRow("just outside 172.16/12") << "172.32.0.0" << 16 << false;
        QTest::newRow("public /24") << "198.51.100.0" << 24 << false;
        QTest::newRow("carrier-grade NAT") << "100.64.0.0" << 16 << false;
    }
    void localNetworks()
    {
        QFETCH(QString, network);
        QFETCH(int, prefix);
        QFETCH(bool, local);
        QCOMPARE(KillSwitch::isLocalNetwork(QHostAddress(network).toIPv4Address(), prefix), local);
    }
};

QTEST_GUILESS_MAIN(TstKillSwitchRules)
#include "tst_kill_switch_rules.moc"
