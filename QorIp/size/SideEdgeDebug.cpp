// Black-background side-edge detector: the debug image, the page's lines
// in colour with the found edges, profiles and sides drawn over them.  It
// is built and dropped again; nothing is written anywhere.
#include <algorithm>
#include <cstring>

#include "QorIp/core/IpLayout.h"
#include "QorIp/size/DetectSlantAndSizeSideEdge.h"
#include "QorIp/detect/EdgeProfile.h"

using Qor::tagPOINT;
using Side = CDetectSlantAndSize_SideEdge;

namespace {

constexpr int32_t kNone = -1;
constexpr long kBps = 8;
constexpr long kColorSpp = 3;
// Mark stores the low byte first, so this colour lies in memory as 00 FF FF.
constexpr unsigned long kSideColour = 0xFFFF00;
constexpr unsigned long kRawColour = 0x0000FF;
constexpr unsigned long kMedianColour = 0x00FF00;
constexpr unsigned long kProfileColour = 0xFF0000;

// The colour's first lSpp bytes in memory order at (x, y), both clamped
// into the image.
void Mark(tagQORIMAGEINFO* img, long x, long y, unsigned long colour)
{
    // The clamps below need a width and height of at least 1, or their upper bound would fall
    // under the lower one.
    if (img == nullptr || img->lpImage == nullptr || img->lWidth < 1 || img->lHeight < 1)
        return;
    // A point outside the image lands on its border instead of being dropped; callers that don't
    // want that must test first, as DrawLine does for sloping lines.
    x = std::clamp(x, 0L, img->lWidth - 1);
    y = std::clamp(y, 0L, img->lHeight - 1);
    unsigned char bytes[sizeof colour];
    // Shifting the bytes out one by one keeps their order independent of the machine's.
    for (std::size_t i = 0; i < sizeof colour; ++i)
        bytes[i] = static_cast<unsigned char>(colour >> (8 * i));
    const long spp = std::clamp(img->lSpp, 1L, static_cast<long>(sizeof colour));
    std::memcpy(img->lpImage + y * img->lSync + x * spp, bytes, static_cast<std::size_t>(spp));
}

} // namespace

// Turns an 8-bit page of one or three samples into packed three-sample pixels that can be drawn
// on. dst points into pixels, so that vector must outlive dst and must not be resized meanwhile.
// Returns 0 for a layout it can't read, leaving dst as it was.
long ToColorCopy(const tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, std::vector<unsigned char>& pixels)
{
    if (src == nullptr || dst == nullptr || src->lBps != kBps || src->lpImage == nullptr || src->lWidth < 1 ||
        src->lHeight < 1 || (src->lSpp != 1 && src->lSpp != kColorSpp))
        return 0;
    const long w = src->lWidth, h = src->lHeight;
    const bool lineOrder = src->lSpp == kColorSpp && Qor::Ip::IpIsPlanar(src->ulRGBOrder);
    // In planar order lSync is the length of one plane's row, so it only has to hold w bytes.
    const long need = src->lSpp == 1 ? w : (lineOrder ? w : w * kColorSpp);
    if (src->lSync < need)
        return 0;
    const long step = lineOrder ? src->lSync * kColorSpp : src->lSync;
    pixels.assign(static_cast<std::size_t>(w * h * kColorSpp), 0);
    for (long y = 0; y < h; ++y) {
        const unsigned char* in = src->lpImage + y * step;
        unsigned char* out = pixels.data() + y * w * kColorSpp;
        for (long x = 0; x < w; ++x)
            for (long k = 0; k < kColorSpp; ++k)
                out[x * kColorSpp + k] = src->lSpp == 1 ? in[x]
                                         : lineOrder    ? in[k * src->lSync + x]
                                                        : in[x * kColorSpp + k];
    }
    *dst = *src;
    // The header came over whole from src, so every field that describes the memory layout has to
    // be set anew; size and resolution stay.
    dst->lpImage = pixels.data();
    dst->lSpp = kColorSpp;
    dst->ulRGBOrder = 0;
    dst->lSync = w * kColorSpp;
    dst->tImageSize = static_cast<unsigned long>(w * h * kColorSpp);
    return 1;
}

// Draws a line whose ends may lie far outside the image; returns 1 if at least one point was set.
long DrawLine(tagQORIMAGEINFO* img, tagPOINT p1, tagPOINT p2, unsigned long colour)
{
    if (img == nullptr || img->lpImage == nullptr || img->lWidth < 1 || img->lHeight < 1)
        return 0;
    const long w = img->lWidth, h = img->lHeight;
    const int64_t x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    // Handled apart because the slope along x would divide by zero.
    if (x1 == x2) {
        const int64_t from = std::clamp<int64_t>(std::min(y1, y2), 0, h - 1);
        const int64_t to = std::clamp<int64_t>(std::max(y1, y2), 0, h - 1);
        for (int64_t y = from; y <= to; ++y)
            Mark(img, static_cast<long>(std::clamp<int64_t>(x1, 0, w - 1)), static_cast<long>(y), colour);
        return 1;
    }
    long drawn = 0;
    // Stepping along the longer axis leaves no gaps in the line and keeps the divisor in either
    // branch from being 0.
    const bool alongX = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    if (alongX) {
        // Clamping the range before the loop keeps distant corners from costing millions of steps.
        const int64_t from = std::clamp<int64_t>(std::min(x1, x2), 0, w - 1);
        const int64_t to = std::clamp<int64_t>(std::max(x1, x2), 0, w - 1);
        for (int64_t x = from; x <= to; ++x) {
            // The line from (0, 0) to (10, 5) has at x = 4 the value 4 * 5 / 10 = 2.
            const int64_t y = y1 + (x - x1) * (y2 - y1) / (x2 - x1);
            // Skipped here, because Mark would clamp the point and smear the line along the
            // border.
            if (y < 0 || y >= h)
                continue;
            Mark(img, static_cast<long>(x), static_cast<long>(y), colour);
            drawn = 1;
        }
    } else {
        const int64_t from = std::clamp<int64_t>(std::min(y1, y2), 0, h - 1);
        const int64_t to = std::clamp<int64_t>(std::max(y1, y2), 0, h - 1);
        for (int64_t y = from; y <= to; ++y) {
            const int64_t x = x1 + (y - y1) * (x2 - x1) / (y2 - y1);
            if (x < 0 || x >= w)
                continue;
            Mark(img, static_cast<long>(x), static_cast<long>(y), colour);
            drawn = 1;
        }
    }
    return drawn;
}

// Marks the edges as the line scan stored them; CalcCore smooths only copies, so these are still
// the unsmoothed values.
void Side::DebugProtImage(tagQORIMAGEINFO* img) const
{
    for (long i = 0; i < m_lLines; ++i) {
        const int32_t l = edge(true, i), r = edge(false, i);
        if (l != kNone)
            Mark(img, l, i, kRawColour);
        if (r != kNone)
            Mark(img, r, i, kRawColour);
    }
}

// Runs the median over fresh copies of the side edges, so nothing in the object changes. m_top and
// m_bottom are drawn as they stand, with whatever smoothing CalcSlant has already given them.
void Side::DebugProtImageWithMedian(tagQORIMAGEINFO* img) const
{
    std::vector<int32_t> left = CombineEdge(true), right = CombineEdge(false);
    const int32_t n = static_cast<int32_t>(left.size());
    revise_median_ex(left.data(), n, static_cast<int32_t>(m_mmY));
    revise_median_ex(right.data(), n, static_cast<int32_t>(m_mmY));
    for (int32_t i = 0; i < n; ++i) {
        if (left[static_cast<std::size_t>(i)] != kNone)
            Mark(img, left[static_cast<std::size_t>(i)], i, kMedianColour);
        if (right[static_cast<std::size_t>(i)] != kNone)
            Mark(img, right[static_cast<std::size_t>(i)], i, kMedianColour);
    }
    for (std::size_t c = 0; c < m_top.size(); ++c) {
        if (m_top[c] != kNone)
            Mark(img, static_cast<long>(c), m_top[c], kMedianColour);
        if (m_bottom[c] != kNone)
            Mark(img, static_cast<long>(c), m_bottom[c], kMedianColour);
    }
}

// Marks the same column profiles as DebugProtImageWithMedian; drawn after it, this colour is the
// one that stays on those points.
void Side::DebugProtImageTopBtm(tagQORIMAGEINFO* img) const
{
    for (std::size_t c = 0; c < m_top.size(); ++c) {
        if (m_top[c] != kNone)
            Mark(img, static_cast<long>(c), m_top[c], kProfileColour);
        if (m_bottom[c] != kNone)
            Mark(img, static_cast<long>(c), m_bottom[c], kProfileColour);
    }
}

// Joins the lines that Image kept, converts them to colour and draws the results in layers, later
// ones covering earlier ones. Without kept lines it does nothing.
void Side::CalcDebug()
{
    if (!m_debug.m_bOn || m_debug.m_lines.empty())
        return;
    const long len = m_debug.m_lLength;
    const long count = static_cast<long>(m_debug.m_lines.size());
    std::vector<unsigned char> joined(static_cast<std::size_t>(len * count));
    long y = 0;
    // Image keeps only lines of m_lLength bytes, so each copy fills its own slot exactly.
    for (const auto& line : m_debug.m_lines)
        std::copy(line.begin(), line.end(), joined.begin() + y++ * len);
    tagQORIMAGEINFO raw = m_info;
    raw.ulSize = sizeof(tagQORIMAGEINFO);
    raw.lpImage = joined.data();
    raw.lHeight = count;
    // Planar lines were kept with all planes in one piece, while lSync means a single plane: 312
    // bytes become 104.
    raw.lSync = Qor::Ip::IpIsPlanar(m_info.ulRGBOrder) && m_info.lSpp == kColorSpp ? len / kColorSpp : len;
    raw.tImageSize = static_cast<unsigned long>(len * count);
    tagQORIMAGEINFO rgb{};
    std::vector<unsigned char> pixels;
    if (ToColorCopy(&raw, &rgb, pixels) == 0)
        return;
    // The corners run lower left, lower right, upper right, upper left, so these four calls draw
    // the upper, right, lower and left side.
    DrawLine(&rgb, m_points[3], m_points[2], kSideColour);
    DrawLine(&rgb, m_points[1], m_points[2], kSideColour);
    DrawLine(&rgb, m_points[1], m_points[0], kSideColour);
    DrawLine(&rgb, m_points[3], m_points[0], kSideColour);
    DebugProtImage(&rgb);
    DebugProtImageWithMedian(&rgb);
    DebugProtImageTopBtm(&rgb);
}
