// Runs the body of an interface operation or a C entry point so that no
// exception leaves it: an allocation failure is logged and answered with
// nomem, any other exception with failure.
#pragma once

#include <new>

#include "Log.h"

template <typename Call> long vs_guarded(const char* name, long nomem, long failure, Call call) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        WriteErrorLog("%s out of memory", name);
        return nomem;
    } catch (...) {
        WriteErrorLog("%s failed", name);
    }
    return failure;
}
