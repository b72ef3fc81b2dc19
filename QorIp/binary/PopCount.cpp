/*
 * Asks the processor for POPCNT once, keeps the answer, and combines it with
 * IsSSE2FeatureAvailable at each call.
 */
#include "QorIp/binary/PopCount.h"

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

bool IpPopcntAvailable() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
#else
    static const bool popcnt = false;
#endif
    return popcnt && IsSSE2FeatureAvailable();
}

} // namespace Ip
} // namespace Qor
