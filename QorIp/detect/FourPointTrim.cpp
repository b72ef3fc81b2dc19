// Trimming of four corner points along a document's own axes, and the small
// helpers the slant-and-size detector shares with its callers.
#include <cstdint>

#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/QorLogger.h"
#include "QorIp/detect/SizeDetectMath.h"

using Qor::tagPOINT;
using Qor::Ip::Clamp32;
using Qor::Ip::Scale;

namespace {

// Moves the four corners of a found page inward by one margin per side, measured along the page's
// own slant, and takes the move back when the corners no longer form a proper quadrilateral. Both
// TrimFourPoint overloads label the points by the slant, shift them and leave the verdict to
// KeepOrRestore; the second works in micrometres so that unequal resolutions do not skew the turn.
// The other functions tell callers whether a trim is needed, turn an image record into an image
// set once its sizes are checked, and log a detection result.
constexpr int64_t kUmPerInch = 25400;

// Margins are the caller's words, up to a long and, turned into
// micrometres, past it; a margin times an axis is taken in 128 bits.
using Wide = __int128;

// The values index the caller's margin array, whose order is therefore top, left, right, bottom.
enum Margin {
    kTop = 0,
    kLeft = 1,
    kRight = 2,
    kBottom = 3
};

// The corners of p by role, as the slant labels them.
struct Corners {
    tagPOINT* tl;
    tagPOINT* tr;
    tagPOINT* bl;
    tagPOINT* br;
};

// The result points into p, so a move through it changes the caller's points. A slant of (30, 4)
// makes p[3] the top left corner, (4, 30) makes it p[0]; equal components take the first case.
Corners CornersOf(tagPOINT* p, tagPOINT slant)
{
    if (slant.x >= slant.y)
        return {&p[3], &p[2], &p[0], &p[1]};
    return {&p[0], &p[3], &p[1], &p[2]};
}

// Moves a corner by the inward offset (a, b) turned onto the axes (c, s).
void MoveAlong(tagPOINT& q, Wide a, Wide b, int64_t c, int64_t s, int64_t w)
{
    // Dividing by w, the length of (c, s), makes the axes unit vectors. With (c, s) = (4, 3), w =
    // 5 and an offset of (10, 10) the corner moves by (40 - 30) / 5 = 2 in x and (30 + 40) / 5 =
    // 14 in y.
    q.x = Clamp32(q.x + (a * c - b * s) / w);
    q.y = Clamp32(q.y + (a * s + b * c) / w);
}

void MoveAll(const Corners& k, const Wide* m, tagPOINT slant, int64_t w)
{
    int64_t c = slant.x, s = slant.y;
    // A slant with x < y runs along the page's other side, so it is turned by a quarter to give
    // the axis that left and right margins follow: (3, 4) becomes (4, -3). The widening comes
    // before the minus because the smallest 32-bit value has no 32-bit negative.
    if (slant.x < slant.y) {
        c = slant.y;
        s = -static_cast<int64_t>(slant.x);
    }
    // Offsets point inward: left and top margins add, right and bottom ones subtract.
    MoveAlong(*k.tl, m[kLeft], m[kTop], c, s, w);
    MoveAlong(*k.tr, -m[kRight], m[kTop], c, s, w);
    MoveAlong(*k.bl, m[kLeft], -m[kBottom], c, s, w);
    MoveAlong(*k.br, -m[kRight], -m[kBottom], c, s, w);
}

// Without a usable direction each corner moves straight along x and y by half the margin; an odd
// margin of 5 gives 2. Halving before the minus keeps even the smallest long negatable.
void MoveHalf(const Corners& k, const long* m)
{
    auto move = [](tagPOINT& q, int64_t dx, int64_t dy) {
        q.x = Clamp32(q.x + dx);
        q.y = Clamp32(q.y + dy);
    };
    move(*k.tl, m[kLeft] / 2, m[kTop] / 2);
    move(*k.tr, -(m[kRight] / 2), m[kTop] / 2);
    move(*k.bl, m[kLeft] / 2, -(m[kBottom] / 2));
    move(*k.br, -(m[kRight] / 2), -(m[kBottom] / 2));
}

bool ProperQuad(const Corners& k)
{
    // y grows downward here. Equal coordinates pass, so a page trimmed to zero width or height is
    // still accepted, but at least one bottom corner must lie below row 0.
    return k.tl->x <= k.tr->x && k.bl->x <= k.br->x && k.tl->y <= k.bl->y && k.tr->y <= k.br->y &&
           (k.bl->y > 0 || k.br->y > 0);
}

// k points into p, so the test sees the moved corners. The restore is all or nothing: one pair out
// of order brings back all four saved points.
void KeepOrRestore(tagPOINT* p, const tagPOINT* saved, const Corners& k)
{
    if (!ProperQuad(k))
        for (int i = 0; i < 4; ++i)
            p[i] = saved[i];
}

int64_t Length(int32_t x, int32_t y) { return Qor::Ip::VectorLength(x, y); }

// Whether the four corners of a rectangle are among the points.
int NeedTrim(int32_t l, int32_t b, int32_t r, int32_t t, tagPOINT slant, const tagPOINT* pt)
{
    // A slanted page needs the trim whatever its points are. For a zero slant each rectangle
    // corner is looked up on its own, so the order of the points does not matter and one point may
    // serve several corners of an empty rectangle.
    if (slant.x != 0 || slant.y != 0)
        return 1;
    const tagPOINT corners[4] = {{l, b}, {r, b}, {l, t}, {r, t}};
    for (const tagPOINT& c : corners) {
        bool found = false;
        for (int i = 0; i < 4 && !found; ++i)
            found = pt[i].x == c.x && pt[i].y == c.y;
        if (!found)
            return 1;
    }
    return 0;
}

} // namespace

void TrimFourPoint(tagPOINT* p, const long* margins, tagPOINT slant)
{
    tagPOINT saved[4] = {p[0], p[1], p[2], p[3]};
    const Corners k = CornersOf(p, slant);
    const int64_t w = Length(slant.x, slant.y);
    // The length is 0 only for the slant (0, 0), so this also guards the division in MoveAlong.
    if (w > 0) {
        const Wide m[4] = {margins[0], margins[1], margins[2], margins[3]};
        MoveAll(k, m, slant, w);
    } else {
        MoveHalf(k, margins);
    }
    KeepOrRestore(p, saved, k);
}

void TrimFourPoint(tagPOINT* p, const long* margins, tagPOINT slant, long xdpi, long ydpi)
{
    if (xdpi == 0 || ydpi == 0)
        return;
    tagPOINT saved[4] = {p[0], p[1], p[2], p[3]};
    const Corners k = CornersOf(p, slant);
    // A slant parallel to an axis needs no turn, so it takes the halved move in pixels and skips
    // the conversion to micrometres.
    if (Length(slant.x, slant.y) == 0 || slant.x == 0 || slant.y == 0) {
        MoveHalf(k, margins);
        KeepOrRestore(p, saved, k);
        return;
    }
    const int64_t a = xdpi, b = ydpi;
    for (int i = 0; i < 4; ++i) {
        p[i].x = Scale(p[i].x, kUmPerInch, a);
        p[i].y = Scale(p[i].y, kUmPerInch, b);
    }
    // Top and bottom margins are lengths in y and use the y resolution, left and right ones the x
    // resolution. At 300 dpi a margin of 30 pixels becomes 30 x 25400 / 300 = 2540.
    const Wide m[4] = {Wide{margins[kTop]} * kUmPerInch / b, Wide{margins[kLeft]} * kUmPerInch / a,
                       Wide{margins[kRight]} * kUmPerInch / a, Wide{margins[kBottom]} * kUmPerInch / b};
    tagPOINT v = slant;
    // The slant is in pixels too and must be brought to equal units before it serves as an axis.
    // At 600 x 300 dpi a slant of (100, 10) becomes (100, 20), as a pixel step in y covers twice
    // the distance of one in x.
    if (a > b)
        v.y = Scale(slant.y, a, b);
    else
        v.x = Scale(slant.x, b, a);
    const int64_t w = Length(v.x, v.y);
    if (w > 0)
        MoveAll(k, m, v, w);
    for (int i = 0; i < 4; ++i) {
        p[i].x = Scale(p[i].x, a, kUmPerInch);
        p[i].y = Scale(p[i].y, b, kUmPerInch);
    }
    // The order check runs on the points after their return to pixels, the same units as the saved
    // ones.
    KeepOrRestore(p, saved, k);
}

int NeedTrimFourPoint(const CDetectSize3::tagDETECTSIZEINFO& info)
{
    return NeedTrim(info.left, info.bottom, info.right, info.top, info.slant, info.pt);
}

int NeedTrimFourPointD(const CDetectSizeWithDuplex2::tagDETECTSIZEINFO& info)
{
    return NeedTrim(info.left, info.bottom, info.right, info.top, info.slant, info.pt);
}

int NeedTrimFourPoint_BlackBack(const Qor::tagRECT& rect, tagPOINT slant, const tagPOINT* points)
{
    return NeedTrim(rect.left, rect.top, rect.right, rect.bottom, slant, points);
}

// A null image counts as success and leaves the set as it was. For three samples of 8 bits bpp is
// 24; in planar order with a sync of 1000 the set gets 3000, the step over all three plane lines
// of one image line.
bool Convert_QORIMAGEINFOtoIMGSET(const tagQORIMAGEINFO* image, CImg::tagIMGSET& set)
{
    if (image == nullptr)
        return true;
    // The record's words may be anything: the layout limits hold before any
    // product, and the set is only written for a record within them.
    const bool lineOrder = image->ulRGBOrder == Qor::Ip::kOrderPlanar;
    long bpp = 0;
    long sync = image->lSync;
    long bytes = 0;
    // The order of the tests matters: sync is multiplied by the height only after its own product
    // with the sample count has succeeded.
    if (image->lWidth < 0 || image->lWidth > Qor::Ip::kIpMaxDimension || image->lHeight < 0 ||
        image->lHeight > Qor::Ip::kIpMaxDimension || image->lSync < 0 || image->lSync > Qor::Ip::kIpMaxSync ||
        image->lBps < 0 || image->lSpp < 0 || !Qor::CheckedMul(image->lSpp, image->lBps, bpp) ||
        (lineOrder && !Qor::CheckedMul(image->lSpp, image->lSync, sync)) ||
        !Qor::CheckedMul(sync, image->lHeight, bytes) || bytes > Qor::Ip::kIpMaxImageBytes)
        return false;
    set.img = image->lpImage;
    set.width = image->lWidth;
    set.height = image->lHeight;
    set.sync = sync;
    set.xdpi = image->lXResolution;
    set.ydpi = image->lYResolution;
    set.bpp = bpp;
    set.pixelorder = lineOrder ? 1 : 0;
    return true;
}

namespace {

// side goes between the name and the axis, so the back side logs leftTop(Back).x where the front
// logs leftTop.x.
void DumpSide(const char* side, const tagDETECTSLANTSIZEEXBASIC& r)
{
    using Qor::QorLogger;
    const struct {
        const char* name;
        const char* axis;
        int32_t v;
    } lines[] = {
        {"leftTop", "x", r.leftTop.x},         {"leftTop", "y", r.leftTop.y},
        {"leftBottom", "x", r.leftBottom.x},   {"leftBottom", "y", r.leftBottom.y},
        {"rightTop", "x", r.rightTop.x},       {"rightTop", "y", r.rightTop.y},
        {"rightBottom", "x", r.rightBottom.x}, {"rightBottom", "y", r.rightBottom.y},
        {"rectXY", "cx", r.rectXY.cx},         {"rectXY", "cy", r.rectXY.cy},
        {"rectSize", "cx", r.rectSize.cx},     {"rectSize", "cy", r.rectSize.cy},
        {"slantVector", "x", r.slantVector.x}, {"slantVector", "y", r.slantVector.y},
    };
    for (const auto& l : lines)
        QorLogger::writeLog("%s%s.%s=%d", l.name, side, l.axis, l.v);
}

} // namespace

void DumpResult(const tagDETECTSLANTSIZEEX_ONERADIATE_EX* record)
{
    if (record == nullptr)
        return;
    Qor::QorLogger::writeLog("[Result]");
    DumpSide("", record->head);
    const tagDETECTSLANTSIZEEX_SCANINFO* scan = record->pScanInfo;
    // The record's own size is tested first, because a shorter one may end before DuplexScan and
    // back.
    if (scan != nullptr && scan->cbsize >= kDetectSlantSizeExScanInfoMinSize && scan->DuplexScan != 0)
        DumpSide("(Back)", scan->back);
}

void DumpImageInfo(const tagQORIMAGEINFO*) {}
