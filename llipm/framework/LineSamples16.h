// Samples of the first line of a 16-bit image, in pixel or line order,
// read and written byte-wise (the calibration lines need not suit 16-bit
// loads).  The caller has checked the image (llipm/ImageCheck.h).
#pragma once

#include <cstring>

#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// Where sample j of colour k of the first line lies.
inline unsigned char* LineSample16(const tagIMAGEINFO& info, long j, long k)
{
    constexpr long kBytes = 2;
    return info.ulRGBOrder == IMG_ORDER_LINE && info.lSpp > 1 ? info.lpImage + k * info.lSync + j * kBytes
                                                              : info.lpImage + (j * info.lSpp + k) * kBytes;
}

inline unsigned short GetLineSample16(const tagIMAGEINFO& info, long j, long k)
{
    unsigned short v;
    std::memcpy(&v, LineSample16(info, j, k), sizeof v);
    return v;
}

inline void SetLineSample16(const tagIMAGEINFO& info, long j, long k, unsigned short v)
{
    std::memcpy(LineSample16(info, j, k), &v, sizeof v);
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
