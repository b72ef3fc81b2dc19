// Error diffusion.
#include "QorIp/binarize/BinFuncED.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows of a library-wide object before its first page.
constexpr long kInitialWidth = 200;
// Spare entries on the left of the carried row and on the right of both.
constexpr long kLeftSpare = 2;
constexpr long kRightSpare = 2;
constexpr int32_t kWhiteValue = 255;

} // namespace

CBFuncED::CBFuncED() { Reserve(kInitialWidth); }

void CBFuncED::Reserve(long width)
{
    if (width <= m_lCapacity)
        return;
    const auto n = static_cast<std::size_t>(width);
    Qor::Ip::IpVector<int32_t> errors(n + kLeftSpare + kRightSpare, 0);
    Qor::Ip::IpVector<int32_t> values(n + kRightSpare, 0);
    // The columns keep their errors; the old right spares are not columns.
    if (m_lCapacity > 0)
        std::copy(m_lErrors.begin(), m_lErrors.begin() + m_lCapacity + kLeftSpare, errors.begin());
    m_lErrors.swap(errors);
    m_lValues.swap(values);
    m_lCapacity = width;
}

int CBFuncED::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    if (info->lLineCount == 0) {
        Reserve(std::max(src->lWidth, dst->lWidth));
        std::fill(m_lErrors.begin(), m_lErrors.end(), 0);
        std::fill(m_lValues.begin(), m_lValues.end(), 0);
    } else {
        // A page that goes on wider than its rows: the new columns carry no
        // error yet.
        Reserve(src->lWidth);
    }
    return CBFunc::Start(dst, src, info);
}

int CBFuncED::Line(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagBINFUNCINFO* info)
{
    Reserve(src->lWidth);
    return CBFunc::Line(dst, src, info);
}

void CBFuncED::Line()
{
    const long width = m_lWidth;
    const long slice = m_lSlice;
    int32_t* e = m_lErrors.data() + kLeftSpare; // e[-2] .. e[width + 1]
    int32_t* v = m_lValues.data();              // v[0] .. v[width + 1]
    const unsigned char* src = m_pSrc;
    unsigned char* dst = m_pDst;

    for (long x = 0; x < width; ++x)
        v[x] = src[x] + e[x];
    // The spare entries only catch what falls off the line's ends.
    v[width] = v[width + 1] = 0;
    e[-2] = e[-1] = e[width] = e[width + 1] = 0;
    std::memset(dst, 0, static_cast<std::size_t>(m_lDstSync));

    unsigned bits = 0;
    for (long x = 0; x < width; ++x) {
        int32_t t = v[x];
        if (t > slice) {
            t -= kWhiteValue;
        } else {
            bits |= 0x80u >> (x & 7);
        }
        if ((x & 7) == 7 || x == width - 1) {
            dst[x >> 3] = static_cast<unsigned char>(bits);
            bits = 0;
        }
        const int32_t q = t / 4;
        if (q == 0)
            continue;
        v[x + 1] += q;
        e[x] = q;
        const int32_t h = q / 2;
        if (h != 0) {
            v[x + 2] += h;
            e[x - 2] += h;
            e[x - 1] += h;
            e[x + 1] += h;
        }
    }
    NextLine();
}
