// Whether the forms of the bit counts built for the processor's population
// count instruction may run.
#pragma once

namespace Qor {
namespace Ip {

// The processor has POPCNT and the plain forms are not forced.
bool IpPopcntAvailable() noexcept;

} // namespace Ip
} // namespace Qor
