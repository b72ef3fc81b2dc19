// Parameters and block measures of the adaptive binarisations.
#include "QorIp/binarize/AdaptBlock.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

namespace {

// Each parameter is a line through (1, 1) and (128, low) for a slice
// distance up to 128, through (128, low) and (255, high) above.
struct ParamLine {
    long low;
    long high;
};
constexpr long kKnee = 128;
constexpr long kTop = 255;

long ParamOf(long distance, ParamLine line)
{
    if (distance > kKnee)
        return ComputeValue(distance, kKnee, line.low, kTop, line.high);
    return ComputeValue(distance, 1, 1, kKnee, line.low);
}

constexpr long kMeasureScale = 8;
// Slices whose parameter lines cannot overflow: |(y1 - y0) * x| stays far
// below the long's range for the lines above.
constexpr long kSliceReach = 1L << 40;

} // namespace

long ComputeValue(long x, long x0, long y0, long x1, long y1)
{
    if (x0 == x1 || y0 == y1)
        return y0;
    return y0 + (y1 - y0) * x0 / (x0 - x1) + (y1 - y0) * x / (x1 - x0);
}

AdaptParams MakeAdaptParams(long slice, long currentSlice)
{
    // The slices are record words: any value.  Within this reach every
    // parameter is exact; beyond it a slice counts as the nearest bound (the
    // parameters are then far outside every level either way).
    const long a = kTop - std::clamp(currentSlice, -kSliceReach, kSliceReach);
    const long b = kTop - std::clamp(slice, -kSliceReach, kSliceReach);
    AdaptParams p;
    p.strongEdge = ParamOf(a, {120, 350});
    p.moderate = ParamOf(a, {55, 300});
    p.textureSplit = ParamOf(a, {60, 300});
    p.flatSlice = ParamOf(b, {80, 255});
    p.textureSlice = ParamOf(b, {60, 255});
    return p;
}

BlockInfo BlockInfoPlain(const unsigned char* p, long stride)
{
    long quad[2][2] = {{0, 0}, {0, 0}}; // [bottom][right]
    uint32_t variation = 0;
    unsigned lo = 255, hi = 0;
    for (long y = 0; y < kBlockSide; ++y) {
        const unsigned char* row = p + y * stride;
        for (long x = 0; x < kBlockSide; ++x) {
            quad[y / kBlockStep][x / kBlockStep] += row[x];
            lo = std::min<unsigned>(lo, row[x]);
            hi = std::max<unsigned>(hi, row[x]);
            if (x + 1 < kBlockSide)
                variation += static_cast<uint32_t>(std::abs(row[x + 1] - row[x]));
            if (y + 1 < kBlockSide)
                variation += static_cast<uint32_t>(std::abs(row[x + stride] - row[x]));
        }
    }
    const long top = quad[0][0] + quad[0][1];
    const long bottom = quad[1][0] + quad[1][1];
    const long left = quad[0][0] + quad[1][0];
    const long right = quad[0][1] + quad[1][1];
    BlockInfo b;
    b.contrast = static_cast<uint32_t>(std::labs(bottom - top) + std::labs(right - left));
    b.variation = variation;
    b.midRange = (lo + hi) / 2;
    return b;
}

#if defined(__SSE2__)
BlockInfo BlockInfoSse2(const unsigned char* p, long stride)
{
    __m128i r[kBlockSide];
    for (long y = 0; y < kBlockSide; ++y)
        r[y] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + y * stride));
    const __m128i zero = _mm_setzero_si128();
    // Quadrant sums: the left halves of two rows in the low lane, the right
    // halves in the high lane.
    auto halves = [&](long y) {
        return _mm_add_epi64(_mm_sad_epu8(_mm_unpacklo_epi32(r[y], r[y + 1]), zero),
                             _mm_sad_epu8(_mm_unpacklo_epi32(r[y + 2], r[y + 3]), zero));
    };
    const __m128i topSums = halves(0);
    const __m128i bottomSums = halves(4);
    const long tl = _mm_cvtsi128_si32(topSums);
    const long tr = _mm_cvtsi128_si32(_mm_srli_si128(topSums, 8));
    const long bl = _mm_cvtsi128_si32(bottomSums);
    const long br = _mm_cvtsi128_si32(_mm_srli_si128(bottomSums, 8));

    // Along lines: each row against itself one pixel on, the last byte
    // masked out of both; across: each row against the next.
    const __m128i firstSeven = _mm_set_epi32(0, 0, 0x00FFFFFF, -1);
    __m128i var = zero;
    __m128i lo = r[0], hi = r[0];
    for (long y = 0; y < kBlockSide; ++y) {
        const __m128i next = _mm_srli_epi64(r[y], 8);
        var = _mm_add_epi64(var, _mm_sad_epu8(_mm_and_si128(r[y], firstSeven), next));
        if (y + 1 < kBlockSide)
            var = _mm_add_epi64(var, _mm_sad_epu8(r[y], r[y + 1]));
        lo = _mm_min_epu8(lo, r[y]);
        hi = _mm_max_epu8(hi, r[y]);
    }
    // Minimum and maximum of the eight bytes.
    for (int shift : {4, 2, 1}) {
        lo = _mm_min_epu8(lo, _mm_srli_epi64(lo, 8 * shift));
        hi = _mm_max_epu8(hi, _mm_srli_epi64(hi, 8 * shift));
    }
    const unsigned mn = static_cast<unsigned>(_mm_cvtsi128_si32(lo)) & 0xFFu;
    const unsigned mx = static_cast<unsigned>(_mm_cvtsi128_si32(hi)) & 0xFFu;

    BlockInfo b;
    b.contrast = static_cast<uint32_t>(std::labs((bl + br) - (tl + tr)) + std::labs((tr + br) - (tl + bl)));
    b.variation = static_cast<uint32_t>(_mm_cvtsi128_si32(var));
    b.midRange = (mn + mx) / 2;
    return b;
}
#endif

BlockInfoFunc ChooseBlockInfo()
{
#if defined(__SSE2__)
    if (IsSSE2FeatureAvailable())
        return &BlockInfoSse2;
#endif
    return &BlockInfoPlain;
}

unsigned char ClassifyBlock(const BlockInfo& b, const AdaptParams& p)
{
    const auto above = [](uint32_t v, long param) {
        // Unsigned comparisons: a negative parameter is passed by nothing.
        return static_cast<unsigned long>(v) > static_cast<unsigned long>(kMeasureScale * param);
    };
    if (above(b.contrast, p.strongEdge))
        return kCodeStrongEdge;
    if (above(b.variation, kTextureVariation))
        return above(b.contrast, p.textureSplit) ? kCodeTextured : kCodeLowTexture;
    if (above(b.contrast, p.moderate))
        return kCodeModerate;
    return kCodeFlat;
}

} // namespace Ip
} // namespace Qor
