// CGRC: brightness, contrast and gamma through lookup tables, on 8-bit gray
// and 8-bit pixel-order colour pages, band by band and in place.
//
// setInfo builds the curve of the stored output kind (setMode) into the
// caller's record when both brightness and contrast are set, with the
// Merrow builders, then copies the record's four tables; with brightness or
// contrast 0 the record's tables are taken as they stand (downloaded
// curves).  Table 0 maps gray pages, tables 1 to 3 the three samples of a
// colour pixel.  Only the columns from lXpos for lWidth are touched, so a
// caller can run the filter on each half of a joined two-sided page.
//
// An empty image is refused with RTN_PAR by the processing calls, but its
// setInfo still builds the curve: that is how the one-shot gamma entry reads
// the tables back.
#pragma once

#include "llipm/filters/GRCInfo.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

class CGRC : public CIPBase {
public:
    using INFO = tagGRCFILTERINFO;

    CGRC(); // empty tables, size of tagGRCINFO
    ~CGRC() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is an INFO of its size; then the curve is
    // built into the record and its tables copied.  The middle and last ones
    // keep the first band's tables.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The output kind the next curve is built for.  For gray and colour the
    // first flag is kept (unused); for binary the second asks for the
    // error-diffusion curve.  Both flags are cleared first.
    void setMode(ColorMode mode, bool grayColor, bool errorDiffusion);

    // Builds the curve of the stored kind into the record's tables; nothing
    // when its brightness or contrast is 0.
    void setGRCTable(INFO* record);

    // The tables applied to the band.  RTN_PAR for an empty band, a depth
    // other than 8 bits or a band whose columns leave its buffer; RTN_NOSPT
    // for colour in line order and other sample counts.  The band is only
    // changed on RTN_OK.
    RTN GRC(CImg& image);

    // Contrast 1..255 to the builders' index 1..7 (4 neutral).
    static unsigned char ContrastIndex(unsigned char contrast);

    ColorMode mode() const { return m_mode; }
    bool grayColorFlag() const { return m_grayColor; }
    bool errorDiffusionFlag() const { return m_errorDiffusion; }
    const tagGRCINFO& tables() const { return m_grc; }

private:
    tagGRCINFO m_grc;
    ColorMode m_mode;
    bool m_grayColor;
    bool m_errorDiffusion;
    // Noted whenever the tables change: which of them leave every level as
    // it is, and whether the three colour tables are one.
    bool m_identity[kGRCTables];
    bool m_oneColourTable;

    void noteTables();
};

} // namespace LLiPm
} // namespace Qor
