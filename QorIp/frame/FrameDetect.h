// Steps of frame detection shared with width and outline detection: the
// block size of a resolution, the block means and the binarisation of a
// gray image into a detection image.
#pragma once

#include <memory>

#include "QorIp/core/ImageInfo.h"
#include "QorIp/frame/ImageInfoDetect.h"

namespace Qor {
namespace Ip {

// Pixels per block side of a resolution in dpi; 0 for a resolution
// without a block size.
long ReductionSize(long resolution);
// The ceil(width / block) x ceil(height / block) gray image of rounded block
// means (edge blocks cover the pixels that exist).  Throws
// IP_ERROR_NOMEMORY.
std::unique_ptr<CImageInfo> Reduct(const tagQORIMAGEINFO& gray, long block);
// 1 where a pixel of an 8-bit gray image is below level, or where all
// three samples of an 8-bit colour pixel are (colourMethod
// BINALIZE_TO_MONOCHROME: where their weighted sum is).  Throws the
// binarisation's code (IP_ERROR_NOMEMORY for the image itself).
// The level of a page's binarisation: requested when 1 to 255, else 90 for
// gray and 75 for colour.
long BinaliseLevel(const tagQORIMAGEINFO& image, long requested);
std::unique_ptr<CImageInfoDetect> Binalise(const tagQORIMAGEINFO& image, long level,
                                           unsigned long colourMethod = BINALIZE_VANTIS);

} // namespace Ip
} // namespace Qor
