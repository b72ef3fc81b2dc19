#include "LinkIo.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "Log.h"

namespace {

// A descriptor in non-blocking mode answers EAGAIN; wait until it is ready
// instead of spinning.
void wait_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    poll(&p, 1, -1);
}

} // namespace

void link_broken(const char* what, int fd)
{
    WriteErrorLog("%s(fd:%d) failed, the link is broken L:%d F:%s", what, fd, __LINE__, __FILE__);
    _exit(2);
}

namespace {

// Moves all `length` bytes through read() or write(), retrying after EINTR
// and waiting after EAGAIN; anything else breaks the link.
void move_all(int fd, unsigned char* p, std::size_t length, bool out)
{
    while (length > 0) {
        ssize_t n = out ? write(fd, p, length) : read(fd, p, length);
        if (n > 0) {
            p += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            wait_ready(fd, out ? POLLOUT : POLLIN);
            continue;
        }
        link_broken(out ? "write" : "read", fd);
    }
}

} // namespace

void link_send(int fd, const void* bytes, std::size_t length)
{
    // write() takes the bytes as const; the cast only shares the loop.
    move_all(fd, static_cast<unsigned char*>(const_cast<void*>(bytes)), length, true);
}

void link_recv(int fd, void* bytes, std::size_t length)
{
    move_all(fd, static_cast<unsigned char*>(bytes), length, false);
}

void link_drain(int fd, std::size_t length)
{
    unsigned char sink[4096];
    while (length > 0) {
        std::size_t n = length < sizeof sink ? length : sizeof sink;
        link_recv(fd, sink, n);
        length -= n;
    }
}
