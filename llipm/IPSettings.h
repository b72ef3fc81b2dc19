// The setting records of the generic chain's filters.  Each record begins
// with its size in bytes, which the filter's setInfo checks; the sizes are
// the records' own, fixed by the static_asserts below.
#pragma once

#include <cstdint>

#include "llipm/GRCInfo.h"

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

} // namespace LLiPm
} // namespace Qor
