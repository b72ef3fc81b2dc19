// Histogram and rectangle-copy entry points.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "QorIp/core/BitCopy.h"
#include "QorIp/filters/Histogram.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/QorIp.h"
#include "QorIp/core/RecordCopy.h"

using namespace Qor::Ip;

namespace {

constexpr long kByteSample = 8;
constexpr long kBinarySample = 1;
constexpr long kColorSamples = 3;

// Writes a clipped size back into the fields the caller's record covers.
void StoreClippedSize(tagCLIPVIEWINFO* info, std::size_t size, long width, long height)
{
    // A field is written only when it lies wholly inside the size the caller stated, so a shorter
    // record is not overrun.
    if (size >= offsetof(tagCLIPVIEWINFO, lWidth) + sizeof(long))
        info->lWidth = width;
    if (size >= offsetof(tagCLIPVIEWINFO, lHeight) + sizeof(long))
        info->lHeight = height;
}

// y counts image lines, while the copies below step by lSync through single plane lines. It is
// cast to an unsigned type, so callers reject negative corners first.
unsigned char* LineStart(const tagQORIMAGEINFO& r, long y)
{
    return r.lpImage + static_cast<std::size_t>(y) * static_cast<std::size_t>(IpLineStride(r));
}

} // namespace

unsigned long GetHistogram(tagQORIMAGEINFO* image, unsigned long* hist)
{
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded<unsigned long>(0, true, [&]() -> unsigned long {
        IpImageNeeds needs;
        needs.bps = kByteSample;
        if (!hist || !IpCheckImage(image, needs))
            IpRaise(IP_ERROR_BADPARAM);
        const tagQORIMAGEINFO& r = *image;
        // The counter adds to what the caller's array already holds, so an array that should
        // describe one image has to be zeroed beforehand.
        CHist counter(hist + kHistogramFirstBin);
        // Every sample counts, whichever channel or plane it belongs to.
        const long bytes = r.lWidth * IpBitsPerPixelOfLine(r.lBps, r.lSpp, r.ulRGBOrder) / 8;
        const long lines = r.lHeight * IpPlanes(r);
        // Lines without padding are counted as one run; otherwise each line is counted alone, so
        // that padding bytes stay out. With 100 sample bytes a line and lSync 104, the last 4
        // bytes of each line are skipped.
        if (r.lSync == bytes)
            counter.Add(r.lpImage, bytes * lines);
        else
            counter.Add(r.lpImage, bytes, lines, r.lSync);
        // The total is summed from the bins, because the counter's own total starts at 0 and would
        // miss counts left by earlier calls.
        unsigned long total = 0;
        for (long v = 0; v < kHistBins; ++v)
            total += hist[kHistogramFirstBin + static_cast<std::size_t>(v)];
        hist[kHistogramTotal] = total;
        return total;
    });
}

long ClipView(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagCLIPVIEWINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded<long>(0, false, [&]() -> long {
        if (!dst || !src || !info)
            return 0;
        if (!IpCheckImage(dst) || !IpCheckImage(src))
            return 0;
        // The copy converts nothing, so depth, samples and plane layout must agree.
        if (dst->lBps != src->lBps || dst->lSpp != src->lSpp || IpPlanes(*dst) != IpPlanes(*src))
            return 0;
        if (dst->lBps != kBinarySample && dst->lBps != kByteSample)
            return 0;
        const std::size_t size = info->ulSize;
        tagCLIPVIEWINFO c = IpRecordCopy(*info, size);
        // A negative corner on either side would address bytes before the
        // buffer.
        if (c.lDstX < 0 || c.lDstY < 0 || c.lSrcX < 0 || c.lSrcY < 0)
            return 0;
        if (src->lWidth < c.lDstX || src->lHeight < c.lDstY)
            return 0;
        // The rectangle shrinks to what both images can hold. With lWidth 100, a destination 80
        // wide from column 10 leaves 70 and a source 200 wide from column 150 leaves 50, so 50 is
        // copied. A corner beyond an edge makes the result negative.
        const long width = std::min({c.lWidth, dst->lWidth - c.lDstX, src->lWidth - c.lSrcX});
        const long height = std::min({c.lHeight, dst->lHeight - c.lDstY, src->lHeight - c.lSrcY});
        // The size is stored before the empty test, so a caller can get 1 together with a zero or
        // negative size, meaning that nothing was copied.
        StoreClippedSize(info, size, width, height);
        if (width <= 0 || height <= 0)
            return 1;
        // With one-bit samples a corner can fall inside a byte, so positions and width are passed
        // on in pixels and not turned into byte addresses.
        if (dst->lBps == kBinarySample) {
            BitStepCopy(LineStart(*dst, c.lDstY), c.lDstX, LineStart(*src, c.lSrcY), c.lSrcX, width, height, dst->lSync,
                        src->lSync);
            return 1;
        }
        // Bytes of a rectangle line in one (plane) line, and where it starts.
        const long samples = IpBitsPerPixelOfLine(kByteSample, dst->lSpp, dst->ulRGBOrder) / kByteSample;
        // Columns become bytes here: with three interleaved samples column 10 starts at byte 30
        // and 50 pixels take 150 bytes. Planar images repeat the copy for each plane line instead.
        MemStepCopy(LineStart(*dst, c.lDstY) + c.lDstX * samples, LineStart(*src, c.lSrcY) + c.lSrcX * samples,
                    width * samples, height * IpPlanes(*dst), dst->lSync, src->lSync);
        return 1;
    });
}

// Crops an image inside its own buffer. Success is 0 and refusal -1, unlike ClipView, and each
// refusal comes before the record or the image fields are stored.
long ClipViewOwnBuffer(tagQORIMAGEINFO* image, tagCLIPVIEWINFO* info)
{
    return IpCallGuarded<long>(-1, false, [&]() -> long {
        if (!image || !info)
            return -1;
        IpImageNeeds needs;
        needs.bps = kByteSample;
        if (!IpCheckImage(image, needs))
            return -1;
        tagQORIMAGEINFO& r = *image;
        // The move below uses lSrcX and width directly as byte counts, which fits only lines with
        // one byte per pixel.
        if (r.lSpp == kColorSamples && !IpIsPlanar(r.ulRGBOrder))
            return -1;
        const std::size_t size = info->ulSize;
        const tagCLIPVIEWINFO c = IpRecordCopy(*info, size);
        if (c.lDstX != 0 || c.lDstY != 0 || c.lSrcX < 0 || c.lSrcY < 0)
            return -1;
        const long width = std::min(c.lWidth, r.lWidth - c.lSrcX);
        const long height = std::min(c.lHeight, r.lHeight - c.lSrcY);
        if (width <= 0 || height <= 0)
            return -1;
        // Planar images pack each plane line on its own.
        const long sync = IpPaddedSync(width, IpBitsPerPixelOfLine(r.lBps, r.lSpp, r.ulRGBOrder));
        // A new line step larger than the old one would write over lines that have not been moved
        // yet.
        if (sync > r.lSync)
            return -1;
        StoreClippedSize(info, size, width, height);
        // Every line moves towards the front, never past a line still to move.
        MemStepCopy(r.lpImage, LineStart(r, c.lSrcY) + c.lSrcX, width, height * IpPlanes(r), sync, r.lSync);
        // The fields change only after the move, which still needs the old lSync to find its
        // source lines.
        r.lWidth = width;
        r.lSync = sync;
        r.lHeight = height;
        return 0;
    });
}
