/*
 * Moves whole buffers through descriptors that may take or give only part at a time. read_full and
 * write_full share move_all, which waits as long as it takes. The cancellable forms wait in
 * bounded poll rounds and report what is left; write_until and splice_until both run put_until,
 * each supplying its own system call and stepping its parts forward with advance.
 */
#include "FdIo.h"

#include <fcntl.h>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// End of file, where read gives 0, fails like an error, and the caller does not learn how much had
// moved. A length of 0 succeeds without touching the descriptor.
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
            // The result of poll can be ignored: the loop repeats the read or write, which reports
            // any real error itself.
            poll(&ready, 1, -1);
            continue;
        }
        return false;
    }
    return true;
}

// 1: ready, 0: not yet (timeout or signal), -1: poll failed.
int wait_ready(int fd, short events, int round_ms)
{
    pollfd ready{fd, events, 0};
    // A hang-up or error on the descriptor also counts as ready, so the read or write that follows
    // finds out what happened.
    int r = poll(&ready, 1, round_ms);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    return r > 0 ? 1 : 0;
}

} // namespace

FdMoved read_until(int fd, void* bytes, std::size_t length, int round_ms, const std::function<bool()>& abandoned,
                   std::size_t* left)
{
    auto* p = static_cast<unsigned char*>(bytes);
    FdMoved result = FdMoved::All;
    // Polling comes before every read, so with a silent peer and a round_ms of 20 abandoned is
    // asked about every 20 ms.
    while (length > 0) {
        if (abandoned && abandoned()) {
            result = FdMoved::Abandoned;
            break;
        }
        int r = wait_ready(fd, POLLIN, round_ms);
        if (r < 0) {
            result = FdMoved::Broken;
            break;
        }
        if (r == 0)
            continue;
        ssize_t n = read(fd, p, length);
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

namespace {

// Moves length bytes with put (a write or a splice of the parts left, which
// advances them past what it moved) until none are left.  A descriptor with
// room takes the bytes at once: poll only once it has none.  On Broken,
// errno is put's or poll's.
template <typename Put>
FdMoved put_until(int fd, std::size_t& length, int round_ms, const std::function<bool()>& abandoned, Put put)
{
    // After EAGAIN or a short write the next round polls first; after EINTR it tries again at
    // once. length is a reference, so the caller still sees the unmoved count when this returns
    // early.
    bool wait = false;
    while (length > 0) {
        if (abandoned && abandoned())
            return FdMoved::Abandoned;
        if (wait) {
            int r = wait_ready(fd, POLLOUT, round_ms);
            if (r < 0)
                return FdMoved::Broken;
            if (r == 0)
                continue;
        }
        ssize_t n = put();
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            wait = errno == EAGAIN;
            continue;
        }
        if (n < 0)
            return FdMoved::Broken;
        length -= static_cast<std::size_t>(n);
        // A short write means the descriptor is full.
        wait = length > 0;
    }
    return FdMoved::All;
}

// Advances parts past moved bytes.
void advance(iovec*& parts, int& count, std::size_t moved)
{
    // With parts of 4 and 100 bytes and 10 moved, the first part is dropped and the second starts
    // 6 bytes later with 94 left.
    while (moved > 0 && count > 0) {
        const std::size_t step = moved < parts->iov_len ? moved : parts->iov_len;
        parts->iov_base = static_cast<unsigned char*>(parts->iov_base) + step;
        parts->iov_len -= step;
        moved -= step;
        if (parts->iov_len == 0) {
            ++parts;
            --count;
        }
    }
}

} // namespace

FdMoved write_until(int fd, iovec* parts, int count, int round_ms, const std::function<bool()>& abandoned,
                    std::size_t* left)
{
    std::size_t length = 0;
    for (int i = 0; i < count; ++i)
        length += parts[i].iov_len;
    // parts and count are captured by reference, so each retry continues where the last write
    // stopped. The caller's iovec entries are changed on the way.
    const FdMoved result = put_until(fd, length, round_ms, abandoned, [&] {
        ssize_t n = writev(fd, parts, count);
        if (n > 0)
            advance(parts, count, static_cast<std::size_t>(n));
        return n;
    });
    if (left != nullptr)
        *left = length;
    return result;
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

FdMoved splice_until(int fd, const void* bytes, std::size_t length, int round_ms,
                     const std::function<bool()>& abandoned, std::size_t* left)
{
    iovec part{const_cast<void*>(bytes), length};
    iovec* parts = &part;
    int count = 1;
    const std::size_t whole = length;
    FdMoved result = put_until(fd, length, round_ms, abandoned, [&] {
        // SPLICE_F_NONBLOCK makes a full pipe give EAGAIN instead of blocking, so put_until waits
        // in poll and can still be abandoned.
        ssize_t n = vmsplice(fd, parts, static_cast<unsigned long>(count), SPLICE_F_NONBLOCK);
        if (n > 0)
            advance(parts, count, static_cast<std::size_t>(n));
        return n;
    });
    // Unsupported is given only while nothing has moved, so the caller can send the whole block
    // another way. After a partial move the same errno stays Broken, because starting over would
    // repeat bytes.
    if (result == FdMoved::Broken && length == whole && (errno == EINVAL || errno == EBADF || errno == ENOSYS))
        result = FdMoved::Unsupported;
    if (left != nullptr)
        *left = length;
    return result;
}

void drain_pipe(int fd)
{
    unsigned char sink[4096];
    for (;;) {
        // An empty pipe ends the loop through EAGAIN, a closed one through 0. On a blocking end
        // this read would wait while a writer is still open.
        ssize_t n = read(fd, sink, sizeof sink);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        return;
    }
}
