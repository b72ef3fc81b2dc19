/*
 * Finds the rectangle of the main dark area in a 1-bit image by narrowing rows and columns in
 * turn. GetRect starts from the whole image; each pass counts dark pixels per line inside the
 * current rectangle, collects runs of dark lines, joins the longest ones and shrinks one direction
 * to the result. The next pass counts only inside that smaller rectangle, and the loop ends when a
 * pass changes nothing or a side becomes empty. m_lDepth carries the pass number between these
 * steps. Filter, which closes small gaps and clears specks, is a separate call that GetRect does
 * not make.
 */
#include "QorIp/frame/ImageInfoDetect.h"

#include <algorithm>
#include <utility>

#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

void SortBlockLen(BlockList& list)
{
    // Moves the run in the work slot up past shorter ones, keeping the list longest first. If the
    // last entries are 9, 5, 3 and the work slot holds 6, they become 9, 6, 5; the 3 lands in the
    // work slot and is cleared.
    for (std::size_t i = kBlockWork; i > 0 && list[i - 1].len < list[i].len; --i)
        std::swap(list[i - 1], list[i]);
    list[kBlockWork] = BlockLen();
}

void MargeBlockList(BlockList& list)
{
    // Relies on the descending order: when the third run passes the limit, the second does too.
    // With a longest run of 100, one of 76 is joined and one of 75 is not.
    const long limit = list[0].len * 3 / 4;
    std::size_t joined = 0;
    if (list[2].len > limit)
        joined = 3;
    else if (list[1].len > limit)
        joined = 2;
    if (joined == 0)
        return;
    long first = list[0].start;
    long end = list[0].start + list[0].len;
    for (std::size_t i = 1; i < joined; ++i) {
        first = std::min(first, list[i].start);
        end = std::max(end, list[i].start + list[i].len);
    }
    // The joined block includes the gaps between its runs. Only entry 0 is updated, so the others
    // no longer describe separate blocks.
    list[0] = BlockLen{first, end - first};
}

} // namespace Ip
} // namespace Qor

using Qor::Ip::BlockLen;
using Qor::Ip::BlockList;

CImageInfoDetect::CImageInfoDetect(long width, long height)
    : CImageInfo(width, height, 1L, 1L, Qor::Ip::kOrderInterleaved)
{}

template <class Pixel> bool CImageInfoDetect::FilterLine(long count, int n, int flag, Pixel pixel)
{
    // The window covers n + 1 pixels and only the n - 1 inner ones are changed. For n = 2, 101 is
    // filled to 111 and 010 is cleared to 000. Changes are written at once, so the following
    // windows see them.
    const unsigned ends = 1u | 1u << n;
    const unsigned full = (1u << (n + 1)) - 1;
    bool changed = false;
    for (long x = 0; x + n < count; ++x) {
        unsigned window = 0;
        for (int k = 0; k <= n; ++k)
            window |= (pixel(x + k) != 0 ? 1u : 0u) << k;
        const bool hit =
            flag == kFillGaps ? (window & ends) == ends && window != full : (window & ends) == 0 && window != 0;
        if (!hit)
            continue;
        for (int k = 1; k < n; ++k)
            pixel(x + k) = flag == kFillGaps ? 1 : 0;
        changed = true;
    }
    return changed;
}

namespace {

// Read and write access to one bit of a 1-bit image.
class BitRef {
public:
    BitRef(CImageInfo& img, long x, long y) : m_img(img), m_x(x), m_y(y) {}
    operator long() const { return m_img.PGET2(m_x, m_y); }
    BitRef& operator=(int v)
    {
        m_img.PSET2(m_x, m_y, v != 0);
        return *this;
    }

private:
    CImageInfo& m_img;
    long m_x;
    long m_y;
};

} // namespace

long CImageInfoDetect::HFilter(int n, int flag)
{
    const long w = Info()->lWidth;
    long changed = 0;
    for (long y = 0; y < Info()->lHeight; ++y)
        changed += FilterLine(w, n, flag, [&](long x) { return BitRef(*this, x, y); });
    // Counts changed lines, not pixels; Filter only needs to know whether it is zero.
    return changed;
}

long CImageInfoDetect::VFilter(int n, int flag)
{
    const long h = Info()->lHeight;
    long changed = 0;
    for (long x = 0; x < Info()->lWidth; ++x)
        changed += FilterLine(h, n, flag, [&](long y) { return BitRef(*this, x, y); });
    return changed;
}

void CImageInfoDetect::Filter()
{
    // Each loop ends because filling only adds dark pixels and speck removal only clears them.
    // Gaps are closed first, so broken strokes are joined before small pieces are removed.
    for (int n : {2, 3}) {
        bool changed = true;
        while (changed) {
            changed = HFilter(n, kFillGaps) != 0;
            if (!changed)
                changed = VFilter(n, kFillGaps) != 0;
        }
        do {
            while (HFilter(n, kRemoveSpecks) != 0) {}
        } while (VFilter(n, kRemoveSpecks) != 0);
    }
}

namespace {

// Runs over `lines` lines from `first`, a line counting when more than
// kRunMinDark of its pixels are dark.
template <class Dark> BlockList Runs(long first, long lines, Dark dark)
{
    BlockList list;
    // SortBlockLen empties this slot after each run, and a length of 0 is what marks the start of
    // the next one.
    BlockLen& work = list[Qor::Ip::kBlockWork];
    for (long i = first; i < first + lines; ++i) {
        if (dark(i) > CImageInfoDetect::kRunMinDark) {
            if (work.len == 0)
                work.start = i;
            ++work.len;
        } else {
            Qor::Ip::SortBlockLen(list);
        }
    }
    // Stores a run that reaches the last line, where no light line follows to end it.
    Qor::Ip::SortBlockLen(list);
    return list;
}

} // namespace

BlockList CImageInfoDetect::GetHBlockList(const Qor::tagRECT& rect) const
{
    // The rectangle's right and bottom hold width and height, not edge positions.
    return Runs(rect.top, rect.bottom, [&](long y) {
        long n = 0;
        for (long x = rect.left; x < rect.left + rect.right; ++x)
            n += PGET2(x, y) != 0;
        return n;
    });
}

BlockList CImageInfoDetect::GetVBlockList(const Qor::tagRECT& rect) const
{
    return Runs(rect.left, rect.right, [&](long x) {
        long n = 0;
        for (long y = rect.top; y < rect.top + rect.bottom; ++y)
            n += PGET2(x, y) != 0;
        return n;
    });
}

bool CImageInfoDetect::Narrow(BlockList list, int32_t& start, int32_t& len)
{
    ++m_lDepth;
    Qor::Ip::MargeBlockList(list);
    // The first pass never stops the search, so both directions are looked at. From the second on,
    // an unchanged length means the other direction would see the same pixels again.
    if (m_lDepth >= 2 && list[0].len == len) {
        --m_lDepth;
        return false;
    }
    start = static_cast<int32_t>(list[0].start);
    len = static_cast<int32_t>(list[0].len);
    return true;
}

bool CImageInfoDetect::DetectH(Qor::tagRECT& rect) { return Narrow(GetHBlockList(rect), rect.top, rect.bottom); }

bool CImageInfoDetect::DetectV(Qor::tagRECT& rect) { return Narrow(GetVBlockList(rect), rect.left, rect.right); }

Qor::tagRECT CImageInfoDetect::GetRect()
{
    m_lDepth = 0;
    Qor::tagRECT rect{0, 0, static_cast<int32_t>(Info()->lWidth), static_cast<int32_t>(Info()->lHeight)};
    bool rows = true;
    // An image without dark lines gives a length of 0, which ends the loop here.
    while (rect.right > 0 && rect.bottom > 0 && (rows ? DetectH(rect) : DetectV(rect)))
        rows = !rows;
    return rect;
}
