// Whole-buffer reads and writes on a link descriptor.  A link that breaks
// (end of file, or an error other than EINTR/EAGAIN) ends the process at
// once with exit code 2: the failure is met deep inside the device library,
// often on its scan thread, where nothing can be unwound, and the client
// sees its connection close.
#pragma once

#include <cstddef>

void link_send(int fd, const void* bytes, std::size_t length);
void link_recv(int fd, void* bytes, std::size_t length);

// Receives the rest of a reply that has begun: a bridge that sends nothing
// for longer than the stall limit breaks the link.
void link_recv_rest(int fd, void* bytes, std::size_t length);
// The stall limit in milliseconds (tests shorten it).
constexpr int kLinkStallMs = 10000;
void set_link_stall_limit(int ms);

// Ends the process with exit code 2 without running destructors (worker
// threads may still hold the objects they would destroy).
[[noreturn]] void link_broken(const char* what, int fd);
