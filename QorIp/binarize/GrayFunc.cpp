// The gray converter and its entry point ToGrayRect.
#include "QorIp/binarize/GrayFunc.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

// round(v * num / den), halves up.
constexpr GrayWeightTable MakeWeights(unsigned num, unsigned den)
{
    GrayWeightTable t{};
    for (unsigned v = 0; v < t.size(); ++v)
        t[v] = static_cast<unsigned char>((2 * v * num + den) / (2 * den));
    return t;
}

} // namespace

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

void BinaryToGray(const unsigned char* src, unsigned char* dst, long width)
{
    for (long x = 0; x < width; ++x)
        dst[x] = (src[x >> 3] & (0x80u >> (x & 7))) != 0 ? kBlack : kWhite;
}

void InterleavedTail(const unsigned char* src, unsigned char* dst, long from, long width)
{
    src += kColorSamples * from;
    for (long x = from; x < width; ++x, src += kColorSamples)
        dst[x] = static_cast<unsigned char>(kGrayWeightR[src[0]] + kGrayWeightG[src[1]] + kGrayWeightB[src[2]]);
}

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
    int shift;
    short bias;
    unsigned short factor;
};
constexpr SseWeight kSseWeightR{2, 7, 4751};
constexpr SseWeight kSseWeightG{3, 7, 4808};
constexpr SseWeight kSseWeightB{3, 35, 934};

inline __m128i Weighted(__m128i v16, const SseWeight& w)
{
    const __m128i x = _mm_add_epi16(_mm_slli_epi16(v16, w.shift), _mm_set1_epi16(w.bias));
    return _mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(w.factor)));
}

// Sixteen gray pixels from sixteen samples of each colour.
inline __m128i GrayOf16(__m128i r, __m128i g, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_add_epi16(Weighted(_mm_unpacklo_epi8(r, zero), kSseWeightR),
                                                   Weighted(_mm_unpacklo_epi8(g, zero), kSseWeightG)),
                                     Weighted(_mm_unpacklo_epi8(b, zero), kSseWeightB));
    const __m128i hi = _mm_add_epi16(_mm_add_epi16(Weighted(_mm_unpackhi_epi8(r, zero), kSseWeightR),
                                                   Weighted(_mm_unpackhi_epi8(g, zero), kSseWeightG)),
                                     Weighted(_mm_unpackhi_epi8(b, zero), kSseWeightB));
    return _mm_packus_epi16(lo, hi);
}

// One round of the 48-byte shuffle a|b|c: byte i moves to 2i mod 47 (byte
// 47 stays).  Four rounds send byte 3p + c to 16c + p, which splits sixteen
// interleaved pixels into their three colours.
inline void ShuffleRound(__m128i& a, __m128i& b, __m128i& c)
{
    const __m128i na = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
    const __m128i nb = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
    const __m128i nc = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
    a = na;
    b = nb;
    c = nc;
}

void InterleavedToGraySse2(const unsigned char* src, unsigned char* dst, long width)
{
    long x = 0;
    for (; x + kSse2Pixels <= width; x += kSse2Pixels) {
        const unsigned char* p = src + kColorSamples * x;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        for (int round = 0; round < 4; ++round)
            ShuffleRound(a, b, c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), GrayOf16(a, b, c));
    }
    InterleavedTail(src, dst, x, width);
}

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
#endif

void InterleavedToGray(const unsigned char* src, unsigned char* dst, long width, bool sse2)
{
#if defined(__SSE2__)
    if (sse2) {
        InterleavedToGraySse2(src, dst, width);
        return;
    }
#endif
    (void)sse2;
    InterleavedTail(src, dst, 0, width);
}

void PlanarToGray(const unsigned char* r, long sync, unsigned char* dst, long width, bool sse2)
{
    const unsigned char* g = r + sync;
    const unsigned char* b = g + sync;
#if defined(__SSE2__)
    if (sse2) {
        PlanarToGraySse2(r, g, b, dst, width);
        return;
    }
#endif
    (void)sse2;
    PlanarTail(r, g, b, dst, 0, width);
}

// The destination takes the source's band: 8-bit gray, at least as wide and
// as high.
bool GrayImagesFit(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    IpImageNeeds gray;
    gray.bps = kGrayBits;
    gray.spp = 1;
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
    m_bSse2 = IsSSE2FeatureAvailable();
    return 1;
}

void CGFunc::Rect()
{
    m_pInfo->lLineCount += m_pSrcInfo->lHeight;
    for (long y = 0; y < m_pSrcInfo->lHeight; ++y)
        Line();
}

void CGFunc::Line()
{
    const tagQORIMAGEINFO& src = *m_pSrcInfo;
    long width = src.lWidth;
    long srcStep = src.lSync;
    switch (src.lBps * src.lSpp) {
    case kBinaryBits: BinaryToGray(m_pSrc, m_pDst, width); break;
    case kGrayBits: std::memcpy(m_pDst, m_pSrc, static_cast<std::size_t>(width)); break;
    case kColorBits:
        if (src.ulRGBOrder == kOrderInterleaved) {
            InterleavedToGray(m_pSrc, m_pDst, width, m_bSse2);
        } else if (src.ulRGBOrder == kOrderPlanar) {
            PlanarToGray(m_pSrc, src.lSync, m_pDst, width, m_bSse2);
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
    if (info->ulSize < kToGrayFuncInfoSize)
        return 0;
    if (!GrayImagesFit(dst, src)) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return -1;
    }
    CGFunc converter;
    converter.Start(dst, src, info);
    converter.Rect();
    return 0;
}
