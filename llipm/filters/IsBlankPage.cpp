/*
 * Judges a page blank when its edge count is low enough for the chosen level. setInfo must run
 * first: it keeps the caller's result pointer, and the tests refuse to run without one. IP then
 * goes through IsBlankPage to IsBlankPageForGray, which has the library count edges in the frame
 * from countEdgeInfo and compares the sum with a BlankSkipThresh value. IsBlankPageForBin is a
 * separate test with its own divisor and ratio, called directly. Failures are reported by the
 * return code and leave the result byte unwritten.
 */
#include "llipm/filters/IsBlankPage.h"

#include <algorithm>
#include <cstring>

#include "QorIp/QorIp.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"
#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "IsBlankPage";
constexpr double kMarginMm = 5.0;
constexpr double kMmPerInch = 25.4;
constexpr unsigned long kEdgeCountMethod = 10;
constexpr long kBaseDpi = 600;
// The area the 1-bit test's count starts from, and the resolution step of
// its divisor.
constexpr unsigned long kBinTestArea = 30000;
constexpr long kDpiPerDivisorUnit = 100;

// T10, T20, T50 and T100 at one resolution.
struct Curve {
    long dpi;
    // Edge counts allowed at levels 10, 20, 50 and 100, in that order.
    long t[4];
};
// The last row of each table is the 600 dpi curve, scaled for any
// resolution the table does not name.
const Curve kBin[] = {
    {100, {409, 885, 2396, 65000}},          {150, {676, 1356, 3686, 100000}},  {200, {915, 1862, 5025, 150000}},
    {240, {1000, 2200, 6000, 160000}},       {300, {1484, 2922, 7823, 220000}}, {400, {2026, 3951, 10541, 300000}},
    {kBaseDpi, {3270, 6187, 16108, 440000}},
};
const Curve kGray[] = {
    {100, {196, 358, 970, 17000}},           {150, {367, 647, 1834, 38000}},    {200, {571, 1011, 2880, 75000}},
    {240, {700, 1400, 3800, 80000}},         {300, {1127, 2083, 5597, 100000}}, {400, {1879, 3150, 8566, 160000}},
    {kBaseDpi, {3491, 6281, 15525, 400000}},
};
const Curve kColor[] = {
    {100, {199, 358, 1011, 17000}},          {150, {357, 659, 1768, 37000}},    {200, {557, 1034, 2869, 75000}},
    {240, {700, 1400, 3900, 80000}},         {300, {1118, 2069, 5599, 100000}}, {400, {1737, 3231, 8484, 160000}},
    {kBaseDpi, {3623, 6438, 15650, 400000}},
};

// Picks the segment that holds the level. Gray at 200 dpi and level 15 lies halfway between 571
// and 1011, giving 791. Levels above 100 still use the last segment's two points.
long OnCurve(const long (&t)[4], long slice)
{
    if (slice <= 10)
        return BlankSkipThresh::GetThreshFrom2Point(0, 0, 10, t[0], slice);
    if (slice <= 20)
        return BlankSkipThresh::GetThreshFrom2Point(10, t[0], 20, t[1], slice);
    if (slice <= 50)
        return BlankSkipThresh::GetThreshFrom2Point(20, t[1], 50, t[2], slice);
    return BlankSkipThresh::GetThreshFrom2Point(50, t[2], 100, t[3], slice);
}

template <std::size_t N> long Lookup(const Curve (&table)[N], long slice, long dpi)
{
    // Stops before the last row, because the scaling below gives the same value at 600 dpi. Other
    // resolutions need an exact match; gray at 1200 dpi and level 10 gives 3491 * 1200 / 600 =
    // 6982.
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (table[i].dpi == dpi)
            return OnCurve(table[i].t, slice);
    // The 600 dpi value is truncated first, then scaled in integers.
    return OnCurve(table[N - 1].t, slice) * dpi / kBaseDpi;
}

} // namespace

long BlankSkipThresh::GetThreshFrom2Point(long x1, long y1, long x2, long y2, long x)
{
    // The leading :: reaches the library function; without it the method would call itself without
    // end.
    return ::GetThreshFrom2Point(x1, y1, x2, y2, x);
}

long BlankSkipThresh::GetThreshBin(long slice, long dpi) { return Lookup(kBin, slice, dpi); }
long BlankSkipThresh::GetThreshGray(long slice, long dpi) { return Lookup(kGray, slice, dpi); }
long BlankSkipThresh::GetThreshColor(long slice, long dpi) { return Lookup(kColor, slice, dpi); }

long BlankSkipThresh::GetThresh(long slice, long bitsPerPixel, long dpi)
{
    switch (bitsPerPixel) {
    case 1: return GetThreshBin(slice, dpi);
    case 8: return GetThreshGray(slice, dpi);
    case 24: return GetThreshColor(slice, dpi);
    // A 16-bit gray page is accepted by IsBlankPageForGray and gets 0 here, so it counts as blank
    // only when no edges are found.
    default: return 0;
    }
}

// Each pair is a resolution and the factor added to its hundreds of dpi, so 300 dpi divides by 3 +
// 0.4 = 3.4. Unused slots stay zero.
const double CIsBlankPage::DEFAULTBLANKSKIPPLUS[2 * kPairs] = {100, 0,   150, 0,   200, 0, 240, 0, 300, 0.4,
                                                               400, 1.1, 600, 1.8, 0,   0, 0,   0, 0,   0};
const double CIsBlankPage::kChainPairs[2 * kPairs] = {100, -0.16, 150, 0.36,  200, -0.1, 240, -0.1, 300, -0.17,
                                                      400, -0.27, 600, -0.44, 0,   0,    0,   0,    0,   0};

CIsBlankPage::CIsBlankPage() : CIsBlankPage(kDefaultBinNumber, DEFAULTBLANKSKIPPLUS, false) {}

CIsBlankPage::CIsBlankPage(unsigned long number, const double* pairs, bool flag)
    : m_info(), m_flag(flag), m_number(number), m_pairs()
{
    // The array must hold all 20 values. A null pointer leaves the pairs at zero, so the divisor
    // is then the hundreds of dpi alone.
    if (pairs != nullptr)
        std::copy(pairs, pairs + 2 * kPairs, m_pairs);
}

CIsBlankPage::~CIsBlankPage() = default;

const char* CIsBlankPage::getName() const { return kName; }

RTN CIsBlankPage::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    // The record is checked in a local copy, so a refused one leaves the earlier settings as they
    // were.
    INFO info;
    std::memcpy(&info.ulSize, record, sizeof(info.ulSize));
    if (info.ulSize != kInfoSize)
        return RTN_PAR;
    std::memcpy(&info, record, sizeof(info));
    if (info.pbBlankPage == nullptr)
        return RTN_PAR;
    // Only the pointer is kept: the caller's byte must stay valid until the page has been judged.
    m_info = info;
    *m_info.pbBlankPage = 0;
    return RTN_OK;
}

RTN CIsBlankPage::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CIsBlankPage::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CIsBlankPage::setInfoLast(CImg&, void*) { return RTN_OK; }
RTN CIsBlankPage::IP(CImg& image) { return IsBlankPage(image); }
// The margins and thresholds apply to a whole page, so bands are refused.
RTN CIsBlankPage::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CIsBlankPage::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CIsBlankPage::IPLast(CImg&) { return RTN_NOSPT; }

RTN CIsBlankPage::IsBlankPage(CImg& image)
{
    if (image.isNull() || m_info.pbBlankPage == nullptr)
        return RTN_PAR;
    // Level 0 turns the test off: the page is reported as not blank without being counted.
    if (m_info.lBlankSkipSlice == 0) {
        *m_info.pbBlankPage = 0;
        return RTN_OK;
    }
    return IsBlankPageForGray(image);
}

tagCOUNT_EDGE_INFO CIsBlankPage::countEdgeInfo(const CImg& image) const
{
    const tagIMAGEINFO& page = *static_cast<const tagIMAGEINFO*>(image);
    // Truncated to whole pixels: 300 dpi gives 300 * 5 / 25.4 = 59. Each axis uses its own
    // resolution.
    const long mx = static_cast<long>(page.lXResolution * kMarginMm / kMmPerInch);
    const long my = static_cast<long>(page.lYResolution * kMarginMm / kMmPerInch);
    tagCOUNT_EDGE_INFO count{};
    count.ulSize = ::kCountEdgeInfoSize;
    count.ulMethod = kEdgeCountMethod;
    count.lSlice = m_info.ucEdgeSlice;
    count.lCurrentSlice = m_info.ucEdgeCurrentSlice;
    count.lLeft = mx;
    count.lTop = my;
    count.lRight = page.lWidth - mx;
    count.lBottom = page.lHeight - my;
    // One bad side drops the margins on both axes. A page 100 pixels wide at 300 dpi would get
    // left 59 and right 41, so it is counted whole, as is a page whose resolution gives a margin
    // of 0.
    if (count.lLeft <= 0 || count.lTop <= 0 || count.lRight <= 0 || count.lBottom <= 0 || count.lLeft >= count.lRight ||
        count.lTop >= count.lBottom) {
        count.lLeft = 0;
        count.lTop = 0;
        count.lRight = page.lWidth;
        count.lBottom = page.lHeight;
    }
    return count;
}

RTN CIsBlankPage::IsBlankPageForGray(CImg& image)
{
    if (image.isNull() || m_info.pbBlankPage == nullptr)
        return RTN_PAR;
    if (CheckImage(image, {{1, 1, IMG_ORDER_PIXEL},
                           {8, 1, IMG_ORDER_PIXEL},
                           {16, 1, IMG_ORDER_PIXEL},
                           {8, 3, IMG_ORDER_PIXEL},
                           {8, 3, IMG_ORDER_LINE}}) != RTN_OK)
        return RTN_PAR;
    tagCOUNT_EDGE_INFO count = countEdgeInfo(image);
    tagQORIMAGEINFO record = QorRecordOf(image);
    // The error code is read at once, before another library call can replace it.
    if (::CountEdge(&record, &count) != 0)
        return ::IpGetLastError() == ::IP_ERROR_NOMEMORY ? RTN_NOMEM : RTN_PAR;
    const tagIMAGEINFO& page = *static_cast<const tagIMAGEINFO*>(image);
    // Samples times bits gives 24 for colour in either order, and only the horizontal resolution
    // picks the curve. A count equal to the threshold is still blank: gray at 300 dpi and level 20
    // allows 2083 edges.
    const long thresh = BlankSkipThresh::GetThresh(m_info.lBlankSkipSlice, page.lSpp * page.lBps, page.lXResolution);
    *m_info.pbBlankPage = thresh >= count.lHorzEdges + count.lVertEdges ? 1 : 0;
    return RTN_OK;
}

// The count divided by the divisor must stay strictly below ulRatioThresh. With the default pairs
// at 200 dpi the divisor is 2, so a count of 240 gives 120 and the page is blank from a threshold
// of 121 up.
RTN CIsBlankPage::IsBlankPageForBin(CImg& image)
{
    if (image.isNull() || m_info.pbBlankPage == nullptr)
        return RTN_PAR;
    if (CheckImage(image, {{1, 1, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    const tagIMAGEINFO& page = *static_cast<const tagIMAGEINFO*>(image);
    double factor = 0;
    // The first exact match wins. A resolution not listed keeps factor 0, so 250 dpi divides by 2,
    // the integer part of 250 / 100.
    for (int i = 0; i < kPairs; ++i)
        if (m_pairs[2 * i] == static_cast<double>(page.lXResolution)) {
            factor = m_pairs[2 * i + 1];
            break;
        }
    // Below 100 dpi, or with a negative factor at 100 dpi, there is nothing
    // sound to divide by.
    const double divisor = factor + static_cast<double>(page.lXResolution / kDpiPerDivisorUnit);
    // Written as a negation so that a NaN factor from the caller's pairs is refused too.
    if (!(divisor > 0))
        return RTN_PAR;

    tagBITNUMRATIOINFO count{};
    count.ulSize = ::kBitNumRatioInfoSize;
    // This field works both ways: ulBinWord goes in, and the count is read back from it after the
    // call.
    count.ulCount = m_info.ulBinWord;
    count.ulArea = kBinTestArea;
    count.lLevel = m_info.lBlankSkipSlice;
    count.bInvert = m_flag ? 1 : 0;
    count.ulMode = m_number; // the chain's 257: edges, frame left out
    tagQORIMAGEINFO record = QorRecordOf(image);
    ::IsBlankPageEx2(&record, &count);
    // Success is judged by the library's last error, so no other library call may come between the
    // two.
    const int error = ::IpGetLastError();
    if (error != 0)
        return error == ::IP_ERROR_NOMEMORY ? RTN_NOMEM : RTN_PAR;
    *m_info.pbBlankPage =
        static_cast<double>(m_info.ulRatioThresh) > static_cast<double>(count.ulCount) / divisor ? 1 : 0;
    return RTN_OK;
}

} // namespace LLiPm
} // namespace Qor
