// Point arithmetic of the carrier-sheet passes: rotation records from a
// detection result, resolution scaling, turning and ordering four points,
// and the overlap of a turned rectangle with a quadrilateral.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "QorIp/detect/CarrierSheetFunc.h"
#include "QorIp/detect/SizeDetectMath.h"

using Qor::tagPOINT;
using Qor::tagRECT;
using Qor::Ip::Clamp32;
using Qor::Ip::Scale;

namespace CarrierSheet {

namespace {

constexpr double kUmPerInch = 25400.0;
constexpr double kFar = 4611686018427387904.0; // 2^62

// (c, s) of a slant and its length; false for a slant with a zero
// component, which turns nothing.  A narrow slant (x, y) stands for the top
// edge (y, -x), as everywhere else: it turns the other way.
bool Turn(tagPOINT v, double& c, double& s, double& d)
{
    if (v.x == 0 || v.y == 0)
        return false;
    // The longer component becomes the cosine side: (100, 5) gives c = 100, s = 5, while the
    // narrow (5, 100) gives c = 100, s = -5. The negation is done in double, where the lowest
    // coordinate has a positive counterpart.
    c = v.y <= v.x ? v.x : v.y;
    s = v.y <= v.x ? v.y : -static_cast<double>(v.x);
    d = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
    return true;
}

// Turns p about the origin by the angle whose cosine is c / d and sine s / d, truncating toward
// zero. With c = 4, s = 3, d = 5 the point (10, 0) becomes (8, 6). Call it only after Turn has
// returned true: a refused slant may leave no usable d.
tagPOINT Turned(tagPOINT p, double c, double s, double d)
{
    return {Clamp32(static_cast<int64_t>(std::trunc((c * p.x - s * p.y) / d))),
            Clamp32(static_cast<int64_t>(std::trunc((s * p.x + c * p.y) / d)))};
}

// Clears the whole record first, so that fields the two conversions below do not set, such as
// lSrcWidth, start at 0.
void RotInfoBase(tagROTATEINFO* rot)
{
    *rot = tagROTATEINFO{};
    rot->ulSize = sizeof(tagROTATEINFO);
    rot->bPage = 1;
}

} // namespace

// Builds an upright rectangle from the origin and size: (10, 20) with size (100, 50) gives a
// rightBottom of (110, 70). The slant has no y component, which Turn takes as nothing to turn.
void Result2RotInfo_CutOut(const tagDETECTSLANTSIZEEXBASIC* record, tagROTATEINFO* rot)
{
    if (record == nullptr || rot == nullptr)
        return;
    RotInfoBase(rot);
    const int32_t x = record->rectXY.cx, y = record->rectXY.cy;
    // The far edges are added in 64 bits, since origin plus size can pass the 32-bit range.
    const int32_t r = Clamp32(static_cast<int64_t>(x) + record->rectSize.cx);
    const int32_t b = Clamp32(static_cast<int64_t>(y) + record->rectSize.cy);
    rot->leftTop = {x, y};
    rot->leftBottom = {x, b};
    rot->rightTop = {r, y};
    rot->rightBottom = {r, b};
    rot->slantVector = {record->rectSize.cx, 0};
}

// Takes the corners and the slant as they stand: neither the corner order nor the length of the
// slant is checked here.
void Result2RotInfo_Deskew(const tagDETECTSLANTSIZEEXBASIC* record, tagROTATEINFO* rot)
{
    if (record == nullptr || rot == nullptr)
        return;
    RotInfoBase(rot);
    rot->leftTop = record->leftTop;
    rot->leftBottom = record->leftBottom;
    rot->rightTop = record->rightTop;
    rot->rightBottom = record->rightBottom;
    rot->slantVector = record->slantVector;
}

void rot_info_rescon(tagROTATEINFO* rot, long a, long b, long c, long d)
{
    if (rot == nullptr)
        return;
    // The slant is scaled along with the corners, because unequal changes of the x and y
    // resolutions change its angle in pixels.
    tagPOINT* pts[5] = {&rot->leftTop, &rot->leftBottom, &rot->rightTop, &rot->rightBottom, &rot->slantVector};
    // An equal pair needs no scaling, and a zero divisor leaves the x values as they are.
    if (a != b && b != 0) {
        for (tagPOINT* p : pts)
            p->x = Scale(p->x, a, b);
        // The source width follows the x scale. The product is taken in 128 bits and held within a
        // long, so a large width cannot wrap.
        rot->lSrcWidth =
            static_cast<long>(std::clamp<__int128>(static_cast<__int128>(rot->lSrcWidth) * a / b, LONG_MIN, LONG_MAX));
    }
    if (c != d && d != 0)
        for (tagPOINT* p : pts)
            p->y = Scale(p->y, c, d);
    // A record without a slant, or a short slant scaled down to nothing, gets a straight
    // direction, so that users of the vector find one with a length.
    if (rot->slantVector.x == 0 && rot->slantVector.y == 0)
        rot->slantVector = {1, 0};
}

// Scales the corners only. Unlike rot_info_rescon it leaves slantVector alone, so the record's
// slant keeps its former scale.
void rescon_four_point(tagDETECTSLANTSIZEEXBASIC* record, long a, long b, long c, long d)
{
    if (record == nullptr)
        return;
    for (tagPOINT* p : {&record->leftTop, &record->leftBottom, &record->rightTop, &record->rightBottom}) {
        if (a != b && b != 0)
            p->x = Scale(p->x, a, b);
        if (c != d && d != 0)
            p->y = Scale(p->y, c, d);
    }
}

void rescon_rect(tagRECT* rect, long a, long b, long c, long d)
{
    if (rect == nullptr)
        return;
    // The edges are scaled rather than the width, so a caller that needs a size must take it from
    // the scaled edges.
    if (a != b && b != 0) {
        rect->left = Scale(rect->left, a, b);
        rect->right = Scale(rect->right, a, b);
    }
    if (c != d && d != 0) {
        rect->top = Scale(rect->top, c, d);
        rect->bottom = Scale(rect->bottom, c, d);
    }
}

void get_rect_from_points(tagRECT* rect, const tagPOINT* points, long n)
{
    if (rect == nullptr)
        return;
    *rect = tagRECT{};
    // The rectangle is already cleared at this point, so an empty list yields zeros and not the
    // caller's old values.
    if (points == nullptr || n <= 0)
        return;
    *rect = {points[0].x, points[0].y, points[0].x, points[0].y};
    // right and bottom end as the largest coordinates themselves, not one past them; a single
    // point gives a rectangle of size 0.
    for (long i = 1; i < n; ++i) {
        rect->left = std::min(rect->left, points[i].x);
        rect->top = std::min(rect->top, points[i].y);
        rect->right = std::max(rect->right, points[i].x);
        rect->bottom = std::max(rect->bottom, points[i].y);
    }
}

// Solves p1 + t * (p2 - p1) for t = num / den, with only the first segment bounded. For (0,
// 0)-(10, 0) against the line through (4, -5) and (4, 5), den is 100 and num is 40, so the
// crossing is at x = 0 + 40 * 10 / 100 = 4.
int is_cross_line(tagPOINT p1, tagPOINT p2, tagPOINT p3, tagPOINT p4, tagPOINT* out)
{
    // Differences of 32-bit coordinates need 33 bits and their products more than 64, hence the
    // two widenings.
    const int64_t dx = static_cast<int64_t>(p2.x) - p1.x, dy = static_cast<int64_t>(p2.y) - p1.y;
    const int64_t ex = static_cast<int64_t>(p4.x) - p3.x, ey = static_cast<int64_t>(p4.y) - p3.y;
    __int128 den = static_cast<__int128>(dx) * ey - static_cast<__int128>(dy) * ex;
    // den is also 0 when the lines coincide or when either pair of points is the same point twice;
    // none of these counts as a crossing.
    if (den == 0)
        return 0;
    __int128 num = static_cast<__int128>(static_cast<int64_t>(p3.x) - p1.x) * ey -
                   static_cast<__int128>(static_cast<int64_t>(p3.y) - p1.y) * ex;
    // With den made positive, 0 <= t <= 1 can be tested as 0 <= num <= den without a division.
    // Both ends of the segment count as crossings.
    if (den < 0) {
        den = -den;
        num = -num;
    }
    if (num < 0 || num > den)
        return 0;
    if (out != nullptr) {
        out->x = Clamp32(p1.x + num * dx / den);
        out->y = Clamp32(p1.y + num * dy / den);
    }
    return 1;
}

// The two points with the smallest y become the top pair, whatever corners they were before, and x
// then decides left and right within each pair. The points are copied first, because the results
// are written over the inputs.
void CheckFourPoint(tagPOINT* p1, tagPOINT* p2, tagPOINT* p3, tagPOINT* p4)
{
    if (p1 == nullptr || p2 == nullptr || p3 == nullptr || p4 == nullptr)
        return;
    // Earlier points win ties: a stable order by y.
    tagPOINT q[4] = {*p1, *p2, *p3, *p4};
    std::stable_sort(q, q + 4, [](const tagPOINT& a, const tagPOINT& b) { return a.y < b.y; });
    auto pair = [](tagPOINT a, tagPOINT b, tagPOINT& left, tagPOINT& right) {
        // Points with equal x keep their sorted order, the earlier one becoming the left.
        const bool swap = b.x < a.x;
        left = swap ? b : a;
        right = swap ? a : b;
    };
    pair(q[0], q[1], *p1, *p3);
    pair(q[2], q[3], *p2, *p4);
}

void RotateFourPoint(tagPOINT* p1, tagPOINT* p2, tagPOINT* p3, tagPOINT* p4, tagPOINT v)
{
    double c = 0, s = 0, d = 1;
    if (p1 == nullptr || p2 == nullptr || p3 == nullptr || p4 == nullptr || !Turn(v, c, s, d))
        return;
    for (tagPOINT* p : {p1, p2, p3, p4})
        *p = Turned(*p, c, s, d);
    // A turn can change which corner lies highest or leftmost, so the corner names are given out
    // again.
    CheckFourPoint(p1, p2, p3, p4);
}

void RotateFourPoint(tagDETECTSLANTSIZEEXBASIC* record, tagPOINT v)
{
    if (record != nullptr)
        RotateFourPoint(&record->leftTop, &record->leftBottom, &record->rightTop, &record->rightBottom, v);
}

// The turn is about the origin, not about the rectangle's own corner, so the rectangle moves as
// well. Even without a turn the bounding box puts swapped edges in order.
void RotateRect(tagRECT* rect, tagPOINT v)
{
    if (rect == nullptr)
        return;
    tagPOINT p[4] = {
        {rect->left, rect->top}, {rect->left, rect->bottom}, {rect->right, rect->top}, {rect->right, rect->bottom}};
    RotateFourPoint(&p[0], &p[1], &p[2], &p[3], v);
    get_rect_from_points(rect, p, 4);
}

tagPOINT BuildSlant(tagPOINT v, long xdpi, long ydpi, long lengthUm)
{
    // Both axes are brought to the lower resolution, where a pixel is square and a length can be
    // measured along the slant. Without a positive resolution v is returned unscaled.
    const long m = std::min(xdpi, ydpi);
    if (m <= 0)
        return v;
    // The resolutions and the length are the caller's words: the products
    // are taken in 128 bits, and a step longer than 2^62 pixels (far past
    // every image) is held there.
    double x = Scale(v.x, m, xdpi);
    double y = Scale(v.y, m, ydpi);
    // A slant without length counts as a straight one.
    if (x == 0 && y == 0)
        x = 1;
    // p is the wanted length in pixels at m. For v = (4, 3), 300 dpi on both axes and 25400
    // micrometres, p is 300 and len is 5, so the steps are 240 and 180.
    const double len = std::hypot(x, y), p = lengthUm * static_cast<double>(m) / kUmPerInch;
    const auto along = [&](double t) { return static_cast<int64_t>(std::clamp(std::trunc(p * t / len), -kFar, kFar)); };
    const int64_t dx = along(x), dy = along(y);
    // Returns a step from the common resolution m to the axis's own one.
    const auto back = [m](long dpi, int64_t d) { return Clamp32(static_cast<__int128>(dpi) * d / m); };
    if (dy == 0)
        return {0, back(ydpi, dx)};
    return {back(xdpi, dx), back(ydpi, dy)};
}

namespace {

// The corners as a perimeter: left-top, left-bottom, right-bottom, right-top.
void Perimeter(const tagPOINT* four, tagPOINT* ring)
{
    // The input lists left-top, left-bottom, right-top, right-bottom. Swapping the last two makes
    // neighbours in ring, the last and first included, share an edge; unswapped, two of the edges
    // would be diagonals.
    ring[0] = four[0];
    ring[1] = four[1];
    ring[2] = four[3];
    ring[3] = four[2];
}

// The mean of the corners, which lies inside a convex outline and so serves as the inner point for
// the corner tests below.
tagPOINT Centroid(const tagPOINT* ring)
{
    int64_t x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        x += ring[i].x;
        y += ring[i].y;
    }
    return {Clamp32(x / 4), Clamp32(y / 4)};
}

// Tests against the edges' whole lines, not just the edges. A point outside a convex outline is
// parted from its centre by at least one of these lines. A point exactly on one counts as crossing
// it.
bool CrossesAnyEdgeLine(tagPOINT from, tagPOINT to, const tagPOINT* ring)
{
    for (int i = 0; i < 4; ++i)
        if (is_cross_line(from, to, ring[i], ring[(i + 1) % 4], nullptr))
            return true;
    return false;
}

} // namespace

// The corners of an overlap are edge crossings or corners of one shape inside the other, so their
// bounding box is the result. An unturned (0, 0)-(100, 50) against an upright (20, 10)-(200, 100)
// yields crossings (20, 50) and (100, 10), inner corners (100, 50) and (20, 10), and the box (20,
// 10)-(100, 50).
void compare_rect_and_four_point(tagRECT* rect, tagPOINT v, const tagPOINT* four)
{
    if (rect == nullptr || four == nullptr)
        return;
    tagPOINT r[4] = {
        {rect->left, rect->top}, {rect->left, rect->bottom}, {rect->right, rect->top}, {rect->right, rect->bottom}};
    RotateFourPoint(&r[0], &r[1], &r[2], &r[3], v);
    tagPOINT a[4], q[4];
    Perimeter(r, a);
    Perimeter(four, q);
    std::vector<tagPOINT> found;
    // Where the edges cross: a crossing must lie on both edges, as one on
    // an edge's prolongation lies outside the overlap.
    for (int i = 0; i < 4; ++i) {
        int n = 0;
        for (int k = 0; k < 4 && n < 2; ++k) {
            tagPOINT at{};
            // is_cross_line bounds only its first segment, so the second call swaps the roles to
            // bound the other edge too.
            if (is_cross_line(a[i], a[(i + 1) % 4], q[k], q[(k + 1) % 4], &at) &&
                is_cross_line(q[k], q[(k + 1) % 4], a[i], a[(i + 1) % 4], nullptr)) {
                found.push_back(at);
                ++n;
            }
        }
    }
    // Each corner is joined to the other shape's centre; a path that meets none of that shape's
    // edge lines starts inside it.
    const tagPOINT cq = Centroid(q), ca = Centroid(a);
    for (int i = 0; i < 4; ++i)
        if (!CrossesAnyEdgeLine(a[i], cq, q))
            found.push_back(a[i]);
    for (int i = 0; i < 4; ++i)
        if (!CrossesAnyEdgeLine(q[i], ca, a))
            found.push_back(q[i]);
    // Without a common point the result is the box of the whole turned rectangle, not an empty
    // one.
    if (found.empty())
        get_rect_from_points(rect, r, 4);
    else
        get_rect_from_points(rect, found.data(), static_cast<long>(found.size()));
}

// Clips the turned rectangle to the record's corners, moves it by the rotation's leftTop, then
// scales it. A left edge of 10 with leftTop.x 30 and a / b = 300 / 150 ends at (10 + 30) * 2 = 80.
void calc_rect_core_for_carrier_sheet(tagDETECTSLANTSIZEEXBASIC* record, const tagROTATEINFO* rot, long a, long b,
                                      long c, long d)
{
    if (record == nullptr || rot == nullptr)
        return;
    tagRECT r{record->rectXY.cx, record->rectXY.cy,
              Clamp32(static_cast<int64_t>(record->rectXY.cx) + record->rectSize.cx),
              Clamp32(static_cast<int64_t>(record->rectXY.cy) + record->rectSize.cy)};
    const tagPOINT four[4] = {record->leftTop, record->leftBottom, record->rightTop, record->rightBottom};
    compare_rect_and_four_point(&r, rot->slantVector, four);
    // The offset is added before the scaling because leftTop is in the unscaled coordinates;
    // adding it afterwards would leave it too small or too large.
    r.left = Clamp32(static_cast<int64_t>(r.left) + rot->leftTop.x);
    r.right = Clamp32(static_cast<int64_t>(r.right) + rot->leftTop.x);
    r.top = Clamp32(static_cast<int64_t>(r.top) + rot->leftTop.y);
    r.bottom = Clamp32(static_cast<int64_t>(r.bottom) + rot->leftTop.y);
    rescon_rect(&r, a, b, c, d);
    record->rectXY = {r.left, r.top};
    // The size comes from the scaled edges, so origin and size agree on where the far edges lie.
    record->rectSize = {Clamp32(static_cast<int64_t>(r.right) - r.left),
                        Clamp32(static_cast<int64_t>(r.bottom) - r.top)};
}

} // namespace CarrierSheet
