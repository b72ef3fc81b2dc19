// The colour methods.
#include "QorIp/binarize/BinFuncColor.h"

#include <array>
#include <cstring>

#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

namespace {

constexpr long kColourSamples = 3;

bool ColourImages(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src)
{
    return src.lBps == 8 && src.lSpp == kColourSamples &&
           (src.ulRGBOrder == kOrderInterleaved || src.ulRGBOrder == kOrderPlanar) && dst.lBps == 1 && dst.lSpp == 1;
}

// One weight's table: round(weight * i) with halves up, weight = num / den.
struct WeightTables {
    std::array<unsigned char, 256> r{}, g{}, b{};
};
constexpr unsigned char Weighted(unsigned i, unsigned num, unsigned den)
{
    // Doubling the fraction keeps the added half a whole number: for i = 255 and 29 / 100 it is
    // (14790 + 100) / 200 = 74.
    return static_cast<unsigned char>((2 * num * i + den) / (2 * den));
}
constexpr WeightTables MakeWeightTables()
{
    WeightTables t;
    for (unsigned i = 0; i < 256; ++i) {
        t.r[i] = Weighted(i, 29, 100);
        t.g[i] = Weighted(i, 587, 1000);
        t.b[i] = Weighted(i, 114, 1000);
    }
    return t;
}
// White sums to 74 + 150 + 29 = 253, not 255, so a slice of 254 or more turns every pixel black in
// CBFuncToMonoChrome.
constexpr WeightTables kWeights = MakeWeightTables();

void ClearLine(unsigned char* dst, long width) { std::memset(dst, 0, static_cast<std::size_t>((width + 7) / 8)); }

} // namespace

int CBFuncColor::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    if (!ColourImages(*dst, *src))
        return 0;
    return CBFunc::Start(dst, src, info);
}

int CBFuncColor::Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    if (!ColourImages(*dst, *src))
        return 0;
    return CBFunc::Line(dst, src, info);
}

CBFuncColor::Samples CBFuncColor::LineSamples() const
{
    // The planes of a planar line lie m_lSrcSync bytes apart, so G and B of a pixel are one and
    // two syncs past its R.
    if (IpIsPlanar(m_ulRGBOrder))
        return Samples{m_pSrc, m_pSrc + m_lSrcSync, m_pSrc + 2 * m_lSrcSync, 1};
    return Samples{m_pSrc, m_pSrc + 1, m_pSrc + 2, kColourSamples};
}

void CBFuncToMonoChrome::Line()
{
    const Samples s = LineSamples();
    const long slice = m_lSlice;
    // The loop only sets black bits, so white pixels and the spare bits of the last byte get their
    // 0 here.
    ClearLine(m_pDst, m_lWidth);
    // x counts pixels and picks the destination bit, leftmost highest (pixel 10 is 0x20 of byte
    // 1); i counts source bytes.
    for (long x = 0, i = 0; x < m_lWidth; ++x, i += s.step) {
        const long sum = kWeights.r[s.r[i]] + kWeights.g[s.g[i]] + kWeights.b[s.b[i]];
        if (sum < slice)
            m_pDst[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
    }
    NextLine();
}

void CBFuncVantis::Line()
{
    const Samples s = LineSamples();
    const long slice = m_lSlice;
    ClearLine(m_pDst, m_lWidth);
    for (long x = 0, i = 0; x < m_lWidth; ++x, i += s.step) {
        // One bright sample is enough for white: (200, 0, 0) with slice 128 stays white here,
        // while its weighted sum of 58 is black in CBFuncToMonoChrome.
        if (s.r[i] < slice && s.g[i] < slice && s.b[i] < slice)
            m_pDst[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
    }
    NextLine();
}
