// Outline and contour detection and ReleaseOutline.
#include "QorIp/frame/Outline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "QorIp/frame/FrameDetect.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/IpUnits.h"
#include "QorIp/binary/LineWidth.h"
#include "QorIp/core/RecordCopy.h"

using Qor::tagPOINT;

namespace Qor {
namespace Ip {

namespace {

constexpr long kDefaultMinLength = 2;
constexpr long kDefaultTolerance = 1000;
constexpr long kMedianMicrons = 600;
constexpr long kMedianMinWindow = 3;

// Record fields a detection writes: it needs a record that reaches them.
constexpr std::size_t kOutlineListsEnd = offsetof(tagDETOUTLINEINFO, lThreshold);

using Range = std::pair<long, long>;

} // namespace

// Compacts in place: out never runs ahead of i, so a point is read before its place can be
// overwritten. Both limits are inclusive and are compared with y, not with the index, because
// lines without content have no point in the list.
void PackOutline(Points& points, long first, long last)
{
    long out = 0;
    for (long i = 0; i < points.Count(); ++i)
        if (points[i].y >= first && points[i].y <= last)
            points[out++] = points[i];
    points.Truncate(out);
}

// Replaces the list by the medians of half-overlapping windows. With 25400 micrometres to the
// inch, 300 dpi gives w = (180000 + 12700) / 25400 = 7; a list of 100 points then gives s = 186 /
// 7 = 26, so 27 windows starting at k * 93 / 26, the first at point 0 and the last at point 93,
// which ends exactly on the last point.
void MedianOutline(Points& points, long xres)
{
    // The resolution is a record word: a window beyond a long is beyond
    // every list (and a negative one the least window).
    long scaled = 0;
    // The second test leaves room for the half inch added in the rounding below, which would
    // otherwise overflow.
    const bool fits = CheckedMul(xres, kMedianMicrons, scaled) && scaled <= LONG_MAX - kIpMicronsPerInch / 2;
    const long w = fits ? std::max(kMedianMinWindow, (scaled + kIpMicronsPerInch / 2) / kIpMicronsPerInch)
                        : (xres < 0 ? kMedianMinWindow : LONG_MAX);
    const long count = points.Count();
    if (count < w)
        return;
    // A result of 2 or more needs at least 2 * w points: with w = 7, 13 points give 12 / 7 = 1 and
    // stay as they are, 14 points give 2.
    const long s = 2 * (count - w) / w;
    if (s <= 1)
        return;
    Points kept;
    // Sorting happens in this copy. The windows overlap, so sorting the list itself would spoil
    // the line order for the windows that follow.
    IpVector<tagPOINT> window(static_cast<std::size_t>(w));
    for (long k = 0; k <= s; ++k) {
        const long start = k * (count - w) / s;
        std::copy(points.Data() + start, points.Data() + start + w, window.begin());
        std::sort(window.begin(), window.end(),
                  [](const tagPOINT& a, const tagPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        // The median by x is a real point of the outline, taken with its own y, not an average.
        const tagPOINT mid = window[static_cast<std::size_t>(w / 2)];
        // Neighbouring windows share points and may pick the same one, or one further up. Dropping
        // these keeps y strictly increasing from point to point.
        if (kept.Count() == 0 || mid.y > kept[kept.Count() - 1].y)
            kept.Push(mid);
    }
    points.Swap(kept);
}

namespace {

// Twice the area of the triangle (a, b, p): positive when p lies left of
// the way from a to b with y growing downwards.
int64_t Cross(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p)
{
    // The differences are taken in 64 bits, as those of two 32-bit words may not fit 32. For a =
    // (10,0), b = (10,10) and p = (5,5) the result is 0 * 5 - 10 * (-5) = 50, so p lies on the
    // left.
    return (static_cast<int64_t>(b.x) - a.x) * (static_cast<int64_t>(p.y) - a.y) -
           (static_cast<int64_t>(b.y) - a.y) * (static_cast<int64_t>(p.x) - a.x);
}

// Keeps the points flagged in keep, in order.
void KeepFlagged(Points& points, const IpVector<char>& keep)
{
    long out = 0;
    for (long i = 0; i < points.Count(); ++i)
        if (keep[static_cast<std::size_t>(i)] != 0)
            points[out++] = points[i];
    points.Truncate(out);
}

// Splits each range (from, to) of a list of n points, taken forwards and
// round the end, at the point between them whose measure(from, to, k) is
// largest and above limit: that point is kept and both parts are split in
// turn, until no part has such a point.
template <class T, class Measure>
void SplitAtFurthest(long n, IpVector<Range> stack, T limit, IpVector<char>& keep, Measure measure)
{
    // Ends because a split makes two shorter ranges that share the chosen point only as an end, so
    // no point is chosen twice. Neighbouring ends leave the inner loop empty. A range with from
    // equal to to would walk the whole ring, so callers must not pass one.
    while (!stack.empty()) {
        const auto [from, to] = stack.back();
        stack.pop_back();
        long best = -1;
        // Starting at the limit with a strict comparison means that a point exactly at the limit
        // is dropped, and that the first of equal points wins.
        T bestValue = limit;
        for (long k = (from + 1) % n; k != to; k = (k + 1) % n) {
            const T v = measure(from, to, k);
            if (v > bestValue) {
                bestValue = v;
                best = k;
            }
        }
        if (best < 0)
            continue;
        keep[static_cast<std::size_t>(best)] = 1;
        stack.emplace_back(from, best);
        stack.emplace_back(best, to);
    }
}

} // namespace

// The two ends are flagged beforehand, since the splitting flags inner points only. With the limit
// 0, points on a chord or on its inner side go. For the left outline (10,0), (5,5), (10,10) the
// middle point measures 50 and stays; at (12,5) it would measure -20 and be dropped.
void TraceOutline(Points& points, bool leftSide)
{
    const long n = points.Count();
    if (n <= 2)
        return;
    IpVector<char> keep(static_cast<std::size_t>(n), 0);
    keep.front() = 1;
    keep.back() = 1;
    IpVector<Range> whole;
    whole.emplace_back(0, n - 1);
    SplitAtFurthest(n, std::move(whole), int64_t{0}, keep, [&](long i, long j, long k) {
        const int64_t c = Cross(points[i], points[j], points[k]);
        return leftSide ? c : -c;
    });
    KeepFlagged(points, keep);
}

namespace {

// Distances on the page in one unit along both axes.
class Metric {
public:
    // Scales both axes to pixels of the finer one: at 600 by 300 dpi m_sx is 1 and m_sy is 2, so
    // one line down counts as much as two columns across. When either resolution is missing, both
    // scales stay 1.
    Metric(long xres, long yres)
    {
        if (xres > 0 && yres > 0) {
            const double m = static_cast<double>(std::max(xres, yres));
            m_sx = m / static_cast<double>(xres);
            m_sy = m / static_cast<double>(yres);
            m_max = m;
        }
    }
    double Dist(const tagPOINT& a, const tagPOINT& b) const
    {
        return std::hypot((b.x - static_cast<double>(a.x)) * m_sx, (b.y - static_cast<double>(a.y)) * m_sy);
    }
    // Distance of p from the line through a and b (from a when they meet).
    double FromChord(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p) const
    {
        const double dx = (b.x - static_cast<double>(a.x)) * m_sx;
        const double dy = (b.y - static_cast<double>(a.y)) * m_sy;
        const double px = (p.x - static_cast<double>(a.x)) * m_sx;
        const double py = (p.y - static_cast<double>(a.y)) * m_sy;
        const double len = std::hypot(dx, dy);
        // Two ring points can coincide, as where a content line is one pixel wide and its left and
        // right ends are the same. The division below would then be by zero.
        if (len == 0)
            return std::hypot(px, py);
        return std::fabs(dx * py - dy * px) / len;
    }
    double Pixels(long microns) const { return static_cast<double>(microns) * m_max / kIpMicronsPerInch; }

private:
    double m_sx = 1;
    double m_sy = 1;
    double m_max = 1;
};

// Index of the point furthest from p (the first of equals).
long Furthest(const Points& points, const tagPOINT& p, const Metric& metric)
{
    // bestDist starts below 0 so that a distance of 0 counts too. The result is a valid index only
    // for a list that is not empty, which TraceContour checks first.
    long best = 0;
    double bestDist = -1;
    for (long k = 0; k < points.Count(); ++k) {
        const double d = metric.Dist(p, points[k]);
        if (d > bestDist) {
            bestDist = d;
            best = k;
        }
    }
    return best;
}

} // namespace

// The ring runs down the left outline and back up the right one, so that neighbours in it are
// neighbours along the border. It is then split like an open outline, but on two arcs and by
// distance on either side of the chord.
void TraceContour(Points& left, Points& right, long xres, long yres, long tolerance)
{
    Points ring;
    // The extra place is for the closing point pushed at the end.
    ring.Reserve(left.Count() + right.Count() + 1);
    for (long i = 0; i < left.Count(); ++i)
        ring.Push(left[i]);
    for (long i = right.Count() - 1; i >= 0; --i)
        ring.Push(right[i]);
    right.Clear();
    const long n = ring.Count();
    if (n == 0) {
        left.Clear();
        return;
    }
    const Metric metric(xres, yres);
    const double limit = metric.Pixels(tolerance != 0 ? tolerance : kDefaultTolerance);
    // Two sweeps instead of comparing all pairs: a is the furthest from the first point, b the
    // furthest from a. Some other pair may lie a little further apart; the splitting needs just
    // two fixed ends.
    const long a = Furthest(ring, ring[0], metric);
    const long b = Furthest(ring, ring[a], metric);
    IpVector<char> keep(static_cast<std::size_t>(n), 0);
    keep[static_cast<std::size_t>(a)] = 1;
    keep[static_cast<std::size_t>(b)] = 1;
    // The two arcs between a and b.
    IpVector<Range> arcs;
    // a equals b only when all points coincide; then one point is kept and there is nothing to
    // split. The second arc runs past the end of the ring and round to its start.
    if (a != b) {
        arcs.emplace_back(a, b);
        arcs.emplace_back(b, a);
    }
    SplitAtFurthest(n, std::move(arcs), limit, keep,
                    [&](long from, long to, long k) { return metric.FromChord(ring[from], ring[to], ring[k]); });
    KeepFlagged(ring, keep);
    const tagPOINT first = ring[0];
    ring.Push(first);
    left.Swap(ring);
}

namespace {

// A length of 0 asks for the default, a negative one counts as 0.
long MinLength(long microns, long xres)
{
    const long m = microns != 0 ? microns : kDefaultMinLength;
    return IpMicronsToPixels(std::max(0L, m), xres);
}

bool RecordOk(const tagDETOUTLINEINFO* info) { return info != nullptr && info->ulSize >= kOutlineListsEnd; }

// The height has the same limit as the width because DetectBin also passes the column of line
// marks to DetectWidthBin, as if it were one line of lHeight pixels.
bool BinaryOk(const tagQORIMAGEINFO* image)
{
    IpImageNeeds needs;
    needs.bps = 1;
    needs.spp = 1;
    return image != nullptr && image->lBps == 1 && image->lSpp == 1 && IpCheckImage(image, needs) &&
           image->lWidth <= kMaxSpanWidth && image->lHeight <= kMaxSpanWidth && image->lXResolution >= 0 &&
           image->lYResolution >= 0;
}

// Both outlines of a 1-bit page into the caller's record.  -1 with the last
// error 0 when the page has no content.
long DetectBin(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info, bool contour)
{
    if (!RecordOk(info) || !BinaryOk(image))
        IpRaise(IP_ERROR_BADPARAM);
    // The fields are read from a copy taken by the record's own size, as a short record may end
    // before the later ones. A record that already holds an outline is refused: new pointers would
    // overwrite lists that still have to be freed by ReleaseOutline.
    const std::size_t size = info->ulSize;
    tagDETOUTLINEINFO rec = IpRecordCopy(*info, size);
    if (rec.bOutline != 0)
        IpRaise(IP_ERROR_BADPARAM);
    const tagQORIMAGEINFO& page = *image;
    const long m1 = MinLength(rec.lMinLengthX, page.lXResolution);
    const long m2 = MinLength(rec.lMinLengthY, page.lXResolution);
    const long w = page.lWidth;
    const long h = page.lHeight;

    Points left;
    Points right;
    // Content marks of the lines as 0-bits.
    IpVector<unsigned char> marks(static_cast<std::size_t>((h + 7) / 8), 0xFF);
    RunLenFilter::Runs runs;
    for (long y = 0; y < h; ++y) {
        const Span s = DetectWidthBin(page.lpImage + static_cast<std::ptrdiff_t>(y) * page.lSync, w, m1, m2, runs);
        if (s.len == 0)
            continue;
        left.Push(tagPOINT{static_cast<int32_t>(s.start), static_cast<int32_t>(y)});
        right.Push(tagPOINT{static_cast<int32_t>(s.start + s.len - 1), static_cast<int32_t>(y)});
        marks[static_cast<std::size_t>(y / 8)] &= static_cast<unsigned char>(~(0x80u >> (y & 7)));
    }
    const Span lines = DetectWidthBin(marks.data(), h, m1, m2, runs);
    if (lines.len == 0)
        return -1;
    // Content lines outside the surviving span are dropped from both lists. The lists got their
    // points in pairs with equal y, so they stay equally long and testing one is enough.
    PackOutline(left, lines.start, lines.start + lines.len - 1);
    PackOutline(right, lines.start, lines.start + lines.len - 1);
    if (left.Count() == 0)
        return -1;
    // Comes before the tracing, which keeps the outermost points and so would hold on to every
    // stray spike.
    if ((rec.ulOptions & DETOUTLINE_OPTION_MEDIAN) != 0) {
        MedianOutline(left, page.lXResolution);
        MedianOutline(right, page.lXResolution);
    }
    if (contour) {
        TraceContour(left, right, page.lXResolution, page.lYResolution, rec.lTolerance);
    } else {
        TraceOutline(left, true);
        TraceOutline(right, false);
    }
    // The record is written only from here on, after the detection has succeeded. The counts are
    // read before Detach gives the arrays away; from then on they belong to the record until
    // ReleaseOutline.
    info->lLeftCount = left.Count();
    info->lRightCount = right.Count();
    info->pLeftPoints = left.Detach();
    info->pRightPoints = right.Detach();
    info->bOutline = 1;
    return 0;
}

// A gray or colour page binarised with its content as 0-bits, or the
// 1-bit page itself.  Throws IP_ERROR_BADPARAM for other pages.
const tagQORIMAGEINFO* BinaryPage(tagQORIMAGEINFO* image, const tagDETOUTLINEINFO* info,
                                  std::unique_ptr<CImageInfoDetect>& holder)
{
    // A 1-bit page goes back without further checks, because DetectBin makes them. For other pages
    // the record is read through a copy, since RecordOk does not ask for a record that reaches
    // lThreshold.
    if (image == nullptr || !RecordOk(info))
        IpRaise(IP_ERROR_BADPARAM);
    if (image->lBps == 1)
        return image;
    IpImageNeeds needs;
    needs.bps = 8;
    if (!IpCheckImage(image, needs) || (image->lSpp != 1 && image->lSpp != 3))
        IpRaise(IP_ERROR_BADPARAM);
    const tagDETOUTLINEINFO rec = IpRecordCopy(*info, info->ulSize);
    holder = Binalise(*image, BinaliseLevel(*image, rec.lThreshold));
    holder->Reverse();
    // MinLength, MedianOutline and TraceContour take the resolution from the page they are given,
    // which is now the binary one.
    holder->SetResolution(image->lXResolution, image->lYResolution);
    return holder->Info();
}

long DetectAny(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info, bool contour)
{
    IpSetLastError(IP_ERROR_NONE);
    // Must outlive the DetectBin call below: page may point into it, and the copied header still
    // refers to its pixels.
    std::unique_ptr<CImageInfoDetect> holder;
    const tagQORIMAGEINFO* page = nullptr;
    // Binarising runs outside IpCallGuarded so that running out of memory here can be returned as
    // its own code. Callers therefore have to test for a result other than 0, not for -1.
    try {
        page = BinaryPage(image, info, holder);
    } catch (int code) {
        IpSetLastError(code);
        // Memory for the binary page is its own result.
        return code == IP_ERROR_NOMEMORY ? IP_ERROR_NOMEMORY : -1;
    } catch (...) {
        IpSetLastError(IP_ERROR_NOMEMORY);
        return IP_ERROR_NOMEMORY;
    }
    tagQORIMAGEINFO binary = *page;
    return IpCallGuarded<long>(-1, true, [&] { return DetectBin(&binary, info, contour); });
}

} // namespace

long DetectContourBin(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded<long>(-1, true, [&] { return DetectBin(image, info, true); });
}

long _DetectContour(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info) { return DetectAny(image, info, true); }

long GetCustomizedOption() { return -1; }

bool IsInside(const tagQORIMAGEINFO& image, const tagPOINT& p)
{
    return p.x >= 0 && p.y >= 0 && p.x < image.lWidth && p.y < image.lHeight;
}

} // namespace Ip
} // namespace Qor

// Takes 1-bit pages only and does not binarise. The last error is cleared first because -1 also
// stands for a page without content, told from a failure by the error still being 0.
long DetectOutlineBin(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info)
{
    using namespace Qor::Ip;
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded<long>(-1, true, [&] { return DetectBin(image, info, false); });
}

long DetectOutline(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info) { return Qor::Ip::DetectAny(image, info, false); }

// Clears the fields one by one as far as the record's size reaches, so a shorter record is not
// written past its end. The pointers become null so that a second call does not free the lists
// again, and with bOutline at 0 the record can be used for a new detection.
void ReleaseOutline(tagDETOUTLINEINFO* info)
{
    using namespace Qor::Ip;
    if (info == nullptr)
        return;
    const std::size_t size = info->ulSize;
    auto covers = [size](std::size_t offset, std::size_t bytes) { return size >= offset + bytes; };
    if (covers(offsetof(tagDETOUTLINEINFO, pLeftPoints), sizeof(void*))) {
        IpFreeBytes(reinterpret_cast<unsigned char*>(info->pLeftPoints));
        info->pLeftPoints = nullptr;
    }
    if (covers(offsetof(tagDETOUTLINEINFO, pRightPoints), sizeof(void*))) {
        IpFreeBytes(reinterpret_cast<unsigned char*>(info->pRightPoints));
        info->pRightPoints = nullptr;
    }
    if (covers(offsetof(tagDETOUTLINEINFO, bOutline), sizeof(long)))
        info->bOutline = 0;
    if (covers(offsetof(tagDETOUTLINEINFO, lLeftCount), sizeof(long)))
        info->lLeftCount = 0;
    if (covers(offsetof(tagDETOUTLINEINFO, lRightCount), sizeof(long)))
        info->lRightCount = 0;
}
