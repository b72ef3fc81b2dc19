/*
 * Resamples one line of interleaved 8-bit pixels per call: by averaging or repeating pixels, by
 * linear interpolation, or by a fixed three-to-two reduction. The first two follow a caller's
 * table and keep nothing between calls. The reduction runs whole triples through a lookup table,
 * then hands the line's end to its own linear stretcher. It builds that end's table in a member
 * buffer, so one object must not stretch two lines at once.
 */
#include "llipm/geometry/StretchData.h"

#include <algorithm>

namespace Qor {
namespace LLiPm {

CStretchDataCore::~CStretchDataCore() = default;

void CStretchDataCore::makeLinearCountTable(uint32_t* table, long count, long n)
{
    if (count <= 1 || n < 1)
        return;
    // Widened first, as i * span may not fit a 32-bit long. For count 4 and n 6 the span is 1280
    // and the entries are 0, 426, 853 and 1280.
    const long long span = static_cast<long long>(n - 1) * LINER_UNIT;
    for (long i = 0; i < count; ++i)
        table[i] = static_cast<uint32_t>(i * span / (count - 1));
}

template <int Spp>
int CStretchSpread<Spp>::StretchDataProc(unsigned char* dst, long dstCount, const unsigned char* src, long srcCount,
                                         const uint32_t* table)
{
    unsigned pending[Spp] = {};
    unsigned waiting = 0;
    long out = 0;
    for (long x = 0; x < srcCount && out < dstCount; ++x) {
        const unsigned char* p = src + x * Spp;
        const uint32_t e = table[x];
        if (e == 0) {
            for (int s = 0; s < Spp; ++s)
                pending[s] += p[s];
            ++waiting;
        } else if (waiting != 0) {
            for (int s = 0; s < Spp; ++s) {
                // The closing pixel counts too: 10 and 20 pending, then 33, give 63 / 3 = 21. One
                // pixel comes out here, however large the entry is.
                dst[out * Spp + s] = static_cast<unsigned char>((pending[s] + p[s]) / (waiting + 1));
                pending[s] = 0;
            }
            waiting = 0;
            ++out;
        } else {
            for (uint32_t k = 0; k < e && out < dstCount; ++k, ++out)
                for (int s = 0; s < Spp; ++s)
                    dst[out * Spp + s] = p[s];
        }
    }
    return 0;
}

template <int Spp>
int CStretchLinear<Spp>::StretchDataProc(unsigned char* dst, long dstCount, const unsigned char* src, long srcCount,
                                         const uint32_t* table)
{
    if (dstCount < 1 || srcCount < 1)
        return -1;
    for (long i = 0; i + 1 < dstCount; ++i) {
        const uint32_t q = table[i] / LINER_UNIT;
        const uint32_t f = table[i] % LINER_UNIT;
        // The blend below reads pixel q + 1, so q may be at most srcCount - 2.
        if (q + 1 >= static_cast<uint32_t>(srcCount))
            return -1;
        const unsigned char* a = src + q * Spp;
        for (int s = 0; s < Spp; ++s)
            dst[i * Spp + s] =
                static_cast<unsigned char>((a[s] * (LINER_UNIT - f) + f * a[s + Spp] + LINER_UNIT / 2) / LINER_UNIT);
    }
    // The last table entry points exactly at the last input, which has no right neighbour to blend
    // with, so that pixel is copied.
    for (int s = 0; s < Spp; ++s)
        dst[(dstCount - 1) * Spp + s] = src[(srcCount - 1) * Spp + s];
    return 0;
}

template <int Spp> CStretchFix2_3<Spp>::CStretchFix2_3() : m_third(256 * 256)
{
    // The tail of a 2:3 line is a handful of pixels: no allocation per line.
    m_tail.reserve(64);
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned j = 0; j < 256; ++j)
            m_third[i * 256 + j] = static_cast<unsigned char>((2 * i + j) / 3);
}

template <int Spp>
int CStretchFix2_3<Spp>::StretchDataProc(unsigned char* dst, long dstCount, const unsigned char* src, long srcCount,
                                         const uint32_t*)
{
    // One group is held back so that the tail has at least 2 outputs and 3 inputs: 20 from 30
    // gives g = 9 and a tail of 2 from 3.
    const long g = std::min(dstCount / 2, srcCount / 3) - 1;
    if (g <= 0 || dstCount - 2 * g <= 1 || srcCount - 3 * g <= 2)
        return -1;
    const unsigned char* third = m_third.data();
    for (long k = 0; k < g; ++k) {
        const unsigned char* p = src + 3 * k * Spp;
        unsigned char* d = dst + 2 * k * Spp;
        for (int s = 0; s < Spp; ++s) {
            d[s] = third[p[s] * 256 + p[Spp + s]];
            d[Spp + s] = third[p[2 * Spp + s] * 256 + p[Spp + s]];
        }
    }
    const long tailOut = dstCount - 2 * g;
    const long tailIn = srcCount - 3 * g;
    m_tail.resize(static_cast<std::size_t>(tailOut));
    makeLinearCountTable(m_tail.data(), tailOut, tailIn);
    return m_linear.StretchDataProc(dst + 2 * g * Spp, tailOut, src + 3 * g * Spp, tailIn, m_tail.data());
}

template class CStretchSpread<1>;
template class CStretchSpread<3>;
template class CStretchLinear<1>;
template class CStretchLinear<3>;
template class CStretchFix2_3<1>;
template class CStretchFix2_3<3>;

} // namespace LLiPm
} // namespace Qor
