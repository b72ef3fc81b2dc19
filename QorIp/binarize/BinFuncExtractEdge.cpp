// Edge extraction.
#include "QorIp/binarize/BinFuncExtractEdge.h"

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

namespace {

constexpr long kGrayBps = 8;

bool IsEdge(unsigned char code) { return code == kCodeStrongEdge || code == kCodeTextured; }

} // namespace

namespace ExtractEdge {

bool ExtractEdge(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, const AdaptParams& params)
{
    if (src->lBps != kGrayBps || src->lSpp != 1)
        return false;
    IpDetectEdgeInfo(dst, src, params);
    return true;
}

void IpDetectEdgeInfo(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, const AdaptParams& params)
{
    const long gw = BlocksAlong(src->lWidth);
    const long gh = BlocksAlong(src->lHeight);
    // The block routine is chosen once for the band, ahead of the loops.
    const BlockInfoFunc measure = ChooseBlockInfo();
    const long srcStride = IpLineStride(*src);
    const long dstStride = IpLineStride(*dst);
    for (long by = 0; by < gh; ++by) {
        // Blocks start kBlockStep lines and columns apart but are twice that long, so neighbours
        // overlap by half; marking only the top-left quarter keeps one block's mark off the next
        // one's.
        const unsigned char* row = src->lpImage + kBlockStep * by * srcStride;
        unsigned char* out = dst->lpImage + kBlockStep * by * dstStride;
        for (long bx = 0; bx < gw; ++bx) {
            if (!IsEdge(ClassifyBlock(measure(row + kBlockStep * bx, srcStride), params)))
                continue;
            // A destination byte holds the marks of two blocks, four pixels each: block 5 has
            // pixels 20 to 23, the low nibble of byte 2.
            const unsigned char nibble = bx % 2 == 0 ? 0xF0 : 0x0F;
            for (long y = 0; y < kBlockStep; ++y)
                out[y * dstStride + bx / 2] |= nibble;
        }
    }
}

} // namespace ExtractEdge

void CBFuncExtractEdge::Rect()
{
    tagQORIMAGEINFO src{};
    src.ulSize = kQorImageInfoSize;
    src.lpImage = m_pSrc;
    src.lWidth = m_lWidth;
    src.lHeight = m_lHeight;
    src.lSync = m_lSrcStride;
    src.lBps = kGrayBps;
    src.lSpp = 1;
    src.lXResolution = m_lXResolution;
    src.lYResolution = m_lYResolution;
    // The copy shares size and resolution; only image, stride and depth differ in the destination.
    tagQORIMAGEINFO dst = src;
    dst.lpImage = m_pDst;
    dst.lSync = m_lDstStride;
    dst.lBps = 1;
    const AdaptParams params = MakeAdaptParams(m_lFirstSlice, m_lCarriedSlice);
    // The record built above is 8-bit with one sample, so it passes the check in ExtractEdge
    // whatever the caller's source was.
    if (!ExtractEdge::ExtractEdge(&dst, &src, params))
        Qor::Ip::IpRaise(IP_ERROR_ADAPT_REGION);
}
