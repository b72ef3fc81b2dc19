// CPutImageOnSide: joins two images side by side, line by line (the back of
// a folio sheet beside its front).  On whole pages or band by band: in a band
// call the side with fewer lines decides how many lines are output and the
// other side's surplus waits for the next band; the last call (or a whole
// page) outputs every waiting and new line, the shorter side's part filled
// with 0 or with its platen colour.  8-bit gray and pixel-order colour parts.
//
// Failures leave the filter's image, the second image and the waiting lines
// as they were.  Run it in the controller mode that hands even an empty last
// band to IPLast, so that nothing waits past the end of a page.
#pragma once

#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CPutImageOnSide : public CIPBase {
public:
    CPutImageOnSide();
    ~CPutImageOnSide() override;

    const char* getName() const override;
    // IP and IPLast end the page: afterwards nothing waits.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // setInfo and setInfoFirst start a page (leftovers of an earlier one are
    // dropped); all four take a tagPUTIMAGEONSIDEINFO of its size, else
    // RTN_PAR.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The join; bandCall true for first and middle bands.  RTN_PAR for a
    // missing second image, parts of different formats or new lines that do
    // not match their side's waiting ones; RTN_NOSPT for 1-bit, line-order
    // or JPEG parts (and any depth but 8 bits with shading objects);
    // RTN_DEBUG for other depths; RTN_NOMEM without memory.
    RTN PutImageOnSide(CImg& image, bool bandCall);

    // Bit routines, bits counted from the top bit of the first byte.
    void MemBitCpy(unsigned char* dst, long dstBit, unsigned char* src, long n);
    void MemBitOn(unsigned char* dst, long bit, long n);
    void MemBitOff(unsigned char* dst, long bit, long n);

    CImg m_imgLeft;  // left lines not yet output
    CImg m_imgRight; // right lines not yet output

private:
    // The format a side had last on this page (buffer pointer null), for a
    // side that brings no lines to the end of the page.
    struct SideFormat {
        bool known = false;
        tagIMAGEINFO info{};
    };

    void startPage();
    RTN endPage(CImg& image);

    tagPUTIMAGEONSIDEINFO m_info;
    SideFormat m_leftFormat;
    SideFormat m_rightFormat;
};

} // namespace LLiPm
} // namespace Qor
