// CCorrectUnusualScanningDirection: brings a page read in an unusual
// direction into its usual orientation, and keeps the page information of
// the earlier steps in step with the turned page: the corners, document
// rectangle and margins of the side's four-point record, and the scanner
// margins of its shadow-removal record.
//
// Modes: 0 and 4 leave everything alone; 2 cuts the page to its length
// (plus the margins around it) and turns it by 180 degrees; 6, the back
// side's own turn, is not offered (RTN_NOSPT after the cut); 8 mirrors the
// page left to right.  Any other mode is refused with RTN_PAR.
//
// Whole pages only (run it in IP_MODE_WHOLE_PAGE): the band calls answer
// RTN_NOSPT.  A failure leaves the records as they were.
#pragma once

#include "llipm/framework/IPBase.h"
#include "llipm/model/PageGeometryRecords.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

class CCorrectUnusualScanningDirection : public CIPBase {
public:
    static constexpr long MODE_NONE = 0;
    static constexpr long MODE_FRONT_180 = 2;
    static constexpr long MODE_NONE_TOO = 4;
    static constexpr long MODE_BACK_180 = 6;
    static constexpr long MODE_MIRROR = 8;

    // No size word: the record is taken as it is.
    struct INFO {
        long lMode;
        long lLength;                             // page length in lines
        long lTopMargin;                          // lines above the page
        long lBottomMargin;                       // lines below the page
        tagDETECT4POINTSINFO* pDetect4PointsInfo; // or null
        tagREMOVESHADOWINFO* pRemoveShadowInfo;   // or null
        unsigned char bAutoSize;                  // carried, not read
    };

    CCorrectUnusualScanningDirection();
    ~CCorrectUnusualScanningDirection() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record; else copies it.  setInfoFirst is the
    // same; the middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The correction the record's mode asks for.  For the turns, RTN_PAR
    // when the length and margins add up to less than one line or the page
    // record does not match its buffer, RTN_NOSPT for a JPEG stream; the
    // page and records are then untouched.  A failed turn answers the
    // rotation's code (the page keeps its cut).
    RTN CorrectUnusualScanningDirection(CImg& image);
    // The page turned by 180 degrees; the turn's code.
    RTN CorrectUnusualScanningF180(CImg& image);
    // Not offered: RTN_NOSPT, nothing changed.
    RTN CorrectUnusualScanningB180(CImg& image);
    // 8-bit gray and 24-bit pixel-order colour pages mirrored left to right,
    // with the four-point record; RTN_NOSPT for other formats, RTN_PAR for a
    // record that does not match its buffer (nothing changed either way).
    RTN CorrectUnusualScanningMirror(CImg& image);

private:
    RTN cutToLength(CImg& image);
    void turnRecords(long width, long height);
    void mirrorRecord(long width);

    INFO m_info;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
