// Whole-buffer reads and writes on a link descriptor.  Each transfer returns
// true when it moved every byte, false when the link broke (end of file, or
// an error other than EINTR/EAGAIN): the caller treats the link as dead from
// then on.  The process does not end there: the break is often met on the
// device library's scan thread while pages read whole still wait for the
// client, and they are handed out first.  The request loop ends the backend
// (exit code 2) once the client has been told of the fault.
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

// Logs that the link broke at `what` on fd.
void link_broken(const char* what, int fd);
