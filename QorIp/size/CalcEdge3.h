// Line scanner of the simplex size detector.  It compares each line with
// the line n - 1 lines above it, column by column, and writes into six
// per-column rows the line where each kind of edge was first (or last)
// seen:
//   0  darkening run (paper start over a bright background)
//   1  brightening run
//   2  darkening into a dark pixel (the shadow's near side)
//   3  brightening out of a dark pixel (the shadow's far side)
//   4  the first clear change, or every strong one with the shadow at top
//   5  every strong change (shadow at the bottom only)
// The y written is the number of comparisons made so far.  The lines still
// needed for later comparisons are copied into a ring of n lines at the end
// of every band, so bands may be of any height.
#pragma once

#include <cstdint>

#include "QorIp/detect/DetectorImg.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/size/LineWindow.h"

class CCalcEdge3 {
public:
    static constexpr int kRows = 6;

    CCalcEdge3() = default;
    CCalcEdge3(const CCalcEdge3&) = delete;
    CCalcEdge3& operator=(const CCalcEdge3&) = delete;

    // thresholds[0] low, thresholds[1] high.  0; kDetectHrBadArg for a page
    // without width and sync, a line distance below 1 or no thresholds;
    // kDetectHrNoMemory when the ring or counters cannot be had.
    long initialize(CImg::tagIMGSET& img, unsigned char* thresholds, long lineDistance, long darkLevel,
                    bool shadowAtTop, long runCap);
    long start() { return 0; }
    // One line (its set: width, and img at the sample scanned) into the rows
    // (kRows pointers to width entries each); null rows are ignored.
    // kDetectHrBadArg when the widths differ.
    long search(CImg::tagIMGSET& line, int32_t** rows);
    // Keeps the pending lines in the ring before the band's memory goes.
    long end();

    long counter() const { return m_lCounter; }

private:
    void compare(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows);
    // Columns [from, to) one by one.
    void walk(const unsigned char* oldLine, const unsigned char* newLine, int32_t** rows, long from, long to);

    unsigned char m_low = 0;
    unsigned char m_high = 0;
    long m_lDistance = 0;
    long m_lCounter = 0;
    long m_lDark = 0;
    long m_lRunCap = 0;
    bool m_bShadowAtTop = false;
    CLineWindow m_lines;
    Qor::Ip::IpVector<int32_t> m_run;
    Qor::Ip::IpVector<int32_t> m_dark;
    Qor::Ip::IpVector<unsigned char> m_busy; // per span of columns: counts may be set
};
