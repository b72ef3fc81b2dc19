// 24-bit colour pixels in AVX2 registers one pixel a 32-bit word: eight
// pixels (24 bytes) read and written exactly with masked loads and stores,
// spread to words and packed back.  For the geometry kernels' AVX2 forms;
// include only from x86 sources built with SSE2.
#pragma once

#include <immintrin.h>

namespace Qor {
namespace Ip {

constexpr long kColourPixelBytes = 3;

struct ColourWordsAvx2 {
    __m256i six;    // the first six 32-bit words
    __m256i spread; // words 0-2 to lane 0, words 3-5 to lane 1
    __m256i widen;  // each lane's 12 bytes to four words
    __m256i narrow; // each lane's four words to 12 bytes
    __m256i pack;   // lane 1's 12 bytes next to lane 0's
};

__attribute__((target("avx2"))) inline ColourWordsAvx2 ColourWordsTables()
{
    constexpr char kZero = static_cast<char>(0x80);
    return ColourWordsAvx2{_mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0), _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5),
                           _mm256_setr_epi8(0, 1, 2, kZero, 3, 4, 5, kZero, 6, 7, 8, kZero, 9, 10, 11, kZero, 0, 1, 2,
                                            kZero, 3, 4, 5, kZero, 6, 7, 8, kZero, 9, 10, 11, kZero),
                           _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, kZero, kZero, kZero, kZero, 0, 1, 2,
                                            4, 5, 6, 8, 9, 10, 12, 13, 14, kZero, kZero, kZero, kZero),
                           _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7)};
}

// Eight pixels from p, pixel j in word j (its top byte 0).
__attribute__((target("avx2"))) inline __m256i LoadColourWords(const ColourWordsAvx2& k, const unsigned char* p)
{
    const __m256i v = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), k.six);
    return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, k.spread), k.widen);
}

// The eight pixels of words 0-7 to p, 24 bytes.
__attribute__((target("avx2"))) inline void StoreColourWords(const ColourWordsAvx2& k, unsigned char* p, __m256i v)
{
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), k.six,
                           _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, k.narrow), k.pack));
}

} // namespace Ip
} // namespace Qor
