// Outline of a page's content: per content line the first and the last
// surviving 0-pixel of a 1-bit page, reduced to the convex side of each
// outline, or to one simplified closed polygon (the contour).  Every
// splitting step runs from an explicit stack.
#pragma once

#include "QorIp/core/CBuffer.h"
#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

using Points = CBuffer<Qor::tagPOINT>;

// Keeps the points of the lines first to last, in order.
void PackOutline(Points& points, long first, long last);
// Running median of windows of max(3, 600 um) points, when the list is long
// enough for more than two windows.
void MedianOutline(Points& points, long xres);
// The list's first and last points and, splitting recursively, the point
// furthest outside the chord of each part (leftmost for the left outline,
// rightmost for the right one).
void TraceOutline(Points& points, bool leftSide);
// left followed by right reversed, simplified to the points further than
// tolerance (micrometres, 0: 1 mm) from the chords between the two points
// furthest apart, closed by repeating its first point, into left; right is
// emptied.
void TraceContour(Points& left, Points& right, long xres, long yres, long tolerance);

// As DetectOutlineBin and DetectOutline, with one closed polygon in
// pLeftPoints and an empty right list.
long DetectContourBin(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info);
long _DetectContour(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info);

// Always -1: no option is read from outside.
long GetCustomizedOption();
// True when p lies inside the image.
bool IsInside(const tagQORIMAGEINFO& image, const Qor::tagPOINT& p);

} // namespace Ip
} // namespace Qor
