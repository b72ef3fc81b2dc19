// Paper detection and painting.
#include "QorIp/color/ColorSaturationCore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QorIp/color/ColorSaturationFunc.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"

using namespace COLOR_SATURATION_FUNC;

namespace Qor {
namespace Ip {

namespace {

constexpr long kDefaultLevel = 40;
constexpr long kDefaultEdge = 12;
constexpr long kMaxEdge = 255;
constexpr int kBins = 256;
constexpr int kCoarse = 64;
constexpr int kPeakBins = 32;
constexpr long kNarrowest = 32;
constexpr int kPaperSlack = 8;
// The weights compared with it, 307, 604 and 113, add up to 1024, so white begins at a luminance
// of 161: a grey of 161 gives 164864 and turns white, 160 gives 163840 and turns black.
constexpr long kWhiteAbove = 164863;
constexpr long kChannels = 3;
enum Corner {
    kLeftTop = 0,
    kRightTop = 1,
    kLeftBottom = 2,
    kRightBottom = 3
};

bool ImageFits(const tagQORIMAGEINFO* image)
{
    if (image == nullptr || image->lpImage == nullptr || image->lBps != 8)
        return false;
    // The check runs on a copy set to interleaved order, so the order in the caller's record
    // neither matters nor changes.
    tagQORIMAGEINFO asRead = *image;
    asRead.ulRGBOrder = kOrderInterleaved;
    return IpCheckImage(&asRead);
}

long Samples(const tagQORIMAGEINFO* image) { return image->lSpp == 3 ? kChannels : 1; }

unsigned char Byte(uint32_t v, long k) { return static_cast<unsigned char>(v >> (8 * k)); }

// x on the segment a-b at line y (a.y <= y <= b.y, a.y < b.y).  Corners
// are the caller's words: their differences reach 2^32 and a product of
// two 2^64, so both are taken wider; the x found lies between a.x and b.x.
long Along(const Qor::tagPOINT& a, const Qor::tagPOINT& b, long y)
{
    const int64_t dx = static_cast<int64_t>(b.x) - a.x;
    const int64_t dy = static_cast<int64_t>(b.y) - a.y;
    return static_cast<long>(a.x + Qor::MulDivWide(dx, y - static_cast<int64_t>(a.y), dy));
}

} // namespace

void CColorSaturation::UnInit()
{
    m_ulColor = m_ulLow = m_ulHigh = 0;
    std::memset(m_pt, 0, sizeof m_pt);
    m_Shape_Left.clear();
    m_Shape_Right.clear();
    m_bPoints = false;
    m_lLevel = 0;
    m_lEdgeThreshold = 8;
    m_bDetected = false;
}

long CColorSaturation::Init(const tagCOLOR_SATURATION_INFO* info)
{
    if (info == nullptr)
        return kDetectBadData;
    // This also drops an earlier detection, so PaintBackGround refuses to work until
    // DetectBackGround has succeeded with the new settings.
    UnInit();
    m_pt[kLeftTop] = info->ptLeftTop;
    m_pt[kRightTop] = info->ptRightTop;
    m_pt[kLeftBottom] = info->ptLeftBottom;
    m_pt[kRightBottom] = info->ptRightBottom;
    // The right bottom corner alone decides; when it is (0, 0) the other three are ignored.
    m_bPoints = info->ptRightBottom.x != 0 || info->ptRightBottom.y != 0;
    m_lLevel = info->lLevel == -1 ? kDefaultLevel : info->lLevel;
    // The threshold bounds a difference of samples, 0 to 255 a channel.  Any
    // other value (but -1) is, as the unsigned word it is compared as, above
    // every difference: it is held at the top, where no pixel pair is an
    // edge, and its products stay small.
    const long edge = info->lEdgeThreshold == -1 ? kDefaultEdge : info->lEdgeThreshold;
    m_lEdgeThreshold = edge < 0 || edge > kMaxEdge ? kMaxEdge : edge;
    return kDetectOk;
}

// The higher of the two upper corners becomes the top and the corner diagonally opposite the
// bottom; the other two are the bends of the left and right chains. With upper corners on the same
// line the right one is the top, and the left chain then starts at its bend.
bool CColorSaturation::MakeShape(long height)
{
    const bool firstOnTop = m_pt[kLeftTop].y < m_pt[kRightTop].y;
    const Qor::tagPOINT top = firstOnTop ? m_pt[kLeftTop] : m_pt[kRightTop];
    const Qor::tagPOINT bottom = firstOnTop ? m_pt[kRightBottom] : m_pt[kLeftBottom];
    const Qor::tagPOINT left = firstOnTop ? m_pt[kLeftBottom] : m_pt[kLeftTop];
    const Qor::tagPOINT right = firstOnTop ? m_pt[kRightTop] : m_pt[kRightBottom];
    // Both chains must run down from the top corner to the bottom one.
    for (const Qor::tagPOINT& mid : {left, right})
        if (mid.y < top.y || mid.y > bottom.y)
            return false;
    m_Shape_Left.clear();
    m_Shape_Right.clear();
    const long first = std::max(0L, static_cast<long>(top.y));
    // Lines past the image are never read.
    const long last = std::min(static_cast<long>(bottom.y), height);
    auto chain = [&](const Qor::tagPOINT& mid, long y) {
        // The bottom line is answered apart because a bend at the same height would make the lower
        // segment flat, and Along would divide by zero.
        if (y == bottom.y)
            return static_cast<long>(bottom.x);
        return y < mid.y ? Along(top, mid, y) : Along(mid, bottom, y);
    };
    m_lShapeTop = first;
    for (long y = first; y <= last; ++y) {
        m_Shape_Left.push_back(static_cast<int32_t>(chain(left, y)));
        m_Shape_Right.push_back(static_cast<int32_t>(chain(right, y)));
    }
    return true;
}

// Spans are half open, from first up to but not including end, and clipped to the image width.
// DetectBackGround and PaintBackGround both walk the area through here, so the pixels counted and
// those painted follow the same limits.
template <class Fn> bool CColorSaturation::ForEachAreaLine(const tagQORIMAGEINFO* image, Fn fn) const
{
    if (!m_bPoints) {
        for (long y = 0; y < image->lHeight; ++y)
            fn(y, 0L, image->lWidth);
        return true;
    }
    const long start = std::max(0L, static_cast<long>(std::min(m_pt[kLeftTop].y, m_pt[kRightTop].y)));
    const long end =
        std::min(static_cast<long>(std::max(m_pt[kLeftBottom].y, m_pt[kRightBottom].y)) + 1, image->lHeight);
    auto clampX = [&](long x) { return std::min(std::max(x, 0L), image->lWidth); };
    for (long y = start; y < end; ++y) {
        // A line outside the stored limits gives an index past the lists, also when the difference
        // is negative, and takes the full width.
        const std::size_t k = static_cast<std::size_t>(y - m_lShapeTop);
        const long a = k < m_Shape_Left.size() ? clampX(m_Shape_Left[k]) : 0;
        const long b = k < m_Shape_Right.size() ? clampX(m_Shape_Right[k]) : image->lWidth;
        // Limits that cross mean the chains swap sides, and the walk stops there.
        if (a > b)
            return false;
        fn(y, a, b);
    }
    return true;
}

// Works in two stages: a coarse search over groups of levels finds where the most pixels lie, then
// single levels fix the peak and the range runs outwards from it to the valley on each side.
long CColorSaturation::DetectBrightnessHistgram(const unsigned int* hist, long* peak, long* low, long* high) const
{
    if (hist == nullptr || peak == nullptr || low == nullptr || high == nullptr)
        return kDetectBadData;
    uint64_t n = 0;
    for (int k = 0; k < kBins; ++k)
        n += hist[k];
    // Counts that differ by no more than 1/65536 of the pixels are treated as equal. For 2480 x
    // 3508 pixels that is 132; below 65536 pixels it is 0.
    const int64_t q = static_cast<int64_t>(n >> 16);
    auto h = [&](long i) { return static_cast<int64_t>(hist[i]); };
    uint64_t f[kCoarse] = {};
    for (int k = 0; k < kCoarse; ++k)
        for (int i = 4 * k; i < 4 * k + 4; ++i)
            if (h(i) > q)
                f[k] += hist[i];
    uint64_t t[kPeakBins] = {};
    for (int j = 0; j < kPeakBins; ++j)
        t[j] = f[2 * j];
    // Each odd group of four levels is shared between the even groups beside it in proportion to
    // their counts, so a peak lying between two of them is not lost. With 300 and 100 beside an
    // odd group of 100, they gain 75 and 25. When both are empty each gets half.
    for (int j = 0; j < kPeakBins - 1; ++j) {
        const uint64_t a = f[2 * j];
        const uint64_t b = f[2 * j + 2];
        const uint64_t odd = f[2 * j + 1];
        if (a + b == 0) {
            t[j] += odd >> 1;
            t[j + 1] += odd >> 1;
        } else {
            t[j] += odd * a / (a + b);
            t[j + 1] += odd * b / (a + b);
        }
    }
    // The last odd group has no even group above it, so it goes whole to the last entry.
    t[kPeakBins - 1] += f[kCoarse - 1];
    long top = 0;
    for (int j = 1; j < kPeakBins; ++j)
        if (t[j] > t[top])
            top = j;
    // The search covers the levels that could have fed the winning entry: entry 25 gives levels
    // 196 to 211. A later level replaces the peak only when it is higher by more than q, so near
    // ties keep the darker one.
    const long start = std::max(8 * top - 4, 0L);
    long p = start;
    for (long e = start + 1; e <= std::min(8 * top + 12, static_cast<long>(kBins)) - 1; ++e)
        if (h(e) - h(p) > q)
            p = e;
    // Seven levels on either side of the peak belong to it unconditionally. From there the walk
    // goes on while the counts fall, or rise by no more than q, and ends where another hill
    // begins.
    long i = p < 8 ? 1 : p - 7;
    while (i > 1 && h(i - 1) <= h(i) + q)
        --i;
    long lo = i == 1 ? 0 : std::min(i - 1, 255L);
    long hi;
    long up = p + 8;
    // A peak above 247 has no bin to start the upper walk from, so its range runs to the top.
    if (up > 255) {
        hi = 255;
    } else {
        // The walk never passes the last bin.
        while (up < kBins && h(up) <= h(up - 1) + q)
            ++up;
        hi = up <= 254 ? up : 255;
    }
    long tl = lo;
    long oh = hi;
    // Builds a second, narrower range by dropping whichever end has fewer pixels, the upper one on
    // a tie, until the ends are at most 32 levels apart.
    while (oh - tl > kNarrowest) {
        if (h(tl) >= h(oh))
            --oh;
        else
            ++tl;
    }
    // An end whose count is at most q has reached an empty valley and stays, however wide the
    // range. An end still holding pixels touches other content and is replaced by the narrow one.
    if (h(lo) > q)
        lo = tl;
    if (h(hi) > q)
        hi = oh;
    // Narrowing follows the counts at the ends, not the peak, so it can leave the peak outside;
    // such a channel has no usable paper level.
    if (hi < p || p < lo)
        return kNoPaperPeak;
    *peak = p;
    *low = lo;
    *high = hi;
    return kDetectOk;
}

long CColorSaturation::DetectBackGround(const tagQORIMAGEINFO* image, tagCOLOR_SATURATION_INFO* info)
{
    if (info == nullptr || !ImageFits(image))
        return kDetectBadData;
    // Reset first, so that any early return below leaves nothing for PaintBackGround to use.
    m_bDetected = false;
    if (m_bPoints && !MakeShape(image->lHeight))
        return kDetectBadData;
    const long samples = Samples(image);
    IpVector<unsigned int> hist(static_cast<std::size_t>(kBins * kChannels), 0);
    const bool fits = ForEachAreaLine(image, [&](long y, long a, long b) {
        const unsigned char* line = image->lpImage + y * image->lSync;
        for (long x = a; x < b; ++x)
            for (long k = 0; k < samples; ++k)
                ++hist[static_cast<std::size_t>(k * kBins + line[x * samples + k])];
    });
    if (!fits)
        return kDetectBadData;
    // Collected in locals so that the stored colour and ranges change only once every channel has
    // a peak.
    uint32_t peak = 0, low = 0, high = 0;
    for (long k = 0; k < samples; ++k) {
        long p = 0, lo = 0, hi = 0;
        if (DetectBrightnessHistgram(hist.data() + k * kBins, &p, &lo, &hi) == kNoPaperPeak) {
            // Finding no paper is not an error: the result is 0, but the detected flag stays false
            // and the one-shot command skips painting.
            info->ulBackgroundColor = kNoBackgroundColor;
            return kDetectOk;
        }
        // A grey image's single result is copied to all three bytes, so a peak of 200 is reported
        // as 0xC8C8C8; a colour channel fills only its own byte.
        for (long c = (samples == 1 ? 0 : k); c < (samples == 1 ? kChannels : k + 1); ++c) {
            peak |= static_cast<uint32_t>(p) << (8 * c);
            low |= static_cast<uint32_t>(lo) << (8 * c);
            high |= static_cast<uint32_t>(hi) << (8 * c);
        }
    }
    m_ulColor = peak;
    m_ulLow = low;
    m_ulHigh = high;
    m_bDetected = true;
    info->ulBackgroundColor = peak;
    return kDetectOk;
}

unsigned char* CColorSaturation::GetBackGround(const tagQORIMAGEINFO* image) const
{
    if (image == nullptr || image->lpImage == nullptr)
        return nullptr;
    const long bpl = (image->lWidth + 7) / 8;
    unsigned char* mask = IpAllocBytes(static_cast<std::size_t>(bpl) * static_cast<std::size_t>(image->lHeight));
    if (mask == nullptr)
        return nullptr;
    const long samples = Samples(image);
    unsigned char outside[kChannels][kBins];
    for (long k = 0; k < kChannels; ++k) {
        // The slack widens the range on both sides within 0 to 255: levels 230 to 250 accept 222
        // to 255. One sample outside its range is enough to mark the pixel.
        const int lo = std::max(Byte(m_ulLow, k) - kPaperSlack, 0);
        const int hi = std::min(Byte(m_ulHigh, k) + kPaperSlack, 255);
        for (int v = 0; v < kBins; ++v)
            outside[k][v] = (v < lo || v > hi) ? 1 : 0;
    }
    for (long y = 0; y < image->lHeight; ++y) {
        const unsigned char* line = image->lpImage + y * image->lSync;
        unsigned char* m = mask + y * bpl;
        for (long x = 0; x < image->lWidth; ++x) {
            unsigned bit = 0;
            for (long k = 0; k < samples; ++k)
                bit |= outside[k][line[x * samples + k]];
            if (bit)
                m[x / 8] = static_cast<unsigned char>(m[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return mask;
}

long CColorSaturation::PaintBackGround(tagQORIMAGEINFO* image, const tagCOLOR_SATURATION_INFO* info)
{
    if (info == nullptr || !ImageFits(image) || !m_bDetected)
        return kDetectBadData;
    const long bpl = (image->lWidth + 7) / 8;
    IpBytes mask(GetBackGround(image));
    if (!mask)
        return kDetectNoMask;
    // Specks must go before edges are added, or thin edge marks would be erased with them. A lone
    // pixel outside the paper levels loses its mark here and is painted over, unless it differs
    // enough from a neighbour for the edge step to mark it again.
    if (!EraseIsolatedPoint(mask.get(), bpl, image->lHeight))
        return kDetectBadData;
    const long samples = Samples(image);
    // Edge differences are summed over the samples, so the per-channel threshold is tripled for
    // colour: 12 becomes 36. At 255 it is 765, the largest possible sum, which no pair exceeds.
    const unsigned threshold = static_cast<unsigned>(m_lEdgeThreshold * (samples == kChannels ? 3 : 1));
    if (GetEdgeImage(mask.get(), image, threshold) != kDetectOk)
        return kDetectNoMask;
    uint32_t colour = 0;
    switch (info->ulPaintMode) {
    case COLORSAT_PAINT_DETECTED: colour = m_ulColor; break;
    case COLORSAT_PAINT_BLACK_OR_WHITE:
        colour = 307L * Byte(m_ulColor, 0) + 604L * Byte(m_ulColor, 1) + 113L * Byte(m_ulColor, 2) > kWhiteAbove
                     ? 0xFFFFFFu
                     : 0;
        break;
    case COLORSAT_PAINT_GIVEN: colour = static_cast<uint32_t>(info->ulPaintColor); break;
    default: break;
    }
    // Grey pixels take only the first byte, so a given colour paints them with its low byte.
    const unsigned char paint[kChannels] = {Byte(colour, 0), Byte(colour, 1), Byte(colour, 2)};
    const bool fits = ForEachAreaLine(image, [&](long y, long a, long b) {
        unsigned char* line = image->lpImage + y * image->lSync;
        const unsigned char* m = mask.get() + y * bpl;
        for (long x = a; x < b; ++x)
            if ((m[x / 8] & (0x80 >> (x % 8))) == 0)
                std::memcpy(line + x * samples, paint, static_cast<std::size_t>(samples));
    });
    return fits ? kDetectOk : kDetectBadData;
}

} // namespace Ip
} // namespace Qor
