// Whole-buffer reads and writes on a link descriptor.  A link that breaks
// (end of file, or an error other than EINTR/EAGAIN) ends the process at
// once with exit code 2: the failure is met deep inside the device library,
// often on its scan thread, where nothing can be unwound, and the client
// sees its connection close.
//
// Each transfer returns true when it moved every byte.  False is seen only
// in a test build whose test has installed a link-end handler: then a
// broken link calls the handler and the transfer fails, so that one process
// can run link after link (a fuzz target); the caller treats the link as
// dead from then on.
#pragma once

#include <cstddef>

[[nodiscard]] bool link_send(int fd, const void* bytes, std::size_t length);
[[nodiscard]] bool link_recv(int fd, void* bytes, std::size_t length);

// Receives the rest of a reply that has begun: a bridge that sends nothing
// for longer than the stall limit breaks the link.
[[nodiscard]] bool link_recv_rest(int fd, void* bytes, std::size_t length);
// The stall limit in milliseconds (tests shorten it).
constexpr int kLinkStallMs = 10000;
void set_link_stall_limit(int ms);

// Ends the process with exit code 2 without running destructors (worker
// threads may still hold the objects they would destroy).  Returns only
// where a link-end handler is installed, after calling it.
void link_broken(const char* what, int fd);

#ifdef QOR_TEST_SEAM
// What a broken link does instead of ending the process; nullptr restores
// the exit.  The handler runs on whichever thread met the broken link and
// must return (no exception may cross the device library).
using LinkEndHandler = void (*)(const char* what, int fd);
void SetLinkEndForTest(LinkEndHandler handler);
#endif
