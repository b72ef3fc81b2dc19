// The records of the model pipeline (Tamor::CSpecialFilter): the page
// records the pipeline controller hands in for a one-sided or a two-sided
// page, and the model settings of a side with the sub-records they point
// to.  A null sub-record pointer switches its step off; the sub-records
// belong to the caller and must stay valid until the page is done.
//
// The records are platform words; the static_asserts pin the sizes a
// 32-bit build's callers hand in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QorIp/QorIp.h"
#include "llipm/NormalFilterInfo.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

struct tagSHADINGINFO;
struct tagSRGBCONVERSIONINFO;
struct tagPATCHCODEINFO;

// The four-point record of a side: the corners and the document rectangle
// the detection finds, and the paper size, margins and trims handed to it.
struct tagDETECT4POINTSINFO {
    uint32_t ulSize; // kDetect4PointsInfoSize
    Qor::tagPOINT LeftTop;
    Qor::tagPOINT RightTop;
    Qor::tagPOINT LeftBottom;
    Qor::tagPOINT RightBottom;
    Qor::tagRECT rectDoc;
    Qor::tagPOINT vectorSlant;
    Qor::tagSIZE Size;
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lLeftMargin;
    int32_t lRightMargin;
    // from kDetect4PointsTrimSize
    int32_t lTopTrim;
    int32_t lBottomTrim;
    int32_t lLeftTrim;
    int32_t lRightTrim;
    // past kDetect4PointsTrimSize: a carrier sheet is in use (low byte)
    uint32_t bCarrierSheetMode;
};
constexpr uint32_t kDetect4PointsInfoSize = sizeof(tagDETECT4POINTSINFO);
constexpr uint32_t kDetect4PointsTrimSize = offsetof(tagDETECT4POINTSINFO, bCarrierSheetMode);
static_assert(kDetect4PointsInfoSize == 104, "four-point record size");
static_assert(kDetect4PointsTrimSize == 100, "four-point record with trims");

// The direction the sheet was fed in (degrees) and the paper's length and
// margins at the scanner.
struct tagFEEDINGDIRECTIONINFO {
    unsigned long ulSize;
    unsigned long ulDirection;
    long lLength;
    long lTopMargin;
    long lBottomMargin;
};
constexpr unsigned long kFeedingTurned = 180; // fed upside down

// Shadow removal: the paper length and the scanner's margins, in lines at
// the input resolution.
struct tagREMOVESHADOWINFO {
    unsigned long ulSize;
    long lLength;
    long lScannerTopMargin;
    long lScannerBottomMargin;
};

// Colour-gap correction: its presence switches the step on.
struct tagCOLORGAPCORRECTSWITCH {
    unsigned long ulSize;
};

// How much of the chain runs.
struct tagPROCESSMODEINFO {
    unsigned long ulSize;
    unsigned long ulMode;
};
constexpr unsigned long PROCESS_MODE_DECOMPRESS = 0; // collect, lay out in pixel order, stop
constexpr unsigned long PROCESS_MODE_COLLECTED = 1;  // the image comes collected: no collection

// The model settings of one side (its ulSize is not checked).
struct tagSPECIALFILTERINFO {
    unsigned long ulSize;
    tagSHADINGINFO* pShadingInfo;
    tagSRGBCONVERSIONINFO* pSRGBConversionInfo;
    tagDETECT4POINTSINFO* pDetect4PointsInfo;
    tagFEEDINGDIRECTIONINFO* pFeedingDirectionInfo;
    tagREMOVESHADOWINFO* pRemoveShadowInfo;
    unsigned long bCardScan; // low byte: card scanning
    tagCOLORGAPCORRECTSWITCH* pColorGapCorrectInfo;
    tagPROCESSMODEINFO* pProcessModeInfo; // null: the whole chain
    tagPATCHCODEINFO* pPatchCodeInfo;
};

// A one-sided page.
struct tagFILTERSIMPLEXINFO {
    unsigned long ulSize; // sizeof(tagFILTERSIMPLEXINFO)
    Qor::tagIMAGEINFO input_image;
    Qor::tagIMAGEINFO output_image;
    tagNORMALFILTERINFO normal_filter_info;
    tagSPECIALFILTERINFO special_filter_info;
};

// A two-sided page.
struct tagFILTERDUPLEXINFO {
    unsigned long ulSize; // sizeof(tagFILTERDUPLEXINFO)
    Qor::tagIMAGEINFO input_image;
    Qor::tagIMAGEINFO output_image;
    tagNORMALFILTERINFO normal_filter_info_front;
    tagNORMALFILTERINFO normal_filter_info_back;
    unsigned long bFolio; // low byte: the sides joined side by side
    tagSPECIALFILTERINFO special_filter_info_front;
    tagSPECIALFILTERINFO special_filter_info_back;
};

// The low byte of a byte flag kept in a word.
inline bool ByteFlag(unsigned long word) { return (word & 0xFFu) != 0; }

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(tagFEEDINGDIRECTIONINFO) == 20, "feeding-direction record of the 32-bit build");
static_assert(sizeof(tagREMOVESHADOWINFO) == 16, "shadow record of the 32-bit build");
static_assert(sizeof(tagPROCESSMODEINFO) == 8, "process-mode record of the 32-bit build");
static_assert(sizeof(tagSPECIALFILTERINFO) == 40, "model settings of the 32-bit build");
static_assert(sizeof(tagFILTERSIMPLEXINFO) == 228, "one-sided record of the 32-bit build");
static_assert(sizeof(tagFILTERDUPLEXINFO) == 352, "two-sided record of the 32-bit build");
#endif

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
