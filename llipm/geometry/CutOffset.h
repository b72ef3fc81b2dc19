// CCutOffset: evens out the distance between the front and back sensors on
// a two-sided page, band by band.  One side loses the first |lOffset| lines
// of the page, the other every line past the page length: with a negative
// offset the front loses its first lines and the back is cut to the length,
// with a positive one the other way round.  An offset of 0 cuts nothing.
//
// setInfo starts a page (the line counts begin again); every image slot
// cuts the band it is handed.  A band that lies wholly inside a cut is
// emptied.  The band keeps its data on any failure.
#pragma once

#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

class CCutOffset : public CIPBase {
public:
    static constexpr long SIDE_FRONT = 0;
    static constexpr long SIDE_BACK = 1;

    struct INFO {
        unsigned long ulSize; // sizeof(INFO)
        long lOffset;         // sensor offset in lines, signed
        long side;            // SIDE_FRONT or SIDE_BACK
        long lLength;         // page length in lines, for the bottom cut
    };

    CCutOffset();
    ~CCutOffset() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one of another size; else copies it and
    // starts the line counts again.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // Cuts one band of the page.  RTN_PAR for a band whose record does not
    // match its buffer or cannot be cut (a JPEG stream), RTN_NOMEM when
    // the shortened band cannot be had; the counts are then unchanged.
    RTN CutOffset(CImg& band);
    // Keeps count rows from row first (a row is lSync bytes, lSync x spp in
    // line order).  RTN_PAR for rows outside the image, RTN_NOMEM without a
    // buffer; the image is unchanged on failure.
    RTN CutOutHorizontal(CImg& image, long first, long count);

private:
    RTN topCut(CImg& band);
    RTN bottomCut(CImg& band);

    INFO m_info;
    long m_lTopSeen;
    long m_lBottomSeen;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
