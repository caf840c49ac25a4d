/*
 * Turns rtnetlink messages and logind's sleep signal into the one signal `changed`. On Linux the
 * constructor subscribes to link, address and route events, reads the present state through a
 * second socket and then lets a notifier call readEvents. Both paths go through reasonIn, which
 * compares each message with the known default routes, addresses and link states, updates them and
 * names a reason only where something differs. A resume from sleep is reported without such a
 * comparison.
 */
#include "network_watch.h"

#include <QDBusConnection>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>

NetworkWatch::NetworkWatch(QString ignored, int ownProtocol, QObject *parent)
    : QObject(parent), m_ignored(std::move(ignored)), m_ownProtocol(ownProtocol)
{
#ifdef Q_OS_LINUX
    m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    // Without the subscription the socket is of no use: m_fd goes back to -1 and isWatching tells
    // so. The sleep signal is connected regardless.
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_fd >= 0) {
        // Runs after bind on purpose: a change that happens during the read is queued on m_fd and
        // compared later, so none falls between the two.
        learnCurrent();
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &NetworkWatch::readEvents);
    }
#endif
    // Connected by name at run time, so prepareForSleep must stay a slot taking one bool; the
    // compiler would not notice a mismatch.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

NetworkWatch::~NetworkWatch()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        close(m_fd);
#endif
}

void NetworkWatch::prepareForSleep(bool start)
{
    // The signal comes with true before the sleep and false after it; only the latter matters.
    if (!start)
        emit changed(QStringLiteral("resumed from sleep"));
}

void NetworkWatch::readEvents()
{
#ifdef Q_OS_LINUX
    char buffer[16384];
    QString why;
    // Reads until the socket is empty, so a burst of messages leads to one signal carrying the
    // first reason. Later buffers are still parsed, as the known state must follow them.
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        const QString reason = reasonIn(buffer, int(n));
        if (why.isEmpty())
            why = reason;
    }
    if (!why.isEmpty())
        emit changed(why);
#endif
}

void NetworkWatch::learnCurrent()
{
#ifdef Q_OS_LINUX
    // A blocking socket of its own keeps the answers to the requests apart from the events
    // arriving on m_fd.
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return;
    // Bounds each recv to one second, so a missing answer cannot hang the constructor.
    timeval wait{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Routes must come first: reasonIn follows only links that a default route has entered into
    // m_linkRunning. Were the links read before, their messages would be passed over and a link
    // that is down would stay noted as running.
    for (const int type : {RTM_GETROUTE, RTM_GETADDR, RTM_GETLINK}) {
        struct {
            nlmsghdr h;
            rtgenmsg g;
        } request{};
        request.h.nlmsg_len = sizeof request;
        request.h.nlmsg_type = uint16_t(type);
        request.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.g.rtgen_family = AF_UNSPEC;
        if (send(fd, &request, sizeof request, 0) < 0)
            break;
        char buffer[32768];
        bool done = false;
        while (!done) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            auto *h = reinterpret_cast<const nlmsghdr *>(buffer);
            // A dump spans several buffers and ends with NLMSG_DONE or an error, so reading goes
            // on until one of them is seen.
            for (int left = int(n); NLMSG_OK(h, unsigned(left)); h = NLMSG_NEXT(h, left))
                done = done || h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR;
            reasonIn(buffer, int(n), true);
        }
    }
    close(fd);
#endif
}

QString NetworkWatch::reasonIn(const char *data, int size, bool learn)
{
    QString first;
    auto note = [&first, learn](const QString &why) {
        if (!learn && first.isEmpty())
            first = why;
    };
#ifdef Q_OS_LINUX
    // Looked up for every buffer, because an interface that is created again gets a new index. 0
    // means there is no such interface now.
    const unsigned ignoredIndex = m_ignored.isEmpty() ? 0 : if_nametoindex(m_ignored.toLocal8Bit().constData());
    auto *h = reinterpret_cast<const nlmsghdr *>(data);
    for (int left = size; NLMSG_OK(h, unsigned(left)); h = NLMSG_NEXT(h, left)) {
        switch (h->nlmsg_type) {
        case RTM_NEWROUTE:
        case RTM_DELROUTE: {
            const auto *rt = static_cast<const rtmsg *>(NLMSG_DATA(h));
            // Keeps to unicast default routes (destination length 0) of the main table that the
            // tunnel did not set itself.
            if (rt->rtm_dst_len != 0 || rt->rtm_table != RT_TABLE_MAIN || rt->rtm_protocol == m_ownProtocol ||
                rt->rtm_type != RTN_UNICAST)
                break;
            int oif = 0;
            int len = int(RTM_PAYLOAD(h));
            for (auto *a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
                    std::memcpy(&oif, RTA_DATA(a), sizeof oif);
            }
            // Tests for 0 first: a route without an outgoing interface would otherwise match an
            // ignoredIndex of 0 and be dropped.
            if (oif != 0 && unsigned(oif) == ignoredIndex)
                break;
            char gateway[16] = {};
            // RTA_NEXT used up `len` in the first pass, so the second needs it afresh.
            len = int(RTM_PAYLOAD(h));
            for (auto *a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                if (a->rta_type == RTA_GATEWAY)
                    std::memcpy(gateway, RTA_DATA(a), std::min<size_t>(RTA_PAYLOAD(a), sizeof gateway));
            }
            const QString key = QStringLiteral("%1 %2 %3")
                                    .arg(rt->rtm_family)
                                    .arg(QString::fromLatin1(QByteArray(gateway, sizeof gateway).toHex()))
                                    .arg(oif);
            if (h->nlmsg_type == RTM_NEWROUTE && !m_defaults.contains(key)) {
                m_defaults.insert(key);
                // A link with a new default route is taken as running until a link message says
                // otherwise; a state already known is kept.
                if (oif != 0 && !m_linkRunning.contains(oif))
                    m_linkRunning.insert(oif, true);
                note(QStringLiteral("default route added"));
            } else if (h->nlmsg_type == RTM_DELROUTE && m_defaults.remove(key)) {
                note(QStringLiteral("default route removed"));
            }
            break;
        }
        case RTM_NEWADDR:
        case RTM_DELADDR: {
            const auto *ifa = static_cast<const ifaddrmsg *>(NLMSG_DATA(h));
            if ((ignoredIndex != 0 && ifa->ifa_index == ignoredIndex) || ifa->ifa_scope == RT_SCOPE_LINK ||
                ifa->ifa_scope == RT_SCOPE_HOST)
                break;
            // The tunnel's own link may be gone already: its name tells.
            char name[IF_NAMESIZE] = {};
            int len = int(IFA_PAYLOAD(h));
            for (auto *a = IFA_RTA(ifa); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                if (a->rta_type == IFA_LABEL)
                    std::strncpy(name, static_cast<const char *>(RTA_DATA(a)), IF_NAMESIZE - 1);
            }
            if (!m_ignored.isEmpty() && m_ignored == QLatin1String(name))
                break;
            QByteArray address;
            len = int(IFA_PAYLOAD(h));
            for (auto *a = IFA_RTA(ifa); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                // IFA_ADDRESS wins whichever of the two comes first; IFA_LOCAL only fills in for
                // it. The key must come out the same for adding and removing.
                if (a->rta_type == IFA_ADDRESS || (a->rta_type == IFA_LOCAL && address.isEmpty()))
                    address = QByteArray(static_cast<const char *>(RTA_DATA(a)), int(RTA_PAYLOAD(a)));
            }
            const QString key = QStringLiteral("%1 %2/%3")
                                    .arg(ifa->ifa_index)
                                    .arg(QString::fromLatin1(address.toHex()))
                                    .arg(ifa->ifa_prefixlen);
            if (h->nlmsg_type == RTM_NEWADDR && !m_addresses.contains(key)) {
                m_addresses.insert(key);
                note(QStringLiteral("address added"));
            } else if (h->nlmsg_type == RTM_DELADDR && m_addresses.remove(key)) {
                note(QStringLiteral("address removed"));
            }
            break;
        }
        case RTM_NEWLINK:
        case RTM_DELLINK: {
            const auto *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
            if ((ignoredIndex != 0 && unsigned(ifi->ifi_index) == ignoredIndex) || (ifi->ifi_flags & IFF_LOOPBACK))
                break;
            char name[IF_NAMESIZE] = {};
            int len = int(IFLA_PAYLOAD(h));
            for (auto *a = IFLA_RTA(ifi); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                if (a->rta_type == IFLA_IFNAME)
                    std::strncpy(name, static_cast<const char *>(RTA_DATA(a)), IF_NAMESIZE - 1);
            }
            if (!m_ignored.isEmpty() && m_ignored == QLatin1String(name))
                break;
            // Only the links of default routes matter, and only when they go
            // down or come up.
            const auto known = m_linkRunning.find(ifi->ifi_index);
            // Entries are not removed with their route, so a link that lost it is still noticed
            // when it comes back.
            if (known == m_linkRunning.end())
                break;
            // RTM_NEWLINK also arrives for other changes to a link, hence the look at the flags.
            // Both are needed: with the cable pulled an interface can be IFF_UP without
            // IFF_RUNNING. RTM_DELLINK counts as down.
            const bool running =
                h->nlmsg_type == RTM_NEWLINK && (ifi->ifi_flags & IFF_UP) && (ifi->ifi_flags & IFF_RUNNING);
            if (*known == running)
                break;
            *known = running;
            note(QStringLiteral("link %1 %2")
                     .arg(QLatin1String(name), running ? QStringLiteral("up") : QStringLiteral("down")));
            break;
        }
        default: break;
        }
    }
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
#endif
    return first;
}
