// CColorGapCorrect: turns the colour fringes that a line-sequential colour
// sensor leaves along dark print back into gray, on 24-bit colour pages in
// pixel order, with the library's ColorGapCorrect.  The corrector looks 13
// lines ahead: across the bands of a page it holds back the last 13 lines
// of each band and gives them back with the next, so the first band comes
// out 13 lines shorter, the last 13 longer, and the page keeps its lines,
// each once and in order.  A first band of 13 lines or fewer comes back
// empty.  Run band by band in a mode that hands over an empty last band.
#pragma once

#include <cstdint>

#include "QorIp/color/ColorGap.h"
#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CColorGapCorrect : public CIPBase {
public:
    CColorGapCorrect();
    ~CColorGapCorrect() override; // releases a corrector left open

    const char* getName() const override;
    // IP corrects a whole page in place (with the parameter set of its y
    // resolution); the band calls keep one corrector from the first band to
    // the last.  RTN_NOSPT for an image with lines that is not 24-bit colour
    // in pixel order, RTN_PAR for one that does not match its buffer or a
    // failed correction, RTN_NOMEM without memory; the image then stays as
    // it came.  An empty page is left alone.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or a size other than kColorGapCorrectInfoSize;
    // otherwise the page starts over.  The middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // One band through the open corrector (a new one at the first band);
    // the band is replaced by the lines the corrector gives back.
    RTN CorrectColorGap(CImg& band, bool last);

    // The whole-page parameter set of a y resolution, or null (the
    // corrector's own defaults).
    static const tagGAPPARAM* GapParamFor(long yResolution);

    bool hasCorrector() const { return m_pHandle != nullptr; }
    long heldLines() const { return m_band.lHeight; }

private:
    void releaseHandle();

    tagCOLORGAPCORRECTINFO m_info;
    void* m_pHandle;     // the corrector between the bands of a page
    tagIMAGEINFO m_band; // format of the last band; lHeight: lines held back
};

} // namespace LLiPm
} // namespace Qor
