#include "FdIo.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

bool move_all(int fd, unsigned char* p, std::size_t length, bool out)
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
            pollfd ready{fd, static_cast<short>(out ? POLLOUT : POLLIN), 0};
            poll(&ready, 1, -1);
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

bool read_full(int fd, void* bytes, std::size_t length)
{
    return move_all(fd, static_cast<unsigned char*>(bytes), length, false);
}

bool write_full(int fd, const void* bytes, std::size_t length)
{
    // write() takes the bytes as const; the cast only shares the loop.
    return move_all(fd, static_cast<unsigned char*>(const_cast<void*>(bytes)), length, true);
}
