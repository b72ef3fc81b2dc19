// DetectResolution.
#include "QorIp/DetectResolution.h"

#include <memory>

#include "QorIp/DetectCodes.h"
#include "QorIp/DetectResolutionCore.h"
#include "QorIp/IpError.h"

using namespace Qor::Ip;

namespace {

// Runs the resolution detector behind a single entry point: ulCommand selects the step and pHandle
// carries the detector object from call to call. Create stores the handle, process and result need
// it, and release deletes it. One-shot does the whole sequence on a temporary object and leaves no
// handle behind.
long Command(tagQORIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info)
{
    auto* held = static_cast<CDetectResolution*>(info->pHandle);
    switch (info->ulCommand) {
    case DETECTRES_CREATE: {
        if (held != nullptr)
            return kDetectBadData;
        std::unique_ptr<CDetectResolution> det(IpNewNoThrow<CDetectResolution>());
        if (!det)
            return kDetectNoMemory;
        const long rc = det->Init(info);
        // Only a detector that initialised well is handed to the caller; otherwise det deletes it
        // on return.
        if (rc == kDetectOk)
            info->pHandle = det.release();
        return rc;
    }
    case DETECTRES_PROCESS:
        return held == nullptr ? kDetectBadData : held->Process(image);
    case DETECTRES_RESULT:
        return held == nullptr ? kDetectBadData : held->GetResult(info);
    case DETECTRES_RELEASE:
        // Deleting null does nothing, so a release without a handle also succeeds.
        delete held;
        info->pHandle = nullptr;
        return kDetectOk;
    case DETECTRES_ONESHOT: {
        if (held != nullptr)
            return kDetectBadData;
        std::unique_ptr<CDetectResolution> det(IpNewNoThrow<CDetectResolution>());
        if (!det)
            return kDetectNoMemory;
        long rc = det->Init(info);
        if (rc == kDetectOk)
            rc = det->Process(image);
        if (rc == kDetectOk)
            rc = det->GetResult(info);
        return rc;
    }
    default:
        return kDetectOk;
    }
}

}  // namespace

long DetectResolution(tagQORIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info)
{
    // The size is checked before the other fields of info are read.
    if (info == nullptr || info->ulSize < kDetectResolutionInfoMinSize)
        return kDetectBadData;
    return IpCallGuarded(kDetectNoMemory, false, [&] { return Command(image, info); });
}
