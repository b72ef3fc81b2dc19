// The band engine of rotation and deskew.
#include "QorIp/geometry/RotateEngine.h"

#include <algorithm>
#include <cstring>

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/geometry/RotatePage.h"

using namespace Qor::Ip;

namespace {

constexpr int kFixedShift = 12;
constexpr int64_t kFixedOne = int64_t(1) << kFixedShift; // 1.0 in 12-bit fixed point
constexpr int64_t kFixedMask = kFixedOne - 1;
constexpr int kBilinearShift = 2 * kFixedShift;
constexpr long kGrayBits = 8;
constexpr long kColorBits = 24;
constexpr long kColorBytes = 3;
constexpr long kByteBits = 8;
constexpr long kByteMask = 0xFF;
constexpr long kKeepMargin = 4;        // rows kept beyond the top edge's descent
constexpr long kVerticalKeepLines = 5; // kept rows when the fitted top edge has no width
constexpr long kMaxKeepLines = 4 * kIpMaxDimension;
// Background measurement: 1 mm around the document, and the reference
// value up to which the measurement looks for darker pixels.
constexpr long kMicronsPerInch = 25400;
constexpr long kMarginMicrons = 1000;
constexpr uint32_t kDarkerUpTo = 128;

// a / b rounded away from zero (b > 0).
int64_t DivAwayFromZero(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a + b - 1) / b); }

bool FitsCoord(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

long BitsOf(const tagQORIMAGEINFO& r) { return r.lBps * r.lSpp; }

unsigned char* LineOf(const tagQORIMAGEINFO& r, long y)
{
    return r.lpImage + static_cast<std::size_t>(y) * static_cast<std::size_t>(IpLineStride(r));
}

uint32_t SampleOf(uint32_t colour, long k) { return (colour >> (kByteBits * k)) & kByteMask; }

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Output columns [first, last).
struct Span {
    long first, last;
};

// The columns x of s with lo <= a + x b < hi: one run, since the value
// moves the same way all along the line.
Span Within(Span s, int64_t a, int64_t b, int64_t lo, int64_t hi)
{
    int64_t first, last;
    if (b == 0) {
        first = lo <= a && a < hi ? s.first : s.last;
        last = s.last;
    } else if (b > 0) {
        first = -FloorDiv(a - lo, b); // ceil((lo - a) / b)
        last = -FloorDiv(a - hi, b);
    } else {
        first = FloorDiv(a - hi, -b) + 1;
        last = FloorDiv(a - lo, -b) + 1;
    }
    first = std::max<int64_t>(first, s.first);
    last = std::min<int64_t>(last, s.last);
    return last > first ? Span{static_cast<long>(first), static_cast<long>(last)} : Span{s.first, s.first};
}

// The kept lines as a line drawer sees them: rows[r - top] holds source row
// r for top <= r < end.
struct LineWindow {
    const unsigned char* const* rows;
    int64_t top, end;
    long srcWidth;
    int64_t cos, sin;
};

// The bilinear mix of the pixels at p00 and right of it (right bytes on)
// and of those at p01 and right of it, by the fractions of (X, Y).
inline void Blend(const unsigned char* p00, const unsigned char* p01, long right, long bpp, int64_t X, int64_t Y,
                  unsigned char* out)
{
    const uint32_t fx = static_cast<uint32_t>(X & kFixedMask);
    const uint32_t fy = static_cast<uint32_t>(Y & kFixedMask);
    const uint32_t w00 = (kFixedOne - fx) * (kFixedOne - fy), w10 = fx * (kFixedOne - fy);
    const uint32_t w01 = (kFixedOne - fx) * fy, w11 = fx * fy;
    for (long k = 0; k < bpp; ++k)
        out[k] = static_cast<unsigned char>(
            (p00[k] * w00 + p00[k + right] * w10 + p01[k] * w01 + p01[k + right] * w11) >> kBilinearShift);
}

// One output pixel at source position (X, Y), which lies inside the window;
// neighbours right of the last column or below the last held line are the
// pixel itself.
template <long kBpp, bool kNearest>
inline void SampleChecked(const LineWindow& w, int64_t X, int64_t Y, unsigned char* out)
{
    const int64_t sx = X >> kFixedShift, sy = Y >> kFixedShift;
    const unsigned char* const* row = w.rows + (sy - w.top);
    const unsigned char* p00 = row[0] + sx * kBpp;
    if (kNearest) {
        for (long k = 0; k < kBpp; ++k)
            out[k] = p00[k];
        return;
    }
    const unsigned char* p01 = sy + 1 < w.end ? row[1] + sx * kBpp : p00;
    Blend(p00, p01, sx + 1 < w.srcWidth ? kBpp : 0, kBpp, X, Y, out);
}

// Columns whose pixel and both neighbours lie inside the source and the
// window: no checks.
template <long kBpp>
inline void BilinearInside(const LineWindow& w, int64_t X, int64_t Y, long first, long last, unsigned char* out)
{
    X += first * w.cos;
    Y += first * w.sin;
    out += first * kBpp;
    for (long x = first; x < last; ++x, X += w.cos, Y += w.sin, out += kBpp) {
        const int64_t sx = X >> kFixedShift, sy = Y >> kFixedShift;
        const unsigned char* const* row = w.rows + (sy - w.top);
        const unsigned char* p00 = row[0] + sx * kBpp;
        Blend(p00, row[1] + sx * kBpp, kBpp, kBpp, X, Y, out);
    }
}

// Pixels [first, last) of a line set to the colour's kBpp bytes.
template <long kBpp> void FillPixels(unsigned char* out, long first, long last, const unsigned char* colour)
{
    if (kBpp == 1) {
        std::memset(out + first, colour[0], static_cast<std::size_t>(last - first));
        return;
    }
    for (long x = first; x < last; ++x)
        std::memcpy(out + x * kBpp, colour, kBpp);
}

// The line drawer with its checks hoisted: the columns that sample the
// window are one run, found once; inside it, the columns with both
// neighbours at hand are drawn without checks, the few at its ends with.
// With a fill colour, the columns outside the run take it.
template <long kBpp, bool kNearest>
void DrawLineFast(const LineWindow& w, int64_t X, int64_t Y, long width, const unsigned char* fill, unsigned char* out)
{
    const int64_t right = int64_t(w.srcWidth) << kFixedShift;
    const int64_t top = w.top << kFixedShift, end = w.end << kFixedShift;
    const Span valid = Within(Within(Span{0, width}, X, w.cos, 0, right), Y, w.sin, top, end);
    Span inside{valid.last, valid.last};
    if (!kNearest) {
        inside = Within(Within(valid, X, w.cos, 0, right - kFixedOne), Y, w.sin, top, end - kFixedOne);
        if (inside.first == inside.last)
            inside = Span{valid.last, valid.last};
    }
    for (long x = valid.first; x < inside.first; ++x)
        SampleChecked<kBpp, kNearest>(w, X + x * w.cos, Y + x * w.sin, out + x * kBpp);
    if (!kNearest)
        BilinearInside<kBpp>(w, X, Y, inside.first, inside.last, out);
    for (long x = inside.last; x < valid.last; ++x)
        SampleChecked<kBpp, kNearest>(w, X + x * w.cos, Y + x * w.sin, out + x * kBpp);
    if (fill != nullptr) {
        FillPixels<kBpp>(out, 0, valid.first, fill);
        FillPixels<kBpp>(out, valid.last, width, fill);
    }
}

} // namespace

bool RotateSizesFit(const tagROTATEINFO& info)
{
    return info.lSrcWidth > 0 && info.lDstWidth > 0 && info.lDstHeight > 0 && info.lSrcWidth <= kIpMaxDimension &&
           info.lDstWidth <= kIpMaxDimension && info.lDstHeight <= kIpMaxDimension;
}

long CRotateImage::Initialize(tagROTATEINFO& info)
{
    if (info.ulSize != kRotateInfoSize || info.lBitsPerPixel < kGrayBits)
        return ROTATE_ERROR_BADPARAM;
    const Qor::tagPOINT lt = info.leftTop, lb = info.leftBottom;
    const Qor::tagPOINT rt = info.rightTop, rb = info.rightBottom;
    if (rt.x < lt.x || rb.x < lb.x || lb.y < lt.y || rb.y < rt.y)
        return ROTATE_ERROR_BADPARAM;
    const long left = std::min(lt.x, lb.x), top = std::min(lt.y, rt.y);
    const long right = std::max(rt.x, rb.x), bottom = std::max(lb.y, rb.y);
    if (left >= right || top >= bottom)
        return ROTATE_ERROR_BADPARAM;
    if (!RotateSizesFit(info))
        return ROTATE_ERROR_BADPARAM;

    m_lBytesPerPixel = info.lBitsPerPixel == kColorBits ? kColorBytes : 1;
    m_lSrcWidth = info.lSrcWidth;
    m_lSrcBytes = m_lSrcWidth * m_lBytesPerPixel;
    m_lDstWidth = info.lDstWidth;
    m_lDstHeight = info.lDstHeight;
    m_bFinished = left >= m_lSrcWidth || right < 0 || bottom < 0;

    const int64_t vx = int64_t(rt.x) - lt.x, vy = int64_t(rt.y) - lt.y;
    const int64_t length = Qor::Ip::IntegerLength(vx, vy);
    if (length == 0)
        return ROTATE_ERROR_BADPARAM;
    m_cos = vx * kFixedOne / length;
    m_sin = vy * kFixedOne / length;
    if (m_sin != 0 && m_cos == 0)
        return ROTATE_ERROR_DEGENERATE;
    m_bNoRotation = m_sin == 0;

    // Fit the corners to the output width.
    const int64_t rise = DivAwayFromZero(int64_t(m_lDstWidth) * m_sin, kFixedOne);
    const int64_t run = DivAwayFromZero(int64_t(m_lDstWidth) * m_cos, kFixedOne);
    Qor::tagPOINT fit[4] = {lt, lb, rt, rb}; // left top, left bottom, right top, right bottom
    m_bAlignRight = info.bAlignRight != 0;
    for (int i = 0; i < 2; ++i) {
        const Qor::tagPOINT& from = m_bAlignRight ? fit[i + 2] : fit[i];
        const int64_t sign = m_bAlignRight ? -1 : 1;
        const int64_t x = from.x + sign * run, y = from.y + sign * rise;
        if (!FitsCoord(x) || !FitsCoord(y))
            return ROTATE_ERROR_BADPARAM;
        Qor::tagPOINT& to = m_bAlignRight ? fit[i] : fit[i + 2];
        to = Qor::tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    }
    m_leftTop = fit[0];
    m_leftBottom = fit[1];
    m_rightTop = fit[2];
    m_rightBottom = fit[3];
    m_lLeft = std::min(m_leftTop.x, m_leftBottom.x);
    m_lTop = std::min(m_leftTop.y, m_rightTop.y);
    m_lRight = std::max(m_rightTop.x, m_rightBottom.x);
    m_lBottom = std::max(m_leftBottom.y, m_rightBottom.y);

    // Kept lines: the top edge's descent over the wider of its run and the
    // source, and never fewer than one output line's rows need.
    int64_t keep = kVerticalKeepLines;
    if (run != 0) {
        const int64_t span = std::max<int64_t>(run, m_lSrcWidth);
        keep = DivAwayFromZero(std::abs(span * rise), std::abs(run)) + kKeepMargin;
    }
    const int64_t needed = (int64_t(m_lDstWidth - 1) * std::abs(m_sin)) / kFixedOne + kKeepMargin;
    keep = std::max(keep, needed);
    if (keep > kMaxKeepLines)
        return ROTATE_ERROR_BADPARAM;
    m_lKeepLines = static_cast<long>(keep);
    if (!m_bNoRotation && !m_bFinished) {
        m_lines.assign(2 * static_cast<std::size_t>(m_lKeepLines), nullptr);
        m_copies.resize(static_cast<std::size_t>(m_lKeepLines));
    }
    info.lKeepLines = m_lKeepLines;

    m_bFillBackground = info.lBackgroundMode != ROTATE_BACKGROUND_NONE;
    m_bMeasureBackground = info.lBackgroundMode == ROTATE_BACKGROUND_MEASURE;
    m_crBackground = static_cast<uint32_t>(info.crBackground);
    m_bNearest = info.bInterpolate == 0;
    m_bFastLines = IsSSE2FeatureAvailable();
    return ROTATE_OK;
}

long CRotateImage::Rotate(const tagQORIMAGEINFO* src, const tagQORIMAGEINFO* dst, tagROTATEINFO& info)
{
    if (src == nullptr || dst == nullptr || !IpCheckImage(src) || !IpCheckImage(dst))
        return ROTATE_ERROR_BADPARAM;
    const long bits = BitsOf(*src);
    if ((bits != kGrayBits && bits != kColorBits) || BitsOf(*dst) != bits || bits != m_lBytesPerPixel * kByteBits ||
        src->lWidth != m_lSrcWidth || dst->lWidth < m_lDstWidth)
        return ROTATE_ERROR_BADPARAM;
    if (m_bMeasureBackground && !m_bStarted) {
        if (info.bPage == 0)
            return ROTATE_ERROR_BADPARAM;
        DetectBackGround(*src);
    }
    m_bStarted = true;
    // The fast drawer fills each line's columns outside the source itself;
    // the lines this call does not draw are filled after it.
    const bool fillOnDraw = FillsOnDraw() && !m_bFinished;
    if (m_bFillBackground && !fillOnDraw)
        FillBand(*dst, 0);
    if (m_bFinished) {
        info.lDstLines = 0;
        info.lSrcLines = src->lHeight;
        return ROTATE_OK;
    }
    long dstLines = 0;
    long used = m_bNoRotation ? CutOut(*src, *dst, dstLines) : Turn(*src, *dst, dstLines);
    if (!m_bNoRotation && !m_bFinished && info.bPage != 0) {
        // The page has ended: the rest comes from the kept lines.
        while (m_lDstDone < m_lDstHeight && dstLines < dst->lHeight) {
            DrawLine(m_lDstDone, LineOf(*dst, dstLines));
            ++m_lDstDone;
            ++dstLines;
        }
    } else if (m_bNoRotation && info.bPage != 0) {
        // Output lines below the page keep the fill.
        while (m_lDstDone < m_lDstHeight && dstLines < dst->lHeight) {
            ++m_lDstDone;
            ++dstLines;
        }
    }
    if (fillOnDraw)
        FillBand(*dst, dstLines);
    if (m_lDstDone >= m_lDstHeight)
        Finish();
    else if (!m_bNoRotation)
        KeepOwnCopies();
    info.lDstLines = dstLines;
    info.lSrcLines = used;
    return ROTATE_OK;
}

void CRotateImage::Finish()
{
    m_bFinished = true;
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_copies.clear();
    m_copies.shrink_to_fit();
}

void CRotateImage::FillColour(unsigned char* colour) const
{
    for (long k = 0; k < kColorBytes; ++k)
        colour[k] = static_cast<unsigned char>(SampleOf(m_crBackground, k));
}

bool CRotateImage::FillsOnDraw() const { return m_bFillBackground && m_bFastLines && !m_bNoRotation; }

void CRotateImage::FillBand(const tagQORIMAGEINFO& dst, long from) const
{
    if (from >= dst.lHeight)
        return;
    unsigned char colour[kColorBytes];
    FillColour(colour);
    const std::size_t bytes = static_cast<std::size_t>(m_lDstWidth * m_lBytesPerPixel);
    const unsigned char* first = LineOf(dst, from);
    for (long y = from; y < dst.lHeight; ++y) {
        unsigned char* out = LineOf(dst, y);
        if (m_lBytesPerPixel == 1) {
            std::memset(out, colour[0], bytes);
        } else if (y > from) {
            std::memcpy(out, first, bytes); // the band's first line, already filled
        } else {
            for (long x = 0; x < m_lDstWidth; ++x, out += kColorBytes)
                std::memcpy(out, colour, kColorBytes);
        }
    }
}

long CRotateImage::CutOut(const tagQORIMAGEINFO& src, const tagQORIMAGEINFO& dst, long& dstLines)
{
    const long capacity = dst.lHeight;
    // Output lines above the source keep the fill.
    while (m_lDstDone < m_lDstHeight && dstLines < capacity && m_lTop + m_lDstDone < 0) {
        ++m_lDstDone;
        ++dstLines;
    }
    const long x0 = std::max(0L, -m_lLeft);
    const long x1 = std::min(m_lDstWidth, m_lSrcWidth - m_lLeft);
    long used = 0;
    for (long i = 0; i < src.lHeight && m_lDstDone < m_lDstHeight; ++i) {
        const int64_t want = int64_t(m_lTop) + m_lDstDone;
        if (m_lReceived < want) { // above the document
            ++m_lReceived;
            ++used;
            continue;
        }
        if (m_lReceived > want || dstLines >= capacity)
            break; // no room: the caller hands this line again
        if (x1 > x0)
            std::memcpy(LineOf(dst, dstLines) + x0 * m_lBytesPerPixel,
                        LineOf(src, i) + (m_lLeft + x0) * m_lBytesPerPixel,
                        static_cast<std::size_t>((x1 - x0) * m_lBytesPerPixel));
        ++m_lDstDone;
        ++dstLines;
        ++m_lReceived;
        ++used;
    }
    return used;
}

int64_t CRotateImage::FirstRow(long y) const
{
    const int64_t y0 = int64_t(m_leftTop.y) * kFixedOne + int64_t(y) * m_cos;
    const int64_t y1 = y0 + int64_t(m_lDstWidth - 1) * m_sin;
    return std::min(y0, y1) >> kFixedShift;
}

int64_t CRotateImage::LastRow(long y) const
{
    const int64_t y0 = int64_t(m_leftTop.y) * kFixedOne + int64_t(y) * m_cos;
    const int64_t y1 = y0 + int64_t(m_lDstWidth - 1) * m_sin;
    return (std::max(y0, y1) >> kFixedShift) + 1;
}

void CRotateImage::DropPassedLines()
{
    if (m_lDstDone >= m_lDstHeight)
        return;
    const int64_t top = std::min(FirstRow(m_lDstDone), m_lReceived);
    if (top > m_lWindowTop)
        m_lWindowTop = top;
}

void CRotateImage::StoreLine(int64_t row, const unsigned char* line)
{
    const std::size_t slot = static_cast<std::size_t>(row % m_lKeepLines);
    m_lines[slot] = line;
    m_lines[slot + static_cast<std::size_t>(m_lKeepLines)] = line;
}

void CRotateImage::KeepOwnCopies()
{
    for (int64_t row = m_lWindowTop; row < m_lReceived; ++row) {
        const std::size_t slot = static_cast<std::size_t>(row % m_lKeepLines);
        IpBytes& copy = m_copies[slot];
        if (copy && m_lines[slot] == copy.get())
            continue;
        if (!copy) {
            copy.reset(IpAllocBytes(static_cast<std::size_t>(m_lSrcBytes), false));
            if (!copy)
                IpRaise(IP_ERROR_NOMEMORY);
        }
        std::memcpy(copy.get(), m_lines[slot], static_cast<std::size_t>(m_lSrcBytes));
        StoreLine(row, copy.get());
    }
}

long CRotateImage::Turn(const tagQORIMAGEINFO& src, const tagQORIMAGEINFO& dst, long& dstLines)
{
    const long capacity = dst.lHeight;
    auto drawReady = [&] {
        while (m_lDstDone < m_lDstHeight && dstLines < capacity && LastRow(m_lDstDone) < m_lReceived) {
            DrawLine(m_lDstDone, LineOf(dst, dstLines));
            ++m_lDstDone;
            ++dstLines;
            DropPassedLines();
        }
    };
    drawReady();
    long used = 0;
    for (long i = 0; i < src.lHeight && m_lDstDone < m_lDstHeight; ++i) {
        DropPassedLines();
        // A line that could be drawn waits for room in the destination, and
        // the window never runs full: the caller hands this line again.
        if (LastRow(m_lDstDone) < m_lReceived || m_lReceived - m_lWindowTop >= m_lKeepLines)
            break;
        StoreLine(m_lReceived, LineOf(src, i));
        ++m_lReceived;
        ++used;
        drawReady();
    }
    return used;
}

void CRotateImage::DrawLine(long y, unsigned char* out) const
{
    const int64_t X = int64_t(m_leftTop.x) * kFixedOne - int64_t(y) * m_sin;
    const int64_t Y = int64_t(m_leftTop.y) * kFixedOne + int64_t(y) * m_cos;
    if (!m_bFastLines) {
        DrawLinePlain(X, Y, out);
        return;
    }
    const LineWindow w{m_lines.data() + static_cast<std::size_t>(m_lWindowTop % m_lKeepLines),
                       m_lWindowTop,
                       m_lReceived,
                       m_lSrcWidth,
                       m_cos,
                       m_sin};
    unsigned char colour[kColorBytes];
    FillColour(colour);
    const unsigned char* fill = FillsOnDraw() ? colour : nullptr;
    if (m_lBytesPerPixel == 1)
        m_bNearest ? DrawLineFast<1, true>(w, X, Y, m_lDstWidth, fill, out)
                   : DrawLineFast<1, false>(w, X, Y, m_lDstWidth, fill, out);
    else
        m_bNearest ? DrawLineFast<kColorBytes, true>(w, X, Y, m_lDstWidth, fill, out)
                   : DrawLineFast<kColorBytes, false>(w, X, Y, m_lDstWidth, fill, out);
}

// The reference form: every pixel checked and sampled on its own.
void CRotateImage::DrawLinePlain(int64_t X, int64_t Y, unsigned char* out) const
{
    const long bpp = m_lBytesPerPixel;
    const int64_t top = m_lWindowTop, end = m_lReceived;
    const std::size_t base = static_cast<std::size_t>(top % m_lKeepLines);
    for (long x = 0; x < m_lDstWidth; ++x, X += m_cos, Y += m_sin, out += bpp) {
        const int64_t sx = X >> kFixedShift, sy = Y >> kFixedShift;
        if (sx < 0 || sx >= m_lSrcWidth || sy < top || sy >= end)
            continue; // outside the source or the kept lines: the fill stays
        const std::size_t slot = base + static_cast<std::size_t>(sy - top);
        const unsigned char* p00 = m_lines[slot] + sx * bpp;
        if (m_bNearest) {
            for (long k = 0; k < bpp; ++k)
                out[k] = p00[k];
            continue;
        }
        // Neighbours right of the last column or below the last held line
        // are the pixel itself.
        const unsigned char* p01 = sy + 1 < end ? m_lines[slot + 1] + sx * bpp : p00;
        Blend(p00, p01, sx + 1 < m_lSrcWidth ? bpp : 0, bpp, X, Y, out);
    }
}

// With R the reference colour: a pixel of the strips around the document
// (enlarged by 1 mm) counts when it is darker than R (R's first sample at
// most 128) or brighter (above 128), in every sample; the fill becomes the
// counted pixels' mean.  No resolution: nothing measured.
long CRotateImage::DetectBackGround(const tagQORIMAGEINFO& src)
{
    if (src.lXResolution <= 0 || src.lYResolution <= 0)
        return ROTATE_OK;
    const long mx = src.lXResolution * kMarginMicrons / kMicronsPerInch;
    const long my = src.lYResolution * kMarginMicrons / kMicronsPerInch;
    const long W = src.lWidth, H = src.lHeight, bpp = m_lBytesPerPixel;
    const bool darker = SampleOf(m_crBackground, 0) <= kDarkerUpTo;
    uint32_t ref[kColorBytes];
    for (long k = 0; k < kColorBytes; ++k)
        ref[k] = SampleOf(m_crBackground, k);
    uint64_t sums[kColorBytes] = {0, 0, 0};
    uint64_t counted = 0;
    auto strip = [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, W);
        y1 = std::min<int64_t>(y1, H);
        for (int64_t y = y0; y < y1; ++y) {
            const unsigned char* p = LineOf(src, static_cast<long>(y)) + x0 * bpp;
            for (int64_t x = x0; x < x1; ++x, p += bpp) {
                bool counts = true;
                for (long k = 0; k < bpp && counts; ++k)
                    counts = darker ? p[k] < ref[k] : p[k] > ref[k];
                if (!counts)
                    continue;
                for (long k = 0; k < bpp; ++k)
                    sums[k] += p[k];
                ++counted;
            }
        }
    };
    const int64_t top = int64_t(m_lTop) - my, bottom = int64_t(m_lBottom) + my;
    if (top > 0)
        strip(0, W, 0, top);
    strip(0, int64_t(m_lLeft) - mx, top, bottom);
    strip(int64_t(m_lRight) + mx, W, top, bottom);
    if (bottom < H)
        strip(0, W, bottom, H);
    if (counted == 0) {
        m_bFillBackground = false;
        return ROTATE_OK;
    }
    uint32_t colour = 0;
    for (long k = 0; k < bpp; ++k)
        colour |= static_cast<uint32_t>(sums[k] / counted) << (kByteBits * k);
    m_crBackground = colour;
    return ROTATE_OK;
}
