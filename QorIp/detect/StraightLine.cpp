// Straight lines of the one-call slant-and-size fit: edge points of a
// bright page, the line through two of them, and where two lines cross.
#include <cmath>
#include <cstdint>
#include <limits>

#include "QorIp/detect/DetectSlantAndSize.h"

using Qor::tagPOINT;

namespace {

// Finds the four edges of a bright page on a dark background as straight lines and intersects them
// to get its corners. GetPaperLine tries each side at up to ten pairs of positions; each try scans
// inward from the image border for two paper pixels and passes them to CalcStraight.
// CalcSlantFrom4Straight then crosses neighbouring lines, with CalcPointFrom2Straights choosing
// the formula by the kind of each line. Every step returns kStraightOk or the code of the failure,
// which its caller hands on.
constexpr unsigned long kPaperLevel = 128; // brighter than this is paper
constexpr unsigned long kMark = 255;
constexpr int kTries = 10;

// v truncated toward zero, or false when it is not a 32-bit value.
bool Trunc32(double v, int32_t& out)
{
    // The negated comparison also refuses NaN, which fails every comparison. -2147483648 itself is
    // refused along with everything beyond the range, and out is then left alone.
    if (!(std::fabs(v) < 2147483648.0))
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

int PointOf(double x, double y, tagPOINT& pt)
{
    int32_t px = 0, py = 0;
    // Nearly parallel lines cross so far away that the point does not fit 32 bits; that is
    // reported as parallel, and pt keeps its old value.
    if (!Trunc32(x, px) || !Trunc32(y, py))
        return kStraightParallel;
    pt = tagPOINT{px, py};
    return kStraightOk;
}

using EdgeFinder = int (*)(CImg*, tagPOINT&, long);

// The line through the edge points at positions a and b.
int Fit(tagSTRAIGHT& line, CImg* img, EdgeFinder find, long a, long b)
{
    // The first failure ends the fit and its code is returned; the line is only touched once both
    // points are found.
    tagPOINT p{}, q{};
    int rc = find(img, p, a);
    if (rc == kStraightOk)
        rc = find(img, q, b);
    if (rc == kStraightOk)
        rc = CalcStraight(line, p, q);
    return rc;
}

// Positions n/2 - n/8 - i and n/8 + n/2 + i.
int FitAcross(tagSTRAIGHT& line, CImg* img, EdgeFinder find, long n, int offset)
{
    // For n = 800 the first try uses 300 and 500, and offset 3 uses 297 and 503, so each retry
    // moves both positions one step outward.
    return Fit(line, img, find, n / 2 - n / 8 - offset, n / 8 + n / 2 + offset);
}

int FitSide(tagSTRAIGHT& line, CImg* img, int (*side)(tagSTRAIGHT&, CImg*, int))
{
    int rc = kStraightNoPoint;
    // Offsets 0 to 9 are tried until one succeeds. When none does, the code of the last try is
    // returned.
    for (int i = 0; i < kTries; ++i)
        if ((rc = side(line, img, i)) == kStraightOk)
            break;
    return rc;
}

bool Paper(CImg* img, long x, long y) { return img->get(x, y) > kPaperLevel; }

} // namespace

int CalcStraight(tagSTRAIGHT& line, tagPOINT& p, tagPOINT& q)
{
    // The reset leaves the fields of the other kinds at zero, so slope and intercept mean
    // something only for STRAIGHT_SLOPED.
    line = tagSTRAIGHT{};
    // Equal x must be dealt with first, as the slope below divides by the difference.
    if (p.x == q.x) {
        if (p.y == q.y)
            return kStraightSamePoint;
        line.vertical = p.x;
        line.kind = STRAIGHT_VERTICAL;
        return kStraightOk;
    }
    if (p.y == q.y) {
        line.horizontal = p.y;
        line.kind = STRAIGHT_HORIZONTAL;
        return kStraightOk;
    }
    // Doubles keep the products from overflowing an integer. (0, 10) and (20, 20) give slope -10 /
    // -20 = 0.5 and intercept (20 x 10 - 0 x 20) / 20 = 10.
    const double px = p.x, py = p.y, qx = q.x, qy = q.y;
    line.slope = (py - qy) / (px - qx);
    line.intercept = (qx * py - px * qy) / (qx - px);
    line.kind = STRAIGHT_SLOPED;
    return kStraightOk;
}

long SetXGetY(tagSTRAIGHT& line, long x)
{
    const double y = static_cast<double>(x) * line.slope + line.intercept;
    constexpr double kLimit = 9.2e18;
    // NaN ends up here together with everything at or below -9.2e18, and both give the lowest
    // long. The limit lies just inside the 64-bit range, so the cast at the end is always defined.
    if (!(y > -kLimit))
        return y > 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
    if (y >= kLimit)
        return std::numeric_limits<long>::max();
    return static_cast<long>(y);
}

// Scans column x downward from row 0 and stops at the first paper pixel. An empty image or a
// column without paper gives kStraightNoPoint and leaves pt unchanged, as in the three scans that
// follow.
int GetTopPoint(CImg* img, tagPOINT& pt, long x)
{
    if (img == nullptr)
        return kStraightNoPoint;
    for (long y = 0; y < img->height(); ++y)
        if (Paper(img, x, y)) {
            pt = tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
            return kStraightOk;
        }
    return kStraightNoPoint;
}

int GetBottomPoint(CImg* img, tagPOINT& pt, long x)
{
    if (img == nullptr)
        return kStraightNoPoint;
    // The test comes before the decrement, so the body sees height - 1 down to 0 and a height of 0
    // skips it.
    for (long y = img->height(); y-- > 0;)
        if (Paper(img, x, y)) {
            pt = tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
            return kStraightOk;
        }
    return kStraightNoPoint;
}

int GetLeftPoint(CImg* img, tagPOINT& pt, long y)
{
    if (img == nullptr)
        return kStraightNoPoint;
    for (long x = 0; x < img->width(); ++x)
        if (Paper(img, x, y)) {
            pt = tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
            return kStraightOk;
        }
    return kStraightNoPoint;
}

int GetRightPoint(CImg* img, tagPOINT& pt, long y)
{
    if (img == nullptr)
        return kStraightNoPoint;
    for (long x = img->width(); x-- > 0;)
        if (Paper(img, x, y)) {
            pt = tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
            return kStraightOk;
        }
    return kStraightNoPoint;
}

// The null test must precede width(). Top and bottom spread their two positions over the columns,
// left and right over the rows.
int GetTopStraight(tagSTRAIGHT& line, CImg* img, int offset)
{
    return img == nullptr ? kStraightNoPoint : FitAcross(line, img, GetTopPoint, img->width(), offset);
}

int GetBottomStraight(tagSTRAIGHT& line, CImg* img, int offset)
{
    return img == nullptr ? kStraightNoPoint : FitAcross(line, img, GetBottomPoint, img->width(), offset);
}

int GetLeftStraight(tagSTRAIGHT& line, CImg* img, int offset)
{
    return img == nullptr ? kStraightNoPoint : FitAcross(line, img, GetLeftPoint, img->height(), offset);
}

int GetRightStraight(tagSTRAIGHT& line, CImg* img, int offset)
{
    return img == nullptr ? kStraightNoPoint : FitAcross(line, img, GetRightPoint, img->height(), offset);
}

int GetPaperLine(tagSTRAIGHT& top, tagSTRAIGHT& bottom, tagSTRAIGHT& left, tagSTRAIGHT& right, CImg* img)
{
    // Lines are fitted in the order top, bottom, left, right. After a failure the later ones still
    // hold whatever the caller passed in.
    int rc = FitSide(top, img, GetTopStraight);
    if (rc == kStraightOk)
        rc = FitSide(bottom, img, GetBottomStraight);
    if (rc == kStraightOk)
        rc = FitSide(left, img, GetLeftStraight);
    if (rc == kStraightOk)
        rc = FitSide(right, img, GetRightStraight);
    return rc;
}

int CalcPointFrom2Straights(tagSTRAIGHT& a, tagSTRAIGHT& b, tagPOINT& pt)
{
    if (a.kind == STRAIGHT_SLOPED && b.kind == STRAIGHT_SLOPED) {
        // Setting both lines equal gives x = (b2 - b1) / (m1 - m2). For y = 0.5x + 10 and y = -2x
        // + 60, d is 2.5, x is 50 / 2.5 = 20 and y is (30 + 20) / 2.5 = 20.
        const double d = a.slope - b.slope;
        if (d == 0)
            return kStraightParallel;
        return PointOf((b.intercept - a.intercept) / d, (a.slope * b.intercept - b.slope * a.intercept) / d, pt);
    }
    // Two vertical or two horizontal lines have no single crossing, even when they coincide.
    if (a.kind == b.kind)
        return kStraightSameAxis;
    if (a.kind != STRAIGHT_SLOPED && b.kind != STRAIGHT_SLOPED)
        return CalcPointXParallelandYParallel(a, b, pt);
    // Sorting the two by kind lets callers pass them in either order.
    tagSTRAIGHT& sloped = a.kind == STRAIGHT_SLOPED ? a : b;
    tagSTRAIGHT& other = a.kind == STRAIGHT_SLOPED ? b : a;
    if (other.kind == STRAIGHT_VERTICAL)
        return CalcPointStraightandYParallel(sloped, other, pt);
    return CalcPointStraightandXParallel(sloped, other, pt);
}

int CalcPointStraightandXParallel(tagSTRAIGHT& sloped, tagSTRAIGHT& horizontal, tagPOINT& pt)
{
    // The slope is the divisor below, so a line without one is refused.
    if (sloped.slope == 0)
        return kStraightParallel;
    return PointOf((horizontal.horizontal - sloped.intercept) / sloped.slope, horizontal.horizontal, pt);
}

int CalcPointStraightandYParallel(tagSTRAIGHT& sloped, tagSTRAIGHT& vertical, tagPOINT& pt)
{
    return PointOf(vertical.vertical, sloped.slope * vertical.vertical + sloped.intercept, pt);
}

int CalcPointXParallelandYParallel(tagSTRAIGHT& a, tagSTRAIGHT& b, tagPOINT& pt)
{
    // Only a's kind is looked at; b is taken to be the other one.
    const tagSTRAIGHT& v = a.kind == STRAIGHT_VERTICAL ? a : b;
    const tagSTRAIGHT& h = a.kind == STRAIGHT_VERTICAL ? b : a;
    return PointOf(v.vertical, h.horizontal, pt);
}

int CalcSlantFrom4Straight(tagSTRAIGHT& top, tagSTRAIGHT& bottom, tagSTRAIGHT& left, tagSTRAIGHT& right,
                           tagSLANTSIZEINFO2* info)
{
    if (info == nullptr)
        return kStraightNoPoint;
    tagPOINT bl{}, tl{}, br{}, tr{};
    // Corners come in the order bottom left, top left, bottom right, top right, and each is stored
    // as soon as it is found. A failure therefore leaves the earlier corners written and the later
    // ones untouched.
    int rc = CalcPointFrom2Straights(left, bottom, bl);
    if (rc == kStraightOk) {
        info->bottomLeftX = bl.x;
        info->bottomLeftY = bl.y;
        rc = CalcPointFrom2Straights(left, top, tl);
    }
    if (rc == kStraightOk) {
        info->topLeftX = tl.x;
        info->topLeftY = tl.y;
        rc = CalcPointFrom2Straights(bottom, right, br);
    }
    if (rc == kStraightOk) {
        info->bottomRightX = br.x;
        info->bottomRightY = br.y;
        rc = CalcPointFrom2Straights(top, right, tr);
    }
    if (rc == kStraightOk) {
        info->topRightX = tr.x;
        info->topRightY = tr.y;
    }
    return rc;
}

void DebugDrawStraight(CImg* img, tagSTRAIGHT& line)
{
    if (img == nullptr)
        return;
    if (line.kind == STRAIGHT_VERTICAL) {
        // Clamping before the cast keeps a huge value within a long; anything beyond the image
        // ends at -1 or at the width, one column outside it.
        const auto x = static_cast<long>(std::trunc(std::fmax(-1, std::fmin(line.vertical, img->width()))));
        for (long y = 0; y < img->height(); ++y)
            img->put(x, y, kMark);
    } else if (line.kind == STRAIGHT_HORIZONTAL) {
        const auto y = static_cast<long>(std::trunc(std::fmax(-1, std::fmin(line.horizontal, img->height()))));
        for (long x = 0; x < img->width(); ++x)
            img->put(x, y, kMark);
    } else {
        // One pixel is set per column, so a line steeper than 45 degrees shows gaps.
        for (long x = 0; x < img->width(); ++x)
            img->put(x, SetXGetY(line, x), kMark);
    }
}
