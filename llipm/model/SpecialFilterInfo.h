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
#include "llipm/framework/NormalFilterInfo.h"
#include "llipm/model/PageGeometryRecords.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

struct tagSHADINGINFO;
struct tagSRGBCONVERSIONINFO;
struct tagPATCHCODEINFO;

// The four-point, feeding-direction and shadow records of a side are the
// page-geometry records (llipm/PageGeometryRecords.h).
constexpr unsigned long kFeedingTurned = 180; // fed upside down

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
