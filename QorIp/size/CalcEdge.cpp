// Line scanner of the band size detector.
#include "QorIp/size/CalcEdge.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/ChangeScan.h"

using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;

namespace {

constexpr long kRunMicrons = 250; // a run of 0.25 mm confirms an edge
constexpr long kMicronsPerInch = 25400;
constexpr long kWhite = 255;
// Marks a column without an edge yet. The rows must hold it before the first search, as the
// first-only writes test for it.
constexpr int32_t kNone = -1;

} // namespace

long CCalcEdge::initialize(CImg::tagIMGSET& img, unsigned char* thresholds, long window)
{
    if (img.width < 1 || window < 1 || thresholds == nullptr)
        return kDetectHrBadArg;
    m_th0 = thresholds[0];
    m_th1 = thresholds[1];
    m_lCounter = 0;

    const long rc = m_lines.initialize(img, window);
    if (rc != 0)
        return rc;
    try {
        m_run.assign(static_cast<std::size_t>(img.width), 0);
        m_busy.assign(static_cast<std::size_t>(Qor::Ip::ChangeSpans(img.width)), 0);
    } catch (const std::bad_alloc&) {
        return kDetectHrNoMemory;
    }
    return 0;
}

// While push returns false there is nothing to compare, and the counter stays put. It advances
// after the comparison, so the first one writes y = 0.
long CCalcEdge::search(CImg::tagIMGSET& line, int32_t** rows)
{
    const long width = m_lines.buffer().width;
    if (width == 0 || line.width != width || line.img == nullptr || rows == nullptr)
        return kDetectHrBadArg;
    if (!m_lines.push(line.img))
        return 0;
    compare(m_lines.oldest(), m_lines.newest(), rows);
    m_lines.pop();
    ++m_lCounter;
    return 0;
}

// Quiet spans skip walk but must still clear their counts, or changes on either side of a quiet
// line would join into one run.
void CCalcEdge::compare(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows)
{
    // A column whose samples differ by no more than either threshold writes
    // no row and clears its run count.
    Qor::Ip::ForEachChangedSpan(
        oldLine, newLine, m_lines.buffer().width, m_lines.step(), std::min(m_th0, m_th1), m_busy.data(),
        [&](long from, long to) { walk(oldLine, newLine, rows, from, to); },
        [&](long from, long to) { std::fill(m_run.begin() + from, m_run.begin() + to, 0); });
}

void CCalcEdge::walk(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows, long from, long to)
{
    // At 300 dpi this is 75000 / 25400 = 2, so the third change in a row confirms the edge. Below
    // 102 dpi the quotient is 0 and is raised to 1.
    const long run = std::max(1L, m_lines.buffer().ydpi * kRunMicrons / kMicronsPerInch);
    const long n = m_lCounter;
    // Dates the edge back to the start of its run: changes at comparisons 8, 9 and 10 with run 2
    // give 8.
    const auto at = static_cast<int32_t>(std::max(n - run, 0L));
    const auto now = static_cast<int32_t>(n);
    const long th0 = m_th0, th1 = m_th1;
    const long t = std::min(th0, th1);
    const bool firstRun = th0 <= th1;
    int32_t* e0 = rows[0];
    int32_t* e1 = rows[1];
    int32_t* e2 = rows[2];
    int32_t* e3 = rows[3];
    int32_t* counts = m_run.data();
    const long step = m_lines.step();
    for (long x = from; x < to; ++x) {
        const long cur = newLine[x * step];
        const long d = static_cast<long>(oldLine[x * step]) - cur;
        const long a = std::labs(d);
        if (a > t) {
            if (++counts[x] > run) {
                // Starting again from 0 lets a long run confirm repeatedly, which moves the row
                // along when the last run is wanted. The count ignores direction; the confirming
                // line's sign picks the row.
                counts[x] = 0;
                int32_t& e = d < 0 ? e0[x] : e1[x];
                if (!firstRun || e == kNone)
                    e = at;
            }
        } else {
            counts[x] = 0;
        }
        if (a > th0 && e2[x] == kNone)
            e2[x] = now;
        if (a > th1 && cur != kWhite)
            e3[x] = now;
    }
}

// Run counts and the line counter are left alone, so a run can continue into the next band.
long CCalcEdge::end()
{
    m_lines.keep();
    return 0;
}
