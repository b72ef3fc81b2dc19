// One-bit mask helpers of colour saturation: one bit per pixel, first pixel
// in the top bit, (width + 7) / 8 bytes per line.
#pragma once

#include "QorRecords.h"

namespace COLOR_SATURATION_FUNC {

// Clears every set bit without a set neighbour to its left or right, then
// every one without a set neighbour above or below; the first and last byte
// of each line and the first and last line are kept.  1, or 0 for a null
// mask or no memory.
int EraseIsolatedPoint(unsigned char* mask, long bytesPerLine, long lines);
// Sets both pixels of every vertical and horizontal neighbour pair whose
// summed sample difference exceeds threshold: 0, or 13 for a null argument.
long GetEdgeImage(unsigned char* mask, const tagQORIMAGEINFO* image, unsigned int threshold);
// The edges in a new zeroed mask (free it with Qor::Ip::IpFreeBytes), or null.
unsigned char* GetEdgeImage(const tagQORIMAGEINFO* image, unsigned int threshold);

} // namespace COLOR_SATURATION_FUNC
