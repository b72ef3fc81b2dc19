#include "llipm/filters/DetectPatchCode.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

CDetectPatchCode::CDetectPatchCode() : m_pInfo(nullptr) {}

CDetectPatchCode::~CDetectPatchCode() = default;

const char* CDetectPatchCode::getName() const { return "DetectPatchCode"; }

RTN CDetectPatchCode::IP(CImg&)
{
    if (m_pInfo != nullptr)
        m_pInfo->uiDetected = PATCHCODE_NONE;
    m_pInfo = nullptr; // the record is the caller's: held for one page only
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
