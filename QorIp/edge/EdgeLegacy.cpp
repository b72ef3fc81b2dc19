// The legacy form of edge emphasis and its process-wide state.
#include "QorIp/edge/EdgeLegacy.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

namespace {

constexpr long kTypeDiagonal = 1;
constexpr long kTypeCopy = 2;
constexpr long kTypeSharpen128 = 3;
constexpr long kTypeQuarterHalf = 4;
constexpr long kTypeHalfFull = 5;
constexpr long kColorPlanes = 3;
constexpr unsigned long kOrderFirstPlaneOnly = 2;
constexpr long kLinesPerPlane = 3; // above, centre, below
constexpr long kTableHalf = 1024;
constexpr long kTableSize = 2 * kTableHalf;

int g_level[kTableSize];
unsigned char g_clamp[kTableSize];

long Abs(long d) { return d < 0 ? -d : d; }

long LegacyLevel(long type, long d)
{
    const long a = Abs(d);
    switch (type) {
    case kTypeDiagonal: return d / 16;
    case kTypeSharpen128: return a <= 128 ? 0 : (a < 256 ? d / 16 : d / 8);
    case kTypeQuarterHalf: return a <= 128 ? 0 : (a < 256 ? d / 4 : d / 2);
    default: return a <= 64 ? 0 : (a <= 192 ? d / 2 : d);
    }
}

// A value through the clamp table; values past its range take its ends
// (a sharpened sample can reach 255 + 1020).
unsigned char Clamp(long v) { return g_clamp[std::max(-kTableHalf, std::min(v, kTableHalf - 1)) + kTableHalf]; }

// Where an image's lines are, once checked.
struct View {
    unsigned char* first; // plane 0 of the first line
    long stride;          // bytes from line to line
    long sync;            // bytes from plane to plane
    unsigned char* Plane(long y, long p) const { return first + y * stride + p * sync; }
};

// The run between the start and the end call.
struct Run {
    IpBytes block;
    long width = 0;
    long planes = 0;
    long spp = 0;
    long sync = 0;
    bool firstPlaneOnly = false;
    long type = 0;
    unsigned char* above[kColorPlanes] = {};
    unsigned char* centre[kColorPlanes] = {};
    unsigned char* below[kColorPlanes] = {};
    bool running = false;
};
Run g_run;

// The view of rec for `lines` lines of width pixels, or a refusal.
View Checked(const tagQORIMAGEINFO* rec, long width, long lines)
{
    if (rec == nullptr || rec->lpImage == nullptr || rec->lBps != 8 || (rec->lSpp != 1 && rec->lSpp != kColorPlanes))
        IpRaise(IP_ERROR_BADPARAM);
    if (rec->ulSize != 0 && rec->ulSize < kQorImageInfoSize)
        IpRaise(IP_ERROR_BADPARAM);
    if (width < 1 || width > kIpMaxDimension || lines < 0 || rec->lHeight < lines || rec->lHeight > kIpMaxDimension ||
        rec->lSync < 1 || rec->lSync > kIpMaxDimension || rec->lXpos < 0 || rec->lYpos < 0 ||
        rec->lYpos > kIpMaxDimension || rec->lXpos > rec->lSync - width)
        IpRaise(IP_ERROR_BADPARAM);
    const long planes = rec->lSpp == 1 ? 1 : kColorPlanes;
    // A colour image is read as planes whatever its order, but its buffer
    // is only as long as the layout rule says for that order (tImageSize is
    // the caller's word, not a length): a colour image in another order
    // than planar has no room for the planes and is refused.
    const unsigned long stride = static_cast<unsigned long>(rec->lSync * planes);
    if (static_cast<unsigned long>(rec->lYpos + lines) * stride > IpSizeRule(*rec))
        IpRaise(IP_ERROR_BADPARAM);
    return View{rec->lpImage + rec->lYpos * static_cast<long>(stride) + rec->lXpos, static_cast<long>(stride),
                rec->lSync};
}

// A later band must continue the run's page.
void CheckLaterBand(const tagQORIMAGEINFO& src)
{
    if (!g_run.running || src.lWidth != g_run.width || src.lSpp != g_run.spp || src.lSync != g_run.sync)
        IpRaise(IP_ERROR_BADPARAM);
}

void CheckPair(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src)
{
    if (dst.lSpp != src.lSpp || dst.lSync != src.lSync || dst.lWidth < src.lWidth)
        IpRaise(IP_ERROR_BADPARAM);
}

void FilterLine(unsigned char* out, const unsigned char* a, const unsigned char* c, const unsigned char* b, long w,
                long type)
{
    if (type == kTypeCopy || w < 3) {
        std::memcpy(out, c, static_cast<std::size_t>(w));
        return;
    }
    out[0] = c[0];
    out[w - 1] = c[w - 1];
    const int* level0 = g_level + kTableHalf;
    for (long x = 1; x < w - 1; ++x) {
        const long d = type == kTypeDiagonal ? a[x - 1] + a[x + 1] + b[x - 1] + b[x + 1] - 4 * c[x]
                                             : 4 * c[x] - a[x] - b[x] - c[x - 1] - c[x + 1];
        out[x] = Clamp(c[x] + level0[d]);
    }
}

long FilteredPlanes() { return g_run.firstPlaneOnly ? 1 : g_run.planes; }

// Writes plane line `from` (one per filtered plane) to dst's line y; with
// the first plane only, that line goes to every plane.
template <class F> void WriteLine(const View& dst, long y, F&& from)
{
    for (long p = 0; p < FilteredPlanes(); ++p)
        from(dst.Plane(y, p), p);
    if (g_run.firstPlaneOnly)
        for (long p = 1; p < g_run.planes; ++p)
            std::memcpy(dst.Plane(y, p), dst.Plane(y, 0), static_cast<std::size_t>(g_run.width));
}

// Takes source line y as the new line below and writes the centre line,
// filtered, to dst's line out.
void Step(const View& dst, long out, const View& src, long y)
{
    for (long p = 0; p < FilteredPlanes(); ++p) {
        std::swap(g_run.above[p], g_run.centre[p]);
        std::swap(g_run.centre[p], g_run.below[p]);
        std::memcpy(g_run.below[p], src.Plane(y, p), static_cast<std::size_t>(g_run.width));
    }
    WriteLine(dst, out, [&](unsigned char* line, long p) {
        FilterLine(line, g_run.above[p], g_run.centre[p], g_run.below[p], g_run.width, g_run.type);
    });
}

void Begin(const tagQORIMAGEINFO& src, long type)
{
    const long planes = src.lSpp == 1 ? 1 : kColorPlanes;
    IpBytes block(
        IpAllocBytes(static_cast<std::size_t>(kColorPlanes * kLinesPerPlane) * static_cast<std::size_t>(src.lWidth)));
    if (!block)
        IpRaise(IP_ERROR_NOMEMORY);
    MakeIntToByteTable(type);
    g_run = Run();
    g_run.block = std::move(block);
    g_run.width = src.lWidth;
    g_run.planes = planes;
    g_run.spp = src.lSpp;
    g_run.sync = src.lSync;
    g_run.firstPlaneOnly = planes == kColorPlanes && (src.ulRGBOrder & kOrderFirstPlaneOnly) != 0;
    g_run.type = type;
    for (long p = 0; p < kColorPlanes; ++p) {
        unsigned char* base = g_run.block.get() + p * kLinesPerPlane * src.lWidth;
        g_run.above[p] = base;
        g_run.centre[p] = base + src.lWidth;
        g_run.below[p] = base + 2 * src.lWidth;
    }
    g_run.running = true;
}

// The start's work over checked views: line 0 unchanged, lines 1 .. h - 2
// filtered, the last two lines held.
void StartLines(const View& dst, const View& src, long h)
{
    for (long p = 0; p < FilteredPlanes(); ++p) {
        std::memcpy(g_run.centre[p], src.Plane(0, p), static_cast<std::size_t>(g_run.width));
        std::memcpy(g_run.below[p], src.Plane(1, p), static_cast<std::size_t>(g_run.width));
    }
    WriteLine(dst, 0, [](unsigned char* line, long p) {
        std::memcpy(line, g_run.centre[p], static_cast<std::size_t>(g_run.width));
    });
    for (long y = 1; y + 1 < h; ++y)
        Step(dst, y, src, y + 1);
}

// The end's work: the band's lines, then the held last line unchanged.
void EndLines(const View& dst, const View* src, long n)
{
    for (long y = 0; y < n; ++y)
        Step(dst, y, *src, y);
    WriteLine(dst, n, [](unsigned char* line, long p) {
        std::memcpy(line, g_run.below[p], static_cast<std::size_t>(g_run.width));
    });
    g_run = Run();
}

long CheckedType(const tagEDGEINFO& info)
{
    const long type = static_cast<long>(info.ulFunction);
    if (type < kTypeDiagonal || type > kTypeHalfFull)
        IpRaise(IP_ERROR_BADPARAM);
    return type;
}

} // namespace

void EdgeLegacyStart(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, tagEDGEINFO& info)
{
    const long type = CheckedType(info);
    const long h = src.lHeight;
    if (h < 2)
        IpRaise(IP_ERROR_BADPARAM);
    const View s = Checked(&src, src.lWidth, h);
    const View d = Checked(&dst, src.lWidth, h - 1);
    CheckPair(dst, src);
    Begin(src, type);
    StartLines(d, s, h);
    dst.lHeight = h - 1;
    info.lLinesDone = h - 1;
}

void EdgeLegacyCont(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, tagEDGEINFO& info)
{
    CheckLaterBand(src);
    const long n = src.lHeight;
    const View s = Checked(&src, g_run.width, n);
    const View d = Checked(&dst, g_run.width, n);
    CheckPair(dst, src);
    const long done = IpCountAfter(info.lLinesDone, n);
    for (long y = 0; y < n; ++y)
        Step(d, y, s, y);
    dst.lHeight = n;
    info.lLinesDone = done;
}

void EdgeLegacyEnd(tagQORIMAGEINFO& dst, const tagQORIMAGEINFO* src, tagEDGEINFO& info)
{
    const bool band = src != nullptr && src->lHeight != 0;
    if (!g_run.running)
        IpRaise(IP_ERROR_BADPARAM);
    if (band)
        CheckLaterBand(*src);
    const long n = band ? src->lHeight : 0;
    View s{};
    if (band) {
        s = Checked(src, g_run.width, n);
        CheckPair(dst, *src);
    }
    const View d = Checked(&dst, g_run.width, n + 1);
    if (dst.lSpp != g_run.spp || dst.lSync != g_run.sync)
        IpRaise(IP_ERROR_BADPARAM);
    const long done = IpCountAfter(info.lLinesDone, n + 1);
    EndLines(d, band ? &s : nullptr, n);
    dst.lHeight = n + 1;
    info.lLinesDone = done;
}

void EdgeLegacyWhole(const tagQORIMAGEINFO& dst, const tagQORIMAGEINFO& src, const tagEDGEINFO& info)
{
    const long type = CheckedType(info);
    const long h = src.lHeight;
    if (h < 2)
        IpRaise(IP_ERROR_BADPARAM);
    const View s = Checked(&src, src.lWidth, h);
    const View d = Checked(&dst, src.lWidth, h);
    CheckPair(dst, src);
    Begin(src, type);
    StartLines(d, s, h);
    const View last{d.first + (h - 1) * d.stride, d.stride, d.sync};
    EndLines(last, nullptr, 0);
}

int EdgeLegacyLevelForTest(long d) { return g_level[d + kTableHalf]; }

int EdgeLegacyClampForTest(long v) { return g_clamp[v + kTableHalf]; }

} // namespace Ip
} // namespace Qor

QOR_EXPORT void MakeIntToByteTable(long type)
{
    using namespace Qor::Ip;
    for (long v = -kTableHalf; v < kTableHalf; ++v)
        g_clamp[v + kTableHalf] = static_cast<unsigned char>(std::max(0L, std::min(v, 255L)));
    if (type != kTypeDiagonal && type != kTypeSharpen128 && type != kTypeQuarterHalf && type != kTypeHalfFull)
        return;
    for (long d = -kTableHalf; d < kTableHalf; ++d)
        g_level[d + kTableHalf] = static_cast<int>(LegacyLevel(type, d));
}
