// Shadow removal: the C entry point, the working record, the search of the
// three lines, their checks and the painting of the band.
#include "QorIp/frame/RemoveShadow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace RemoveShadowSpace {

namespace {

using Qor::Ip::kIpMaxDimension;

// Defaults of the record's fields (0 or below).
constexpr long kDefaultShadowWidth = 850;    // micrometres
constexpr long kDefaultEdgeDistance = 500;   // micrometres
constexpr long kDefaultThreshold = 15;       // levels per sample
constexpr long kDefaultEdgeTolerance = 2000; // micrometres
// Lengths of the search and the painting, in micrometres.
constexpr long kEdgeMargin = 500;
constexpr long kCompareDistance = 400;
constexpr long kSideZone = 1000;
constexpr long kBackgroundDistance = 2000;
constexpr long kPaintReach = 2000;
constexpr long kSideReach = 5000;
// Ramp, gap, step and tolerance take this resolution when the image has
// none.
constexpr long kFallbackResolution = 300;
constexpr long kMarginWithoutResolution = 5;
// Narrower arrays skip the line corrections.
constexpr long kMinCorrectedWidth = 64;

// A record reaches a field when its size is at least this value. It holds for fields of type long.
constexpr std::size_t FieldEnd(std::size_t offset) { return offset + sizeof(long); }

long Height(const REMOVE_SHADOW_PROCESS_INFO& pi) { return pi.pImage->lHeight; }

long YResolution(const REMOVE_SHADOW_PROCESS_INFO& pi) { return pi.pImage->lYResolution; }

// Taken from the line arrays, not from the image: InitRemoveShadowInfo gives them one entry per
// column, and after UnInitRemoveShadowInfo the width is 0.
long Width(const REMOVE_SHADOW_PROCESS_INFO& pi) { return static_cast<long>(pi.shadowStart.size()); }

// At least 1, as a pixel compared with itself would show no difference on any line.
long CompareDistance(long yResolution) { return std::max(1L, ShadowScaled(kCompareDistance, yResolution)); }

// r / 127 + add, or fallback when the quotient is 0.
long ResolutionTolerance(long yResolution, long add, long fallback)
{
    // With add 4 and fallback 5, 300 dpi gives 2 + 4 = 6 and 100 dpi, whose quotient is 0, gives
    // 5.
    const long q = yResolution / 127;
    return q == 0 ? fallback : std::min(q + add, kIpMaxDimension);
}

// Holds for 8-bit samples lying side by side, which is why AcceptedImage refuses planar colour.
unsigned char* PixelAt(const tagQORIMAGEINFO& im, long x, long y) { return im.lpImage + y * im.lSync + x * im.lSpp; }

// What one search needs, fixed for the whole page.
struct SearchRule {
    bool front;
    long m; // threshold over all samples
    long spp;
    long ramp;
    long distance;
    long gap;
    long step;
};

// Turns the compare line i of a change into a document line, or into kShadowNoEdge when it lies
// more than the gap beyond the shadow end. With gap 6, step 2 and end 40, a front search gives 48
// for i = 46 and no edge for i = 47. The front result may pass the last line; Paint clips it.
int32_t DocumentEntry(const SearchRule& r, long end, long i)
{
    if (r.front)
        return end + r.gap < i ? kShadowNoEdge : static_cast<int32_t>(i + r.step);
    // A line above the first would read as a marker: the edge then lies on
    // the first line.
    return i < end - r.gap ? kShadowNoEdge : static_cast<int32_t>(std::max(0L, i - r.step));
}

// One column at reference line h (pixel p) and compare line i (pixel q).
void SearchColumn(const SearchRule& r, const unsigned char* p, const unsigned char* q, long h, long i, int32_t& start,
                  int32_t& end, int32_t& doc)
{
    // A column goes through three stages, told apart by which of its lines are still undecided:
    // look for the drop in brightness that starts the shadow, then for the end of that drop, then
    // for the change at the document. Writing doc finishes the column. The sum s keeps its sign,
    // so it tells darker from brighter; w is the largest difference of one sample, whatever its
    // sign.
    long s = 0;
    long w = 0;
    long lo = p[0];
    long hi = p[0];
    for (long c = 0; c < r.spp; ++c) {
        const long d = static_cast<long>(p[c]) - q[c];
        s += d;
        w = std::max(w, std::labs(d));
        lo = std::min(lo, static_cast<long>(p[c]));
        hi = std::max(hi, static_cast<long>(p[c]));
    }
    // Positive s means that the line ahead is darker, so a shadow begins at h. If it gets brighter
    // first, the column is marked as having none and is not looked at again.
    if (start == kShadowUndecided) {
        if (s > r.m)
            start = static_cast<int32_t>(h);
        else if (s < -r.m)
            doc = kShadowNone;
        return;
    }
    // Samples far apart mean colour, not the grey of a shadow: 60, 100, 130 counts as coloured
    // since 120 < 130. A gray pixel has lo equal to hi and so cannot pass this test.
    const bool coloured = 2 * lo < hi;
    // Multiplying w by the sample count makes it comparable with m, which is the threshold times
    // that count. A change in one sample is thus enough.
    const bool change = r.spp * w > r.m || coloured;
    if (end == kShadowUndecided) {
        if (s < r.m || r.spp * w < r.m || coloured) {
            // The drop lasted for one line only and is taken as noise; the search for a start
            // begins again on the next line.
            if (std::labs(start - h) < 2) {
                start = kShadowUndecided;
                return;
            }
            end = static_cast<int32_t>(r.front ? std::min(i - 1, start + r.ramp + r.distance - 1)
                                               : std::max(i + 1, start + 1 - r.ramp - r.distance));
            // The same line may show the document already; DocumentEntry measures the gap from the
            // end just set.
            if (change)
                doc = DocumentEntry(r, end, i);
        }
        return;
    }
    if (change)
        doc = DocumentEntry(r, end, i);
}

// Walks all columns together line by line, from the top (front) or from the bottom, with the
// compare line a fixed distance ahead. The result is kShadowOk even when nothing was found;
// columns then keep their markers and the later steps report it.
unsigned long SearchShadowEdge(REMOVE_SHADOW_PROCESS_INFO& pi, bool front)
{
    const tagQORIMAGEINFO& im = *pi.pImage;
    SearchRule rule;
    rule.front = front;
    rule.spp = im.lSpp;
    rule.m = pi.lThreshold * im.lSpp;
    rule.ramp = pi.lRamp;
    rule.distance = CompareDistance(im.lYResolution);
    rule.gap = pi.lGap;
    rule.step = pi.lStep;
    std::fill(pi.shadowStart.begin(), pi.shadowStart.end(), kShadowUndecided);
    std::fill(pi.shadowEnd.begin(), pi.shadowEnd.end(), kShadowUndecided);
    std::fill(pi.documentLine.begin(), pi.documentLine.end(), kShadowUndecided);
    const long width = Width(pi);
    const long lines = im.lHeight - rule.distance;
    // Counts the columns without a document entry, so that the walk can stop as soon as all are
    // settled.
    long undecided = width;
    for (long n = 0; n < lines && undecided > 0; ++n) {
        const long h = front ? n : im.lHeight - 1 - n;
        const long i = front ? h + rule.distance : h - rule.distance;
        const unsigned char* p = PixelAt(im, 0, h);
        const unsigned char* q = PixelAt(im, 0, i);
        for (long x = 0; x < width; ++x, p += rule.spp, q += rule.spp) {
            int32_t& doc = pi.documentLine[static_cast<std::size_t>(x)];
            if (doc != kShadowUndecided)
                continue;
            SearchColumn(rule, p, q, h, i, pi.shadowStart[static_cast<std::size_t>(x)],
                         pi.shadowEnd[static_cast<std::size_t>(x)], doc);
            if (doc != kShadowUndecided)
                --undecided;
        }
    }
    return kShadowOk;
}

// Columns from `from` towards `dir`, at most `count` of them and stopping at
// a column without shadow, take the three lines of column `from`.
void ExtendSide(REMOVE_SHADOW_PROCESS_INFO& pi, long from, long dir, long count, long zone)
{
    // The caller keeps count small enough for x to stay within the arrays. Column from itself is
    // left unchanged.
    const auto at = [](long x) { return static_cast<std::size_t>(x); };
    int32_t start = pi.shadowStart[at(from)];
    // A start too close to the top or bottom is not spread. The marker then passes on through end
    // and doc below, so the columns get no lines at all and Paint skips them.
    if (start < zone || Height(pi) - 1 - start < zone)
        start = kShadowUndecided;
    const int32_t end = start > 0 ? pi.shadowEnd[at(from)] : start;
    const int32_t doc = end > 0 ? pi.documentLine[at(from)] : end;
    for (long t = 1; t <= count; ++t) {
        const long x = from + dir * t;
        if (pi.documentLine[at(x)] == kShadowNone)
            break;
        pi.shadowStart[at(x)] = start;
        pi.shadowEnd[at(x)] = end;
        pi.documentLine[at(x)] = doc;
    }
}

// The document line of column x interpolated between (a, va) and (b, vb),
// never further from the shadow start than the gap and the step.
int32_t Interpolated(const REMOVE_SHADOW_PROCESS_INFO& pi, long x, long a, long long va, long b, long long vb)
{
    // For a = 10, va = 100, b = 20, vb = 150, column 14 gets 100 + 50 * 4 / 10 = 120. b may lie
    // left of a, as on the right side of the page, but must differ from it. A marker in the shadow
    // start gives no limit.
    long long v = va + (vb - va) * (x - a) / (b - a);
    const long long s = pi.shadowStart[static_cast<std::size_t>(x)];
    if (s >= 0) {
        const long long reach = pi.lGap + pi.lStep;
        v = pi.bFront ? std::min(v, s + reach) : std::max(v, s - reach);
    }
    return static_cast<int32_t>(v);
}

// Paints column x of lines `first` towards `last` (inclusive, stepping dir)
// from the line `shift` further against dir, or with the colour.
void PaintRun(const tagQORIMAGEINFO& im, long x, long first, long last, long dir, long shift, bool copy,
              const unsigned char* colour)
{
    const long spp = im.lSpp;
    for (long y = first; dir > 0 ? y <= last : y >= last; y += dir) {
        unsigned char* dst = PixelAt(im, x, y);
        if (copy)
            std::memmove(dst, PixelAt(im, x, y - dir * shift), static_cast<std::size_t>(spp));
        else
            std::memcpy(dst, colour, static_cast<std::size_t>(spp));
    }
}

// The direction comes from front, not from pi.bFront, so it must match the side the lines were
// searched from. Columns without a shadow start or end stay as they are.
void Paint(REMOVE_SHADOW_PROCESS_INFO& pi, unsigned long colour, bool copy, bool front)
{
    const tagQORIMAGEINFO& im = *pi.pImage;
    const long height = im.lHeight;
    const long reach = ShadowScaled(kPaintReach, im.lYResolution);
    const unsigned char samples[3] = {static_cast<unsigned char>(colour & 0xFF),
                                      static_cast<unsigned char>((colour >> 8) & 0xFF),
                                      static_cast<unsigned char>((colour >> 16) & 0xFF)};
    const long dir = front ? 1 : -1;
    // Every painted line and every copy source stays within the image.
    const auto clip = [height](long long y) {
        return static_cast<long>(std::min<long long>(std::max<long long>(y, 0), height - 1));
    };
    for (long x = 0; x < Width(pi); ++x) {
        const long long start = pi.shadowStart[static_cast<std::size_t>(x)];
        const long long end = pi.shadowEnd[static_cast<std::size_t>(x)];
        const long long doc = pi.documentLine[static_cast<std::size_t>(x)];
        if (start < 0 || end < 0)
            continue;
        // Painting starts one reach before the shadow, and the strip to copy is the reach before
        // that. Near the border the strip gets shorter: going down with start 300 and reach 236, s
        // is 64, s0 is clipped to 0 and shift is 64. With s on the border itself shift is 0 and
        // the colour is used.
        const long s = clip(start - dir * reach);
        const long s0 = clip(s - dir * reach);
        const long shift = std::labs(s - s0);
        // The band from s to the line before the end (after it, going up),
        // copied from `shift` lines against the walk; then from the end to
        // the document line, the source continuing in step.
        const bool band = dir * (end - dir - s) >= 0;
        if (band)
            PaintRun(im, x, s, clip(end - dir), dir, shift, copy && shift > 0, samples);
        // Copying here depends on the band: when it exists, the end lies beyond s, so the source
        // lines cannot fall before s0. Otherwise the plain colour is used. Without a document line
        // only the band is painted.
        if (doc >= 0) {
            const long e = clip(end);
            const long d = clip(doc);
            if (dir * (d - e) >= 0)
                PaintRun(im, x, e, d, dir, shift, copy && shift > 0 && band, samples);
        }
    }
}

} // namespace

// Fields beyond the record's size keep the initial values of ShadowRequest, so records of
// different lengths can be read.
ShadowRequest ReadShadowRequest(const tagREMOVE_SHADOW_INFO& info)
{
    const auto covers = [&info](std::size_t end) { return info.ulSize >= end; };
    ShadowRequest r;
    if (covers(FieldEnd(offsetof(tagREMOVE_SHADOW_INFO, lShadowWidth))))
        r.lShadowWidth = info.lShadowWidth;
    if (covers(FieldEnd(offsetof(tagREMOVE_SHADOW_INFO, lEdgeDistance))))
        r.lEdgeDistance = info.lEdgeDistance;
    if (covers(FieldEnd(offsetof(tagREMOVE_SHADOW_INFO, lThreshold))))
        r.lThreshold = info.lThreshold;
    if (covers(FieldEnd(offsetof(tagREMOVE_SHADOW_INFO, bFront))))
        r.bFront = info.bFront != 0;
    if (covers(FieldEnd(offsetof(tagREMOVE_SHADOW_INFO, lEdgeLine))))
        r.lEdgeLine = info.lEdgeLine;
    if (covers(FieldEnd(offsetof(tagREMOVE_SHADOW_INFO, lEdgeTolerance))))
        r.lEdgeTolerance = info.lEdgeTolerance;
    return r;
}

bool CanRemoveShadow(const tagQORIMAGEINFO& image, long edgeLine)
{
    const long margin =
        image.lYResolution == 0 ? kMarginWithoutResolution : ShadowScaled(kEdgeMargin, image.lYResolution);
    return margin <= edgeLine && edgeLine <= image.lHeight - margin;
}

unsigned long InitRemoveShadowInfo(REMOVE_SHADOW_PROCESS_INFO& pi, tagQORIMAGEINFO& image, const ShadowRequest& request)
{
    pi = REMOVE_SHADOW_PROCESS_INFO();
    pi.bFront = request.bFront;
    pi.pImage = &image;
    pi.lEdgeLine = request.lEdgeLine;
    const long yRes = image.lYResolution;
    // The fallback serves the lengths computed here. The image keeps its resolution of 0, which
    // the functions that read it directly still see.
    const long lengthRes = yRes == 0 ? kFallbackResolution : yRes;
    const auto orDefault = [](long v, long d) { return v > 0 ? v : d; };
    pi.lRamp = ShadowScaled(orDefault(request.lShadowWidth, kDefaultShadowWidth), lengthRes);
    pi.lGap = ShadowScaled(orDefault(request.lEdgeDistance, kDefaultEdgeDistance), lengthRes);
    pi.lStep = ShadowScaled(1, lengthRes, kFallbackResolution) + 1;
    // The cap limits the product with the sample count that SearchShadowEdge forms.
    pi.lThreshold = std::min(orDefault(request.lThreshold, kDefaultThreshold), kIpMaxDimension);
    pi.lTolerance = ShadowScaled(orDefault(request.lEdgeTolerance, kDefaultEdgeTolerance), lengthRes);
    const std::size_t width = static_cast<std::size_t>(image.lWidth);
    // One entry per column in each line array; the later steps index them by column without
    // checking.
    pi.shadowStart.assign(width, kShadowUndecided);
    pi.shadowEnd.assign(width, kShadowUndecided);
    pi.documentLine.assign(width, kShadowUndecided);
    pi.medianCopy.assign(width, kShadowUndecided);
    pi.medianWindow.assign(static_cast<std::size_t>(std::min(MedianWindow(yRes), image.lWidth)), kShadowUndecided);
    return kShadowOk;
}

// Swapping with an empty array gives the memory back, which clear() need not do.
void UnInitRemoveShadowInfo(REMOVE_SHADOW_PROCESS_INFO& pi)
{
    ShadowLine().swap(pi.shadowStart);
    ShadowLine().swap(pi.shadowEnd);
    ShadowLine().swap(pi.documentLine);
    ShadowLine().swap(pi.medianCopy);
    ShadowLine().swap(pi.medianWindow);
}

unsigned long GetShadowEdge(REMOVE_SHADOW_PROCESS_INFO& pi)
{
    return pi.bFront ? GetShadowEdgeFront(pi) : GetShadowEdgeBack(pi);
}

unsigned long GetShadowEdgeFront(REMOVE_SHADOW_PROCESS_INFO& pi) { return SearchShadowEdge(pi, true); }

unsigned long GetShadowEdgeBack(REMOVE_SHADOW_PROCESS_INFO& pi) { return SearchShadowEdge(pi, false); }

// The passes share medianCopy and medianWindow as scratch space, so they have to run one after the
// other. Each line is filtered by itself, after which the three entries of a column may no longer
// agree; CorrectDocumentLine settles that.
unsigned long MedianFilter(REMOVE_SHADOW_PROCESS_INFO& pi)
{
    const long width = MedianWindow(YResolution(pi));
    MedeianFilterCore(pi.shadowStart, pi.medianCopy, pi.medianWindow, width);
    MedeianFilterCore(pi.documentLine, pi.medianCopy, pi.medianWindow, width);
    MedeianFilterCore(pi.shadowEnd, pi.medianCopy, pi.medianWindow, width);
    return kShadowOk;
}

// Corrects the shadow start from a reference column c outwards, first with fixed tolerances and
// then with one that depends on the resolution. Narrow images pass through uncorrected, which is
// not an error.
unsigned long CorrectShadowLine(REMOVE_SHADOW_PROCESS_INFO& pi)
{
    const long n = Width(pi);
    if (n < kMinCorrectedWidth)
        return kShadowOk;
    const long yRes = YResolution(pi);
    const long c = pi.bFront ? GetLineTop_Front(pi.shadowStart, Height(pi), yRes)
                             : GetLineTop_Back(pi.shadowStart, Height(pi), yRes);
    if (c < 0)
        return kShadowNotFound;
    constexpr long kFarTolerance = 2;
    constexpr long kNearTolerance = 6;
    // True when c has at least an eighth of the width on both sides. With 800 columns and c = 200
    // the right side is the longer one and gets tolerance 2, the left one 6.
    if (c >= n / 8 && n - 1 - c >= n / 8) {
        // Strictest towards the farther side of the image.
        const bool leftHalf = c < n / 2;
        const ShadowWalk far = leftHalf ? ShadowWalk::Right : ShadowWalk::Left;
        const ShadowWalk near = leftHalf ? ShadowWalk::Left : ShadowWalk::Right;
        DecideLine(pi.shadowStart, c, kFarTolerance, far);
        DecideLine(pi.shadowStart, c, kNearTolerance, near);
    } else {
        DecideLine(pi.shadowStart, c, kFarTolerance);
    }
    DecideLine(pi.shadowStart, c, ResolutionTolerance(yRes, 4, 5));
    return kShadowOk;
}

// Makes the three entries of a column agree: without a start the other two go, and a start with
// neither end nor document line goes as well. Only kShadowUndecided counts as missing here, so a
// column marked kShadowNoEdge keeps its start.
void CorrectDocumentLineFromShadow(REMOVE_SHADOW_PROCESS_INFO& pi)
{
    for (std::size_t x = 0; x < pi.shadowStart.size(); ++x) {
        if (pi.shadowStart[x] == kShadowUndecided) {
            pi.shadowEnd[x] = kShadowUndecided;
            pi.documentLine[x] = kShadowUndecided;
        } else if (pi.shadowEnd[x] == kShadowUndecided && pi.documentLine[x] == kShadowUndecided) {
            pi.shadowStart[x] = kShadowUndecided;
        }
    }
}

// Corrects the shadow end and the document line against the shadow start, so CorrectShadowLine has
// to run before it.
unsigned long CorrectDocumentLine(REMOVE_SHADOW_PROCESS_INFO& pi)
{
    const long n = Width(pi);
    if (n < kMinCorrectedWidth)
        return kShadowOk;
    CorrectDocumentLineFromShadow(pi);
    const long yRes = YResolution(pi);
    const long c = pi.bFront ? GetLineTop_Front(pi.documentLine, Height(pi), yRes)
                             : GetLineTop_Back(pi.documentLine, Height(pi), yRes);
    if (c < 0)
        return kShadowNotFound;
    const long e = CompareDistance(yRes);
    // Both offsets are one more than the furthest the search can set. With ramp 10, gap 6, step 2
    // and distance 5 they are 15 and 23, while the search puts the end at most 14 and the document
    // line at most 22 lines from the start.
    const long endOffset = pi.lRamp + e;
    const long docOffset = pi.lGap + pi.lRamp + pi.lStep + e;
    constexpr long kFarTolerance = 1;
    if (c < n / 8 || n - 1 - c < n / 8) {
        CorrectLine(pi.shadowEnd, pi.shadowStart, c, kFarTolerance, endOffset);
        CorrectLine(pi.documentLine, pi.shadowStart, c, kFarTolerance, docOffset);
        return kShadowOk;
    }
    const long nearTolerance = ResolutionTolerance(yRes, 2, 3);
    const ShadowWalk far = c < n / 2 ? ShadowWalk::Right : ShadowWalk::Left;
    const ShadowWalk near = c < n / 2 ? ShadowWalk::Left : ShadowWalk::Right;
    CorrectLine(pi.shadowEnd, pi.shadowStart, c, kFarTolerance, endOffset, far);
    CorrectLine(pi.shadowEnd, pi.shadowStart, c, nearTolerance, endOffset, near);
    CorrectLine(pi.documentLine, pi.shadowStart, c, kFarTolerance, docOffset, far);
    CorrectLine(pi.documentLine, pi.shadowStart, c, nearTolerance, docOffset, near);
    return kShadowOk;
}

// Fills the document line at both sides of the page, where the shadow end was found but the
// document was not, and then spreads the outermost columns towards the borders.
unsigned long ExtendDocumentLine(REMOVE_SHADOW_PROCESS_INFO& pi)
{
    const long n = Width(pi);
    const auto at = [](long x) { return static_cast<std::size_t>(x); };
    const auto firstValid = [&](const ShadowLine& line) {
        for (long x = 0; x < n; ++x)
            if (line[at(x)] >= 0)
                return x;
        return -1L;
    };
    const auto lastValid = [&](const ShadowLine& line) {
        for (long x = n - 1; x >= 0; --x)
            if (line[at(x)] >= 0)
                return x;
        return -1L;
    };
    const long j = firstValid(pi.documentLine);
    const long k = firstValid(pi.shadowEnd);
    if (j < 0 || k < 0)
        return kShadowNotFound;
    // The line is drawn from the shadow end at k to the document line at j. This has to happen
    // before ExtendSide, which copies the document entry of column k.
    if (j > k) {
        const long long from = pi.shadowEnd[at(k)];
        const long long to = pi.documentLine[at(j)];
        for (long x = k; x < j; ++x)
            pi.documentLine[at(x)] = Interpolated(pi, x, k, from, j, to);
    }
    const long yRes = YResolution(pi);
    // Starts closer to the top or bottom than a whole shadow with its gap and step are not spread
    // sideways.
    const long zone = std::max(ShadowScaled(kSideZone, yRes), pi.lRamp + pi.lGap + pi.lStep);
    // Counts columns, hence the horizontal resolution.
    const long reach = ShadowScaled(kSideReach, pi.pImage->lXResolution);
    if (k > 0)
        ExtendSide(pi, k, -1, std::min(k, reach), zone);

    const long kr = lastValid(pi.shadowEnd);
    const long jr = lastValid(pi.documentLine);
    if (jr < kr) {
        const long long from = pi.shadowEnd[at(kr)];
        const long long to = pi.documentLine[at(jr)];
        for (long x = kr; x > jr; --x)
            pi.documentLine[at(x)] = Interpolated(pi, x, kr, from, jr, to);
    }
    if (kr < n - 1)
        ExtendSide(pi, kr, 1, std::min(n - 1 - kr, reach), zone);
    return kShadowOk;
}

unsigned long CheckShadowLine(const REMOVE_SHADOW_PROCESS_INFO& pi)
{
    // Front: from the topmost shadow start to the lowest document line;
    // back: from the topmost document line to the lowest shadow start.
    const ShadowLine& upper = pi.bFront ? pi.shadowStart : pi.documentLine;
    const ShadowLine& lower = pi.bFront ? pi.documentLine : pi.shadowStart;
    long top = -1;
    long bottom = -1;
    for (int32_t v : upper)
        if (v >= 0 && (top < 0 || v < top))
            top = v;
    for (int32_t v : lower)
        bottom = std::max(bottom, static_cast<long>(v));
    if (top < 0 || bottom < 0)
        return kShadowNotFound;
    if (pi.lEdgeLine < top - pi.lTolerance || pi.lEdgeLine > bottom + pi.lTolerance)
        return kShadowNotFound;
    return kShadowOk;
}

// Averages one pixel per column, taken on the near side of the shadow where it has not begun yet.
// Columns without a start, or whose pixel would fall outside the image, do not count; if none is
// left the colour is white.
unsigned long GetBackGroundColor(const REMOVE_SHADOW_PROCESS_INFO& pi)
{
    const tagQORIMAGEINFO& im = *pi.pImage;
    const long distance = std::max(1L, ShadowScaled(kBackgroundDistance, im.lYResolution));
    const long spp = im.lSpp;
    long long sum[3] = {0, 0, 0};
    long long count = 0;
    for (long x = 0; x < Width(pi); ++x) {
        const long start = pi.shadowStart[static_cast<std::size_t>(x)];
        if (start < 0)
            continue;
        const long y = pi.bFront ? start - distance : start + distance;
        if (y < 0 || y >= im.lHeight)
            continue;
        const unsigned char* p = PixelAt(im, x, y);
        for (long c = 0; c < spp; ++c)
            sum[c] += p[c];
        ++count;
    }
    unsigned long level[3] = {0xFF, 0xFF, 0xFF};
    if (count > 0) {
        // Rounds up: a sum of 501 over 2 columns gives 502 / 2 = 251. A gray image repeats its one
        // level in all three places. The first sample ends up in the low byte, where Paint expects
        // it.
        for (long c = 0; c < 3; ++c)
            level[c] = static_cast<unsigned long>((sum[spp == 3 ? c : 0] + count - 1) / count);
    }
    return level[0] | (level[1] << 8) | (level[2] << 16);
}

void PaintShadow(REMOVE_SHADOW_PROCESS_INFO& pi, unsigned long colour, bool copy)
{
    if (pi.bFront)
        PaintShadow_Front(pi, colour, copy);
    else
        PaintShadow_Back(pi, colour, copy);
}

void PaintShadow_Front(REMOVE_SHADOW_PROCESS_INFO& pi, unsigned long colour, bool copy)
{
    Paint(pi, colour, copy, true);
}

void PaintShadow_Back(REMOVE_SHADOW_PROCESS_INFO& pi, unsigned long colour, bool copy)
{
    Paint(pi, colour, copy, false);
}

} // namespace RemoveShadowSpace

namespace {

using namespace RemoveShadowSpace;

bool AcceptedImage(const tagQORIMAGEINFO* image)
{
    Qor::Ip::IpImageNeeds needs;
    needs.bps = 8;
    if (!Qor::Ip::IpCheckImage(image, needs))
        return false;
    // With a single sample the planar and the interleaved layout are the same, so gray images pass
    // either way.
    if (Qor::Ip::IpIsPlanar(image->ulRGBOrder) && image->lSpp != 1)
        return false;
    return image->lXResolution >= 0 && image->lYResolution >= 0;
}

// Frees the working record on every road out of the call.
struct ProcessInfoScope {
    REMOVE_SHADOW_PROCESS_INFO& pi;
    ~ProcessInfoScope() { UnInitRemoveShadowInfo(pi); }
};

// A wrong record or image is an error, but a page without a usable shadow is not: it returns
// kShadowOk unchanged, so callers cannot tell from the result whether anything was painted.
unsigned long RunRemoveShadow(tagQORIMAGEINFO* image, tagREMOVE_SHADOW_INFO* info)
{
    if (info == nullptr || info->ulSize < kRemoveShadowInfoMinSize)
        return kShadowBadParam;
    if (!AcceptedImage(image))
        return kShadowBadParam;
    // Without the edge line there is nothing to look for.
    if (info->ulSize < FieldEnd(offsetof(tagREMOVE_SHADOW_INFO, lEdgeLine)))
        return kShadowOk;
    const ShadowRequest request = ReadShadowRequest(*info);
    if (!CanRemoveShadow(*image, request.lEdgeLine))
        return kShadowOk;

    REMOVE_SHADOW_PROCESS_INFO pi;
    // Declared after pi, so it is destroyed first and its reference is still valid then.
    ProcessInfoScope scope{pi};
    InitRemoveShadowInfo(pi, *image, request);
    using Step = unsigned long (*)(REMOVE_SHADOW_PROCESS_INFO&);
    // The order matters, since each step works on the lines the earlier ones left. The last step
    // takes a const record, so it needs the wrapper to fit the pointer type.
    static const Step kSteps[] = {GetShadowEdge,      MedianFilter,
                                  CorrectShadowLine,  CorrectDocumentLine,
                                  ExtendDocumentLine, [](REMOVE_SHADOW_PROCESS_INFO& p) { return CheckShadowLine(p); }};
    for (Step step : kSteps) {
        // Nothing found: the page stays as it was.
        if (step(pi) != kShadowOk)
            return kShadowOk;
    }
    // The colour is computed before any pixel is painted. With copying on, it shows only where
    // Paint has no strip to copy from.
    PaintShadow(pi, GetBackGroundColor(pi), true);
    return kShadowOk;
}

} // namespace

QOR_EXPORT unsigned long RemoveShadow(tagQORIMAGEINFO* image, tagREMOVE_SHADOW_INFO* info)
{
    // Only exhausted memory can throw here; the last error stays as it is.
    return Qor::Ip::IpCallGuarded(kShadowNoMemory, false, [&] { return RunRemoveShadow(image, info); });
}
