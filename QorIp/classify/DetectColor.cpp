// IsColorImage and ReviseColorGap.
#include "QorIp/classify/DetectColor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "QorIp/classify/ColorThresholds.h"
#include "QorIp/classify/DetectColorCore.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/filters/ResCon.h"

using namespace Qor::Ip;

namespace {

// Checks the caller's record and image, then passes each command to a CDetectColor object whose
// address the record keeps in pHandle between calls. A sequence is create, the bands, a last
// command that brings the decision, and release; the page command replaces the band and last
// commands with one call. Guarded wraps the detector's work and turns what it throws into a return
// code. ReviseColorGap stands apart: it corrects one page with a local reducer and keeps no state.
bool AcceptedSize(unsigned long size)
{
    return size == kDetectColorInfoV1Size || size == kDetectColorInfoV2Size || size == kDetectColorInfoSize;
}

// A page or band read as 8-bit samples, three to a pixel, side by side.
bool Readable(const tagQORIMAGEINFO* image)
{
    if (image == nullptr)
        return false;
    // A copy is checked, so the caller's own sample order stays as it was.
    tagQORIMAGEINFO asRead = *image;
    asRead.ulRGBOrder = kOrderInterleaved;
    IpImageNeeds needs;
    needs.bps = 8;
    needs.spp = 3;
    return IpCheckImage(&asRead, needs);
}

// Runs op; any failure deletes the detector and clears the handle.
template <class Op> long Guarded(tagDETECT_COLOR_INFO* info, CDetectColor* detector, Op op)
{
    try {
        op();
        return 0;
    } catch (int code) {
        // The detector throws its codes as int; a value of another type, such as long, would land
        // in the handler below and be reported as -2.
        delete detector;
        info->pHandle = nullptr;
        return code;
    } catch (...) {
        delete detector;
        info->pHandle = nullptr;
        return kDetectColorNoMemory;
    }
}

} // namespace

long IsColorImage(tagQORIMAGEINFO* image, tagDETECT_COLOR_INFO* info)
{
    if (info == nullptr)
        return kDetectColorNullRecord;
    if (!AcceptedSize(info->ulSize) || info->ulCommand > DETECTCOLOR_PAGE)
        return kDetectColorBadArgument;
    auto* held = static_cast<CDetectColor*>(info->pHandle);
    switch (info->ulCommand) {
    case DETECTCOLOR_CREATE: {
        // A detector the record still holds is overwritten: its owner may
        // hold it in another record too.
        CDetectColor* detector = IpNewNoThrow<CDetectColor>();
        if (detector == nullptr)
            return kDetectColorNoMemory;
        long rc = Guarded(info, detector, [&] { detector->init(info); });
        // Stored only after init succeeds, as Guarded has already deleted the detector otherwise.
        if (rc == 0)
            info->pHandle = detector;
        return rc;
    }
    case DETECTCOLOR_FIRST:
    case DETECTCOLOR_NEXT:
        if (held == nullptr || !Readable(image))
            return kDetectColorBadArgument;
        return Guarded(info, held, [&] { held->image(image); });
    case DETECTCOLOR_LAST:
        // Unlike the band and page commands, this one lets a null image through; end then passes
        // it to the reducer as a null band.
        if (held == nullptr || (image != nullptr && !Readable(image)))
            return kDetectColorBadArgument;
        return Guarded(info, held, [&] { held->end(image, info); });
    case DETECTCOLOR_RELEASE:
        // Deleting a null handle does nothing, so a second release of the same record also returns
        // 0.
        delete held;
        info->pHandle = nullptr;
        return 0;
    default:
        if (held == nullptr || !Readable(image))
            return kDetectColorBadArgument;
        return Guarded(info, held, [&] { held->pageimage(image, info); });
    }
}

long ReviseColorGap(tagQORIMAGEINFO* image)
{
    if (image == nullptr)
        return kDetectColorNullRecord;
    if (!Readable(image))
        return kDetectColorBadArgument;
    try {
        std::unique_ptr<CQorResCon2> con(IpNewNoThrow<CQorResCon2>());
        if (!con)
            return kDetectColorNoMemory;
        // The target resolution equals the page's own, so no reduction is asked for.
        con->init(image->lWidth, image->lHeight, image->lXResolution, image->lYResolution, image->lXResolution,
                  image->lYResolution);
        con->option_init(DefaultColorThresholds(), 0, 0, 0);
        con->image(image);
        // The last lines of the page never leave the fringe window: only the
        // lines that came out are written back.
        const long lines = std::min(con->lines(), image->lHeight);
        tagQORIMAGEINFO result{};
        IpVector<unsigned char> buffer;
        con->getResultImage(result, buffer);
        // The two images may pad their lines differently; the smaller stride keeps the copy inside
        // both.
        const std::size_t bytes = static_cast<std::size_t>(std::min(image->lSync, result.lSync));
        for (long y = 0; y < lines; ++y)
            std::memcpy(image->lpImage + y * image->lSync, buffer.data() + y * result.lSync, bytes);
        return 0;
    } catch (int code) {
        return code;
    } catch (...) {
        return kDetectColorNoMemory;
    }
}
