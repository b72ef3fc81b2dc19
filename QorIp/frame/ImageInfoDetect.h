// CImageInfoDetect: the small binary image of frame detection (one pixel
// per block of the page, 1 = dark) with the clean-up filters and the
// rectangle search.  The search alternates between rows and columns in a
// loop, counting its steps in the depth counter.
#pragma once

#include <array>
#include <cstdint>

#include "QorIp/core/ImageInfo.h"

namespace Qor {
namespace Ip {

// A run of rows (or columns): first index and length.
struct BlockLen {
    long start = 0;
    long len = 0;
};
// Entries 0 to 2: the three longest runs so far, longest first; entry 3:
// the run being measured.
using BlockList = std::array<BlockLen, 4>;
constexpr std::size_t kBlockWork = 3;

// Moves the working entry up while the entry above it is strictly shorter,
// then clears it.
void SortBlockLen(BlockList& list);
// With L the longest run: the third run longer than 3L/4 joins all three
// into entry 0 (smallest start to largest end); else the second longer than
// 3L/4 joins the first two.
void MargeBlockList(BlockList& list);

} // namespace Ip
} // namespace Qor

class CImageInfoDetect : public CImageInfo {
public:
    // Window patterns: a window of n + 1 pixels.
    static constexpr int kFillGaps = 0;
    static constexpr int kRemoveSpecks = 1;
    // A row (column) takes part in a run with more dark pixels than this.
    static constexpr long kRunMinDark = 5;

    // Own zero-filled 1-bit image (lpImage null when memory ran out).
    CImageInfoDetect(long width, long height);

    // Gap filling then speck removal for windows of 3 and then 4 pixels.
    void Filter();
    // One pass along every row (column) with a window of n + 1 pixels and
    // flag kFillGaps or kRemoveSpecks; the number of rows (columns) changed.
    long HFilter(int n, int flag);
    long VFilter(int n, int flag);

    // Runs of rows with enough dark pixels between rect's left and right
    // (columns between top and bottom); rect is left, top, width, height.
    Qor::Ip::BlockList GetHBlockList(const Qor::tagRECT& rect) const;
    Qor::Ip::BlockList GetVBlockList(const Qor::tagRECT& rect) const;
    // One step of the search: narrows rect's rows (columns) to the longest
    // merged run.  False when the step changed nothing (from the second step
    // on), so that the search ends.
    bool DetectH(Qor::tagRECT& rect);
    bool DetectV(Qor::tagRECT& rect);
    // The frame in small-image pixels (left, top, width, height); width or
    // height 0 when there is none.
    Qor::tagRECT GetRect();

    long Depth() const { return m_lDepth; }

private:
    // One search step on the runs of list: start and len (of rows or
    // columns) become the longest merged run.
    bool Narrow(Qor::Ip::BlockList list, int32_t& start, int32_t& len);
    // Fills gaps (or removes specks) in the line of count pixels read and
    // written through pixel(i); true when it changed a pixel.
    template <class Pixel> static bool FilterLine(long count, int n, int flag, Pixel pixel);

    long m_lDepth = 0;
};
