// CBFuncExtractEdge (method 10): not a threshold but a coarse map of where
// text and lines are.  Every 8 x 8 block of the band (on the 4-pixel grid)
// that holds a strong edge, or a contrasted texture, sets the 4 x 4
// destination pixels at its top-left corner; nothing is cleared, so a second
// call only adds marks.  The strengths come from the record's slices as for
// the adaptive-region method.  The source is read as 8-bit gray whatever its
// record says; a band under 8 pixels or 8 lines holds no block and marks
// nothing.  The band is one unit: the line count stays.
#pragma once

#include "QorIp/binarize/AdaptBlock.h"
#include "QorIp/binarize/BinFunc.h"

class CBFuncExtractEdge : public CBFunc {
public:
    using CBFunc::Line;
    using CBFunc::Rect;

    void Line() override {}
    void Rect() override;
};

namespace ExtractEdge {

// Marks the edge blocks of src (8-bit, one sample) in dst; false for any
// other source.
bool ExtractEdge(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, const Qor::Ip::AdaptParams& params);
void IpDetectEdgeInfo(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, const Qor::Ip::AdaptParams& params);

} // namespace ExtractEdge
