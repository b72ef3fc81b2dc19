// Whole transfers on a pipe descriptor: retried after EINTR and EAGAIN;
// false at end of file or on another failure.
#pragma once

#include <cstddef>

namespace scanemu {

bool ReadAll(int fd, void* p, std::size_t n);
bool WriteAll(int fd, const void* p, std::size_t n);

} // namespace scanemu
