// vyr-delay-link IF_A IF_B MS: joins two interfaces as a wire that holds
// every frame MS milliseconds (fractions allowed) in each direction, for
// line latency in tests where the kernel has no netem. Frames travel with
// their virtio-net header, so checksums the sender left to offload are
// finished when they go out again. Runs until killed.

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr size_t kVnetHeader = 10;  // struct virtio_net_hdr

int openSide(const char *name)
{
    const unsigned index = if_nametoindex(name);
    if (index == 0) {
        std::fprintf(stderr, "vyr-delay-link: no interface %s\n", name);
        std::exit(2);
    }
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    const int one = 1;
    packet_mreq promisc{};
    promisc.mr_ifindex = int(index);
    promisc.mr_type = PACKET_MR_PROMISC;
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = int(index);
    if (fd < 0 || setsockopt(fd, SOL_PACKET, PACKET_VNET_HDR, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promisc, sizeof promisc) != 0 ||
        bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        std::fprintf(stderr, "vyr-delay-link: %s: %s\n", name, std::strerror(errno));
        std::exit(1);
    }
    return fd;
}

struct Frame {
    Clock::time_point due;
    std::vector<unsigned char> bytes;
};
}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: vyr-delay-link IF_A IF_B MS\n");
        return 2;
    }
    const int fds[2] = {openSide(argv[1]), openSide(argv[2])};
    const auto delay =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(std::atof(argv[3])));
    std::deque<Frame> queues[2];  // queues[i]: read on side i, to be sent on the other
    std::vector<unsigned char> buffer(kVnetHeader + 65536);
    for (;;) {
        auto now = Clock::now();
        for (int side = 0; side < 2; ++side) {
            auto &q = queues[side];
            while (!q.empty() && q.front().due <= now) {
                (void)!send(fds[1 - side], q.front().bytes.data(), q.front().bytes.size(), 0);
                q.pop_front();
            }
        }
        timespec wait{1, 0};
        for (const auto &q : queues) {
            if (q.empty())
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(q.front().due - now);
            const long long ns = std::max<long long>(0, left.count());
            if (ns < wait.tv_sec * 1000000000LL + wait.tv_nsec)
                wait = timespec{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
        }
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (ppoll(p, 2, &wait, nullptr) < 0 && errno != EINTR)
            return 1;
        now = Clock::now();
        for (int side = 0; side < 2; ++side) {
            if (!(p[side].revents & POLLIN))
                continue;
            for (;;) {
                const ssize_t n = recv(fds[side], buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                queues[side].push_back(
                    Frame{now + delay, std::vector<unsigned char>(buffer.begin(), buffer.begin() + n)});
            }
        }
    }
}
