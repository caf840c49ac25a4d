/*
 * Swaps a resolver file for one with the tunnel's name servers and later puts the original back.
 * resolvConfSet stores a JSON record with the text it is about to write and one of "content",
 * "link" or "missing" for what was there, and only then touches the file. resolvConfRestore
 * compares the file with the recorded text and lets putBack undo the change if they match. The
 * record on disk is the only state the two share, so it outlives the process.
 */
#include "resolv_conf.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

using Json = nlohmann::json;

namespace tund {

namespace {
std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    // An empty file gives an empty text, not nullopt, which is kept for a file that cannot be
    // opened.
    text << in.rdbuf();
    return text.str();
}

// Written in place: the file may be a mount point (a container's), which
// cannot be renamed over.
bool writeInPlace(const std::string &path, const std::string &content)
{
    struct stat before {};
    // Asked before the open, which creates the file and would hide the difference.
    const bool created = lstat(path.c_str(), &before) != 0;
    // O_NOFOLLOW makes the open fail on a symbolic link rather than overwrite the file it points
    // to; resolvConfSet removes a link first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A new file is for every program to read, whatever the service's umask.
    if (created && fchmod(fd, 0644) != 0) {
        ::close(fd);
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    const bool ok = ::fsync(fd) == 0;
    // close runs first, so the descriptor is released even when fsync failed.
    return ::close(fd) == 0 && ok;
}

bool writeSaved(const std::string &savedPath, const Json &saved)
{
    // The record may hold the only copy of the original, so it is not truncated in place: the new
    // one is written beside it, closed at the end of the block, and renamed over it.
    const std::string tmp = savedPath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << saved.dump();
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), savedPath.c_str()) == 0;
}

std::string putBack(const std::string &path, const Json &saved)
{
    if (saved.contains("link")) {
        if ((unlink(path.c_str()) != 0 && errno != ENOENT) ||
            symlink(saved.value("link", std::string()).c_str(), path.c_str()) != 0)
            return "cannot put back " + path + ": " + std::strerror(errno);
    } else if (saved.value("missing", false)) {
        unlink(path.c_str());
    } else if (!writeInPlace(path, saved.value("content", std::string()))) {
        return "cannot put back " + path + ": " + std::strerror(errno);
    }
    return "put back " + path;
}
}  // namespace

std::string resolvConfSet(const std::string &path, const std::vector<std::string> &servers,
                          const std::string &savedPath)
{
    std::string written = "# written by vyr-tunneld while its tunnel is up; put back when it ends\n";
    for (const auto &server : servers) {
        unsigned char addr[16];
        if (inet_pton(AF_INET, server.c_str(), addr) == 1 || inet_pton(AF_INET6, server.c_str(), addr) == 1)
            written += "nameserver " + server + "\n";
    }
    Json saved{{"written", written}};
    // An earlier save not yet put back (a tunnel replaced): the original is there.
    if (const auto earlier = readFile(savedPath)) {
        const Json old = Json::parse(*earlier, nullptr, false);
        if (old.is_object()) {
            saved = old;
            saved["written"] = written;
        }
    }
    if (!saved.contains("content") && !saved.contains("link") && !saved.contains("missing")) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return path + ": " + std::strerror(errno);
            saved["missing"] = true;
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
            if (n <= 0)
                return path + ": " + std::strerror(errno);
            // readlink adds no terminating zero, so the length has to come from n.
            saved["link"] = std::string(target, size_t(n));
        } else if (S_ISREG(st.st_mode)) {
            const auto content = readFile(path);
            if (!content)
                return path + ": cannot be read";
            saved["content"] = *content;
        } else {
            return path + " is not a file";
        }
    }
    if (!writeSaved(savedPath, saved))
        return "cannot save " + path + " to " + savedPath;
    // A link (to a resolver that is not running) is replaced by a file.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(path.c_str()) != 0)
        return path + ": " + std::strerror(errno);
    if (!writeInPlace(path, written)) {
        // Taken before putBack, whose own calls may change errno.
        std::string why = path + ": " + std::strerror(errno);
        putBack(path, saved);
        std::remove(savedPath.c_str());
        return why;
    }
    return {};
}

std::string resolvConfRestore(const std::string &path, const std::string &savedPath)
{
    const auto text = readFile(savedPath);
    if (!text)
        return {};
    const Json saved = Json::parse(*text, nullptr, false);
    std::remove(savedPath.c_str());
    if (!saved.is_object())
        return "dropped an unreadable copy of " + path;
    struct stat st {};
    const bool isLink = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    // resolvConfSet leaves a regular file, so a link here was made by someone else, even if its
    // target holds the same text.
    const auto now = isLink ? std::nullopt : readFile(path);
    // A plain file also ends up here when the service stopped after saving the record but before
    // touching the file: the original is still in place and stays.
    if (!now || *now != saved.value("written", std::string()))
        return path + " was changed by someone else meanwhile: left as it is";
    return putBack(path, saved);
}

}  // namespace tund
