// The handle commands that the page detectors share: create a detector into
// the caller's handle, or run one for a single call.
#pragma once

#include <memory>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

// A new T set up by init(T&) into an empty handle: 13 over a handle, 8
// without memory, else init's code (the handle is written only on 0).
template <class T, class Init> long CreateDetectorHandle(void*& handle, Init init)
{
    if (handle != nullptr)
        return kDetectBadData;
    std::unique_ptr<T> det(IpNewNoThrow<T>());
    if (!det)
        return kDetectNoMemory;
    const long rc = init(*det);
    if (rc == kDetectOk)
        handle = det.release();
    return rc;
}

// A T for this call alone, run by run(T&): 13 over a handle, 8 without
// memory, else run's code.
template <class T, class Run> long RunDetectorOnce(const void* handle, Run run)
{
    if (handle != nullptr)
        return kDetectBadData;
    std::unique_ptr<T> det(IpNewNoThrow<T>());
    if (!det)
        return kDetectNoMemory;
    return run(*det);
}

} // namespace Ip
} // namespace Qor
