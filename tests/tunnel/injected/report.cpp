// Code a user could make the program load (a platform plugin, a GL driver).
// On load it writes what it may do to $VYR_INJECTED_REPORT: the process's
// capabilities, ids and groups, and whether it could change a link's MTU.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {
void report()
{
    const char *path = std::getenv("VYR_INJECTED_REPORT");
    if (!path || !*path)
        return;
    FILE *out = std::fopen(path, "w");
    if (!out)
        return;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, status)) {
            for (const char *key : {"Uid:", "Gid:", "Groups:", "CapPrm:", "CapEff:", "CapAmb:"}) {
                if (std::strncmp(line, key, std::strlen(key)) == 0)
                    std::fputs(line, out);
            }
        }
        std::fclose(status);
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_mtu = 1280;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool changed = fd >= 0 && ioctl(fd, SIOCSIFMTU, &request) == 0;
    std::fprintf(out, "mtu: %s\n", changed ? "changed" : std::strerror(errno));
    if (fd >= 0)
        close(fd);
    std::fclose(out);
}

struct OnLoad {
    OnLoad() { report(); }
} onLoad;
}  // namespace
