// Parameters and block measures of the adaptive binarisations.
#include "QorIp/binarize/AdaptBlock.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "QorIp/QorIp.h"
#include "QorIp/core/CpuFeatures.h"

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

namespace {

// The block measures of several blocks side by side, one block in each
// 64-bit half of a vector, from the sums the vector forms leave per half:
// the left and the whole quadrant-row sums of the top and bottom halves,
// the variation, the minimum and the maximum.
struct HalfSums {
    long topLeft, top, bottomLeft, bottom;
    uint32_t variation;
    unsigned lo, hi;
};

BlockInfo FromHalf(const HalfSums& h)
{
    const long tl = h.topLeft, tr = h.top - h.topLeft;
    const long bl = h.bottomLeft, br = h.bottom - h.bottomLeft;
    BlockInfo b;
    b.contrast = static_cast<uint32_t>(std::labs((bl + br) - (tl + tr)) + std::labs((tr + br) - (tl + bl)));
    b.variation = h.variation;
    b.midRange = (h.lo + h.hi) / 2;
    return b;
}

// The blocks of N lanes stored as left top, top, left bottom, bottom,
// variation, minimum and maximum sums.
template <int N> void FromLanes(const uint64_t (&v)[7][N], BlockInfo* out)
{
    for (int k = 0; k < N; ++k)
        out[k] = FromHalf(HalfSums{static_cast<long>(v[0][k]), static_cast<long>(v[1][k]), static_cast<long>(v[2][k]),
                                   static_cast<long>(v[3][k]), static_cast<uint32_t>(v[4][k]),
                                   static_cast<unsigned>(v[5][k] & 0xFFu), static_cast<unsigned>(v[6][k] & 0xFFu)});
}

#if defined(__SSE2__)
// Blocks bx and bx + 1 (their top-left pixels p and p + 4).
long PairsSse2(const unsigned char* p, long stride, long bx, long count, BlockInfo* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i left = _mm_set1_epi64x(0x00000000FFFFFFFFll);
    const __m128i firstSeven = _mm_set1_epi64x(0x00FFFFFFFFFFFFFFll);
    for (; bx + 2 <= count; bx += 2) {
        const unsigned char* q = p + kBlockStep * bx;
        __m128i r[kBlockSide];
        for (long y = 0; y < kBlockSide; ++y)
            r[y] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + y * stride)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + y * stride + kBlockStep)));
        __m128i whole[2] = {zero, zero}, lefts[2] = {zero, zero};
        __m128i var = zero, lo = r[0], hi = r[0];
        for (long y = 0; y < kBlockSide; ++y) {
            const long half = y / kBlockStep;
            whole[half] = _mm_add_epi64(whole[half], _mm_sad_epu8(r[y], zero));
            lefts[half] = _mm_add_epi64(lefts[half], _mm_sad_epu8(_mm_and_si128(r[y], left), zero));
            var = _mm_add_epi64(var, _mm_sad_epu8(_mm_and_si128(r[y], firstSeven), _mm_srli_epi64(r[y], 8)));
            if (y + 1 < kBlockSide)
                var = _mm_add_epi64(var, _mm_sad_epu8(r[y], r[y + 1]));
            lo = _mm_min_epu8(lo, r[y]);
            hi = _mm_max_epu8(hi, r[y]);
        }
        for (int shift : {32, 16, 8}) {
            lo = _mm_min_epu8(lo, _mm_srli_epi64(lo, shift));
            hi = _mm_max_epu8(hi, _mm_srli_epi64(hi, shift));
        }
        alignas(16) uint64_t v[7][2];
        _mm_store_si128(reinterpret_cast<__m128i*>(v[0]), lefts[0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[1]), whole[0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[2]), lefts[1]);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[3]), whole[1]);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[4]), var);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[5]), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[6]), hi);
        FromLanes(v, out + bx);
    }
    return bx;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define QOR_AVX2 __attribute__((target("avx2")))
// Blocks bx to bx + 3 (top-left pixels p, p + 4, p + 8, p + 12): every
// load is one block's row of 8 bytes, so nothing past the last block is
// read.
QOR_AVX2 long QuadsAvx2(const unsigned char* p, long stride, long bx, long count, BlockInfo* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i left = _mm256_set1_epi64x(0x00000000FFFFFFFFll);
    const __m256i firstSeven = _mm256_set1_epi64x(0x00FFFFFFFFFFFFFFll);
    auto row8 = [](const unsigned char* a) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)); };
    for (; bx + 4 <= count; bx += 4) {
        const unsigned char* q = p + kBlockStep * bx;
        __m256i r[kBlockSide];
        for (long y = 0; y < kBlockSide; ++y) {
            const unsigned char* a = q + y * stride;
            const __m128i first = _mm_unpacklo_epi64(row8(a), row8(a + kBlockStep));
            const __m128i second = _mm_unpacklo_epi64(row8(a + 2 * kBlockStep), row8(a + 3 * kBlockStep));
            r[y] = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        }
        __m256i whole[2] = {zero, zero}, lefts[2] = {zero, zero};
        __m256i var = zero, lo = r[0], hi = r[0];
        for (long y = 0; y < kBlockSide; ++y) {
            const long half = y / kBlockStep;
            whole[half] = _mm256_add_epi64(whole[half], _mm256_sad_epu8(r[y], zero));
            lefts[half] = _mm256_add_epi64(lefts[half], _mm256_sad_epu8(_mm256_and_si256(r[y], left), zero));
            var =
                _mm256_add_epi64(var, _mm256_sad_epu8(_mm256_and_si256(r[y], firstSeven), _mm256_srli_epi64(r[y], 8)));
            if (y + 1 < kBlockSide)
                var = _mm256_add_epi64(var, _mm256_sad_epu8(r[y], r[y + 1]));
            lo = _mm256_min_epu8(lo, r[y]);
            hi = _mm256_max_epu8(hi, r[y]);
        }
        lo = _mm256_min_epu8(lo, _mm256_srli_epi64(lo, 32));
        hi = _mm256_max_epu8(hi, _mm256_srli_epi64(hi, 32));
        lo = _mm256_min_epu8(lo, _mm256_srli_epi64(lo, 16));
        hi = _mm256_max_epu8(hi, _mm256_srli_epi64(hi, 16));
        lo = _mm256_min_epu8(lo, _mm256_srli_epi64(lo, 8));
        hi = _mm256_max_epu8(hi, _mm256_srli_epi64(hi, 8));
        alignas(32) uint64_t v[7][4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[0]), lefts[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[1]), whole[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[2]), lefts[1]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[3]), whole[1]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[4]), var);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[5]), lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[6]), hi);
        FromLanes(v, out + bx);
    }
    return bx;
}
#else
long QuadsAvx2(const unsigned char*, long, long bx, long, BlockInfo*) { return bx; }
#endif

} // namespace

void MeasureBlockRow(const unsigned char* p, long stride, long count, BlockInfo* out)
{
    long bx = 0;
#if defined(__SSE2__)
    if (IsSSE2FeatureAvailable()) {
        if (IpAvx2Available())
            bx = QuadsAvx2(p, stride, bx, count, out);
        bx = PairsSse2(p, stride, bx, count, out);
        for (; bx < count; ++bx)
            out[bx] = BlockInfoSse2(p + kBlockStep * bx, stride);
        return;
    }
#endif
    for (; bx < count; ++bx)
        out[bx] = BlockInfoPlain(p + kBlockStep * bx, stride);
}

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
