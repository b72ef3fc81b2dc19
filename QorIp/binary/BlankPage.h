// The two counts of the blank-page test on a 1-bit image: black pixels of a
// rectangle and black-run ends (edges).  Both add to the record's ulCount
// and ulArea; pixels are read from bit lXpos of each line, and nothing
// outside the image is read.
#pragma once

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

// One counted column of the edge count.
struct tagEDGENUMCOUNTINFO {
    long bTopFrame; // still in the column's first black run (from the top line)
    long lTopLen;   // length of that first run once it has ended
    long lRunLen;   // length of the current vertical black run
};

// Four values of a content area: x, y and two more, read as width and
// height by the black count and as right and bottom edge by the edge count.
struct CountArea {
    long x;
    long y;
    long cx;
    long cy;
};

// Black pixels of the rectangle (left, top, width, height), clipped to the
// image.  ulArea grows by the pixels read; with frame the line's frame (see
// GetBitNumFrame) is left out of both.
void GetBitNum(const tagQORIMAGEINFO& image, const CountArea& area, bool frame, long invert, tagBITNUMRATIOINFO& rec);
// Edges inside (left, top, right, bottom), clipped to the image: a black run
// that ends at a white pixel along a line (horizontal) or a column
// (vertical).  With frame the runs that start at the first column or line
// are no edges, and they and the runs still open at the last column or line
// are frame pixels, left out of the area.  ulArea grows by twice the pixels
// less the frame; ulHorzEdges and ulVertEdges are set.  Throws
// std::bad_alloc when the column states (or line words) cannot be had.
void GetEdgeNum(const tagQORIMAGEINFO& image, const CountArea& edges, bool frame, tagBITNUMRATIOINFO& rec);

} // namespace Ip
} // namespace Qor
