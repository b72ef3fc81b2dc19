/*
 * Inverts one-sample images in place by complementing their bytes line by line. The four
 * processing entry points all run the same Inverse, and no state is kept between calls, so bands
 * may come in any order and setInfo is not needed first.
 */
#include "llipm/filters/Inverse.h"

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

CInverse::CInverse() = default;
CInverse::~CInverse() = default;

const char* CInverse::getName() const { return "Inverse"; }

RTN CInverse::setInfo(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CInverse::setInfoFirst(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CInverse::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CInverse::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

void CInverse::Reverse(unsigned char* dst, unsigned char* src, long count)
{
    // For 8-bit gray the complement equals 255 minus the level, so 10 becomes 245. Sixteen-bit
    // samples need no byte-order handling, since each bit flips where it stands.
    for (long i = 0; i < count; ++i)
        dst[i] = static_cast<unsigned char>(~src[i]);
}

RTN CInverse::Inverse(CImg& image)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull())
        return RTN_OK;
    if (info.lSpp != 1)
        return RTN_PAR;
    if (CheckImage(
            image,
            {{1, 1, IMG_ORDER_PIXEL}, {4, 1, IMG_ORDER_PIXEL}, {8, 1, IMG_ORDER_PIXEL}, {16, 1, IMG_ORDER_PIXEL}}) !=
        RTN_OK)
        return RTN_PAR;
    // Rounds up to whole bytes: 17 pixels of 1 bit take 3, and 5 pixels of 4 bits take 3.
    const long bytes = (info.lBps * info.lWidth + 7) / 8;
    for (long y = 0; y < info.lHeight; ++y) {
        unsigned char* line = info.lpImage + y * info.lSync;
        Reverse(line, line, bytes);
    }
    return RTN_OK;
}

RTN CInverse::IP(CImg& image) { return Inverse(image); }

RTN CInverse::IPFirst(CImg& image) { return Inverse(image); }

RTN CInverse::IPMiddle(CImg& image) { return Inverse(image); }

RTN CInverse::IPLast(CImg& image) { return Inverse(image); }

} // namespace LLiPm
} // namespace Qor
