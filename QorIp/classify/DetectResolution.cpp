// DetectResolution.
#include "QorIp/classify/DetectResolution.h"

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectHandle.h"
#include "QorIp/classify/DetectResolutionCore.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

// Runs a resolution detector by command, over several calls or in one. The record's handle carries
// the detector from create through process and result until release deletes it and clears the
// handle, so a second release does nothing. Process and result without a handle give
// kDetectBadData, while an unknown command returns kDetectOk. One-shot runs Init, Process and
// GetResult in that order and stops at the first failure.
long Command(tagQORIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info)
{
    auto* held = static_cast<CDetectResolution*>(info->pHandle);
    switch (info->ulCommand) {
    case DETECTRES_CREATE:
        return CreateDetectorHandle<CDetectResolution>(info->pHandle,
                                                       [&](CDetectResolution& det) { return det.Init(info); });
    case DETECTRES_PROCESS: return held == nullptr ? kDetectBadData : held->Process(image);
    case DETECTRES_RESULT: return held == nullptr ? kDetectBadData : held->GetResult(info);
    case DETECTRES_RELEASE:
        delete held;
        info->pHandle = nullptr;
        return kDetectOk;
    case DETECTRES_ONESHOT:
        return RunDetectorOnce<CDetectResolution>(held, [&](CDetectResolution& det) {
            long rc = det.Init(info);
            if (rc == kDetectOk)
                rc = det.Process(image);
            if (rc == kDetectOk)
                rc = det.GetResult(info);
            return rc;
        });
    default: return kDetectOk;
    }
}

} // namespace

long DetectResolution(tagQORIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info)
{
    // A record too short is turned away before its command or handle is read.
    if (info == nullptr || info->ulSize < kDetectResolutionInfoMinSize)
        return kDetectBadData;
    return IpCallGuarded(kDetectNoMemory, false, [&] { return Command(image, info); });
}
