/*
 * Cleans 1-bit pages by handing them to the library calls EraseDot and BinFilter. setInfo checks
 * the settings record and keeps a copy, which a later IP call reads to choose the passes or the
 * level. Each pass wraps the page's buffer in a library record and gives it as both source and
 * target, so a pass works on the result of the one before.
 */
#include "llipm/filters/BinCleanup.h"

#include <cstring>

#include "QorIp/QorIp.h"
#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"

namespace Qor {
namespace LLiPm {

namespace {

// The two library calls report success differently, EraseDot with 1 and BinFilter with 0, so each
// result needs its own constant.
constexpr long kEraseDotDone = 1;
constexpr long kBinFilterOk = 0;

RTN CheckBinary(const CImg& image) { return CheckImage(image, {{1, 1, IMG_ORDER_PIXEL}}); }

// The 8-byte records of both filters: size word checked, then copied.
template <class Record> RTN TakeRecord(Record& into, void* record, uint32_t size)
{
    if (record == nullptr)
        return RTN_PAR;
    // The size word is read by memcpy, so the record needs no alignment. On a mismatch into is not
    // touched and the former settings stay in force.
    uint32_t got;
    std::memcpy(&got, record, sizeof(got));
    if (got != size)
        return RTN_PAR;
    std::memcpy(&into, record, sizeof(into));
    return RTN_OK;
}

RTN RunBinFilter(CImg& image, unsigned long mode)
{
    tagBINFILTERINFO filter{};
    filter.ulSize = ::kBinFilterInfoSize;
    filter.ulMode = mode;
    tagQORIMAGEINFO record = QorRecordOf(image);
    return ::BinFilter(&record, &record, &filter) == kBinFilterOk ? RTN_OK : RTN_PAR;
}

} // namespace

// With type 0 neither pass is chosen, so IP before any setInfo leaves a valid page unchanged.
CBinIPFilter::CBinIPFilter() : m_info{kBinIPFilterInfoSize, 0} {}
CBinIPFilter::~CBinIPFilter() = default;
const char* CBinIPFilter::getName() const { return "BinIPFilter"; }

RTN CBinIPFilter::setInfo(CImg&, void* record) { return TakeRecord(m_info, record, kBinIPFilterInfoSize); }
RTN CBinIPFilter::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CBinIPFilter::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CBinIPFilter::setInfoLast(CImg&, void*) { return RTN_OK; }
RTN CBinIPFilter::IP(CImg& image) { return BinIPFilter(image); }
RTN CBinIPFilter::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CBinIPFilter::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CBinIPFilter::IPLast(CImg&) { return RTN_NOSPT; }

RTN CBinIPFilter::BinIPFilter(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    if (CheckBinary(image) != RTN_OK)
        return RTN_PAR;
    if ((m_info.type & BINIPFILTER_ERASE_DOT) != 0) {
        // The black pass sees the page as the white pass left it. A failure returns at once, so
        // the pattern filter does not run after it.
        for (unsigned long mode : {::ERASEDOT_WHITE, ::ERASEDOT_BLACK}) {
            tagERASEDOTINFO dots{};
            dots.ulSize = ::kEraseDotInfoSize;
            dots.ulMode = mode;
            tagQORIMAGEINFO record = QorRecordOf(image);
            if (::EraseDot(&record, &record, &dots) != kEraseDotDone)
                return RTN_PAR;
        }
    }
    if ((m_info.type & BINIPFILTER_PATTERN) != 0)
        return RunBinFilter(image, kPatternMode);
    return RTN_OK;
}

CEPubFilter::CEPubFilter() : m_info{kEPubFilterInfoSize, 0} {}
CEPubFilter::~CEPubFilter() = default;
const char* CEPubFilter::getName() const { return "EPubFilter"; }

RTN CEPubFilter::setInfo(CImg&, void* record) { return TakeRecord(m_info, record, kEPubFilterInfoSize); }
RTN CEPubFilter::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CEPubFilter::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CEPubFilter::setInfoLast(CImg&, void*) { return RTN_OK; }
RTN CEPubFilter::IP(CImg& image) { return EPubFilter(image); }
RTN CEPubFilter::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CEPubFilter::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CEPubFilter::IPLast(CImg&) { return RTN_NOSPT; }

RTN CEPubFilter::EPubFilter(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    if (CheckBinary(image) != RTN_OK)
        return RTN_PAR;
    // The level travels in the same mode word as the flag that selects the levelled filter.
    return RunBinFilter(image, ::BINFILTER_LEVELLED | m_info.ulLevel);
}

} // namespace LLiPm
} // namespace Qor
