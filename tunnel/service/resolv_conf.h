// The tunnel's DNS servers written into the resolver file, for machines
// without systemd-resolved. What was there is saved first (a symbolic link
// as its target), so that the tunnel's end, or the next start of the service
// after a crash, puts it back.
#pragma once

#include <string>
#include <vector>

namespace tund {

// Answers an empty text on success, else why the file was left unchanged.
std::string resolvConfSet(const std::string &path, const std::vector<std::string> &servers,
                          const std::string &savedPath);
// Puts back what `savedPath` holds, unless the file was changed by someone
// else since (their change stays); answers what was done, for the log, and
// empty when nothing was saved.
std::string resolvConfRestore(const std::string &path, const std::string &savedPath);

}  // namespace tund
