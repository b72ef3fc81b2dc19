/*
 * Moves a whole buffer through a descriptor by repeating read or write until no bytes are left; a
 * request for zero bytes succeeds without a system call.
 */
#include "FdIo.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace scanemu {

namespace {

template <typename Byte, typename Op> bool Transfer(Byte* b, std::size_t n, Op op)
{
    while (n) {
        const ssize_t r = op(b, n);
        if (r > 0) {
            b += r;
            // A short transfer is normal on a pipe: 10 bytes wanted and 4 moved leaves 6 for the
            // next round.
            n -= std::size_t(r);
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadAll(int fd, void* p, std::size_t n)
{
    return Transfer(static_cast<uint8_t*>(p), n, [fd](uint8_t* b, std::size_t k) { return ::read(fd, b, k); });
}

bool WriteAll(int fd, const void* p, std::size_t n)
{
    return Transfer(static_cast<const uint8_t*>(p), n,
                    [fd](const uint8_t* b, std::size_t k) { return ::write(fd, b, k); });
}

} // namespace scanemu
