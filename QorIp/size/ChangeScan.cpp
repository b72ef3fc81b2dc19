// Whole-vector tests of two stretches of samples for a change past a level.
#include "QorIp/size/ChangeScan.h"

#include <immintrin.h>

#include "QorIp/QorIp.h"
#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kVector = 16;
constexpr int kAllLanes16 = 0xffff;

// |a - b| > level in any of 16 lanes.
inline bool Over16(__m128i a, __m128i b, __m128i level)
{
    const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d, level), _mm_setzero_si128())) != kAllLanes16;
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Whole vectors from i on; the end of the stretch is read as one more
// vector ending at bytes, so no byte past it is touched.
bool AnyChangeSse2(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    if (bytes < kVector)
        return AnyChangePlain(a, b, bytes, level);
    const __m128i l = _mm_set1_epi8(static_cast<char>(level));
    long i = 0;
    for (; i + kVector <= bytes; i += kVector)
        if (Over16(Load16(a + i), Load16(b + i), l))
            return true;
    return i < bytes && Over16(Load16(a + bytes - kVector), Load16(b + bytes - kVector), l);
}

#if defined(__x86_64__) || defined(__i386__)
#define QOR_AVX2 __attribute__((target("avx2")))
constexpr long kVector2 = 32;
constexpr unsigned kAllLanes32 = 0xffffffffu;

QOR_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

QOR_AVX2 inline bool Over32(__m256i a, __m256i b, __m256i level)
{
    const __m256i d = _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    const __m256i still = _mm256_cmpeq_epi8(_mm256_subs_epu8(d, level), _mm256_setzero_si256());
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
#undef QOR_AVX2

#define QOR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
constexpr long kVector512 = 64;

QOR_AVX512 inline bool Over64(__m512i a, __m512i b, __m512i level)
{
    const __m512i d = _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a));
    return _mm512_test_epi8_mask(_mm512_subs_epu8(d, level), _mm512_subs_epu8(d, level)) != 0;
}

QOR_AVX512 bool AnyChangeAvx512(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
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
#undef QOR_AVX512
#else
bool AnyChangeAvx2(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    return AnyChangeSse2(a, b, bytes, level);
}
bool AnyChangeAvx512(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    return AnyChangeSse2(a, b, bytes, level);
}
#endif

} // namespace

bool AnyChangePlain(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level)
{
    for (long i = 0; i < bytes; ++i) {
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
    if (IpAvx512Available())
        return AnyChangeAvx512;
    if (IpAvx2Available())
        return AnyChangeAvx2;
    return AnyChangeSse2;
}

} // namespace Ip
} // namespace Qor
