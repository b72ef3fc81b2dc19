// The last-error value and the failure helpers of the algorithm library.
#include "QorIp/core/IpError.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "QorIp/core/CheckedMath.h"

namespace {

// One process-wide value; a caller reads it on its own thread right after
// its call, so no ordering with other memory is needed.
std::atomic<int> g_last_error{IP_ERROR_NONE};

} // namespace

QOR_EXPORT int IpGetLastError() { return g_last_error.load(std::memory_order_relaxed); }

QOR_EXPORT int IpSetLastError(int code)
{
    g_last_error.store(code, std::memory_order_relaxed);
    return code;
}

namespace Qor {
namespace Ip {

void IpRaise(int code) { throw code; }

long IpCountAfter(long count, long more)
{
    long after = 0;
    if (!Qor::CheckedAdd(count, more, after))
        IpRaise(IP_ERROR_BADPARAM);
    return after;
}

int IpCodeOfCurrentException() noexcept
{
    try {
        throw;
    } catch (int code) {
        return code;
    } catch (...) {
        return IP_ERROR_NOMEMORY;
    }
}

void IpAssertFailed(const char* text) noexcept
{
    std::fprintf(stderr, "Assertion failed: %s\n", text);
    std::abort();
}

} // namespace Ip
} // namespace Qor
