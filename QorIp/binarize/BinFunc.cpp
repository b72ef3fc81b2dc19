// The binarisation root: band protocol, image checks and the fixed slice.
#include "QorIp/binarize/BinFunc.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
