// What counts as a change of the way out: rtnetlink messages in the order a
// machine sends them, renewals and the tunnel's own changes among them.

#include "platform/network_watch.h"

#include <QTest>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace {
// Frames one message the way the kernel does: header, fixed body, then the attributes, each part
// padded to netlink's four-byte alignment. Without the padding a reader stepping with the NLMSG
// and RTA macros would look for the next attribute at the wrong offset.
QByteArray message(int type, const void *body, size_t size, const QList<QPair<int, QByteArray>> &attributes)
{
    QByteArray out(int(NLMSG_SPACE(size)), '\0');
    std::memcpy(out.data() + NLMSG_HDRLEN, body, size);
    for (const auto &[kind, value] : attributes) {
        QByteArray a(int(RTA_SPACE(value.size())), '\0');
        auto *rta = reinterpret_cast<rtattr *>(a.data());
        rta->rta_type = uint16_t(kind);
        // The length leaves out the padding: "eth0" with its terminator is 5 bytes, so rta_len is
        // 9 while the attribute takes up 12.
        rta->rta_len = uint16_t(RTA_LENGTH(value.size()));
        std::memcpy(RTA_DATA(rta), value.constData(), size_t(value.size()));
        out += a;
    }
    // Filled in last, because nlmsg_len covers the attributes too and appending them may have
    // moved the buffer, which would leave an earlier pointer dangling.
    auto *h = reinterpret_cast<nlmsghdr *>(out.data());
    h->nlmsg_len = uint32_t(out.size());
    h->nlmsg_type = uint16_t(type);
    return out;
}

QByteArray v4(const char *text)
{
    // inet_pton writes the bytes in network order, the order in which address attributes carry
    // them.
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return QByteArray(reinterpret_cast<const char *>(&a), 4);
}

QByteArray intValue(int v) { return QByteArray(reinterpret_cast<const char *>(&v), sizeof v); }

// With dstLen left at 0 this is a default route. A dstLen of 1 covers only half the address space,
// and no RTA_DST is sent in either case.
QByteArray route(int type, const char *gateway, int oif, unsigned char protocol = RTPROT_BOOT, unsigned char dstLen = 0)
{
    rtmsg rt{};
    rt.rtm_family = AF_INET;
    rt.rtm_dst_len = dstLen;
    rt.rtm_table = RT_TABLE_MAIN;
    rt.rtm_protocol = protocol;
    rt.rtm_type = RTN_UNICAST;
    return message(type, &rt, sizeof rt, {{RTA_GATEWAY, v4(gateway)}, {RTA_OIF, intValue(oif)}});
}

QByteArray address(int type, int index, const char *ip, const char *label, unsigned char scope = RT_SCOPE_UNIVERSE)
{
    ifaddrmsg ifa{};
    ifa.ifa_family = AF_INET;
    ifa.ifa_prefixlen = 24;
    ifa.ifa_scope = scope;
    ifa.ifa_index = uint32_t(index);
    return message(type, &ifa, sizeof ifa, {{IFA_ADDRESS, v4(ip)}, {IFA_LABEL, QByteArray(label) + '\0'}});
}

// The flags tell the carrier's state: IFF_UP alone is an enabled interface without one, IFF_UP
// with IFF_RUNNING is one that works.
QByteArray link(int index, const char *name, unsigned flags)
{
    ifinfomsg ifi{};
    ifi.ifi_index = index;
    ifi.ifi_flags = flags;
    ifi.ifi_change = ~0U;
    return message(RTM_NEWLINK, &ifi, sizeof ifi, {{IFLA_IFNAME, QByteArray(name) + '\0'}});
}
}  // namespace

class TstNetworkWatch : public QObject {
    Q_OBJECT
private slots:
    void changesAndRenewals()
    {
        // Index 9000 and up: no such links here, so nothing of this machine
        // is taken for the tunnel's interface.
        NetworkWatch watch(QStringLiteral("utun244"), 244);
        struct Step {
            const char *what;
            QByteArray message;
            bool learn;
            const char *reason;
        };
        // All rows run against one watch, so their order matters. The second row is silent only
        // because the first made the route known, and losing the carrier on 9001 counts only while
        // a default route leaves through that link.
        const Step steps[] = {
            {"known at the start", route(RTM_NEWROUTE, "192.0.2.1", 9001), true, ""},
            {"the same route again", route(RTM_NEWROUTE, "192.0.2.1", 9001), false, ""},
            {"a new default route", route(RTM_NEWROUTE, "203.0.113.65", 9002), false, "default route added"},
            {"its renewal", route(RTM_NEWROUTE, "203.0.113.65", 9002), false, ""},
            {"the tunnel's own route", route(RTM_NEWROUTE, "10.244.0.1", 9001, 244), false, ""},
            {"a half route", route(RTM_NEWROUTE, "192.0.2.1", 9001, RTPROT_BOOT, 1), false, ""},
            {"a new address", address(RTM_NEWADDR, 9001, "192.0.2.2", "eth0"), false, "address added"},
            {"its lease renewed", address(RTM_NEWADDR, 9001, "192.0.2.2", "eth0"), false, ""},
            {"a link-local address", address(RTM_NEWADDR, 9001, "169.254.1.1", "eth0", RT_SCOPE_LINK), false, ""},
            {"an address of the tunnel", address(RTM_NEWADDR, 9003, "10.244.0.9", "utun244"), false, ""},
            {"the route's link still up", link(9001, "eth0", IFF_UP | IFF_RUNNING), false, ""},
            {"the route's link loses its carrier", link(9001, "eth0", IFF_UP), false, "link eth0 down"},
            {"and gets it back", link(9001, "eth0", IFF_UP | IFF_RUNNING), false, "link eth0 up"},
            {"a link without a default route", link(9005, "veth9", IFF_UP), false, ""},
            {"the address goes", address(RTM_DELADDR, 9001, "192.0.2.2", "eth0"), false, "address removed"},
            {"the default route goes", route(RTM_DELROUTE, "192.0.2.1", 9001), false, "default route removed"},
            {"a route never known goes", route(RTM_DELROUTE, "198.51.100.1", 9001), false, ""},
        };
        for (const Step &step : steps) {
            // A learned message is recorded without being reported, so the first row yields no
            // reason although its route is new.
            const QString reason = watch.reasonIn(step.message.constData(), int(step.message.size()), step.learn);
            QVERIFY2(reason == QLatin1String(step.reason), step.what);
        }
        // Several messages in one buffer: the first change is the reason.
        const QByteArray both =
            route(RTM_NEWROUTE, "198.51.100.1", 9004) + address(RTM_NEWADDR, 9004, "198.51.100.2", "eth1");
        QCOMPARE(watch.reasonIn(both.constData(), int(both.size())), QStringLiteral("default route added"));
        // The same buffer again must yield nothing. Had the first call stopped at the route, the
        // address behind it would still be unknown and would now be reported as added.
        QCOMPARE(watch.reasonIn(both.constData(), int(both.size())), QString());
    }
};

QTEST_GUILESS_MAIN(TstNetworkWatch)
#include "tst_network_watch.moc"
