/*
 * Decides between colour, gray and binary output for a whole page by filling three linked records
 * and handing them to the library's DetectColorMode. setInfo must come first: it keeps a copy of
 * the caller's record, whose pointers lead to the setting, the optional threshold builder and the
 * result word. IP then runs DetectColorOrGray, which checks the page, has BuildRecords combine
 * that setting with the page's size and resolution, and translates the answer twice: ResultOfMode
 * makes the decision, MapDetectResult the return code.
 */
#include "llipm/filters/DetectColorOrGray.h"

#include <cstring>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "DetectColorOrGray";
constexpr long kColorBits = 8;
constexpr long kColorSamples = 3;
constexpr unsigned int kThresholdEntries = sizeof(tagDETECT_COLOR_INFO::ucThreshold);

// Below 300 dpi the colour test corrects colour fringes on the way, with
// its second line store and the halftone filter, and reduces the page by
// the page's own resolution.
constexpr long kFringeBelowDpi = 300;
constexpr unsigned long kLowResolutionFlags =
    DETECTCOLOR_FLAG_RES_FROM_PAGE | DETECTCOLOR_FLAG_STORE2 | DETECTCOLOR_FLAG_FRINGE;

// The gray test leaves 2 mm out at each side: x resolution x 20 / 254.
constexpr long kSideMarginTenthMm = 20;
constexpr long kTenthMmPerInch = 254;

// DetectColorMode's results from the colour test.
constexpr long kColorNoMemory = -2;
// -2 is left out because MapDetectResult answers it earlier with RTN_NOMEM; a nonzero result found
// in neither place becomes RTN_DEBUG.
constexpr long kColorBadRecord[] = {-7, -6, -5, -4, -3, -1};

// Colour is a candidate in each valid set; the setting only chooses which of gray and binary may
// compete with it.
unsigned long CandidateModes(uint32_t mode)
{
    switch (mode) {
    case COLOR_OR_GRAY_ANY: return COLORMODE_COLOR | COLORMODE_GRAY | COLORMODE_BINARY;
    case COLOR_OR_GRAY_GRAY: return COLORMODE_COLOR | COLORMODE_GRAY;
    case COLOR_OR_GRAY_BINARY: return COLORMODE_COLOR | COLORMODE_BINARY;
    default: return 0; // the test refuses an empty set
    }
}

} // namespace

// The pointers start out null, which is how DetectColorOrGray recognises that no record was taken
// yet.
CDetectColorOrGray::CDetectColorOrGray() : m_info() { m_info.ulSize = kInfoSize; }

CDetectColorOrGray::~CDetectColorOrGray() = default;

const char* CDetectColorOrGray::getName() const { return kName; }

RTN CDetectColorOrGray::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    uint32_t size;
    // Only the size word is read at first, so a record of another size is refused before the full
    // copy could run past its end.
    std::memcpy(&size, record, sizeof(size));
    if (size != kInfoSize)
        return RTN_PAR;
    INFO info;
    std::memcpy(&info, record, sizeof(info));
    if (info.pDetectColorOrGrayInfo == nullptr || info.plResult == nullptr)
        return RTN_PAR;
    // Stored only after the checks, so a refused record leaves the former one in force. The copy
    // is shallow: the setting, the builder and the result word must still exist when IP runs.
    m_info = info;
    return RTN_OK;
}

RTN CDetectColorOrGray::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CDetectColorOrGray::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CDetectColorOrGray::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CDetectColorOrGray::IP(CImg& image) { return DetectColorOrGray(image, kCommandPage); }
RTN CDetectColorOrGray::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CDetectColorOrGray::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CDetectColorOrGray::IPLast(CImg&) { return RTN_NOSPT; }

void CDetectColorOrGray::BuildRecords(const tagQORIMAGEINFO& image, int command, Records& out) const
{
    // Read through the pointer at each call, so a change the caller makes to the setting after
    // setInfo takes effect here.
    const tagDETECTCOLORORGRAYINFO& setting = *m_info.pDetectColorOrGrayInfo;

    tagDETECT_COLOR_INFO& color = out.color;
    color = tagDETECT_COLOR_INFO();
    color.ulSize = kDetectColorInfoSize;
    color.ulCommand = static_cast<unsigned long>(command);
    color.lWidth = image.lWidth;
    color.lHeight = image.lHeight;
    color.lXResolution = image.lXResolution;
    color.lYResolution = image.lYResolution;
    color.lSensitivity = setting.lSensitivityOfAutoColor;
    color.ulIntensity = setting.ulIntensityOfAutoColor;
    color.lLength = setting.lLength;
    color.ulMode = DETECTCOLOR_MODE_PRESET;
    // Only the y resolution counts: a page of 200 dpi gets the flags, one of exactly 300 keeps
    // them at 0.
    if (image.lYResolution < kFringeBelowDpi)
        color.ulFlags = kLowResolutionFlags;
    // The table is used only if the builder reports success; with no builder, or one that returns
    // false, the preset mode set above stays.
    if (m_info.pThresholdBuilder != nullptr &&
        m_info.pThresholdBuilder->BuildThreshold(color.ucThreshold, kThresholdEntries))
        color.ulMode = DETECTCOLOR_MODE_TABLE;

    tagDETECT_GRAY_INFO& gray = out.gray;
    gray = tagDETECT_GRAY_INFO();
    gray.ulSize = kDetectGrayInfoSize;
    gray.lWidth = image.lWidth;
    gray.lHeight = image.lHeight;
    gray.lXResolution = image.lXResolution;
    gray.lYResolution = image.lYResolution;
    gray.ucBinarizeThreshold = m_info.ucBinarizeThreshold;
    gray.ucWhiteThreshold = m_info.ucWhiteThreshold;
    gray.ucGrayThreshold1 = m_info.ucGrayThresholdLow;
    gray.ucGrayThreshold2 = m_info.ucGrayThresholdHigh;
    gray.lIntensity = static_cast<long>(m_info.ulGrayBlockThreshold);
    gray.lLength = setting.lLength;
    gray.lTop = 0;
    // Integer division truncates: 300 dpi gives 6000 / 254 = 23 pixels. The product comes first,
    // since 20 / 254 alone would be 0.
    gray.lLeftMargin = image.lXResolution * kSideMarginTenthMm / kTenthMmPerInch;
    gray.lRightMargin = gray.lLeftMargin;

    tagDETECT_COLOR_MODE_INFO& mode = out.mode;
    mode = tagDETECT_COLOR_MODE_INFO();
    mode.ulSize = kDetectColorModeInfoSize;
    mode.ulCandidateModes = CandidateModes(setting.Mode);
    mode.ulResultMode = 0;
    // These point into out itself, so out must outlive the test that reads mode.
    mode.pDetectColorInfo = &color;
    mode.pDetectGrayInfo = &gray;
}

RTN CDetectColorOrGray::MapDetectResult(long result)
{
    if (result == 0)
        return RTN_OK;
    if (result == kColorNoMemory)
        return RTN_NOMEM;
    for (long bad : kColorBadRecord)
        if (result == bad)
            return RTN_PAR;
    return RTN_DEBUG;
}

// The order of the tests is the priority: colour wins over gray and gray over binary, so a mask
// with both gray and binary gives gray. An empty mask counts as colour.
int32_t CDetectColorOrGray::ResultOfMode(unsigned long mask)
{
    if (mask & COLORMODE_COLOR)
        return COLOR_OR_GRAY_RESULT_COLOR;
    if (mask & COLORMODE_GRAY)
        return COLOR_OR_GRAY_RESULT_GRAY;
    if (mask & COLORMODE_BINARY)
        return COLOR_OR_GRAY_RESULT_BINARY;
    return COLOR_OR_GRAY_RESULT_COLOR;
}

RTN CDetectColorOrGray::DetectColorOrGray(CImg& image, int command)
{
    if (m_info.pDetectColorOrGrayInfo == nullptr || m_info.plResult == nullptr)
        return RTN_PAR;
    int32_t& result = *m_info.plResult;
    // Set before the checks so that the early returns and both catch branches leave a decision in
    // the caller's word.
    result = COLOR_OR_GRAY_RESULT_COLOR;
    if (image.isNull())
        return RTN_OK; // nothing to decide: the page stays as it is
    if (CheckImage(image, {{kColorBits, kColorSamples, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_DEBUG;
    try {
        tagQORIMAGEINFO record = QorRecordOf(image);
        Records records;
        BuildRecords(record, command, records);
        const long rc = ::DetectColorMode(&record, &records.mode);
        // Written before rc is looked at. BuildRecords set ulResultMode to 0, so a test that fails
        // without touching it still yields colour.
        result = ResultOfMode(records.mode.ulResultMode);
        return MapDetectResult(rc);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    } catch (...) {
        return RTN_PAR;
    }
}

} // namespace LLiPm
} // namespace Qor
