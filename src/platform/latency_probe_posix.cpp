// Round trips by ICMP echo (or TCP connect) on POSIX systems.
#include "latency_probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {
using Steady = std::chrono::steady_clock;

// The Internet checksum: the complement of the ones' complement sum of big-endian 16-bit words.
// The result is in network order, so the caller copies its bytes into the packet as they are.
uint16_t checksum(const unsigned char *data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (size % 2)
        sum += uint32_t(data[size - 1]) << 8;
    // Folds the carries back in. One pass may not do: 0x2fffe gives 0xfffe + 2 = 0x10000, which
    // still has a carry and folds to 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(uint16_t(~sum));
}

// A literal address is taken without asking the resolver; for a name the first IPv4 result counts.
// The port stays 0, and probeByConnect fills it in on its own copy.
std::optional<sockaddr_in> lookup(const QString &host)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const QByteArray name = host.toUtf8();
    if (inet_pton(AF_INET, name.constData(), &addr.sin_addr) == 1)
        return addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (name.isEmpty() || getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    addr.sin_addr = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return addr;
}

// An ICMP socket: the unprivileged kind where the system allows it, else a
// raw one (CAP_NET_RAW).
int icmpSocket(bool &raw, int &error)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = false;
    if (fd >= 0)
        return fd;
    // Keeps the reason the unprivileged socket was refused. If the raw one fails too, this first
    // reason is what the report's method text shows.
    error = errno;
    fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = fd >= 0;
    return fd;
}

// The port a TCP measure knocks on.
constexpr uint16_t kConnectPort = 443;

// One host's progress. The descriptor is owned by hand: finishProbe, or the step that replaces the
// socket, has to close it, as no destructor does.
struct Probe {
    QString host;
    sockaddr_in addr{};
    int fd = -1;
    bool raw = false;
    uint16_t ident = 0;
    // Number of the echo in flight, in host order; readAnswer accepts no other.
    uint16_t seq = 0;
    // Start of both the round trip and the timeout of the current sample.
    Steady::time_point sentAt;
    std::vector<double> rtts;
    bool finished = false;
};

// Sends one echo of 8 header and 8 payload bytes. The socket must be connected, since send names
// no address. `sent` grows only when the whole packet was taken.
bool sendEcho(Probe &p, int &sent)
{
    unsigned char packet[16] = {};
    packet[0] = ICMP_ECHO;
    // Raised before each send, so the first echo is number 1 and a late answer to an earlier one
    // no longer matches.
    ++p.seq;
    const uint16_t ident = htons(p.ident);
    const uint16_t seq = htons(p.seq);
    std::memcpy(packet + 4, &ident, 2);
    std::memcpy(packet + 6, &seq, 2);
    const unsigned char payload[8] = {'v', 'y', 'r', 'p', 'r', 'o', 'b', 'e'};
    std::memcpy(packet + 8, payload, sizeof payload);
    // Summed while the checksum field (bytes 2 and 3) is still zero, as the algorithm demands;
    // filling it in earlier would spoil the sum.
    const uint16_t sum = checksum(packet, sizeof packet);
    std::memcpy(packet + 2, &sum, 2);
    p.sentAt = Steady::now();
    if (send(p.fd, packet, sizeof packet, 0) != ssize_t(sizeof packet))
        return false;
    ++sent;
    return true;
}

// Reads what waits on the socket; true when it held the answer to the
// echo in flight.
bool readAnswer(Probe &p)
{
    bool answered = false;
    unsigned char buffer[1500];
    // Drains the non-blocking socket until recv has nothing more. Stray packets left behind would
    // make the next poll return at once.
    for (;;) {
        const ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        const unsigned char *icmp = buffer;
        auto size = size_t(n);
        if (p.raw) {
            // A raw socket delivers the IP header as well. The low four bits of its first byte
            // give the length in 32-bit words: 0x45 means 5 * 4 = 20 bytes to skip.
            const size_t header = size_t(buffer[0] & 0x0f) * 4;
            if (size < header)
                continue;
            icmp += header;
            size -= header;
        }
        // Anything shorter than the 8-byte ICMP header cannot be read below; a raw socket also
        // sees ICMP messages other than echo replies.
        if (size < 8 || icmp[0] != ICMP_ECHOREPLY)
            continue;
        uint16_t ident = 0;
        uint16_t seq = 0;
        std::memcpy(&ident, icmp + 4, 2);
        std::memcpy(&seq, icmp + 6, 2);
        // The kernel sets and checks the identifier of unprivileged sockets.
        if ((p.raw && ntohs(ident) != p.ident) || ntohs(seq) != p.seq)
            continue;
        answered = true;
    }
    return answered;
}

// Ends a host's probe with the figures it has.
void finishProbe(Probe &p, LatencyReport &report)
{
    // Only marks the probe; the loops drop marked ones from `active` after their pass.
    p.finished = true;
    if (p.fd >= 0)
        close(p.fd);
    p.fd = -1;
    // Without samples the entry keeps the nullopt that probeLatency put there, which means
    // unreachable.
    if (!p.rtts.empty())
        report.medianMs[p.host] = medianOf(p.rtts);
}

// Waits for `events` on the active probes' sockets, at most until the
// earliest of them times out; answers the poll entries in their order.
std::vector<pollfd> pollActive(const std::vector<Probe *> &active, short events, std::chrono::milliseconds timeout)
{
    const auto now = Steady::now();
    auto wait = timeout;
    std::vector<pollfd> fds;
    for (Probe *p : active) {
        fds.push_back(pollfd{p->fd, events, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p->sentAt + timeout - now);
        // With a timeout of 1000 ms and echoes sent 300 and 950 ms ago, 700 and 50 ms are left, so
        // the wait is 50. An overdue probe counts as 0, because a negative wait would make poll
        // block without limit.
        wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
    }
    // The cast above cuts fractions off: with 0.6 ms left the wait would be 0 and the caller would
    // spin. The extra millisecond carries it past the deadline.
    poll(fds.data(), fds.size(), int(wait.count()) + 1);
    return fds;
}

// Without an ICMP socket: the time a TCP connect takes to be answered, by
// the host's accept or its refusal (one round trip either way). No answer
// within the timeout, or an error from the network, ends a host's probe.
void probeByConnect(std::vector<Probe> &probes, const LatencyProbeOptions &options, LatencyReport &report)
{
    const int samples = std::max(1, options.samples);
    const int parallel = std::max(1, options.parallel);
    size_t next = 0;
    // Points into `probes`, which therefore must not grow or be reordered while the loop runs.
    std::vector<Probe *> active;
    auto finish = [&report](Probe &p) { finishProbe(p, report); };
    auto start = [&](Probe &p) {
        // Each sample needs a new connection, so the socket of the previous one is closed first.
        if (p.fd >= 0)
            close(p.fd);
        p.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p.fd < 0)
            return false;
        sockaddr_in to = p.addr;
        to.sin_port = htons(kConnectPort);
        p.sentAt = Steady::now();
        ++report.echoesSent;
        // A non-blocking connect normally reports EINPROGRESS; its outcome shows later as a poll
        // event and is read through SO_ERROR.
        return ::connect(p.fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 || errno == EINPROGRESS;
    };
    for (;;) {
        while (int(active.size()) < parallel && next < probes.size()) {
            Probe &p = probes[next++];
            if (!start(p)) {
                finish(p);
                continue;
            }
            active.push_back(&p);
        }
        if (active.empty())
            break;
        const std::vector<pollfd> fds = pollActive(active, POLLOUT, options.timeout);
        // Taken once, right after poll, so that handling one host does not lengthen the times of
        // the next.
        const auto after = Steady::now();
        for (size_t i = 0; i < active.size(); ++i) {
            Probe &p = *active[i];
            if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                // Accepted or refused: the host answered.
                if (error == 0 || error == ECONNREFUSED) {
                    p.rtts.push_back(std::chrono::duration<double, std::milli>(after - p.sentAt).count());
                    // With 3 samples a new connect follows the first and the second; after the
                    // third, or when the start fails, the probe ends below.
                    if (int(p.rtts.size()) < samples && start(p))
                        continue;
                }
                finish(p);
            } else if (after - p.sentAt >= options.timeout) {
                finish(p);
            }
        }
        // Only now, since fds[i] belongs to active[i] during the loop above. The freed places are
        // filled at the next turn.
        std::erase_if(active, [](const Probe *p) { return p->finished; });
    }
}
}  // namespace

// Looks all names up first, one after another, then keeps up to `parallel` echoes in flight from a
// single thread. If an ICMP socket is refused at any point, the whole run starts over with TCP
// connects.
LatencyReport probeLatency(const QStringList &hosts, const LatencyProbeOptions &options)
{
    LatencyReport report;
    std::vector<Probe> probes;
    for (const QString &host : hosts) {
        if (report.medianMs.contains(host))
            continue;
        // Entered before the lookup, so a name that does not resolve still appears in the report,
        // and a repeated host is probed once.
        report.medianMs.insert(host, std::nullopt);
        if (const auto addr = lookup(host)) {
            Probe p;
            p.host = host;
            p.addr = *addr;
            probes.push_back(std::move(p));
        }
    }
    const int samples = std::max(1, options.samples);
    const int parallel = std::max(1, options.parallel);
    // Derived from the process id so that probes of different processes are unlikely to share
    // identifiers. It wraps at 16 bits: process 40000 gives 1240000, kept as 60352.
    auto nextIdent = uint16_t(getpid() * 31);
    size_t next = 0;
    std::vector<Probe *> active;
    auto finish = [&report](Probe &p) { finishProbe(p, report); };
    for (;;) {
        while (int(active.size()) < parallel && next < probes.size()) {
            Probe &p = probes[next++];
            int error = 0;
            p.fd = icmpSocket(p.raw, error);
            if (p.fd < 0) {
                // Echoes are not allowed here (ping_group_range, no raw
                // socket): every host is measured by TCP instead.
                for (Probe &q : probes) {
                    if (q.fd >= 0)
                        close(q.fd);
                    // A fresh probe drops samples, sequence and the finished mark, so hosts
                    // already measured by ICMP are measured again and the medians of one report
                    // all come from the same method.
                    Probe fresh;
                    fresh.host = q.host;
                    fresh.addr = q.addr;
                    q = std::move(fresh);
                }
                for (auto it = report.medianMs.begin(); it != report.medianMs.end(); ++it)
                    it.value() = std::nullopt;
                report.method =
                    QStringLiteral("tcp (no ICMP socket: %1)").arg(QString::fromLocal8Bit(std::strerror(error)));
                probeByConnect(probes, options, report);
                return report;
            }
            p.ident = nextIdent++;
            // Connecting fixes the peer: send needs no address, and the kernel passes on only
            // packets from that host.
            if (::connect(p.fd, reinterpret_cast<const sockaddr *>(&p.addr), sizeof p.addr) != 0 ||
                !sendEcho(p, report.echoesSent)) {
                finish(p);
                continue;
            }
            active.push_back(&p);
        }
        if (active.empty())
            break;
        const std::vector<pollfd> fds = pollActive(active, POLLIN, options.timeout);
        const auto after = Steady::now();
        for (size_t i = 0; i < active.size(); ++i) {
            Probe &p = *active[i];
            if ((fds[i].revents & POLLIN) && readAnswer(p)) {
                p.rtts.push_back(std::chrono::duration<double, std::milli>(after - p.sentAt).count());
                // The next echo leaves only after the last was answered, so one host never has two
                // in flight.
                if (int(p.rtts.size()) >= samples || !sendEcho(p, report.echoesSent))
                    finish(p);
            } else if (after - p.sentAt >= options.timeout) {
                // Also reached after a wake-up that held only stray packets. Samples gathered
                // before the loss still give a median.
                finish(p);
            }
        }
        std::erase_if(active, [](const Probe *p) { return p->finished; });
    }
    return report;
}
