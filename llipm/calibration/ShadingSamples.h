// How the shading routines reach the 16-bit samples of a reference image.
#pragma once

#include <cstdint>

#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// 16-bit samples are read in place: the buffer and every row must suit
// them (true for an image without buffer).
inline bool SuitsSamples16(const CImg& image)
{
    const tagIMAGEINFO* info = image;
    return image.isNull() || (reinterpret_cast<std::uintptr_t>(info->lpImage) % alignof(unsigned short) == 0 &&
                              info->lSync % static_cast<long>(sizeof(unsigned short)) == 0);
}

// The 16-bit samples the buffer holds (0 without buffer).
inline long CountSamples16(const CImg& image)
{
    const tagIMAGEINFO* info = image;
    return image.isNull() ? 0 : static_cast<long>(info->tImageSize / sizeof(unsigned short));
}

// Row row of the image (a line, or a plane line in line order).
inline unsigned short* Row16(CImg& image, long row)
{
    tagIMAGEINFO* info = image;
    return reinterpret_cast<unsigned short*>(info->lpImage + row * info->lSync);
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
