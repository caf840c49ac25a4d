// Who may use the tunnel service: root, members of its group, and users with
// an active local (not remote) login session.
#pragma once

#include <sys/types.h>

#include <string>

namespace tund {

struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The caller's credentials as the kernel saw them at connect.
bool peerOf(int fd, Peer &peer);

// Empty when `peer` may use the service, else why not.
std::string refusalFor(const Peer &peer, const std::string &group);

}  // namespace tund
