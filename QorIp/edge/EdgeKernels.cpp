// Line kernels of edge emphasis.
#include "QorIp/edge/EdgeKernels.h"
#include "QorIp/core/Avx512.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

#include "QorIp/QorIp.h"
#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

namespace {

// Computes one output line at a time: each sample's difference from its neighbours becomes a
// signed level, which is added to the sample and clamped to a byte. For the four-neighbour rule
// the widest usable vector loop goes first, and each narrower one takes up the index where the
// last stopped; scalar code does the remainder and the line's ends. The level comes from a table,
// or from thresholds, shifts and caps when EdgeLevelStepsOf has found that these reproduce the
// table. The 3 x 5 rule is scalar and reads the table directly. Nothing is kept between calls.
template <bool Smooth> inline int Response(int n, int c, int sum) { return Smooth ? sum - n * c : n * c - sum; }

constexpr long kVector = 16;
constexpr int kLevelMax = 255;
// Shifts past this leave no bit of a response.
constexpr int kMaxShift = 13;

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The responses of sixteen inner samples from i on, in 16-bit lanes: the
// low eight in lo, the high eight in hi; cv and bv hold the centre and
// below samples.
template <bool Smooth> struct Responses16 {
    __m128i cv;
    __m128i bv;
    __m128i lo;
    __m128i hi;

    // Reads c from i - step up to i + step + 15, so i must be at least step and i + 16 must not
    // pass the line's length less step. All five loads finish before the caller stores a block,
    // which is what lets the output line be the below line.
    Responses16(const uint8_t* a, const uint8_t* c, const uint8_t* b, long i, long step)
    {
        const __m128i zero = _mm_setzero_si128();
        cv = Load(c + i);
        const __m128i av = Load(a + i);
        bv = Load(b + i);
        const __m128i lv = Load(c + i - step);
        const __m128i rv = Load(c + i + step);
        auto response = [&](bool high) {
            auto widen = [&](__m128i v) { return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
            const __m128i s = _mm_add_epi16(_mm_add_epi16(widen(av), widen(bv)), _mm_add_epi16(widen(lv), widen(rv)));
            // Four times the centre, as a shift. Both this and the sum of four neighbours reach at
            // most 4 * 255 = 1020, so their difference fits a signed 16-bit lane.
            const __m128i c4 = _mm_slli_epi16(widen(cv), 2);
            return Smooth ? _mm_sub_epi16(s, c4) : _mm_sub_epi16(c4, s);
        };
        lo = response(false);
        hi = response(true);
    }
};

// The inner samples (neighbours on every side) from i on, sixteen at a
// time: samples whose responses lie in the table's zero band keep their
// value, only the others go through the table.  Returns where the blocks
// stopped.
// Keeps below's block in keep (when given) before out's block is written.
template <bool Smooth> void Keep(uint8_t* keep, long i, const Responses16<Smooth>& r)
{
    // Uses the copy of below loaded with the responses, not memory, so it stays right even where
    // out and below are one line.
    if (keep != nullptr)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keep + i), r.bv);
}

template <bool Smooth>
long FourNeighbourSse2(uint8_t* out, const uint8_t* a, const uint8_t* c, const uint8_t* b, long i, long end, long step,
                       const EdgeLevelView& levels, uint8_t* keep)
{
    const __m128i top = _mm_set1_epi16(static_cast<short>(levels.zeroBand));
    const __m128i bottom = _mm_set1_epi16(static_cast<short>(-levels.zeroBand));
    // A block runs only when all sixteen samples lie before end; the tail is left to the caller,
    // which goes on from the returned index.
    for (; i + kVector <= end; i += kVector) {
        const Responses16<Smooth> r(a, c, b, i, step);
        Keep(keep, i, r);
        // All ones in each lane whose response is above zeroBand or below -zeroBand. The signed
        // pack then turns each 16-bit lane into one byte, low half first, so bit j of the mask
        // belongs to sample i + j.
        auto outside = [&](__m128i d) { return _mm_or_si128(_mm_cmpgt_epi16(d, top), _mm_cmplt_epi16(d, bottom)); };
        // One bit per sample whose level is not 0; the others keep c.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(outside(r.lo), outside(r.hi))));
        // Writes the whole block as unchanged centre samples first; the loop below then overwrites
        // only those with a level.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r.cv);
        if (mask == 0)
            continue;
        // The low half goes to entries 0 .. 7 and the high half to 8 .. 15, matching the bit order
        // of the mask.
        alignas(16) int16_t d[kVector];
        _mm_store_si128(reinterpret_cast<__m128i*>(d), r.lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + kVector / 2), r.hi);
        // Visits the set bits from the lowest up, as mask & (mask - 1) clears the lowest one:
        // 0b10100 gives j = 2, then j = 4.
        for (; mask != 0; mask &= mask - 1) {
            const int j = __builtin_ctz(mask);
            out[i + j] = EdgeClampByte(c[i + j] + levels.level0[d[j]]);
        }
    }
    return i;
}

// The same blocks for a stepped table: every level is computed in the
// lanes from |d|, then given d's sign, added to the centre and limited to a
// byte.  |d| <= 1020 and c + L within -255 .. 510 fit the 16-bit lanes.
template <bool Smooth>
long FourNeighbourStepsSse2(uint8_t* out, const uint8_t* a, const uint8_t* c, const uint8_t* b, long i, long end,
                            long step, const EdgeLevelSteps& steps, uint8_t* keep)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i threshold2 = _mm_set1_epi16(static_cast<short>(steps.threshold2));
    const __m128i threshold1 = _mm_set1_epi16(static_cast<short>(steps.threshold1));
    const __m128i shift2 = _mm_cvtsi32_si128(steps.shift2);
    const __m128i shift1 = _mm_cvtsi32_si128(steps.shift1);
    const __m128i cap2 = _mm_set1_epi16(static_cast<short>(steps.cap2));
    const __m128i cap1 = _mm_set1_epi16(static_cast<short>(steps.cap1));
    // |d| as the larger of d and -d, since SSE2 has no 16-bit absolute value.
    auto magnitude = [&](__m128i d) { return _mm_max_epi16(d, _mm_sub_epi16(zero, d)); };
    // The level of d whose magnitude is mag and which lies past the zero
    // band where on.
    auto level = [&](__m128i d, __m128i mag, __m128i on) {
        const __m128i negative = _mm_cmplt_epi16(d, zero);
        // Lanes inside the zero band become 0 here through on. The signed minimum is sound because
        // the magnitudes and caps are never negative.
        const __m128i inner = _mm_and_si128(on, _mm_min_epi16(_mm_srl_epi16(mag, shift2), cap2));
        const __m128i outer = _mm_min_epi16(_mm_srl_epi16(mag, shift1), cap1);
        const __m128i beyond = _mm_cmpgt_epi16(mag, threshold1);
        // Takes outer past threshold1, else inner. With threshold2 16, shift2 2, threshold1 64,
        // shift1 1 and cap1 100, a magnitude of 12 gives 0, 40 gives 40 >> 2 = 10, and 300 gives
        // 150, capped to 100.
        const __m128i l = _mm_or_si128(_mm_and_si128(beyond, outer), _mm_andnot_si128(beyond, inner));
        // Negates where negative is all ones: 10 ^ -1 is -11, and -11 - (-1) is -10. Where
        // negative is 0 the level passes through unchanged.
        return _mm_sub_epi16(_mm_xor_si128(l, negative), negative);
    };
    for (; i + kVector <= end; i += kVector) {
        const Responses16<Smooth> r(a, c, b, i, step);
        Keep(keep, i, r);
        const __m128i magLo = magnitude(r.lo);
        const __m128i magHi = magnitude(r.hi);
        const __m128i onLo = _mm_cmpgt_epi16(magLo, threshold2);
        const __m128i onHi = _mm_cmpgt_epi16(magHi, threshold2);
        // A block wholly inside the zero band (plain paper) keeps its
        // samples.
        if (_mm_movemask_epi8(_mm_or_si128(onLo, onHi)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r.cv);
            continue;
        }
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(r.cv, zero), level(r.lo, magLo, onLo));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(r.cv, zero), level(r.hi, magHi, onHi));
        // Packing with unsigned saturation is the byte clamp: a sum of 260 becomes 255 and -5
        // becomes 0, as EdgeClampByte would give.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}

#if defined(__x86_64__) || defined(__i386__)
// Lets a function use AVX2 whatever the build's general target is. Such a function may run only
// after the processor check in FourNeighbour, and the helpers it inlines need the attribute too.
#define QOR_AVX2 __attribute__((target("avx2")))
constexpr long kVector2 = 32;

QOR_AVX2 inline __m256i Load2(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// The response of 16-bit lanes (one half of 32 samples, widened).
template <bool Smooth> QOR_AVX2 inline __m256i Response2(__m256i a, __m256i b, __m256i l, __m256i r, __m256i c)
{
    const __m256i s = _mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_add_epi16(l, r));
    const __m256i c4 = _mm256_slli_epi16(c, 2);
    return Smooth ? _mm256_sub_epi16(s, c4) : _mm256_sub_epi16(c4, s);
}

// The level of d whose magnitude is mag, past the zero band where on.
QOR_AVX2 inline __m256i SteppedLevel2(__m256i d, __m256i mag, __m256i on, const EdgeLevelSteps& steps)
{
    const __m256i zero = _mm256_setzero_si256();
    // The operands are swapped, 0 > d, because AVX2 offers only greater-than and equality for
    // 16-bit lanes.
    const __m256i negative = _mm256_cmpgt_epi16(zero, d);
    const __m256i inner = _mm256_and_si256(on, _mm256_min_epi16(_mm256_srl_epi16(mag, _mm_cvtsi32_si128(steps.shift2)),
                                                                _mm256_set1_epi16(static_cast<short>(steps.cap2))));
    const __m256i outer = _mm256_min_epi16(_mm256_srl_epi16(mag, _mm_cvtsi32_si128(steps.shift1)),
                                           _mm256_set1_epi16(static_cast<short>(steps.cap1)));
    const __m256i beyond = _mm256_cmpgt_epi16(mag, _mm256_set1_epi16(static_cast<short>(steps.threshold1)));
    // The blend chooses byte by byte from the top bit; beyond is all ones or all zeros in a lane,
    // so both bytes of a lane come from the same side.
    const __m256i l = _mm256_blendv_epi8(inner, outer, beyond);
    return _mm256_sub_epi16(_mm256_xor_si256(l, negative), negative);
}

// FourNeighbourStepsSse2 over 32 samples a block (unpacking and packing
// work within each 128-bit half, so the halves keep their order).
template <bool Smooth>
QOR_AVX2 long FourNeighbourStepsAvx2(uint8_t* out, const uint8_t* a, const uint8_t* c, const uint8_t* b, long i,
                                     long end, long step, const EdgeLevelSteps& steps, uint8_t* keep)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i threshold2 = _mm256_set1_epi16(static_cast<short>(steps.threshold2));
    for (; i + kVector2 <= end; i += kVector2) {
        const __m256i cv = Load2(c + i);
        const __m256i av = Load2(a + i);
        const __m256i bv = Load2(b + i);
        const __m256i lv = Load2(c + i - step);
        const __m256i rv = Load2(c + i + step);
        if (keep != nullptr)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + i), bv);
        // Unpacking within the halves puts samples 0 .. 7 and 16 .. 23 in lo, and 8 .. 15 and 24
        // .. 31 in hi. The final pack also works by halves and restores the order 0 .. 31, so no
        // permutation is needed.
        const __m256i lo = Response2<Smooth>(_mm256_unpacklo_epi8(av, zero), _mm256_unpacklo_epi8(bv, zero),
                                             _mm256_unpacklo_epi8(lv, zero), _mm256_unpacklo_epi8(rv, zero),
                                             _mm256_unpacklo_epi8(cv, zero));
        const __m256i hi = Response2<Smooth>(_mm256_unpackhi_epi8(av, zero), _mm256_unpackhi_epi8(bv, zero),
                                             _mm256_unpackhi_epi8(lv, zero), _mm256_unpackhi_epi8(rv, zero),
                                             _mm256_unpackhi_epi8(cv, zero));
        const __m256i magLo = _mm256_abs_epi16(lo);
        const __m256i magHi = _mm256_abs_epi16(hi);
        const __m256i onLo = _mm256_cmpgt_epi16(magLo, threshold2);
        const __m256i onHi = _mm256_cmpgt_epi16(magHi, threshold2);
        // Testing the combined masks against themselves gives 1 only when no lane lies past the
        // zero band.
        if (_mm256_testz_si256(_mm256_or_si256(onLo, onHi), _mm256_or_si256(onLo, onHi))) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), cv);
            continue;
        }
        const __m256i sumLo = _mm256_add_epi16(_mm256_unpacklo_epi8(cv, zero), SteppedLevel2(lo, magLo, onLo, steps));
        const __m256i sumHi = _mm256_add_epi16(_mm256_unpackhi_epi8(cv, zero), SteppedLevel2(hi, magHi, onHi, steps));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(sumLo, sumHi));
    }
    return i;
}

// GCC 12's AVX-512 intrinsics pass an undefined vector through as the source
// of their unmasked lanes, and it then warns of that vector's use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
constexpr long kVector512 = 64;

QOR_TARGET_AVX512 inline __m512i Load512(const uint8_t* p) { return _mm512_loadu_si512(p); }

// The response of 16-bit lanes (one half of 64 samples, widened).
template <bool Smooth>
QOR_TARGET_AVX512 inline __m512i Response512(__m512i a, __m512i b, __m512i l, __m512i r, __m512i c)
{
    const __m512i s = _mm512_add_epi16(_mm512_add_epi16(a, b), _mm512_add_epi16(l, r));
    const __m512i c4 = _mm512_slli_epi16(c, 2);
    return Smooth ? _mm512_sub_epi16(s, c4) : _mm512_sub_epi16(c4, s);
}

// The level of d whose magnitude is mag, past the zero band where on; the
// steps' settings in lanes.
struct SteppedLanes512 {
    // The shift counts stay in 128-bit registers because the shift instruction takes one count
    // from there for every lane.
    __m128i shift2;
    __m128i shift1;
    __m512i cap2;
    __m512i cap1;
    __m512i threshold1;
};

QOR_TARGET_AVX512 inline __m512i SteppedLevel512(__m512i d, __m512i mag, __mmask32 on, const SteppedLanes512& s)
{
    // Lanes whose bit in on is clear are set to 0, which stands for the zero band.
    const __m512i inner = _mm512_maskz_min_epi16(on, _mm512_srl_epi16(mag, s.shift2), s.cap2);
    const __m512i outer = _mm512_min_epi16(_mm512_srl_epi16(mag, s.shift1), s.cap1);
    const __m512i l = _mm512_mask_blend_epi16(_mm512_cmpgt_epi16_mask(mag, s.threshold1), inner, outer);
    // Subtracts l from 0 only where d's sign bit is set; the other lanes keep l as it is.
    return _mm512_mask_sub_epi16(l, _mm512_movepi16_mask(d), _mm512_setzero_si512(), l);
}

// FourNeighbourStepsAvx2 over 64 samples a block, the sign and the zero
// band in mask registers.
template <bool Smooth>
QOR_TARGET_AVX512 long FourNeighbourStepsAvx512(uint8_t* out, const uint8_t* a, const uint8_t* c, const uint8_t* b,
                                                long i, long end, long step, const EdgeLevelSteps& steps, uint8_t* keep)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i threshold2 = _mm512_set1_epi16(static_cast<short>(steps.threshold2));
    const SteppedLanes512 lanes{_mm_cvtsi32_si128(steps.shift2), _mm_cvtsi32_si128(steps.shift1),
                                _mm512_set1_epi16(static_cast<short>(steps.cap2)),
                                _mm512_set1_epi16(static_cast<short>(steps.cap1)),
                                _mm512_set1_epi16(static_cast<short>(steps.threshold1))};
    for (; i + kVector512 <= end; i += kVector512) {
        const __m512i cv = Load512(c + i);
        const __m512i av = Load512(a + i);
        const __m512i bv = Load512(b + i);
        const __m512i lv = Load512(c + i - step);
        const __m512i rv = Load512(c + i + step);
        if (keep != nullptr)
            _mm512_storeu_si512(keep + i, bv);
        const __m512i lo = Response512<Smooth>(_mm512_unpacklo_epi8(av, zero), _mm512_unpacklo_epi8(bv, zero),
                                               _mm512_unpacklo_epi8(lv, zero), _mm512_unpacklo_epi8(rv, zero),
                                               _mm512_unpacklo_epi8(cv, zero));
        const __m512i hi = Response512<Smooth>(_mm512_unpackhi_epi8(av, zero), _mm512_unpackhi_epi8(bv, zero),
                                               _mm512_unpackhi_epi8(lv, zero), _mm512_unpackhi_epi8(rv, zero),
                                               _mm512_unpackhi_epi8(cv, zero));
        const __m512i magLo = _mm512_abs_epi16(lo);
        const __m512i magHi = _mm512_abs_epi16(hi);
        const __mmask32 onLo = _mm512_cmpgt_epi16_mask(magLo, threshold2);
        const __mmask32 onHi = _mm512_cmpgt_epi16_mask(magHi, threshold2);
        // True when both masks are empty, so the whole block can be copied from the centre line.
        if (_kortestz_mask32_u8(onLo, onHi)) {
            _mm512_storeu_si512(out + i, cv);
            continue;
        }
        const __m512i sumLo = _mm512_add_epi16(_mm512_unpacklo_epi8(cv, zero), SteppedLevel512(lo, magLo, onLo, lanes));
        const __m512i sumHi = _mm512_add_epi16(_mm512_unpackhi_epi8(cv, zero), SteppedLevel512(hi, magHi, onHi, lanes));
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(sumLo, sumHi));
    }
    return i;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef QOR_AVX2
#else
// Without x86 vectors this hands i back unchanged, so the caller's chain simply carries on from
// the same sample.
template <bool Smooth>
long FourNeighbourStepsAvx2(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, long i, long, long,
                            const EdgeLevelSteps&, uint8_t*)
{
    return i;
}
template <bool Smooth>
long FourNeighbourStepsAvx512(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, long i, long, long,
                              const EdgeLevelSteps&, uint8_t*)
{
    return i;
}
#endif

// Beyond 255 either way a level has no further effect on a byte: with c = 0, levels 300 and 255
// both end at 255, and with c = 255, -300 and -255 both end at 0.
int LimitedLevel(long v) { return static_cast<int>(v < -kLevelMax ? -kLevelMax : (v > kLevelMax ? kLevelMax : v)); }

// The scalar twin of the lane computation, used to check a found form against its table. The two
// must stay in step, or a form accepted here would give other samples in the vector loops.
int SteppedLevel(const EdgeLevelSteps& s, long d)
{
    const long mag = d < 0 ? -d : d;
    long l = 0;
    if (mag > s.threshold1)
        l = std::min<long>(mag >> s.shift1, s.cap1);
    else if (mag > s.threshold2)
        l = std::min<long>(mag >> s.shift2, s.cap2);
    return static_cast<int>(d < 0 ? -l : l);
}

// Splits the line in three: the first and last step samples, which lack a horizontal neighbour, go
// through border, and all between have four neighbours and can go through the vector loops.
template <bool Smooth>
void FourNeighbour(uint8_t* out, const uint8_t* a, const uint8_t* c, const uint8_t* b, long bytes, long step,
                   const EdgeLevelView& levels, uint8_t* keep)
{
    const int* level0 = levels.level0;
    // Without a line below there is nothing to copy, so every later test of keep can rely on b
    // being there.
    if (b == nullptr)
        keep = nullptr;
    // Any sample, with the neighbours that lie inside the image.
    auto border = [&](long i) {
        int sum = 0;
        int n = 0;
        if (a != nullptr) {
            sum += a[i];
            ++n;
        }
        // Below's sample is summed and kept before out[i] is written, because out may be the same
        // line as b.
        if (b != nullptr) {
            sum += b[i];
            ++n;
            if (keep != nullptr)
                keep[i] = b[i];
        }
        if (i >= step) {
            sum += c[i - step];
            ++n;
        }
        if (i + step < bytes) {
            sum += c[i + step];
            ++n;
        }
        // n counts only the neighbours found, so a flat area answers 0 at the borders too. A
        // corner with c = 100 and neighbours 90 and 95 has the response 2 * 100 - 185 = 15, or -15
        // when smoothing.
        out[i] = EdgeClampByte(c[i] + level0[Response<Smooth>(n, c[i], sum)]);
    };
    // With a neighbour line missing, or no sample having both horizontal neighbours, the whole
    // line takes the border path.
    if (a == nullptr || b == nullptr || bytes <= 2 * step) {
        for (long i = 0; i < bytes; ++i)
            border(i);
        return;
    }
    for (long i = 0; i < step; ++i)
        border(i);
    const long end = bytes - step;
    long i = step;
    // Each loop resumes at the index the one before returned. In a gray line of 1000 samples the
    // inner ones are 1 .. 998: 64-sample blocks stop at 961, one 32-sample block reaches 993,
    // sixteen no longer fit, and the plain loop does 993 .. 998.
    if (IsSSE2FeatureAvailable()) {
        if (levels.stepped) {
            if (IpAvx512Available())
                i = FourNeighbourStepsAvx512<Smooth>(out, a, c, b, i, end, step, levels.steps, keep);
            if (IpAvx2Available())
                i = FourNeighbourStepsAvx2<Smooth>(out, a, c, b, i, end, step, levels.steps, keep);
            i = FourNeighbourStepsSse2<Smooth>(out, a, c, b, i, end, step, levels.steps, keep);
        } else if (levels.zeroBand >= 0)
            i = FourNeighbourSse2<Smooth>(out, a, c, b, i, end, step, levels, keep);
    }
    // Does whatever the blocks left, or every inner sample when no vector loop applied, such as
    // for an unstepped table with a negative zeroBand.
    for (; i < end; ++i) {
        if (keep != nullptr)
            keep[i] = b[i];
        const int sum = a[i] + b[i] + c[i - step] + c[i + step];
        out[i] = EdgeClampByte(c[i] + level0[Response<Smooth>(4, c[i], sum)]);
    }
    for (long i = end; i < bytes; ++i)
        border(i);
}

// Weights of the 3 x 5 rule at columns x - 2 .. x + 2: the own line and
// each neighbour line, for the first, second, inner, second-last and last
// pixel of a line.
struct Weights5 {
    // Weights of the centre line; row below is applied to each neighbour line that is present.
    int own[5];
    int row[5];
};
// In each entry own plus twice row sums to 0, so a flat area has the response 0; for the inner
// pixel 14 - 2 * 7. Its positive weights add up to 16, which bounds the response at 16 * 255 =
// 4080.
constexpr Weights5 kBothRows[5] = {
    {{0, 0, 8, 1, -1}, {0, 0, -1, -1, -2}},     {{0, 1, 9, 1, -1}, {0, -1, -1, -1, -2}},
    {{-1, 2, 12, 2, -1}, {-2, -1, -1, -1, -2}}, {{-1, 1, 9, 1, 0}, {-2, -1, -1, -1, 0}},
    {{-1, 1, 8, 0, 0}, {-2, -1, -1, 0, 0}},
};
// Used with a single neighbour line, so here own plus row once sums to 0: 7 - 7 for the inner
// pixel.
constexpr Weights5 kOneRow[5] = {
    {{0, 0, 4, 1, -1}, {0, 0, -1, -1, -2}},    {{0, 1, 4, 1, -1}, {0, -1, -1, -1, -2}},
    {{-1, 1, 7, 1, -1}, {-2, -1, -1, -1, -2}}, {{-1, 1, 4, 1, 0}, {-2, -1, -1, -1, 0}},
    {{-1, 1, 4, 0, 0}, {-2, -1, -1, 0, 0}},
};
constexpr int kInner = 2;

int Weighted(const Weights5& w, const uint8_t* a, const uint8_t* c, const uint8_t* b, long x)
{
    int k = 0;
    for (int j = 0; j < 5; ++j) {
        // This skip also keeps the reads inside the line: for x = 0 the first entry has zeros at j
        // = 0 and 1, so columns -2 and -1 are not touched. The entry passed must therefore match
        // the pixel's position.
        if (w.own[j] == 0 && w.row[j] == 0)
            continue;
        const long xx = x + j - 2;
        k += w.own[j] * c[xx];
        if (a != nullptr)
            k += w.row[j] * a[xx];
        if (b != nullptr)
            k += w.row[j] * b[xx];
    }
    return k;
}

} // namespace

// Fits the inner step first, then one outer step over what remains, and at last compares the form
// with the table for both signs.
bool EdgeLevelStepsOf(const int* level0, long range, int zeroBand, EdgeLevelSteps& steps)
{
    if (zeroBand < 0 || range <= 0)
        return false;
    auto level = [level0](long d) { return LimitedLevel(level0[d]); };
    const long last = range - 1;
    // Starts as a form that is 0 up to the last entry, which stands as it is when the zero band
    // covers the whole range.
    EdgeLevelSteps s{zeroBand, 0, kLevelMax, static_cast<int>(last), 0, kLevelMax};
    if (zeroBand < last) {
        // The inner step: of the shifts, the one whose run from the zero
        // band on reaches furthest.  Where a shorter run fits with some
        // outer step, the longer one fits with that outer step too.
        long reach = zeroBand;
        // With a zero band of 16 and levels d >> 2 up to 64, k = 2 runs from 17 to 64, while k = 3
        // fails at once, as 17 >> 3 is 2 and not 4. On equal reach the smaller shift stays.
        for (int k = 0; k <= kMaxShift; ++k) {
            long d = zeroBand + 1;
            while (d <= last && level(d) == std::min<long>(d >> k, kLevelMax))
                ++d;
            if (d - 1 > reach) {
                reach = d - 1;
                s.shift2 = k;
            }
        }
        // No shift matches even the first entry past the zero band.
        if (reach == zeroBand)
            return false;
        s.threshold1 = static_cast<int>(reach);
        if (reach < last) {
            // The outer step caps at the table's last level.
            s.cap1 = level(last);
            if (s.cap1 < 0)
                return false;
            auto fits = [&](int k) {
                for (long d = reach + 1; d <= last; ++d)
                    if (level(d) != std::min<long>(d >> k, s.cap1))
                        return false;
                return true;
            };
            int k = 0;
            // Takes the smallest shift that matches every entry past the inner run.
            while (k <= kMaxShift && !fits(k))
                ++k;
            if (k > kMaxShift)
                return false;
            s.shift1 = k;
        }
    }
    // Every response the table answers for either sign, negative ones
    // included.
    for (long d = -last; d <= last; ++d)
        if (level(d) != SteppedLevel(s, d))
            return false;
    // Written only on success, so the caller's steps are untouched when the answer is false.
    steps = s;
    return true;
}

// Turns the run-time choice of smooth into a template argument, so the sign of the response is
// settled outside the sample loops.
void EdgeFourNeighbourLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long bytes,
                           long step, const EdgeLevelView& levels, bool smooth, uint8_t* keep)
{
    if (smooth)
        FourNeighbour<true>(out, above, centre, below, bytes, step, levels, keep);
    else
        FourNeighbour<false>(out, above, centre, below, bytes, step, levels, keep);
}

void EdgeThreeByFiveLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long width,
                         const int* level0)
{
    // Pixel 1 reads up to column 3, so a line of three pixels would be read past its end.
    if (width < 4 || (above == nullptr && below == nullptr)) {
        // The copy is left out when both are the same line, as memcpy must not be given
        // overlapping ranges.
        if (out != centre)
            std::memcpy(out, centre, static_cast<std::size_t>(width));
        return;
    }
    const Weights5* w = (above != nullptr && below != nullptr) ? kBothRows : kOneRow;
    auto at = [&](long x, int pos) {
        const int k = Weighted(w[pos], above, centre, below, x);
        out[x] = EdgeClampByte(centre[x] + level0[k]);
    };
    at(0, 0);
    at(1, 1);
    if (above != nullptr && below != nullptr) {
        const uint8_t* a = above;
        const uint8_t* b = below;
        const uint8_t* c = centre;
        // The inner entry of kBothRows written out, with the row weights' sign moved into the
        // subtraction; a change to one must be made in the other. A flat 100 gives own = 1200 +
        // 400 - 200 = 1400 and rows = 800 + 600 = 1400, so the response is 0.
        for (long x = 2; x < width - 2; ++x) {
            const int own = 12 * c[x] + 2 * (c[x - 1] + c[x + 1]) - c[x - 2] - c[x + 2];
            const int rows = 2 * (a[x - 2] + a[x + 2] + b[x - 2] + b[x + 2]) + a[x - 1] + a[x] + a[x + 1] + b[x - 1] +
                             b[x] + b[x + 1];
            out[x] = EdgeClampByte(c[x] + level0[own - rows]);
        }
    } else {
        for (long x = 2; x < width - 2; ++x)
            at(x, kInner);
    }
    // The last two pixels use the mirrored entries, whose zeros fall on the columns past the right
    // end.
    at(width - 2, 3);
    at(width - 1, 4);
}

} // namespace Ip
} // namespace Qor
