// CBFunc: the root of the binarisation methods, itself the fixed slice
// (method 0).  A band runs as Rect(dst, src, record):
//   1. Start(dst, src, record) binds both images (SetDst, SetSrc) and the
//      record's slices and line count (SetBInfo); a method's own Start may
//      check its images or prepare buffers first and returns 0 to refuse;
//   2. when Start accepted, Rect() calls Line() once per source line, and
//      the record gets back the slice in use and the line count.
// Each Line() writes one destination line, moves both images one line on
// and counts the line.  The line entry uses Line(dst, src, record), which
// binds the two images only and goes on from the object's own slice and
// count.
#pragma once

#include "QorIp/core/LineProcessor.h"

class CBFunc : public CQorIP {
public:
    CBFunc() = default;

    using CQorIP::Line;
    using CQorIP::Rect;
    using CQorIP::Start;

    // The virtual slots, in order (after those of CQorIP).
    ~CBFunc() override = default;
    void Line() override;
    void Rect() override;
    virtual void SetDst(tagQORIMAGEINFO* dst);
    virtual void SetSrc(tagQORIMAGEINFO* src);
    // The slice in use: lCurrentSlice within a page, lSlice at its start.
    virtual void SetSlice(tagBINFUNCINFO* info);
    virtual void SetBInfo(tagBINFUNCINFO* info);
    virtual int Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info);
    // One line; 0 when the method refuses the images (nothing written).
    virtual int Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info);
    // One band; Start's answer.
    virtual int Rect(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info);
    // True when the band (or, with band false, the first line) of the two
    // images can be read and written without leaving their buffers; the
    // entry points ask before every call.
    virtual bool Fits(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, bool band) const;

    long SliceInUse() const { return m_lSlice; }
    long LineCount() const { return m_lLineCount; }

protected:
    // Both images one line on, and the line counted.
    void NextLine();

    long m_lSrcSync = 0;                           // source lSync (one plane line)
    long m_lDstSync = 0;                           // destination lSync
    unsigned char* m_pDst = nullptr;               // current destination line
    unsigned char* m_pSrc = nullptr;               // current source line
    long m_lSlice = BINALIZE_DEFAULT_SLICE;        // slice in use
    long m_lFirstSlice = BINALIZE_DEFAULT_SLICE;   // slice of a page's first line
    long m_lCarriedSlice = BINALIZE_DEFAULT_SLICE; // slice carried between bands
    long m_lWidth = 0;                             // pixels, from the source
    long m_lHeight = 0;                            // lines of the band, from the source
    long m_lLineCount = 0;                         // lines done on this page
    unsigned long m_ulRGBOrder = 0;                // source colour order
    long m_lXResolution = 300;
    long m_lYResolution = 300;
    long m_lSrcStride = 0; // bytes from one source line to the next
    long m_lDstStride = 0; // bytes from one destination line to the next
};

namespace Qor {
namespace Ip {

// First byte of line lYpos by the layout rule.
unsigned char* BinFirstLine(const tagQORIMAGEINFO& rec);

// The fixed slice over one line: the bit of every pixel below slice is set,
// the others cleared; the trailing bits of a last partial byte keep their
// value.  The AVX-512 form when IpAvx512Available(), else the AVX2 one when
// IpAvx2Available(), else the SSE2 one when IsSSE2FeatureAvailable(), else
// the plain one.
void SliceLine(const unsigned char* src, unsigned char* dst, long width, long slice);

// The check behind CBFunc::Fits: src is a record of the layout rule whose
// lines hold at least lWidth bytes; dst's lines hold (lWidth * scale + 7) / 8
// bytes and it has scale times the lines of src (with band false: src and
// dst have a line, dst scale lines).  Both buffers are taken to hold their
// lines from line 0 to lYpos + lHeight.
bool BinImagesFit(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, bool band, long scale);

} // namespace Ip
} // namespace Qor
