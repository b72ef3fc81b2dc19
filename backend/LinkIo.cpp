/*
 * Moves whole buffers over a descriptor and turns a failed transfer into a log entry and a false
 * result, leaving the descriptor open. The receive for a reply under way waits in poll before each
 * read, so that silence can be timed.
 */
#include "LinkIo.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "FdIo.h"
#include "Log.h"

namespace {
std::atomic<int> g_stall_ms{kLinkStallMs};
} // namespace

void link_broken(const char* what, int fd)
{
    WriteErrorLog("%s(fd:%d) failed, the link is broken L:%d F:%s", what, fd, __LINE__, __FILE__);
}

bool link_send(int fd, const void* bytes, std::size_t length)
{
    if (write_full(fd, bytes, length))
        return true;
    link_broken("write", fd);
    return false;
}

bool link_recv(int fd, void* bytes, std::size_t length)
{
    if (read_full(fd, bytes, length))
        return true;
    link_broken("read", fd);
    return false;
}

// Zero or less brings back the default; poll would take a negative limit as a wait without end.
void set_link_stall_limit(int ms) { g_stall_ms.store(ms > 0 ? ms : kLinkStallMs); }

bool link_recv_rest(int fd, void* bytes, std::size_t length)
{
    auto* p = static_cast<unsigned char*>(bytes);
    while (length > 0) {
        pollfd ready{fd, POLLIN, 0};
        // The limit covers one silence, not the whole reply: each piece that arrives starts it
        // afresh, as does an interrupting signal.
        const int r = poll(&ready, 1, g_stall_ms.load());
        if (r < 0 && errno != EINTR) {
            link_broken("poll", fd);
            return false;
        }
        if (r == 0) {
            WriteErrorLog("the bridge sent nothing for %d ms in the middle of a reply L:%d F:%s", g_stall_ms.load(),
                          __LINE__, __FILE__);
            link_broken("read (stalled reply)", fd);
            return false;
        }
        if (r <= 0)
            continue;
        const ssize_t n = read(fd, p, length);
        // EINTR and EAGAIN lead back to poll with the position kept.
        if (n > 0) {
            p += n;
            length -= static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            link_broken("read", fd);
            return false;
        }
    }
    return true;
}
