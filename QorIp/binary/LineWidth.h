// Spans of 1-bit lines from their runs: the first to the last 0-pixel that
// survives the cleaning of short runs (dots shorter than the minimum length
// are dropped, gaps shorter than it bridged).
#pragma once

#include "QorIp/QorIp.h"
#include "QorIp/binary/RunLenFilter.h"

namespace Qor {
namespace Ip {

// Merges a pair into the one before it when that has no 0-run or this one
// no 1-run; drops empty pairs.
void CheckBWLenData(RunLenFilter::Runs& runs);
// 0-runs shorter than m become 1s; then 1-runs shorter than m, except in the
// first and the last pair, become 0s; normalised after each step.
void BWTDotErase(RunLenFilter::Runs& runs, long m);

struct Span {
    long start = 0;
    long len = 0; // 0: no span
};
// The span of the first width pixels of a packed line with minimum length
// max(m1, m2): from the first pixel of the first 0-run of at least that
// length (1 at least) to the last pixel of the last such run, none when they
// meet.  Whole words are scanned from both ends; work is left alone.
Span DetectWidthBin(const unsigned char* line, long width, long m1, long m2, RunLenFilter::Runs& work);
// The same span through the line's runs and their clean-up (CheckBWLenData,
// BWTDotErase), run by run; work is the run buffer (std::bad_alloc when it
// cannot grow).  The reference of DetectWidthBin.
Span DetectWidthBinRuns(const unsigned char* line, long width, long m1, long m2, RunLenFilter::Runs& work);

// The two minimum run lengths in pixels of a record: lMinLengthX and
// lMinLengthY (micrometres, 0 counts as 2 mm) when the record reaches
// lThreshold's offset, else 7 pixels and 2 mm.
void MinLengths(const tagDETWAKUINFO& info, long xres, long& m1, long& m2);

// Longest line the run pairs can hold.
constexpr long kMaxSpanWidth = 0xFFFF;

} // namespace Ip
} // namespace Qor
