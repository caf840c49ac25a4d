// Round trips by ICMP echo through the ICMP helper (no privilege needed).
#include "latency_probe.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {
// Gives the address in network order, the form IcmpSendEcho takes. Literal addresses skip the
// resolver.
std::optional<IPAddr> lookup(const QString &host)
{
    const QByteArray name = host.toUtf8();
    in_addr addr{};
    if (inet_pton(AF_INET, name.constData(), &addr) == 1)
        return addr.S_un.S_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (name.isEmpty() || getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    const IPAddr out = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr.S_un.S_addr;
    freeaddrinfo(found);
    return out;
}
}  // namespace

// One host after another.
LatencyReport probeLatency(const QStringList &hosts, const LatencyProbeOptions &options)
{
    LatencyReport report;
    WSADATA wsa;
    // The name lookup needs Winsock. Only a successful start is paired with a cleanup.
    const bool wsaUp = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) {
        // Read before any other system call can replace the error code.
        report.error = QStringLiteral("no ICMP handle (error %1)").arg(GetLastError());
        for (const QString &host : hosts)
            report.medianMs.insert(host, std::nullopt);
        if (wsaUp)
            WSACleanup();
        return report;
    }
    char payload[32] = "latency probe";
    // IcmpSendEcho wants room for one reply structure, the echoed payload and 8 more bytes for an
    // ICMP error message.
    std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8);
    const int samples = std::max(1, options.samples);
    // At least 1 ms, also when the option is zero or negative.
    const auto timeout = DWORD(std::max<qint64>(1, options.timeout.count()));
    for (const QString &host : hosts) {
        if (report.medianMs.contains(host))
            continue;
        report.medianMs.insert(host, std::nullopt);
        const std::optional<IPAddr> addr = lookup(host);
        if (!addr)
            continue;
        std::vector<double> rtts;
        for (int i = 0; i < samples; ++i) {
            ++report.echoesSent;
            // Timed here because the reply's own round-trip field counts whole milliseconds, too
            // coarse for near hosts.
            const auto sentAt = std::chrono::steady_clock::now();
            const DWORD answers =
                IcmpSendEcho(icmp, *addr, payload, sizeof payload, nullptr, reply.data(), DWORD(reply.size()), timeout);
            const auto *answer = reinterpret_cast<const ICMP_ECHO_REPLY *>(reply.data());
            // No answer ends this host's probe, and so does a reply with an error status, such as
            // a router reporting it unreachable. Earlier samples still count.
            if (answers == 0 || answer->Status != IP_SUCCESS)
                break;
            rtts.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sentAt).count());
        }
        if (!rtts.empty())
            report.medianMs[host] = medianOf(rtts);
    }
    IcmpCloseHandle(icmp);
    if (wsaUp)
        WSACleanup();
    return report;
}
