// Real WireGuard tunnels between network namespaces. The test runs in a
// network namespace of its own (it skips without the privilege to make one);
// tools/linepeers puts each "wg" line of the emulator's seed behind a router
// in namespaces of their own. The real program binary signs in and connects
// through the Linux tunnel library; HTTP and DNS responders on the far side
// answer with the address they saw. Where systemd-resolved is at hand
// (scripts/install-deps unpacks it), the test runs it on a bus of its own so
// the tunnel's DNS settings are checked too. The tunnel service runs as root;
// the program runs as an ordinary user.

#include "common/automation_driver.h"
#include "common/dev_env.h"
#include "common/test_main.h"

#include "corvel.h"
#include "inside_address.h"
#include "protocol.h"
#include "utils/crypto_utils.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QNetworkInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <csignal>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {
QString &skipReason()
{
    static QString reason;
    return reason;
}

QString sh(const QString &command, int *code = nullptr)
{
    QProcess p;
    // ip and nft live in the sbin folders, which a PATH may leave out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), env.value(QStringLiteral("PATH")) + QStringLiteral(":/usr/sbin:/sbin"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(120000);
    if (code)
        *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every route of every table, both families.
QString routeTables() { return sh(QStringLiteral("ip route show table all; ip -6 route show table all")); }

// The lines only one of two route tables has, "" when they are equal.
QString tableDifference(const QString &now, const QString &before)
{
    const QStringList a = now.split(QLatin1Char('\n')), b = before.split(QLatin1Char('\n'));
    QStringList out;
    for (const auto &line : a) {
        if (!b.contains(line))
            out << QStringLiteral("+ ") + line;
    }
    for (const auto &line : b) {
        if (!a.contains(line))
            out << QStringLiteral("- ") + line;
    }
    return out.join(QLatin1Char('\n'));
}
#define COMPARE_TABLES(now, before)                                                                                    \
    do {                                                                                                               \
        const QString difference_ = tableDifference(now, before);                                                      \
        QVERIFY2(difference_.isEmpty(), qPrintable(difference_));                                                      \
    } while (false)

int openConnected(int type, const char *ip, int port, int timeoutMs)
{
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, timeoutMs) <= 0 || (p.revents & (POLLERR | POLLHUP))) {
        close(fd);
        return -1;
    }
    return fd;
}

QByteArray readAll(int fd, int timeoutMs)
{
    QByteArray in;
    char buf[2048];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        in.append(buf, n);
    }
    return in;
}

// The next frame from the service on `fd`, "" when none came in 5 s.
std::string readFrame(int fd, std::string &buffer)
{
    std::string body;
    for (;;) {
        if (tund::takeFrame(buffer, body) == tund::FrameStatus::ok)
            return body;
        pollfd p{fd, POLLIN, 0};
        char chunk[4096];
        const ssize_t n = poll(&p, 1, 5000) == 1 ? recv(fd, chunk, sizeof chunk, 0) : -1;
        if (n <= 0)
            return {};
        buffer.append(chunk, size_t(n));
    }
}

// The body of a plain HTTP answer from ip:80, or "" when none came.
QString httpGet(const char *ip, int timeoutMs = 3000)
{
    const int fd = openConnected(SOCK_STREAM, ip, 80, timeoutMs);
    if (fd < 0)
        return {};
    const QByteArray request = QByteArrayLiteral("GET / HTTP/1.0\r\nHost: t\r\n\r\n");
    send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    const QByteArray reply = readAll(fd, timeoutMs);
    close(fd);
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return body < 0 ? QString() : QString::fromLatin1(reply.mid(body + 4)).trimmed();
}

// The A record a DNS server at ip:53 answers for a question, or "".
QString dnsA(const char *ip)
{
    const int fd = openConnected(SOCK_DGRAM, ip, 53, 1000);
    if (fd < 0)
        return {};
    const unsigned char query[] = {0x12, 0x34, 1,   0, 0,   1,   0,   0,   0, 0, 0, 0, 3,
                                   'w',  'h',  'o', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};
    send(fd, query, sizeof query, 0);
    const QByteArray a = readAll(fd, 2000).left(512);
    close(fd);
    if (a.size() < int(sizeof query) + 16 || a[0] != 0x12 || a[1] != 0x34 || a[7] != 1)
        return {};
    const auto *ip4 = reinterpret_cast<const unsigned char *>(a.constData() + a.size() - 4);
    return QStringLiteral("%1.%2.%3.%4").arg(ip4[0]).arg(ip4[1]).arg(ip4[2]).arg(ip4[3]);
}

QString insideAddressOf(const QByteArray &publicKey)
{
    const QByteArray digest = CryptoUtils::sha256(QByteArray::fromBase64(publicKey));
    const uint32_t a = corvel::insideAddress(reinterpret_cast<const unsigned char *>(digest.constData()));
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
}

// The tunnel library loaded into the test, with documents for the line peers.
struct Library {
    QLibrary library{QStringLiteral(VYR_TUNNEL_LIBRARY)};
    CorvelInitFn init = nullptr;
    CorvelStartFn start = nullptr;
    CorvelCloseFn close = nullptr;
    CorvelGetKeysFn keys = nullptr;

    bool load()
    {
        if (!library.load())
            return false;
        init = reinterpret_cast<CorvelInitFn>(library.resolve("Init"));
        start = reinterpret_cast<CorvelStartFn>(library.resolve("Start"));
        close = reinterpret_cast<CorvelCloseFn>(library.resolve("Close"));
        keys = reinterpret_cast<CorvelGetKeysFn>(library.resolve("GetPrivateAndPubKey"));
        return init && start && close && keys;
    }

    // The line's public key, as route info announces it.
    static QByteArray lineKey(const QString &id)
    {
        return CryptoUtils::x25519Public(CryptoUtils::sha256(QStringLiteral("dev line %1").arg(id).toUtf8()))
            .toBase64();
    }

    // A new key pair, its public key made a peer of the line as the emulator
    // does on route info; answers the private key.
    QByteArray registerClient(const QString &id)
    {
        const QJsonObject pair = QJsonDocument::fromJson(keys()).object().value(QStringLiteral("result")).toObject();
        const QByteArray publicKey = pair.value(QStringLiteral("public")).toString().toLatin1();
        int code = 0;
        sh(QStringLiteral("ip netns exec vyrt-l%1 wg set vyrt%1 peer %2 allowed-ips %3/32")
               .arg(id, QString::fromLatin1(publicKey), insideAddressOf(publicKey)),
           &code);
        return code == 0 ? pair.value(QStringLiteral("private")).toString().toLatin1() : QByteArray();
    }

    static QJsonObject document(const QString &id, const QByteArray &privateKey, int statusPort,
                                QByteArray peerKey = {})
    {
        if (peerKey.isEmpty())
            peerKey = lineKey(id);
        return QJsonObject{{QStringLiteral("name"), QStringLiteral("utun244")},
                           {QStringLiteral("action"), QStringLiteral("wg")},
                           {QStringLiteral("client_private_key"), QString::fromLatin1(privateKey)},
                           {QStringLiteral("client_public_key"), QString()},
                           {QStringLiteral("endpoint_public_key"), QString::fromLatin1(peerKey)},
                           {QStringLiteral("endpoint"), QStringLiteral("198.51.100.%1:518%2").arg(id, id.right(2))},
                           {QStringLiteral("allow_ip"), QStringLiteral("0.0.0.0/0")},
                           {QStringLiteral("local_addr"), QStringLiteral(":%1").arg(statusPort)},
                           {QStringLiteral("dns"), QJsonArray{QStringLiteral("22.0.0.1")}},
                           {QStringLiteral("proxy_type"), 2}};
    }
};

// The program's side of the status datagram.
struct StatusSocket {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    StatusSocket()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            qWarning("status socket: bind failed");
    }
    ~StatusSocket() { close(fd); }
    int port() const
    {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        return ntohs(addr.sin_port);
    }
    // True once {"type":"status","value":200} came; "log" datagrams are passed over.
    bool waitForUp(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, int(timeoutMs - t.elapsed())) <= 0)
                return false;
            char buf[2048];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0 && QByteArray(buf, n) == R"({"type":"status","value":200})")
                return true;
        }
        return false;
    }
};

// IPv4 packets to `dst` that leave through `ifname` while `during` runs.
// Frames leaving (or arriving on) `ifname` while `during` runs that `match`
// (the frame's protocol and its IP packet).
int packetsOn(const char *ifname, const std::function<bool(uint16_t, const unsigned char *, ssize_t)> &match,
              const std::function<void()> &during)
{
    // Only a socket for every protocol sees outgoing frames.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = int(if_nametoindex(ifname));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        return -1;
    int size = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    during();
    int count = 0;
    unsigned char packet[2048];
    sockaddr_ll from{};
    socklen_t fromSize = sizeof from;
    for (ssize_t n; (n = recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&from), &fromSize)) > 0;
         fromSize = sizeof from) {
        if (match(ntohs(from.sll_protocol), packet, n))
            ++count;
    }
    close(fd);
    return count;
}

// IPv4 packets to `dst` on `ifname` while `during` runs.
int packetsTo(const char *ifname, const char *dst, const std::function<void()> &during)
{
    in_addr want{};
    inet_pton(AF_INET, dst, &want);
    return packetsOn(
        ifname,
        [want](uint16_t protocol, const unsigned char *p, ssize_t n) {
            return protocol == ETH_P_IP && n >= 20 && std::memcmp(p + 16, &want, 4) == 0;
        },
        during);
}

// DNS queries (UDP or TCP to port 53, IPv4 or IPv6) on `ifname`.
int dnsQueriesOn(const char *ifname, const std::function<void()> &during)
{
    return packetsOn(
        ifname,
        [](uint16_t protocol, const unsigned char *p, ssize_t n) {
            ssize_t header = 0;
            int next = 0;
            if (protocol == ETH_P_IP && n >= 20) {
                header = ssize_t(p[0] & 15) * 4;
                next = p[9];
            } else if (protocol == ETH_P_IPV6 && n >= 40) {
                header = 40;
                next = p[6];
            }
            return (next == IPPROTO_UDP || next == IPPROTO_TCP) && n >= header + 4 && p[header + 2] == 0 &&
                   p[header + 3] == 53;
        },
        during);
}

// A TCP connect to port 80 of `ip` from the guest namespace.
void fromGuest(const char *ip)
{
    sh(QStringLiteral("ip netns exec vyrt-f timeout 2 bash -c 'echo > /dev/tcp/%1/80' 2>/dev/null")
           .arg(QLatin1String(ip)));
}

// A UDP datagram to port 9 of an IPv6 address (nothing when unreachable).
void sendUdp6(const char *ip)
{
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(9);
    inet_pton(AF_INET6, ip, &to.sin6_addr);
    for (int i = 0; i < 3; ++i)
        (void)sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(fd);
    QThread::msleep(100);
}

// IPv6 packets of any kind but link-local and multicast on `ifname`.
int ipv6PacketsOn(const char *ifname, const std::function<void()> &during)
{
    return packetsOn(
        ifname,
        [](uint16_t protocol, const unsigned char *p, ssize_t n) {
            if (protocol != ETH_P_IPV6 || n < 40)
                return false;
            const unsigned char *dst = p + 24;
            return dst[0] != 0xff && !(dst[0] == 0xfe && (dst[1] & 0xc0) == 0x80);
        },
        during);
}

// The program's user: no capability, no supplementary group; its primary
// group is the one the test's service lets in (--group nogroup).
constexpr uid_t kProgramUid = 4711;
constexpr gid_t kProgramGid = 65534;
const QString kProgramTable = QStringLiteral("vyr_ks_%1").arg(kProgramUid);

bool killSwitchTable()
{
    return sh(QStringLiteral("nft list table inet %1 >/dev/null 2>&1 && echo yes").arg(kProgramTable)).trimmed() ==
           QLatin1String("yes");
}

// A shell command as the second local user, nobody.
QString asNobody(const QString &command)
{
    return sh(QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '%1' 2>&1").arg(command));
}

// The tunnel interface's IPv4 address in this namespace, "" when it is absent.
QString tunnelAddress(const QString &name = QStringLiteral("utun244"))
{
    const QNetworkInterface i = QNetworkInterface::interfaceFromName(name);
    for (const auto &e : i.addressEntries()) {
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return e.ip().toString();
    }
    return {};
}

// systemd-resolved on a private bus in this namespace, its runtime folder in
// a mount namespace of its own: the machine's resolver stays untouched.
class PrivateResolved {
public:
    bool start(const QString &dir)
    {
        root_ = {};
        for (const QString &candidate : {QStringLiteral(VYR_RESOLVED_ROOT), QStringLiteral("/")}) {
            if (QFileInfo(candidate + QStringLiteral("/lib/systemd/systemd-resolved")).isExecutable() &&
                QFileInfo(candidate + QStringLiteral("/usr/bin/resolvectl")).isExecutable()) {
                root_ = candidate;
                break;
            }
        }
        if (root_.isEmpty())
            return false;
        // The unpacked copy brings the libsystemd-shared of its own version,
        // which may differ from the machine's.
        env_ = QProcessEnvironment::systemEnvironment();
        if (root_ != QStringLiteral("/")) {
            QDirIterator libs(root_ + QStringLiteral("/usr/lib"), {QStringLiteral("libsystemd-shared-*.so")},
                              QDir::Files, QDirIterator::Subdirectories);
            if (libs.hasNext()) {
                const QString before = env_.value(QStringLiteral("LD_LIBRARY_PATH"));
                env_.insert(QStringLiteral("LD_LIBRARY_PATH"),
                            QFileInfo(libs.next()).path() + (before.isEmpty() ? QString() : QLatin1Char(':') + before));
            }
        }
        // resolved drops to its own user, which must reach the bus.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                       QFile::ExeOther);
        const QString socket = dir + QStringLiteral("/system_bus");
        QFile config(dir + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy>
</busconfig>
)")
                         .arg(socket)
                         .toUtf8());
        config.close();
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName()});
        if (!bus_.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(socket) && t.elapsed() < 5000)
            QThread::msleep(20);
        address_ = QStringLiteral("unix:path=") + socket;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());  // for the program and the library
        env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        resolved_.setProcessEnvironment(env_);
        resolved_.setProcessChannelMode(QProcess::MergedChannels);
        resolved_.setStandardOutputFile(dir + QStringLiteral("/resolved.log"));
        resolved_.start(QStringLiteral("unshare"),
                        {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                         QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/resolve && "
                                        "chown systemd-resolve:systemd-resolve /run/systemd/resolve && exec \"$0\""),
                         root_ + QStringLiteral("/lib/systemd/systemd-resolved")});
        if (!resolved_.waitForStarted(5000))
            return false;
        t.restart();
        while (t.elapsed() < 10000) {
            int code = -1;
            ctl({QStringLiteral("status")}, &code);
            if (code == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    bool running() const { return resolved_.state() == QProcess::Running; }

    QString ctl(const QStringList &args, int *code = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(root_ + QStringLiteral("/usr/bin/resolvectl"), QStringList{QStringLiteral("--no-pager")} + args);
        p.waitForFinished(10000);
        if (code)
            *code = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    void stop()
    {
        for (QProcess *p : {&resolved_, &bus_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
            }
        }
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

private:
    QString root_;
    QString address_;
    QProcessEnvironment env_;
    QProcess bus_;
    QProcess resolved_;
};

const char *kLineHost = "203.0.113.200";    // only the lines have it
const char *kOutsideHost = "203.0.113.10";  // the router has it; in the excluded ranges
const char *kOutsideAddress = "192.0.2.2";  // this namespace's own address
const char *kFarIpv6 = "2001:db8:7::5";     // beyond the router, over IPv6
// The outside link's IPv6 address and default route (again after the link was down).
const QString kOutsideIpv6 = QStringLiteral("ip -6 addr replace 2001:db8:2::2/64 dev vyr-out nodad;"
                                            " ip -6 route replace default via 2001:db8:2::1 dev vyr-out");
const QByteArray kFixtureRanges = QByteArrayLiteral("203.0.113.0/25\n198.18.0.0/15\n");
}  // namespace

class TestWgTunnel : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    std::unique_ptr<devservice::DevService> service;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<automation::Driver> ui;
    std::mutex logMutex;
    QStringList serviceLog;
    QString tablesBefore;
    QString resolverBefore;
    PrivateResolved resolved;
    QProcess tunneld;
    QProcess xserver;
    QString display;
    QString tablesSmart;  // every table while connected in smart mode
    bool logShown = false;

    QString registeredAddress(const QString &line)
    {
        std::lock_guard lock(logMutex);
        const QString prefix = QStringLiteral("line %1: client ").arg(line);
        QString found;
        for (const QString &entry : serviceLog) {
            if (entry.startsWith(prefix) && entry.endsWith(QStringLiteral(" registered")))
                found = entry.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
        }
        return found;
    }

    bool clickName(const QString &name)
    {
        const bool found = ui->clickName(name);
        if (!found)
            ui->grab(QDir::temp().filePath(QStringLiteral("tst_wg_tunnel-failure.png")));
        return found;
    }

    // The program's home, folders and automation socket, all its user's.
    QString home() const { return work.filePath(QStringLiteral("user")); }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VYR_DEV_SERVICE"),
                   QStringLiteral("%1/%2").arg(service->httpsPort()).arg(service->dnsPort()));
        env.insert(QStringLiteral("VYR_LOG_STDERR"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), home());
        for (const char *sub : {"data", "config", "cache", "run"})
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(sub).toUpper()),
                       home() + QLatin1Char('/') + QLatin1String(sub));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home() + QStringLiteral("/run"));
        env.remove(QStringLiteral("XDG_RUN_HOME"));
        env.remove(QStringLiteral("VYR_TUNNEL_LIB"));  // the real library next to the program
        return env;
    }

    // Starts the program as its ordinary user, stdout and stderr to `log`.
    bool startAsProgramUser(QProcess &p, const QProcessEnvironment &env, const QStringList &args, const QString &log)
    {
        for (const char *sub : {"", "/data", "/config", "/cache", "/run"}) {
            const QByteArray dir = QFile::encodeName(home() + QLatin1String(sub));
            QDir().mkpath(QString::fromLocal8Bit(dir));
            if (chown(dir.constData(), kProgramUid, kProgramGid) != 0 || chmod(dir.constData(), 0700) != 0)
                return false;
        }
        p.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setresgid(kProgramGid, kProgramGid, kProgramGid) != 0 ||
                setresuid(kProgramUid, kProgramUid, kProgramUid) != 0)
                _exit(126);
        });
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardOutputFile(log, QIODevice::Append);
        p.start(QStringLiteral(VYR_DESKTOP_PATH), args);
        return p.waitForStarted(10000);
    }

    // `tunnelSocket`: another tunnel service than the test's.
    void startProgram(const QString &tunnelSocket = {})
    {
        program = std::make_unique<QProcess>();
        ui = std::make_unique<automation::Driver>();
        QProcessEnvironment env = programEnvironment();
        if (!tunnelSocket.isEmpty())
            env.insert(QStringLiteral("VYR_TUNNEL_SOCKET"), tunnelSocket);
        env.insert(QStringLiteral("VYR_AUTOMATION"), home() + QStringLiteral("/automation"));
        QVERIFY2(startAsProgramUser(*program, env, {}, work.filePath(QStringLiteral("program.log"))),
                 qPrintable(QStringLiteral("user %1 cannot run %2: the build folder must be open to other users (%3)")
                                .arg(kProgramUid)
                                .arg(QStringLiteral(VYR_DESKTOP_PATH), program->errorString())));
        QVERIFY2(ui->connectTo(home() + QStringLiteral("/automation"), *program), "no automation channel");
        QCOMPARE(processStatus(program->processId(), "CapEff:"), QStringLiteral("0000000000000000"));
    }

    // One field of /proc/PID/status.
    static QString processStatus(qint64 pid, const char *key)
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith(key))
                return QString::fromLatin1(line.mid(qstrlen(key)).trimmed());
        }
        return {};
    }

    // The tunnel service, as root in this namespace; "nogroup" lets the
    // test's second user (nobody) in.
    void startTunneld()
    {
        const QString socket = work.filePath(QStringLiteral("tunneld.sock"));
        QFile::remove(socket);
        tunneld.setProcessChannelMode(QProcess::MergedChannels);
        tunneld.setStandardOutputFile(work.filePath(QStringLiteral("tunneld.log")), QIODevice::Append);
        // Its own mount namespace, with a resolver file of the test's over
        // /etc/resolv.conf: the machine's stays untouched.
        const QString resolver = work.filePath(QStringLiteral("resolv.conf"));
        if (!QFile::exists(resolver)) {
            QFile f(resolver);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("nameserver 192.0.2.1\n");
        }
        // Without the test's resolved, no bus at all: never the machine's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")))
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + work.filePath(QStringLiteral("no-bus")));
        tunneld.setProcessEnvironment(env);
        tunneld.start(
            QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
             QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /etc/resolv.conf && exec \"$@\""), resolver,
             QStringLiteral(VYR_TUNNELD), QStringLiteral("--socket"), socket, QStringLiteral("--state"),
             work.filePath(QStringLiteral("tunneld-state")), QStringLiteral("--group"), QStringLiteral("nogroup")});
        QVERIFY(tunneld.waitForStarted(5000));
        QTRY_VERIFY(QFile::exists(socket));
    }

    QString programLog() const
    {
        QFile f(work.filePath(QStringLiteral("program.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void connectAndWait()
    {
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"), 15000);
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击断开"), 15000);
    }

    void disconnectAndCheckClean()
    {
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"), 15000);
        QVERIFY(tunnelAddress().isEmpty());
        COMPARE_TABLES(routeTables(), tablesBefore);
        QTRY_COMPARE(resolverState(), resolverBefore);
    }

    // The range file in the program's route data folder.
    QByteArray programRangeFile() const
    {
        QDirIterator it(home() + QStringLiteral("/data"), {QStringLiteral("windows_cnip.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile f(it.next());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The machine's resolver file and, where it runs, what resolved holds for
    // every link.
    QString resolverState() const
    {
        QFile f(QStringLiteral("/etc/resolv.conf"));
        QString state = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        if (resolved.running())
            state += resolved.ctl({QStringLiteral("status")});
        return state;
    }

    void setMode(const char *card, const QString &name)
    {
        QVERIFY(clickName(QStringLiteral("routeModeButton")));
        QVERIFY(clickName(QString::fromLatin1(card)));
        QVERIFY(clickName(QStringLiteral("backLink")));
        QTRY_COMPARE(ui->text(QStringLiteral("routeModeButtonText")), name);
    }

    // Sends `frames` over one new connection to the service as `uid` (with
    // `gid`, else its own group), from a child process; answers each reply,
    // "" when none came.
    QStringList asUser(uid_t uid, const QList<QByteArray> &frames, gid_t gid = gid_t(-1))
    {
        if (gid == gid_t(-1))
            gid = uid;
        const QByteArray path = qgetenv("VYR_TUNNEL_SOCKET");
        int out[2];
        if (pipe(out) != 0)
            return {};
        const pid_t child = fork();
        if (child == 0) {
            close(out[0]);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(1);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.constData(), size_t(path.size()) + 1);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
                _exit(2);
            std::string buffer;
            for (const QByteArray &frame : frames) {
                (void)!send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
                std::string body = readFrame(fd, buffer);
                body += '\n';
                (void)!write(out[1], body.data(), body.size());
            }
            _exit(0);
        }
        close(out[1]);
        const QByteArray all = readAll(out[0], 15000);
        close(out[0]);
        waitpid(child, nullptr, 0);
        QStringList replies = QString::fromUtf8(all).split(QLatin1Char('\n'));
        replies.removeLast();
        return replies;
    }

private slots:
    void initTestCase()
    {
        if (!skipReason().isEmpty())
            QSKIP(qPrintable(skipReason()));
        QVERIFY(work.isValid());
        sh(QStringLiteral("ip link set lo up"));
        // Echo sockets for every group, as systemd sets it on the machine: the
        // program probes lines without a raw socket.
        sh(QStringLiteral("sysctl -qw net.ipv4.ping_group_range='0 2147483647'"));
        int code = 0;
        const QString peers = work.filePath(QStringLiteral("peers.json"));
        const QString out = sh(QStringLiteral("%1 up vyrt %2 %3 %4 %5 2>&1")
                                   .arg(QStringLiteral(VYR_LINEPEERS), QString::number(getpid()),
                                        QStringLiteral(VYR_DEV_SEED), peers, QStringLiteral(VYR_ECHO_RESPONDER)),
                               &code);
        QVERIFY2(code == 0, qPrintable(out));
        // A guest behind this machine (a container, a VM, a shared
        // connection): its traffic is forwarded.
        sh(QStringLiteral("ip netns add vyrt-f; ip link add vyr-fwd type veth peer name eth0 netns vyrt-f;"
                          " ip addr add 203.0.113.129/26 dev vyr-fwd; ip link set vyr-fwd up;"
                          " ip -n vyrt-f addr add 203.0.113.130/26 dev eth0; ip -n vyrt-f link set eth0 up;"
                          " ip -n vyrt-f route add default via 203.0.113.129; sysctl -qw net.ipv4.ip_forward=1"));
        // IPv6 on the outside link too, as most networks have it.
        sh(QStringLiteral("ip -n vyrt-r -6 addr add 2001:db8:2::1/64 dev cl0 nodad; ") + kOutsideIpv6);

        // The excluded ranges are a fixture of documentation ranges, served
        // as the newer range file.
        const QString assets = work.filePath(QStringLiteral("route-assets"));
        QVERIFY(QDir().mkpath(assets + QStringLiteral("/other")));
        QDirIterator it(QStringLiteral(VYR_DEV_ROUTE_ASSETS) + QStringLiteral("/other"), QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), assets + QStringLiteral("/other/") + it.fileName());
        }
        QFile cnip(assets + QStringLiteral("/other/windows_cnip.txt"));
        QFile::remove(cnip.fileName());
        QVERIFY(cnip.open(QIODevice::WriteOnly));
        cnip.write(kFixtureRanges);
        cnip.close();

        devservice::Options o = devenv::serviceOptions();
        o.linePeersFile = peers.toStdString();
        o.routeAssetsDir = assets.toStdString();
        o.log = [this](const std::string &line) {
            std::lock_guard lock(logMutex);
            serviceLog.append(QString::fromStdString(line));
        };
        service = std::make_unique<devservice::DevService>(o);
        service->start();
        QVERIFY2(resolved.start(work.path()),
                 "systemd-resolved did not start: scripts/install-deps unpacks it into " VYR_RESOLVED_ROOT);
        startTunneld();
        qputenv("VYR_TUNNEL_SOCKET",
                work.filePath(QStringLiteral("tunneld.sock")).toLocal8Bit());  // program and library
        startProgram();
    }

    void globalModeGoesThroughTheLine()
    {
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("loginButton")), 15000);
        QVERIFY(clickName(QStringLiteral("loginAccountInput")));
        ui->type(QStringLiteral("13800000001"));
        QVERIFY(clickName(QStringLiteral("loginPasswordInput")));
        ui->type(QStringLiteral("dev-pass-1"));
        QVERIFY(clickName(QStringLiteral("loginButton")));
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("deskDashboardView")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("activityDialog")), 10000);
        QVERIFY(clickName(QStringLiteral("activityClose")));
        QTRY_VERIFY(!ui->isShown(QStringLiteral("closingGuard")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("lineSelectorText")), QStringLiteral("香港 01"), 10000);
        setMode("modeCard0", QStringLiteral("全局模式"));

        QVERIFY(httpGet(kLineHost, 1000).isEmpty());                        // unreachable without the tunnel
        QVERIFY(ipv6PacketsOn("vyr-out", [] { sendUdp6(kFarIpv6); }) > 0);  // the capture sees IPv6
        // IPv6 link-local routes of the new links have settled by now.
        tablesBefore = routeTables();
        resolverBefore = resolverState();
        connectAndWait();
        const QString inside = registeredAddress(QStringLiteral("101"));
        QVERIFY2(!inside.isEmpty(), "the emulator registered no client with line 101");
        QCOMPARE(tunnelAddress(), inside);
        QCOMPARE(httpGet(kLineHost), inside);
        QCOMPARE(dnsA("22.0.0.1"), inside);  // the line's DNS, through the tunnel
        if (resolved.running()) {
            // The document's servers on the tunnel's link, for every name.
            const QString link = resolved.ctl({QStringLiteral("status"), QStringLiteral("utun244")});
            QVERIFY2(link.contains(QStringLiteral("DNS Servers: 22.0.0.1")) &&
                         link.contains(QStringLiteral("+DefaultRoute")) &&
                         link.contains(QStringLiteral("DNS Domain: ~.")),
                     qPrintable(link));
            QCOMPARE(dnsA("127.0.0.53"), inside);  // resolved asks the line's server through the tunnel
        }
        QCOMPARE(httpGet(kOutsideHost), QString());  // global: nothing goes around
        QVERIFY(programLog().contains(QStringLiteral("tunnel: WireGuard through wireguard-go (userspace) on utun244")));
        QVERIFY(routeTables().contains(QStringLiteral("unreachable ::/1")));  // no IPv6 around an IPv4 tunnel
        QCOMPARE(ipv6PacketsOn("vyr-out", [] { sendUdp6(kFarIpv6); }), 0);

        // The diagnostics page shows the library's own figures of this tunnel.
        QVERIFY(clickName(QStringLiteral("navMy")));
        QVERIFY(clickName(QStringLiteral("actionDiagnostics")));
        QTRY_COMPARE(ui->text(QStringLiteral("diagValue_state")), QStringLiteral("已连接"));
        QVERIFY(ui->text(QStringLiteral("diagValue_line")).startsWith(QStringLiteral("香港 01")));
        QCOMPARE(ui->text(QStringLiteral("diagValue_routeMode")), QStringLiteral("全局模式"));
        const QString handshake = ui->text(QStringLiteral("diagValue_handshake"));
        QVERIFY2(handshake == QStringLiteral("刚刚") || handshake.endsWith(QStringLiteral(" 秒前")),
                 qPrintable(handshake));
        const QString traffic = ui->text(QStringLiteral("diagValue_traffic"));
        QVERIFY2(traffic.startsWith(QStringLiteral("收 ")) && !traffic.contains(QStringLiteral(" 0 B")),
                 qPrintable(traffic));
        // Both halves and the DNS server's address through the tunnel.
        QVERIFY2(ui->text(QStringLiteral("diagValue_routes")).startsWith(QStringLiteral("经隧道 3 条")),
                 qPrintable(ui->text(QStringLiteral("diagValue_routes"))));
        QVERIFY(clickName(QStringLiteral("backLink")));
        QVERIFY(clickName(QStringLiteral("navHome")));
        disconnectAndCheckClean();
    }

    void smartModeSendsExcludedRangesAround()
    {
        // The fixture range file has replaced the built-in one.
        QTRY_VERIFY_WITH_TIMEOUT(programRangeFile() == kFixtureRanges, 15000);
        setMode("modeCard1", QStringLiteral("智能模式"));
        connectAndWait();
        const QString inside = registeredAddress(QStringLiteral("101"));
        QTRY_COMPARE(httpGet(kOutsideHost), QString::fromLatin1(kOutsideAddress));
        QCOMPARE(httpGet(kLineHost), inside);
        tablesSmart = routeTables();
        QVERIFY(tablesSmart.contains(QStringLiteral("203.0.113.0/25 via 192.0.2.1 dev vyr-out proto 244")));
        // Smart mode too: the tunnel carries no IPv6, so none goes beside it.
        QVERIFY(tablesSmart.contains(QStringLiteral("unreachable ::/1")));
        QCOMPARE(ipv6PacketsOn("vyr-out", [] { sendUdp6(kFarIpv6); }), 0);
        disconnectAndCheckClean();
    }

    // kill -9 of the program: the service sees its connection close and
    // takes the tunnel down within a second, wireguard-go included.
    void killedWhileConnectedTakesTheTunnelDown()
    {
        connectAndWait();
        QTRY_COMPARE(httpGet(kOutsideHost), QString::fromLatin1(kOutsideAddress));
        QVERIFY(sh(QStringLiteral("ip route show proto 244")).contains(QStringLiteral("203.0.113.0/25")));
        program->kill();
        program->waitForFinished(10000);
        QElapsedTimer down;
        down.start();
        QTRY_VERIFY_WITH_TIMEOUT(tunnelAddress().isEmpty() && sh(QStringLiteral("ip route show proto 244")).isEmpty(),
                                 1000);
        qInfo("tunnel down %lld ms after kill -9", down.elapsed());
        QCOMPARE(sh(QStringLiteral("pgrep -f '^wireguard-go -f utun244'")), QString());
        COMPARE_TABLES(routeTables(), tablesBefore);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("deskDashboardView")), 15000);
        connectAndWait();
        QTRY_COMPARE(httpGet(kLineHost), registeredAddress(QStringLiteral("101")));
        COMPARE_TABLES(routeTables(), tablesSmart);  // nothing stale beside this session's routes
        disconnectAndCheckClean();
    }

    // Round trips set on the lines' links: the drawer's figures match them,
    // the line nobody answers for is marked, and "fastest" connects through
    // the quickest line, which is not the first of the list.
    void latencyFiguresAndFastestLine()
    {
        for (const auto &[id, ms] : {std::pair{"101", 80}, {"102", 20}, {"104", 200}})
            sh(QStringLiteral("%1 delay vyrt %2 %3 %4")
                   .arg(QStringLiteral(VYR_LINEPEERS), QLatin1String(id))
                   .arg(ms)
                   .arg(QStringLiteral(VYR_DELAY_LINK)));
        QVERIFY(clickName(QStringLiteral("lineSelector")));
        QTRY_VERIFY_WITH_TIMEOUT(!ui->text(QStringLiteral("lineLatency104")).isEmpty(), 10000);
        auto shown = [this](const char *id) {
            const QString text = ui->text(QStringLiteral("lineLatency") + QLatin1String(id));
            return text.endsWith(QStringLiteral(" ms")) ? text.chopped(3).toInt() : -1;
        };
        const int ms101 = shown("101");
        const int ms102 = shown("102");
        const int ms104 = shown("104");
        // Never below the delay; above it by a tenth, or 12 ms for the short
        // ones: the delay relay and the echo share two cores with the rest of
        // the suite, which only ever adds time.
        const auto near = [](int shown, int delay) {
            return shown >= delay - 2 && shown <= delay + std::max(delay / 10, 12);
        };
        QVERIFY2(near(ms101, 80) && near(ms102, 20) && near(ms104, 200) && ms102 < ms101 && ms101 < ms104,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(ms101).arg(ms102).arg(ms104)));
        QCOMPARE(ui->text(QStringLiteral("lineLatency103")), QStringLiteral("超时"));  // no server behind it
        QCOMPARE(ui->text(QStringLiteral("lineLatency-1")), ui->text(QStringLiteral("lineLatency102")));

        QVERIFY(clickName(QStringLiteral("lineRow-1")));
        QTRY_VERIFY(!ui->isShown(QStringLiteral("linePanel")));
        QCOMPARE(ui->text(QStringLiteral("lineSelectorText")), QStringLiteral("最快线路 · 日本 东京"));
        connectAndWait();
        const QString inside = registeredAddress(QStringLiteral("102"));
        QVERIFY2(!inside.isEmpty(), "the emulator registered no client with line 102");
        QCOMPARE(httpGet(kLineHost), inside);
        QVERIFY(programLog().contains(QStringLiteral("fastest line: 日本 东京")));
        disconnectAndCheckClean();

        // Without echo sockets for the user (nor a raw socket): the lines are
        // timed by TCP, with the same figures, and the fastest still wins.
        sh(QStringLiteral("sysctl -qw net.ipv4.ping_group_range='1 0'"));
        auto allowEcho = qScopeGuard([] { sh(QStringLiteral("sysctl -qw net.ipv4.ping_group_range='0 2147483647'")); });
        const int fastestBefore = programLog().count(QStringLiteral("fastest line: 日本 东京"));
        connectAndWait();
        QVERIFY(programLog().contains(QStringLiteral("line latency measured by tcp (no ICMP socket: ")));
        QCOMPARE(programLog().count(QStringLiteral("fastest line: 日本 东京")), fastestBefore + 1);
        QCOMPARE(httpGet(kLineHost), inside);
        disconnectAndCheckClean();
        QVERIFY(clickName(QStringLiteral("lineSelector")));
        QTRY_VERIFY(ui->isShown(QStringLiteral("linePanel")));
        const int tcp101 = shown("101");
        const int tcp102 = shown("102");
        const int tcp104 = shown("104");
        QVERIFY2(near(tcp101, 80) && near(tcp102, 20) && near(tcp104, 200) && tcp102 < tcp101 && tcp101 < tcp104,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(tcp101).arg(tcp102).arg(tcp104)));
        QCOMPARE(ui->text(QStringLiteral("lineLatency103")), QStringLiteral("超时"));
        QVERIFY(!ui->isShown(QStringLiteral("latencyNote")));
        QVERIFY(clickName(QStringLiteral("lineDrawerClose")));
        QTRY_VERIFY(!ui->isShown(QStringLiteral("linePanel")));
    }

    // The default route moves to a second uplink while connected: the routes
    // around the tunnel move to it and WireGuard carries on there, with no
    // new tunnel, and nothing meant for the tunnel goes out around it
    // meanwhile. Back on the first uplink the same again, then a clean
    // disconnect.
    void networkChangeMovesTheTunnelsRoutes()
    {
        int code = 0;
        const QString out =
            sh(QStringLiteral("%1 uplink vyrt %2 2>&1").arg(QStringLiteral(VYR_LINEPEERS)).arg(getpid()), &code);
        QVERIFY2(code == 0, qPrintable(out));
        auto removeUplink = qScopeGuard([] {
            sh(QStringLiteral("ip link set vyr-out up; ip route replace default via 192.0.2.1 dev vyr-out; ip link del "
                              "vyr-out2; ") +
               kOutsideIpv6);
        });
        connectAndWait();
        const QString inside = registeredAddress(QStringLiteral("102"));
        QCOMPARE(httpGet(kLineHost), inside);

        const QString flowLine = QStringLiteral("traffic flows on the new path");
        const int reconnects = programLog().count(QStringLiteral("reconnecting ("));
        int flows = programLog().count(flowLine);
        QElapsedTimer moved;
        // The kill switch is off: still nothing meant for the tunnel goes out
        // on the new path, though a user's traffic keeps trying.
        const int leaked = packetsTo("vyr-out2", kLineHost, [&] {
            moved.start();
            sh(QStringLiteral("ip route replace default via 203.0.113.65 dev vyr-out2; ip link set vyr-out down"));
            while (moved.elapsed() < 8000 && programLog().count(flowLine) == flows)
                httpGet(kLineHost, 100);
        });
        QCOMPARE(leaked, 0);
        QVERIFY2(programLog().count(flowLine) > flows, qPrintable(programLog().right(2000)));
        qInfo("route moved to traffic seen through the tunnel: %lld ms", moved.elapsed());
        QCOMPARE(programLog().count(QStringLiteral("reconnecting (")), reconnects);
        QCOMPARE(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击断开"));
        QCOMPARE(httpGet(kLineHost), inside);
        QCOMPARE(httpGet(kOutsideHost), QStringLiteral("203.0.113.66"));  // around the tunnel, on the new path
        QVERIFY(
            sh(QStringLiteral("ip route show proto 244")).contains(QStringLiteral("198.51.100.102 via 203.0.113.65")));

        // Back to the first uplink, the second one still up: the routes leave it.
        flows = programLog().count(flowLine);
        moved.restart();
        sh(QStringLiteral("ip link set vyr-out up; ip route replace default via 192.0.2.1 dev vyr-out; ") +
           kOutsideIpv6);
        while (moved.elapsed() < 8000 && programLog().count(flowLine) == flows)
            httpGet(kLineHost, 100);
        QVERIFY2(programLog().count(flowLine) > flows, qPrintable(programLog().right(2000)));
        const QString pinned = sh(QStringLiteral("ip route show proto 244"));
        QVERIFY2(pinned.contains(QStringLiteral("198.51.100.102 via 192.0.2.1")), qPrintable(pinned.left(400)));
        QVERIFY(!pinned.contains(QStringLiteral("203.0.113.65")));
        QCOMPARE(httpGet(kLineHost), inside);
        QCOMPARE(programLog().count(QStringLiteral("reconnecting (")), reconnects);

        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"), 10000);
        QVERIFY(tunnelAddress().isEmpty());
        QCOMPARE(sh(QStringLiteral("ip route show proto 244")), QString());
        removeUplink.dismiss();
        sh(QStringLiteral("ip link del vyr-out2"));
        QTRY_VERIFY(tableDifference(routeTables(), tablesBefore).isEmpty());
    }

    // The line stops answering without any change of network (the router
    // drops everything the lines send): the program notices from the
    // library's figures within the silence bound and reconnects once the
    // line answers again.
    void silentLineIsNoticed()
    {
        connectAndWait();
        const QString inside = registeredAddress(QStringLiteral("102"));
        QCOMPARE(httpGet(kLineHost), inside);
        const int before = programLog().count(QStringLiteral("reconnecting (the line stopped answering)"));
        const QString drop = QStringLiteral("ip netns exec vyrt-r nft ");
        sh(drop +
           QStringLiteral("'add table inet vyrdrop; add chain inet vyrdrop f { type filter hook forward priority 0; };"
                          " add rule inet vyrdrop f ip saddr 198.51.100.0/24 drop'"));
        auto undrop = qScopeGuard([&drop] { sh(drop + QStringLiteral("delete table inet vyrdrop")); });
        QElapsedTimer silent;
        silent.start();
        // Traffic keeps going out meanwhile, as a user's would; none of it
        // beside the tunnel, while the line is silent nor while the tunnel
        // is replaced (the kill switch is off).
        const int leaked = packetsTo("vyr-out", kLineHost, [&] {
            while (programLog().count(QStringLiteral("reconnecting (the line stopped answering)")) == before &&
                   silent.elapsed() < 60000)
                httpGet(kLineHost, 1000);
            for (int i = 0; i < 5; ++i)
                httpGet(kLineHost, 300);
        });
        QVERIFY2(silent.elapsed() < 60000, "no reconnect after 60 s of silence");
        QCOMPARE(leaked, 0);
        qInfo("a silent line noticed after %lld ms", silent.elapsed());
        undrop.dismiss();
        sh(drop + QStringLiteral("delete table inet vyrdrop"));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击断开"), 20000);
        QCOMPARE(httpGet(kLineHost), inside);
        disconnectAndCheckClean();
    }

    // Kill switch on: when the tunnel dies under a connection, nothing meant
    // for it leaves on the outside link while the excluded ranges still work;
    // a crashed run's rules go at the next start, a disconnect's at once.
    void killSwitchBlocksLeaksAndKeepsSplitRouting()
    {
        // The guest's traffic goes out on the outside link while nothing is
        // connected (once the last test's tunnel has quite gone).
        QTRY_VERIFY_WITH_TIMEOUT(packetsTo("vyr-out", kLineHost, [] { fromGuest(kLineHost); }) > 0, 15000);
        QVERIFY(clickName(QStringLiteral("navMy")));
        QVERIFY(clickName(QStringLiteral("actionKillSwitch")));
        QTRY_VERIFY(ui->toast().startsWith(QStringLiteral("断网保护已开启")));
        QVERIFY(clickName(QStringLiteral("navHome")));
        connectAndWait();
        QTRY_VERIFY_WITH_TIMEOUT(killSwitchTable(), 5000);
        // A second launch hands over to the running copy and leaves its
        // rules alone; another connection of the same user cannot lift them.
        QProcess second;
        QVERIFY(startAsProgramUser(second, programEnvironment(), {}, work.filePath(QStringLiteral("second.log"))));
        QVERIFY(second.waitForFinished(15000));
        QVERIFY(killSwitchTable());
        const QStringList lift =
            asUser(kProgramUid, {QByteArray::fromStdString(tund::frame(R"({"id":1,"op":"kill_switch","on":false})"))},
                   kProgramGid);
        QVERIFY2(lift.value(0).contains(QStringLiteral("held by another copy of the program")),
                 qPrintable(lift.value(0)));
        QVERIFY(killSwitchTable());
        const QString inside = registeredAddress(QStringLiteral("102"));
        QCOMPARE(httpGet(kLineHost), inside);
        // The API host is a name here, mapped by the program to its address:
        // that address may pass too.
        const QString around = sh(QStringLiteral("nft list set inet %1 around").arg(kProgramTable));
        QVERIFY2(around.contains(QStringLiteral("127.0.0.1")), qPrintable(around));

        const int recoveries = programLog().count(QStringLiteral("reconnecting (the tunnel ended)"));
        sh(QStringLiteral("pkill -f 'wireguard-go -f utun244'"));
        QTRY_VERIFY(tunnelAddress().isEmpty());
        // Blocked, or through the tunnel once the program has brought it back.
        QString answer = QStringLiteral("unset");
        QCOMPARE(packetsTo("vyr-out", kLineHost, [&] { answer = httpGet(kLineHost, 1500); }), 0);
        QVERIFY2(answer.isEmpty() || answer == inside, qPrintable(answer));
        // Nor does the guest's.
        QCOMPARE(packetsTo("vyr-out", kLineHost, [] { fromGuest(kLineHost); }), 0);
        // No name look-up leaves beside the tunnel: not to the outside
        // network's resolver, not to the tunnel's.
        QCOMPARE(dnsQueriesOn("vyr-out",
                              [] {
                                  dnsA("192.0.2.1");
                                  dnsA("22.0.0.1");
                              }),
                 0);
        QVERIFY(packetsTo("vyr-out", kOutsideHost, [&] { answer = httpGet(kOutsideHost); }) > 0);  // the capture sees
        QCOMPARE(answer, QString::fromLatin1(kOutsideAddress));
        // The program noticed the tunnel's end by itself and reconnected.
        QTRY_VERIFY_WITH_TIMEOUT(programLog().count(QStringLiteral("reconnecting (the tunnel ended)")) > recoveries,
                                 10000);
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(kLineHost), inside, 15000);

        program->kill();
        program->waitForFinished(10000);
        QVERIFY(killSwitchTable());
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(ui->toast() == QStringLiteral("上次退出时断网保护仍在拦截流量，现已解除"), 5000);
        QVERIFY(!killSwitchTable());
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("deskDashboardView")), 15000);

        connectAndWait();
        QTRY_VERIFY_WITH_TIMEOUT(killSwitchTable(), 5000);
        QCOMPARE(httpGet(kLineHost), inside);
        disconnectAndCheckClean();
        QVERIFY(!killSwitchTable());
    }

    // The switch on, a reconnect that cannot reach the line gives up: the
    // rules stay, nothing meant for the tunnel leaves, and the home screen
    // says so and offers a disconnect, which lifts them.
    void recoveryGivingUpKeepsBlocking()
    {
        connectAndWait();
        QTRY_VERIFY_WITH_TIMEOUT(killSwitchTable(), 5000);
        const QString drop = QStringLiteral("ip netns exec vyrt-r nft ");
        sh(drop +
           QStringLiteral("'add table inet vyrdrop; add chain inet vyrdrop f { type filter hook forward priority 0; };"
                          " add rule inet vyrdrop f ip saddr 198.51.100.0/24 drop'"));
        auto undrop = qScopeGuard([&drop] { sh(drop + QStringLiteral("delete table inet vyrdrop")); });
        sh(QStringLiteral("pkill -f 'wireguard-go -f utun244'"));
        QElapsedTimer trying;
        trying.start();
        const int leaked = packetsTo("vyr-out", kLineHost, [&] {
            while (trying.elapsed() < 70000 && !programLog().contains(QStringLiteral("kill switch keeps blocking")))
                httpGet(kLineHost, 500);
            for (int i = 0; i < 3; ++i)
                httpGet(kLineHost, 500);
        });
        QCOMPARE(leaked, 0);
        QVERIFY2(programLog().contains(QStringLiteral("reconnect gave up")), "no give-up within 70 s");
        qInfo("the reconnect gave up after %lld ms", trying.elapsed());
        QTRY_VERIFY(
            ui->text(QStringLiteral("protectionNote")).startsWith(QStringLiteral("连接已中断，断网保护正在拦截流量")));
        QCOMPARE(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击断开"));
        QVERIFY(killSwitchTable());
        QVERIFY(tunnelAddress().isEmpty());
        undrop.dismiss();
        sh(drop + QStringLiteral("delete table inet vyrdrop"));
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"), 10000);
        QTRY_VERIFY(!killSwitchTable());
        QVERIFY(!ui->isShown(QStringLiteral("protectionNote")));
        QTRY_VERIFY(tableDifference(routeTables(), tablesBefore).isEmpty());
    }

    // SIGTERM (a logout, kill) ends the program as its own exit does.
    // Connected with the switch on (from the row before), the rules stay and
    // block until the next start, which lifts them and says so; with the
    // switch off, nothing is left.
    void sigtermExitsLikeTheWindow()
    {
        connectAndWait();
        QTRY_VERIFY_WITH_TIMEOUT(killSwitchTable(), 5000);
        QVERIFY(::kill(pid_t(program->processId()), SIGTERM) == 0);
        QVERIFY(program->waitForFinished(10000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QVERIFY(programLog().contains(QStringLiteral("kill switch kept at exit")));
        QVERIFY(tunnelAddress().isEmpty());
        QVERIFY(killSwitchTable());
        QString answer = QStringLiteral("unset");
        QCOMPARE(packetsTo("vyr-out", kLineHost, [&] { answer = httpGet(kLineHost, 1500); }), 0);
        QCOMPARE(answer, QString());
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(ui->toast() == QStringLiteral("上次退出时断网保护仍在拦截流量，现已解除"), 5000);
        QVERIFY(!killSwitchTable());

        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("deskDashboardView")), 15000);
        QVERIFY(clickName(QStringLiteral("navMy")));
        QVERIFY(clickName(QStringLiteral("actionKillSwitch")));
        QTRY_VERIFY(ui->toast().startsWith(QStringLiteral("断网保护已关闭")));
        QVERIFY(clickName(QStringLiteral("navHome")));
        connectAndWait();
        QVERIFY(::kill(pid_t(program->processId()), SIGTERM) == 0);
        QVERIFY(program->waitForFinished(10000));
        QVERIFY(tunnelAddress().isEmpty());
        QVERIFY(!killSwitchTable());
        COMPARE_TABLES(routeTables(), tablesBefore);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("deskDashboardView")), 15000);
    }

    // A service without the network-administration right (a container, a
    // failed install): the switch goes back off with the reason, and
    // nothing claims protection.
    void killSwitchWithoutThePrivilegeSaysSo()
    {
        program->kill();
        program->waitForFinished(10000);
        QProcess weak;
        const QString socket = work.filePath(QStringLiteral("weak.sock"));
        weak.setProcessChannelMode(QProcess::MergedChannels);
        weak.setStandardOutputFile(work.filePath(QStringLiteral("weak.log")));
        weak.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--inh-caps=-net_admin"), QStringLiteral("--bounding-set=-net_admin"),
                    QStringLiteral(VYR_TUNNELD), QStringLiteral("--socket"), socket, QStringLiteral("--state"),
                    work.filePath(QStringLiteral("weak-state")), QStringLiteral("--group"), QStringLiteral("nogroup")});
        QVERIFY(weak.waitForStarted(5000));
        auto stopWeak = qScopeGuard([&weak] {
            weak.kill();
            weak.waitForFinished(5000);
        });
        QTRY_VERIFY(QFile::exists(socket));
        startProgram(socket);
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("deskDashboardView")), 15000);
        QVERIFY(clickName(QStringLiteral("navMy")));
        QVERIFY(clickName(QStringLiteral("actionKillSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(
            ui->toast().startsWith(QStringLiteral("断网保护未能开启，已关闭：隧道服务缺少网络管理权限")), 5000);
        QVERIFY(clickName(QStringLiteral("actionDiagnostics")));
        QTRY_COMPARE(ui->text(QStringLiteral("diagValue_killSwitch")), QStringLiteral("已关闭"));
        QVERIFY(clickName(QStringLiteral("backLink")));
        QVERIFY(!killSwitchTable());
        program->kill();
        program->waitForFinished(10000);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(ui->isShown(QStringLiteral("deskDashboardView")), 15000);
        QVERIFY(clickName(QStringLiteral("navHome")));
    }

    // The service killed while connected: wireguard-go follows it, and the
    // routes that outlive the link stay until the next service removes what
    // its record lists; the program's disconnect then reaches the new one.
    void serviceRestartRemovesWhatItsPredecessorLeft()
    {
        connectAndWait();
        QTRY_VERIFY(!sh(QStringLiteral("ip route show proto 244")).isEmpty());
        tunneld.kill();
        tunneld.waitForFinished(5000);
        QTRY_COMPARE(sh(QStringLiteral("pgrep -f '^wireguard-go -f utun244'")), QString());
        QVERIFY(!sh(QStringLiteral("ip route show proto 244")).isEmpty());  // the endpoint's pin at least
        startTunneld();
        QTRY_VERIFY_WITH_TIMEOUT(sh(QStringLiteral("ip route show proto 244")).isEmpty(), 5000);
        COMPARE_TABLES(routeTables(), tablesBefore);
        QFile log(work.filePath(QStringLiteral("tunneld.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray said = log.readAll();
        QVERIFY2(said.contains("left from an earlier run: ") && said.contains(" recorded routes"),
                 said.right(2000).constData());
        disconnectAndCheckClean();
    }

    // The line answers with another key: no handshake, so the connect
    // watchdog ends the attempt and the library takes everything down.
    void wrongLineKeyEndsAtTheWatchdog()
    {
        const QString key = sh(QStringLiteral("wg show vyrt102 private-key")).trimmed();
        QVERIFY(!key.isEmpty());
        sh(QStringLiteral("wg genkey > %1/other.key && wg set vyrt102 private-key %1/other.key").arg(work.path()));
        auto restore = qScopeGuard([&] {
            sh(QStringLiteral("echo %1 > %2/line.key && wg set vyrt102 private-key %2/line.key").arg(key, work.path()));
        });
        QVERIFY(clickName(QStringLiteral("lineSelector")));
        QVERIFY(clickName(QStringLiteral("lineRow102")));
        QTRY_VERIFY(!ui->isShown(QStringLiteral("linePanel")));
        const int inits = programLog().count(QStringLiteral("\"local_addr\":\":"));
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("启动中..."), 5000);
        // Another process forges the library's status and log on this
        // attempt's status port: nothing changes.
        QTRY_VERIFY(programLog().count(QStringLiteral("\"local_addr\":\":")) > inits);
        const QString log = programLog();
        const int at = log.lastIndexOf(QStringLiteral("\"local_addr\":\":")) + 15;
        const int port = log.mid(at, log.indexOf(QLatin1Char('"'), at) - at).toInt();
        QVERIFY2(port > 0, qPrintable(log.mid(at, 10)));
        const int forger = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (const char *forged :
             {R"({"type":"status","value":200})", R"({"type":"log","value":"tunnel: forged line"})"})
            sendto(forger, forged, strlen(forged), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        close(forger);
        QTRY_COMPARE(programLog().count(QStringLiteral("UDP datagram ignored: the tunnel library reports in-process")),
                     2);
        QCOMPARE(ui->text(QStringLiteral("connectLabel")), QStringLiteral("启动中..."));
        QVERIFY(!programLog().contains(QStringLiteral("forged line")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"), 30000);
        QVERIFY(programLog().contains(QStringLiteral("TCP completion timeout")));
        // The library's Close runs after the screen went back to idle.
        QTRY_VERIFY(tunnelAddress().isEmpty() && tableDifference(routeTables(), tablesBefore).isEmpty());
        COMPARE_TABLES(routeTables(), tablesBefore);
        QTRY_COMPARE(resolverState(), resolverBefore);
    }

    // A second user while the program is connected: cannot take, stop or
    // reroute its tunnel; the program goes on showing the truth.
    void secondUserCannotTouchTheTunnel()
    {
        connectAndWait();
        const QString inside = registeredAddress(QStringLiteral("101"));
        QCOMPARE(httpGet(kLineHost), inside);
        const QString tables = routeTables();
        const auto f = [](const nlohmann::json &body) { return QByteArray::fromStdString(tund::frame(body.dump())); };
        Library lib;
        const std::string doc =
            QJsonDocument(lib.document(QStringLiteral("101"), lib.lineKey(QStringLiteral("101")), 40000))
                .toJson(QJsonDocument::Compact)
                .toStdString();
        const QStringList got =
            asUser(65534, {f({{"id", 1}, {"op", "init"}, {"config", doc}}), f({{"id", 2}, {"op", "close"}}),
                           f({{"id", 3}, {"op", "set_routes"}, {"routes", {{"Routes", {"0.0.0.0/0"}}}}}),
                           f({{"id", 4}, {"op", "stats"}})});
        QCOMPARE(got.size(), 4);
        QVERIFY2(got[0].contains("in use by another session"), qPrintable(got[0]));
        QVERIFY2(got[2].contains("not connected: routes not installed"), qPrintable(got[2]));
        QVERIFY2(got[3].contains(R"(\"connected\":false)"), qPrintable(got[3]));
        // Nor what the service made, directly: wireguard-go's socket, the
        // interface, the routes, the rules.
        for (const QString &attempt :
             {QStringLiteral("cat /run/wireguard/utun244.sock"), QStringLiteral("ip link del utun244"),
              QStringLiteral("ip route flush proto 244"), QStringLiteral("nft list ruleset")}) {
            const QString answer = asNobody(attempt);
            QVERIFY2(answer.contains(QStringLiteral("Permission denied")) ||
                         answer.contains(QStringLiteral("Operation not permitted")),
                     qPrintable(attempt + QStringLiteral(": ") + answer));
        }
        QCOMPARE(httpGet(kLineHost), inside);
        QCOMPARE(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击断开"));
        COMPARE_TABLES(routeTables(), tables);
        disconnectAndCheckClean();
    }

    // Without systemd-resolved, the service writes the tunnel's server into
    // the resolver file and puts the file back when the tunnel ends, and
    // after a crash at its next start; look-ups made from the file go
    // through the tunnel, none on the outside link.
    void dnsWithoutResolvedGoesThroughTheTunnel()
    {
        resolved.stop();
        resolverBefore = resolverState();
        QFile file(work.filePath(QStringLiteral("resolv.conf")));
        auto content = [&file] {
            file.close();
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray original = content();
        QVERIFY(original.contains("nameserver 192.0.2.1"));
        // Line 101: its server, 22.0.0.1, answers behind the line.
        QVERIFY(clickName(QStringLiteral("lineSelector")));
        QVERIFY(clickName(QStringLiteral("lineRow101")));
        QTRY_VERIFY(!ui->isShown(QStringLiteral("linePanel")));
        QVERIFY(dnsQueriesOn("vyr-out", [] { dnsA("192.0.2.1"); }) > 0);  // the capture sees DNS
        // A look-up as the machine's programs make it: from the file the service sees.
        auto lookUp = [this] {
            return sh(QStringLiteral("nsenter -t %1 -m getent ahostsv4 who.test").arg(tunneld.processId()));
        };
        for (int round = 0; round < 2; ++round) {
            connectAndWait();
            QTRY_VERIFY(content().contains("nameserver 22.0.0.1"));
            QString found;
            QCOMPARE(dnsQueriesOn("vyr-out", [&] { found = lookUp(); }), 0);
            QVERIFY2(found.startsWith(tunnelAddress() + QLatin1Char(' ')), qPrintable(found));
            if (round == 0) {
                QVERIFY(clickName(QStringLiteral("navMy")));
                QVERIFY(clickName(QStringLiteral("actionDiagnostics")));
                QTRY_COMPARE(ui->text(QStringLiteral("diagValue_dns")), QStringLiteral("经隧道（/etc/resolv.conf）"));
                QVERIFY(clickName(QStringLiteral("backLink")));
                QVERIFY(clickName(QStringLiteral("navHome")));
                disconnectAndCheckClean();
                QTRY_COMPARE(content(), original);
            } else {
                // The service dies with the file changed; its next start puts it back.
                tunneld.kill();
                tunneld.waitForFinished(5000);
                QVERIFY(content().contains("nameserver 22.0.0.1"));
                startTunneld();
                QCOMPARE(content(), original);
                disconnectAndCheckClean();
            }
            QTRY_COMPARE(content(), original);
        }
    }

    void xrayLineIsRefusedWithAMessage()
    {
        QVERIFY(clickName(QStringLiteral("lineSelector")));
        QVERIFY(clickName(QStringLiteral("lineRow103")));
        QTRY_VERIFY(!ui->isShown(QStringLiteral("linePanel")));
        QVERIFY(clickName(QStringLiteral("connectArea")));
        QTRY_COMPARE_WITH_TIMEOUT(ui->toast(), QStringLiteral("连接失败：xray 线路在此平台不可用，请选择其他线路"),
                                  10000);
        QTRY_COMPARE(ui->text(QStringLiteral("connectLabel")), QStringLiteral("点击启动"));
        COMPARE_TABLES(routeTables(), tablesBefore);
        program->terminate();
        program->waitForFinished(10000);
    }

    // The library without a service to talk to, or with a socket that a
    // user, not root, serves: a clear answer, and no key leaves the process.
    void libraryWithoutTheService_data()
    {
        QTest::addColumn<bool>("impostor");
        QTest::addColumn<QString>("answer");
        QTest::newRow("no service") << false << "systemctl enable --now vyr-tunneld.socket";
        QTest::newRow("a user's socket") << true << "is not the tunnel service";
    }
    void libraryWithoutTheService()
    {
        QFETCH(bool, impostor);
        QFETCH(QString, answer);
        QTemporaryDir dir(QStringLiteral("/tmp/vyr-impostor-XXXXXX"));
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("s.sock")));
        pid_t listener = -1;
        int got[2];
        QVERIFY(pipe(got) == 0);
        if (impostor) {
            listener = fork();
            if (listener == 0) {
                (void)!setgid(65534);
                (void)!setuid(65534);
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::memcpy(addr.sun_path, path.constData(), size_t(path.size()) + 1);
                if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0)
                    _exit(1);
                const int c = accept(fd, nullptr, nullptr);
                char buf[4096];
                const ssize_t n = c >= 0 ? read(c, buf, sizeof buf) : -1;
                (void)!write(got[1], buf, size_t(std::max<ssize_t>(n, 0)));
                _exit(0);
            }
            QTRY_VERIFY(QFile::exists(QFile::decodeName(path)));
        }
        close(got[1]);
        Library lib;
        QVERIFY(lib.load());
        const QByteArray doc =
            QJsonDocument(lib.document(QStringLiteral("102"), lib.lineKey(QStringLiteral("102")), 40000))
                .toJson(QJsonDocument::Compact);
        int out[2];
        QVERIFY(pipe(out) == 0);
        const pid_t child = fork();  // a process whose library has not connected yet
        if (child == 0) {
            setenv("VYR_TUNNEL_SOCKET", path.constData(), 1);
            const char *text = lib.init(doc);
            (void)!write(out[1], text, strlen(text));
            _exit(0);
        }
        close(out[1]);
        const QString result = QString::fromUtf8(readAll(out[0], 5000));
        close(out[0]);
        waitpid(child, nullptr, 0);
        if (listener > 0) {
            kill(listener, SIGKILL);
            waitpid(listener, nullptr, 0);
        }
        const QByteArray leaked = readAll(got[0], 200);
        close(got[0]);
        QVERIFY2(result.contains(answer), qPrintable(result));
        QVERIFY2(!leaked.contains("private"), leaked.constData());
    }

    // The library on its own, loaded into the test: each malformed field of
    // the document gets its own answer, before anything is set up.
    void libraryRefusesBadDocuments_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");  // JSON; empty: the key removed
        QTest::addColumn<QString>("answer");
        const QString key33 = QString::fromLatin1(QByteArray(33, 'k').toBase64());
        QTest::newRow("no endpoint") << "endpoint"
                                     << ""
                                     << R"(invalid config: no "endpoint")";
        QTest::newRow("endpoint without port") << "endpoint"
                                               << R"("198.51.100.101")"
                                               << R"(invalid config: "endpoint" must be host:port)";
        QTest::newRow("endpoint port too big") << "endpoint"
                                               << R"("198.51.100.101:70000")"
                                               << R"(invalid config: "endpoint" must be host:port)";
        QTest::newRow("short private key") << "client_private_key"
                                           << R"("AAAA")"
                                           << R"(invalid config: "client_private_key" is not a 32-byte key)";
        QTest::newRow("33-byte peer key") << "endpoint_public_key"
                                          << "\"" + key33 + "\""
                                          << R"(invalid config: "endpoint_public_key" is not a 32-byte key)";
        QTest::newRow("peer key not text") << "endpoint_public_key"
                                           << "7"
                                           << R"(invalid config: "endpoint_public_key" is not a 32-byte key)";
        QTest::newRow("dns not an address") << "dns"
                                            << R"(["22.0.0.1", "resolver"])"
                                            << R"(invalid config: "dns" entry "resolver" is not an address)";
        QTest::newRow("no status port") << "local_addr"
                                        << R"("")"
                                        << R"(invalid config: "local_addr" must be ":port")";
        QTest::newRow("bad allowed range") << "allow_ip"
                                           << R"("0.0.0.0/33")"
                                           << R"(invalid config: "allow_ip" entry "0.0.0.0/33")";
        QTest::newRow("interface name with a slash") << "name"
                                                     << R"("../utun")"
                                                     << R"(invalid config: "name" must be)";
        QTest::newRow("xray line") << "action"
                                   << R"("xray")"
                                   << "xray 线路在此平台不可用";
        QTest::newRow("unknown protocol") << "action"
                                          << R"("ss")"
                                          << R"(invalid config: "action" must be "wg", not "ss")";
    }

    void libraryRefusesBadDocuments()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, answer);
        Library lib;
        QVERIFY(lib.load());
        QJsonObject doc = lib.document(QStringLiteral("102"), QByteArray(32, 'p').toBase64(), 40000);
        if (value.isEmpty())
            doc.remove(key);
        else
            doc[key] = QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().first();
        const QString result = QString::fromUtf8(lib.init(QJsonDocument(doc).toJson(QJsonDocument::Compact)));
        QVERIFY2(result.startsWith(answer), qPrintable(result));
        QCOMPARE(QString::fromUtf8(lib.init("{\"name\":")), QStringLiteral("invalid config: not a JSON object"));
    }

    // Another local user, and malformed requests: each gets its error on its
    // own connection, and the service goes on serving the program.
    void serviceRefusesStrangersAndBadRequests_data()
    {
        QTest::addColumn<int>("uid");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QStringList>("answers");
        const auto f = [](const char *body) { return QByteArray::fromStdString(tund::frame(body)); };
        QTest::newRow("a user without a local session or the group")
            << 65533 << QList<QByteArray>{f(R"({"id":1,"op":"stats"})")} << QStringList{"has no active local session"};
        QTest::newRow("not JSON, then a good request")
            << 65534 << QList<QByteArray>{f("{"), f(R"({"id":2,"op":"stats"})")}
            << QStringList{"not a JSON object", R"("id":2,"ok":true)"};
        QTest::newRow("unknown request") << 65534 << QList<QByteArray>{f(R"({"id":3,"op":"rm","path":"/"})")}
                                         << QStringList{R"(unknown request \"rm\")"};
        QTest::newRow("routes that are not texts")
            << 65534 << QList<QByteArray>{f(R"({"id":4,"op":"set_routes","routes":{"Routes":[7]}})")}
            << QStringList{"holds an entry that is not a text"};
        QTest::newRow("a frame of 9 MiB announced")
            << 65534 << QList<QByteArray>{QByteArray("\x00\x90\x00\x00{", 5)} << QStringList{"request larger than"};
    }
    void serviceRefusesStrangersAndBadRequests()
    {
        QFETCH(int, uid);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QStringList, answers);
        const QStringList got = asUser(uid_t(uid), frames);
        QCOMPARE(got.size(), answers.size());
        for (int i = 0; i < answers.size(); ++i)
            QVERIFY2(got[i].contains(answers[i]), qPrintable(got[i]));
        QCOMPARE(tunneld.state(), QProcess::Running);
    }

    // Connections beyond the service's limit are refused with a reason;
    // once they close, the service serves again.
    void serviceLimitsItsConnections()
    {
        const QByteArray path = qgetenv("VYR_TUNNEL_SOCKET");
        const auto open = [&path] {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.constData(), size_t(path.size()) + 1);
            return ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 ? fd : -1;
        };
        std::vector<int> held;
        auto closeAll = qScopeGuard([&held] {
            for (const int fd : held)
                close(fd);
        });
        const QByteArray stats = QByteArray::fromStdString(tund::frame(R"({"id":1,"op":"stats"})"));
        // 40 at once (the test's own library may hold one more): each is
        // answered, at most 32 served.
        int served = 0, refused = 0;
        for (int i = 0; i < 40; ++i) {
            held.push_back(open());
            QVERIFY(held.back() >= 0);
            (void)!send(held.back(), stats.constData(), size_t(stats.size()), MSG_NOSIGNAL);
            std::string buffer;
            const std::string reply = readFrame(held.back(), buffer);
            if (reply.find("\"ok\":true") != std::string::npos)
                ++served;
            else if (reply.find("too many connections to the tunnel service") != std::string::npos)
                ++refused;
            else
                QFAIL(reply.c_str());
        }
        QVERIFY2(served <= 32 && served + refused == 40 && refused >= 8,
                 qPrintable(QStringLiteral("%1 served").arg(served)));
        for (const int fd : held)
            close(fd);
        held.clear();
        QTRY_VERIFY(asUser(65534, {stats}).value(0).contains("\"ok\":true"));
    }

    // No handshake with a wrong line key: no "up", and Close (as the
    // connect watchdog calls it) leaves nothing behind; the same for a Close
    // at once, while the interface is still being made.
    void libraryWrongKeyAndEarlyClose()
    {
        Library lib;
        QVERIFY(lib.load());
        for (const int waitMs : {1500, 0}) {
            const QByteArray privateKey = lib.registerClient(QStringLiteral("102"));
            QVERIFY(!privateKey.isEmpty());
            StatusSocket status;
            const QJsonObject doc =
                lib.document(QStringLiteral("102"), privateKey, status.port(), QByteArray(32, 'w').toBase64());
            QCOMPARE(QString::fromUtf8(lib.init(QJsonDocument(doc).toJson(QJsonDocument::Compact))), QString());
            std::thread starter(lib.start);
            if (waitMs)
                QVERIFY(!status.waitForUp(waitMs));
            lib.close();
            starter.join();
            QVERIFY(!status.waitForUp(200));
            QVERIFY(tunnelAddress().isEmpty());
            COMPARE_TABLES(routeTables(), tablesBefore);
        }
    }

    // The line's peer going away mid-session: traffic stops, nothing fails,
    // and Close still takes everything down.
    void libraryLinePeerVanishes()
    {
        Library lib;
        QVERIFY(lib.load());
        const QByteArray privateKey = lib.registerClient(QStringLiteral("102"));
        StatusSocket status;
        const QJsonObject doc = lib.document(QStringLiteral("102"), privateKey, status.port());
        QCOMPARE(QString::fromUtf8(lib.init(QJsonDocument(doc).toJson(QJsonDocument::Compact))), QString());
        std::thread starter(lib.start);
        QVERIFY(status.waitForUp(5000));
        QCOMPARE(httpGet("10.244.0.1"), tunnelAddress());
        sh(QStringLiteral("ip netns exec vyrt-l102 ip link del vyrt102"));
        QCOMPARE(httpGet("10.244.0.1", 1000), QString());
        QCOMPARE(tunnelAddress().isEmpty(), false);  // still up, waiting for the line
        lib.close();
        starter.join();
        QVERIFY(tunnelAddress().isEmpty());
        COMPARE_TABLES(routeTables(), tablesBefore);
    }

    // Code a user makes the program load through its command line or its
    // environment runs with that user's rights and nothing more: no
    // capability, no other group, no say over the machine's links.
    void injectedCodeGetsNoPrivilege_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<bool>("underX");  // a real X server and OpenGL
        const QString dir = QStringLiteral(VYR_INJECTED_DIR);
        QTest::newRow("-platformpluginpath")
            << QStringList{"-platformpluginpath", dir + "/platforms", "-platform", "injected;offscreen"}
            << QStringList{} << false;
        QTest::newRow("QT_PLUGIN_PATH") << QStringList{}
                                        << QStringList{"QT_PLUGIN_PATH=" + dir, "QT_QPA_PLATFORM=injected;offscreen"}
                                        << false;
        QTest::newRow("LIBGL_DRIVERS_PATH")
            << QStringList{}
            << QStringList{"LIBGL_DRIVERS_PATH=" + dir + "/dri", "LIBGL_ALWAYS_SOFTWARE=1", "QT_QPA_PLATFORM=xcb"}
            << true;
    }

    void injectedCodeGetsNoPrivilege()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(bool, underX);
        QProcessEnvironment e = programEnvironment();
        for (const QString &pair : env)
            e.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        if (underX) {
            if (xserver.state() == QProcess::NotRunning) {
                // -displayfd: the server picks a free display and names it once it accepts.
                xserver.start(QStringLiteral("Xvfb"),
                              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-ac"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("640x480x24")});
                QVERIFY2(xserver.waitForStarted(5000), "Xvfb did not start: scripts/install-deps installs it");
                QTRY_VERIFY_WITH_TIMEOUT(xserver.canReadLine(), 15000);
                display = QLatin1Char(':') + QString::fromLatin1(xserver.readLine().trimmed());
            }
            e.insert(QStringLiteral("DISPLAY"), display);
            e.remove(QStringLiteral("QT_QUICK_BACKEND"));  // OpenGL, through Mesa
        }
        const QString report = home() + QStringLiteral("/injected-report");
        QFile::remove(report);
        e.insert(QStringLiteral("VYR_INJECTED_REPORT"), report);
        const QString mtu = sh(QStringLiteral("cat /sys/class/net/lo/mtu"));
        QProcess victim;
        QVERIFY(startAsProgramUser(victim, e, args, work.filePath(QStringLiteral("injected.log"))));
        auto stop = qScopeGuard([&victim] {
            victim.kill();
            victim.waitForFinished(5000);
        });
        const auto said = [&report] {
            QFile f(report);
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(said().contains(QStringLiteral("mtu: ")), 20000);
        QMap<QString, QString> fields;
        for (const QString &line : said().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            fields[line.section(QLatin1Char(':'), 0, 0)] = line.section(QLatin1Char(':'), 1).simplified();
        QCOMPARE(fields.value(QStringLiteral("CapEff")), QStringLiteral("0000000000000000"));
        QCOMPARE(fields.value(QStringLiteral("CapPrm")), QStringLiteral("0000000000000000"));
        QCOMPARE(fields.value(QStringLiteral("CapAmb")), QStringLiteral("0000000000000000"));
        QCOMPARE(fields.value(QStringLiteral("Uid")), QStringLiteral("%1 %1 %1 %1").arg(kProgramUid));
        QCOMPARE(fields.value(QStringLiteral("Gid")), QStringLiteral("%1 %1 %1 %1").arg(kProgramGid));
        QCOMPARE(fields.value(QStringLiteral("Groups")), QString());
        QCOMPARE(fields.value(QStringLiteral("mtu")), QString::fromLatin1(strerror(EPERM)));
        QCOMPARE(sh(QStringLiteral("cat /sys/class/net/lo/mtu")), mtu);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && !logShown) {
            logShown = true;
            qWarning("program log:\n%s", qPrintable(programLog().right(8000)));
        }
    }

    void cleanupTestCase()
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
        tunneld.terminate();
        tunneld.waitForFinished(5000);
        xserver.kill();
        xserver.waitForFinished(5000);
        resolved.stop();
        if (skipReason().isEmpty()) {
            sh(QStringLiteral("ip netns del vyrt-f"));
            sh(QStringLiteral("%1 down vyrt").arg(QStringLiteral(VYR_LINEPEERS)));
        }
    }
};

int main(int argc, char *argv[])
{
    // A network namespace of the test's own, before any thread starts.
    if (unshare(CLONE_NEWNET) != 0)
        skipReason() = QStringLiteral("SKIP   : real tunnels need CAP_NET_ADMIN and CAP_SYS_ADMIN (run as root): ") +
                       QString::fromLocal8Bit(strerror(errno));
    testenv::blockSigpipe();
    QTemporaryDir dir;
    testenv::isolate(dir);
    VyrApplication app(argc, argv);
    AppIdentity::apply();
    TestWgTunnel tc;
    const int code = QTest::qExec(&tc, argc, argv);
    BackgroundWriter::instance().flush();
    return code;
}

#include "tst_wg_tunnel.moc"
