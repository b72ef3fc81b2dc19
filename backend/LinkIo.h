// Whole-buffer reads and writes on a link descriptor.  A link that breaks
// (end of file, or an error other than EINTR/EAGAIN) ends the process at
// once with exit code 2: the failure is met deep inside the device library,
// often on its scan thread, where nothing can be unwound, and the client
// sees its connection close.
#pragma once

#include <cstddef>

void link_send(int fd, const void* bytes, std::size_t length);
void link_recv(int fd, void* bytes, std::size_t length);

// Reads and discards `length` bytes.
void link_drain(int fd, std::size_t length);

// Ends the process with exit code 2 without running destructors (worker
// threads may still hold the objects they would destroy).
[[noreturn]] void link_broken(const char* what, int fd);
