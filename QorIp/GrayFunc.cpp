// The gray converter and its entry point ToGrayRect.
#include "QorIp/GrayFunc.h"

#include <cstring>

#include "QorIp/IpError.h"
#include "QorIp/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

// round(v * num / den), halves up.
constexpr GrayWeightTable MakeWeights(unsigned num, unsigned den)
{
    // Adding den before dividing by 2 * den rounds to nearest in whole numbers: v = 1 with 587 /
    // 1000 gives 2174 / 2000, so 1.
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

// The leftmost pixel is the highest bit, and a set bit means black. Pixel 10 is read from byte 1
// with mask 0x20.
void BinaryToGray(const unsigned char* src, unsigned char* dst, long width)
{
    for (long x = 0; x < width; ++x)
        dst[x] = (src[x >> 3] & (0x80u >> (x & 7))) != 0 ? kBlack : kWhite;
}

void InterleavedToGray(const unsigned char* src, unsigned char* dst, long width)
{
    for (long x = 0; x < width; ++x, src += kColorSamples)
        dst[x] = static_cast<unsigned char>(kGrayWeightR[src[0]] + kGrayWeightG[src[1]] + kGrayWeightB[src[2]]);
}

// The three sample lines of one pixel line follow each other, sync bytes apart, so sync here
// measures one sample line and not the whole pixel line.
void PlanarToGray(const unsigned char* r, long sync, unsigned char* dst, long width)
{
    const unsigned char* g = r + sync;
    const unsigned char* b = g + sync;
    for (long x = 0; x < width; ++x)
        dst[x] = static_cast<unsigned char>(kGrayWeightR[r[x]] + kGrayWeightG[g[x]] + kGrayWeightB[b[x]]);
}

// The destination takes the source's band: 8-bit gray, at least as wide and
// as high.
bool GrayImagesFit(const tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    IpImageNeeds gray;
    gray.bps = kGrayBits;
    gray.spp = 1;
    // The sizes are compared last, after both images have passed their checks.
    return IpCheckImage(src) && IpCheckImage(dst, gray) && dst->lWidth >= src->lWidth && dst->lHeight >= src->lHeight;
}

} // namespace

// Keeps the pointers without copying, so the images and info must outlive the Rect call that
// follows. The two pixel pointers are the position that Line moves on.
int CGFunc::Start(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, tagTOGRAYFUNCINFO* info)
{
    m_pDstInfo = dst;
    m_pSrcInfo = src;
    m_pInfo = info;
    m_pDst = dst->lpImage;
    m_pSrc = src->lpImage;
    return 1;
}

void CGFunc::Rect()
{
    // Adds to the count already in info, so a caller converting several bands gets a running total
    // of source lines.
    m_pInfo->lLineCount += m_pSrcInfo->lHeight;
    for (long y = 0; y < m_pSrcInfo->lHeight; ++y)
        Line();
}

// Converts the line at the current position and then moves both pointers to the next; Rect relies
// on this and passes no line number.
void CGFunc::Line()
{
    const tagQORIMAGEINFO& src = *m_pSrcInfo;
    long width = src.lWidth;
    long srcStep = src.lSync;
    // The product is the bits per pixel: 8 bits with 3 samples give 24.
    switch (src.lBps * src.lSpp) {
    case kBinaryBits: BinaryToGray(m_pSrc, m_pDst, width); break;
    case kGrayBits: std::memcpy(m_pDst, m_pSrc, static_cast<std::size_t>(width)); break;
    case kColorBits:
        if (src.ulRGBOrder == kOrderInterleaved) {
            InterleavedToGray(m_pSrc, m_pDst, width);
        } else if (src.ulRGBOrder == kOrderPlanar) {
            PlanarToGray(m_pSrc, src.lSync, m_pDst, width);
            // One planar pixel line takes three sample lines, so with a sync of 100 the source
            // moves on by 300 bytes.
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
    // Cleared first, so that an error left by an earlier call is not taken for one of this call.
    IpSetLastError(IP_ERROR_NONE);
    if (info == nullptr) {
        IpSetLastError(IP_ERROR_BADPARAM);
        return -1;
    }
    // A structure that is too small ends the call before lLineCount is touched; the result is 0
    // with no error set and nothing converted.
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
