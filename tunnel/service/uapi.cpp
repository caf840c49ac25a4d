/*
 * Sends one configuration request to the WireGuard daemon over its UNIX stream socket and splits
 * the text reply into key and value pairs. A call opens its own connection and keeps nothing for
 * the next one. A failed connect or send gives an empty map, while a reply cut short by silence or
 * a closed peer is parsed as far as it came.
 */
#include "uapi.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace corvel {

std::string uapiSocketPath(const std::string &interfaceName) { return "/var/run/wireguard/" + interfaceName + ".sock"; }

std::multimap<std::string, std::string> uapiCall(const std::string &socketPath, const std::string &request)
{
    std::multimap<std::string, std::string> reply;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path's closing NUL must fit too, so a path that exactly fills sun_path is refused.
    if (socketPath.size() >= sizeof addr.sun_path)
        return reply;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return reply;
    }
    // With the newline that callers put after their last line, this one forms the empty line that
    // ends a request.
    const std::string out = request + "\n";
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            return reply;
        }
        sent += static_cast<size_t>(n);
    }
    // The reply ends with an empty line; a daemon that stops answering is given up after 2 s.
    std::string in;
    char buf[4096];
    while (in.find("\n\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        in.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    size_t pos = 0;
    while (pos < in.size()) {
        const size_t end = in.find('\n', pos);
        const std::string line = in.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? in.size() : end + 1;
        // Splits at the first '=', so a value may hold more of them; lines without one are
        // dropped.
        if (const auto eq = line.find('='); eq != std::string::npos)
            reply.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return reply;
}

std::string hexKey(const unsigned char key[32])
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        out += digits[key[i] >> 4];
        out += digits[key[i] & 15];
    }
    return out;
}

}  // namespace corvel
