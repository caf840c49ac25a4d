/*
 * Decides who may use the service from the uid and gid the kernel attaches to a socket, not from
 * anything the peer sends. peerOf fills a Peer, and refusalFor tries root, the group and the login
 * session in turn, stopping at the first that holds. A look-up that fails counts as a no, so
 * errors end in refusal.
 */
#include "access.h"

#include <systemd/sd-login.h>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>

#include <cstdlib>
#include <vector>

namespace tund {

bool peerOf(int fd, Peer &peer)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return true;
}

namespace {
bool inGroup(uid_t uid, gid_t primary, const std::string &groupName)
{
    const struct group *g = getgrnam(groupName.c_str());
    if (!g)
        return false;
    if (primary == g->gr_gid)
        return true;
    const passwd *user = getpwuid(uid);
    if (!user)
        return false;
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // With too small a buffer getgrouplist fails but sets n to the needed count, so the second try
    // has room.
    if (getgrouplist(user->pw_name, primary, groups.data(), &n) < 0) {
        groups.resize(static_cast<size_t>(n));
        if (getgrouplist(user->pw_name, primary, groups.data(), &n) < 0)
            return false;
    }
    for (int i = 0; i < n; ++i) {
        if (groups[static_cast<size_t>(i)] == g->gr_gid)
            return true;
    }
    return false;
}

bool activeLocalSession(uid_t uid)
{
    char **sessions = nullptr;
    const int n = sd_uid_get_sessions(uid, 1, &sessions);
    bool local = false;
    // On an error n is negative: the loop is skipped and the answer is no.
    for (int i = 0; i < n; ++i) {
        if (sd_session_is_active(sessions[i]) > 0 && sd_session_is_remote(sessions[i]) == 0)
            local = true;
        free(sessions[i]);
    }
    free(sessions);
    return local;
}
}  // namespace

std::string refusalFor(const Peer &peer, const std::string &group)
{
    if (peer.uid == 0 || inGroup(peer.uid, peer.gid, group) || activeLocalSession(peer.uid))
        return {};
    return "user " + std::to_string(peer.uid) + " has no active local session and is not in the group " + group;
}

}  // namespace tund
