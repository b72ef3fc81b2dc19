// Whole-vector tests of two stretches of samples for a change past a level.
#include "QorIp/size/ChangeScan.h"
#include "QorIp/core/Avx512.h"

#include <algorithm>

#include <immintrin.h>

#include "QorIp/QorIp.h"
#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

namespace {

// Answers yes-or-no questions about runs of bytes with vector instructions: whether some pair of
// samples differs by more than a level, and whether some sample is dark against a brighter
// neighbour. AnyChangeForm and ShadowSpansForm look at the processor and return a pointer to the
// form to use. A run too short for one width is handed to the next, from 64 to 32 to 16 bytes and
// then to the plain loop, so the vector code can count on at least one full vector. The functions
// share no state, and the plain loops fix the answers the vector forms have to reproduce.
constexpr long kVector = 16;
constexpr int kAllLanes16 = 0xffff;

// |a - b| > level in any of 16 lanes.
inline bool Over16(__m128i a, __m128i b, __m128i level)
{
    // Unsigned subtraction that stops at 0 leaves the difference in one direction and 0 in the
    // other, so the OR is |a - b|. For 10 and 14 the halves are 0 and 4, giving 4.
    const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    // Taking level off leaves 0 in each lane at or below it, so a quiet vector compares equal in
    // all 16 lanes and gives 0xffff. With a difference of 4 and level 3 the lane keeps 1, its bit
    // is clear and the result is true.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d, level), _mm_setzero_si128())) != kAllLanes16;
}

// Unaligned loads are required: span offsets and the tail vector can start at any byte.
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Whole vectors from i on; the end of the stretch is read as one more
// vector ending at bytes, so no byte past it is touched.
bool AnyChangeSse2(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    // Below 16 bytes the tail load would start before a and b. The plain loop also covers a length
    // of 0, for which the answer is false.
    if (bytes < kVector)
        return AnyChangePlain(a, b, bytes, level);
    const __m128i l = _mm_set1_epi8(static_cast<char>(level));
    long i = 0;
    for (; i + kVector <= bytes; i += kVector)
        if (Over16(Load16(a + i), Load16(b + i), l))
            return true;
    // With 40 bytes the loop tests 0 to 31 and this vector tests 24 to 39. Testing 24 to 31 twice
    // cannot change the answer. With 32 bytes i equals bytes and no tail is read.
    return i < bytes && Over16(Load16(a + bytes - kVector), Load16(b + bytes - kVector), l);
}

// Lanes whose floor mean of a and b is at most darkest and more than
// contrast below far.
inline bool Shadow16(__m128i a, __m128i b, __m128i far, __m128i darkest, __m128i contrast)
{
    const __m128i zero = _mm_setzero_si128();
    // The average instruction rounds up, so the lowest bit of a ^ b, set when the sum is odd, is
    // taken off again. For 3 and 4 it gives 4 - 1 = 3, the same as (3 + 4) >> 1 in AnyShadowPlain.
    const __m128i m = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    // SSE2 has no unsigned byte comparison; m - darkest stopping at 0 is zero exactly when m <=
    // darkest.
    const __m128i dark = _mm_cmpeq_epi8(_mm_subs_epu8(m, darkest), zero);
    // A far sample darker than m stops at 0 and so counts as flat, as a negative difference does
    // in the plain form. With m 20, far 60 and contrast 30, 10 is left and the lane is not flat.
    const __m128i flat = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_subs_epu8(far, m), contrast), zero);
    // The first operand of andnot is the one inverted, so this keeps lanes that are dark and not
    // flat; swapping the operands would reverse the test.
    return _mm_movemask_epi8(_mm_andnot_si128(flat, dark)) != 0;
}

inline bool AnyShadowSse2(const uint8_t* a, const uint8_t* b, const uint8_t* far, long bytes, uint8_t darkest,
                          uint8_t contrast)
{
    if (bytes < kVector)
        return AnyShadowPlain(a, b, far, bytes, darkest, contrast);
    const __m128i d = _mm_set1_epi8(static_cast<char>(darkest));
    const __m128i c = _mm_set1_epi8(static_cast<char>(contrast));
    long i = 0;
    for (; i + kVector <= bytes; i += kVector)
        if (Shadow16(Load16(a + i), Load16(b + i), Load16(far + i), d, c))
            return true;
    const long t = bytes - kVector;
    return i < bytes && Shadow16(Load16(a + t), Load16(b + t), Load16(far + t), d, c);
}

void ShadowSpansSse2(const uint8_t* a, const uint8_t* b, const uint8_t* far, long width, long step, uint8_t darkest,
                     uint8_t contrast, unsigned char* flags)
{
    for (long c = 0, k = 0; c < width; c += kChangeSpan, ++k) {
        // The length runs from the first sample of the span's first column to the first sample of
        // its last column. For width 40 and step 3, a full span is 15 * 3 + 1 = 46 bytes and the
        // last span, columns 32 to 39, is 7 * 3 + 1 = 22. Stopping there keeps the read inside the
        // line.
        const long o = c * step, bytes = (std::min(width, c + kChangeSpan) - 1 - c) * step + 1;
        flags[k] = AnyShadowSse2(a + o, b + o, far + o, bytes, darkest, contrast) ? 1 : 0;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The attribute lets these functions use AVX2 whatever the flags for the rest of the build, so
// they may be called only after a check that the processor has it.
#define QOR_AVX2 __attribute__((target("avx2")))
constexpr long kVector2 = 32;
constexpr unsigned kAllLanes32 = 0xffffffffu;

QOR_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

QOR_AVX2 inline bool Over32(__m256i a, __m256i b, __m256i level)
{
    const __m256i d = _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    const __m256i still = _mm256_cmpeq_epi8(_mm256_subs_epu8(d, level), _mm256_setzero_si256());
    // The mask comes back as a signed int, -1 when all 32 lanes are quiet, hence the cast before
    // it is compared with the unsigned constant.
    return static_cast<unsigned>(_mm256_movemask_epi8(still)) != kAllLanes32;
}

QOR_AVX2 bool AnyChangeAvx2(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    if (bytes < kVector2)
        return AnyChangeSse2(a, b, bytes, level);
    const __m256i l = _mm256_set1_epi8(static_cast<char>(level));
    long i = 0;
    for (; i + kVector2 <= bytes; i += kVector2)
        if (Over32(Load32(a + i), Load32(b + i), l))
            return true;
    return i < bytes && Over32(Load32(a + bytes - kVector2), Load32(b + bytes - kVector2), l);
}
QOR_AVX2 inline bool Shadow32(__m256i a, __m256i b, __m256i far, __m256i darkest, __m256i contrast)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m =
        _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
    const __m256i dark = _mm256_cmpeq_epi8(_mm256_subs_epu8(m, darkest), zero);
    const __m256i flat = _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_subs_epu8(far, m), contrast), zero);
    return _mm256_movemask_epi8(_mm256_andnot_si256(flat, dark)) != 0;
}

QOR_AVX2 inline bool AnyShadowAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* far, long bytes, uint8_t darkest,
                                   uint8_t contrast)
{
    if (bytes < kVector2)
        return AnyShadowSse2(a, b, far, bytes, darkest, contrast);
    const __m256i d = _mm256_set1_epi8(static_cast<char>(darkest));
    const __m256i c = _mm256_set1_epi8(static_cast<char>(contrast));
    long i = 0;
    for (; i + kVector2 <= bytes; i += kVector2)
        if (Shadow32(Load32(a + i), Load32(b + i), Load32(far + i), d, c))
            return true;
    const long t = bytes - kVector2;
    return i < bytes && Shadow32(Load32(a + t), Load32(b + t), Load32(far + t), d, c);
}

QOR_AVX2 void ShadowSpansAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* far, long width, long step,
                              uint8_t darkest, uint8_t contrast, unsigned char* flags)
{
    for (long c = 0, k = 0; c < width; c += kChangeSpan, ++k) {
        // At step 1 a full span is 16 bytes and goes down to the SSE2 form. At step 3 its 46 bytes
        // take one 32-byte vector and a tail from byte 14.
        const long o = c * step, bytes = (std::min(width, c + kChangeSpan) - 1 - c) * step + 1;
        flags[k] = AnyShadowAvx2(a + o, b + o, far + o, bytes, darkest, contrast) ? 1 : 0;
    }
}
#undef QOR_AVX2

constexpr long kVector512 = 64;

QOR_TARGET_AVX512 inline bool Over64(__m512i a, __m512i b, __m512i level)
{
    const __m512i d = _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a));
    // The mask has a bit for each lane that is not zero, so here a non-zero mask means change, the
    // reverse of the comparison with all lanes in the narrower forms.
    return _mm512_test_epi8_mask(_mm512_subs_epu8(d, level), _mm512_subs_epu8(d, level)) != 0;
}

QOR_TARGET_AVX512 bool AnyChangeAvx512(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    // Short runs go to AVX2 code, so a processor given this form must have AVX2 as well.
    if (bytes < kVector512)
        return AnyChangeAvx2(a, b, bytes, level);
    const __m512i l = _mm512_set1_epi8(static_cast<char>(level));
    long i = 0;
    for (; i + kVector512 <= bytes; i += kVector512)
        if (Over64(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i), l))
            return true;
    return i < bytes &&
           Over64(_mm512_loadu_si512(a + bytes - kVector512), _mm512_loadu_si512(b + bytes - kVector512), l);
}
QOR_TARGET_AVX512 inline bool Shadow64(__m512i a, __m512i b, __m512i far, __m512i darkest, __m512i contrast)
{
    const __m512i m =
        _mm512_sub_epi8(_mm512_avg_epu8(a, b), _mm512_and_si512(_mm512_xor_si512(a, b), _mm512_set1_epi8(1)));
    const __mmask64 dark = _mm512_cmple_epu8_mask(m, darkest);
    const __m512i over = _mm512_subs_epu8(_mm512_subs_epu8(far, m), contrast);
    // Testing under the dark mask gives 0 for lanes that are not dark, which joins both conditions
    // in one step.
    return _mm512_mask_test_epi8_mask(dark, over, over) != 0;
}

QOR_TARGET_AVX512 inline bool AnyShadowAvx512(const uint8_t* a, const uint8_t* b, const uint8_t* far, long bytes,
                                              uint8_t darkest, uint8_t contrast)
{
    if (bytes < kVector512)
        return AnyShadowAvx2(a, b, far, bytes, darkest, contrast);
    const __m512i d = _mm512_set1_epi8(static_cast<char>(darkest));
    const __m512i c = _mm512_set1_epi8(static_cast<char>(contrast));
    long i = 0;
    for (; i + kVector512 <= bytes; i += kVector512)
        if (Shadow64(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i), _mm512_loadu_si512(far + i), d, c))
            return true;
    const long t = bytes - kVector512;
    return i < bytes &&
           Shadow64(_mm512_loadu_si512(a + t), _mm512_loadu_si512(b + t), _mm512_loadu_si512(far + t), d, c);
}

QOR_TARGET_AVX512 void ShadowSpansAvx512(const uint8_t* a, const uint8_t* b, const uint8_t* far, long width, long step,
                                         uint8_t darkest, uint8_t contrast, unsigned char* flags)
{
    for (long c = 0, k = 0; c < width; c += kChangeSpan, ++k) {
        // Up to step 4 a full span is at most 15 * 4 + 1 = 61 bytes and is passed to the AVX2
        // form; 64-byte vectors come into play from step 5, at 76 bytes.
        const long o = c * step, bytes = (std::min(width, c + kChangeSpan) - 1 - c) * step + 1;
        flags[k] = AnyShadowAvx512(a + o, b + o, far + o, bytes, darkest, contrast) ? 1 : 0;
    }
}
#else
// Outside x86 the wider names forward to the 16-byte forms, so the selectors below need no
// conditional code.
bool AnyChangeAvx2(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    return AnyChangeSse2(a, b, bytes, level);
}
bool AnyChangeAvx512(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    return AnyChangeSse2(a, b, bytes, level);
}
void ShadowSpansAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* far, long width, long step, uint8_t darkest,
                     uint8_t contrast, unsigned char* flags)
{
    ShadowSpansSse2(a, b, far, width, step, darkest, contrast, flags);
}
void ShadowSpansAvx512(const uint8_t* a, const uint8_t* b, const uint8_t* far, long width, long step, uint8_t darkest,
                       uint8_t contrast, unsigned char* flags)
{
    ShadowSpansSse2(a, b, far, width, step, darkest, contrast, flags);
}
#endif

} // namespace

bool AnyChangePlain(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    for (long i = 0; i < bytes; ++i) {
        // The samples are widened to int, so the difference keeps its sign and cannot wrap; both
        // signs are then held against level.
        const int d = a[i] - b[i];
        if (d > level || -d > level)
            return true;
    }
    return false;
}

ChangeTest AnyChangeForm()
{
    if (!IsSSE2FeatureAvailable())
        return nullptr;
    // The widest form is asked for first, since a processor that has it would also pass the
    // narrower checks.
    if (IpAvx512Available())
        return AnyChangeAvx512;
    if (IpAvx2Available())
        return AnyChangeAvx2;
    return AnyChangeSse2;
}

bool AnyShadowPlain(const uint8_t* a, const uint8_t* b, const uint8_t* far, long bytes, uint8_t darkest,
                    uint8_t contrast)
{
    for (long i = 0; i < bytes; ++i) {
        const int m = (a[i] + b[i]) >> 1;
        // In int, far[i] - m may be negative and then cannot exceed contrast, which is at least 0.
        // For 21 and 24 the mean m is 22; with contrast 30, far has to be 53 or more.
        if (m <= darkest && far[i] - m > contrast)
            return true;
    }
    return false;
}

ShadowSpans ShadowSpansForm()
{
    // This check comes before the wider ones, so without it no vector form is returned, whatever
    // else the processor has.
    if (!IsSSE2FeatureAvailable())
        return nullptr;
    if (IpAvx512Available())
        return ShadowSpansAvx512;
    if (IpAvx2Available())
        return ShadowSpansAvx2;
    return ShadowSpansSse2;
}

} // namespace Ip
} // namespace Qor
