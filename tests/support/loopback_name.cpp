#include "support/loopback_name.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/support.h"

namespace testsupport {

std::string loopbackName() {
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes getnameinfo fail rather than return the numeric form, so an address
    // without a name comes out as the empty string.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) == 0)
        return host;
    return "";
}

namespace {

bool WriteProcFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    // A failed open or a short write both count as failure.
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// A mount namespace of this process's own: as root directly, otherwise inside a user namespace
// in which this user is root.
bool OwnMountNamespace(std::string& problem) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) == 0) return true;
        problem = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return false;
    }
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        problem = std::string("unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + std::strerror(errno);
        return false;
    }
    // setgroups has to be set to deny before an unprivileged process may write gid_map; each map
    // sends id 0 inside the namespace to the caller's single id outside (count 1).
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
        problem = std::string("user namespace mapping: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string nameLoopback(const std::string& scratchDir, std::string& problem) {
    std::string name = loopbackName();
    if (!name.empty()) return name;
    const std::string hosts = scratchDir + "/hosts";
    // The machine's entries stay, so other names still resolve; only the appended line is new.
    writeFile(hosts, readFile("/etc/hosts") + "\n127.0.0.1 localhost\n");
    if (!OwnMountNamespace(problem)) return "";
    // Private first, so that the bind mount below never reaches the machine's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        problem = std::string("bind mount over /etc/hosts: ") + std::strerror(errno);
        return "";
    }
    name = loopbackName();
    if (name.empty()) problem = "127.0.0.1 has no name even with its own /etc/hosts";
    return name;
}

}  // namespace testsupport
