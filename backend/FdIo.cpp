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

FdMoved move_until(int fd, unsigned char* p, std::size_t length, bool out, int round_ms,
                   const std::function<bool()>& abandoned, std::size_t* left)
{
    FdMoved result = FdMoved::All;
    while (length > 0) {
        if (abandoned && abandoned()) {
            result = FdMoved::Abandoned;
            break;
        }
        pollfd ready{fd, static_cast<short>(out ? POLLOUT : POLLIN), 0};
        int r = poll(&ready, 1, round_ms);
        if (r < 0 && errno != EINTR) {
            result = FdMoved::Broken;
            break;
        }
        if (r <= 0)
            continue;
        ssize_t n = out ? write(fd, p, length) : read(fd, p, length);
        if (n > 0) {
            p += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        result = FdMoved::Broken;
        break;
    }
    if (left != nullptr)
        *left = length;
    return result;
}

} // namespace

FdMoved read_until(int fd, void* bytes, std::size_t length, int round_ms, const std::function<bool()>& abandoned,
                   std::size_t* left)
{
    return move_until(fd, static_cast<unsigned char*>(bytes), length, false, round_ms, abandoned, left);
}

FdMoved write_until(int fd, const void* bytes, std::size_t length, int round_ms, const std::function<bool()>& abandoned,
                    std::size_t* left)
{
    return move_until(fd, static_cast<unsigned char*>(const_cast<void*>(bytes)), length, true, round_ms, abandoned,
                      left);
}

bool read_full(int fd, void* bytes, std::size_t length)
{
    return move_all(fd, static_cast<unsigned char*>(bytes), length, false);
}

bool write_full(int fd, const void* bytes, std::size_t length)
{
    // write() takes the bytes as const; the cast only shares the loop.
    return move_all(fd, static_cast<unsigned char*>(const_cast<void*>(bytes)), length, true);
}
