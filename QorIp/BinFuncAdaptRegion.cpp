// Adaptive-region binarisation.
#include "QorIp/BinFuncAdaptRegion.h"

#include <algorithm>
#include <cstring>

#include "QorIp/AdaptRegionSteps.h"
#include "QorIp/IpError.h"

using namespace Qor::Ip;

namespace {

// A band without a block is thresholded here: black at or below.
constexpr int kSimpleSlice = 128;
// Fill value laid over the slice grid before the block mid-ranges are written into it.
constexpr unsigned char kFirstSlice = 128;

// Clamps instead of letting the cast wrap: a parameter of 300 becomes 255, where a bare cast would
// give 44.
unsigned char SliceByte(long v)
{
    return static_cast<unsigned char>(std::min(std::max(v, 0L), 255L));
}

// One destination line: black where a is below its slice; the trailing
// bits of a last partial byte are cleared.
void ThresholdLine(const unsigned char* a, const unsigned char* s, unsigned char* dst, long width)
{
    // Eight pixels make one output byte, the leftmost in bit 7. With a width of 10 the second byte
    // has n = 2, so only bits 7 and 6 can be set. The comparison is strict: a pixel equal to its
    // slice stays 0, and a slice of 0 gives no black.
    for (long x = 0; x < width; x += 8) {
        unsigned bits = 0;
        const long n = std::min(8L, width - x);
        for (long k = 0; k < n; ++k)
            bits |= static_cast<unsigned>(a[x + k] < s[x + k]) << (7 - k);
        dst[x / 8] = static_cast<unsigned char>(bits);
    }
}

// Fallback for bands too small to hold a block. A fixed slice replaces the grid, and here the
// comparison includes the slice itself: 128 turns black, 129 does not.
void SimpleBin(unsigned char* dst, long dstStride, const unsigned char* src, long srcStride,
               long width, long height)
{
    for (long y = 0; y < height; ++y) {
        const unsigned char* p = src + y * srcStride;
        unsigned char* d = dst + y * dstStride;
        for (long x = 0; x < width; x += 8) {
            unsigned bits = 0;
            const long n = std::min(8L, width - x);
            for (long k = 0; k < n; ++k)
                bits |= static_cast<unsigned>(p[x + k] <= kSimpleSlice) << (7 - k);
            d[x / 8] = static_cast<unsigned char>(bits);
        }
    }
}

// Mid-range of the 8 x 8 block at p.
unsigned char BlockMidRange(const unsigned char* p, long stride)
{
    // The start values are reversed so that the first pixel replaces both. The halving rounds
    // down: a block from 10 to 201 gives 105.
    unsigned lo = 255, hi = 0;
    for (long y = 0; y < kBlockSide; ++y)
        for (long x = 0; x < kBlockSide; ++x) {
            lo = std::min<unsigned>(lo, p[y * stride + x]);
            hi = std::max<unsigned>(hi, p[y * stride + x]);
        }
    return static_cast<unsigned char>((lo + hi) / 2);
}

// Turns the block codes into final slices and puts source pixels back into the smoothed band a. It
// copies only the kBlockStep square at a block's origin, so neighbouring blocks never write the
// same pixels. Lines of a are width bytes apart, lines of src srcStride bytes.
void MixtureSrc(BlockGrid& g, unsigned char* a, long width, const unsigned char* src,
                long srcStride, const AdaptParams& p)
{
    for (long by = 0; by < g.gh; ++by) {
        for (long bx = 0; bx < g.gw; ++bx) {
            const auto i = static_cast<std::size_t>(by * g.gw + bx);
            const unsigned char code = g.codes[i];
            switch (code) {
            case kCodeFlat:
                g.slices[i] = SliceByte(p.flatSlice);
                break;
            case kCodeModerate:
            case kCodeFlatEdge:
            case kCodeStrongEdge:
                // The edge grid was first filled with mid-ranges of the unsmoothed source, which
                // goes with the source pixels copied back below.
                g.slices[i] = g.edge[i];
                break;
            case kCodeLowTexture:
                g.slices[i] = SliceByte(p.textureSlice);
                // This continues the bx loop, not just the switch, so the copy is skipped and the
                // block keeps its smoothed pixels.
                continue;
            default:
                // Blocks with another code keep both their smoothed pixels and the slice already
                // in the grid.
                continue;
            }
            // Flat and edge blocks keep their own pixels.
            for (long y = 0; y < kBlockStep; ++y)
                std::memcpy(a + (kBlockStep * by + y) * width + kBlockStep * bx,
                            src + (kBlockStep * by + y) * srcStride + kBlockStep * bx,
                            kBlockStep);
        }
    }
}

} // namespace

namespace AdaptRegionBin {

// Returns false when a buffer cannot be allocated or EdgeCorrection fails; in both cases dst has
// not been written yet. The steps share the grid g and must stay in this order.
bool AdaptRegionBin(unsigned char* dst, long dstStride, const unsigned char* src, long srcStride,
                    long width, long height, const AdaptParams& params)
{
    // BlockMidRange reads a full kBlockSide square, so a band smaller than that in either
    // direction has no block to measure.
    if (width < kBlockSide || height < kBlockSide) {
        SimpleBin(dst, dstStride, src, srcStride, width, height);
        return true;
    }
    BlockGrid g;
    g.gw = BlocksAlong(width);
    g.gh = BlocksAlong(height);
    const auto blocks = static_cast<std::size_t>(g.gw * g.gh);
    g.codes.reset(IpAllocBytes(blocks));
    g.edge.reset(IpAllocBytes(blocks));
    g.slices.reset(IpAllocBytes(blocks, false));
    IpBytes a(IpAllocBytes(static_cast<std::size_t>(width * height), false));
    // Room for three slice lines: the block row above, the block row below and the mix of both.
    IpBytes sliceLines(IpAllocBytes(static_cast<std::size_t>(3 * width), false));
    if (!g.codes || !g.edge || !g.slices || !a || !sliceLines)
        return false;

    // Block analysis.
    const BlockInfoFunc measure = ChooseBlockInfo();
    // Measures the source before any smoothing. The offset moves by * kBlockStep lines down and bx
    // * kBlockStep pixels right, and the grids are stored row by row, gw entries to a row.
    for (long by = 0; by < g.gh; ++by) {
        for (long bx = 0; bx < g.gw; ++bx) {
            const BlockInfo b = measure(src + kBlockStep * (by * srcStride + bx), srcStride);
            g.Code(bx, by) = ClassifyBlock(b, params);
            g.edge[static_cast<std::size_t>(by * g.gw + bx)] = static_cast<unsigned char>(b.midRange);
        }
    }
    if (!EdgeCorrection(g))
        return false;

    // The smoothed band and its blocks' mid-ranges.
    for (long y = 0; y < height; ++y)
        std::memcpy(a.get() + y * width, src + y * srcStride, static_cast<std::size_t>(width));
    // Smooths the packed copy, not src, because MixtureSrc later needs the unsmoothed pixels.
    FilterFunc(a.get(), width, height, width);
    std::memset(g.slices.get(), kFirstSlice, blocks);
    for (long by = 0; by < g.gh; ++by)
        for (long bx = 0; bx < g.gw; ++bx)
            g.slices[static_cast<std::size_t>(by * g.gw + bx)] =
                BlockMidRange(a.get() + kBlockStep * (by * width + bx), width);

    // Both steps must come before MixtureSrc, which reads the codes once to settle the slices; a
    // code changed after it would no longer affect the output.
    RemoveIsolateInfo(g);
    StrainEdge(g);
    MixtureSrc(g, a.get(), width, src, srcStride, params);

    // Slices interpolated down the band between block rows.
    unsigned char* up = sliceLines.get();
    unsigned char* down = up + width;
    unsigned char* line = down + width;
    // The first kBlockStep lines have no block row above them, so they use the slices of row 0
    // without interpolation.
    Hokan(g.slices.get(), g.gw, up, width);
    for (long y = 0; y < std::min(kBlockStep, height); ++y)
        ThresholdLine(a.get() + y * width, up, dst + y * dstStride, width);
    for (long top = kBlockStep; top < height; top += kBlockStep) {
        // The last lines of a band lie below every block row: both slice
        // lines stay on the last row.
        const long upper = std::min(top / kBlockStep - 1, g.gh - 1);
        // The band at top = kBlockStep runs from block row 0 to row 1. The lower row of one band
        // is the upper row of the next, so slices continue without a jump. Once both are clamped
        // to the last row, u equals d and the mix below returns that same value.
        const long lower = std::min(top / kBlockStep, g.gh - 1);
        Hokan(g.slices.get() + upper * g.gw, g.gw, up, width);
        Hokan(g.slices.get() + lower * g.gw, g.gw, down, width);
        for (long j = 0; j < kBlockStep && top + j < height; ++j) {
            for (long x = 0; x < width; ++x) {
                const unsigned u = up[x], d = down[x];
                // Quarter steps by repeated rounded averaging. With u = 100 and d = 200, m is 150
                // and the lines j = 0 to 3 get 100, 125, 150 and 175; the 200 itself is reached at
                // j = 0 of the next band.
                const unsigned m = (u + d + 1) >> 1;
                unsigned v = u;
                if (j == 1)
                    v = (u + m + 1) >> 1;
                else if (j == 2)
                    v = m;
                else if (j == 3)
                    v = (d + m + 1) >> 1;
                line[x] = static_cast<unsigned char>(v);
            }
            ThresholdLine(a.get() + (top + j) * width, line, dst + (top + j) * dstStride, width);
        }
    }
    return true;
}

} // namespace AdaptRegionBin

// Converts the band described by the members. It has no return value, so a false result is passed
// on by raising IP_ERROR_ADAPT_REGION.
void CBFuncAdaptRegion::Rect()
{
    const AdaptParams params = MakeAdaptParams(m_lFirstSlice, m_lCarriedSlice);
    if (!AdaptRegionBin::AdaptRegionBin(m_pDst, m_lDstStride, m_pSrc, m_lSrcStride, m_lWidth,
                                        m_lHeight, params))
        IpRaise(IP_ERROR_ADAPT_REGION);
}
