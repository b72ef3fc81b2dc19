// The gray converter and its entry point ToGrayRect.
#include "QorIp/binarize/GrayFunc.h"
#include "QorIp/core/Avx512.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

// round(v * num / den), halves up.
constexpr GrayWeightTable MakeWeights(unsigned num, unsigned den)
{
    GrayWeightTable t{};
    // Adding den before dividing by 2 * den rounds halves up in integers: v = 50 with 290 / 1000
    // gives 30000 / 2000 = 15, from an exact 14.5.
    for (unsigned v = 0; v < t.size(); ++v)
        t[v] = static_cast<unsigned char>((2 * v * num + den) / (2 * den));
    return t;
}

} // namespace

// The largest entries of the three tables are 74, 150 and 29. Their sum stays below 256, so adding
// one entry of each never overflows a gray byte.
const GrayWeightTable kGrayWeightR = MakeWeights(290, 1000);
const GrayWeightTable kGrayWeightG = MakeWeights(587, 1000);
const GrayWeightTable kGrayWeightB = MakeWeights(114, 1000);

} // namespace Ip
} // namespace Qor

using namespace Qor::Ip;

namespace {

constexpr long kBinaryBits = 1;
constexpr long kGrayBits = 8;
constexpr long kColorBits = 24;
constexpr long kColorSamples = 3;
constexpr unsigned char kWhite = 255;
constexpr unsigned char kBlack = 0;

// Bits are taken from the top of each byte down, and a set bit is black: pixel 10 is tested with
// mask 0x20 in byte 1.
void BinaryToGray(const unsigned char* src, unsigned char* dst, long width)
{
    for (long x = 0; x < width; ++x)
        dst[x] = (src[x >> 3] & (0x80u >> (x & 7))) != 0 ? kBlack : kWhite;
}

// The table form for interleaved colour. It converts pixels from up to width - 1 and moves src on
// by itself, so callers pass the start of the line; from = 0 converts a whole line.
void InterleavedTail(const unsigned char* src, unsigned char* dst, long from, long width)
{
    src += kColorSamples * from;
    for (long x = from; x < width; ++x, src += kColorSamples)
        dst[x] = static_cast<unsigned char>(kGrayWeightR[src[0]] + kGrayWeightG[src[1]] + kGrayWeightB[src[2]]);
}

// The planar counterpart: from indexes all four pointers, which therefore stay at the start of
// their lines.
void PlanarTail(const unsigned char* r, const unsigned char* g, const unsigned char* b, unsigned char* dst, long from,
                long width)
{
    for (long x = from; x < width; ++x)
        dst[x] = static_cast<unsigned char>(kGrayWeightR[r[x]] + kGrayWeightG[g[x]] + kGrayWeightB[b[x]]);
}

#if defined(__SSE2__)
constexpr long kSse2Pixels = 16;

// Each weight table as ((v << shift) + bias) * factor >> 16, exact for every
// v in 0..255 (checked against the tables by the gray tests).
struct SseWeight {
    // The shift must keep the shifted sample plus bias within 16 bits; the largest value here is
    // 255 * 8 + 35 = 2075.
    int shift;
    short bias;
    unsigned short factor;
};
// For red, v = 50 gives (200 + 7) * 4751 = 983457, whose high 16 bits are 15, the same as the
// table's rounded value. A change to a table weight needs new constants here, or the vector and
// table pixels of one line would differ.
constexpr SseWeight kSseWeightR{2, 7, 4751};
constexpr SseWeight kSseWeightG{3, 7, 4808};
constexpr SseWeight kSseWeightB{3, 35, 934};

// Takes eight samples already widened to 16 bits. The multiply keeps only the high half of each
// 32-bit product, which is the shift right by 16.
inline __m128i Weighted(__m128i v16, const SseWeight& w)
{
    const __m128i x = _mm_add_epi16(_mm_slli_epi16(v16, w.shift), _mm_set1_epi16(w.bias));
    // The cast only suits the parameter type of set1; the multiply reads the bits as unsigned.
    return _mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(w.factor)));
}

// Sixteen gray pixels from sixteen samples of each colour.
inline __m128i GrayOf16(__m128i r, __m128i g, __m128i b)
{
    // Interleaving with zero bytes widens each sample to 16 bits, leaving room for the shift and
    // the sum.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_add_epi16(Weighted(_mm_unpacklo_epi8(r, zero), kSseWeightR),
                                                   Weighted(_mm_unpacklo_epi8(g, zero), kSseWeightG)),
                                     Weighted(_mm_unpacklo_epi8(b, zero), kSseWeightB));
    const __m128i hi = _mm_add_epi16(_mm_add_epi16(Weighted(_mm_unpackhi_epi8(r, zero), kSseWeightR),
                                                   Weighted(_mm_unpackhi_epi8(g, zero), kSseWeightG)),
                                     Weighted(_mm_unpackhi_epi8(b, zero), kSseWeightB));
    // lo holds pixels 0 to 7 and hi 8 to 15, so packing restores their order. No sum exceeds 253,
    // so the saturation never alters a value.
    return _mm_packus_epi16(lo, hi);
}

// One round of the 48-byte shuffle a|b|c: byte i moves to 2i mod 47 (byte
// 47 stays).  Four rounds send byte 3p + c to 16c + p, which splits sixteen
// interleaved pixels into their three colours.
inline void ShuffleRound(__m128i& a, __m128i& b, __m128i& c)
{
    // All three results are built from the old registers before any is replaced; writing a at once
    // would spoil the input of nb. As an example, byte 24 is b's byte 8 and lands at position 1,
    // which is 48 mod 47.
    const __m128i na = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
    const __m128i nb = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
    const __m128i nc = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
    a = na;
    b = nb;
    c = nc;
}

// Converts whole groups of sixteen pixels with vectors and leaves up to fifteen to the table form.
void InterleavedToGraySse2(const unsigned char* src, unsigned char* dst, long width)
{
    long x = 0;
    // One step reads exactly 48 source bytes and writes 16, so the bound on x keeps both within
    // the line's pixels.
    for (; x + kSse2Pixels <= width; x += kSse2Pixels) {
        const unsigned char* p = src + kColorSamples * x;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        // The round count is fixed: four doublings multiply a position by 16. Green of pixel 5 is
        // byte 16 and travels 16, 32, 17, 34, 21, ending at byte 5 of b. Afterwards a, b and c
        // hold red, green and blue.
        for (int round = 0; round < 4; ++round)
            ShuffleRound(a, b, c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), GrayOf16(a, b, c));
    }
    // The tail gets the unshifted pointers, because it applies x itself.
    InterleavedTail(src, dst, x, width);
}

// Planar samples already lie apart by colour, so no shuffle is needed before the weighting.
void PlanarToGraySse2(const unsigned char* r, const unsigned char* g, const unsigned char* b, unsigned char* dst,
                      long width)
{
    long x = 0;
    for (; x + kSse2Pixels <= width; x += kSse2Pixels) {
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), GrayOf16(vr, vg, vb));
    }
    PlanarTail(r, g, b, dst, x, width);
}

// The wider forms: the same weights and the same shuffle, 32 pixels (AVX2)
// or 64 pixels (AVX-512) a step; the pixels after the last whole step go to
// the next narrower form.
#define QOR_GRAY_AVX2 __attribute__((target("avx2")))

constexpr long kAvx2Pixels = 32;
constexpr long kAvx512Pixels = 64;

// The target attribute lets this function use AVX2 even when the file is built for less. It must
// therefore be reached only on a processor that has AVX2, which CGFunc::Start sees to by its
// choice of form.
QOR_GRAY_AVX2 inline __m256i Weighted(__m256i v16, const SseWeight& w)
{
    const __m256i x = _mm256_add_epi16(_mm256_slli_epi16(v16, w.shift), _mm256_set1_epi16(w.bias));
    return _mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(w.factor)));
}

// Within each 128-bit lane as GrayOf16: lane i holds pixels 16i .. 16i+15.
QOR_GRAY_AVX2 inline __m256i GrayOf32(__m256i r, __m256i g, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(_mm256_add_epi16(Weighted(_mm256_unpacklo_epi8(r, zero), kSseWeightR),
                                                         Weighted(_mm256_unpacklo_epi8(g, zero), kSseWeightG)),
                                        Weighted(_mm256_unpacklo_epi8(b, zero), kSseWeightB));
    const __m256i hi = _mm256_add_epi16(_mm256_add_epi16(Weighted(_mm256_unpackhi_epi8(r, zero), kSseWeightR),
                                                         Weighted(_mm256_unpackhi_epi8(g, zero), kSseWeightG)),
                                        Weighted(_mm256_unpackhi_epi8(b, zero), kSseWeightB));
    // Unpacking and packing both work within 128-bit lanes, so their reorderings cancel and the
    // pixels come out in line order without a further permute.
    return _mm256_packus_epi16(lo, hi);
}

// Makes the moves of the SSE2 round in both lanes separately; no byte crosses from one lane to the
// other.
QOR_GRAY_AVX2 inline void ShuffleRound(__m256i& a, __m256i& b, __m256i& c)
{
    const __m256i na = _mm256_unpacklo_epi8(a, _mm256_unpackhi_epi64(b, b));
    const __m256i nb = _mm256_unpacklo_epi8(_mm256_unpackhi_epi64(a, a), c);
    const __m256i nc = _mm256_unpacklo_epi8(b, _mm256_unpackhi_epi64(c, c));
    a = na;
    b = nb;
    c = nc;
}

// Loads two separate 16-byte pieces. The cast leaves the upper half undefined until the insert
// fills it.
QOR_GRAY_AVX2 inline __m256i TwoLanes(const unsigned char* low, const unsigned char* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Lane 0 takes the 48 bytes of pixels 0 .. 15, lane 1 those of 16 .. 31, so
// that the SSE2 shuffle splits both lanes at once.
QOR_GRAY_AVX2 void InterleavedToGrayAvx2(const unsigned char* src, unsigned char* dst, long width)
{
    constexpr long kLaneBytes = kColorSamples * kSse2Pixels;
    long x = 0;
    for (; x + kAvx2Pixels <= width; x += kAvx2Pixels) {
        const unsigned char* p = src + kColorSamples * x;
        // For the first step a receives bytes 0 to 15 and 48 to 63. Loading 32 consecutive bytes
        // instead would put bytes of the wrong pixels into lane 1 and break the shuffle.
        __m256i a = TwoLanes(p, p + kLaneBytes);
        __m256i b = TwoLanes(p + 16, p + kLaneBytes + 16);
        __m256i c = TwoLanes(p + 32, p + kLaneBytes + 32);
        for (int round = 0; round < 4; ++round)
            ShuffleRound(a, b, c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), GrayOf32(a, b, c));
    }
    // Unlike the table form, the narrower vector form counts from zero, so all pointers and the
    // width are moved on by x. A width of 100 takes three steps here and leaves 4 pixels, which
    // pass through the SSE2 form to the table.
    InterleavedToGraySse2(src + kColorSamples * x, dst + x, width - x);
}

// Needs no lane arrangement: 32 consecutive samples of a plane already put pixels 0 to 15 in lane
// 0 and the rest in lane 1.
QOR_GRAY_AVX2 void PlanarToGrayAvx2(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                                    unsigned char* dst, long width)
{
    long x = 0;
    for (; x + kAvx2Pixels <= width; x += kAvx2Pixels) {
        const __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + x));
        const __m256i vg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), GrayOf32(vr, vg, vb));
    }
    PlanarToGraySse2(r + x, g + x, b + x, dst + x, width - x);
}

QOR_TARGET_AVX512 inline __m512i Weighted(__m512i v16, const SseWeight& w)
{
    const __m512i x =
        _mm512_add_epi16(_mm512_slli_epi16(v16, static_cast<unsigned>(w.shift)), _mm512_set1_epi16(w.bias));
    return _mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(w.factor)));
}

// The four 128-bit lanes each hold sixteen consecutive pixels, and unpack and pack stay within
// them, so the order is kept as in the narrower forms.
QOR_TARGET_AVX512 inline __m512i GrayOf64(__m512i r, __m512i g, __m512i b)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = _mm512_add_epi16(_mm512_add_epi16(Weighted(_mm512_unpacklo_epi8(r, zero), kSseWeightR),
                                                         Weighted(_mm512_unpacklo_epi8(g, zero), kSseWeightG)),
                                        Weighted(_mm512_unpacklo_epi8(b, zero), kSseWeightB));
    const __m512i hi = _mm512_add_epi16(_mm512_add_epi16(Weighted(_mm512_unpackhi_epi8(r, zero), kSseWeightR),
                                                         Weighted(_mm512_unpackhi_epi8(g, zero), kSseWeightG)),
                                        Weighted(_mm512_unpackhi_epi8(b, zero), kSseWeightB));
    return _mm512_packus_epi16(lo, hi);
}

// Byte permutes that gather sample s of 64 interleaved pixels (192 bytes in
// three registers a, b, c): the first picks byte 3j+s from a|b where it
// lies there, the second keeps those and takes the rest from c.
struct SamplePicks {
    // The 64-byte alignment is required by the aligned loads in InterleavedToGrayAvx512.
    alignas(64) unsigned char fromAB[kAvx512Pixels];
    alignas(64) unsigned char withC[kAvx512Pixels];
};

constexpr SamplePicks MakeSamplePicks(long sample)
{
    constexpr long kTwoRegisters = 2 * kAvx512Pixels;
    SamplePicks p{};
    for (long j = 0; j < kAvx512Pixels; ++j) {
        const long at = kColorSamples * j + sample;
        // For a byte that lies in c the remainder is only a filler index, since withC replaces
        // that position.
        p.fromAB[j] = static_cast<unsigned char>(at % kTwoRegisters);
        // Indices below 64 keep the first permute's byte, those from 64 on take c's. For sample 1,
        // pixel 10 is byte 31 and keeps index 10; pixel 50 is byte 151 and gets 64 + 151 - 128 =
        // 87, which is byte 23 of c.
        p.withC[j] = static_cast<unsigned char>(at < kTwoRegisters ? j : kAvx512Pixels + at - kTwoRegisters);
    }
    return p;
}

constexpr SamplePicks kPicks[kColorSamples] = {MakeSamplePicks(0), MakeSamplePicks(1), MakeSamplePicks(2)};

// Splits the colours with two table permutes per channel instead of the four shuffle rounds, then
// hands up to 63 remaining pixels to the AVX2 form.
QOR_TARGET_AVX512 void InterleavedToGrayAvx512(const unsigned char* src, unsigned char* dst, long width)
{
    __m512i fromAB[kColorSamples], withC[kColorSamples];
    // The indices are loaded once per line, outside the pixel loop, because they do not depend on
    // x.
    for (long s = 0; s < kColorSamples; ++s) {
        fromAB[s] = _mm512_load_si512(kPicks[s].fromAB);
        withC[s] = _mm512_load_si512(kPicks[s].withC);
    }
    long x = 0;
    for (; x + kAvx512Pixels <= width; x += kAvx512Pixels) {
        const unsigned char* p = src + kColorSamples * x;
        const __m512i a = _mm512_loadu_si512(p);
        const __m512i b = _mm512_loadu_si512(p + kAvx512Pixels);
        const __m512i c = _mm512_loadu_si512(p + 2 * kAvx512Pixels);
        __m512i v[kColorSamples];
        // The byte permute across two registers belongs to AVX-512 VBMI, so the processor needs
        // that extension as well as the base set.
        for (long s = 0; s < kColorSamples; ++s)
            v[s] = _mm512_permutex2var_epi8(_mm512_permutex2var_epi8(a, fromAB[s], b), withC[s], c);
        _mm512_storeu_si512(dst + x, GrayOf64(v[0], v[1], v[2]));
    }
    InterleavedToGrayAvx2(src + kColorSamples * x, dst + x, width - x);
}

QOR_TARGET_AVX512 void PlanarToGrayAvx512(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                                          unsigned char* dst, long width)
{
    long x = 0;
    for (; x + kAvx512Pixels <= width; x += kAvx512Pixels)
        _mm512_storeu_si512(dst + x,
                            GrayOf64(_mm512_loadu_si512(r + x), _mm512_loadu_si512(g + x), _mm512_loadu_si512(b + x)));
    // Each form passes its remainder down: a width of 70 converts 64 pixels here, and the last 6
    // fall through both narrower loops to the table.
    PlanarToGrayAvx2(r + x, g + x, b + x, dst + x, width - x);
}
#endif

// Without SSE2 at build time the vector cases are absent and any form takes the table path. The
// forms are meant to differ in speed only.
void InterleavedToGray(const unsigned char* src, unsigned char* dst, long width, VectorForm form)
{
    switch (form) {
#if defined(__SSE2__)
    case VectorForm::kAvx512: InterleavedToGrayAvx512(src, dst, width); return;
    case VectorForm::kAvx2: InterleavedToGrayAvx2(src, dst, width); return;
    case VectorForm::kSse2: InterleavedToGraySse2(src, dst, width); return;
#endif
    default: InterleavedTail(src, dst, 0, width); return;
    }
}

// The three colours of a line lie sync bytes apart, red first, so g and b are derived from r.
void PlanarToGray(const unsigned char* r, long sync, unsigned char* dst, long width, VectorForm form)
{
    const unsigned char* g = r + sync;
    const unsigned char* b = g + sync;
    switch (form) {
#if defined(__SSE2__)
    case VectorForm::kAvx512: PlanarToGrayAvx512(r, g, b, dst, width); return;
    case VectorForm::kAvx2: PlanarToGrayAvx2(r, g, b, dst, width); return;
    case VectorForm::kSse2: PlanarToGraySse2(r, g, b, dst, width); return;
#endif
    default: PlanarTail(r, g, b, dst, 0, width); return;
    }
}

// The destination takes the source's band: 8-bit gray, at least as wide and
// as high.
bool GrayImagesFit(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    IpImageNeeds gray;
    gray.bps = kGrayBits;
    gray.spp = 1;
    // Sizes are compared only after both images have passed their checks. A larger destination is
    // accepted, and the part beyond the source is left untouched.
    return IpCheckImage(src) && IpCheckImage(dst, gray) && dst->lWidth >= src->lWidth && dst->lHeight >= src->lHeight;
}

} // namespace

int CGFunc::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagTOGRAYFUNCINFO* info)
{
    m_pDstInfo = dst;
    m_pSrcInfo = src;
    m_pInfo = info;
    m_pDst = dst->lpImage;
    m_pSrc = src->lpImage;
    // The widest form wins, but a processor reported without SSE2 gets the plain form whatever the
    // later checks would say, since the wider forms end in the SSE2 one.
    m_form = !IsSSE2FeatureAvailable() ? VectorForm::kPlain
             : IpAvx512Available()     ? VectorForm::kAvx512
             : IpAvx2Available()       ? VectorForm::kAvx2
                                       : VectorForm::kSse2;
    return 1;
}

void CGFunc::Rect()
{
    // The addition cannot overflow when the call comes through ToGrayRect, which tries the same
    // sum first.
    m_pInfo->lLineCount += m_pSrcInfo->lHeight;
    for (long y = 0; y < m_pSrcInfo->lHeight; ++y)
        Line();
}

// Converts the line at m_pSrc and moves both pointers to the next, so calls must follow Start and
// number at most the source's height.
void CGFunc::Line()
{
    const tagQORIMAGEINFO& src = *m_pSrcInfo;
    long width = src.lWidth;
    long srcStep = src.lSync;
    // Bits per pixel select the conversion: 1 is binary, 8 gray and 24 colour.
    switch (src.lBps * src.lSpp) {
    case kBinaryBits: BinaryToGray(m_pSrc, m_pDst, width); break;
    case kGrayBits: std::memcpy(m_pDst, m_pSrc, static_cast<std::size_t>(width)); break;
    case kColorBits:
        if (src.ulRGBOrder == kOrderInterleaved) {
            InterleavedToGray(m_pSrc, m_pDst, width, m_form);
        } else if (src.ulRGBOrder == kOrderPlanar) {
            PlanarToGray(m_pSrc, src.lSync, m_pDst, width, m_form);
            // A planar row holds three plane lines, so the next row starts three lSync further; a
            // step of one would read green as the next row's red.
            srcStep = kColorSamples * src.lSync;
        } else {
            return;
        }
        break;
    default: return;
    }
    m_pDst += m_pDstInfo->lSync;
    m_pSrc += srcStep;
}

QOR_EXPORT long ToGrayRect(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagTOGRAYFUNCINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    if (info == nullptr) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return -1;
    }
    // A record too short for its fields is turned away with 0 and no error code, before any field
    // beyond ulSize is read.
    if (info->ulSize < kToGrayFuncInfoSize)
        return 0;
    // The line count comes back from the caller between bands: one the band
    // cannot be added to is refused with the images.
    long count = 0;
    // The height is read only once the images have passed. The sum in count is just a trial; Rect
    // does the update of the record.
    if (!GrayImagesFit(dst, src) || !Qor::CheckedAdd(info->lLineCount, src->lHeight, count)) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return -1;
    }
    CGFunc converter;
    // Start must come first, because Rect follows the pointers that it stores.
    converter.Start(dst, src, info);
    converter.Rect();
    return 0;
}
