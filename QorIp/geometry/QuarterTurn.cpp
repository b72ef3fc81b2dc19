// The quarter-turn kernels shared by the algorithm library's working image
// and the framework's rotation filter: 1-bit pages by 8 x 8 bit blocks, gray
// and colour pages by cache-sized tiles (16 x 16 SSE2 blocks for 8-bit gray,
// 8 x 8 AVX2 blocks for 24-bit colour).
#include "QorIp/geometry/QuarterTurn.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>

#include "QorIp/geometry/ColourWords.h"
#endif

#include "QorIp/QorIp.h"
#include "QorIp/core/CpuFeatures.h"

namespace Qor {
namespace Ip {

namespace {

// Transposes an 8 x 8 bit block held as eight row bytes, row 0 in the top
// byte, the first pixel of a row in its top bit: afterwards byte j (from the
// top) holds column j, its top bit from row 0.
inline uint64_t Transpose8x8(uint64_t x)
{
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

// Eight pixels of a binary line from column s on (columns before 0 are white).
inline unsigned Window8(const unsigned char* line, long s)
{
    if (s < 0)
        return static_cast<unsigned>(line[0] >> (-s));
    long byte = s >> 3;
    unsigned shift = static_cast<unsigned>(s & 7);
    if (shift == 0)
        return line[byte];
    return ((static_cast<unsigned>(line[byte]) << 8 | line[byte + 1]) >> (8 - shift)) & 0xFFu;
}

bool UseSse2()
{
#if defined(__SSE2__)
    return IsSSE2FeatureAvailable();
#else
    return false;
#endif
}

// Clockwise: new (x', y') = old (y', H-1-x').  New byte b of line 8c+j holds
// old lines H-1-8b .. H-8-8b at column 8c+j; the columns of old byte c are
// exactly new lines 8c .. 8c+7, so lines beyond the old width take the old
// lines' padding bits.
void TurnBinaryRight(const TurnGeometry& g)
{
    long blocks = (g.height + 7) / 8;
    long cols = (g.width + 7) / 8;
    for (long b = 0; b < blocks; ++b) {
        const unsigned char* rows[8];
        for (int i = 0; i < 8; ++i) {
            long line = g.height - 1 - (8 * b + i);
            rows[i] = line >= 0 ? g.src + static_cast<std::size_t>(line) * g.srcSync : nullptr;
        }
        for (long c = 0; c < cols; ++c) {
            uint64_t x = 0;
            for (int i = 0; i < 8; ++i)
                x = (x << 8) | (rows[i] != nullptr ? rows[i][c] : 0u);
            x = Transpose8x8(x);
            unsigned char* out = g.dst + static_cast<std::size_t>(8 * c) * g.dstSync + b;
            long lines = std::min(8L, g.dstLines - 8 * c);
            for (long j = 0; j < lines; ++j)
                out[static_cast<std::size_t>(j) * g.dstSync] = static_cast<unsigned char>(x >> (56 - 8 * j));
        }
    }
}

// Counter-clockwise: new (x', y') = old (W-1-y', x').  New line 8c+j is old
// column W-1-8c-j; columns before 0 (new lines beyond the old width) are white.
void TurnBinaryLeft(const TurnGeometry& g)
{
    long blocks = (g.height + 7) / 8;
    long groups = (g.width + 7) / 8;
    for (long b = 0; b < blocks; ++b) {
        const unsigned char* rows[8];
        for (int i = 0; i < 8; ++i) {
            long line = 8 * b + i;
            rows[i] = line < g.height ? g.src + static_cast<std::size_t>(line) * g.srcSync : nullptr;
        }
        for (long c = 0; c < groups; ++c) {
            long s = g.width - 8 - 8 * c;
            uint64_t x = 0;
            for (int i = 0; i < 8; ++i)
                x = (x << 8) | (rows[i] != nullptr ? Window8(rows[i], s) : 0u);
            x = Transpose8x8(x);
            // byte k of the transposed block is column s+k = new line 8c+7-k
            unsigned char* out = g.dst + static_cast<std::size_t>(8 * c) * g.dstSync + b;
            long lines = std::min(8L, g.dstLines - 8 * c);
            for (int k = 0; k < 8; ++k)
                if (7 - k < lines)
                    out[static_cast<std::size_t>(7 - k) * g.dstSync] = static_cast<unsigned char>(x >> (56 - 8 * k));
        }
    }
}

// Gray (bytes 1) and interleaved colour (bytes 3): each new line is one old
// column.  The plain form works in tiles so that the old lines of a tile stay
// in cache; new lines [y0, y1) and new columns [x0, x1).
template <long kBytes> void TurnSampleTile(const TurnGeometry& g, bool clockwise, long y0, long y1, long x0, long x1)
{
    for (long ny = y0; ny < y1; ++ny) {
        unsigned char* out = g.dst + static_cast<std::size_t>(ny) * g.dstSync;
        long col = clockwise ? ny : g.width - 1 - ny;
        const unsigned char* in = g.src + col * kBytes;
        for (long nx = x0; nx < x1; ++nx) {
            long line = clockwise ? g.height - 1 - nx : nx;
            const unsigned char* p = in + static_cast<std::size_t>(line) * g.srcSync;
            for (long k = 0; k < kBytes; ++k)
                out[nx * kBytes + k] = p[k];
        }
    }
}

template <long kBytes> void TurnSamples(const TurnGeometry& g, bool clockwise)
{
    constexpr long kTile = 32;
    for (long y0 = 0; y0 < g.width; y0 += kTile)
        for (long x0 = 0; x0 < g.height; x0 += kTile)
            TurnSampleTile<kBytes>(g, clockwise, y0, std::min(y0 + kTile, g.width), x0, std::min(x0 + kTile, g.height));
}

#if defined(__SSE2__)
// 16 x 16 bytes: four rounds of interleaving register i with register i+8
// rotate each byte's 8-bit address (register, position) by one bit, so four
// of them exchange register and position.
inline void Transpose16x16(__m128i r[16])
{
    __m128i t[16];
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
            t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
        }
        for (int i = 0; i < 8; ++i) {
            r[2 * i] = _mm_unpacklo_epi8(t[i], t[i + 8]);
            r[2 * i + 1] = _mm_unpackhi_epi8(t[i], t[i + 8]);
        }
    }
}

// The SSE2 form of the gray turn: whole 16 x 16 tiles transposed in
// registers (old lines loaded bottom-up for the clockwise turn, old columns
// stored right to left for the counter-clockwise one); the borders take the
// plain form.  Bit-identical to TurnSamples<1>.
void TurnGraySse2(const TurnGeometry& g, bool clockwise)
{
    constexpr long kBlock = 16;
    long fullCols = g.width / kBlock * kBlock;   // old columns in whole tiles
    long fullLines = g.height / kBlock * kBlock; // new columns in whole tiles
    for (long x0 = 0; x0 < fullLines; x0 += kBlock) {
        const unsigned char* rows[kBlock];
        for (long i = 0; i < kBlock; ++i) {
            long line = clockwise ? g.height - 1 - (x0 + i) : x0 + i;
            rows[i] = g.src + static_cast<std::size_t>(line) * g.srcSync;
        }
        for (long c0 = 0; c0 < fullCols; c0 += kBlock) {
            __m128i r[kBlock];
            for (long i = 0; i < kBlock; ++i)
                r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + c0));
            Transpose16x16(r);
            for (long j = 0; j < kBlock; ++j) {
                long ny = clockwise ? c0 + j : g.width - 1 - (c0 + j);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(g.dst + static_cast<std::size_t>(ny) * g.dstSync + x0),
                                 r[j]);
            }
        }
    }
    // The new lines of the old columns past the whole tiles, then the new
    // columns past the whole tiles on every new line.
    auto newLines = [&](long c0, long c1, long& y0, long& y1) {
        y0 = clockwise ? c0 : g.width - c1;
        y1 = clockwise ? c1 : g.width - c0;
    };
    long y0, y1;
    newLines(fullCols, g.width, y0, y1);
    TurnSampleTile<1>(g, clockwise, y0, y1, 0, fullLines);
    TurnSampleTile<1>(g, clockwise, 0, g.width, fullLines, g.height);
}

#define QOR_TURN_AVX2 __attribute__((target("avx2")))

constexpr long kColourBlock = 8; // pixels a side

// Words (i, j) of r to (j, i): r[i] holds row i, lane 0 words 0-3, lane 1
// words 4-7.
QOR_TURN_AVX2 inline void TransposeWords8x8(__m256i r[8])
{
    __m256i t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int j = 0; j < 4; ++j) {
        r[j] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x20);
        r[j + 4] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x31);
    }
}

// The AVX2 form of the colour turn, laid out as TurnGraySse2: each old
// line's 8 pixels of a block spread to words, the words transposed and each
// new line's 8 pixels packed back; the borders by the plain form.  Bit-identical to
// TurnSamples<3>.
QOR_TURN_AVX2 void TurnColourAvx2(const TurnGeometry& g, bool clockwise)
{
    const ColourWordsAvx2 k = ColourWordsTables();
    const long fullCols = g.width / kColourBlock * kColourBlock;
    const long fullLines = g.height / kColourBlock * kColourBlock;
    for (long x0 = 0; x0 < fullLines; x0 += kColourBlock) {
        const unsigned char* rows[kColourBlock];
        for (long i = 0; i < kColourBlock; ++i) {
            long line = clockwise ? g.height - 1 - (x0 + i) : x0 + i;
            rows[i] = g.src + static_cast<std::size_t>(line) * g.srcSync;
        }
        for (long c0 = 0; c0 < fullCols; c0 += kColourBlock) {
            __m256i r[kColourBlock];
            for (long i = 0; i < kColourBlock; ++i)
                r[i] = LoadColourWords(k, rows[i] + kColourPixelBytes * c0);
            TransposeWords8x8(r);
            for (long j = 0; j < kColourBlock; ++j) {
                long ny = clockwise ? c0 + j : g.width - 1 - (c0 + j);
                const __m256i v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(r[j], k.narrow), k.pack);
                _mm256_maskstore_epi32(
                    reinterpret_cast<int*>(g.dst + static_cast<std::size_t>(ny) * g.dstSync + kColourPixelBytes * x0),
                    k.six, v);
            }
        }
    }
    long y0 = clockwise ? fullCols : 0;
    long y1 = clockwise ? g.width : g.width - fullCols;
    TurnSampleTile<kColourPixelBytes>(g, clockwise, y0, y1, 0, fullLines);
    TurnSampleTile<kColourPixelBytes>(g, clockwise, 0, g.width, fullLines, g.height);
}
#endif

} // namespace

void TurnBinary(const TurnGeometry& g, bool clockwise)
{
    if (g.width <= 0 || g.height <= 0)
        return;
    clockwise ? TurnBinaryRight(g) : TurnBinaryLeft(g);
}

void TurnPixels(const TurnGeometry& g, long bytesPerPixel, bool clockwise)
{
    if (g.width <= 0 || g.height <= 0)
        return;
    switch (bytesPerPixel) {
    case 1:
#if defined(__SSE2__)
        if (UseSse2()) {
            TurnGraySse2(g, clockwise);
            return;
        }
#endif
        TurnSamples<1>(g, clockwise);
        return;
    case 2: TurnSamples<2>(g, clockwise); return;
    case 3:
#if defined(__SSE2__)
        if (IpAvx2Available()) {
            TurnColourAvx2(g, clockwise);
            return;
        }
#endif
        TurnSamples<3>(g, clockwise);
        return;
    case 6: TurnSamples<6>(g, clockwise); return;
    default: return;
    }
}

} // namespace Ip
} // namespace Qor
