// CExtractRGBElementFromColor: one channel of an 8-bit R, G, B image into an
// 8-bit gray image of the same width and height.  Channel 0 is R, 1 G, 2 B;
// any other channel does nothing.  The source is read by the layout rule:
// the channel's byte of each pixel of an interleaved line, or the channel's
// plane line of a planar one.
#pragma once

#include "QorIp/core/LineProcessor.h"

class CExtractRGBElementFromColor : public CQorIP {
public:
    using CQorIP::Rect;

    static constexpr long kRed = 0;
    static constexpr long kGreen = 1;
    static constexpr long kBlue = 2;

    // Both images must have the same width and height (the library's own
    // invariant: its callers make dst from src).
    void Rect(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, long channel);
    void ExtractRed(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
    void ExtractGreen(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);
    void ExtractBlue(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src);

private:
    void Extract(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, long channel);
};
