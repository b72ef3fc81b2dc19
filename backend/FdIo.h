// Whole-buffer reads and writes on a descriptor: EINTR is retried and
// EAGAIN waits in poll, so blocking and non-blocking descriptors behave
// alike.  False at end of file or on any other error.
#pragma once

#include <cstddef>

bool read_full(int fd, void* bytes, std::size_t length);
bool write_full(int fd, const void* bytes, std::size_t length);
