// The setting records of the generic chain's filters.  Each record begins
// with its size in bytes, which the filter's setInfo checks; the sizes are
// the records' own, fixed by the static_asserts below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "llipm/filters/GRCInfo.h"

namespace Qor {
namespace LLiPm {

// CRotate90x: turn the page clockwise by lDegree, a multiple of 90.
struct tagROTATE90XINFO {
    uint32_t ulSize;
    int32_t lDegree;
};
constexpr uint32_t kRotate90xInfoSize = 8;
static_assert(sizeof(tagROTATE90XINFO) == kRotate90xInfoSize, "rotation record size");

class CImg;

// CPutImageOnSide: pImage joined beside the filter's image; bRight (its low
// byte) 1: the filter's image is the left part, 0: pImage is.  ulMode 1:
// output lines padded to whole bytes, else to 32-bit words.  pShading1 and
// pShading2 are Tamor::CShading objects or null: pShading1 alone asks for
// 8-bit parts; both paint the parts with their platen colours first
// (pShading1 pImage's part, pShading2 the filter's image's part).
struct tagPUTIMAGEONSIDEINFO {
    uint32_t ulSize;
    uint32_t ulMode;
    CImg* pImage;
    uint32_t bRight;
    void* pShading1;
    void* pShading2;
};
constexpr uint32_t kPutImageOnSideInfoSize = sizeof(tagPUTIMAGEONSIDEINFO);
constexpr uint32_t kPutImageOnSideByteLines = 1;

// CGRC: the gamma record (its ulSize the size of this record, not of
// tagGRCINFO) followed by the model-variant word handed to the curve
// builders (0 in this system).
struct tagGRCFILTERINFO {
    tagGRCINFO grc;
    uint32_t ulVariant;
};
constexpr uint32_t kGRCFilterInfoSize = 1036;
static_assert(sizeof(tagGRCFILTERINFO) == kGRCFilterInfoSize, "gamma filter record size");

// CDropOutColor and CEmphasisColor: ulColor 0 none, 1 red, 2 green, 3 blue,
// 4 a custom colour list (not offered by the filters); the list fields are
// carried for the callers and not read.
struct tagDROPOUTCOLORINFO {
    uint32_t ulSize;
    uint32_t ulColor;
    void* lpColor;
    void* lpNewColors;
    int32_t nColorCount;
    int32_t nRange;
};
using tagEMPHASISCOLORINFO = tagDROPOUTCOLORINFO;
constexpr uint32_t kDropOutColorInfoSize = sizeof(tagDROPOUTCOLORINFO);
constexpr uint32_t kEmphasisColorInfoSize = sizeof(tagEMPHASISCOLORINFO);
static_assert(offsetof(tagDROPOUTCOLORINFO, nRange) + sizeof(int32_t) == kDropOutColorInfoSize,
              "colour record has no tail padding");
enum tagCHANNELCOLOR : uint32_t {
    CHANNEL_COLOR_NONE = 0,
    CHANNEL_COLOR_RED = 1,
    CHANNEL_COLOR_GREEN = 2,
    CHANNEL_COLOR_BLUE = 3,
    CHANNEL_COLOR_CUSTOM = 4,
};

// CEraseBackPage: strength ulCoefficient (1 to 7); a pixel is brightened
// when its lightness reaches ulThreshold.
struct tagERASEBACKPAGEINFO {
    uint32_t ulSize;
    uint32_t ulCoefficient;
    uint32_t ulThreshold;
};
constexpr uint32_t kEraseBackPageInfoSize = 12;
static_assert(sizeof(tagERASEBACKPAGEINFO) == kEraseBackPageInfoSize, "erase record size");

// CAutoSize: the document rectangle the page is cropped to, in pixels.
struct tagAUTOSIZEINFO {
    uint32_t ulSize;
    int32_t lLeft;
    int32_t lTop;
    int32_t lWidth;
    int32_t lHeight;
};
constexpr uint32_t kAutoSizeInfoSize = 20;
static_assert(sizeof(tagAUTOSIZEINFO) == kAutoSizeInfoSize, "automatic size record size");

// CGrayToBinary: Method is the binarisation method (0 fixed slice, 1 error
// diffusion, 8 adaptive region with text enhancement, 13 doubled resolution);
// the low byte of ulBrightness picks the slice from the model's table;
// ulContrast is method 8's edge strength.
struct tagGRAYTOBINARYINFO {
    uint32_t ulSize;
    uint32_t Method;
    uint32_t ulBrightness;
    uint32_t ulContrast;
};
constexpr uint32_t kGrayToBinarySettingSize = 16;
static_assert(sizeof(tagGRAYTOBINARYINFO) == kGrayToBinarySettingSize, "gray-to-binary setting size");

// CEmphasisEdge's user setting: the emphasis level, 1 to 5.
struct tagEMPHASISEDGEINFO {
    uint32_t ulSize;
    uint32_t ulEmphasisLevel;
};
constexpr uint32_t kEmphasisEdgeSettingSize = 8;
static_assert(sizeof(tagEMPHASISEDGEINFO) == kEmphasisEdgeSettingSize, "edge emphasis setting size");

// CTextImageDirection: tidlang and tidcodepage are the text's language
// (0: none, which fails the run) and code page for the orientation library;
// nDeg receives the angle found (written by the chain, not by the filter).
struct tagTEXTIMAGEDIRECTIONINFO {
    uint32_t ulSize;
    uint32_t tidlang;
    uint32_t tidcodepage;
    int32_t nDeg;
};
constexpr uint32_t kTextImageDirectionInfoSize = 16;
static_assert(sizeof(tagTEXTIMAGEDIRECTIONINFO) == kTextImageDirectionInfoSize, "text direction record size");

// CEPubFilter: ulLevel is the levelled pattern filter's level, 1 to 6.
struct tagEPUBFILTERINFO {
    uint32_t ulSize;
    uint32_t ulLevel;
};
constexpr uint32_t kEPubFilterInfoSize = 8;
static_assert(sizeof(tagEPUBFILTERINFO) == kEPubFilterInfoSize, "levelled filter record size");

// CBinIPFilter: type bit 0 removes isolated dots, bit 1 runs the 3 x 3
// pattern filter.
struct tagBINIPFILTERINFO {
    uint32_t ulSize;
    uint32_t type;
};
constexpr uint32_t kBinIPFilterInfoSize = 8;
constexpr uint32_t BINIPFILTER_ERASE_DOT = 0x1;
constexpr uint32_t BINIPFILTER_PATTERN = 0x2;
static_assert(sizeof(tagBINIPFILTERINFO) == kBinIPFilterInfoSize, "binary clean-up record size");

// CIsBlankPage's user setting: lBlankSkipSlice is the level (0: no test);
// bBlankPage receives the decision after a whole page.
struct tagBLANKPAGEINFO {
    uint32_t ulSize;
    int32_t lBlankSkipSlice;
    uint32_t bBlankPage;
};
constexpr uint32_t kBlankPageSettingSize = 12;
static_assert(sizeof(tagBLANKPAGEINFO) == kBlankPageSettingSize, "blank-page setting size");

// CDetectColorOrGray's user setting (automatic colour mode): the colour
// test's level (1 least sensitive to 7) and proportion, the candidate modes
// (COLOR_OR_GRAY_*), the paper length in lines at the page's y resolution
// (0: none reported), and the gray test's level and proportion (read by the
// chain when it builds the filter's record).  The margins are not read by
// the filter.
struct tagDETECTCOLORORGRAYINFO {
    uint32_t ulSize;
    int32_t lSensitivityOfAutoColor;
    uint32_t ulIntensityOfAutoColor;
    uint32_t Mode;
    int32_t lLength;
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lSensitivityOfAutoGray;
    uint32_t ulIntensityOfAutoGray;
};
constexpr uint32_t kDetectColorOrGrayInfoSize = 36;
static_assert(sizeof(tagDETECTCOLORORGRAYINFO) == kDetectColorOrGrayInfoSize, "colour-or-gray setting size");
enum tagCOLORORGRAYMODE : uint32_t {
    COLOR_OR_GRAY_ANY = 0,    // colour, gray or binary
    COLOR_OR_GRAY_GRAY = 1,   // colour or gray
    COLOR_OR_GRAY_BINARY = 2, // colour or binary
};

// CColorGapCorrect: ulLightOrder is the channel order of the corrector's
// class map (0 as read; the chain gives 1 for a side fed turned by 180
// degrees).
struct tagCOLORGAPCORRECTINFO {
    uint32_t ulSize;
    uint32_t ulLightOrder;
};
constexpr uint32_t kColorGapCorrectInfoSize = 8;
static_assert(sizeof(tagCOLORGAPCORRECTINFO) == kColorGapCorrectInfoSize, "colour-gap record size");

// CDetectRes: plResolution (may be null) receives the resolution found; the
// margins are lines (top, bottom) and pixels (left, right) the detection
// leaves out.
struct tagDETECTRESINFO {
    uint32_t ulSize;
    int32_t* plResolution;
    int32_t lTopMargin;
    int32_t lBottomMargin;
    int32_t lLeftMargin;
    int32_t lRightMargin;
};
constexpr uint32_t kDetectResInfoSize = sizeof(tagDETECTRESINFO);
static_assert(offsetof(tagDETECTRESINFO, lRightMargin) + sizeof(int32_t) == kDetectResInfoSize,
              "resolution record has no tail padding");

// The deskew settings pSkewCorrectionInfo points to: type 1 measures the
// text slant too (0: the paper's edges alone); ulBackground (present from
// kSkewCorrectionInfoSize on) 1 paints the background white, 2 black, and
// anything else leaves it to the platen colour.
struct tagSKEWCORRECTIONINFO {
    uint32_t ulSize;
    uint32_t type;
    uint32_t ulBackground;
};
constexpr uint32_t kSkewCorrectionInfoTypeSize = offsetof(tagSKEWCORRECTIONINFO, ulBackground);
constexpr uint32_t kSkewCorrectionInfoSize = 12;
static_assert(sizeof(tagSKEWCORRECTIONINFO) == kSkewCorrectionInfoSize, "deskew settings size");
constexpr uint32_t SKEW_CORRECTION_BY_CONTENTS = 1;
constexpr uint32_t SKEW_BACKGROUND_WHITE = 1;
constexpr uint32_t SKEW_BACKGROUND_BLACK = 2;

} // namespace LLiPm
} // namespace Qor

// The generic chain's own settings and chain records.
#include "llipm/framework/NormalFilterInfo.h"
