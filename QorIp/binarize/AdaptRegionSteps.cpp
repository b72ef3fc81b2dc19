// Steps of the adaptive-region binarisation over its block grid.
#include "QorIp/binarize/AdaptRegionSteps.h"

#include <algorithm>
#include <array>
#include <cstring>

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

constexpr long kNoiseRuns = 4; // run lengths the filter removes: 1 to 4
constexpr long kIsolateBorder = 2;
constexpr long kStrainBorder = 1;
constexpr long kNeighbours = 8;

// Neighbours in visiting order: upper-left, up, upper-right, left, right,
// lower-left, down, lower-right.
constexpr long kDx[kNeighbours] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr long kDy[kNeighbours] = {-1, -1, -1, 0, 0, 1, 1, 1};

bool Rough(unsigned char code) { return code != kCodeTextured && code != kCodeLowTexture; }

struct Counts {
    long n0 = 0, n7 = 0, nC = 0, nE = 0, nF = 0; // the 8 neighbours
    long m0 = 0, mE = 0;                         // the 24 others of the 5 x 5
};

Counts CountAround(BlockGrid& g, long bx, long by)
{
    Counts c;
    for (long dy = -2; dy <= 2; ++dy) {
        for (long dx = -2; dx <= 2; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const unsigned char code = g.Code(bx + dx, by + dy);
            c.m0 += code == kCodeFlat;
            c.mE += code == kCodeLowTexture;
            if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
                continue;
            c.n0 += code == kCodeFlat;
            c.n7 += code == kCodeModerate;
            c.nC += code == kCodeTextured;
            c.nE += code == kCodeLowTexture;
            c.nF += code == kCodeStrongEdge;
        }
    }
    return c;
}

unsigned char IsolateRule(unsigned char x, const Counts& c)
{
    if (c.n0 == kNeighbours)
        return kCodeFlat;
    if (c.nE == kNeighbours)
        return kCodeLowTexture;
    switch (x) {
    case kCodeFlat: return c.nE >= 4 && c.n0 + c.nE == kNeighbours ? kCodeLowTexture : x;
    case kCodeModerate:
        if (c.m0 > 22 || c.n0 + c.nE == kNeighbours)
            return kCodeFlat;
        if (c.nF + c.n0 + c.n7 == kNeighbours)
            return c.nF == 0 ? kCodeStrongEdge : x;
        return c.n7 + c.nE + c.nC >= 7 ? kCodeTextured : x;
    case kCodeTextured:
        if (c.mE > 20 || c.nE == 7)
            return kCodeLowTexture;
        if (c.n7 + c.nF + c.n0 >= 7)
            return c.n7 + c.nF > 2 ? kCodeModerate : kCodeFlat;
        return x;
    case kCodeLowTexture: return c.n0 + c.nE + c.nF + c.n7 >= 7 && c.nE <= 1 ? kCodeFlat : x;
    case kCodeStrongEdge: return c.nE + c.nC == kNeighbours ? kCodeTextured : x;
    default: return x;
    }
}

} // namespace

namespace {

// The grid run filter for noise length n on flags 0 or 1, 64 cells a word
// (cell x in bit x mod 64 of word x / 64).  An opening (value 1) turns each
// run of 1 of at most n cells that touches neither end of its line into 0:
// a cell of value stays when some window of n + 1 cells over it is all
// value, the line counted as value beyond both ends so that a run at an end
// always has such a window.  A closing (value 0) does the same for runs of
// 0.
using Word = uint64_t;
constexpr long kWordBits = 64;
constexpr Word kAllOnes = ~Word{0};
// Noise lengths up to this stay within a word's neighbour.
constexpr long kMaxGridNoise = kWordBits - 1;

Word FlipWord(unsigned char value) { return value == 1 ? 0 : kAllOnes; }

// Along one line of len cells in words (the bits past len are don't-care).
// p, h and k hold words + 2 words each: the line with a word of padding
// each side, its windows, its kept cells.
void RunsAlong(Word* line, long len, long n, unsigned char value, Word* p, Word* h, Word* k)
{
    const long words = (len + kWordBits - 1) / kWordBits;
    const long padded = words + 2;
    const Word flip = FlipWord(value);
    // p: bit 64 + x is cell x is value; every other bit 1.
    p[0] = kAllOnes;
    for (long i = 0; i < words; ++i)
        p[i + 1] = line[i] ^ flip;
    const long tail = len % kWordBits;
    if (tail != 0)
        p[words] |= kAllOnes << tail;
    p[padded - 1] = kAllOnes;
    // h bit j: bits j to j + n of p are all 1 (the last word's windows run
    // into ones past the end).
    for (long i = 0; i < padded; ++i)
        h[i] = p[i];
    for (long s = 1; s <= n; ++s)
        for (long i = 0; i < padded; ++i) {
            const Word next = i + 1 < padded ? p[i + 1] : kAllOnes;
            h[i] &= (p[i] >> s) | (next << (kWordBits - s));
        }
    // k bit j: one of the windows j - n to j holds it.
    for (long i = 0; i < padded; ++i)
        k[i] = h[i];
    for (long s = 1; s <= n; ++s)
        for (long i = 1; i < padded; ++i)
            k[i] |= (h[i] << s) | (h[i - 1] >> (kWordBits - s));
    for (long i = 0; i < words; ++i)
        line[i] ^= p[i + 1] & ~k[i + 1];
}

// Across the lines (columns), every column at once: gh lines of words
// words; hits holds n + 1 lines, a ring: line j of the hits (lines j - n
// to j of the grid, those inside it, are all value) at j mod (n + 1).
// Hits line y + n is made before grid line y changes, so every hits line
// is made from the unchanged grid.
void RunsAcross(Word* grid, long words, long gh, long n, unsigned char value, Word* hits)
{
    const Word flip = FlipWord(value);
    const auto w = static_cast<std::size_t>(words);
    auto slot = [&](long j) { return hits + static_cast<std::size_t>(j % (n + 1)) * w; };
    auto makeHits = [&](long j) {
        Word* h = slot(j);
        for (long i = 0; i < words; ++i)
            h[i] = kAllOnes;
        for (long r = std::max(0L, j - n); r <= std::min(gh - 1, j); ++r) {
            const Word* c = grid + static_cast<std::size_t>(r) * w;
            for (long i = 0; i < words; ++i)
                h[i] &= c[i] ^ flip;
        }
    };
    for (long j = 0; j < n; ++j)
        makeHits(j);
    for (long y = 0; y < gh; ++y) {
        makeHits(y + n);
        // Hits line y is not needed after this line: it takes the OR.
        Word* kept = slot(y);
        for (long s = 1; s <= n; ++s) {
            const Word* h = slot(y + s);
            for (long i = 0; i < words; ++i)
                kept[i] |= h[i];
        }
        Word* c = grid + static_cast<std::size_t>(y) * w;
        for (long i = 0; i < words; ++i)
            c[i] ^= (c[i] ^ flip) & ~kept[i];
    }
}

} // namespace

bool GridRunFilter(unsigned char* grid, long gw, long gh, long maxNoise)
{
    if (maxNoise > kMaxGridNoise)
        return false;
    const long words = (gw + kWordBits - 1) / kWordBits;
    const auto bits = static_cast<std::size_t>(words * gh);
    const auto ring = static_cast<std::size_t>((maxNoise + 1) * words);
    const auto lines = static_cast<std::size_t>(3 * (words + 2));
    IpBytes work(IpAllocBytes((bits + std::max(ring, lines)) * sizeof(Word), false));
    if (!work)
        return false;
    Word* packed = reinterpret_cast<Word*>(work.get());
    Word* spare = packed + bits;
    for (long y = 0; y < gh; ++y) {
        const unsigned char* c = grid + y * gw;
        Word* row = packed + y * words;
        for (long i = 0; i < words; ++i) {
            Word v = 0;
            const long from = i * kWordBits;
            const long to = std::min(gw, from + kWordBits);
            for (long x = from; x < to; ++x)
                v |= static_cast<Word>(c[x] & 1u) << (x - from);
            row[i] = v;
        }
    }
    for (long n = 1; n <= maxNoise; ++n) {
        for (int twice = 0; twice < 2; ++twice) {
            RunsAcross(packed, words, gh, n, 1, spare);
            RunsAcross(packed, words, gh, n, 0, spare);
            for (long y = 0; y < gh; ++y) {
                Word* row = packed + y * words;
                RunsAlong(row, gw, n, 1, spare, spare + words + 2, spare + 2 * (words + 2));
                RunsAlong(row, gw, n, 0, spare, spare + words + 2, spare + 2 * (words + 2));
            }
        }
    }
    for (long y = 0; y < gh; ++y) {
        unsigned char* c = grid + y * gw;
        const Word* row = packed + y * words;
        for (long x = 0; x < gw; ++x)
            c[x] = static_cast<unsigned char>((row[x / kWordBits] >> (x % kWordBits)) & 1u);
    }
    return true;
}

bool EdgeCorrection(BlockGrid& g)
{
    const auto blocks = static_cast<std::size_t>(g.gw * g.gh);
    IpBytes filtered(IpAllocBytes(blocks, false));
    if (!filtered)
        return false;
    unsigned char* codes = g.codes.get();
    for (std::size_t i = 0; i < blocks; ++i)
        filtered[i] = Rough(codes[i]) ? 1 : 0;
    if (!GridRunFilter(filtered.get(), g.gw, g.gh, kNoiseRuns))
        return false;
    // Byte masks rather than branches: the flipped code (flat <-> low
    // texture, moderate and strong edge -> textured, textured -> moderate,
    // others kept), taken where the filter changed the class.
    auto all = [](bool b) { return static_cast<unsigned char>(-static_cast<int>(b)); };
    for (std::size_t i = 0; i < blocks; ++i) {
        const unsigned char c = codes[i];
        const unsigned char toLow = all(c == kCodeFlat);
        const unsigned char toTextured = all(c == kCodeModerate || c == kCodeStrongEdge);
        const unsigned char toModerate = all(c == kCodeTextured);
        const unsigned char toFlat = all(c == kCodeLowTexture);
        const unsigned char same = static_cast<unsigned char>(~(toLow | toTextured | toModerate | toFlat));
        const unsigned char flipped =
            static_cast<unsigned char>((c & same) | (kCodeLowTexture & toLow) | (kCodeTextured & toTextured) |
                                       (kCodeModerate & toModerate) | (kCodeFlat & toFlat));
        const unsigned char changed = all(filtered[i] != (Rough(c) ? 1 : 0));
        codes[i] = static_cast<unsigned char>((flipped & changed) | (c & ~changed));
    }
    return true;
}

namespace {

// The plain form: the 5 x 5 window counted afresh for every block.
void RemoveIsolateInfoPlain(BlockGrid& g)
{
    for (long by = kIsolateBorder; by < g.gh - kIsolateBorder; ++by)
        for (long bx = kIsolateBorder; bx < g.gw - kIsolateBorder; ++bx)
            g.Code(bx, by) = IsolateRule(g.Code(bx, by), CountAround(g, bx, by));
}

// Counts of the five classes packed in one word, a field of kCountBits
// each (a window holds at most 25 blocks): flat, moderate, textured, low
// texture, strong edge.  Other codes count in no field.
constexpr unsigned kCountBits = 5;
constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
enum CountField : unsigned {
    kFieldFlat,
    kFieldModerate,
    kFieldTextured,
    kFieldLowTexture,
    kFieldStrongEdge
};

constexpr std::array<uint32_t, 256> MakeCountOf()
{
    std::array<uint32_t, 256> t{};
    t[kCodeFlat] = 1u << (kCountBits * kFieldFlat);
    t[kCodeModerate] = 1u << (kCountBits * kFieldModerate);
    t[kCodeTextured] = 1u << (kCountBits * kFieldTextured);
    t[kCodeLowTexture] = 1u << (kCountBits * kFieldLowTexture);
    t[kCodeStrongEdge] = 1u << (kCountBits * kFieldStrongEdge);
    return t;
}
constexpr std::array<uint32_t, 256> kCountOf = MakeCountOf();

long Field(uint32_t counts, CountField f) { return static_cast<long>((counts >> (kCountBits * f)) & kCountMask); }

// The same rules with the window's counts kept per column: each column of
// the grid holds the packed counts of its five and of its three lines
// around the current row, moved down a row at a time and mended when a
// block of the row changes its code.
void RemoveIsolateInfoCounted(BlockGrid& g)
{
    const long gw = g.gw;
    if (g.gh <= 2 * kIsolateBorder || gw <= 2 * kIsolateBorder)
        return;
    IpVector<uint32_t> five(static_cast<std::size_t>(gw)), three(static_cast<std::size_t>(gw));
    const unsigned char* codes = g.codes.get();
    auto row = [&](long y) { return codes + y * gw; };
    for (long y = 0; y < 2 * kIsolateBorder + 1; ++y) {
        const unsigned char* r = row(y);
        for (long x = 0; x < gw; ++x) {
            five[static_cast<std::size_t>(x)] += kCountOf[r[x]];
            if (y >= 1 && y <= 3)
                three[static_cast<std::size_t>(x)] += kCountOf[r[x]];
        }
    }
    for (long by = kIsolateBorder; by < g.gh - kIsolateBorder; ++by) {
        if (by > kIsolateBorder) {
            const unsigned char* gone5 = row(by - 3);
            const unsigned char* come5 = row(by + 2);
            const unsigned char* gone3 = row(by - 2);
            const unsigned char* come3 = row(by + 1);
            for (long x = 0; x < gw; ++x) {
                const auto i = static_cast<std::size_t>(x);
                five[i] = five[i] + kCountOf[come5[x]] - kCountOf[gone5[x]];
                three[i] = three[i] + kCountOf[come3[x]] - kCountOf[gone3[x]];
            }
        }
        unsigned char* centre = g.codes.get() + by * gw;
        const uint32_t* f = five.data();
        const uint32_t* t = three.data();
        for (long bx = kIsolateBorder; bx < gw - kIsolateBorder; ++bx) {
            const unsigned char x = centre[bx];
            const uint32_t own = kCountOf[x];
            const uint32_t near = t[bx - 1] + t[bx] + t[bx + 1] - own;
            // A flat or low-texture block among eight of its own class keeps
            // it (the first two rules): the common case of paper and fields.
            if ((x == kCodeFlat || x == kCodeLowTexture) && near == kNeighbours * own)
                continue;
            const uint32_t around = f[bx - 2] + f[bx - 1] + f[bx] + f[bx + 1] + f[bx + 2] - own;
            Counts c;
            c.n0 = Field(near, kFieldFlat);
            c.n7 = Field(near, kFieldModerate);
            c.nC = Field(near, kFieldTextured);
            c.nE = Field(near, kFieldLowTexture);
            c.nF = Field(near, kFieldStrongEdge);
            c.m0 = Field(around, kFieldFlat);
            c.mE = Field(around, kFieldLowTexture);
            const unsigned char now = IsolateRule(x, c);
            if (now != x) {
                centre[bx] = now;
                const auto i = static_cast<std::size_t>(bx);
                five[i] = five[i] + kCountOf[now] - own;
                three[i] = three[i] + kCountOf[now] - own;
            }
        }
    }
}

} // namespace

void RemoveIsolateInfo(BlockGrid& g)
{
    if (IsSSE2FeatureAvailable())
        RemoveIsolateInfoCounted(g);
    else
        RemoveIsolateInfoPlain(g);
}

void StrainEdge(BlockGrid& g)
{
    static_assert(kCodeFlat == 0, "an OR of flat codes is flat");
    for (long by = kStrainBorder; by < g.gh - kStrainBorder; ++by) {
        const unsigned char* above = g.codes.get() + (by - 1) * g.gw;
        const unsigned char* row = above + g.gw;
        const unsigned char* below = row + g.gw;
        for (long bx = kStrainBorder; bx < g.gw - kStrainBorder; ++bx) {
            unsigned char& centre = g.Code(bx, by);
            // Only flat, low-texture and edge blocks change, and none of
            // them among flat blocks alone (the flat code is 0).
            if (centre != kCodeFlat && centre != kCodeLowTexture && centre != kCodeStrongEdge)
                continue;
            if ((above[bx - 1] | above[bx] | above[bx + 1] | row[bx - 1] | row[bx + 1] | below[bx - 1] | below[bx] |
                 below[bx + 1]) == kCodeFlat)
                continue;
            const auto at = static_cast<std::size_t>(by * g.gw + bx);
            long moderate = 0, textured = 0, edgy = 0;
            for (long k = 0; k < kNeighbours; ++k) {
                const auto n = static_cast<std::size_t>((by + kDy[k]) * g.gw + bx + kDx[k]);
                const unsigned char code = g.codes[n];
                const bool tex = code == kCodeTextured || code == kCodeLowTexture;
                if (centre == kCodeFlat) {
                    if (code == kCodeStrongEdge || (code == kCodeModerate && ++moderate == 2)) {
                        centre = kCodeFlatEdge;
                        g.edge[at] = g.edge[n];
                        break;
                    }
                    if (tex && ++textured == 5) {
                        centre = kCodeLowTexture;
                        break;
                    }
                } else if (centre == kCodeLowTexture) {
                    if ((code == kCodeStrongEdge || code == kCodeTextured || code == kCodeModerate) && ++edgy == 3) {
                        centre = kCodeTexturedSlice;
                        g.slices[at] = g.slices[n];
                        break;
                    }
                } else if (centre == kCodeStrongEdge) {
                    if (tex && ++textured == 5) {
                        centre = kCodeTextured;
                        break;
                    }
                } else {
                    break;
                }
            }
        }
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define QOR_AVX2 __attribute__((target("avx2")))
// The AVX2 forms of the two smoothings below, sixteen pixels a vector; each
// returns the first pixel it left to the narrower forms.
QOR_AVX2 inline __m256i Wide16(const unsigned char* a)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
}

QOR_AVX2 long SmoothAlongAvx2(const unsigned char* p, uint16_t* h, long x, long width)
{
    for (; x + 16 < width; x += 16) {
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(Wide16(p + x - 1), Wide16(p + x + 1)),
                                             _mm256_slli_epi16(Wide16(p + x), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + x), sum);
    }
    return x;
}

// (u + 2 m + d) >> 4 of sixteen 16-bit lanes at i.
QOR_AVX2 inline __m256i Across16(const uint16_t* up, const uint16_t* mid, const uint16_t* down, long i)
{
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(up + i));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(down + i));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(u, d), _mm256_slli_epi16(m, 1)), 4);
}

QOR_AVX2 long SmoothAcrossAvx2(const uint16_t* up, const uint16_t* mid, const uint16_t* down, unsigned char* out,
                               long x, long width)
{
    for (; x + 32 <= width; x += 32) {
        // The pack works within 128-bit lanes: put the quarters in order.
        const __m256i packed = _mm256_packus_epi16(Across16(up, mid, down, x), Across16(up, mid, down, x + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return x;
}
#else
long SmoothAlongAvx2(const unsigned char*, uint16_t*, long x, long) { return x; }
long SmoothAcrossAvx2(const uint16_t*, const uint16_t*, const uint16_t*, unsigned char*, long x, long) { return x; }
#endif

// 1, 2, 1 along line p; the border pixels stand in for their missing
// neighbours.
void SmoothAlong(const unsigned char* p, uint16_t* h, long width, bool sse2, bool avx2)
{
    h[0] = static_cast<uint16_t>(3 * p[0] + p[1]);
    long x = 1;
    if (avx2)
        x = SmoothAlongAvx2(p, h, x, width);
#if defined(__SSE2__)
    if (sse2) {
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 < width; x += 16) {
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x - 1));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 1));
            const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero)),
                                             _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 1));
            const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero)),
                                             _mm_slli_epi16(_mm_unpackhi_epi8(c, zero), 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(h + x), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(h + x + 8), hi);
        }
    }
#endif
    (void)sse2;
    for (; x + 1 < width; ++x)
        h[x] = static_cast<uint16_t>(p[x - 1] + 2 * p[x] + p[x + 1]);
    h[width - 1] = static_cast<uint16_t>(3 * p[width - 1] + p[width - 2]);
}

// 1, 2, 1 across three smoothed lines, shifted right by 4.
void SmoothAcross(const uint16_t* up, const uint16_t* mid, const uint16_t* down, unsigned char* out, long width,
                  bool sse2, bool avx2)
{
    long x = 0;
    if (avx2)
        x = SmoothAcrossAvx2(up, mid, down, out, x, width);
#if defined(__SSE2__)
    if (sse2) {
        auto sum = [&](long i) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i));
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + i));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + i));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(u, d), _mm_slli_epi16(m, 1)), 4);
        };
        for (; x + 16 <= width; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(sum(x), sum(x + 8)));
    }
#endif
    (void)sse2;
    for (; x < width; ++x)
        out[x] = static_cast<unsigned char>((up[x] + 2 * mid[x] + down[x]) >> 4);
}

} // namespace

LineSmoother::LineSmoother(const unsigned char* src, long stride, long width, long height)
    : src_(src), stride_(stride), width_(width), height_(height), sse2_(IsSSE2FeatureAvailable()),
      avx2_(sse2_ && IpAvx2Available()), rows_(static_cast<std::size_t>(3 * width))
{
    Restart();
}

void LineSmoother::Restart()
{
    up_ = rows_.data();
    mid_ = up_ + width_;
    down_ = mid_ + width_;
    SmoothAlong(src_, mid_, width_, sse2_, avx2_);
    std::memcpy(up_, mid_, static_cast<std::size_t>(width_) * sizeof(uint16_t));
    next_ = 0;
}

void LineSmoother::Next(unsigned char* out)
{
    if (next_ + 1 < height_)
        SmoothAlong(src_ + (next_ + 1) * stride_, down_, width_, sse2_, avx2_);
    else
        std::memcpy(down_, mid_, static_cast<std::size_t>(width_) * sizeof(uint16_t));
    SmoothAcross(up_, mid_, down_, out, width_, sse2_, avx2_);
    uint16_t* t = up_;
    up_ = mid_;
    mid_ = down_;
    down_ = t;
    ++next_;
}

void FilterFunc(unsigned char* a, long width, long height, long stride)
{
    // Each line is smoothed after the line below it has been read.
    LineSmoother smooth(a, stride, width, height);
    for (long y = 0; y < height; ++y)
        smooth.Next(a + y * stride);
}

void Hokan(const unsigned char* s, long gw, unsigned char* line, long width)
{
    long x = 0;
    for (; x < kBlockStep && x < width; ++x)
        line[x] = s[0];
    long i = 0;
    // Whole groups of four: the numerators are never negative (3 s[i] + j d
    // is at least (3 - j) s[i]), so the quotients are plain ones.
    for (; i + 1 < gw && x + kBlockStep <= width; ++i, x += kBlockStep) {
        const int from = s[i];
        const int d = s[i + 1] - from;
        line[x] = static_cast<unsigned char>(from);
        line[x + 1] = static_cast<unsigned char>((3 * from + d) / 3);
        line[x + 2] = static_cast<unsigned char>((3 * from + 2 * d) / 3);
        line[x + 3] = static_cast<unsigned char>(from + d);
    }
    for (; i + 1 < gw; ++i) {
        for (long j = 0; j < kBlockStep && x < width; ++j, ++x)
            line[x] = static_cast<unsigned char>((3 * s[i] + j * (s[i + 1] - s[i])) / 3);
    }
    for (; x < width; ++x)
        line[x] = s[gw - 1];
}

} // namespace Ip
} // namespace Qor
