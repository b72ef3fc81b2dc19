// Colour-plane extraction.
#include "QorIp/binarize/ExtractRGBElement.h"

#include <cstring>

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

namespace {
// Copies one colour channel of an image into a gray image, line by line. Rect picks the named
// method for a channel number, and all three end in Extract, which handles both interleaved and
// planar sources.
constexpr long kChannels = 3;
}

void CExtractRGBElementFromColor::Rect(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, long channel)
{
    switch (channel) {
    case kRed: ExtractRed(dst, src); break;
    case kGreen: ExtractGreen(dst, src); break;
    case kBlue: ExtractBlue(dst, src); break;
    default: break;
    }
}

void CExtractRGBElementFromColor::ExtractRed(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    Extract(dst, src, kRed);
}

void CExtractRGBElementFromColor::ExtractGreen(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    Extract(dst, src, kGreen);
}

void CExtractRGBElementFromColor::ExtractBlue(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    Extract(dst, src, kBlue);
}

void CExtractRGBElementFromColor::Extract(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, long channel)
{
    // Sizes are asserted rather than clipped, since the loops below take both extents from the
    // source alone.
    IpAssert(src->lHeight == dst->lHeight, "lSrcHeight == lDstHeight");
    IpAssert(src->lWidth == dst->lWidth, "lSrcWidth == lDstWidth");
    const long width = src->lWidth;
    const long srcStride = IpLineStride(*src);
    const long dstStride = IpLineStride(*dst);
    const bool planar = IpIsPlanar(src->ulRGBOrder);
    for (long y = 0; y < src->lHeight; ++y) {
        const unsigned char* s = src->lpImage + y * srcStride;
        unsigned char* d = dst->lpImage + y * dstStride;
        if (planar) {
            // The three plane lines of one row lie lSync bytes apart, so channel 2 starts 2 *
            // lSync bytes into the row.
            std::memcpy(d, s + channel * src->lSync, static_cast<std::size_t>(width));
        } else {
            // After this shift every third byte belongs to the channel: for channel 2, pixel 4 is
            // read from byte 14.
            s += channel;
            for (long x = 0; x < width; ++x)
                d[x] = s[kChannels * x];
        }
    }
}
