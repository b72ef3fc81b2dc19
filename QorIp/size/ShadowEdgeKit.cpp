// Shared pieces of the two-sided shadow-edge size detectors.
#include "QorIp/size/ShadowEdgeKit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/detect/RemovePVec.h"
#include "QorIp/detect/SizeDetectMath.h"
#include "QorIp/size/ChangeScan.h"

namespace Qor {
namespace Ip {

namespace {

// Turns image lines into rows of shadow edges, trims the rows and derives a slant from them. The
// usability checks come before scanning, because the scans themselves test no geometry. Each scan
// call handles one line and carries its state in the caller's edge and run arrays, so lines must
// arrive in order and without gaps. TrimShadowEnds and SlantFromOutline then work on finished
// rows.
constexpr int32_t kNone = -1;
constexpr long kBppGray = 8;
constexpr long kBppColor = 24;
constexpr unsigned long kLineOrder = 1;
constexpr long kColorBytes = 3;

bool DpiUsable(long dpi) { return dpi >= 1 && dpi <= INT32_MAX; }

constexpr long kMaxLevel = 255;

constexpr long kBlockSpans = 64; // spans whose flags are asked at once

// The shadow filters' span walk: a column without a shadow sample (mean of
// a and b below dark, more than contrast below far) only clears its run, so
// spans without one are cleared at once and the others walked column by
// column.  Colour spans are tested over all their samples: more shadow
// samples than the scanned one has, never fewer.
template <class Walk>
void ForEachShadowSpan(int32_t* run, const unsigned char* a, const unsigned char* b, const unsigned char* far,
                       long step, long width, long dark, long contrast, Walk walk)
{
    // The span test takes its limits as bytes, so dark below 1 or a negative contrast falls back
    // to walking the whole line, as does having no span routine.
    const ShadowSpans spans = dark >= 1 && contrast >= 0 ? ShadowSpansForm() : nullptr;
    if (spans == nullptr) {
        walk(0L, width);
        return;
    }
    // m < dark equals m <= dark - 1 for whole numbers, so dark 80 becomes 79. Capping at 255
    // changes no result: no mean exceeds 255, and no difference can be more than 255.
    const auto darkest = static_cast<uint8_t>(std::min(dark - 1, kMaxLevel));
    const auto over = static_cast<uint8_t>(std::min(contrast, kMaxLevel));
    unsigned char flags[kBlockSpans];
    for (long from = 0; from < width; from += kBlockSpans * kChangeSpan) {
        const long to = std::min(width, from + kBlockSpans * kChangeSpan);
        const long o = from * step;
        spans(a + o, b + o, far + o, to - from, step, darkest, over, flags);
        for (long c = from, k = 0; c < to; c += kChangeSpan, ++k) {
            const long end = std::min(to, c + kChangeSpan);
            if (flags[k] != 0)
                walk(c, end);
            else
                std::fill(run + c, run + end, 0);
        }
    }
}

} // namespace

long ShadowLineBytes(const CImg::tagIMGSET& s) { return s.bpp == kBppColor ? s.width * kColorBytes : s.width; }

bool ShadowSameImage(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b)
{
    return a.width == b.width && a.bpp == b.bpp && a.xdpi == b.xdpi && a.ydpi == b.ydpi &&
           (a.bpp != kBppColor || a.pixelorder == b.pixelorder);
}

bool ShadowPairUsable(const CImg::tagIMGSET& first, const CImg::tagIMGSET& second)
{
    // Lengths are formed from the resolutions in 64 bits; the rows of one
    // image are mirrored onto the other's columns, so both need the same
    // width and sample layout.
    return DpiUsable(first.xdpi) && DpiUsable(first.ydpi) && DpiUsable(second.xdpi) && DpiUsable(second.ydpi) &&
           ShadowSameImage(first, second) && first.width >= 1 && first.width <= INT32_MAX / kColorBytes &&
           (first.bpp == kBppGray || first.bpp == kBppColor);
}

bool ShadowBandsUsable(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b, const CImg::tagIMGSET& image)
{
    for (const CImg::tagIMGSET* band : {&a, &b})
        if (!ShadowSameImage(*band, image) || band->height < 0 || band->sync < ShadowLineBytes(*band) ||
            (band->height > 0 && band->img == nullptr))
            return false;
    // Equal heights let the two bands be read line by line in pairs.
    return a.height == b.height;
}

CImg::tagIMGSET ShadowFilterLine(const CImg::tagIMGSET& band)
{
    CImg::tagIMGSET line = band;
    line.height = 1;
    if (band.bpp == kBppColor) {
        // A line-ordered colour line holds its three samples as separate runs, so the middle run
        // starts a third of the way in: byte 100 for sync 300. Interleaved pixels need only a
        // shift of one byte.
        if (band.pixelorder == kLineOrder) {
            line.bpp = kBppGray;
            line.img += band.sync / kColorBytes;
        } else {
            line.img += 1;
        }
    }
    return line;
}

void ScanTopShadow(int32_t* edge, int32_t* run, const unsigned char* prev, const unsigned char* cur,
                   const unsigned char* far, long step, long width, long line, long dark, long contrast)
{
    const int32_t next = static_cast<int32_t>(line + 1);
    ForEachShadowSpan(run, prev, cur, far, step, width, dark, contrast, [&](long from, long to) {
        for (long c = from; c < to; ++c) {
            int32_t& e = edge[c];
            int32_t& r = run[c];
            // The column's first shadow has ended, so its edge is final. This needs edges that
            // start negative and runs that start at 0.
            if (e >= 0 && r == 0)
                continue;
            const long o = c * step;
            const long m = (prev[o] + cur[o]) >> 1;
            if (far[o] - m > contrast && m < dark) {
                e = next;
                ++r;
            } else {
                r = 0;
            }
        }
    });
}

void ScanBtmShadow(int32_t* edge, int32_t* run, const unsigned char* cur, const unsigned char* below,
                   const unsigned char* far, long step, long width, long line, long dark, long contrast)
{
    ForEachShadowSpan(run, cur, below, far, step, width, dark, contrast, [&](long from, long to) {
        for (long c = from; c < to; ++c) {
            int32_t& r = run[c];
            const long o = c * step;
            const long m = (cur[o] + below[o]) >> 1;
            if (far[o] - m > contrast && m < dark) {
                edge[c] = static_cast<int32_t>(line - 1 - r);
                ++r;
            } else {
                r = 0;
            }
        }
    });
}

void TrimShadowEnds(std::vector<int32_t>& v, long l, long r, long d, bool rising, bool flatExtends)
{
    const long n = static_cast<long>(v.size());
    if (d <= 0 || n == 0)
        return;
    auto walk = [&](long from, long dir) {
        // run marks the first column not yet cleared, so a flat stretch is cleared only once a
        // step in the wanted direction follows it. With rising, flatExtends and d = 3, the row 5 5
        // 7 9 8 walked from column 0 becomes -1 -1 -1 9 8.
        long run = from;
        for (long k = 0, i = from; k < d; ++k, i += dir) {
            const long inner = i + dir;
            if (inner < 0 || inner >= n)
                break;
            const int64_t s = static_cast<int64_t>(v[static_cast<std::size_t>(inner)]) - v[static_cast<std::size_t>(i)];
            if (s == 0) {
                if (flatExtends)
                    continue;
                break;
            }
            if ((s > 0) != rising)
                break;
            for (long j = run; j != inner; j += dir)
                v[static_cast<std::size_t>(j)] = kNone;
            run = inner;
        }
    };
    // A walk that could leave the row is skipped whole, not shortened.
    if (l >= 0 && l + d < n)
        walk(l, 1);
    if (r - d >= 0 && r < n)
        walk(r, -1);
}

bool SlantFromOutline(const std::vector<int32_t>& row, long start, long end, int32_t minLength, bool top,
                      Qor::tagPOINT& slant)
{
    if (start < 0 || end >= static_cast<long>(row.size()) || start >= end)
        return false;
    EdgeChain chain;
    int32_t extreme = static_cast<int32_t>(start);
    get_outline_ex(row.data(), static_cast<int32_t>(start), static_cast<int32_t>(end), chain, extreme, top);
    EdgeChainPair parts;
    get_sep_xvec_ex(row.data(), chain, &parts, top);
    if (parts[0].empty() || parts[1].empty())
        return false;
    const int32_t lenA = std::abs(parts[0].back() - parts[0].front());
    const int32_t lenB = std::abs(parts[1].front() - parts[1].back());
    const int32_t flat = std::abs(parts[1].back() - parts[0].back());
    // When the stretch between the two chains' far ends is at least as long as either chain, the
    // outline counts as flat: lengths 40 and 300 with a stretch of 900 give (1, 0).
    if (flat >= lenA && flat >= lenB) {
        slant = Qor::tagPOINT{1, 0};
        return true;
    }
    // On equal lengths the second chain is used.
    const bool useA = lenA > lenB;
    std::vector<Qor::tagPOINT> vec;
    get_pvec(row.data(), useA ? parts[0] : parts[1], vec);
    vec.erase(std::remove_if(vec.begin(), vec.end(), CRemovePVec(minLength)), vec.end());
    if (vec.empty())
        return false;
    if (vec.size() >= 2) {
        const Qor::tagPOINT* ref = &vec.front();
        int64_t best = -1;
        for (const Qor::tagPOINT& p : vec) {
            // Squared length in 64 bits is enough for comparing and avoids a root; on a tie the
            // first vector stays the reference.
            const int64_t len = static_cast<int64_t>(p.x) * p.x + static_cast<int64_t>(p.y) * p.y;
            if (len > best) {
                best = len;
                ref = &p;
            }
        }
        // A reference without x extent has no slope to compare with.
        if (ref->x == 0)
            return false;
        // The slope is taken before the erase, which moves elements and would leave ref pointing
        // at another vector.
        const double s = static_cast<double>(ref->y) / ref->x;
        vec.erase(std::remove_if(vec.begin(), vec.end(), CRemovePVec2(s)), vec.end());
    }
    int64_t sx = 0, sy = 0;
    for (const Qor::tagPOINT& p : vec) {
        sx += p.x;
        sy += p.y;
    }
    // This also catches a list emptied by the slope filter, since its sums stay 0. slant is not
    // written on any false return.
    if (sx == 0 && sy == 0)
        return false;
    // The first chain's sum has its axes swapped: a sum of (300, -4) gives (-4, 300) there, but
    // (300, -4) from the second chain.
    slant = useA ? Qor::tagPOINT{Clamp32(sy), Clamp32(sx)} : Qor::tagPOINT{Clamp32(sx), Clamp32(sy)};
    return true;
}

} // namespace Ip
} // namespace Qor
