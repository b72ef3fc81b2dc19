// The double-resolution methods: an 8-bit gray band into a 1-bit band of
// twice its width and height, each source pixel giving a 2 x 2 group.
//   - CBFuncDouble (method 11) repeats the pixel, line by line;
//   - CBFuncDouble_Linear (method 12) thresholds the values interpolated
//     linearly half a pixel right and half a line down, the last line and
//     column extrapolated;
//   - CBFuncDouble_Cubic (method 13) interpolates with the four-tap kernel
//     -1/8, 5/8, 5/8, -1/8, linearly next to the band's first and last
//     lines; the band is one unit (line count and pointers stay).
// A destination bit is set (black) when its value is below the slice.  All
// three take only an 8-bit one-sample source and a 1-bit destination at
// least twice as wide and high, and leave the trailing bits of a last
// partial destination byte as they were.  A band too small for the kernel
// (under 2 x 2 for method 12, 4 x 4 for method 13) is doubled pixel by
// pixel.  The half lines come from one buffer per band; when it cannot be
// had the band fails with IP_ERROR_DOUBLE_NOMEMORY, nothing written.
#pragma once

#include "QorIp/binarize/BinFunc.h"

class CBFuncDouble : public CBFunc {
public:
    using CBFunc::Line;
    using CBFunc::Rect;
    using CBFunc::Start;

    void Line() override;
    int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info) override;
    bool Fits(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, bool band) const override;

protected:
    // Method 11 over the whole band (the line count grows by its lines).
    void DoubleBand();
    // Source line y and destination line `line` of the band.
    const unsigned char* SrcLine(long y) const { return m_pSrc + y * m_lSrcStride; }
    unsigned char* DstLine(long line) const { return m_pDst + line * m_lDstStride; }

private:
    void DoubleLine();
};

class CBFuncDouble_Linear : public CBFuncDouble {
public:
    using CBFunc::Line;
    using CBFunc::Rect;

    void Line() override {}
    void Rect() override;
};

class CBFuncDouble_Cubic : public CBFuncDouble {
public:
    using CBFunc::Line;
    using CBFunc::Rect;

    void Line() override {}
    void Rect() override;
};

namespace Qor {
namespace Ip {

// The cubic half line of a source line of width pixels (at least 4):
// c[x] is the value half a pixel right of p[x].
void ChargeOneLine(const unsigned char* p, unsigned char* c, long width);

} // namespace Ip
} // namespace Qor
