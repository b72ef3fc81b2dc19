#include "llipm/filters/DetectPatchCode.h"

#include "Log.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

constexpr unsigned long kQuarterTurn = 90;
constexpr unsigned long kHalfTurn = 180;
constexpr unsigned long kThreeQuarterTurn = 270;
constexpr unsigned kPatterns = 16;

// The code of each 4-bar pattern in reading order (first bar in bit 3).
constexpr unsigned long kCodeOfPattern[kPatterns] = {
    PATCHCODE_NONE, PATCHCODE_NONE, PATCHCODE_NONE, PATCHCODE_6,    // 0011
    PATCHCODE_NONE, PATCHCODE_T,    PATCHCODE_4,    PATCHCODE_NONE, // 0101, 0110
    PATCHCODE_NONE, PATCHCODE_2,    PATCHCODE_3,    PATCHCODE_NONE, // 1001, 1010
    PATCHCODE_1,    PATCHCODE_NONE, PATCHCODE_NONE, PATCHCODE_NONE, // 1100
};

// The four bars in the other order.
unsigned Reversed(unsigned pattern)
{
    return ((pattern & 1u) << 3) | ((pattern & 2u) << 1) | ((pattern & 4u) >> 1) | ((pattern & 8u) >> 3);
}

} // namespace

CDetectPatchCode::CDetectPatchCode() : m_pInfo(nullptr) {}

CDetectPatchCode::~CDetectPatchCode() = default;

const char* CDetectPatchCode::getName() const { return "DetectPatchCode"; }

unsigned long CDetectPatchCode::CodeOf(const PatchCodeFound& found, unsigned long angle)
{
    // The scan gives the bars in increasing x or y; they are read the other
    // way where the table in the header says so.
    const bool reverse = found.bars == PatchBars::Vertical ? (angle == kQuarterTurn || angle == kHalfTurn)
                                                           : (angle == kHalfTurn || angle == kThreeQuarterTurn);
    const unsigned pattern = found.pattern % kPatterns;
    return kCodeOfPattern[reverse ? Reversed(pattern) : pattern];
}

RTN CDetectPatchCode::IP(CImg& image)
{
    tagPATCHCODEINFO* info = m_pInfo;
    m_pInfo = nullptr; // the record is the caller's: held for one page only
    if (info == nullptr)
        return RTN_OK;
    info->uiDetected = PATCHCODE_NONE;
    if (image.isNull())
        return RTN_OK;
    const tagIMAGEINFO& page = *static_cast<const tagIMAGEINFO*>(image);
    if (!CPatchCodeScan::Reads(page))
        return RTN_OK;
    bool found = false;
    PatchCodeFound code;
    const RTN r = m_scan.Find(page, &found, &code);
    if (r != RTN_OK) {
        WriteErrorLog("CDetectPatchCode::IP return %d", static_cast<int>(r));
        return r;
    }
    if (found)
        info->uiDetected = CodeOf(code, info->uiAngle);
    return RTN_OK;
}

RTN CDetectPatchCode::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CDetectPatchCode::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CDetectPatchCode::IPLast(CImg&) { return RTN_NOSPT; }

RTN CDetectPatchCode::setInfo(CImg&, void* record)
{
    m_pInfo = nullptr;
    auto* info = static_cast<tagPATCHCODEINFO*>(record);
    if (info == nullptr || info->ulSize != sizeof(tagPATCHCODEINFO))
        return RTN_PAR;
    m_pInfo = info;
    return RTN_OK;
}

RTN CDetectPatchCode::setInfoFirst(CImg&, void*) { return RTN_NOSPT; }
RTN CDetectPatchCode::setInfoMiddle(CImg&, void*) { return RTN_NOSPT; }
RTN CDetectPatchCode::setInfoLast(CImg&, void*) { return RTN_NOSPT; }

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
