/*
 * Gives the calling process a network of its own and tests whether a TCP port can be bound.
 * EnterPrivateNetwork notes the ids, unshares the namespaces, writes the id maps and then brings
 * the loopback interface up, each step relying on the one before. PortIsFree stands apart and
 * tries a real bind on a throwaway socket.
 */
#include "Isolation.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relay {

namespace {

bool WriteFile(const char* path, const std::string& text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map as one single write, so a short write counts as failure and is
    // not continued.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

bool LoopbackUp(std::string* why)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    // The reason is built before close, which may overwrite errno.
    if (!ok)
        *why = std::string("cannot bring the loopback interface up: ") + std::strerror(errno);
    close(fd);
    return ok;
}

} // namespace

bool EnterPrivateNetwork(std::string* why)
{
    // Read before unshare: inside the new namespace the ids are unmapped until the maps below are
    // written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        *why = std::string("user and network namespaces refused: ") + std::strerror(errno);
        return false;
    }
    // Map ourselves to root inside, as `unshare -r` does, so the loopback
    // interface may be configured.
    WriteFile("/proc/self/setgroups", "deny");
    // Each map line is inside id, outside id, length: user 1000 gives "0 1000 1". Without
    // privileges the kernel accepts gid_map only after setgroups was denied, hence the order.
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
        *why = std::string("cannot map the user into the namespace: ") + std::strerror(errno);
        return false;
    }
    return LoopbackUp(why);
}

bool PortIsFree(const std::string& address, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // RelayServer::Listen sets the same option, so connections lingering in TIME_WAIT do not make
    // the port look taken here.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = inet_pton(AF_INET, address.c_str(), &sa.sin_addr) == 1 &&
              bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

} // namespace relay
