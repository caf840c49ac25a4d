// Answers on every address of its network namespace with the address it saw:
// HTTP on TCP (the body is the client's address) and DNS on UDP (an A record
// holding the client's address for every A question, else an empty answer).
// Usage: vyr-echo-responder [http-port [dns-port]]   (defaults 80 and 53)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int listenOn(int type, int port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        (type == SOCK_STREAM && listen(fd, 64) != 0)) {
        std::perror("echo responder");
        std::exit(1);
    }
    return fd;
}

void answerHttp(int server)
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = accept(server, reinterpret_cast<sockaddr *>(&peer), &len);
    if (fd < 0)
        return;
    // Read the request head (best effort, at most 1 s) so clients see a clean close.
    std::string request;
    char buf[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.append(buf, static_cast<size_t>(n));
    }
    char seen[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, seen, sizeof seen);
    const std::string body = std::string(seen) + "\n";
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(fd);
}

void answerDns(int fd)
{
    unsigned char q[512];
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The answer leaves from the address the question was sent to.
    char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec iov{q, sizeof q};
    msghdr msg{};
    msg.msg_name = &peer;
    msg.msg_namelen = len;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, 0);
    len = msg.msg_namelen;
    if (n < 12)
        return;
    // The question ends after its name and 4 bytes of type and class.
    size_t pos = 12;
    while (pos < static_cast<size_t>(n) && q[pos] != 0)
        pos += q[pos] + 1u;
    if (pos + 5 > static_cast<size_t>(n) || (q[4] << 8 | q[5]) != 1)
        return;
    const size_t questionEnd = pos + 5;
    const bool isA = (q[pos + 1] << 8 | q[pos + 2]) == 1;
    unsigned char a[600];
    std::memcpy(a, q, questionEnd);
    a[2] = static_cast<unsigned char>(0x84 | (q[2] & 0x01));  // response, authoritative, RD copied
    a[3] = 0;
    a[6] = 0;
    a[7] = isA ? 1 : 0;
    a[8] = a[9] = a[10] = a[11] = 0;
    size_t out = questionEnd;
    if (isA) {
        const unsigned char record[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
        std::memcpy(a + out, record, sizeof record);
        out += sizeof record;
        std::memcpy(a + out, &peer.sin_addr, 4);
        out += 4;
    }
    iovec outIov{a, out};
    msghdr reply{};
    reply.msg_name = &peer;
    reply.msg_namelen = len;
    reply.msg_iov = &outIov;
    reply.msg_iovlen = 1;
    reply.msg_control = msg.msg_controllen > 0 ? control : nullptr;
    reply.msg_controllen = msg.msg_controllen;
    if (cmsghdr *c = CMSG_FIRSTHDR(&reply); c && c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
        reinterpret_cast<in_pktinfo *>(CMSG_DATA(c))->ipi_ifindex = 0;  // the source address only
    sendmsg(fd, &reply, 0);
}
}  // namespace

int main(int argc, char **argv)
{
    const int http = listenOn(SOCK_STREAM, argc > 1 ? std::atoi(argv[1]) : 80);
    const int dns = listenOn(SOCK_DGRAM, argc > 2 ? std::atoi(argv[2]) : 53);
    const int one = 1;
    setsockopt(dns, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    for (;;) {
        pollfd fds[2] = {{http, POLLIN, 0}, {dns, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            answerHttp(http);
        if (fds[1].revents & POLLIN)
            answerDns(dns);
    }
}
