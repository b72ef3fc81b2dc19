// IsGrayImage and DetectColorMode.
#include "QorIp/classify/DetectGray.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/classify/DetectGrayCore.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/RecordCopy.h"

using namespace Qor::Ip;

namespace {

// Narrows a set of candidate modes to one by testing the image, and offers the gray test by
// itself. IsGrayImage runs GrayDecision, which answers at once for pixels of few bits and
// otherwise sets up a CDetectGray from the record and runs it. DetectColorMode keeps the remaining
// candidates in ulResultMode and loops: the colour test comes first, through a private
// IsColorImage sequence, then gray against binary through IsGrayImage. A completed test removes at
// least one candidate, so the loop ends after two tests at most.
constexpr unsigned long kKnownModes = COLORMODE_BINARY | COLORMODE_GRAY | COLORMODE_COLOR;
constexpr long kBinaryBits = 7;
constexpr long kColorBits = 24;

// Lines of gray bytes or of three-byte pixels side by side.
bool Readable(const tagQORIMAGEINFO* image)
{
    tagQORIMAGEINFO asRead = *image;
    asRead.ulRGBOrder = kOrderInterleaved;
    return IpCheckImage(&asRead);
}

bool OneMode(unsigned long mask)
{
    return mask == COLORMODE_BINARY || mask == COLORMODE_GRAY || mask == COLORMODE_COLOR;
}

} // namespace

namespace {

long GrayDecision(tagQORIMAGEINFO* image, tagDETECT_GRAY_INFO* info)
{
    if (info == nullptr || image == nullptr || image->lpImage == nullptr || info->ulSize < kDetectGrayInfoMinSize)
        return kDetectHrBadArg;
    // Depth and samples are record words: their product is taken exactly
    // (one beyond a long is far below or far above a binary pixel).
    long bits = 0;
    // 1 x 1 bit is binary and 1 x 8 is not. When the product overflows, differing signs mean it is
    // hugely negative and so below the limit.
    const bool binary =
        Qor::CheckedMul(image->lSpp, image->lBps, bits) ? bits <= kBinaryBits : (image->lSpp < 0) != (image->lBps < 0);
    if (binary) {
        // Answered before Readable is asked, and ulGrayBlockCount is left alone.
        info->bGrayImage = 0;
        return 0;
    }
    if (!Readable(image))
        return kDetectHrBadArg;
    const tagDETECT_GRAY_INFO rec = IpRecordCopy(*info, info->ulSize);
    std::unique_ptr<CDetectGray> detector(IpNewNoThrow<CDetectGray>());
    if (!detector)
        return kDetectHrNoMemory;
    detector->SetBinarizeThreshold(rec.ucBinarizeThreshold);
    detector->SetBlockThreshold(rec.lIntensity);
    detector->SetGrayThreshold(rec.ucGrayThreshold1);
    detector->SetGrayThreshold(rec.ucGrayThreshold2);
    detector->SetWhiteThreshold(rec.ucWhiteThreshold);
    // The size decides which later fields count: for a shorter record the region and side margin
    // setters are not called.
    if (info->ulSize >= kDetectGrayInfoRegionSize) {
        // Beyond any image either way; keeps the sum in range.
        auto bound = [](long v) { return std::min(std::max(v, -kIpMaxDimension), kIpMaxDimension); };
        detector->SetImageBorder(bound(rec.lTop), bound(rec.lTop) + bound(rec.lLength));
    }
    if (info->ulSize >= kDetectGrayInfoSize)
        detector->SetSideMargin(rec.lLeftMargin, rec.lRightMargin);
    const long rc = detector->Process(image);
    // When Process fails, both result fields keep what the caller had.
    if (rc == 0) {
        info->bGrayImage = detector->IsGrayImage();
        info->ulGrayBlockCount = detector->GetGrayBlockCount();
    }
    return rc;
}

} // namespace

long IsGrayImage(tagQORIMAGEINFO* image, tagDETECT_GRAY_INFO* info)
{
    return IpCallGuarded(kDetectHrNoMemory, false, [&] { return GrayDecision(image, info); });
}

long DetectColorMode(tagQORIMAGEINFO* image, tagDETECT_COLOR_MODE_INFO* info)
{
    if (info == nullptr || image == nullptr || info->ulSize < kDetectColorModeInfoSize)
        return kDetectHrBadArg;
    // Another bit would keep both tests from ever narrowing the mask.
    if ((info->ulCandidateModes & ~kKnownModes) != 0) {
        info->ulResultMode = 0;
        return kDetectHrBadArg;
    }
    info->ulResultMode = info->ulCandidateModes;
    for (;;) {
        const unsigned long mask = info->ulResultMode;
        // Reached only when the caller gave no candidates, as no test clears the last one.
        if (mask == 0)
            return kDetectHrBadArg;
        // A single candidate is returned without looking at the image.
        if (OneMode(mask))
            return 0;
        if (mask & COLORMODE_COLOR) {
            tagDETECT_COLOR_INFO* caller = info->pDetectColorInfo;
            long bits = 0;
            if (!Qor::CheckedMul(image->lSpp, image->lBps, bits) || bits != kColorBits || caller == nullptr)
                return kDetectHrBadArg;
            // The sequence runs on a copy, so the caller's command and handle stay as they were.
            std::unique_ptr<tagDETECT_COLOR_INFO> copy(IpNewNoThrow<tagDETECT_COLOR_INFO>());
            if (!copy)
                return kDetectHrNoMemory;
            *copy = IpRecordCopy(*caller, caller->ulSize);
            copy->ulCommand = DETECTCOLOR_CREATE;
            long rc = IsColorImage(image, copy.get());
            // No release is needed here: a failed create has stored no new detector.
            if (rc != 0) {
                info->ulResultMode = 0;
                return rc;
            }
            copy->ulCommand = DETECTCOLOR_PAGE;
            rc = IsColorImage(image, copy.get());
            copy->ulCommand = DETECTCOLOR_RELEASE;
            // Released before rc is looked at, so the detector is freed whether or not the page
            // command succeeded.
            IsColorImage(image, copy.get());
            if (rc != 0) {
                info->ulResultMode = 0;
                return rc;
            }
            // Only these two results go back; the reduced resolutions that init writes stay in the
            // copy.
            caller->bColorImage = copy->bColorImage;
            caller->ulColorCount = copy->ulColorCount;
            info->ulResultMode = copy->bColorImage != 0 ? COLORMODE_COLOR : mask & ~COLORMODE_COLOR;
            continue;
        }
        const unsigned long both = COLORMODE_BINARY | COLORMODE_GRAY;
        if ((info->ulCandidateModes & both) != both) {
            info->ulResultMode = 0;
            return kDetectHrBadArg;
        }
        if (info->pDetectGrayInfo == nullptr)
            return kDetectHrBadArg;
        const long rc = IsGrayImage(image, info->pDetectGrayInfo);
        if (rc != 0) {
            info->ulResultMode = 0;
            return rc;
        }
        // A gray image drops BINARY and keeps GRAY, any other the reverse; the next turn then
        // finds one mode and returns.
        info->ulResultMode = info->pDetectGrayInfo->bGrayImage != 0 ? mask & ~COLORMODE_BINARY : mask & ~COLORMODE_GRAY;
    }
}
