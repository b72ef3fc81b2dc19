// The resolution detector.
#include "QorIp/classify/DetectResolutionCore.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/classify/DetectLuminance.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/IpUnits.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kDefaultEdgeThreshold = 30;
constexpr long kDefaultCompareRatio = 1536;
constexpr long kDefaultUnitMm = 60;
constexpr long kMicronsPerMm = 1000;
constexpr long kLowestDpi = 150;
// Divides a unit's area to give the edge count below which it is plain: a 708 by 708 unit gives
// 501264 / 8192 = 61.
constexpr long kAreaPerEdge = 8192;
constexpr long kFeatureFactor = 16;
constexpr int kRatioShift = 10;

constexpr unsigned char kNone = 0;
constexpr unsigned char kRising = 1;
constexpr unsigned char kFalling = 2;

long Bounded(long v) { return std::min(std::max(v, 0L), kIpMaxDimension); }

// s mm at dpi in pixels, held to a little more than any line.
long UnitPixels(long mm, long dpi)
{
    // Both are record words: a length beyond a long is beyond every line.
    long microns = 0;
    const long p = CheckedMul(mm, kMicronsPerMm, microns) ? IpMicronsToPixels(microns, dpi)
                   : dpi == 0                             ? 0
                   : (mm < 0) != (dpi < 0)                ? LONG_MIN
                                                          : LONG_MAX;
    // One more than the longest line is enough for Grid to settle on a single unit, and it keeps
    // the stored size small.
    return std::min(p, kIpMaxDimension + 1);
}

// Units across a length and their size.
void Grid(long length, long unit, long* count, long* size)
{
    // A length shorter than the unit still reports the full unit as its size, so the area in
    // CalcResult is that of a whole unit. Otherwise the size grows to share out the rest: length
    // 1000 with unit 300 gives 3 units of 333, and the last one also takes the odd pixel.
    if (length < unit) {
        *count = 1;
        *size = unit;
    } else {
        *count = length / unit;
        *size = length / *count;
    }
}

} // namespace

void CDetectResolution::UnInit()
{
    // Assigning new vectors gives the storage back, which clear() would not. m_pPrevLine may point
    // into m_ownLine, so it is cleared as well.
    m_ownLine = IpVector<unsigned char>();
    m_pEdgeData = IpVector<Sequence>();
    m_v = Pass();
    m_s = Pass();
    m_pPrevLine = nullptr;
    m_lLineLength = m_lLineCount = m_lXRes = m_lYRes = 0;
    m_lEdgeThreshold = m_lCompareRatio = m_lResolution = m_lLinesDone = 0;
    m_lUnitWidth = m_lUnitHeight = m_lUnitsAcross = m_lUnitRows = m_lUnitRow = m_lRowLines = 0;
    m_lLeft = m_lRight = m_lTop = m_lBottom = m_lSkip = m_lRemaining = 0;
}

long CDetectResolution::Init(const tagDETECT_RESOLUTION_INFO* info)
{
    if (info == nullptr)
        return kDetectBadData;
    // A shorter record leaves the margins as they stand, which is zero after construction or
    // UnInit.
    if (info->ulSize >= kDetectResolutionInfoSize) {
        m_lLeft = Bounded(info->lLeftMargin);
        m_lRight = Bounded(info->lRightMargin);
        m_lTop = Bounded(info->lTopMargin);
        m_lBottom = Bounded(info->lBottomMargin);
    }
    // The margins are bounded above; the sizes are held to the image limits
    // both ways before the margins come off them.
    if (info->lWidth < 1 || info->lHeight < 1 || info->lWidth > kIpMaxDimension || info->lHeight > kIpMaxDimension)
        return kDetectBadData;
    m_lLineLength = info->lWidth - m_lLeft - m_lRight;
    m_lLineCount = info->lHeight - m_lTop - m_lBottom;
    if (m_lLineLength < 1 || m_lLineCount < 1)
        return kDetectBadData;
    if (info->lXResolution < 1 || info->lYResolution < 1)
        return kDetectBadData;
    m_lXRes = info->lXResolution;
    m_lYRes = info->lYResolution;
    // Only lines between the top and bottom margins use up this count; LineProc ignores what
    // follows.
    m_lRemaining = m_lLineCount;
    m_lSkip = m_lTop;
    m_lLinesDone = 0;
    m_lEdgeThreshold = info->lEdgeThreshold < 1 ? kDefaultEdgeThreshold : info->lEdgeThreshold;
    m_lCompareRatio = info->lCompareRatio < 1 ? kDefaultCompareRatio : info->lCompareRatio;
    m_ownLine.assign(static_cast<std::size_t>(m_lLineLength), 0);
    // One sequence per column, kept from line to line and across bands, since a vertical feature
    // may span both.
    m_pEdgeData.assign(static_cast<std::size_t>(m_lLineLength), Sequence{kNone, 0});
    return UnitInit(info);
}

long CDetectResolution::UnitInit(const tagDETECT_RESOLUTION_INFO* info)
{
    const long mm = info->lUnitSize > 0 ? info->lUnitSize : kDefaultUnitMm;
    const long w = UnitPixels(mm, m_lXRes);
    // Grid divides by the unit size, so a unit that comes to no pixels is refused here.
    if (w == 0)
        return kDetectBadData;
    Grid(m_lLineLength, w, &m_lUnitsAcross, &m_lUnitWidth);
    const long h = UnitPixels(mm, m_lYRes);
    if (h == 0)
        return kDetectBadData;
    Grid(m_lLineCount, h, &m_lUnitRows, &m_lUnitHeight);
    // Units are stored row by row; Flush uses the same layout.
    const std::size_t units = static_cast<std::size_t>(m_lUnitsAcross) * static_cast<std::size_t>(m_lUnitRows);
    for (Pass* p : {&m_v, &m_s}) {
        p->e.assign(units, 0);
        p->c1.assign(units, 0);
        p->c2.assign(units, 0);
        p->total = 0;
    }
    m_lUnitRow = 0;
    m_lRowLines = 0;
    return kDetectOk;
}

// Advances one sequence by one brightness difference. A turn leaves run at 1 and each flat step
// adds 1, so at the next turn run is the feature's width in pixels. After a turn at step 10, a
// turn at 11 adds to c1 and c2, one at 12 to c2 only, and one at 13 to neither.
void CDetectResolution::Step(Sequence& seq, int d, Counts& run) const
{
    // The threshold itself is not an edge: at 30, a difference of 30 is flat and 31 is rising.
    const unsigned char edge = d > m_lEdgeThreshold ? kRising : d < -m_lEdgeThreshold ? kFalling : kNone;
    if (edge == kNone) {
        ++seq.run;
        return;
    }
    if (seq.direction == kNone) {
        ++run.e;
        seq.direction = edge;
        return;
    }
    if (edge == seq.direction) {
        // The slope simply continues from the step before, so a ramp over several pixels counts as
        // one edge. run stays 1, and the width is measured from the ramp's last step.
        if (seq.run == 1)
            return;
        ++run.e;
        if (seq.run == 2)
            ++run.c2;
        seq.run = 1;
        return;
    }
    ++run.e;
    if (seq.run == 1)
        ++run.c1;
    // c2 includes the one-pixel features, so c2 - c1 is the number exactly two pixels wide;
    // CompareEdgeCount relies on this.
    if (seq.run == 1 || seq.run == 2)
        ++run.c2;
    seq.direction = edge;
    seq.run = 1;
}

// Resets run after adding it, so nothing is added twice when Walk flushes again.
void CDetectResolution::Flush(Pass& pass, Counts& run, long column) const
{
    const std::size_t unit = static_cast<std::size_t>(m_lUnitRow * m_lUnitsAcross + column);
    pass.e[unit] += run.e;
    pass.c1[unit] += run.c1;
    pass.c2[unit] += run.c2;
    pass.total += run.e;
    run = Counts{0, 0, 0};
}

template <class StepAt> void CDetectResolution::Walk(Pass& pass, long first, StepAt step)
{
    Counts run{0, 0, 0};
    long steps = 0;
    long column = 0;
    for (long x = first; x < m_lLineLength; ++x) {
        step(x, run);
        // The flush comes on the step after m_lUnitWidth counted ones, so a width of 333 puts 334
        // steps in a column. The last column takes whatever is left.
        if (steps < m_lUnitWidth) {
            ++steps;
        } else {
            Flush(pass, run, column);
            steps = 0;
            if (column < m_lUnitsAcross - 1)
                ++column;
        }
    }
    Flush(pass, run, column);
}

long CDetectResolution::LineProcV(const unsigned char* line)
{
    if (line == nullptr)
        return kDetectBadData;
    // A new sequence for each line, so no edge is matched with one on the line above. Steps begin
    // at 1 because pixel 0 has no left neighbour.
    Sequence seq{kNone, 0};
    Walk(m_v, 1, [&](long x, Counts& run) { Step(seq, line[x] - line[x - 1], run); });
    return kDetectOk;
}

long CDetectResolution::LineProcS(const unsigned char* line)
{
    // The first line has none above it and is only remembered. The pointer is kept, not the
    // pixels, so the line must stay readable until the next call or LineProcEnd.
    if (m_lLinesDone > 0) {
        const unsigned char* prev = m_pPrevLine;
        Walk(m_s, 0,
             [&](long x, Counts& run) { Step(m_pEdgeData[static_cast<std::size_t>(x)], line[x] - prev[x], run); });
    }
    m_pPrevLine = line;
    return kDetectOk;
}

long CDetectResolution::LineProc(const unsigned char* line)
{
    if (m_lSkip > 0) {
        --m_lSkip;
        return kDetectOk;
    }
    if (m_lRemaining <= 0)
        return kDetectOk;
    // LineProcV goes first because it holds the null check that LineProcS lacks.
    const long rc = LineProcV(line);
    if (rc != kDetectOk)
        return rc;
    LineProcS(line);
    ++m_lLinesDone;
    // The row advances only after both passes have counted the line. The last row keeps the
    // remaining lines: 1000 lines in rows of 333 leave it 334.
    if (++m_lRowLines == m_lUnitHeight) {
        if (m_lUnitRow < m_lUnitRows - 1)
            ++m_lUnitRow;
        m_lRowLines = 0;
    }
    --m_lRemaining;
    return kDetectOk;
}

void CDetectResolution::LineProcEnd()
{
    // Copies the last line before the band's memory goes away, so the next band's first line can
    // be compared with it. If no line was taken since, the pointer is already at the own copy and
    // nothing is done.
    if (m_pPrevLine != nullptr && m_pPrevLine != m_ownLine.data()) {
        std::memcpy(m_ownLine.data(), m_pPrevLine, static_cast<std::size_t>(m_lLineLength));
        m_pPrevLine = m_ownLine.data();
    }
}

long CDetectResolution::Process(const tagQORIMAGEINFO* image)
{
    if (image == nullptr)
        return kDetectBadData;
    const bool colour = image->lBps == 8 && image->lSpp == 3;
    const bool gray = image->lBps == 8 && image->lSpp == 1;
    if (colour && image->lpImage == nullptr)
        return kDetectNoMemory;
    // The order word is overwritten in a copy, so the check does not depend on the caller's value
    // and the caller's record stays unchanged.
    tagQORIMAGEINFO asRead = *image;
    asRead.ulRGBOrder = kOrderInterleaved;
    IpImageNeeds needs;
    needs.bps = 8;
    // The record's margins and width say which bytes of each line are read.
    if (!(colour || gray) || !IpCheckImage(&asRead, needs) || image->lWidth < m_lLeft + m_lLineLength)
        return kDetectBadData;
    // The whole band is converted at once because LineProcS still reads the previous line while
    // the next one is processed.
    IpBytes grayCopy;
    const unsigned char* base = image->lpImage;
    long sync = image->lSync;
    if (colour) {
        grayCopy.reset(
            IpAllocBytes(static_cast<std::size_t>(image->lWidth) * static_cast<std::size_t>(image->lHeight), false));
        if (!grayCopy)
            return kDetectNoMemory;
        for (long y = 0; y < image->lHeight; ++y) {
            const unsigned char* in = image->lpImage + y * image->lSync;
            unsigned char* out = grayCopy.get() + y * image->lWidth;
            for (long x = 0; x < image->lWidth; ++x)
                out[x] = static_cast<unsigned char>(DetectLuminance(in + 3 * x));
        }
        base = grayCopy.get();
        sync = image->lWidth;
    }
    for (long y = 0; y < image->lHeight; ++y) {
        const long rc = LineProc(base + y * sync + m_lLeft);
        if (rc != kDetectOk) {
            // Needed on failure too, as m_pPrevLine may point into grayCopy, which is freed on
            // return.
            LineProcEnd();
            return rc;
        }
    }
    LineProcEnd();
    return kDetectOk;
}

// With the default ratio 1536 the product is 1.5 a, so the test is 3a > b - a. For a = 100, b =
// 350 gives 300 > 250, true; b = 400 gives 300 > 300, false.
bool CDetectResolution::CompareEdgeCount(uint32_t a, uint32_t b, uint32_t c)
{
    const int64_t weighted = static_cast<int64_t>((static_cast<uint64_t>(a) * c) >> kRatioShift);
    return 2 * weighted > static_cast<int64_t>(b) - static_cast<int64_t>(a);
}

bool CDetectResolution::CalcResult()
{
    // The lower of the two resolutions sets the choices, none below 150: a 300 dpi scan offers
    // 150, 200 and 300, a 200 dpi scan 150, 150 and 200.
    const long r = std::min(m_lXRes, m_lYRes);
    const long half = std::max(r / 2, kLowestDpi);
    // The resolutions are the caller's words, as high as a long goes.
    const long twoThirds = std::max(static_cast<long>(MulDivWide(r, 2, 3)), kLowestDpi);
    const long full = std::max(r, kLowestDpi);
    const int64_t a = static_cast<int64_t>(m_lUnitWidth) * m_lUnitHeight / kAreaPerEdge;
    long chosen = 0;
    for (std::size_t u = 0; u < m_v.e.size(); ++u) {
        const int64_t e = static_cast<int64_t>(m_v.e[u]) + m_s.e[u];
        const int64_t c1 = static_cast<int64_t>(m_v.c1[u]) + m_s.c1[u];
        const int64_t c2 = static_cast<int64_t>(m_v.c2[u]) + m_s.c2[u];
        // Take a = 61 and e = 1000. With c1 = 100 and c2 = 300, 1000 < 1600 and the ratio test
        // passes, giving full. With c1 = 20 the last branch decides: c2 = 80 gives two thirds, as
        // 1000 < 1280, and c2 = 50 gives half.
        long value;
        if (e <= a)
            value = kLowestDpi;
        else if (e < kFeatureFactor * c1 && c1 >= a)
            value = CompareEdgeCount(static_cast<uint32_t>(c1), static_cast<uint32_t>(c2),
                                     static_cast<uint32_t>(m_lCompareRatio))
                        ? full
                        : twoThirds;
        else
            value = (e >= kFeatureFactor * c2 || c2 < a) ? half : twoThirds;
        chosen = std::max(chosen, value);
    }
    m_lResolution = chosen;
    return chosen != 0;
}

long CDetectResolution::GetResult(tagDETECT_RESOLUTION_INFO* info)
{
    // m_lLineCount leaves out the margins, so a result can be had before the bottom margin's lines
    // arrive.
    if (m_lLinesDone != m_lLineCount)
        return kDetectBadData;
    CalcResult();
    info->lResolution = m_lResolution;
    // These totals cover the whole page, not the unit that decided the resolution.
    info->ulEdgeCountV = m_v.total;
    info->ulEdgeCountS = m_s.total;
    return kDetectOk;
}

} // namespace Ip
} // namespace Qor
