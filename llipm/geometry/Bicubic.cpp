/*
 * Enlarges an image of byte samples in two passes: expand stretches an input line to the output
 * width, and WriteBuffer blends the stretched lines vertically through the window of four in
 * m_lines. Initialize must succeed first, as it stores the sizes, the source page and the kind of
 * width ratio that the passes rely on. Where a border leaves fewer than four neighbours, both
 * passes fall back on linear mixing or a plain copy.
 */
#include "llipm/geometry/Bicubic.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kStep = 64; // fractions of a pixel
constexpr long long kWeightOne = 1LL << 18;
constexpr long kLinesHeld = 4;

tagIMAGEINFO& Info(CImg& image) { return *static_cast<tagIMAGEINFO*>(image); }
const tagIMAGEINFO& Info(const CImg& image) { return *static_cast<const tagIMAGEINFO*>(image); }

unsigned char Clamp(long long v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Linear in a and b at fraction f / 64 (past b when f > 64).
unsigned char Linear(long a, long b, long f)
{
    // Beyond b the straight line is extended, so the clamp matters: a 50, b 200 and f 96 make 275,
    // stored as 255.
    return Clamp((static_cast<long long>(a) * (kStep - f) + static_cast<long long>(f) * b) / kStep);
}

// The weights of the four samples around a position f / 64 past the second.
struct CubicWeights {
    long long w0, w1, w2, w3;
};

CubicWeights CubicWeightsAt(long f)
{
    // The arguments are the distances to the four samples in 64ths: 96, 32, 32 and 96 for f 32.
    // GetInValue serves distances up to 64, GetOutValue those from 64 to 128.
    return {CBicubic::GetOutValue(f + kStep), CBicubic::GetInValue(f), CBicubic::GetInValue(kStep - f),
            CBicubic::GetOutValue(2 * kStep - f)};
}

} // namespace

unsigned char CBicubic::Cubic(long p0, long p1, long p2, long p3, long f)
{
    // A shortcut with the same result: at f 0 the weights are 0, 2^18, 0 and 0.
    if (f == 0)
        return static_cast<unsigned char>(p1);
    const CubicWeights w = CubicWeightsAt(f);
    return Clamp((w.w0 * p0 + w.w1 * p1 + w.w2 * p2 + w.w3 * p3) / kWeightOne);
}

// A line of samples at f / 64 between lines b1 and b2 (b0 above, b3 below):
// Cubic with the weights worked once for the line.  The weights lie within
// +-2^18 (kWeightOne at f = 0), so a sum of four weighted bytes stays below
// 2^28 and the loop works in 32 bits: the same values, more of them a
// vector.
void CBicubic::CubicLine(unsigned char* d, const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                         const unsigned char* b3, std::size_t width, long f)
{
    if (f == 0) {
        std::memcpy(d, b1, width);
        return;
    }
    const CubicWeights w = CubicWeightsAt(f);
    const int32_t v0 = static_cast<int32_t>(w.w0), v1 = static_cast<int32_t>(w.w1);
    const int32_t v2 = static_cast<int32_t>(w.w2), v3 = static_cast<int32_t>(w.w3);
    constexpr int32_t kOne = static_cast<int32_t>(kWeightOne);
    for (std::size_t x = 0; x < width; ++x)
        d[x] = Clamp((v0 * b0[x] + v1 * b1[x] + v2 * b2[x] + v3 * b3[x]) / kOne);
}

CBicubic::CBicubic() = default;
CBicubic::~CBicubic() = default;

// The inner piece of the cubic convolution kernel, scaled by 2^18, with b as eight times the usual
// parameter a. It falls from 2^18 at t 0 to 0 at t 64, whatever b is.
long CBicubic::GetInValue(long t, long b) { return (t * t * ((b + 16) * t - 64 * (b + 24)) + (1L << 21)) / 8; }

// The outer piece in the same scale: 0 at both t 64 and t 128, so it joins the inner piece without
// a step.
long CBicubic::GetOutValue(long t, long b) { return b * (t * (t * (t - 320) + 32768) - 1048576) / 8; }

RTN CBicubic::Initialize(const CImg& page, long newWidth, long newHeight, long oldWidth, long oldHeight)
{
    const tagIMAGEINFO& in = Info(page);
    if (in.lWidth != oldWidth || in.lHeight != oldHeight || newWidth <= 0 || newHeight <= 0 || oldWidth <= 0 ||
        oldHeight <= 0)
        return RTN_PAR;
    m_nOutWidth = newWidth;
    m_nOutHeight = newHeight;
    m_nInWidth = oldWidth;
    m_nInHeight = oldHeight;
    m_nSpp = in.lSpp;
    // The three exact ratios have fixed weights in expand, so they are tested before the general
    // case. An equal or smaller width is refused.
    if (newWidth == 2 * oldWidth)
        m_nKind = KIND_TWICE;
    else if (newWidth == 4 * oldWidth)
        m_nKind = KIND_FOUR;
    else if (2 * newWidth == 3 * oldWidth)
        m_nKind = KIND_TWO_THREE;
    else if (oldWidth < newWidth)
        m_nKind = KIND_GENERAL;
    else
        return RTN_PAR;
    // Only the address is kept: the page must stay alive until WriteBuffer is done with it.
    m_pSource = &page;
    try {
        for (auto& line : m_lines)
            line.assign(static_cast<std::size_t>(newWidth * m_nSpp), 0);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    return RTN_OK;
}

// Output `out` at source position num / den, linear in the two nearest
// source samples.
void CBicubic::expandEdge(unsigned char* dst, const unsigned char* src, long out, long num, long den) const
{
    const long spp = m_nSpp;
    const long n = m_nKind == KIND_TWO_THREE ? (m_nInWidth & ~1L) : m_nInWidth;
    if (n < 2) {
        for (long s = 0; s < spp; ++s)
            dst[out * spp + s] = src[s];
        return;
    }
    // Holding j at n - 2 lets f pass 64 at the right edge. With 10 pixels doubled, output 19 lies
    // at 19/2: j is 8 and f is 96, half a pixel beyond pixel 9.
    const long j = std::min(num / den, n - 2);
    const long f = static_cast<long>(static_cast<long long>(kStep) * (num - j * den) / den);
    for (long s = 0; s < spp; ++s)
        dst[out * spp + s] = Linear(src[j * spp + s], src[(j + 1) * spp + s], f);
}

void CBicubic::expand(unsigned char* dst, const unsigned char* src) const
{
    const long spp = m_nSpp;
    const long n = m_nInWidth;
    const long b = kKernel;
    auto S = [&](long i, long s) { return static_cast<long>(src[i * spp + s]); };
    auto put = [&](long o, long s, long long v) { dst[o * spp + s] = Clamp(v); };
    switch (m_nKind) {
    case KIND_TWICE:
        for (long k = 0; k < n; ++k) {
            for (long s = 0; s < spp; ++s)
                dst[2 * k * spp + s] = src[k * spp + s];
            // The cubic reads pixels k - 1 to k + 2, so the first gap takes a mean and the last
            // two pixels go to expandEdge. The cubic weights are those of CubicWeightsAt(32),
            // brought from 2^18 down to 512.
            if (k == 0 && n >= 2) {
                for (long s = 0; s < spp; ++s)
                    put(1, s, (S(0, s) + S(1, s)) / 2);
            } else if (k >= 1 && k + 2 < n) {
                for (long s = 0; s < spp; ++s)
                    put(2 * k + 1, s,
                        (8 * b * (S(k - 1, s) + S(k + 2, s)) + 8 * (32 - b) * (S(k, s) + S(k + 1, s))) / 512);
            } else {
                expandEdge(dst, src, 2 * k + 1, 2 * k + 1, 2);
            }
        }
        break;
    case KIND_FOUR:
        for (long k = 0; k < n; ++k) {
            for (long s = 0; s < spp; ++s)
                dst[4 * k * spp + s] = src[k * spp + s];
            // The three outputs stand at f 16, 32 and 48. The weights for 16, namely 9b, 432 - 3b,
            // 80 - 9b and 3b, add up to 512, and those for 48 mirror them.
            if (k >= 1 && k + 2 < n) {
                for (long s = 0; s < spp; ++s) {
                    const long m1 = S(k - 1, s), p0 = S(k, s), p1 = S(k + 1, s), p2 = S(k + 2, s);
                    put(4 * k + 1, s, (9 * b * m1 + (432 - 3 * b) * p0 + (80 - 9 * b) * p1 + 3 * b * p2) / 512);
                    put(4 * k + 2, s, (8 * b * (m1 + p2) + 8 * (32 - b) * (p0 + p1)) / 512);
                    put(4 * k + 3, s, (3 * b * m1 + (80 - 9 * b) * p0 + (432 - 3 * b) * p1 + 9 * b * p2) / 512);
                }
            } else {
                for (long r = 1; r < 4; ++r)
                    expandEdge(dst, src, 4 * k + r, 4 * k + r, 4);
            }
        }
        break;
    // Each pixel pair gives three outputs, at 0, 2/3 and 4/3 past its first pixel. The ratio test
    // in Initialize holds only for an even source width, so no single pixel is left over.
    case KIND_TWO_THREE: {
        const long k = b / 8;
        const long c = k * 32768 / 27, d = k * 16384 / 27;
        const long e = (57344 - 32768 * k) / 27, f = (10 - k) * 16384 / 27;
        const long used = n & ~1L;
        for (long m = 0; 2 * m < used; ++m) {
            for (long s = 0; s < spp; ++s)
                dst[3 * m * spp + s] = src[2 * m * spp + s];
            for (long r = 1; r < 3; ++r) {
                const long o = 3 * m + r;
                if (m == 0 && r == 1 && used >= 2) {
                    for (long s = 0; s < spp; ++s)
                        put(o, s, (683 * S(1, s) + 341 * S(0, s)) / 1024);
                } else if (m == 0 && r == 2 && used >= 3) {
                    for (long s = 0; s < spp; ++s)
                        put(o, s, (341 * S(2, s) + 683 * S(1, s)) / 1024);
                } else if (m >= 1 && 2 * m + 3 < used) {
                    for (long s = 0; s < spp; ++s) {
                        const long a0 = S(2 * m - 1, s), a1 = S(2 * m, s), a2 = S(2 * m + 1, s), a3 = S(2 * m + 2, s),
                                   a4 = S(2 * m + 3, s);
                        put(o, s,
                            r == 1 ? (d * a0 + e * a1 + f * a2 + c * a3) / 8192
                                   : (c * a1 + f * a2 + e * a3 + d * a4) / 8192);
                    }
                } else {
                    expandEdge(dst, src, o, 6 * m + 2 * r, 3);
                }
            }
        }
        break;
    }
    default:
        for (long i = 0; i < m_nOutWidth; ++i) {
            const long long pos = static_cast<long long>(i) * n;
            const long q = static_cast<long>(pos / m_nOutWidth);
            const long rem = static_cast<long>(pos % m_nOutWidth);
            if (q >= 1 && q + 2 < n) {
                // The fraction comes from a rounded-down reciprocal: 100 pixels to 130 put output
                // 7 at pixel 5 with rem 50, so g is 24. It can fall one below an exact division,
                // as rem 48 of 96 gives 31, so replacing it would change pixels.
                const long g =
                    static_cast<long>((static_cast<long long>((1L << 20) / m_nOutWidth) * kStep * rem) >> 20);
                for (long s = 0; s < spp; ++s)
                    dst[i * spp + s] = Cubic(S(q - 1, s), S(q, s), S(q + 1, s), S(q + 2, s), g);
            } else {
                // pos fits a long: it is below n * m_nOutWidth, a line's bytes.
                expandEdge(dst, src, i, static_cast<long>(pos), m_nOutWidth);
            }
        }
        break;
    }
}

// Needs room lines in out and returns how many were written. The counters are local, so another
// call starts again at the first input line.
long CBicubic::WriteBuffer(CImg& out, long room)
{
    const tagIMAGEINFO& in = Info(*m_pSource);
    tagIMAGEINFO& o = Info(out);
    const std::size_t width = static_cast<std::size_t>(m_nOutWidth * m_nSpp);
    const long newH = m_nOutHeight;
    const long oldH = m_nInHeight;
    long held = 0, consumed = 0, written = 0;
    long long h = 0;
    bool first = true;
    auto line = [&](long i) { return m_lines[i].data(); };
    auto dst = [&]() { return o.lpImage + written * o.lSync; };
    auto mix = [&](const unsigned char* a, const unsigned char* b, long f) {
        unsigned char* d = dst();
        for (std::size_t x = 0; x < width; ++x)
            d[x] = Linear(a[x], b[x], f);
    };
    // h is the position between two input lines in units of 1/newH; one subtraction keeps it below
    // newH as long as oldH is not larger.
    auto advance = [&]() {
        h += oldH;
        if (h < newH)
            return;
        h -= newH;
        if (first) {
            first = false;
            return;
        }
        // The oldest buffer moves to the end, where the next expand refills it as line(held).
        std::rotate(std::begin(m_lines), std::begin(m_lines) + 1, std::end(m_lines));
        --held;
    };

    while (written < room) {
        const long f = static_cast<long>(h * kStep / newH);
        if (first && held >= 2) {
            if (f == 0)
                std::memcpy(dst(), line(0), width);
            else
                mix(line(0), line(1), f);
            ++written;
            advance();
        } else if (!first && held >= kLinesHeld) {
            CubicLine(dst(), line(0), line(1), line(2), line(3), width, f);
            ++written;
            advance();
        } else if (consumed < oldH) {
            expand(line(held), in.lpImage + consumed * in.lSync);
            ++held;
            ++consumed;
        } else {
            break;
        }
    }

    // The input is used up: the last lines come from the last two held.
    const long base = first ? 0 : 1;
    // With a pair at base the limit on h ends the loop. A page of one or two lines would overrun
    // under that limit, so newH caps it.
    const long cap = held >= base + 2 ? room : std::min(room, newH);
    while (written < cap && h < 2LL * newH) {
        const long f = static_cast<long>(h * kStep / newH);
        if (held >= base + 2)
            mix(line(base), line(base + 1), f);
        else if (held >= 2)
            mix(line(held - 2), line(held - 1), f + kStep * (base - (held - 2)));
        else
            std::memcpy(dst(), line(0), width);
        ++written;
        h += oldH;
    }
    return written;
}

} // namespace LLiPm
} // namespace Qor
