// The per-side records that carry a page's geometry between the model
// steps: the four corner points and document rectangle found on the page,
// the feeding-direction setting, and the scanner margins of shadow removal.
// The pipeline controller owns them; the steps read them and some write
// their results into them.  Fields are platform words (points, sizes and
// rectangles the algorithm library's 32-bit words).
#pragma once

#include <cstddef>

#include "QorIp/QorIp.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// The four-point record of a side.  Versions: up to the trims (the margins
// the oldest callers hand over), up to the carrier flag (trims read), and
// the whole record.
struct tagDETECT4POINTSINFO {
    unsigned long ulSize;
    Qor::tagPOINT LeftTop; // corners in pixels of the image
    Qor::tagPOINT RightTop;
    Qor::tagPOINT LeftBottom;
    Qor::tagPOINT RightBottom;
    Qor::tagRECT rectDoc;      // bounding rectangle of the document
    Qor::tagPOINT vectorSlant; // slant direction of the top edge
    Qor::tagSIZE Size;         // paper size handed to the detector
    long lTopMargin;           // margins handed to the detector
    long lBottomMargin;
    long lLeftMargin;
    long lRightMargin;
    long lTopTrim; // trim widths in pixels
    long lBottomTrim;
    long lLeftTrim;
    long lRightTrim;
    unsigned char bCarrierSheetMode; // a carrier sheet is in use
};
constexpr std::size_t kDetect4PointsInfoNoTrimSize = offsetof(tagDETECT4POINTSINFO, lTopTrim);
constexpr std::size_t kDetect4PointsInfoTrimSize = offsetof(tagDETECT4POINTSINFO, bCarrierSheetMode);
constexpr std::size_t kDetect4PointsInfoCarrierSize = kDetect4PointsInfoTrimSize + 1;
constexpr std::size_t kDetect4PointsInfoSize = sizeof(tagDETECT4POINTSINFO);
static_assert(kDetect4PointsInfoNoTrimSize < kDetect4PointsInfoTrimSize &&
                  kDetect4PointsInfoCarrierSize <= kDetect4PointsInfoSize,
              "each four-point version extends the one before");

// Feeding direction of a side: ulDirection in degrees (180: the sheet is
// read the other way round); the page length and the lines above and
// below it.
struct tagFEEDINGDIRECTIONINFO {
    unsigned long ulSize;
    unsigned long ulDirection;
    long lLength;
    long lTopMargin;
    long lBottomMargin;
};
constexpr std::size_t kFeedingDirectionInfoSize = sizeof(tagFEEDINGDIRECTIONINFO);

// Shadow removal of a side: the page length and the scanner's margins
// above and below it, in lines at the scanner's resolution.  (Not the
// algorithm library's tagREMOVE_SHADOW_INFO, which the filter builds.)
struct tagREMOVESHADOWINFO {
    unsigned long ulSize;
    long lLength;
    long lScannerTopMargin;
    long lScannerBottomMargin;
};
constexpr std::size_t kRemoveShadowSideInfoSize = sizeof(tagREMOVESHADOWINFO);

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
