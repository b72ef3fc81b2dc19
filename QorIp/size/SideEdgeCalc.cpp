// Black-background side-edge detector: slant, rectangle and corners at the
// end of the page.
#include <algorithm>
#include <climits>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/DetectSlantAndSizeSideEdge.h"
#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/detect/SizeDetectMath.h"

using Qor::tagPOINT;
using Qor::Ip::Clamp32;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrBadRecord;
using Side = CDetectSlantAndSize_SideEdge;

namespace {

// Marks a line or column for which no edge was found; real edges are indices from 0 up.
constexpr int32_t kNone = -1;
constexpr int64_t kRightAngleLimit = 28155; // cos^2 of about 80.6 degrees, in 2^-20
// SquaredCosine applies this factor twice, so its result counts in steps of 2^-20, the unit of
// kRightAngleLimit; parallel edges give 1048576.
constexpr int64_t kCosScale = 1024;

// Each product of two 32-bit components can reach 2^62, so a sum of two can reach 2^63, one past
// int64_t.
__int128 Dot(tagPOINT a, tagPOINT b) { return static_cast<__int128>(a.x) * b.x + static_cast<__int128>(a.y) * b.y; }

__int128 Norm2(tagPOINT a) { return Dot(a, a); }

// floor(floor(d^2 * 1024 / na) * 1024 / nb), exact: d^2 * 1024 alone passes
// 64 bits once two edges are about 10 000 pixels long, and 128 bits at the
// ends of the 32-bit range.
__int128 SquaredCosine(__int128 d, __int128 na, __int128 nb)
{
    using U = unsigned __int128;
    // The square drops the sign anyway, so the magnitude is taken first and the rest runs
    // unsigned, where d^2 up to 2^126 still fits.
    const U ad = static_cast<U>(d < 0 ? -d : d);
    const U d2 = ad * ad;
    const U a = static_cast<U>(na), b = static_cast<U>(nb);
    // Quotient and remainder are scaled apart so that d2 * 1024 is not formed. With d = 100 and na
    // = nb = 10000, q1 is 1024 and q2 is 0 + 1024 * 1024 / 10000 = 104. Both norms must be
    // non-zero.
    const U q1 = d2 / a * kCosScale + d2 % a * kCosScale / a;
    const U q2 = q1 / b * kCosScale + q1 % b * kCosScale / b;
    return static_cast<__int128>(q2);
}

} // namespace

// Finds the first and last entry that hold an edge: {-1, -1, 5, -1, 7, -1} gives 2 and 4. Gaps
// between them stay inside the region, so callers must still expect kNone there.
bool get_region(const int32_t* v, long n, long& first, long& last)
{
    if (v == nullptr || n <= 0)
        return false;
    first = 0;
    while (first < n && v[first] == kNone)
        ++first;
    if (first == n)
        return false;
    last = n - 1;
    while (last > first && v[last] == kNone)
        --last;
    // A single edge is refused too, since a region needs two ends to measure along.
    return first < last;
}

// Picks the slant from four edge vectors given in order round the page, so that neighbours in the
// array, wrapping from the last to the first, should be perpendicular. On 0 it leaves out
// untouched, and CalcSlant relies on that to see that nothing was chosen.
int SelectSlantFromSquare(const tagPOINT* four, tagPOINT* out)
{
    if (four == nullptr || out == nullptr)
        return 0;
    const tagPOINT &p0 = four[0], &p1 = four[1], &p2 = four[2], &p3 = four[3];
    const __int128 dot[4] = {Dot(p0, p1), Dot(p1, p2), Dot(p2, p3), Dot(p3, p0)};
    const tagPOINT* a[4] = {&p0, &p2, &p2, &p0};
    const tagPOINT* b[4] = {&p1, &p1, &p3, &p3};
    __int128 best = 0;
    int bestAt = -1;
    for (int i = 0; i < 4; ++i) {
        const __int128 na = Norm2(*a[i]), nb = Norm2(*b[i]);
        // An edge without length has no direction and would make SquaredCosine divide by zero.
        if (na == 0 || nb == 0)
            continue;
        const __int128 k = SquaredCosine(dot[i], na, nb);
        // The smallest squared cosine is the pair nearest to a right angle; on a tie the earlier
        // pair stays.
        if (bestAt < 0 || k < best) {
            best = k;
            bestAt = i;
        }
    }
    if (bestAt >= 0 && best <= kRightAngleLimit) {
        *out = four[bestAt];
        return 1;
    }
    // No pair is square enough, so only the signs count: the edge picked is one whose dot products
    // with both neighbours are not negative, that is, with angles of at most 90 degrees. For
    // example d01 < 0 with d12 and d23 >= 0 picks p2.
    const __int128 d01 = dot[0], d12 = dot[1], d23 = dot[2], d30 = dot[3];
    const tagPOINT* pick = nullptr;
    if (d01 >= 0 && d12 >= 0)
        pick = &p1;
    else if (d23 < 0)
        pick = d01 >= 0 && d30 >= 0 ? &p0 : nullptr;
    else if (d12 >= 0)
        pick = &p2;
    else if (d30 >= 0)
        pick = &p3;
    if (pick == nullptr)
        return 0;
    *out = *pick;
    return 1;
}

// Intersects two lines given by direction and by the x at which each crosses y = 0. A = (1, 1), a
// = 0 and B = (-1, 1), b = 10 give D = 2, x = 10 / 2 = 5 and y = 10 / 2 = 5.
tagPOINT SideEdge_cross_y_x(tagPOINT A, tagPOINT B, long a, long b)
{
    // A 32-bit determinant overflows once a component passes 46 340.
    const int64_t D = static_cast<int64_t>(A.x) * B.y - static_cast<int64_t>(B.x) * A.y;
    // Parallel lines have no single crossing; the origin stands for that.
    if (D == 0)
        return tagPOINT{0, 0};
    const __int128 axby = static_cast<__int128>(A.x) * B.y;
    const __int128 bxay = static_cast<__int128>(B.x) * A.y;
    const __int128 x = (axby * b - bxay * a) / D;
    const __int128 y = static_cast<__int128>(A.y) * B.y * (static_cast<__int128>(b) - a) / D;
    return tagPOINT{Clamp32(x), Clamp32(y)};
}

// CalcDebug has to come second, because it draws the corners that CalcCore leaves in m_points.
long Side::Calc(tagOPTION* /*option*/)
{
    const long rc = CalcCore();
    CalcDebug();
    return rc;
}

// Copies one side out of the block table into a single run indexed by line. The smoothing steps
// change this copy, so the stored edges stay as scanned and DebugProtImage can still draw them.
std::vector<int32_t> Side::CombineEdge(bool left) const
{
    std::vector<int32_t> out(static_cast<std::size_t>(m_lLines));
    for (long i = 0; i < m_lLines; ++i)
        out[static_cast<std::size_t>(i)] = edge(left, i);
    return out;
}

long Side::CompressLine(const int32_t* left, const int32_t* right) const
{
    if (left == nullptr || right == nullptr)
        return kDetectHrBadArg;
    return m_lLines;
}

// Drops lines whose span is narrower than m_hRun, both sides together so that a line keeps two
// edges or none. With m_hRun = 8, edges 100 and 105 go; a left edge whose right is kNone goes as
// well, the difference being negative.
void Side::ReviseWorm(std::vector<int32_t>& left, std::vector<int32_t>& right) const
{
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i)
        if (left[i] >= 0 && static_cast<int64_t>(right[i]) - left[i] < m_hRun)
            left[i] = right[i] = kNone;
}

// The order matters: CalcSlant smooths left, right, m_top and m_bottom in place, CalcRect measures
// the smoothed profiles, and CalcFourPoint needs both m_slant and m_rect.
long Side::CalcCore()
{
    std::vector<int32_t> left = CombineEdge(true);
    std::vector<int32_t> right = CombineEdge(false);
    const long n = m_lLines;
    ReviseWorm(left, right);
    const long s = CalcSlant(left, right, n);
    CalcRect(left, right, n);
    // Without a usable slant the page counts as straight: direction (1, 0) and the rectangle's own
    // corners. The result is still 0, so the caller sees no failure.
    if (s != 0) {
        m_slant = tagPOINT{1, 0};
        SetFourPointFromRect();
        return 0;
    }
    CalcFourPoint(left, right, n);
    return 0;
}

// Fills out with the outline points of one profile, as indices into v, after cutting t entries off
// each end of the part that holds edges. It stays empty when fewer than two entries hold an edge.
void Side::calc_outline(const std::vector<int32_t>& v, long t, bool towardSmaller, std::vector<int32_t>& out) const
{
    out.clear();
    const long n = static_cast<long>(v.size());
    long first = 0, last = 0;
    while (first < n && v[static_cast<std::size_t>(first)] == kNone)
        ++first;
    // For a profile without edges both indices end at 0, which the first >= last test below turns
    // into an empty outline.
    if (first == n)
        first = 0;
    last = n - 1;
    while (last > 0 && v[static_cast<std::size_t>(last)] == kNone)
        --last;
    if (first >= last)
        return;
    // The ends are cut only when something remains between them: 10..100 with t = 20 becomes
    // 30..80, but with t = 50 it stays 10..100.
    if (last - t > first + t) {
        first += t;
        last -= t;
    }
    int32_t extreme = static_cast<int32_t>(first);
    get_outline_ex(v.data(), static_cast<int32_t>(first), static_cast<int32_t>(last), out, extreme, towardSmaller);
}

// Smooths the four profiles, takes the longest straight step of each outline as an edge vector,
// brings the vectors to square pixels and lets SelectSlantFromSquare choose. An early failure can
// leave some profiles already smoothed and m_slant at its marker, which CalcCore then replaces.
long Side::CalcSlant(std::vector<int32_t>& left, std::vector<int32_t>& right, long n)
{
    // The marker for "nothing chosen", tested after SelectSlantFromSquare.
    m_slant = tagPOINT{-1, 0};
    const long w = static_cast<long>(m_top.size());
    struct Profile {
        std::vector<int32_t>* v;
        long n;
        long window;
        long cut;
        bool towardSmaller;
    } profiles[4] = {{&left, n, m_mmX, m_cmY / 2, true},
                     {&right, n, m_mmX, m_cmY / 2, false},
                     {&m_top, w, m_mmY, m_cmX / 2, true},
                     {&m_bottom, w, m_mmY, m_cmX / 2, false}};
    for (Profile& p : profiles) {
        long first = 0, last = 0;
        if (static_cast<long>(p.v->size()) < p.n || !get_region(p.v->data(), p.n, first, last))
            return kDetectHrBadRecord;
        revise_median_ex(p.v->data() + first, static_cast<int32_t>(last - first), static_cast<int32_t>(p.window));
    }
    filtering_edge_data(left.data(), static_cast<uint32_t>(n), static_cast<int32_t>(m_cmX));
    filtering_edge_data(right.data(), static_cast<uint32_t>(n), static_cast<int32_t>(m_cmX));
    filtering_edge_data(m_top.data(), static_cast<uint32_t>(w), static_cast<int32_t>(m_cmY));
    filtering_edge_data(m_bottom.data(), static_cast<uint32_t>(w), static_cast<int32_t>(m_cmY));
    tagPOINT cand[4];
    // Top, left, bottom, right: the longest step of each outline.
    const int order[4] = {2, 0, 3, 1};
    for (int k = 0; k < 4; ++k) {
        const Profile& p = profiles[order[k]];
        const std::vector<int32_t>& v = *p.v;
        std::vector<int32_t> outline;
        calc_outline(v, p.cut, p.towardSmaller, outline);
        if (outline.size() < 2)
            return kDetectHrBadRecord;
        int32_t bp = 0, bq = 0;
        // Successive outline points bound straight steps; 10, 40, 300, 320 gives bp = 40 and bq =
        // 300. Starting from 0 and 0, only a step forward is accepted.
        for (std::size_t j = 1; j < outline.size(); ++j)
            if (outline[j] - outline[j - 1] > bq - bp) {
                bp = outline[j - 1];
                bq = outline[j];
            }
        if (bq - bp <= 0)
            return kDetectHrBadRecord;
        const int32_t along = bq - bp;
        const int32_t across =
            Clamp32(static_cast<int64_t>(v[static_cast<std::size_t>(bq)]) - v[static_cast<std::size_t>(bp)]);
        // Columns run along x for top and bottom, lines along y for the sides.
        cand[k] = k % 2 == 0 ? tagPOINT{along, across} : tagPOINT{across, along};
    }
    const int64_t xr = m_info.lXResolution, yr = m_info.lYResolution;
    // Angles are true only when both axes have the same resolution, so the coarser axis is scaled
    // up: at 600 by 300 dpi every y doubles. CalcFourPoint undoes this.
    for (tagPOINT& c : cand) {
        if (yr < xr)
            c.y = Clamp32(static_cast<int64_t>(c.y) * xr / yr);
        else if (xr < yr)
            c.x = Clamp32(static_cast<int64_t>(c.x) * yr / xr);
    }
    SelectSlantFromSquare(cand, &m_slant);
    // No pair was convincing, so the longest of the four edges decides, measured along its own
    // axis; ties go to the top, then to the left.
    if (m_slant.x == -1 || (m_slant.x == 0 && m_slant.y == 0)) {
        const bool topLonger = cand[0].x >= cand[1].y;
        const tagPOINT a = topLonger ? cand[0] : cand[1];
        const int32_t aLen = topLonger ? cand[0].x : cand[1].y;
        const bool bottomLonger = cand[2].x >= cand[3].y;
        const tagPOINT b = bottomLonger ? cand[2] : cand[3];
        const int32_t bLen = bottomLonger ? cand[2].x : cand[3].y;
        m_slant = bLen > aLen ? b : a;
    }
    // A quarter turn brings the vector to x > 0 and y >= 0, whichever side it came from: (-5, 100)
    // from a side becomes (100, 5), and (100, -5) from the top becomes (5, 100).
    if (m_slant.x < 0) {
        m_slant = tagPOINT{m_slant.y, Clamp32(-static_cast<int64_t>(m_slant.x))};
    } else if (m_slant.y < 0) {
        m_slant = tagPOINT{Clamp32(-static_cast<int64_t>(m_slant.y)), m_slant.x};
        return 0;
    }
    // An exactly upright edge describes a straight page, so it turns into a horizontal one.
    if (m_slant.x == 0)
        m_slant = tagPOINT{m_slant.y, 0};
    return 0;
}

// Takes the extremes of the smoothed profiles as an upright rectangle and falls back to the whole
// scanned area when they are implausibly small.
void Side::CalcRect(const std::vector<int32_t>& left, const std::vector<int32_t>& right, long n)
{
    const long w = m_info.lWidth;
    // Each bound starts at the opposite end, so the first edge replaces it, and without any edge
    // the differences are negative and fail the size test below.
    int64_t l = w, lower = 0, r = 0, upper = n;
    const long lines = std::min<long>(n, static_cast<long>(std::min(left.size(), right.size())));
    long first = 0;
    while (first < lines && left[static_cast<std::size_t>(first)] == kNone)
        ++first;
    if (first < lines) {
        long last = lines - 1;
        while (last > first && left[static_cast<std::size_t>(last)] == kNone)
            --last;
        // The first and last millimetre of the region are left out, so ragged ends don't stretch
        // the rectangle.
        for (long i = first + m_mmY; i < last - m_mmY; ++i) {
            const int32_t le = left[static_cast<std::size_t>(i)];
            if (le == kNone)
                continue;
            l = std::min<int64_t>(l, le);
            // A right value of kNone does no harm here: -1 cannot raise a maximum that starts at
            // 0.
            r = std::max<int64_t>(r, right[static_cast<std::size_t>(i)]);
        }
    }
    const long cols = static_cast<long>(std::min(m_top.size(), m_bottom.size()));
    long cf = 0;
    while (cf < cols && m_top[static_cast<std::size_t>(cf)] == kNone)
        ++cf;
    if (cf < cols) {
        long cl = cols - 1;
        while (cl > cf && m_top[static_cast<std::size_t>(cl)] == kNone)
            --cl;
        for (long c = cf + m_mmX; c < cl - m_mmX; ++c) {
            const int32_t t = m_top[static_cast<std::size_t>(c)];
            if (t == kNone)
                continue;
            upper = std::min<int64_t>(upper, t);
            lower = std::max<int64_t>(lower, m_bottom[static_cast<std::size_t>(c)]);
        }
    }
    if (!(r - l > m_cmY && lower - upper > m_cmX)) {
        l = 0;
        lower = n;
        r = w;
        upper = 0;
    }
    // The slots hold left, lower, right, upper, where lower is the larger line number;
    // SetFourPointFromRect and CalcFourPoint depend on this order.
    m_rect[0] = Clamp32(l);
    m_rect[1] = Clamp32(lower);
    m_rect[2] = Clamp32(r);
    m_rect[3] = Clamp32(upper);
}

// Corners run lower left, lower right, upper right, upper left, the same order that CalcFourPoint
// produces.
void Side::SetFourPointFromRect()
{
    m_points[0] = tagPOINT{m_rect[0], m_rect[1]};
    m_points[1] = tagPOINT{m_rect[2], m_rect[1]};
    m_points[2] = tagPOINT{m_rect[2], m_rect[3]};
    m_points[3] = tagPOINT{m_rect[0], m_rect[3]};
}

// Lays two lines along the slant and two across it against the outermost edges and intersects them
// for the corners. Needs m_rect and m_slant set.
long Side::CalcFourPoint(const std::vector<int32_t>& left, const std::vector<int32_t>& right, long n)
{
    int64_t sx = m_slant.x, sy = m_slant.y;
    if (sx < 0) {
        const int64_t t = sx;
        sx = sy;
        sy = -t;
    }
    // An axis-parallel direction has a zero component, which the intercepts below would divide by;
    // the rectangle is exact for it anyway.
    if (sx == 0 || sy == 0) {
        SetFourPointFromRect();
        return 0;
    }
    int64_t y0 = m_rect[3], y1 = m_rect[1], x0 = m_rect[0], x1 = m_rect[2];
    // Pulls the sampled area in by a millimetre on each side, unless the rectangle is too small to
    // leave anything.
    if (!(y1 - m_mmY < y0 + m_mmY || x1 - m_mmX < x0 + m_mmX)) {
        y0 += m_mmY;
        y1 -= m_mmY;
        x0 += m_mmX;
        x1 -= m_mmX;
    }
    const int64_t xr = m_info.lXResolution, yr = m_info.lYResolution;
    // B is A turned by 90 degrees in square pixels; both are then scaled back to the page's own
    // pixels. Slant (100, 10) at 600 by 300 dpi gives A = (100, 5) and B = (-10, 50).
    int64_t ax = sx, ay = sy, bx = -sy, by = sx;
    if (yr < xr) {
        ay = sy * yr / xr;
        by = sx * yr / xr;
    } else if (xr < yr) {
        ax = sx * xr / yr;
        bx = -(sy * xr / yr);
    }
    // The integer scaling can bring a small component down to 0, so the divisors are tested again.
    if (ax == 0 || ay == 0 || bx == 0 || by == 0) {
        SetFourPointFromRect();
        return 0;
    }
    int64_t cbMin = INT32_MAX, cbMax = INT32_MIN, caMin = INT32_MAX, caMax = INT32_MIN;
    // Each point is reduced to the x where a line through it meets y = 0, along B for cb and along
    // A for ca. With A = (100, 5) the point (50, 10) gives 50 - 100 * 10 / 5 = -150.
    auto low = [&](int64_t x, int64_t y) {
        cbMin = std::min(cbMin, x - bx * y / by);
        caMin = std::min(caMin, x - ax * y / ay);
    };
    auto high = [&](int64_t x, int64_t y) {
        cbMax = std::max(cbMax, x - bx * y / by);
        caMax = std::max(caMax, x - ax * y / ay);
    };
    const int64_t lines = std::min<int64_t>(n, static_cast<int64_t>(std::min(left.size(), right.size())));
    for (int64_t i = std::max<int64_t>(y0 + 1, 0); i < y1 && i < lines; ++i) {
        const int32_t l = left[static_cast<std::size_t>(i)], r = right[static_cast<std::size_t>(i)];
        if (l != kNone)
            low(l, i);
        if (r != kNone)
            high(r, i);
    }
    const int64_t cols = static_cast<int64_t>(std::min(m_top.size(), m_bottom.size()));
    for (int64_t c = std::max<int64_t>(x0 + 1, 0); c < x1 && c < cols; ++c) {
        const int32_t t = m_top[static_cast<std::size_t>(c)], b = m_bottom[static_cast<std::size_t>(c)];
        if (t != kNone)
            low(c, t);
        if (b != kNone)
            high(c, b);
    }
    const tagPOINT A{Clamp32(ax), Clamp32(ay)}, B{Clamp32(bx), Clamp32(by)};
    auto clampL = [](int64_t v) { return static_cast<long>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // With both components of A positive, ca falls as y grows, so caMin belongs to the lower side
    // and caMax to the upper one; cbMin is the left side and cbMax the right.
    m_points[0] = SideEdge_cross_y_x(A, B, clampL(caMin), clampL(cbMin));
    m_points[1] = SideEdge_cross_y_x(A, B, clampL(caMin), clampL(cbMax));
    m_points[2] = SideEdge_cross_y_x(A, B, clampL(caMax), clampL(cbMax));
    m_points[3] = SideEdge_cross_y_x(A, B, clampL(caMax), clampL(cbMin));
    return 0;
}
