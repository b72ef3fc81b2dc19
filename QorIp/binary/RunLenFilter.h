// Runs of 1-bit lines and the run-length noise filter.
//
// BWLenTable holds, for every byte value, the runs of its bits from the most
// significant one: a run of 1-bits (possibly empty) first, then alternating,
// with an empty run added at the end when needed to make the count even
// (0x00: 0, 8; 0x01: 0, 7, 1, 0).  A line's runs are kept as tagBWT pairs
// (a 1-run, then a 0-run), merged across bytes and cut at the line's width.
//
// The filter removes noise of a 1-bit image: for a noise length n from 1 to
// maxNoise it filters the columns, the rows, the columns and the rows again.
// In each line the 1-runs of at most n pixels become 0, then (on the runs so
// merged) the 0-runs of at most n pixels become 1; the first and the last
// non-empty run of a line are never changed.
#pragma once

#include <array>
#include <cstdint>

#include "QorIp/core/IpAlloc.h"

namespace RunLenFilter {

struct tagBWT {
    uint16_t usBlack; // 1-run
    uint16_t usWhite; // 0-run
};

constexpr int kMaxRunsOfByte = 10;
struct tagBWLEN {
    uint16_t usRuns;                // runs held, always even
    uint16_t usLen[kMaxRunsOfByte]; // 1-run, 0-run, 1-run, ...
};

extern const std::array<tagBWLEN, 256> BWLenTable;

using Runs = Qor::Ip::IpVector<tagBWT>;

// The runs of the first width pixels of a packed line (at least one pair).
void LineToRuns(const unsigned char* line, long width, Runs& runs);
// Writes runs back as the first width pixels of line (trailing bits of a
// last partial byte kept).
void RunsToLine(const Runs& runs, unsigned char* line, long width);

// One line filtered for noise length n.  work is the run buffer (grown as
// needed; std::bad_alloc when it cannot be).
void FilterLine(unsigned char* line, long width, long n, Runs& work);

// The whole filter over a packed 1-bit image of width x height pixels,
// lines sync bytes apart.
void RunLenFilter(unsigned char* image, long width, long height, long sync, long maxNoise);

} // namespace RunLenFilter
