#include "QorIp/filters/MoireLanes.h"
#include "QorIp/core/Avx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "QorIp/filters/MoireKernel.h"

namespace Qor {
namespace Ip {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Adds a x wa + b x wb into 64 sums (16 a register, each register's lanes
// in the order of the bytes' 128-bit lanes); pair holds wa low, wb high.
QOR_TARGET_AVX512 inline void MaddPair(__m512i a, __m512i b, __m512i pair, __m512i* acc)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = _mm512_unpacklo_epi8(a, b);
    const __m512i hi = _mm512_unpackhi_epi8(a, b);
    acc[0] = _mm512_add_epi32(acc[0], _mm512_madd_epi16(_mm512_unpacklo_epi8(lo, zero), pair));
    acc[1] = _mm512_add_epi32(acc[1], _mm512_madd_epi16(_mm512_unpackhi_epi8(lo, zero), pair));
    acc[2] = _mm512_add_epi32(acc[2], _mm512_madd_epi16(_mm512_unpacklo_epi8(hi, zero), pair));
    acc[3] = _mm512_add_epi32(acc[3], _mm512_madd_epi16(_mm512_unpackhi_epi8(hi, zero), pair));
}

// MoireClamp of the 64 sums, back in byte order (the packs undo the
// unpacks lane by lane).
QOR_TARGET_AVX512 inline __m512i ClampPack(const __m512i* acc)
{
    // The zero-masked forms: the plain ones start from an undefined
    // register, which some compilers take for an uninitialised read.
    const __m512i zero = _mm512_setzero_si512();
    const __mmask16 all = 0xFFFF;
    __m512i q[4];
    for (int k = 0; k < 4; ++k)
        q[k] = _mm512_maskz_srai_epi32(all, _mm512_maskz_max_epi32(all, acc[k], zero), kMoireScaleShift);
    return _mm512_packus_epi16(_mm512_packs_epi32(q[0], q[1]), _mm512_packs_epi32(q[2], q[3]));
}

QOR_TARGET_AVX512 inline __m512i Gather(const uint8_t* p, __m512i index)
{
    return _mm512_permutex2var_epi8(_mm512_loadu_si512(p), index, _mm512_loadu_si512(p + kMoireGatherOut));
}

} // namespace

QOR_TARGET_AVX512 void MoireGatherBlocksAvx512(const MoireGatherBlock* blocks, long count, const int32_t* pairs,
                                               long taps, int spp, const uint8_t* work, uint8_t* out)
{
    const __m512i zero = _mm512_setzero_si512();
    for (long j = 0; j < count; ++j) {
        const MoireGatherBlock& b = blocks[j];
        const __m512i index = _mm512_loadu_si512(b.index);
        const uint8_t* p = work + b.base;
        __m512i acc[4] = {zero, zero, zero, zero};
        long i = 0;
        for (; i + 1 < taps; i += 2)
            MaddPair(Gather(p + i * spp, index), Gather(p + (i + 1) * spp, index), _mm512_set1_epi32(pairs[i / 2]),
                     acc);
        if (i < taps)
            MaddPair(Gather(p + i * spp, index), zero, _mm512_set1_epi32(pairs[i / 2]), acc);
        _mm512_mask_storeu_epi8(out + b.out, FirstBytes(b.bytes), ClampPack(acc));
    }
}

QOR_TARGET_AVX512 void MoireFilterRowsAvx512(const int32_t* pairs, long taps, const uint8_t* const* rows, long bytes,
                                             uint8_t* out)
{
    const __m512i zero = _mm512_setzero_si512();
    for (long j = 0; j < bytes; j += kMoireGatherOut) {
        // The last step's loads and store stop at the line's end.
        const __mmask64 mask = FirstBytes(bytes - j);
        __m512i acc[4] = {zero, zero, zero, zero};
        long i = 0;
        for (; i + 1 < taps; i += 2)
            MaddPair(_mm512_maskz_loadu_epi8(mask, rows[i] + j), _mm512_maskz_loadu_epi8(mask, rows[i + 1] + j),
                     _mm512_set1_epi32(pairs[i / 2]), acc);
        if (i < taps)
            MaddPair(_mm512_maskz_loadu_epi8(mask, rows[i] + j), zero, _mm512_set1_epi32(pairs[i / 2]), acc);
        _mm512_mask_storeu_epi8(out + j, mask, ClampPack(acc));
    }
}
#else
void MoireGatherBlocksAvx512(const MoireGatherBlock*, long, const int32_t*, long, int, const uint8_t*, uint8_t*) {}
void MoireFilterRowsAvx512(const int32_t*, long, const uint8_t* const*, long, uint8_t*) {}
#endif

} // namespace Ip
} // namespace Qor
