// The tunnel's DNS servers through systemd-resolved (D-Bus).
#pragma once

#include <string>
#include <vector>

namespace corvel {

// Sets the link's DNS servers and makes it the route for every domain.
// Answers an empty text on success, else why DNS was left unchanged.
std::string resolvedSetLinkDns(int ifindex, const std::vector<std::string> &servers);
// Drops the link's settings; the system's own come back.
void resolvedRevertLink(int ifindex);

}  // namespace corvel
