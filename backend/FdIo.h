// Whole-buffer reads and writes on a descriptor: EINTR is retried and
// EAGAIN waits in poll, so blocking and non-blocking descriptors behave
// alike.  False at end of file or on any other error.
//
// The cancellable forms wait in poll rounds of round_ms milliseconds and ask
// abandoned (when set) before each round, so a transfer to or from a peer
// that stalls can be given up; on a non-blocking descriptor they never block
// outside poll.  A write goes straight to the descriptor and polls only
// once the descriptor is full.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <functional>

bool read_full(int fd, void* bytes, std::size_t length);
bool write_full(int fd, const void* bytes, std::size_t length);

enum class FdMoved {
    All,
    Abandoned,
    Broken,
    Unsupported // splice_until only: the descriptor takes no spliced pages
};
// left (when not null) receives the bytes not moved.
FdMoved read_until(int fd, void* bytes, std::size_t length, int round_ms, const std::function<bool()>& abandoned,
                   std::size_t* left = nullptr);
// Writes the parts in their order, in as few writes as the descriptor takes
// them; parts is advanced past what was written.
FdMoved write_until(int fd, iovec* parts, int count, int round_ms, const std::function<bool()>& abandoned,
                    std::size_t* left = nullptr);

// As write_until for one part, but the pipe fd takes references to the
// caller's pages instead of a copy of their bytes (vmsplice): the bytes must
// stay unchanged until the pipe's reader has read them, or until the caller
// has drained the pipe itself.  Unsupported when the descriptor is not a pipe
// that takes them, before anything was moved.
FdMoved splice_until(int fd, const void* bytes, std::size_t length, int round_ms,
                     const std::function<bool()>& abandoned, std::size_t* left = nullptr);
// Reads and drops what a pipe holds, through a non-blocking read end, until
// it is empty.
void drain_pipe(int fd);
