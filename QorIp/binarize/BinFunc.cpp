// The binarisation root: band protocol, image checks and the fixed slice.
#include "QorIp/binarize/BinFunc.h"
#include "QorIp/core/Avx512.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

// The pixels below this slice are all black, those below 1 none.
constexpr long kAllBlackSlice = 256;

long ClampSlice(long slice) { return slice < 0 ? 0 : (slice > kAllBlackSlice ? kAllBlackSlice : slice); }

// Eight pixels into one byte, the first in the top bit.
inline unsigned Pack8(const unsigned char* p, int s)
{
    return static_cast<unsigned>((p[0] < s) << 7 | (p[1] < s) << 6 | (p[2] < s) << 5 | (p[3] < s) << 4 |
                                 (p[4] < s) << 3 | (p[5] < s) << 2 | (p[6] < s) << 1 | (p[7] < s));
}

// The first n (1 to 7) pixels into the top bits of a byte.
inline unsigned PackPartial(const unsigned char* p, long n, int s)
{
    unsigned bits = 0;
    for (long i = 0; i < n; ++i)
        bits |= static_cast<unsigned>(p[i] < s) << (7 - i);
    return bits;
}

// Pixels [x, width) after the whole groups of eight.
void SliceTail(const unsigned char* src, unsigned char* dst, long x, long width, int s)
{
    for (; x + 8 <= width; x += 8)
        dst[x / 8] = static_cast<unsigned char>(Pack8(src + x, s));
    long rest = width - x;
    if (rest > 0) {
        unsigned keep = 0xFFu >> rest;
        unsigned char& last = dst[x / 8];
        last = static_cast<unsigned char>((last & keep) | PackPartial(src + x, rest, s));
    }
}

#if defined(__SSE2__)
// The bits of sixteen pixels (set: at or below top) as two line bytes: the
// compare's bytes are reversed within each half, so that _mm_movemask_epi8
// puts the first pixel of each group of eight in the top bit of its byte.
inline unsigned BlackBits16(__m128i p, __m128i top)
{
    __m128i m = _mm_cmpeq_epi8(_mm_max_epu8(p, top), top);
    m = _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, 0x1B), 0x1B);
    m = _mm_or_si128(_mm_slli_epi16(m, 8), _mm_srli_epi16(m, 8));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// Thirty-two pixels a step (slice 1 to 256: pixel <= slice - 1), the rest
// plain.
void SliceLineSse2(const unsigned char* src, unsigned char* dst, long width, int s)
{
    const __m128i top = _mm_set1_epi8(static_cast<char>(s - 1));
    long x = 0;
    for (; x + 32 <= width; x += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 16));
        const uint32_t bits = BlackBits16(a, top) | BlackBits16(b, top) << 16;
        std::memcpy(dst + x / 8, &bits, sizeof bits); // bytes in line order (little-endian)
    }
    SliceTail(src, dst, x, width, s);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define QOR_AVX2 __attribute__((target("avx2")))

// Byte order within each group of eight reversed: after it the compare's
// bit of the first pixel of a group is the top bit of the group's byte.  The
// byte shuffle reads the low four bits of an index within its 16-byte lane,
// so the table's first 32 bytes serve the AVX2 form.
alignas(64) constexpr unsigned char kGroupReversal[64] = {
    7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13, 12, 11, 10, 9,  8,  23, 22, 21, 20, 19, 18,
    17, 16, 31, 30, 29, 28, 27, 26, 25, 24, 39, 38, 37, 36, 35, 34, 33, 32, 47, 46, 45, 44,
    43, 42, 41, 40, 55, 54, 53, 52, 51, 50, 49, 48, 63, 62, 61, 60, 59, 58, 57, 56,
};

// Thirty-two pixels a step (pixel <= top), the rest plain.
QOR_AVX2 void SliceLineAvx2(const unsigned char* src, unsigned char* dst, long width, int s)
{
    const __m256i top = _mm256_set1_epi8(static_cast<char>(s - 1));
    const __m256i reversal = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroupReversal));
    long x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)), reversal);
        const uint32_t bits =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, top), top)));
        std::memcpy(dst + x / 8, &bits, sizeof bits); // bytes in line order (little-endian)
    }
    SliceTail(src, dst, x, width, s);
}

// Sixty-four pixels a step (pixel <= top); the pixels left are loaded under
// a mask, their whole bytes written and the last partial byte merged.
QOR_TARGET_AVX512 void SliceLineAvx512(const unsigned char* src, unsigned char* dst, long width, int s)
{
    const __m512i top = _mm512_set1_epi8(static_cast<char>(s - 1));
    const __m512i reversal = _mm512_load_si512(kGroupReversal);
    constexpr long kStep = 64;
    long x = 0;
    for (; x + kStep <= width; x += kStep) {
        const __m512i v = _mm512_shuffle_epi8(_mm512_loadu_si512(src + x), reversal);
        const uint64_t bits = _mm512_cmple_epu8_mask(v, top);
        std::memcpy(dst + x / 8, &bits, sizeof bits); // bytes in line order (little-endian)
    }
    const long rest = width - x;
    if (rest == 0)
        return;
    const __mmask64 loaded = FirstBytes(rest);
    const __m512i v = _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(loaded, src + x), reversal);
    const uint64_t bits = _mm512_cmple_epu8_mask(v, top);
    unsigned char* out = dst + x / 8;
    const long whole = rest / 8;
    for (long k = 0; k < whole; ++k)
        out[k] = static_cast<unsigned char>(bits >> (8 * k));
    const long partial = rest % 8;
    if (partial > 0) {
        const unsigned keep = 0xFFu >> partial;
        out[whole] = static_cast<unsigned char>((out[whole] & keep) | ((bits >> (8 * whole)) & ~keep & 0xFFu));
    }
}
#undef QOR_AVX2
#else
void SliceLineAvx2(const unsigned char* src, unsigned char* dst, long width, int s)
{
    SliceTail(src, dst, 0, width, s);
}
void SliceLineAvx512(const unsigned char* src, unsigned char* dst, long width, int s)
{
    SliceTail(src, dst, 0, width, s);
}
#endif

bool RecordCovered(const tagQORIMAGEINFO& rec) { return rec.ulSize == 0 || rec.ulSize >= kQorImageInfoSize; }

// lYpos + lines lines of stride bytes stay within the library's limits.
bool SpanFits(long yPos, long lines, long stride)
{
    if (yPos < 0 || yPos > kIpMaxDimension || lines < 0 || lines > kIpMaxDimension)
        return false;
    if (stride < 1 || stride > kIpMaxImageBytes)
        return false;
    return static_cast<unsigned long>(yPos + lines) * static_cast<unsigned long>(stride) <=
           static_cast<unsigned long>(kIpMaxImageBytes);
}

} // namespace

unsigned char* BinFirstLine(const tagQORIMAGEINFO& rec) { return rec.lpImage + rec.lYpos * IpLineStride(rec); }

void SliceLine(const unsigned char* src, unsigned char* dst, long width, long slice)
{
#if defined(__SSE2__)
    const long s = ClampSlice(slice);
    if (s > 0 && IpAvx512Available()) {
        SliceLineAvx512(src, dst, width, static_cast<int>(s));
        return;
    }
    if (s > 0 && IpAvx2Available()) {
        SliceLineAvx2(src, dst, width, static_cast<int>(s));
        return;
    }
    if (s > 0 && IsSSE2FeatureAvailable()) {
        SliceLineSse2(src, dst, width, static_cast<int>(s));
        return;
    }
#endif
    SliceTail(src, dst, 0, width, static_cast<int>(ClampSlice(slice)));
}

bool BinImagesFit(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, bool band, long scale)
{
    if (dst == nullptr || src == nullptr || !RecordCovered(*dst))
        return false;
    IpImageNeeds needs;
    needs.emptyOk = true;
    if (!IpCheckImage(src, needs) || src->lSync < src->lWidth)
        return false;
    const long lines = band ? src->lHeight : 1;
    if (!band && src->lHeight < 1)
        return false;
    if (!SpanFits(src->lYpos, src->lHeight, IpLineStride(*src)))
        return false;
    if (dst->lpImage == nullptr || (dst->lSpp != 1 && dst->lSpp != 3) || dst->lSync > 8 * kIpMaxDimension)
        return false;
    if (dst->lWidth < 0 || dst->lWidth > kIpMaxDimension)
        return false;
    if (dst->lSync < (src->lWidth * scale + 7) / 8 || dst->lHeight < lines * scale)
        return false;
    return SpanFits(dst->lYpos, dst->lHeight, IpLineStride(*dst));
}

} // namespace Ip
} // namespace Qor

using namespace Qor::Ip;

void CBFunc::SetDst(tagQORIMAGEINFO* dst)
{
    m_pDst = BinFirstLine(*dst);
    m_lDstSync = dst->lSync;
    m_lDstStride = IpLineStride(*dst);
}

void CBFunc::SetSrc(tagQORIMAGEINFO* src)
{
    m_pSrc = BinFirstLine(*src);
    m_lWidth = src->lWidth;
    m_lHeight = src->lHeight;
    m_lSrcSync = src->lSync;
    m_lSrcStride = IpLineStride(*src);
    m_ulRGBOrder = src->ulRGBOrder;
    m_lXResolution = src->lXResolution;
    m_lYResolution = src->lYResolution;
}

void CBFunc::SetSlice(tagBINFUNCINFO* info) { m_lSlice = m_lLineCount != 0 ? info->lCurrentSlice : info->lSlice; }

void CBFunc::SetBInfo(tagBINFUNCINFO* info)
{
    m_lLineCount = info->lLineCount;
    SetSlice(info);
    m_lFirstSlice = info->lSlice;
    m_lCarriedSlice = info->lCurrentSlice;
}

int CBFunc::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    SetDst(dst);
    SetSrc(src);
    SetBInfo(info);
    return 1;
}

int CBFunc::Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* /*info*/)
{
    SetDst(dst);
    SetSrc(src);
    Line();
    return 1;
}

int CBFunc::Rect(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    if (Start(dst, src, info) == 0)
        return 0;
    Rect();
    info->lCurrentSlice = m_lSlice;
    info->lLineCount = m_lLineCount;
    return 1;
}

bool CBFunc::Fits(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, bool band) const
{
    return BinImagesFit(dst, src, band, 1);
}

void CBFunc::Rect()
{
    for (long y = 0; y < m_lHeight; ++y)
        Line();
}

void CBFunc::Line()
{
    SliceLine(m_pSrc, m_pDst, m_lWidth, m_lSlice);
    NextLine();
}

void CBFunc::NextLine()
{
    m_pSrc += m_lSrcStride;
    m_pDst += m_lDstStride;
    // A caller's count may start anywhere; it wraps rather than overflows.
    m_lLineCount = static_cast<long>(static_cast<unsigned long>(m_lLineCount) + 1);
}
