// Line mirrors: the plain forms for every pixel size, and vector forms for
// one-byte pixels (SSE2 shuffles, AVX2 byte shuffle and lane swap, AVX-512
// byte permute) and three-byte pixels (AVX2 words, AVX-512 byte permute of
// 16 pixels), each a whole number of vectors from the line's far end with
// the rest by the plain form.
#include "QorIp/geometry/LineMirror.h"
#include "QorIp/core/Avx512.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "QorIp/geometry/ColourWords.h"
#endif

#include "QorIp/QorIp.h"
#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

namespace {

// Pixels from .. n-1 of dst.
template <long B> void ReversedOf(unsigned char* dst, const unsigned char* src, long from, long n)
{
    // Counting starts at from, so a vector form's result can be passed in directly; from = n
    // copies nothing. memcpy moves a pixel's B bytes as a unit, which keeps its samples in order
    // while the pixels swap ends.
    for (long k = from; k < n; ++k)
        std::memcpy(dst + k * B, src + (n - 1 - k) * B, B);
}

// The one-byte form walks the source backwards from pixel n-1-from, so with n = 40 and from = 32
// it reads source bytes 7 down to 0.
void ReversedBytes(unsigned char* dst, const unsigned char* src, long from, long n)
{
    const unsigned char* in = src + n - 1 - from;
    for (long k = from; k < n; ++k, --in)
        dst[k] = *in;
}

#if defined(__x86_64__) || defined(__i386__)
constexpr long kSse2Bytes = 16;
constexpr long kAvx2Bytes = 32;
constexpr long kAvx512Bytes = 64;

// Each form returns the bytes it wrote from the start of dst; the rest is
// the plain form's.
long ReversedBytesSse2(unsigned char* dst, const unsigned char* src, long n)
{
    long k = 0;
    for (; k + kSse2Bytes <= n; k += kSse2Bytes) {
        // The source is read from its far end while dst fills from its start. With n = 40 the
        // steps read bytes 24-39 and then 8-23, and the last 8 bytes are left over.
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - k - kSse2Bytes));
        // SSE2 has no general byte shuffle, so the reversal goes by size: the four 32-bit words
        // here, then the 16-bit halves within each, then the two bytes within each half. All the
        // stages are needed for a full reversal.
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
    }
    return k;
}

__attribute__((target("avx2"))) long ReversedBytesAvx2(unsigned char* dst, const unsigned char* src, long n)
{
    // The AVX2 byte shuffle cannot cross 128-bit lanes, so the index list stands twice and each
    // lane is reversed on its own; the 64-bit permute then swaps the two lanes.
    const __m256i inLane = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                            10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    long k = 0;
    for (; k + kAvx2Bytes <= n; k += kAvx2Bytes) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + n - k - kAvx2Bytes));
        v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, inLane), _MM_SHUFFLE(1, 0, 3, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), v);
    }
    return k;
}

QOR_TARGET_AVX512 long ReversedBytesAvx512(unsigned char* dst, const unsigned char* src, long n)
{
    // The aligned load below needs the 64-byte alignment. The indices run 63 down to 0, so output
    // byte 0 takes source byte 63.
    alignas(64) unsigned char order[kAvx512Bytes];
    for (long i = 0; i < kAvx512Bytes; ++i)
        order[i] = static_cast<unsigned char>(kAvx512Bytes - 1 - i);
    const __m512i reverse = _mm512_load_si512(order);
    long k = 0;
    for (; k + kAvx512Bytes <= n; k += kAvx512Bytes) {
        const __m512i v = _mm512_loadu_si512(src + n - k - kAvx512Bytes);
        _mm512_storeu_si512(dst + k, _mm512_permutex2var_epi8(v, reverse, v));
    }
    return k;
}

constexpr long kAvx2Pixels = 8;
constexpr long kAvx512Pixels = 16;

// Pixels instead of bytes: the count of pixels written.
__attribute__((target("avx2"))) long ReversedColourAvx2(unsigned char* dst, const unsigned char* src, long n)
{
    const ColourWordsAvx2 words = ColourWordsTables();
    // Whole words are reversed, so the three bytes of a pixel keep their order. This permute
    // crosses lanes, and no separate lane swap is needed.
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    long k = 0;
    for (; k + kAvx2Pixels <= n; k += kAvx2Pixels) {
        const __m256i v = LoadColourWords(words, src + kColourPixelBytes * (n - k - kAvx2Pixels));
        StoreColourWords(words, dst + kColourPixelBytes * k, _mm256_permutevar8x32_epi32(v, reverse));
    }
    return k;
}

// 16 pixels (48 bytes) a step, read and written exactly by byte masks.
QOR_TARGET_AVX512 long ReversedColourAvx512(unsigned char* dst, const unsigned char* src, long n)
{
    constexpr long kStepBytes = kColourPixelBytes * kAvx512Pixels;
    // Output pixel 0 takes bytes 45, 46, 47 and pixel 15 takes bytes 0, 1, 2. Entries 48-63 stay 0
    // and merely select byte 0, which the store mask discards.
    alignas(64) unsigned char order[kAvx512Bytes] = {};
    for (long j = 0; j < kAvx512Pixels; ++j)
        for (long c = 0; c < kColourPixelBytes; ++c)
            order[kColourPixelBytes * j + c] =
                static_cast<unsigned char>(kColourPixelBytes * (kAvx512Pixels - 1 - j) + c);
    const __m512i reverse = _mm512_load_si512(order);
    // The low 48 bits are set, so the 16 bytes past a step are neither read nor written, even at
    // the end of a buffer. The one must be 64 bits wide, since an int cannot be shifted by 48.
    const __mmask64 step = (__mmask64{1} << kStepBytes) - 1;
    long k = 0;
    for (; k + kAvx512Pixels <= n; k += kAvx512Pixels) {
        const __m512i v = _mm512_maskz_loadu_epi8(step, src + kColourPixelBytes * (n - k - kAvx512Pixels));
        _mm512_mask_storeu_epi8(dst + kColourPixelBytes * k, step, _mm512_permutex2var_epi8(v, reverse, v));
    }
    return k;
}
#else
// Zero means nothing was written, so on other processors the plain form does the whole line.
long ReversedBytesSse2(unsigned char*, const unsigned char*, long) { return 0; }
long ReversedBytesAvx2(unsigned char*, const unsigned char*, long) { return 0; }
long ReversedBytesAvx512(unsigned char*, const unsigned char*, long) { return 0; }
long ReversedColourAvx2(unsigned char*, const unsigned char*, long) { return 0; }
long ReversedColourAvx512(unsigned char*, const unsigned char*, long) { return 0; }
#endif

// Only the widest available form is tried, without falling back to a narrower one: a 40-byte line
// on an AVX-512 processor returns 0 here and goes entirely to the plain loop.
long ReversedBytesFast(unsigned char* dst, const unsigned char* src, long n)
{
    if (IpAvx512Available())
        return ReversedBytesAvx512(dst, src, n);
    if (IpAvx2Available())
        return ReversedBytesAvx2(dst, src, n);
    if (IsSSE2FeatureAvailable())
        return ReversedBytesSse2(dst, src, n);
    return 0;
}

long ReversedColourFast(unsigned char* dst, const unsigned char* src, long n)
{
    if (IpAvx512Available())
        return ReversedColourAvx512(dst, src, n);
    if (IpAvx2Available())
        return ReversedColourAvx2(dst, src, n);
    return 0;
}

} // namespace

void CopyPixelsReversed(unsigned char* dst, const unsigned char* src, long n, long bytesPerPixel)
{
    if (n <= 0)
        return;
    switch (bytesPerPixel) {
    // The vector form runs while the arguments are evaluated, and its result becomes the plain
    // form's first pixel. Both count in pixels, also for three-byte pixels, so the two parts meet
    // without a gap.
    case 1: ReversedBytes(dst, src, ReversedBytesFast(dst, src, n), n); return;
    case 2: ReversedOf<2>(dst, src, 0, n); return;
    case 3: ReversedOf<3>(dst, src, ReversedColourFast(dst, src, n), n); return;
    case 6: ReversedOf<6>(dst, src, 0, n); return;
    default: return;
    }
}

} // namespace Ip
} // namespace Qor
