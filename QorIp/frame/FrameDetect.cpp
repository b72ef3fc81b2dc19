/*
 * Finds the frame on an 8-bit gray page by shrinking it to block means, binarising those,
 * filtering the result and scaling the found rectangle back to page pixels. DetectWaku resets the
 * last error and runs DetectWakuBody under a guard; the body checks the record and image before it
 * calls Reduct and Binalise in turn. The block size follows from the horizontal resolution and
 * ties the steps together, since the rectangle is measured in blocks until the end. Failures are
 * raised as codes, while a page without a frame gives null and a zeroed result.
 */
#include "QorIp/frame/FrameDetect.h"

#include <algorithm>
#include <cstddef>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

struct BlockSize {
    long dpi;
    long block;
};
// A block covers about 0.16 inch at each listed resolution, such as 48 / 300. An image with
// resolution 0 is treated like one of 300 dpi.
constexpr BlockSize kBlockSizes[] = {
    {0, 48}, {75, 12}, {100, 16}, {150, 24}, {200, 32}, {240, 40}, {300, 48}, {400, 64}, {600, 96}, {1200, 192},
};

// The level when a record asks for none (or one out of range).
long LevelOf(const tagDETWAKUINFO& info)
{
    // lThreshold is read only when the caller's ulSize says the record is long enough to hold it;
    // a shorter record gets the default.
    long level = 0;
    if (info.ulSize >= kDetWakuInfoSize)
        level = info.lThreshold;
    return level >= 1 && level <= 255 ? level : kDetWakuDefaultThreshold;
}

void ClearResult(tagDETWAKUINFO& info)
{
    info.rcResult = Qor::tagRECT{0, 0, 0, 0};
    info.lReserved[0] = 0;
    info.lReserved[1] = 0;
}

} // namespace

long ReductionSize(long resolution)
{
    // Only exact matches count: 150 gives 24, but 160 gives 0, which DetectWakuBody turns into an
    // error.
    for (const BlockSize& b : kBlockSizes)
        if (b.dpi == resolution)
            return b.block;
    return 0;
}

std::unique_ptr<CImageInfo> Reduct(const tagQORIMAGEINFO& gray, long block)
{
    // Rounded up so that a partial block at the edge gets a pixel: 100 columns in blocks of 48
    // make 3, the last one 4 columns wide.
    const long w = (gray.lWidth + block - 1) / block;
    const long h = (gray.lHeight + block - 1) / block;
    std::unique_ptr<CImageInfo> small = IpMakeUnique<CImageInfo>(w, h, 8L, 1L, kOrderInterleaved);
    const tagQORIMAGEINFO& s = *small->Info();
    if (s.lpImage == nullptr)
        IpRaise(IP_ERROR_NOMEMORY);
    // The largest block, 192 x 192 pixels of 255, sums to 9400320, which fits even a 32-bit
    // unsigned long.
    IpVector<unsigned long> sums(static_cast<std::size_t>(w));
    for (long by = 0; by < h; ++by) {
        std::fill(sums.begin(), sums.end(), 0UL);
        const long y0 = by * block;
        const long y1 = std::min(gray.lHeight, y0 + block);
        for (long y = y0; y < y1; ++y) {
            const unsigned char* line = gray.lpImage + static_cast<std::ptrdiff_t>(y) * gray.lSync;
            for (long x = 0; x < gray.lWidth; ++x)
                sums[static_cast<std::size_t>(x / block)] += line[x];
        }
        unsigned char* out = s.lpImage + static_cast<std::ptrdiff_t>(by) * s.lSync;
        for (long bx = 0; bx < w; ++bx) {
            const long x0 = bx * block;
            // Edge blocks are divided by the pixels they really hold, so they do not come out
            // darker than the page.
            const unsigned long n = static_cast<unsigned long>((std::min(gray.lWidth, x0 + block) - x0) * (y1 - y0));
            out[bx] = static_cast<unsigned char>((sums[static_cast<std::size_t>(bx)] + n / 2) / n);
        }
    }
    return small;
}

long BinaliseLevel(const tagQORIMAGEINFO& image, long requested)
{
    constexpr long kGrayLevel = kDetWakuDefaultThreshold;
    constexpr long kColourLevel = 75;
    if (requested >= 1 && requested <= 255)
        return requested;
    return image.lSpp == 3 ? kColourLevel : kGrayLevel;
}

std::unique_ptr<CImageInfoDetect> Binalise(const tagQORIMAGEINFO& image, long level, unsigned long colourMethod)
{
    std::unique_ptr<CImageInfoDetect> binary = IpMakeUnique<CImageInfoDetect>(image.lWidth, image.lHeight);
    if (binary->Info()->lpImage == nullptr)
        IpRaise(IP_ERROR_NOMEMORY);
    tagBINFUNCINFO bin{};
    bin.ulSize = kBinFuncInfoHandleSize;
    bin.ulMethod = image.lSpp == 3 ? colourMethod : BINALIZE_SLICE;
    bin.lSlice = level;
    bin.lCurrentSlice = level;
    // Works on a copy of the record so the caller's position stays as it was; the pixels are
    // shared, not copied.
    tagQORIMAGEINFO src = image;
    src.lXpos = 0;
    src.lYpos = 0;
    const long result = BinalizeRectEx(binary->Info(), &src, &bin);
    // The code is read before the handle is released, so the release cannot replace it, and the
    // handle is released before a failure is raised.
    const int code = IpGetLastError();
    ReleaseBinalizeHandle(&bin);
    if (result != 0)
        IpRaise(code != IP_ERROR_NONE ? code : -1);
    return binary;
}

namespace {

Qor::tagRECT* DetectWakuBody(tagQORIMAGEINFO* image, tagDETWAKUINFO* info)
{
    if (image == nullptr || info == nullptr || info->ulSize < kDetWakuInfoMinSize)
        IpRaise(IP_ERROR_BADPARAM);
    if (image->lBps != 8 || image->lSpp != 1)
        IpRaise(DETWAKU_ERROR_FORMAT);
    IpImageNeeds needs;
    needs.bps = 8;
    needs.spp = 1;
    if (!IpCheckImage(image, needs))
        IpRaise(IP_ERROR_BADPARAM);
    const long block = ReductionSize(image->lXResolution);
    if (block == 0)
        IpRaise(DETWAKU_ERROR_RESOLUTION);

    const std::unique_ptr<CImageInfo> small = Reduct(*image, block);
    const std::unique_ptr<CImageInfoDetect> binary = Binalise(*small->Info(), LevelOf(*info));
    binary->Filter();
    const Qor::tagRECT r = binary->GetRect();
    // Cleared only after detection succeeded, so an error raised earlier leaves the record's
    // previous result in place.
    ClearResult(*info);
    if (r.right <= 0 || r.bottom <= 0)
        return nullptr;
    // The run's last block only partly belongs to the frame: one block fewer,
    // and never past the image.
    const long x = std::min(image->lWidth, std::max(0L, block * r.left + block / 2));
    // The start moves half a block inward: with blocks of 48, a top of 2 gives 96 + 24 = 120.
    const long y = std::min(image->lHeight, std::max(0L, block * r.top + block / 2));
    // Here right and bottom are used as extents in blocks, so 10 blocks of 48 give 432 pixels, or
    // 380 if only that many remain. A single block gives 0.
    const long cx = std::max(0L, std::min(image->lWidth - x, block * (r.right - 1L)));
    const long cy = std::max(0L, std::min(image->lHeight - y, block * (r.bottom - 1L)));
    // The result holds x, y, width and height, not the right and bottom edges. The returned
    // pointer lies inside the caller's record and lives only as long as it does.
    info->rcResult = Qor::tagRECT{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(cx),
                                  static_cast<int32_t>(cy)};
    return &info->rcResult;
}

} // namespace

} // namespace Ip
} // namespace Qor

Qor::tagRECT* DetectWaku(tagQORIMAGEINFO* image, tagDETWAKUINFO* info)
{
    // Null is returned for a page without a frame as well as being the guard's failure value, so
    // the last error must start clean to tell them apart.
    IpSetLastError(IP_ERROR_NONE);
    return Qor::Ip::IpCallGuarded<Qor::tagRECT*>(nullptr, true, [&] { return Qor::Ip::DetectWakuBody(image, info); });
}
