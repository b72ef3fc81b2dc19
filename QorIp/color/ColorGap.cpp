// ColorGapCorrect and ReleaseColorGapHandle.
#include "QorIp/color/ColorGap.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "QorIp/color/ColorGapCorrector.h"
#include "QorIp/color/ColorGapMap.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/RecordCopy.h"

using namespace Qor::Ip;

namespace {

bool IsColorPage(const tagQORIMAGEINFO* img, bool emptyOk)
{
    IpImageNeeds needs;
    needs.bps = 8;
    needs.spp = 3;
    needs.emptyOk = emptyOk;
    return IpCheckImage(img, needs) && img->ulRGBOrder == kOrderInterleaved;
}

// A caller's class map is used only without a parameter set; its classes
// index the judge table and must stay below 32.
bool CallerMapFits(const COLORGAPINFO& copy)
{
    if (copy.pGapParam != nullptr || copy.ulColorGapMapSize != kColorGapMapSize || copy.pColorGapMap == nullptr)
        return true;
    return std::all_of(copy.pColorGapMap, copy.pColorGapMap + kColorGapMapSize,
                       [](unsigned char c) { return c < kGapClassCount; });
}

// A band into a destination that can take the lines the call writes; with
// first, the corrector is new and takes the band's line 0 as its start (a
// refused first band leaves nothing behind, as its corrector is dropped).
long Band(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, COLORGAPINFO* info, CQorColorGap& gap, bool first)
{
    if (dst->lWidth != gap.width())
        return kDetectBadData;
    if (first)
        gap.FirstProcess(*src);
    const bool last = info->bLastBand != 0;
    const long n = src->lHeight - (first ? 1 : 0);
    if (gap.WritesFor(n) + (last ? gap.HeldAfter(n) : 0) > dst->lHeight)
        return kDetectBadData;
    long written = gap.Process(*dst, *src, first);
    if (last)
        written += gap.ProcessLast(*dst, written);
    dst->lHeight = written;
    return kDetectOk;
}

} // namespace

long ColorGapCorrect(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, COLORGAPINFO* info)
{
    return IpCallGuarded(kDetectNoMemory, false, [&]() -> long {
        if (dst == nullptr || src == nullptr || info == nullptr || info->ulSize < kColorGapInfoMinSize)
            return kDetectBadData;
        auto* held = static_cast<CQorColorGap*>(info->pHandle);
        // The last band of a page may bring no lines: only the held-back
        // ones come out.
        const bool flush = held != nullptr && info->bLastBand != 0 && src->lHeight == 0;
        if ((!flush && !IsColorPage(src, false)) || !IsColorPage(dst, true))
            return kDetectBadData;

        if (held != nullptr) {
            if (!flush && src->lWidth != held->width())
                return kDetectBadData;
            long rc = Band(dst, src, info, *held, false);
            if (rc == kDetectOk && info->bLastBand != 0) {
                delete held;
                info->pHandle = nullptr;
            }
            return rc;
        }

        COLORGAPINFO copy = IpRecordCopy(*info, info->ulSize);
        // A size that ends inside the parameter set's pointer leaves it out:
        // a pointer cut short is not one. The tables' pointers count only
        // with their sizes, which come after them.
        if (info->ulSize < offsetof(COLORGAPINFO, pGapParam) + sizeof copy.pGapParam)
            copy.pGapParam = nullptr;
        if (!CallerMapFits(copy))
            return kDetectBadData;
        std::unique_ptr<CQorColorGap> gap(IpNewNoThrow<CQorColorGap>());
        if (!gap || !gap->Initialize(*src, copy))
            return kDetectNoMemory;
        info->lDelayLines = kColorGapDelayLines;
        if (info->bLastBand != 0 && src->lHeight >= CQorColorGap::kRingLines)
            return gap->PageProcess(*dst, *src) ? kDetectOk : kDetectNoMemory;

        long rc = Band(dst, src, info, *gap, true);
        if (rc == kDetectOk && info->bLastBand == 0)
            info->pHandle = gap.release();
        return rc;
    });
}

void ReleaseColorGapHandle(COLORGAPINFO* info)
{
    if (info == nullptr || info->ulSize < kColorGapInfoMinSize)
        return;
    delete static_cast<CQorColorGap*>(info->pHandle);
    info->pHandle = nullptr;
}
