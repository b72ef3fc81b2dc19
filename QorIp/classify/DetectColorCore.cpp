// The colour page decision.
#include "QorIp/classify/DetectColorCore.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "QorIp/filters/HalftoneFilter.h"

namespace Qor {
namespace Ip {

namespace {

// Decides whether a page is colour by shrinking it and counting blocks of consecutive colour
// lines. init picks the reducer, the resolution and the limits; image feeds bands to the reducer;
// end fetches the reduced image, paints the lines where blocks complete, and lets analyze count
// again and fill the record. The reducer doubles as the state: it exists from init until analyze
// frees it, and without it image and end throw kDetectColorDecided. The record is read at both
// init and end, but its size is the one remembered from init.
constexpr long kPixelBytes = 3;
constexpr long kDefaultReducedDpi = 75;
constexpr long kPageDpiPerReducedDpi = 4;
constexpr long kBlockLinesAt75 = 5;
constexpr long kHalftoneBelowDpi = 300;
constexpr long kRegionMarginMicrons = 5000;
constexpr long kMicronsPerInch = 25400;
constexpr long kPaintStep = 4;
const unsigned char kPaint[kPixelBytes] = {255, 0, 0};

// Blocks for a colour page by intensity, in the table mode.
constexpr unsigned long kTableModeBlocks[] = {2, 1, 2, 5, 8, 12, 16, 24};

// a * b / c without overflow, clamped to a long (c >= 1).
long MulDiv(__int128 a, long b, long c)
{
    const __int128 q = a * b / c;
    const __int128 hi = std::numeric_limits<long>::max();
    const __int128 lo = std::numeric_limits<long>::min();
    return static_cast<long>(q > hi ? hi : q < lo ? lo : q);
}

bool Has(const tagDETECT_COLOR_INFO* info, unsigned long size, unsigned long flag)
{
    // The size is tested first because a first-version record ends before ulFlags.
    return size >= kDetectColorInfoV2Size && (info->ulFlags & flag) != 0;
}

} // namespace

CDetectColor::CDetectColor() { std::memcpy(m_table, DefaultColorThresholds(), sizeof m_table); }

CDetectColor::~CDetectColor() = default;

void CDetectColor::init(tagDETECT_COLOR_INFO* info)
{
    if (info == nullptr)
        throw kDetectColorBadArgument;
    m_ulSize = info->ulSize;
    const bool v2 = m_ulSize >= kDetectColorInfoV2Size;
    const bool fringe = Has(info, m_ulSize, DETECTCOLOR_FLAG_FRINGE);
    const bool store2 = fringe && Has(info, m_ulSize, DETECTCOLOR_FLAG_STORE2);
    // Typed views of the object that m_pResCon owns, kept because option_init is called on these
    // two types only.
    CQorResCon2* con2 = nullptr;
    CQorResCon3* con3 = nullptr;
    if (store2)
        m_pResCon.reset(con3 = IpNewNoThrow<CQorResCon3>());
    else if (fringe)
        m_pResCon.reset(con2 = IpNewNoThrow<CQorResCon2>());
    else
        m_pResCon.reset(IpNewNoThrow<CQorResCon>());
    if (!m_pResCon)
        throw kDetectColorNoMemory;

    long rx = kDefaultReducedDpi;
    long ry = kDefaultReducedDpi;
    if (v2) {
        long d = kDefaultReducedDpi;
        if (info->ulFlags & DETECTCOLOR_FLAG_RES_FROM_PAGE) {
            // The lower page resolution counts: 200 x 300 dpi gives 200 / 4 = 50, while 300 x 300
            // gives 75 and leaves the default.
            const long m = std::min(info->lXResolution, info->lYResolution) / kPageDpiPerReducedDpi;
            if (m >= 1 && m < kDefaultReducedDpi)
                d = m;
        }
        rx = info->lReducedXResolution != 0 ? info->lReducedXResolution : d;
        ry = info->lReducedYResolution != 0 ? info->lReducedYResolution : d;
    }
    // A reduction never enlarges: the page's own resolution is the most.
    if (info->lXResolution >= 1)
        rx = std::min(rx, info->lXResolution);
    if (info->lYResolution >= 1)
        ry = std::min(ry, info->lYResolution);
    if (v2) {
        info->lReducedXResolution = rx;
        info->lReducedYResolution = ry;
    }
    m_pResCon->init(info->lWidth, info->lHeight, info->lXResolution, info->lYResolution, rx, ry);
    // m_table still holds the default table here, since the mode switch comes later; moving that
    // switch up would change what the fringe reducers are given.
    if (con2 != nullptr)
        con2->option_init(m_table, info->lFringeWindow, info->ucDarkThreshold,
                          static_cast<unsigned int>(info->ulFringeColor));
    if (con3 != nullptr)
        con3->option_init(m_table, info->lFringeWindow, info->ucDarkThreshold,
                          static_cast<unsigned int>(info->ulFringeColor));
    // Scales the five lines of a block to the coarser image, rounding up: 50 dpi gives (250 + 74)
    // / 75 = 4. Explicit mode replaces the result below.
    if (v2 && ry < kDefaultReducedDpi)
        m_ulBlockLines =
            static_cast<unsigned long>((kBlockLinesAt75 * ry + kDefaultReducedDpi - 1) / kDefaultReducedDpi);

    switch (info->ulMode) {
    case DETECTCOLOR_MODE_EXPLICIT:
        // This mode does not read ulIntensity, so m_ulColorBlocks keeps its initial 2.
        m_ulBlockLines = info->ulBlockLines;
        m_ulLineRuns = info->ulLineRuns;
        m_ulRunPixels = info->ulRunPixels;
        m_ulBlockCount = 0;
        std::memcpy(m_table, info->ucThreshold, sizeof m_table);
        break;
    case DETECTCOLOR_MODE_PRESET:
        std::memcpy(m_table,
                    info->lSensitivity == 1   ? Sensitivity1ColorThresholds()
                    : info->lSensitivity == 3 ? Sensitivity3ColorThresholds()
                                              : DefaultColorThresholds(),
                    sizeof m_table);
        m_ulColorBlocks = info->ulIntensity == 1 ? 2 : info->ulIntensity == 3 ? 16 : 8;
        break;
    case DETECTCOLOR_MODE_TABLE:
        std::memcpy(m_table, info->ucThreshold, sizeof m_table);
        // An intensity past the table falls back to entry 0, two blocks; 4 gives eight.
        m_ulColorBlocks = info->ulIntensity < sizeof kTableModeBlocks / sizeof kTableModeBlocks[0]
                              ? kTableModeBlocks[info->ulIntensity]
                              : kTableModeBlocks[0];
        break;
    default: break;
    }
}

void CDetectColor::image(const tagQORIMAGEINFO* band)
{
    if (!m_pResCon)
        throw kDetectColorDecided;
    m_pResCon->image(band);
}

void CDetectColor::end(const tagQORIMAGEINFO* band, tagDETECT_COLOR_INFO* info)
{
    image(band);
    end(info);
}

void CDetectColor::pageimage(const tagQORIMAGEINFO* page, tagDETECT_COLOR_INFO* info)
{
    image(page);
    end(info);
}

void CDetectColor::end(tagDETECT_COLOR_INFO* info)
{
    if (!m_pResCon)
        throw kDetectColorDecided;
    m_pResCon->getResultImage(m_reduced, m_buffer);
    m_reduced.lpImage = m_buffer.data();
    if (Has(info, m_ulSize, DETECTCOLOR_FLAG_STORE2) && info->lYResolution < kHalftoneBelowDpi)
        CHalftoneColorGapFilter().FilterProcess(&m_reduced);
    PaintColorLineEx(info);
    // Scans the image as just painted, and its count replaces the one PaintColorLineEx left.
    analyze(info);
}

bool CDetectColor::IsColor(const unsigned char* px) const
{
    const int mx = std::max({px[0], px[1], px[2]});
    const int mn = std::min({px[0], px[1], px[2]});
    // For (200, 180, 150) the spread is 50 and the default entry at 200 is 37, so the pixel is
    // colour.
    return mx - mn > static_cast<int>(m_table[mx]);
}

bool CDetectColor::IsOneLineColor(long y) const
{
    const unsigned char* line = m_reduced.lpImage + y * m_reduced.lSync;
    const unsigned char* above = line - m_reduced.lSync;
    unsigned long run = 0;
    unsigned long runs = 0;
    for (long x = 0; x < m_reduced.lWidth; ++x) {
        if (IsColor(line + x * kPixelBytes) && IsColor(above + x * kPixelBytes))
            ++run;
        else
            run = 0;
        if (run == m_ulRunPixels) {
            ++runs;
            // Restarting here counts long stretches in pieces: five colour pixels with a run
            // length of 2 make two runs.
            run = 0;
        }
    }
    return runs >= m_ulLineRuns;
}

unsigned long CDetectColor::CountBlocks(long start, long end, bool paint)
{
    unsigned long blocks = 0;
    unsigned long lines = 0;
    for (long y = start; y < end; ++y) {
        if (IsOneLineColor(y))
            ++lines;
        else
            lines = 0;
        if (lines == m_ulBlockLines) {
            ++blocks;
            // Twelve colour lines in a row with five to a block make two blocks; the two left over
            // count only if the stretch goes on.
            lines = 0;
            // Line y has been tested by now, but the test of line y + 1 will see the painted
            // pixels above it.
            if (paint) {
                unsigned char* line = m_reduced.lpImage + y * m_reduced.lSync;
                for (long x = 0; x < m_reduced.lWidth; x += kPaintStep)
                    std::memcpy(line + x * kPixelBytes, kPaint, kPixelBytes);
            }
        }
    }
    return blocks;
}

void CDetectColor::ColorOrGray() { m_ulBlockCount = CountBlocks(1, m_reduced.lHeight, false); }

void CDetectColor::ColorOrGrayEx(long start, long end)
{
    if (start < 1 || start >= m_reduced.lHeight)
        start = 1;
    m_ulBlockCount = CountBlocks(start, std::min(end, m_reduced.lHeight), false);
}

void CDetectColor::PaintColorLine() { m_ulBlockCount = CountBlocks(1, m_reduced.lHeight, true); }

// The record is read again at the decision: a page resolution that is no
// longer one (the create refused it) names no region.
bool CDetectColor::Region(const tagDETECT_COLOR_INFO* info, long* start, long* end) const
{
    if (m_ulSize < kDetectColorInfoSize || !(info->ulFlags & DETECTCOLOR_FLAG_REGION) || info->lLength == 0 ||
        info->lYResolution < 1)
        return false;
    const long r = m_reduced.lYResolution;
    // Margin cut from both edges of the region: at 75 dpi 375000 / 25400 = 14 lines. A 300 dpi
    // region with top 600 and length 1200 maps to 150 and 450, giving start 164 and end 436.
    const long c = r * kRegionMarginMicrons / kMicronsPerInch;
    const long top = MulDiv(info->lTop, r, info->lYResolution);
    const long bottom = MulDiv(static_cast<__int128>(info->lTop) + info->lLength, r, info->lYResolution);
    *start = top > std::numeric_limits<long>::max() - c ? top : top + c;
    *end = bottom < std::numeric_limits<long>::min() + c ? bottom : bottom - c;
    return true;
}

void CDetectColor::PaintColorLineEx(const tagDETECT_COLOR_INFO* info)
{
    long start = 0;
    long end = 0;
    if (!Region(info, &start, &end)) {
        PaintColorLine();
        return;
    }
    // Same range rule as ColorOrGrayEx, so painting and counting cover the same lines.
    if (start < 1 || start >= m_reduced.lHeight)
        start = 1;
    m_ulBlockCount = CountBlocks(start, std::min(end, m_reduced.lHeight), true);
}

void CDetectColor::analyze(tagDETECT_COLOR_INFO* info)
{
    m_pResCon.reset();
    long start = 0;
    long end = 0;
    if (Region(info, &start, &end))
        ColorOrGrayEx(start, end);
    else
        ColorOrGray();
    info->ulColorCount = m_ulBlockCount;
    info->bColorImage = m_ulBlockCount >= m_ulColorBlocks ? 1 : 0;
}

} // namespace Ip
} // namespace Qor
