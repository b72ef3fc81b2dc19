// CCutOut: cuts the scan window out of a page and lands it on a canvas of
// the output size; the canvas outside the window carries the platen colour
// of the side's shading filter (black without one, or when the colour
// cannot be painted on the page's kind of image).
//
// Whole pages only (run it in IP_MODE_WHOLE_PAGE): the band calls answer
// RTN_NOSPT.  8-bit pixel-order pages; other pages give RTN_PAR, a canvas
// that cannot be had RTN_NOMEM, and the page is unchanged on any failure.
// The window is cut to the page and to the canvas on every side, so that
// no record can make the copy leave either image.
#pragma once

#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

class CShading;

class CCutOut : public CIPBase {
public:
    struct INFO {
        unsigned long ulSize; // sizeof(INFO)
        long lSrcXOffset;     // window in the page (not negative)
        long lSrcYOffset;
        long lSrcWidth;
        long lSrcHeight;
        long lDstXOffset; // where the window lands (may be negative)
        long lDstYOffset;
        long lDstWidth; // canvas size; a height of 0 leaves the page
        long lDstHeight;
        CShading* pShading; // platen colour of the canvas, or null
    };

    CCutOut();
    ~CCutOut() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one of another size; else copies it.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The page becomes the canvas with the window on it.  RTN_PAR for a
    // page other than 8 bits, a negative window offset or a canvas size
    // that makes no image.  A page that would come out as it went in (the
    // whole page landed at the corner of a canvas of its own size and record)
    // is kept, buffer and all.
    RTN CutOut(CImg& page);
    // Paints canvas with the platen colour and copies the window of page
    // onto it; a pixel-order canvas the window covers entirely is not
    // painted, since the copy overwrites every pixel.  RTN_PAR for a page or
    // canvas that is not 8-bit pixel order of the same samples per pixel.
    RTN CutOutCore(CImg* canvas, CImg* page);

private:
    INFO m_info;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
