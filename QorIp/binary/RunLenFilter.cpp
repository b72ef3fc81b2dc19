// Runs of 1-bit lines and the run-length noise filter.
#include "QorIp/binary/RunLenFilter.h"

#include <algorithm>

namespace RunLenFilter {

namespace {

// Turns packed 1-bit lines into runs of equal pixels, merges the short runs into their neighbours
// and writes the pixels back. MakeTable precomputes the runs of every byte value, so LineToRuns
// can work a byte at a time. FilterLine chains the steps for one line: runs, a flat list, two
// passes of FlipShortRuns, pairs again, then RunsToLine. RunLenFilter applies this in place to
// columns and rows, so each pass sees the result of the one before, and one run buffer is reused
// throughout.
constexpr std::array<tagBWLEN, 256> MakeTable()
{
    std::array<tagBWLEN, 256> t{};
    for (int v = 0; v < 256; ++v) {
        tagBWLEN e{};
        int bit = 1; // the value of the run being counted
        int len = 0;
        for (int i = 7; i >= 0; --i) {
            const int b = (v >> i) & 1;
            if (b != bit) {
                e.usLen[e.usRuns++] = static_cast<uint16_t>(len);
                bit = b;
                len = 0;
            }
            ++len;
        }
        e.usLen[e.usRuns++] = static_cast<uint16_t>(len);
        // 0x55 gives an empty 1-run and eight runs of one bit, nine in all, so this pad makes ten,
        // which is exactly kMaxRunsOfByte.
        if (e.usRuns % 2 != 0)
            e.usLen[e.usRuns++] = 0;
        t[static_cast<std::size_t>(v)] = e;
    }
    return t;
}

// Runs as a flat list of lengths: even indices are 1-runs, odd 0-runs.
using Flat = Qor::Ip::IpVector<uint32_t>;

// Flips the interior runs of one value whose length is at most n into the
// other value, merging each with its neighbours; out is a work list.
void FlipShortRuns(Flat& len, Flat& out, int value, long n)
{
    // Empty runs at the ends are skipped so that the line's first and last real runs are the
    // protected ones, not a zero-length placeholder.
    long first = 0, last = static_cast<long>(len.size()) - 1;
    while (first < last && len[static_cast<std::size_t>(first)] == 0)
        ++first;
    while (last > first && len[static_cast<std::size_t>(last)] == 0)
        --last;
    out.clear();
    // Needs a non-empty list, which LineToRuns guarantees by starting with one pair even at width
    // 0.
    out.push_back(len[0]);
    const auto size = static_cast<long>(len.size());
    for (long k = 1; k < size; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const bool ones = k % 2 == 0;
        if (k > first && k < last && ones == (value == 1) && len[i] > 0 && len[i] <= static_cast<uint32_t>(n)) {
            // Taking in two entries at once keeps the parity of out, so even indices stay 1-runs.
            // With value 1 and n 1, {0, 3, 1, 4} becomes {0, 8}.
            out.back() += len[i] + len[i + 1];
            ++k; // the run after it joined too
        } else {
            out.push_back(len[i]);
        }
    }
    len.swap(out);
}

} // namespace

const std::array<tagBWLEN, 256> BWLenTable = MakeTable();

void LineToRuns(const unsigned char* line, long width, Runs& runs)
{
    runs.clear();
    runs.push_back(tagBWT{0, 0});
    bool inWhite = false; // the last pair's 0-run has begun
    long left = width;
    for (long i = 0; left > 0; ++i) {
        const tagBWLEN& e = BWLenTable[line[i]];
        for (int k = 0; k < e.usRuns && left > 0; ++k) {
            const long n = std::min<long>(e.usLen[k], left);
            // Empty table runs are skipped so that they neither start a pair nor end a run that
            // crosses a byte border: 0x01 0x80 at width 16 gives (0, 7), (2, 7).
            if (n == 0)
                continue;
            left -= n;
            const bool white = k % 2 == 1;
            if (!white && inWhite) {
                runs.push_back(tagBWT{0, 0});
                inWhite = false;
            }
            if (white) {
                runs.back().usWhite = static_cast<uint16_t>(runs.back().usWhite + n);
                inWhite = true;
            } else {
                runs.back().usBlack = static_cast<uint16_t>(runs.back().usBlack + n);
            }
        }
    }
}

void RunsToLine(const Runs& runs, unsigned char* line, long width)
{
    long x = 0;
    auto put = [&](long n, bool black) {
        for (long i = 0; i < n && x < width; ++i, ++x) {
            const auto bit = static_cast<unsigned char>(0x80u >> (x % 8));
            line[x / 8] = static_cast<unsigned char>(black ? (line[x / 8] | bit) : (line[x / 8] & ~bit));
        }
    };
    for (const tagBWT& r : runs) {
        put(r.usBlack, true);
        put(r.usWhite, false);
    }
}

void FilterLine(unsigned char* line, long width, long n, Runs& work)
{
    LineToRuns(line, width, work);
    Flat len, out;
    len.reserve(2 * work.size());
    out.reserve(2 * work.size());
    for (const tagBWT& r : work) {
        len.push_back(r.usBlack);
        len.push_back(r.usWhite);
    }
    // The 1-runs go first, and the order matters: for 1101011 and n 1 the middle 1 flips, leaving
    // a 0-run of 3 that the second pass keeps. The other way round the whole line would become 1.
    FlipShortRuns(len, out, 1, n);
    FlipShortRuns(len, out, 0, n);
    work.clear();
    for (std::size_t i = 0; i + 1 < len.size(); i += 2)
        work.push_back(tagBWT{static_cast<uint16_t>(len[i]), static_cast<uint16_t>(len[i + 1])});
    RunsToLine(work, line, width);
}

void RunLenFilter(unsigned char* image, long width, long height, long sync, long maxNoise)
{
    Runs work;
    // Packed like a row, most significant bit first, so FilterLine serves for columns too.
    Qor::Ip::IpVector<unsigned char> column(static_cast<std::size_t>((height + 7) / 8));
    auto filterColumns = [&](long n) {
        for (long x = 0; x < width; ++x) {
            const auto bit = static_cast<unsigned char>(0x80u >> (x % 8));
            for (long y = 0; y < height; ++y) {
                const bool on = (image[y * sync + x / 8] & bit) != 0;
                unsigned char& c = column[static_cast<std::size_t>(y / 8)];
                const auto cbit = static_cast<unsigned char>(0x80u >> (y % 8));
                c = static_cast<unsigned char>(on ? (c | cbit) : (c & ~cbit));
            }
            FilterLine(column.data(), height, n, work);
            for (long y = 0; y < height; ++y) {
                const bool on = (column[static_cast<std::size_t>(y / 8)] & (0x80u >> (y % 8))) != 0;
                unsigned char& p = image[y * sync + x / 8];
                p = static_cast<unsigned char>(on ? (p | bit) : (p & ~bit));
            }
        }
    };
    auto filterRows = [&](long n) {
        for (long y = 0; y < height; ++y)
            FilterLine(image + y * sync, width, n, work);
    };
    for (long n = 1; n <= maxNoise; ++n) {
        filterColumns(n);
        filterRows(n);
        filterColumns(n);
        filterRows(n);
    }
}

} // namespace RunLenFilter
