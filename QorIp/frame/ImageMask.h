// Painting the outside of an outline: trapezoids with horizontal top and
// bottom edges, filled line by line in 1-bit, gray and colour images.
#pragma once

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

// x of the edge from a to b at line y, truncated; the mean x for a
// horizontal edge.
long GetMiddlePoint(const Qor::tagPOINT& a, const Qor::tagPOINT& b, long y);
// Sets to value, in every line from top to bottom, the pixels from the
// first edge (a1, b1) up to, not including, the second (a2, b2), clipped to
// the image: bits (set when value is non-zero), bytes, or all samples of a
// colour pixel.
void FillTrapezoid(const tagQORIMAGEINFO& image, long top, long bottom, const Qor::tagPOINT& a1,
                   const Qor::tagPOINT& b1, const Qor::tagPOINT& a2, const Qor::tagPOINT& b2, unsigned char value);
// Copies rect (left, top, width, height) of src to the corner of dst
// through ClipView; its result.
long Clip(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, const Qor::tagRECT& rect);

} // namespace Ip
} // namespace Qor
