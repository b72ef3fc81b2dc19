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
constexpr unsigned char kFirstSlice = 128;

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

// Mid-range of the 8 x 8 block at p.
unsigned char BlockMidRange(const unsigned char* p, long stride, bool sse2)
{
    unsigned lo = 255, hi = 0;
#if defined(__SSE2__)
    if (sse2) {
        __m128i mn = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        __m128i mx = mn;
        for (long y = 1; y < kBlockSide; ++y) {
            const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + y * stride));
            mn = _mm_min_epu8(mn, r);
            mx = _mm_max_epu8(mx, r);
        }
        for (int shift : {32, 16, 8}) {
            mn = _mm_min_epu8(mn, _mm_srli_epi64(mn, shift));
            mx = _mm_max_epu8(mx, _mm_srli_epi64(mx, shift));
        }
        lo = static_cast<unsigned>(_mm_cvtsi128_si32(mn)) & 0xFFu;
        hi = static_cast<unsigned>(_mm_cvtsi128_si32(mx)) & 0xFFu;
        return static_cast<unsigned char>((lo + hi) / 2);
    }
#endif
    (void)sse2;
    for (long y = 0; y < kBlockSide; ++y)
        for (long x = 0; x < kBlockSide; ++x) {
            lo = std::min<unsigned>(lo, p[y * stride + x]);
            hi = std::max<unsigned>(hi, p[y * stride + x]);
        }
    return static_cast<unsigned char>((lo + hi) / 2);
}

void MixtureSrc(BlockGrid& g, unsigned char* a, long width, const unsigned char* src, long srcStride,
                const AdaptParams& p)
{
    for (long by = 0; by < g.gh; ++by) {
        for (long bx = 0; bx < g.gw; ++bx) {
            const auto i = static_cast<std::size_t>(by * g.gw + bx);
            const unsigned char code = g.codes[i];
            switch (code) {
            case kCodeFlat: g.slices[i] = SliceByte(p.flatSlice); break;
            case kCodeModerate:
            case kCodeFlatEdge:
            case kCodeStrongEdge: g.slices[i] = g.edge[i]; break;
            case kCodeLowTexture: g.slices[i] = SliceByte(p.textureSlice); continue;
            default: continue;
            }
            // Flat and edge blocks keep their own pixels.
            for (long y = 0; y < kBlockStep; ++y)
                std::memcpy(a + (kBlockStep * by + y) * width + kBlockStep * bx,
                            src + (kBlockStep * by + y) * srcStride + kBlockStep * bx, kBlockStep);
        }
    }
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
    g.codes.reset(IpAllocBytes(blocks));
    g.edge.reset(IpAllocBytes(blocks));
    g.slices.reset(IpAllocBytes(blocks, false));
    IpBytes a(IpAllocBytes(static_cast<std::size_t>(width * height), false));
    IpBytes sliceLines(IpAllocBytes(static_cast<std::size_t>(3 * width), false));
    if (!g.codes || !g.edge || !g.slices || !a || !sliceLines)
        return false;

    // Block analysis.
    const bool sse2 = IsSSE2FeatureAvailable();
    const BlockInfoFunc measure = ChooseBlockInfo();
    for (long by = 0; by < g.gh; ++by) {
        for (long bx = 0; bx < g.gw; ++bx) {
            const BlockInfo b = measure(src + kBlockStep * (by * srcStride + bx), srcStride);
            g.Code(bx, by) = ClassifyBlock(b, params);
            g.edge[static_cast<std::size_t>(by * g.gw + bx)] = static_cast<unsigned char>(b.midRange);
        }
    }
    if (!EdgeCorrection(g))
        return false;

    // The smoothed band and its blocks' mid-ranges.
    for (long y = 0; y < height; ++y)
        std::memcpy(a.get() + y * width, src + y * srcStride, static_cast<std::size_t>(width));
    FilterFunc(a.get(), width, height, width);
    std::memset(g.slices.get(), kFirstSlice, blocks);
    for (long by = 0; by < g.gh; ++by)
        for (long bx = 0; bx < g.gw; ++bx)
            g.slices[static_cast<std::size_t>(by * g.gw + bx)] =
                BlockMidRange(a.get() + kBlockStep * (by * width + bx), width, sse2);

    RemoveIsolateInfo(g);
    StrainEdge(g);
    MixtureSrc(g, a.get(), width, src, srcStride, params);

    // Slices interpolated down the band between block rows.
    unsigned char* up = sliceLines.get();
    unsigned char* down = up + width;
    unsigned char* line = down + width;
    Hokan(g.slices.get(), g.gw, up, width);
    for (long y = 0; y < std::min(kBlockStep, height); ++y)
        SliceAndThreshold(a.get() + y * width, up, up, 0, line, dst + y * dstStride, width, sse2);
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
            SliceAndThreshold(a.get() + (top + j) * width, up, down, j, line, dst + (top + j) * dstStride, width, sse2);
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
