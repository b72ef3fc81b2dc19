// CBFuncAdaptRegion (method 8): binarises an 8-bit band in one call with a
// slice that varies over the band.  The band is cut into 8 x 8 blocks on a
// 4-pixel grid, each classified (flat, moderate, textured with or without
// contrast, strong edge); the classes are cleaned by a run-length filter
// and neighbourhood rules; a per-block slice map is built (edge blocks take
// their own mid-range, flat ones the flat slice, textured ones the smoothed
// band's); the unsmoothed pixels are put back where detail matters, and
// every pixel is compared with a slice interpolated between block rows and
// columns.  The source is read as 8-bit gray whatever its record says.  A
// band under 8 pixels or 8 lines is thresholded at 128 (black at or below).
// The band is one unit: the line count stays; the method keeps nothing
// between bands.
#pragma once

#include "QorIp/binarize/AdaptBlock.h"
#include "QorIp/binarize/BinFunc.h"

class CBFuncAdaptRegion : public CBFunc {
public:
    using CBFunc::Line;
    using CBFunc::Rect;

    void Line() override {}
    // Raises IP_ERROR_ADAPT_REGION when a working image cannot be had and
    // IP_ERROR_NOMEMORY when a line or run buffer cannot; the destination
    // is then untouched.
    void Rect() override;
};

namespace AdaptRegionBin {

// The whole method over one band: dst lines hold (width + 7) / 8 bytes, src
// lines width bytes.  False when a working image cannot be had.
bool AdaptRegionBin(unsigned char* dst, long dstStride, const unsigned char* src, long srcStride, long width,
                    long height, const Qor::Ip::AdaptParams& params);

} // namespace AdaptRegionBin
