// Shadow removal: the steps on one column array (extreme point, validation,
// bridging and smoothing, median filter).
#include "QorIp/core/CheckedMath.h"
#include "QorIp/frame/RemoveShadow.h"

#include <algorithm>
#include <cstdlib>

#include "QorIp/core/IpLayout.h"

namespace RemoveShadowSpace {

namespace {

using Qor::Ip::kIpMaxDimension;

long Size(const ShadowLine& line) { return static_cast<long>(line.size()); }

int32_t& At(ShadowLine& line, long x) { return line[static_cast<std::size_t>(x)]; }

int32_t At(const ShadowLine& line, long x) { return line[static_cast<std::size_t>(x)]; }

// The columns that a walk visits from start, in order.
struct WalkRange {
    // Step is +1 or -1, and the walks test x != stop, so a larger step could jump over the stop
    // column and run out of the array.
    long step;
    long stop; // first column past the end
};
WalkRange RightOf(const ShadowLine& line) { return WalkRange{1, Size(line)}; }
WalkRange LeftOf(const ShadowLine&) { return WalkRange{-1, -1}; }

// Calls fn for the right side first, then the left. Both sides set out from the same start column,
// whose entry the walks read as an anchor but never rewrite.
template <class Fn> void ForEachWalk(const ShadowLine& line, ShadowWalk walk, Fn&& fn)
{
    if (walk != ShadowWalk::Left)
        fn(RightOf(line));
    if (walk != ShadowWalk::Right)
        fn(LeftOf(line));
}

// The extreme scan: smallest value when `smallest`, else the largest.
long LineTop(const ShadowLine& line, long limit, long yResolution, bool smallest)
{
    const long n = Size(line);
    // The jump is at least 1, so the first valid column itself is left out. With 2480 columns at
    // resolution 300 it is min(155, 59) + 1 = 60; the n / 16 bound keeps narrow lines from being
    // skipped whole.
    const long jump = std::min(n / 16, ShadowScaled(5000, yResolution)) + 1;
    auto inRange = [limit](int32_t v) { return v >= 0 && v < limit; };
    auto better = [smallest](int32_t v, long best) { return smallest ? v < best : v > best; };
    // A sentinel that loses to every in-range value, so the first candidate is taken without a
    // special case.
    const long none = smallest ? limit : -1;

    long first = 0;
    while (first < n && !inRange(At(line, first)))
        ++first;
    if (first >= n)
        return -1;
    long bestLeft = none;
    long colLeft = -1;
    for (long x = first + jump; x < n; ++x) {
        if (inRange(At(line, x)) && better(At(line, x), bestLeft)) {
            bestLeft = At(line, x);
            colLeft = x;
        }
    }
    // From the right, down to the column the left scan started from.
    long last = n - 1;
    while (last > first && !inRange(At(line, last)))
        --last;
    long bestRight = none;
    long colRight = -1;
    // Reaches down to first, so this scan covers the columns the left scan jumped over, just as
    // the left scan covers those skipped here at the right end.
    for (long x = last - jump; x >= first; --x) {
        if (inRange(At(line, x)) && better(At(line, x), bestRight)) {
            bestRight = At(line, x);
            colRight = x;
        }
    }
    // The right result must be strictly better, so on a tie the left scan's column stands. Testing
    // colRight first keeps the sentinel out of the comparison.
    if (colRight >= 0 && (colLeft < 0 || better(static_cast<int32_t>(bestRight), bestLeft)))
        return colRight;
    return colLeft;
}

// Follows the line from start and keeps entries until the first bad one; that entry and everything
// beyond it become undecided. Steps above t are tolerated while their running sum stays within 4t,
// and one step within t clears the sum. With t = 2, the values 10, 13, 16, 19 give sums 3, 6, 9,
// so 19 exceeds 8 and the walk ends there.
void DecideWalk(ShadowLine& line, long start, long t, WalkRange range)
{
    const long long limit = 4LL * t;
    long long sum = 0;
    int32_t last = At(line, start);
    bool invalid = false;
    for (long x = start + range.step; x != range.stop; x += range.step) {
        int32_t& v = At(line, x);
        if (invalid) {
            v = kShadowUndecided;
            continue;
        }
        const long long d = std::llabs(static_cast<long long>(v) - last);
        // A marker ends the walk even when it lies numerically close to the last value, such as -1
        // after 0.
        bool keep = v >= 0;
        if (d <= t) {
            sum = 0;
        } else {
            sum += d;
            keep = keep && sum <= limit;
        }
        if (keep) {
            last = v;
        } else {
            v = kShadowUndecided;
            invalid = true;
        }
    }
}

long Clamp(long long v, long long lo, long long hi) { return static_cast<long>(std::min(std::max(v, lo), hi)); }

// One walk of CorrectLine: bridge runs of kShadowNoEdge, cut steps to t.
void CorrectWalk(ShadowLine& line, const ShadowLine& reference, long start, long t, long offset, bool below,
                 WalkRange range)
{
    // The bridged value of column x: never past the reference plus (below)
    // or minus (above) the offset.
    auto limited = [&](long long v, long x) -> long long {
        const long long f = At(reference, x);
        if (f < 0)
            return v;
        // The offset is a cap on the side away from the reference; a bridged value nearer to the
        // reference passes unchanged.
        return below ? std::min(v, f + offset) : std::max(v, f - offset);
    };
    long long prev = At(line, start);
    bool invalid = false;
    long x = start + range.step;
    while (x != range.stop) {
        int32_t v = At(line, x);
        if (invalid) {
            At(line, x) = kShadowUndecided;
            x += range.step;
            continue;
        }
        if (v == kShadowNoEdge) {
            long r = x;
            while (r != range.stop && At(line, r) == kShadowNoEdge)
                r += range.step;
            if (r != range.stop && At(line, r) >= 0) {
                const long long from = prev;
                const long long to = At(line, r);
                // Counts from the last good column to the far end of the run. With 100 before
                // three missing columns and 108 after them, span is 4 and the raw values are 102,
                // 104, 106; with t = 1 the clamp below turns them into 101, 102, 103.
                const long long span = std::labs(r - (x - range.step));
                long long idx = 1;
                for (long j = x; j != r; j += range.step, ++idx) {
                    long long b = limited(from + (to - from) * idx / span, j);
                    b = Clamp(b, prev - t, prev + t);
                    At(line, j) = static_cast<int32_t>(b);
                    prev = b;
                }
            }
            // An unbridged run stays; what follows it is taken as it is.
            x = r;
            continue;
        }
        // This marker keeps its value; only the entries after it are overwritten with
        // kShadowUndecided.
        if (v < 0) {
            invalid = true;
            x += range.step;
            continue;
        }
        // Compares with the already corrected neighbour, so a jump becomes a ramp of at most t per
        // column instead of being rejected as in DecideWalk.
        const long cut = Clamp(v, prev - t, prev + t);
        At(line, x) = static_cast<int32_t>(cut);
        prev = cut;
        x += range.step;
    }
}

// Second-difference smoothing outwards from start; stops at a negative entry.
void SmoothWalk(ShadowLine& line, long start, long t, WalkRange range)
{
    const long step = range.step;
    const long n = Size(line);
    for (long k = start; k + 2 * step >= 0 && k + 2 * step < n;) {
        const long long a = At(line, k);
        const long long b = At(line, k + step);
        const long long c = At(line, k + 2 * step);
        if (a < 0 || b < 0 || c < 0)
            break;
        // Measures how far b departs from the midpoint of its neighbours, doubled. For 10, 15, 12
        // and t = 2 it is 8, so b becomes 11 and the walk goes on from c.
        if (std::llabs(a + c - 2 * b) > t) {
            At(line, k + step) = static_cast<int32_t>((a + c) / 2);
            k += 2 * step;
        } else {
            k += step;
        }
    }
}

} // namespace

long ShadowScaled(long long length, long resolution, long long divisor)
{
    // The resolution is a record word: a product beyond the range is beyond
    // the clamp too.
    long long product = 0;
    // On overflow only the sign of the product matters: a negative one would clamp to 0, a
    // positive one to the maximum.
    if (!Qor::CheckedMul(length, resolution, product))
        return (length < 0) != (resolution < 0) ? 0 : kIpMaxDimension;
    return Clamp(product / divisor, 0, kIpMaxDimension);
}

long GetLineTop_Front(const ShadowLine& line, long limit, long yResolution)
{
    return LineTop(line, limit, yResolution, true);
}

long GetLineTop_Back(const ShadowLine& line, long limit, long yResolution)
{
    return LineTop(line, limit, yResolution, false);
}

void DecideLine(ShadowLine& line, long start, long t, ShadowWalk walk)
{
    // Also covers the -1 that the GetLineTop functions return when no column qualifies; the line
    // then stays as it is.
    if (start < 0 || start >= Size(line))
        return;
    ForEachWalk(line, walk, [&](WalkRange range) { DecideWalk(line, start, t, range); });
}

void CorrectLine(ShadowLine& line, const ShadowLine& reference, long start, long t, long offset, ShadowWalk walk)
{
    // The reference is indexed by the line's columns, so the sizes must match, and the start entry
    // must be a real line number because every cut is measured from it.
    if (start < 0 || start >= Size(line) || Size(reference) != Size(line) || At(line, start) < 0)
        return;
    const bool below = At(reference, start) < At(line, start);
    ForEachWalk(line, walk, [&](WalkRange range) { CorrectWalk(line, reference, start, t, offset, below, range); });
    // Smoothing looks two columns ahead and stops at markers, so it has to follow the bridging and
    // cutting.
    ForEachWalk(line, walk, [&](WalkRange range) { SmoothWalk(line, start, t, range); });
}

long MedianWindow(long yResolution)
{
    constexpr long kWindowWithoutResolution = 11;
    if (yResolution == 0)
        return kWindowWithoutResolution;
    // Always odd, so the window has a true middle entry: resolution 300 gives 2 * 5 + 1 = 11.
    return 2 * ShadowScaled(500, yResolution) + 1;
}

void MedeianFilterCore(ShadowLine& line, ShadowLine& copy, ShadowLine& window, long width)
{
    const long n = Size(line);
    long first = 0;
    // Only undecided entries are trimmed, and only at the ends; other markers, and undecided
    // entries further in, take part in the median as small values.
    while (first < n && At(line, first) == kShadowUndecided)
        ++first;
    long last = n - 1;
    while (last > first && At(line, last) == kShadowUndecided)
        --last;
    if (first >= n || last - first + 1 < width || Size(window) < width || Size(copy) < n)
        return;
    // Windows are read from this snapshot, so columns already filtered do not influence later
    // ones.
    std::copy(line.begin(), line.end(), copy.begin());
    const auto mid = window.begin() + width / 2;
    for (long p = first; p < last - width; ++p) {
        std::copy(copy.begin() + p, copy.begin() + p + width, window.begin());
        // Puts the median at mid without a full sort. For width 3 and the values 5, 90, 6 the
        // middle column becomes 6.
        std::nth_element(window.begin(), mid, window.begin() + width);
        At(line, p + width / 2) = *mid;
    }
}

} // namespace RemoveShadowSpace
