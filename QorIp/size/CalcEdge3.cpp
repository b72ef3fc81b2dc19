// Line scanner of the simplex size detector.
#include "QorIp/size/CalcEdge3.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/ChangeScan.h"

using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;

namespace {

constexpr long kRunMicrons = 250; // a run of 0.25 mm confirms an edge
constexpr long kMicronsPerInch = 25400;
constexpr long kMaxLevel = 255;
// Marks a column still without a result. The rows must hold it before the first search, because
// several writes happen only while it is there.
constexpr int32_t kNone = -1;

} // namespace

long CCalcEdge3::initialize(CImg::tagIMGSET& img, unsigned char* thresholds, long lineDistance, long darkLevel,
                            bool shadowAtTop, long runCap)
{
    if ((img.width == 0 && img.sync == 0) || img.width < 0 || lineDistance < 1 || thresholds == nullptr)
        return kDetectHrBadArg;
    m_low = thresholds[0];
    m_high = thresholds[1];
    m_lDistance = lineDistance;
    m_lCounter = 0;
    m_lDark = darkLevel;
    // A negative cap means no limit in practice; INT32_MAX is used because the counts are stored
    // as 32-bit values.
    m_lRunCap = runCap < 0 ? INT32_MAX : runCap;
    m_bShadowAtTop = shadowAtTop;

    const long rc = m_lines.initialize(img, lineDistance);
    if (rc != 0)
        return rc;
    try {
        m_run.assign(static_cast<std::size_t>(img.width), 0);
        m_dark.assign(static_cast<std::size_t>(img.width), 0);
        m_busy.assign(static_cast<std::size_t>(Qor::Ip::ChangeSpans(img.width)), 0);
    } catch (const std::bad_alloc&) {
        return kDetectHrNoMemory;
    }
    return 0;
}

// Without rows the window and the counter still advance, so the y values of later lines stay
// right.
long CCalcEdge3::search(CImg::tagIMGSET& line, int32_t** rows)
{
    const long width = m_lines.buffer().width;
    if (line.width == 0 || width == 0 || line.width != width || line.img == nullptr)
        return kDetectHrBadArg;
    if (!m_lines.push(line.img))
        return 0;
    if (rows != nullptr)
        compare(m_lines.oldest(), m_lines.newest(), rows);
    m_lines.pop();
    ++m_lCounter;
    return 0;
}

void CCalcEdge3::compare(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows)
{
    // A column whose samples differ by no more than either threshold writes
    // no row and clears its run and dark counts.
    Qor::Ip::ForEachChangedSpan(
        oldLine, newLine, m_lines.buffer().width, m_lines.step(), std::min(m_low, m_high), m_busy.data(),
        [&](long from, long to) { walk(oldLine, newLine, rows, from, to); },
        [&](long from, long to) {
            std::fill(m_run.begin() + from, m_run.begin() + to, 0);
            std::fill(m_dark.begin() + from, m_dark.begin() + to, 0);
        });
}

// Keeps two signed counts per column: run for the edge runs and dark for changes at a dark pixel,
// both positive while darkening and negative while brightening. The shadow's position swaps the
// thresholds: at the bottom runs use the low one and dark the high one, at the top the reverse.
void CCalcEdge3::walk(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows, long from, long to)
{
    const long t = std::max(1L, m_lines.buffer().ydpi * kRunMicrons / kMicronsPerInch);
    const int32_t y = static_cast<int32_t>(m_lCounter);
    // A level of 0 or less leaves no pixel below it, so rows 2 and 3 are never written.
    const long level = std::clamp(m_lDark, 0L, kMaxLevel);
    const long cap = m_lRunCap;
    const long t0 = m_low, t1 = m_high;
    int32_t* r0 = rows[0];
    int32_t* r1 = rows[1];
    int32_t* r2 = rows[2];
    int32_t* r3 = rows[3];
    int32_t* r4 = rows[4];
    int32_t* r5 = rows[5];
    const long step = m_lines.step();
    for (long c = from; c < to; ++c) {
        const long o = oldLine[c * step];
        const long n = newLine[c * step];
        const long d = o - n; // positive: darker downwards
        const long a = std::labs(d);
        long run = m_run[c];
        long dark = m_dark[c];
        if (!m_bShadowAtTop) {
            if (a > t0 && d > 0) {
                if (r0[c] == kNone) {
                    if (run < 0) {
                        run = 1;
                    } else if (++run > t) {
                        run = 0;
                        // Only the first run counts, dated back to its start: with t = 2,
                        // darkening at comparisons 8, 9 and 10 gives 8.
                        r0[c] = static_cast<int32_t>(std::max(0L, y - t));
                    }
                }
                if (r4[c] == kNone)
                    r4[c] = y;
            } else if (a > t0 && d < 0) {
                if (r1[c] == kNone) {
                    if (run >= 1) {
                        run = -1;
                    } else if (--run < -t) {
                        run = 0;
                        r1[c] = static_cast<int32_t>(std::max(0L, y - t));
                    }
                }
                if (r4[c] == kNone)
                    r4[c] = y;
            } else {
                run = 0;
            }
            if (a > t1) {
                r5[c] = y;
                if (d >= 0) {
                    if (n < level) {
                        const long m = std::min(std::max(1L, dark + 1), cap);
                        // While the run grows, y and m rise together and the value stands still;
                        // once m reaches the cap it moves down with y. With cap 2, comparisons 10,
                        // 11 and 12 give 8, 8 and 9.
                        r2[c] = static_cast<int32_t>(y - 1 - m);
                        dark = m;
                    } else {
                        dark = 0;
                    }
                } else if (o < level) {
                    const long m = std::max(std::min(dark - 1, -1L), -cap);
                    // The mirror of row 2, with m negative: with cap 2, comparisons 10, 11 and 12
                    // give 10, 10 and 11.
                    r3[c] = static_cast<int32_t>(y + 1 + m);
                    dark = m;
                } else {
                    dark = 0;
                }
            } else {
                dark = 0;
            }
        } else {
            if (a > t1 && d > 0) {
                // A change of direction restarts the count at 1 instead of working off the old
                // run: -3 becomes 1, not -2.
                run = run + 1 <= 0 ? 1 : run + 1;
                if (run > t)
                    r0[c] = y;
            } else if (a > t1 && d < 0) {
                run = run - 1 >= 0 ? -1 : run - 1;
                if (run < -t)
                    r1[c] = y;
            } else {
                run = 0;
            }
            if (a > t0 && d >= 0) {
                // Accepts only the column's first dark run: once that breaks, dark is 0 and the
                // row is already set.
                if (n < level && (dark > 0 || r2[c] == kNone)) {
                    const long k = std::max(1L, dark + 1);
                    // Follows y until the run is cap long, then stands still. With cap 2,
                    // comparisons 10, 11, 12 and 13 give 10, 11, 11 and 11.
                    r2[c] = static_cast<int32_t>(y - std::max(0L, k - cap));
                    dark = k;
                } else {
                    dark = 0;
                }
            } else if (a > t0 && d < 0) {
                if (o < level && (r3[c] == kNone || dark < 0)) {
                    // Also limited to the first run, but without a cap, so it ends on the run's
                    // last line.
                    r3[c] = y;
                    dark = std::min(dark - 1, -1L);
                } else {
                    dark = 0;
                }
            } else {
                dark = 0;
            }
            if (a > t1)
                r4[c] = y;
        }
        // The counts are worked out in long, which may be wider than their 32-bit storage;
        // clamping keeps the sign, and so the direction, of a very long run.
        m_run[c] = static_cast<int32_t>(std::clamp(run, static_cast<long>(INT32_MIN), static_cast<long>(INT32_MAX)));
        m_dark[c] = static_cast<int32_t>(std::clamp(dark, static_cast<long>(INT32_MIN), static_cast<long>(INT32_MAX)));
    }
}

// The run and dark counts stay as they are, so an edge may span two bands.
long CCalcEdge3::end()
{
    m_lines.keep();
    return 0;
}
