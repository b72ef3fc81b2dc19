// Line scanner of the band size detector.  Each line is compared with the
// line window - 1 lines above it, column by column, and four per-column
// rows take the line where an edge was seen:
//   0  a run of brightening changes (first run, or last with threshold 0
//      above threshold 1)
//   1  a run of darkening changes, likewise
//   2  the first change above threshold 0
//   3  the last change above threshold 1 into a pixel that is not white
// The y written is the number of comparisons made so far.  The lines still
// needed for later comparisons are copied into a ring of window lines at
// the end of every band, so bands may be of any height.
#pragma once

#include <cstdint>

#include "QorIp/detect/DetectorImg.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/size/LineWindow.h"

class CCalcEdge {
public:
    static constexpr int kRows = 4;

    CCalcEdge() = default;
    CCalcEdge(const CCalcEdge&) = delete;
    CCalcEdge& operator=(const CCalcEdge&) = delete;

    // thresholds[0], thresholds[1] as above.  0; kDetectHrBadArg for a page
    // without width, a window below 1, no thresholds or a line length
    // shorter than the page's lines; kDetectHrNoMemory when the ring or the
    // counters cannot be had.
    long initialize(CImg::tagIMGSET& img, unsigned char* thresholds, long window);
    long start() { return 0; }
    // One line (its set: width, and img at the sample scanned) into the rows
    // (kRows pointers to width entries each).  kDetectHrBadArg, nothing
    // kept, when the widths differ or there is no line.
    long search(CImg::tagIMGSET& line, int32_t** rows);
    // Keeps the pending lines in the ring before the band's memory goes.
    long end();

    long counter() const { return m_lCounter; }
    long window() const { return m_lines.window(); }

private:
    void compare(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows);
    // Columns [from, to) one by one.
    void walk(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows, long from, long to);

    unsigned char m_th0 = 0;
    unsigned char m_th1 = 0;
    long m_lCounter = 0;
    CLineWindow m_lines;
    Qor::Ip::IpVector<int32_t> m_run;
    Qor::Ip::IpVector<unsigned char> m_busy; // per span of columns: counts may be set
};
