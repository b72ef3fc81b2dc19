// Failures inside the algorithm library and their road to the entry points.
// Inside, a failing step throws its int code (IpRaise); each C entry point
// runs its body through IpCallGuarded, so no exception ever leaves it.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

// Throws code as the int that the entry points' guards catch.
[[noreturn]] void IpRaise(int code);

// A running count the caller hands back between bands (lines done) after
// `more` lines; a count they cannot be added to is refused
// (IP_ERROR_BADPARAM), so take it before a line is written.
long IpCountAfter(long count, long more);

// The code an escaped exception stands for: its own int, IP_ERROR_NOMEMORY
// for everything else (allocation failures of std containers and new).
int IpCodeOfCurrentException() noexcept;

// Runs body() and returns its result.  When it throws, returns failResult
// instead and, with storeCode, stores the failure's code in the last error.
template <class R, class F> R IpCallGuarded(R failResult, bool storeCode, F&& body) noexcept
{
    try {
        return std::forward<F>(body)();
    } catch (...) {
        int code = IpCodeOfCurrentException();
        if (storeCode)
            IpSetLastError(code);
        return failResult;
    }
}

// The library's own invariants: writes "Assertion failed: <text>" to the
// standard error and aborts when cond is false.  Never for caller input.
void IpAssertFailed(const char* text) noexcept __attribute__((noreturn));
inline void IpAssert(bool cond, const char* text) noexcept
{
    if (!cond)
        IpAssertFailed(text);
}

} // namespace Ip
} // namespace Qor
