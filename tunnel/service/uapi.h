// WireGuard's configuration protocol over the daemon's UNIX socket.
#pragma once

#include <map>
#include <string>

namespace corvel {

// "/var/run/wireguard/<name>.sock", where wireguard-go listens.
std::string uapiSocketPath(const std::string &interfaceName);

// Sends one "set=1" or "get=1" request. Answers the "key=value" lines of the
// reply (the last value of a key wins); "errno" is "0" on success. An empty
// map means the socket could not be reached.
std::multimap<std::string, std::string> uapiCall(const std::string &socketPath, const std::string &request);

std::string hexKey(const unsigned char key[32]);

}  // namespace corvel
