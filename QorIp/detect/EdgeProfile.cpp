// Edge-profile helpers of the size-and-slant detectors.
#include "QorIp/detect/EdgeProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "QorIp/core/IpAlloc.h"

using Qor::Ip::IpAllocBytes;
using Qor::Ip::IpBytes;
using Qor::Ip::IpVector;

namespace {

// Smooths, cleans and measures edge profiles, arrays that hold one edge position per index with a
// negative value where no edge was found. The median and fragment filters rewrite a profile in
// place. The outline functions reduce it to a chain of indices, which can then be split at its
// extreme value or turned into step vectors. The histogram functions collect differences between
// entries a fixed distance apart, one list for each side of the extreme, and get_slant turns the
// longer list into a dx/dy pair. Results are appended to the caller's containers, which are not
// cleared first.
constexpr int64_t kMicronsPerInch = 25400;
constexpr int32_t kMicronsPerMillimetre = 1000;
constexpr int32_t kLeastWindow = 3;
constexpr uint32_t kOldScanLimit = 2047;
constexpr int32_t kHistMargin = 10;
constexpr int32_t kStridedMode = 2;
constexpr int32_t kMissing = -1;

bool Valid(int32_t value) { return value >= 0; }

// The odd window a filter really uses; 0 when it leaves the profile alone.
int32_t OddWindow(int32_t range)
{
    // An even range grows by one so that the window has a true middle entry: 4 becomes 5, while 0,
    // 1 and negative ranges turn the filter off.
    if (range <= 1)
        return 0;
    return range % 2 == 0 ? range + 1 : range;
}

// v[i] := median of padded[i .. i + range), padded holding range / 2 copies
// of each end around the profile; window is range entries of scratch.
void MedianCore(int32_t* v, int32_t n, int32_t range, int32_t* padded, int32_t* window)
{
    // Needs n >= 1 and an odd range. With range 5, half is 2 and padded holds n + 4 entries, so
    // the window of the last index ends exactly at the end of the padding.
    const int32_t half = range / 2;
    std::fill(padded, padded + half, v[0]);
    std::copy(v, v + n, padded + half);
    std::fill(padded + half + n, padded + 2 * half + n, v[n - 1]);
    for (int32_t i = 0; i < n; ++i) {
        // nth_element reorders its input, so each window is copied first. Reading from padded
        // rather than v also keeps medians already written out of later windows. Missing entries
        // take part as ordinary values.
        std::copy(padded + i, padded + i + range, window);
        std::nth_element(window, window + half, window + range);
        v[i] = window[half];
    }
}

// Index chain positions of the first and the last extreme value.
void ExtremePositions(const int32_t* v, const EdgeChain& chain, bool smallest, std::size_t& first, std::size_t& last)
{
    first = last = 0;
    for (std::size_t j = 1; j < chain.size(); ++j) {
        const int32_t a = v[chain[j]];
        const int32_t best = v[chain[first]];
        if (smallest ? a < best : a > best)
            first = j;
    }
    // Starting from first makes both positions equal when the extreme occurs once; otherwise last
    // moves on to the final chain entry with the same value.
    last = first;
    for (std::size_t j = first + 1; j < chain.size(); ++j)
        if (v[chain[j]] == v[chain[first]])
            last = j;
}

int32_t Trunc(long double value) { return static_cast<int32_t>(value); }

// The first and the last index of the extreme value in v[0 .. n).
template <class T, class Better>
void ExtremeIndices(const T* v, uint32_t n, Better better, uint32_t& first, uint32_t& last)
{
    first = last = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (better(v[i], v[first]))
            first = i;
    // The backward scan stops at first at the latest, since that entry equals itself. With n == 0
    // neither loop runs and both indices stay 0.
    for (uint32_t i = n; i-- > 0;)
        if (v[i] == v[first]) {
            last = i;
            break;
        }
}

// |v[i] - v[i + dist]| before first - dist and from last on, both values
// present and inside the profile.
void StridedDifferences(const int32_t* v, uint32_t n, int32_t dist, uint32_t first, uint32_t last, EdgeHistPair& pair)
{
    // Also covers n == 0, and keeps i + dist inside the profile for at least one i.
    if (dist < 1 || static_cast<uint32_t>(dist) >= n)
        return;
    const uint32_t d = static_cast<uint32_t>(dist);
    // The subtraction is done in 64 bits, then the magnitude is narrowed to short for the
    // histogram.
    auto diff = [&](uint32_t i) { return static_cast<short>(std::llabs(static_cast<int64_t>(v[i]) - v[i + d])); };
    // With n 10, dist 2, first 5 and last 6, this loop takes i = 0 to 2 and the next one i = 6 and
    // 7, so no pair spans the extreme.
    for (uint32_t i = 0; i + d < first; ++i)
        if (Valid(v[i]) && Valid(v[i + d]))
            pair[0].push_back(diff(i));
    for (uint32_t i = last; i + d < n; ++i)
        if (Valid(v[i]) && Valid(v[i + d]))
            pair[1].push_back(diff(i));
}

} // namespace

// ---- median windows ----

int32_t get_median_range_ex(int32_t a, int32_t b)
{
    // k is the number of pixels that a microns cover at b dpi, rounded down, and the window
    // reaches k pixels to each side. For 1000 microns at 300 dpi, 300000 / 25400 gives 11 and the
    // window is 23.
    const int64_t k = static_cast<int64_t>(a) * b / kMicronsPerInch;
    return k <= 0 ? kLeastWindow : static_cast<int32_t>(2 * k + 1);
}

int32_t get_median_range(int32_t dpi) { return get_median_range_ex(kMicronsPerMillimetre, dpi); }

// The caller must have range entries readable from centre - range / 2 on, as nothing is padded
// here. An even range takes the upper of the two middle values: range 4 reads offsets -2 to 1 and
// returns the third smallest.
int32_t get_median_value(const int32_t* centre, int32_t range)
{
    if (centre == nullptr)
        return 0;
    if (range <= 2)
        return *centre;
    IpVector<int32_t> window(centre - range / 2, centre - range / 2 + range);
    std::nth_element(window.begin(), window.begin() + range / 2, window.end());
    return window[static_cast<std::size_t>(range / 2)];
}

void revise_median(int32_t* v, int32_t n, int32_t range)
{
    range = OddWindow(range);
    if (v == nullptr || n < 1 || range == 0)
        return;
    IpVector<int32_t> padded(static_cast<std::size_t>(n) + static_cast<std::size_t>(range));
    IpVector<int32_t> window(static_cast<std::size_t>(range));
    MedianCore(v, n, range, padded.data(), window.data());
}

// Gives the same result as revise_median, but from a single allocation: the first n + range
// entries are the padded profile and the rest is the window. When the allocation fails the profile
// stays unfiltered.
void revise_median_ex(int32_t* v, int32_t n, int32_t range)
{
    range = OddWindow(range);
    if (v == nullptr || n < 1 || range == 0)
        return;
    const std::size_t entries = static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(range);
    IpBytes scratch(IpAllocBytes(entries * sizeof(int32_t), false));
    if (!scratch)
        return;
    int32_t* padded = reinterpret_cast<int32_t*>(scratch.get());
    MedianCore(v, n, range, padded, padded + n + range);
}

// ---- fragments ----

void filtering_edge_data(int32_t* v, uint32_t n, int32_t maxlen)
{
    if (v == nullptr)
        return;
    uint32_t i = 0;
    while (i < n) {
        // Only the exact marker -1 separates runs here; the overload without maxlen splits at any
        // negative value.
        if (v[i] == kMissing) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < n && v[end] != kMissing)
            ++end;
        // A run of exactly maxlen entries is erased too.
        if (static_cast<int64_t>(end - i) <= maxlen)
            std::fill(v + i, v + end, kMissing);
        i = end;
    }
}

// Keeps only the longest run of valid entries and marks the valid entries outside it as missing.
// Between runs of equal length the first one wins, because a later run must be strictly longer.
void filtering_edge_data(int32_t* v, uint32_t n)
{
    if (v == nullptr)
        return;
    uint32_t bestStart = 0;
    uint32_t bestLen = 0;
    for (uint32_t i = 0; i < n;) {
        if (!Valid(v[i])) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < n && Valid(v[end]))
            ++end;
        if (end - i > bestLen) {
            bestStart = i;
            bestLen = end - i;
        }
        i = end;
    }
    for (uint32_t i = 0; i < n; ++i)
        if (Valid(v[i]) && (i < bestStart || i >= bestStart + bestLen))
            v[i] = kMissing;
}

// Drops entries above the mean plus margin and keeps the rest in order; small values are never
// dropped. For 4, 5, 6, 45 and margin 10 the mean is 15, the limit 25, and 45 goes. A mean that
// rounds down to 0 leaves the list as it is.
void filtering_hist_data(EdgeHist& hist, int32_t margin)
{
    if (hist.empty())
        return;
    int64_t sum = 0;
    for (short h : hist)
        sum += h;
    const uint32_t mean = static_cast<uint32_t>(sum) / static_cast<uint32_t>(hist.size());
    if (mean == 0)
        return;
    const int64_t limit = static_cast<int64_t>(mean) + margin;
    hist.erase(std::remove_if(hist.begin(), hist.end(), [&](short h) { return h > limit; }), hist.end());
}

// ---- outline ----

int32_t GetContactPoint(const int32_t* v, int32_t start, int32_t end, int wantMax)
{
    // Equal ends have no chord, and run would be a zero divisor below.
    if (v == nullptr || start == end)
        return start;
    const int64_t rise = static_cast<int64_t>(v[end]) - v[start];
    const int64_t run = static_cast<int64_t>(end) - start;
    // Height of an entry once the slope of the chord from start to end is removed; the constant
    // part is left out because only comparisons matter. For v = 0, 1, 9, 6 over indices 0 to 3 the
    // offsets are 0, -1, 5, 0, so wantMax picks index 2 and otherwise index 1 is picked.
    auto offset = [&](int32_t i) { return v[i] - rise * i / run; };
    int64_t best = offset(start);
    int32_t at = start;
    const int32_t lo = std::min(start, end);
    const int32_t hi = std::max(start, end);
    for (int32_t i = lo; i <= hi; ++i) {
        if (!Valid(v[i]))
            continue;
        const int64_t o = offset(i);
        // The strict comparison leaves the result at start when no entry lies beyond the chord,
        // which is what ends the recursion in EnumContactPoint.
        if (wantMax != 0 ? o > best : o < best) {
            best = o;
            at = i;
        }
    }
    return at;
}

// Splits the span at its contact point and treats both halves the same way. Returns how many
// points were added to out; a and b themselves are left to the caller.
int32_t EnumContactPoint(const int32_t* v, int32_t a, int32_t b, int wantMax, EdgeChain& out, int32_t& top, bool first)
{
    if (a == b)
        return 0;
    const int32_t m = GetContactPoint(v, a, b, wantMax);
    if (m == a || m == b)
        return 0;
    // The left half goes before m and the right half after it, so out receives the indices in
    // order from a to b.
    int32_t added = EnumContactPoint(v, a, m, wantMax, out, top, false);
    out.push_back(m);
    // Only the outermost call sets top, to the contact point of the whole span. When there is
    // none, top keeps the caller's value.
    if (first)
        top = m;
    ++added;
    return added + EnumContactPoint(v, m, b, wantMax, out, top, false);
}

void get_outline_ex(const int32_t* v, int32_t start, int32_t end, EdgeChain& chain, int32_t& top, bool towardSmaller)
{
    chain.push_back(start);
    EnumContactPoint(v, start, end, towardSmaller ? 0 : 1, chain, top, true);
    chain.push_back(end);
}

void get_outline(const int32_t* v, int32_t start, int32_t end, EdgeChain& chain, int32_t& top)
{
    get_outline_ex(v, start, end, chain, top, true);
}

// ---- chains and vectors ----

void get_sep_xvec_ex(const int32_t* v, const EdgeChain& chain, EdgeChainPair* pair, bool smallest)
{
    if (v == nullptr || pair == nullptr || chain.empty())
        return;
    std::size_t first = 0;
    std::size_t last = 0;
    ExtremePositions(v, chain, smallest, first, last);
    // Both halves run from an end of the chain inward to the extreme. For chain values 5, 2, 3, 2,
    // 6 and smallest, the first half gets positions 0 and 1, the second 4 and 3, and position 2
    // goes to neither. A single extreme appears in both halves.
    for (std::size_t j = 0; j <= first; ++j)
        (*pair)[0].push_back(chain[j]);
    for (std::size_t j = chain.size(); j-- > last;)
        (*pair)[1].push_back(chain[j]);
}

void get_sep_xvec(const int32_t* v, const EdgeChain& chain, EdgeChainPair* pair)
{
    get_sep_xvec_ex(v, chain, pair, true);
}

void get_pvec(const int32_t* v, const EdgeChain& chain, std::vector<Qor::tagPOINT>& out)
{
    if (v == nullptr)
        return;
    // A chain of k points yields k - 1 vectors, each the absolute index step and the absolute
    // value step, so the direction is lost.
    for (std::size_t j = 1; j < chain.size(); ++j) {
        const int32_t p = chain[j - 1];
        const int32_t q = chain[j];
        out.push_back(Qor::tagPOINT{static_cast<int32_t>(std::llabs(static_cast<int64_t>(q) - p)),
                                    static_cast<int32_t>(std::llabs(static_cast<int64_t>(v[q]) - v[p]))});
    }
}

// Intersects the line y = c + s * x, where s = b / a, with its perpendicular y = d - x / s. For a
// 2, b 1, c 0, d 10 the slope is 0.5, x is 10 / 2.5 = 4 and y is 2. A zero a or b would make s or
// 1 / s undefined, so it gives (0, 0).
Qor::tagPOINT cross(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (a == 0 || b == 0)
        return Qor::tagPOINT{0, 0};
    const long double s = static_cast<long double>(b) / a;
    const long double x = (static_cast<long double>(d) - c) / (s + 1 / s);
    return Qor::tagPOINT{Trunc(x), Trunc(c + s * x)};
}

// The same construction with the axes exchanged: x = c + s * y meets x = d - y / s, where s = a /
// b.
Qor::tagPOINT cross2(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (a == 0 || b == 0)
        return Qor::tagPOINT{0, 0};
    const long double s = static_cast<long double>(a) / b;
    const long double y = (static_cast<long double>(d) - c) / (s + 1 / s);
    return Qor::tagPOINT{Trunc(c + s * y), Trunc(y)};
}

// ---- difference histograms ----

int32_t leftindex(const short* v, int32_t n)
{
    if (v == nullptr || n <= 0 || v[0] != kMissing)
        return 0;
    for (int32_t i = 0; i < n; ++i)
        if (v[i] != kMissing)
            return i;
    return 0;
}

// Returns n - 1 when every entry is missing, and -1 for a null or empty profile.
int32_t rightindex(const short* v, int32_t n)
{
    if (v == nullptr || n <= 0)
        return -1;
    for (int32_t i = n; i-- > 0;)
        if (v[i] != kMissing)
            return i;
    return n - 1;
}

// Collects signed differences, positive where the values fall towards the smallest entry on the
// left and rise away from it on the right. The bounds are written even when dist is below 1 and no
// differences are taken.
int32_t get_hist(const short* v, uint32_t n, short, short dist, EdgeHistPair* pair, short* bounds)
{
    if (bounds == nullptr)
        return dist;
    if (pair == nullptr || v == nullptr)
        return 0;
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX));
    uint32_t first = 0;
    uint32_t last = 0;
    // Only the search for the smallest value stops after 2047 entries; left and right come from
    // the whole profile.
    ExtremeIndices(
        v, std::min(n, kOldScanLimit), [](short a, short b) { return a < b; }, first, last);
    const int32_t left = leftindex(v, count);
    const int32_t right = rightindex(v, count);
    if (dist >= 1) {
        for (int32_t i = left + dist; i < static_cast<int32_t>(first); ++i)
            if (Valid(v[i - dist]) && Valid(v[i]))
                (*pair)[0].push_back(static_cast<short>(v[i - dist] - v[i]));
        for (int32_t k = static_cast<int32_t>(last) + 1 + dist; k <= right; ++k)
            if (Valid(v[k]) && Valid(v[k - dist]))
                (*pair)[1].push_back(static_cast<short>(v[k] - v[k - dist]));
    }
    bounds[0] = static_cast<short>(left);
    bounds[1] = static_cast<short>(first);
    bounds[2] = static_cast<short>(last);
    bounds[3] = static_cast<short>(right);
    return right;
}

void get_hist2(const int32_t* v, uint32_t n, int32_t dist, EdgeHistPair* pair, int32_t mode)
{
    if (mode != kStridedMode || v == nullptr || pair == nullptr)
        return;
    uint32_t first = 0;
    uint32_t last = 0;
    ExtremeIndices(
        v, n, [](int32_t a, int32_t b) { return a < b; }, first, last);
    // Splits at the smallest value and then trims outliers from both lists, including entries they
    // held before the call. The get_hist overload for int32_t splits at the largest value and does
    // not trim.
    StridedDifferences(v, n, dist, first, last, *pair);
    filtering_hist_data((*pair)[0], kHistMargin);
    filtering_hist_data((*pair)[1], kHistMargin);
}

void get_hist(const int32_t* v, uint32_t n, int32_t dist, EdgeHistPair* pair, int32_t mode)
{
    if (mode != kStridedMode || v == nullptr || pair == nullptr)
        return;
    uint32_t first = 0;
    uint32_t last = 0;
    ExtremeIndices(
        v, n, [](int32_t a, int32_t b) { return a > b; }, first, last);
    StridedDifferences(v, n, dist, first, last, *pair);
}

// Leaves (1, 0) when there is nothing to measure. The chosen list is sorted in place, so the
// caller's histogram order changes.
void get_slant(EdgeHistPair* pair, int, int32_t dist, int32_t* dx, int32_t* dy)
{
    if (dx == nullptr || dy == nullptr)
        return;
    *dx = 1;
    *dy = 0;
    if (pair == nullptr)
        return;
    const bool firstLonger = (*pair)[0].size() > (*pair)[1].size();
    EdgeHist& chosen = firstLonger ? (*pair)[0] : (*pair)[1];
    if (chosen.empty())
        return;
    std::sort(chosen.begin(), chosen.end());
    // Averages over the smallest nine tenths, so the largest differences don't count: 10 entries
    // use 9. A single entry rounds down to 0, and then the whole list is used.
    std::size_t used = chosen.size() * 9 / 10;
    if (used == 0)
        used = chosen.size();
    int64_t sum = 0;
    for (std::size_t i = 0; i < used; ++i)
        sum += chosen[i];
    if (sum == 0)
        return;
    const int32_t along = static_cast<int32_t>(static_cast<int64_t>(dist) * static_cast<int64_t>(used));
    // The list chosen decides which axis gets the distance. Ten differences of 1 at dist 5 give 45
    // and 9: dx 45, dy 9 from the first list, the reverse from the second, which also wins ties.
    if (firstLonger) {
        *dx = along;
        *dy = static_cast<int32_t>(sum);
    } else {
        *dx = static_cast<int32_t>(sum);
        *dy = along;
    }
}

// ---- dumps ----

void dump_hist(const short* v, uint32_t n, const char* path)
{
    // A null v is accepted with n == 0 and produces an empty file; the EdgeHist overload needs
    // this because data() of an empty vector may be null.
    if (path == nullptr || (v == nullptr && n != 0))
        return;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
        std::fprintf(f, "%d \n", v[i]);
    std::fclose(f);
}

void dump_hist(const EdgeHist& hist, const char* path)
{
    dump_hist(hist.data(), static_cast<uint32_t>(hist.size()), path);
}

void dump_xvec(const EdgeChainPair&, const char*) {}

void dump_pvec(const std::vector<Qor::tagPOINT>&, const char*) {}

void dump_median(const int32_t*, int32_t, const char*) {}
