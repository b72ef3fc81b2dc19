// A private network for the relay and its client: a new user and network
// namespace (no privileges needed) whose loopback interface is brought
// up, so the standard SANE port can be used without colliding with
// anything else on the machine.
#pragma once

#include <string>

namespace relay {

// Enters the namespaces; only while the process has a single thread.
// False with a reason when the system refuses them.
bool EnterPrivateNetwork(std::string* why);

// Whether a TCP port on an address can be bound right now.
bool PortIsFree(const std::string& address, int port);

} // namespace relay
