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
#ifndef IFF_LOWER_UP
#define IFF_LOWER_UP 0x10000  // linux/if.h, which clashes with net/if.h
#endif
#endif

#include <cstring>

NetworkWatch::NetworkWatch(QString ignored, int ownProtocol, QObject *parent)
    : QObject(parent), m_ignored(std::move(ignored)), m_ownProtocol(ownProtocol)
{
#ifdef Q_OS_LINUX
    m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &NetworkWatch::readEvents);
    }
#endif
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
    if (!start)
        emit changed(QStringLiteral("resumed from sleep"));
}

void NetworkWatch::readEvents()
{
#ifdef Q_OS_LINUX
    char buffer[16384];
    QString why;
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        if (why.isEmpty())
            why = reasonIn(buffer, int(n));
    }
    if (!why.isEmpty())
        emit changed(why);
#endif
}

QString NetworkWatch::reasonIn(const char *data, int size)
{
#ifdef Q_OS_LINUX
    const unsigned ignoredIndex = m_ignored.isEmpty() ? 0 : if_nametoindex(m_ignored.toLocal8Bit().constData());
    auto *h = reinterpret_cast<const nlmsghdr *>(data);
    for (int left = size; NLMSG_OK(h, unsigned(left)); h = NLMSG_NEXT(h, left)) {
        switch (h->nlmsg_type) {
        case RTM_NEWROUTE:
        case RTM_DELROUTE: {
            const auto *rt = static_cast<const rtmsg *>(NLMSG_DATA(h));
            if (rt->rtm_dst_len != 0 || rt->rtm_table != RT_TABLE_MAIN || rt->rtm_protocol == m_ownProtocol ||
                rt->rtm_type != RTN_UNICAST)
                break;
            int oif = 0;
            int len = int(RTM_PAYLOAD(h));
            for (auto *a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
                    std::memcpy(&oif, RTA_DATA(a), sizeof oif);
            }
            if (oif != 0 && unsigned(oif) == ignoredIndex)
                break;
            return h->nlmsg_type == RTM_NEWROUTE ? QStringLiteral("default route added")
                                                 : QStringLiteral("default route removed");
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
            return h->nlmsg_type == RTM_NEWADDR ? QStringLiteral("address added") : QStringLiteral("address removed");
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
            // A new link or a change of state matters; other updates of a
            // link (statistics, names) do not.
            if (h->nlmsg_type == RTM_NEWLINK && ifi->ifi_change == 0)
                break;
            if (h->nlmsg_type == RTM_NEWLINK && !(ifi->ifi_change & (IFF_UP | IFF_RUNNING | IFF_LOWER_UP)))
                break;
            return QStringLiteral("link %1 %2")
                .arg(QLatin1String(name), h->nlmsg_type == RTM_DELLINK ? QStringLiteral("removed")
                                          : (ifi->ifi_flags & IFF_RUNNING) && (ifi->ifi_flags & IFF_UP)
                                              ? QStringLiteral("up")
                                              : QStringLiteral("down"));
        }
        default: break;
        }
    }
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
#endif
    return {};
}
