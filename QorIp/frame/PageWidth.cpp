// DetectWidth: the content rectangle of a page from the spans of its lines.
#include <algorithm>
#include <cstddef>
#include <memory>

#include "QorIp/frame/FrameDetect.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/binary/LineWidth.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kNoLeft = 0x7FFFFFF;

// The page as a 1-bit image with its content as 0-bits: gray and colour
// pages binarised and inverted, 1-bit pages as they are (into holder).
const tagQORIMAGEINFO& BinaryPage(const tagQORIMAGEINFO& image, const tagDETWAKUINFO& info,
                                  std::unique_ptr<CImageInfoDetect>& holder)
{
    if (image.lBps == 1)
        return image;
    holder = Binalise(image, BinaliseLevel(image, info.ulSize >= kDetWakuInfoSize ? info.lThreshold : 0));
    holder->Reverse();
    return *holder->Info();
}

// Bit y of column is set unless line y is marked.
template <class Marked> void MarkColumn(IpVector<unsigned char>& column, long height, Marked marked)
{
    std::fill(column.begin(), column.end(), 0xFF);
    for (long y = 0; y < height; ++y)
        if (marked(y))
            column[static_cast<std::size_t>(y / 8)] &= static_cast<unsigned char>(~(0x80u >> (y & 7)));
}

// Lines whose left end lies at x or before, as 0-bits.
void MemLSmall2Bin(IpVector<unsigned char>& column, const IpVector<long>& left, long x)
{
    MarkColumn(column, static_cast<long>(left.size()), [&](long y) { return left[static_cast<std::size_t>(y)] <= x; });
}

// Lines whose right end lies at x or after, as 0-bits.
void MemLLarge2Bin(IpVector<unsigned char>& column, const IpVector<long>& right, long x)
{
    MarkColumn(column, static_cast<long>(right.size()),
               [&](long y) { return right[static_cast<std::size_t>(y)] >= x; });
}

Qor::tagRECT* DetectWidthBody(tagQORIMAGEINFO* image, tagDETWAKUINFO* info)
{
    if (image == nullptr || info == nullptr || info->ulSize < kDetWakuInfoMinSize)
        IpRaise(IP_ERROR_BADPARAM);
    const bool depthOk =
        (image->lBps == 1 && image->lSpp == 1) || (image->lBps == 8 && (image->lSpp == 1 || image->lSpp == 3));
    if (!depthOk)
        return nullptr;
    if (!IpCheckImage(image) || image->lWidth > kMaxSpanWidth || image->lHeight > kMaxSpanWidth ||
        image->lXResolution < 0)
        IpRaise(IP_ERROR_BADPARAM);

    std::unique_ptr<CImageInfoDetect> holder;
    const tagQORIMAGEINFO& page = BinaryPage(*image, *info, holder);
    long m1 = 0;
    long m2 = 0;
    MinLengths(*info, image->lXResolution, m1, m2);

    const long w = page.lWidth;
    const long h = page.lHeight;
    IpVector<long> left(static_cast<std::size_t>(h));
    IpVector<long> right(static_cast<std::size_t>(h));
    IpVector<unsigned char> column(static_cast<std::size_t>((h + 7) / 8));
    RunLenFilter::Runs runs;
    for (long y = 0; y < h; ++y) {
        const Span s = DetectWidthBin(page.lpImage + static_cast<std::ptrdiff_t>(y) * page.lSync, w, m1, m2, runs);
        left[static_cast<std::size_t>(y)] = s.len != 0 ? s.start : kNoLeft;
        right[static_cast<std::size_t>(y)] = s.len != 0 ? s.start + s.len - 1 : 0;
    }

    long l = 0;
    for (; l < w; ++l) {
        MemLSmall2Bin(column, left, l);
        if (DetectWidthBin(column.data(), h, m1, m2, runs).len != 0)
            break;
    }
    long r = w - 1;
    for (; r >= 0; --r) {
        MemLLarge2Bin(column, right, r);
        if (DetectWidthBin(column.data(), h, m1, m2, runs).len != 0)
            break;
    }
    Qor::tagRECT rect{0, 0, 0, 0};
    if (l < r && l < w) {
        rect.left = static_cast<int32_t>(l);
        rect.right = static_cast<int32_t>(r - l + 1);
    }
    // The lines that hold content, as 0-bits.
    MarkColumn(column, h, [&](long y) { return left[static_cast<std::size_t>(y)] != kNoLeft; });
    const Span v = DetectWidthBin(column.data(), h, m1, m2, runs);
    rect.top = static_cast<int32_t>(v.start);
    rect.bottom = static_cast<int32_t>(v.len);
    info->rcResult = rect;
    return &info->rcResult;
}

} // namespace

} // namespace Ip
} // namespace Qor

Qor::tagRECT* DetectWidth(tagQORIMAGEINFO* image, tagDETWAKUINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    return Qor::Ip::IpCallGuarded<Qor::tagRECT*>(nullptr, true, [&] { return Qor::Ip::DetectWidthBody(image, info); });
}
