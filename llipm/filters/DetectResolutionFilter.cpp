/*
 * Measures the resolution of a whole gray or colour page with the library's DetectResolution and
 * hands the value to the caller. setInfo copies a record with the four margins and a pointer to
 * the result word; IP then runs DetectRes, which checks the page, lets DetectionRecord join those
 * margins to the page's geometry, and stores the answer. The page's own resolution fields are only
 * read here, not updated.
 */
#include "llipm/filters/DetectResolutionFilter.h"

#include <cstring>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "DetectRes";
constexpr long kSampleBits = 8;
constexpr long kLibraryOk = 0;
// The detection's own edge threshold, compare ratio and unit size.
constexpr long kDetectionDefault = -1;

} // namespace

CDetectRes::CDetectRes() : m_info() {}

CDetectRes::~CDetectRes() = default;

const char* CDetectRes::getName() const { return kName; }

RTN CDetectRes::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    uint32_t size;
    // The size word is checked alone first, so a record of another size is not copied and the
    // settings already held stay.
    std::memcpy(&size, record, sizeof(size));
    if (size != kDetectResInfoSize)
        return RTN_PAR;
    // The result pointer is copied as it is, so the word behind it must still exist when IP runs.
    std::memcpy(&m_info, record, sizeof(m_info));
    return RTN_OK;
}

RTN CDetectRes::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CDetectRes::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CDetectRes::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CDetectRes::IP(CImg& image) { return DetectRes(image); }
RTN CDetectRes::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CDetectRes::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CDetectRes::IPLast(CImg&) { return RTN_NOSPT; }

tagDETECT_RESOLUTION_INFO CDetectRes::DetectionRecord(const tagQORIMAGEINFO& page) const
{
    tagDETECT_RESOLUTION_INFO info{};
    info.ulSize = kDetectResolutionInfoSize;
    info.ulCommand = DETECTRES_ONESHOT;
    info.pHandle = nullptr;
    info.lWidth = page.lWidth;
    info.lHeight = page.lHeight;
    info.lXResolution = page.lXResolution;
    info.lYResolution = page.lYResolution;
    info.lEdgeThreshold = kDetectionDefault;
    info.lCompareRatio = kDetectionDefault;
    info.lUnitSize = kDetectionDefault;
    info.lLeftMargin = m_info.lLeftMargin;
    info.lRightMargin = m_info.lRightMargin;
    info.lTopMargin = m_info.lTopMargin;
    info.lBottomMargin = m_info.lBottomMargin;
    return info;
}

RTN CDetectRes::DetectRes(CImg& page)
{
    const tagIMAGEINFO& image = *static_cast<const tagIMAGEINFO*>(page);
    // Tested before the format, so a page with unequal resolutions, say 300 x 600, is RTN_NOSPT
    // whatever its layout.
    if (image.lXResolution != image.lYResolution)
        return RTN_NOSPT;
    if (CheckImage(page, {{kSampleBits, 1, IMG_ORDER_PIXEL}, {kSampleBits, 3, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    tagQORIMAGEINFO record = QorRecordOf(page);
    tagDETECT_RESOLUTION_INFO info = DetectionRecord(record);
    // Every nonzero answer becomes RTN_PAR, and the caller's word then keeps its former value.
    if (::DetectResolution(&record, &info) != kLibraryOk)
        return RTN_PAR;
    // A null pointer is allowed: the detection still runs and its return code counts, but the
    // measured value is dropped.
    if (m_info.plResolution != nullptr)
        *m_info.plResolution = static_cast<int32_t>(info.lResolution);
    return RTN_OK;
}

} // namespace LLiPm
} // namespace Qor
