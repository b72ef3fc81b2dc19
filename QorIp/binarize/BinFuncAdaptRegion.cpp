// Adaptive-region binarisation.
#include "QorIp/binarize/BinFuncAdaptRegion.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QorIp/binarize/AdaptRegionSteps.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

// A band without a block is thresholded here: black at or below.
constexpr int kSimpleSlice = 128;

unsigned char SliceByte(long v) { return static_cast<unsigned char>(std::min(std::max(v, 0L), 255L)); }

// One destination line: black where a is below its slice; the trailing
// bits of a last partial byte are cleared.  Pixels from x on.
void ThresholdTail(const unsigned char* a, const unsigned char* s, unsigned char* dst, long x, long width)
{
    for (; x < width; x += 8) {
        unsigned bits = 0;
        const long n = std::min(8L, width - x);
        for (long k = 0; k < n; ++k)
            bits |= static_cast<unsigned>(a[x + k] < s[x + k]) << (7 - k);
        dst[x / 8] = static_cast<unsigned char>(bits);
    }
}

// The slice line j (0 to 3) of a group of four lines between the upper
// and lower block rows' slice lines: u, then three quarters, half and a
// quarter of the way to d, each average rounded up.
inline unsigned char Between(unsigned u, unsigned d, long j)
{
    const unsigned m = (u + d + 1) >> 1;
    switch (j) {
    case 1: return static_cast<unsigned char>((u + m + 1) >> 1);
    case 2: return static_cast<unsigned char>(m);
    case 3: return static_cast<unsigned char>((d + m + 1) >> 1);
    default: return static_cast<unsigned char>(u);
    }
}

void SliceLinePlain(const unsigned char* up, const unsigned char* down, long j, unsigned char* line, long from,
                    long width)
{
    for (long x = from; x < width; ++x)
        line[x] = Between(up[x], down[x], j);
}

#if defined(__SSE2__)
// Bit-reversed bytes: _mm_movemask_epi8 gives the first pixel in bit 0.
constexpr std::array<unsigned char, 256> MakeReversed()
{
    std::array<unsigned char, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b)
            r |= ((v >> b) & 1u) << (7 - b);
        t[v] = static_cast<unsigned char>(r);
    }
    return t;
}
constexpr std::array<unsigned char, 256> kReversed = MakeReversed();

// Slice line and threshold of one line, sixteen pixels a step, the rest
// plain.
void SliceAndThresholdSse2(const unsigned char* a, const unsigned char* up, const unsigned char* down, long j,
                           unsigned char* line, unsigned char* dst, long width)
{
    long x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x));
        const __m128i m = _mm_avg_epu8(u, d);
        __m128i s = u;
        if (j == 1)
            s = _mm_avg_epu8(u, m);
        else if (j == 2)
            s = m;
        else if (j == 3)
            s = _mm_avg_epu8(d, m);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i atLeast = _mm_cmpeq_epi8(_mm_max_epu8(p, s), p);
        const unsigned below = ~static_cast<unsigned>(_mm_movemask_epi8(atLeast)) & 0xFFFFu;
        dst[x / 8] = kReversed[below & 0xFFu];
        dst[x / 8 + 1] = kReversed[below >> 8];
    }
    SliceLinePlain(up, down, j, line, x, width);
    ThresholdTail(a, line, dst, x, width);
}
#endif

// Slice line j between up and down, and line a thresholded against it.
void SliceAndThreshold(const unsigned char* a, const unsigned char* up, const unsigned char* down, long j,
                       unsigned char* line, unsigned char* dst, long width, bool sse2)
{
#if defined(__SSE2__)
    if (sse2) {
        SliceAndThresholdSse2(a, up, down, j, line, dst, width);
        return;
    }
#endif
    (void)sse2;
    SliceLinePlain(up, down, j, line, 0, width);
    ThresholdTail(a, line, dst, 0, width);
}

void SimpleBin(unsigned char* dst, long dstStride, const unsigned char* src, long srcStride, long width, long height)
{
    for (long y = 0; y < height; ++y) {
        const unsigned char* p = src + y * srcStride;
        unsigned char* d = dst + y * dstStride;
        for (long x = 0; x < width; x += 8) {
            unsigned bits = 0;
            const long n = std::min(8L, width - x);
            for (long k = 0; k < n; ++k)
                bits |= static_cast<unsigned>(p[x + k] <= kSimpleSlice) << (7 - k);
            d[x / 8] = static_cast<unsigned char>(bits);
        }
    }
}

// The codes whose blocks keep their own pixels: flat and edge blocks.
bool KeepsSource(unsigned char code)
{
    return code == kCodeFlat || code == kCodeModerate || code == kCodeFlatEdge || code == kCodeStrongEdge;
}

// The slice map from the final codes: flat blocks take the flat slice, edge
// blocks their own mid-range, low-texture ones the texture slice; the rest
// keep the smoothed band's.  Masks, not branches: the codes of a page
// change too often for a branch to guess them.
void MixtureSlices(BlockGrid& g, const AdaptParams& p)
{
    const auto blocks = static_cast<std::size_t>(g.gw * g.gh);
    const unsigned char flat = SliceByte(p.flatSlice);
    const unsigned char texture = SliceByte(p.textureSlice);
    const unsigned char* codes = g.codes.get();
    const unsigned char* edge = g.edge.get();
    unsigned char* slices = g.slices.get();
    // Byte masks (0xFF where true), so that the loop has no branch.
    auto all = [](bool b) { return static_cast<unsigned char>(-static_cast<int>(b)); };
    for (std::size_t i = 0; i < blocks; ++i) {
        const unsigned char c = codes[i];
        const unsigned char isFlat = all(c == kCodeFlat);
        const unsigned char isEdge = all(c == kCodeModerate || c == kCodeFlatEdge || c == kCodeStrongEdge);
        const unsigned char isTexture = all(c == kCodeLowTexture);
        const unsigned char keep = static_cast<unsigned char>(~(isFlat | isEdge | isTexture));
        slices[i] = static_cast<unsigned char>((slices[i] & keep) | (flat & isFlat) | (edge[i] & isEdge) |
                                               (texture & isTexture));
    }
}

// The mid-ranges of the smoothed band's blocks into g.slices, from the
// minimum and maximum of each 4 x 4 cell (a block is 2 x 2 cells), two cell
// rows at a time.  cells holds 4 (gw + 1) bytes; line, colLo and colHi a
// band's line.
void SmoothedMidRanges(BlockGrid& g, LineSmoother& smooth, unsigned char* cells, unsigned char* line,
                       unsigned char* colLo, unsigned char* colHi)
{
    const long cw = g.gw + 1;
    const long cellPixels = kBlockStep * cw;
    // Cell row cy's minima at lo[cy % 2], maxima at hi[cy % 2].
    unsigned char* lo[2] = {cells, cells + cw};
    unsigned char* hi[2] = {cells + 2 * cw, cells + 3 * cw};
    for (long cy = 0; cy <= g.gh; ++cy) {
        smooth.Next(colLo);
        std::memcpy(colHi, colLo, static_cast<std::size_t>(cellPixels));
        for (long r = 1; r < kBlockStep; ++r) {
            smooth.Next(line);
            for (long x = 0; x < cellPixels; ++x) {
                colLo[x] = std::min(colLo[x], line[x]);
                colHi[x] = std::max(colHi[x], line[x]);
            }
        }
        unsigned char* l = lo[cy % 2];
        unsigned char* h = hi[cy % 2];
        for (long cx = 0; cx < cw; ++cx) {
            const unsigned char* a = colLo + kBlockStep * cx;
            const unsigned char* b = colHi + kBlockStep * cx;
            l[cx] = std::min(std::min(a[0], a[1]), std::min(a[2], a[3]));
            h[cx] = std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
        }
        if (cy == 0)
            continue;
        // Block row cy - 1 spans cell rows cy - 1 and cy.
        const unsigned char* l0 = lo[(cy - 1) % 2];
        const unsigned char* h0 = hi[(cy - 1) % 2];
        unsigned char* s = g.slices.get() + (cy - 1) * g.gw;
        for (long bx = 0; bx < g.gw; ++bx) {
            const unsigned mn = std::min(std::min(l0[bx], l0[bx + 1]), std::min(l[bx], l[bx + 1]));
            const unsigned mx = std::max(std::max(h0[bx], h0[bx + 1]), std::max(h[bx], h[bx + 1]));
            s[bx] = static_cast<unsigned char>((mn + mx) / 2);
        }
    }
}

// Which pixels of the lines of block row by keep the source: 0xFF over the
// blocks that keep theirs, 0 elsewhere (below the last block row, right of
// the last block column).
void KeepMask(const BlockGrid& g, long by, unsigned char* mask, long width)
{
    std::memset(mask, 0, static_cast<std::size_t>(width));
    if (by >= g.gh)
        return;
    static_assert(sizeof(uint32_t) == kBlockStep, "one word a block's pixels");
    const unsigned char* codes = g.codes.get() + by * g.gw;
    for (long bx = 0; bx < g.gw; ++bx) {
        const uint32_t m = KeepsSource(codes[bx]) ? ~0u : 0u;
        std::memcpy(mask + kBlockStep * bx, &m, sizeof m);
    }
}

// The source where mask is set, the smoothed line elsewhere, into smoothed.
void MixLine(unsigned char* smoothed, const unsigned char* src, const unsigned char* mask, long width)
{
    for (long x = 0; x < width; ++x)
        smoothed[x] = static_cast<unsigned char>((src[x] & mask[x]) | (smoothed[x] & ~mask[x]));
}

} // namespace

namespace AdaptRegionBin {

bool AdaptRegionBin(unsigned char* dst, long dstStride, const unsigned char* src, long srcStride, long width,
                    long height, const AdaptParams& params)
{
    if (width < kBlockSide || height < kBlockSide) {
        SimpleBin(dst, dstStride, src, srcStride, width, height);
        return true;
    }
    BlockGrid g;
    g.gw = BlocksAlong(width);
    g.gh = BlocksAlong(height);
    const auto blocks = static_cast<std::size_t>(g.gw * g.gh);
    // One buffer for the band: the block codes, mid-ranges and slices
    // (every one written below), then the lines: slice lines up and down,
    // the slice line, the mixed line, the keep mask, the smoothed cells'
    // column minima and maxima, and two rows of cell minima and maxima
    // (4 (gw + 1) bytes, at most a line).
    constexpr std::size_t kGrids = 3;
    constexpr long kLines = 8;
    IpBytes work(IpAllocBytes(kGrids * blocks + static_cast<std::size_t>(kLines * width), false));
    if (!work)
        return false;
    g.codes.View(work.get());
    g.edge.View(work.get() + blocks);
    g.slices.View(work.get() + 2 * blocks);
    unsigned char* up = work.get() + kGrids * blocks;
    unsigned char* down = up + width;
    unsigned char* line = down + width;
    unsigned char* mixed = line + width;
    unsigned char* mask = mixed + width;
    unsigned char* colLo = mask + width;
    unsigned char* colHi = colLo + width;
    unsigned char* cellRows = colHi + width;

    // Block analysis.
    const bool sse2 = IsSSE2FeatureAvailable();
    IpVector<BlockInfo> measures(static_cast<std::size_t>(g.gw));
    // A copy of the parameters the compiler may keep in registers: the
    // code stores below could otherwise alias them.
    const AdaptParams p = params;
    for (long by = 0; by < g.gh; ++by) {
        MeasureBlockRow(src + kBlockStep * by * srcStride, srcStride, g.gw, measures.data());
        for (long bx = 0; bx < g.gw; ++bx) {
            const BlockInfo& b = measures[static_cast<std::size_t>(bx)];
            g.Code(bx, by) = ClassifyBlock(b, p);
            g.edge[static_cast<std::size_t>(by * g.gw + bx)] = static_cast<unsigned char>(b.midRange);
        }
    }
    if (!EdgeCorrection(g))
        return false;

    // The smoothed band's blocks' mid-ranges.  The smoothed lines are made
    // as they are needed, here and again below, rather than kept.
    LineSmoother smooth(src, srcStride, width, height);
    SmoothedMidRanges(g, smooth, cellRows, line, colLo, colHi);

    RemoveIsolateInfo(g);
    StrainEdge(g);
    MixtureSlices(g, params);

    // Each line: the smoothed line with flat and edge blocks' own pixels
    // put back, against slices interpolated down the band between block
    // rows.
    smooth.Restart();
    auto mixedLine = [&](long y) {
        if (y % kBlockStep == 0)
            KeepMask(g, y / kBlockStep, mask, width);
        smooth.Next(mixed);
        MixLine(mixed, src + y * srcStride, mask, width);
        return mixed;
    };
    Hokan(g.slices.get(), g.gw, up, width);
    for (long y = 0; y < std::min(kBlockStep, height); ++y)
        SliceAndThreshold(mixedLine(y), up, up, 0, line, dst + y * dstStride, width, sse2);
    // Each block row's slice line is made once: the lower line of a group
    // of four lines is the upper one of the next.
    long upRow = 0, downRow = -1;
    for (long top = kBlockStep; top < height; top += kBlockStep) {
        // The last lines of a band lie below every block row: both slice
        // lines stay on the last row.
        const long upper = std::min(top / kBlockStep - 1, g.gh - 1);
        const long lower = std::min(top / kBlockStep, g.gh - 1);
        if (upper == downRow) {
            std::swap(up, down);
            std::swap(upRow, downRow);
        }
        if (upper != upRow) {
            Hokan(g.slices.get() + upper * g.gw, g.gw, up, width);
            upRow = upper;
        }
        if (lower != downRow) {
            Hokan(g.slices.get() + lower * g.gw, g.gw, down, width);
            downRow = lower;
        }
        for (long j = 0; j < kBlockStep && top + j < height; ++j)
            SliceAndThreshold(mixedLine(top + j), up, down, j, line, dst + (top + j) * dstStride, width, sse2);
    }
    return true;
}

} // namespace AdaptRegionBin

void CBFuncAdaptRegion::Rect()
{
    const AdaptParams params = MakeAdaptParams(m_lFirstSlice, m_lCarriedSlice);
    if (!AdaptRegionBin::AdaptRegionBin(m_pDst, m_lDstStride, m_pSrc, m_lSrcStride, m_lWidth, m_lHeight, params))
        IpRaise(IP_ERROR_ADAPT_REGION);
}
