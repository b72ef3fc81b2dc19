// ColorSaturation.
#include "QorIp/color/ColorSaturation.h"

#include "QorIp/color/ColorSaturationCore.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectHandle.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

// The entry point lets only commands 0 to 4 through, so the default branch is the one-shot. It
// detects and paints with one set of settings; when no paper colour is found it returns 0 and
// leaves the image as it was.
long Command(tagQORIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info)
{
    auto* held = static_cast<CColorSaturation*>(info->pHandle);
    switch (info->ulCommand) {
    case COLORSAT_CREATE:
        // The corners and the edge threshold are taken from the record here and kept. Besides the
        // handle, later commands read only the paint mode and colour from theirs.
        return CreateDetectorHandle<CColorSaturation>(info->pHandle,
                                                      [&](CColorSaturation& det) { return det.Init(info); });
    case COLORSAT_DETECT: return held == nullptr ? kDetectBadData : held->DetectBackGround(image, info);
    case COLORSAT_PAINT: return held == nullptr ? kDetectBadData : held->PaintBackGround(image, info);
    case COLORSAT_RELEASE:
        delete held;
        // Cleared so that a second release deletes null and a later detect or paint is refused.
        info->pHandle = nullptr;
        return kDetectOk;
    default:
        return RunDetectorOnce<CColorSaturation>(held, [&](CColorSaturation& det) {
            long rc = det.Init(info);
            if (rc == kDetectOk)
                rc = det.DetectBackGround(image, info);
            if (rc == kDetectOk && det.detected())
                rc = det.PaintBackGround(image, info);
            return rc;
        });
    }
}

} // namespace

long ColorSaturation(tagQORIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info)
{
    if (info == nullptr || info->ulSize < kColorSaturationInfoSize)
        return kDetectBadData;
    if (info->ulCommand > COLORSAT_ONESHOT)
        return kDetectOk;
    return IpCallGuarded(kDetectNoMemory, false, [&] { return Command(image, info); });
}
