// The double-resolution methods.
#include "QorIp/binarize/BinFuncDouble.h"

#include <algorithm>
#include <cstring>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"

using namespace Qor::Ip;

namespace {

constexpr long kScale = 2;
constexpr long kLinearMin = 2; // the linear kernel needs two pixels and lines
constexpr long kCubicMin = 4;  // the cubic one four
constexpr long kLinearHalfLines = 2;
constexpr long kCubicHalfLines = 4;
// Slices beyond these make every comparison come out the same; clamped so
// that eight times the slice stays an int.
constexpr long kSliceLimit = 1024;

int ClampedSlice(long slice) { return static_cast<int>(std::min(std::max(slice, -kSliceLimit), kSliceLimit)); }

inline unsigned char Clamp255(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One destination line of width source pixels: pair(x) gives the two bits
// of source pixel x (2: the left one black, 1: the right one).  Whole bytes
// are assigned; the leading bits of a last partial byte are cleared and
// set, its trailing bits kept.
template <class Pair> inline void PackPairs(unsigned char* dst, long width, Pair pair)
{
    long x = 0;
    for (; x + 4 <= width; x += 4)
        dst[x / 4] = static_cast<unsigned char>(pair(x) << 6 | pair(x + 1) << 4 | pair(x + 2) << 2 | pair(x + 3));
    const long rest = width - x;
    if (rest > 0) {
        unsigned bits = 0;
        for (long k = 0; k < rest; ++k)
            bits |= pair(x + k) << (6 - 2 * k);
        const unsigned keep = 0xFFu >> (2 * rest);
        dst[x / 4] = static_cast<unsigned char>((dst[x / 4] & keep) | bits);
    }
}

inline unsigned Bits(bool left, bool right) { return static_cast<unsigned>(left) << 1 | static_cast<unsigned>(right); }

// The linear half line: the mean of each pixel and its right neighbour, the
// last value extrapolated.
void LinearHalfLine(const unsigned char* p, unsigned char* h, long width)
{
    for (long x = 0; x + 1 < width; ++x)
        h[x] = static_cast<unsigned char>((p[x] + p[x + 1]) >> 1);
    h[width - 1] = Clamp255((3 * p[width - 1] - p[width - 2]) >> 1);
}

// A half-line buffer of the band; IP_ERROR_DOUBLE_NOMEMORY when it cannot
// be had.
IpBytes HalfLines(long lines, long width)
{
    IpBytes buf(IpAllocBytes(static_cast<std::size_t>(lines * width), false));
    if (!buf)
        IpRaise(IP_ERROR_DOUBLE_NOMEMORY);
    return buf;
}

} // namespace

namespace Qor {
namespace Ip {

void ChargeOneLine(const unsigned char* p, unsigned char* c, long width)
{
    c[0] = static_cast<unsigned char>((p[0] + p[1]) >> 1);
    for (long x = 1; x <= width - 3; ++x)
        c[x] = Clamp255((5 * p[x] + 5 * p[x + 1] - p[x - 1] - p[x + 2]) >> 3);
    c[width - 2] = static_cast<unsigned char>((p[width - 2] + p[width - 1]) >> 1);
    c[width - 1] = Clamp255((3 * p[width - 1] - p[width - 2]) >> 1);
}

} // namespace Ip
} // namespace Qor

int CBFuncDouble::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    if (src->lBps != 8 || src->lSpp != 1 || dst->lBps != 1 || dst->lSpp != 1)
        return 0;
    if (dst->lWidth < kScale * src->lWidth || dst->lHeight < kScale * src->lHeight)
        return 0;
    return CBFunc::Start(dst, src, info);
}

bool CBFuncDouble::Fits(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, bool band) const
{
    return BinImagesFit(dst, src, band, kScale);
}

void CBFuncDouble::Line() { DoubleLine(); }

void CBFuncDouble::DoubleBand()
{
    for (long y = 0; y < m_lHeight; ++y)
        DoubleLine();
}

void CBFuncDouble::DoubleLine()
{
    const unsigned char* p = m_pSrc;
    const int s = ClampedSlice(m_lSlice);
    unsigned char* upper = m_pDst;
    unsigned char* lower = m_pDst + m_lDstStride;
    PackPairs(upper, m_lWidth, [&](long x) { return p[x] < s ? 3u : 0u; });
    const long whole = m_lWidth / 4;
    std::memcpy(lower, upper, static_cast<std::size_t>(whole));
    const long rest = m_lWidth % 4;
    if (rest > 0) {
        const unsigned keep = 0xFFu >> (2 * rest);
        lower[whole] = static_cast<unsigned char>((lower[whole] & keep) | (upper[whole] & ~keep));
    }
    NextLine();
    m_pDst += m_lDstStride;
}

void CBFuncDouble_Linear::Rect()
{
    const long w = m_lWidth;
    const long h = m_lHeight;
    if (w < kLinearMin || h < kLinearMin) {
        DoubleBand();
        return;
    }
    IpBytes buf = HalfLines(kLinearHalfLines, w);
    auto half = [&](long y) { return buf.get() + (y % kLinearHalfLines) * w; };
    const int s = ClampedSlice(m_lSlice);

    LinearHalfLine(SrcLine(0), half(0), w);
    for (long y = 0; y < h; ++y) {
        const unsigned char* p = SrcLine(y);
        const unsigned char* hp = half(y);
        PackPairs(DstLine(2 * y), w, [&](long x) { return Bits(p[x] < s, hp[x] < s); });
        if (y + 1 < h) {
            const unsigned char* q = SrcLine(y + 1);
            unsigned char* hq = half(y + 1);
            LinearHalfLine(q, hq, w);
            PackPairs(DstLine(2 * y + 1), w,
                      [&](long x) { return Bits(((p[x] + q[x]) >> 1) < s, ((hp[x] + hq[x]) >> 1) < s); });
        } else {
            // Half a line past the last: extrapolated from the line above.
            const unsigned char* o = SrcLine(y - 1);
            const unsigned char* ho = half(y - 1);
            PackPairs(DstLine(2 * y + 1), w,
                      [&](long x) { return Bits(((3 * p[x] - o[x]) >> 1) < s, ((3 * hp[x] - ho[x]) >> 1) < s); });
        }
    }
    m_lLineCount = static_cast<long>(static_cast<unsigned long>(m_lLineCount) + static_cast<unsigned long>(h));
    m_pSrc += h * m_lSrcStride;
    m_pDst += kScale * h * m_lDstStride;
}

void CBFuncDouble_Cubic::Rect()
{
    const long w = m_lWidth;
    const long h = m_lHeight;
    if (w < kCubicMin || h < kCubicMin) {
        // The band stays one unit here too.
        const long count = m_lLineCount;
        DoubleBand();
        m_lLineCount = count;
        return;
    }
    IpBytes buf = HalfLines(kCubicHalfLines, w);
    auto half = [&](long y) { return buf.get() + (y % kCubicHalfLines) * w; };
    const int s = ClampedSlice(m_lSlice);

    // Line 2y of every pair: the pixel and its half-pixel value.
    auto upperLine = [&](long y) {
        const unsigned char* p = SrcLine(y);
        const unsigned char* c = half(y);
        PackPairs(DstLine(2 * y), w, [&](long x) { return Bits(p[x] < s, c[x] < s); });
    };
    // Line 2y + 1 next to the band's edges: the mean of lines y and y + 1.
    auto linearLower = [&](long y) {
        const unsigned char* p = SrcLine(y);
        const unsigned char* q = SrcLine(y + 1);
        const unsigned char* cp = half(y);
        const unsigned char* cq = half(y + 1);
        PackPairs(DstLine(2 * y + 1), w, [&](long x) { return Bits(p[x] + q[x] < 2 * s, cp[x] + cq[x] < 2 * s); });
    };

    // Half lines 0 to 2 now, each later one when its pair first needs it.
    for (long y = 0; y < 3; ++y)
        ChargeOneLine(SrcLine(y), half(y), w);
    upperLine(0);
    linearLower(0);
    for (long y = 1; y <= h - 3; ++y) {
        ChargeOneLine(SrcLine(y + 2), half(y + 2), w);
        const unsigned char* o = SrcLine(y - 1);
        const unsigned char* p = SrcLine(y);
        const unsigned char* q = SrcLine(y + 1);
        const unsigned char* r = SrcLine(y + 2);
        const unsigned char* co = half(y - 1);
        const unsigned char* cp = half(y);
        const unsigned char* cq = half(y + 1);
        const unsigned char* cr = half(y + 2);
        upperLine(y);
        PackPairs(DstLine(2 * y + 1), w, [&](long x) {
            return Bits(5 * (p[x] + q[x]) - o[x] - r[x] < 8 * s, 5 * (cp[x] + cq[x]) - co[x] - cr[x] < 8 * s);
        });
    }
    upperLine(h - 2);
    linearLower(h - 2);
    {
        const long y = h - 1;
        const unsigned char* o = SrcLine(y - 1);
        const unsigned char* p = SrcLine(y);
        const unsigned char* co = half(y - 1);
        const unsigned char* cp = half(y);
        upperLine(y);
        PackPairs(DstLine(2 * y + 1), w,
                  [&](long x) { return Bits(3 * p[x] - o[x] < 2 * s, 3 * cp[x] - co[x] < 2 * s); });
    }
}
