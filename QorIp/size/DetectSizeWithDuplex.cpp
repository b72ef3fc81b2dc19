// Two-sided size detector from the leading and trailing shadow edges.
#include "QorIp/size/DetectSizeWithDuplex.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/size/ShadowEdgeKit.h"
#include "QorIp/detect/SizeDetectMath.h"

using Qor::tagPOINT;
using Qor::Ip::Clamp32;
using Qor::Ip::kDetectBadData;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::Scale;

namespace {

// Turns the shadow rows of two page images into a slant, four corners and a rectangle for one
// side. Bands enter through piece, which hands them line by line to m_runner; result has the
// runner finish its rows, picks the leading and trailing row of the wanted side and passes one
// record through calc_slant, calc_rect and calc_points. The record stays in the units of the rows
// until make_result scales it to the page. Unusable rows, a page too short for the paper or
// corners out of order end in roll_back_result, which works from the margins and the line count.
constexpr int32_t kNone = -1;
constexpr int32_t kDefaultTrimMm = 5;
constexpr int32_t kDefaultContrast = 40;
constexpr int32_t kDefaultDarkness = 100;
constexpr long kFiveMmTenths = 50;
constexpr long kOneMmTenths = 10;
constexpr long kTenthsPerInch = 254;

// Negative means not given. Zero is kept, so a trim length or threshold of 0 stays as the caller
// set it.
void Default(int32_t& v, int32_t d)
{
    if (v < 0)
        v = d;
}

// These two are not opposites: a set with a pixel pointer but no lines is neither, and last then
// answers kDetectBadData.
bool Present(const CImg::tagIMGSET& s) { return s.img != nullptr && s.height != 0; }
bool Absent(const CImg::tagIMGSET& s) { return s.img == nullptr && s.height == 0; }

} // namespace

long CDetectSizeWithDuplex::Initialize(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back, tagOPTION& option,
                                       bool swap)
{
    // Both checks come before the first assignment, so a refused call leaves the state of an
    // earlier page as it was.
    if (option.size != static_cast<int32_t>(sizeof(tagOPTION)) || !Qor::Ip::ShadowPairUsable(front, back))
        return kDetectHrBadArg;
    m_bSwap = swap;
    // The defaults go into this copy; the caller's record keeps its negative values.
    m_option = option;
    m_infoA = tagDETECTSIZEINFO{};
    m_infoB = tagDETECTSIZEINFO{};
    Default(m_option.trimLength, kDefaultTrimMm);
    Default(m_option.topContrast, kDefaultContrast);
    Default(m_option.btmContrast, kDefaultContrast);
    Default(m_option.topDarkness, kDefaultDarkness);
    Default(m_option.btmDarkness, kDefaultDarkness);
    if (swap)
        m_runner.init(back, front, m_option);
    else
        m_runner.init(front, back, m_option);
    // Multiplying before dividing keeps the precision: 300 dpi gives 300 * 50 / 254 = 59 lines for
    // 5 mm and 300 * 10 / 254 = 11 pixels for 1 mm.
    m_lLength = front.ydpi * kFiveMmTenths / kTenthsPerInch;
    m_lInset = m_option.inset >= 0 ? m_option.inset : front.xdpi * kOneMmTenths / kTenthsPerInch;
    // Only the geometry is kept, to check later bands against; the pixel pointer refers to the
    // caller's memory and is cleared.
    m_first = front;
    m_first.img = nullptr;
    m_bReady = true;
    return 0;
}

long CDetectSizeWithDuplex::last(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back)
{
    if (Present(front) && Present(back))
        return piece(front, back);
    if (Absent(front) && Absent(back))
        return 0;
    return kDetectBadData;
}

long CDetectSizeWithDuplex::piece(const CImg::tagIMGSET& front, const CImg::tagIMGSET& back)
{
    if (!m_bReady || !Qor::Ip::ShadowBandsUsable(front, back, m_first))
        return kDetectHrBadArg;
    // The roles are exchanged just as in Initialize; otherwise lines of one image would reach the
    // filter set up for the other.
    const CImg::tagIMGSET& aBand = m_bSwap ? back : front;
    const CImg::tagIMGSET& bBand = m_bSwap ? front : back;
    CImg::tagIMGSET a = Qor::Ip::ShadowFilterLine(aBand);
    CImg::tagIMGSET b = Qor::Ip::ShadowFilterLine(bBand);
    for (long y = 0; y < aBand.height; ++y) {
        m_runner.runLine(a, b);
        // The pointers step only when another line follows, so they do not move beyond the last
        // line of the band.
        if (y + 1 < aBand.height) {
            a.img += aBand.sync;
            b.img += bBand.sync;
        }
    }
    m_runner.stackRemainImg();
    return 0;
}

bool CDetectSizeWithDuplex::shifted() const
{
    const long m = m_option.sideOffset;
    // At most one side is shifted: with an offset of 12 it is side 0, with -12 side 1, with 0
    // neither.
    return (m > 0 && m_option.side == 0) || (m < 0 && m_option.side == 1);
}

int64_t CDetectSizeWithDuplex::lines() const
{
    // The line count of image A stands for both sides. With 3500 lines fed and an offset of 12,
    // the shifted side has 3488.
    int64_t n = m_runner.m_queRemainImgF.fed();
    if (shifted())
        n -= std::llabs(m_option.sideOffset);
    return n;
}

long CDetectSizeWithDuplex::result(tagDETECTSIZEINFO& out, tagOPTION& option)
{
    if (!m_bReady)
        return kDetectHrBadArg;
    // Only paper size, margins and side are taken over; thresholds, inset and offset stay as
    // Initialize stored them.
    m_option.paperWidth = option.paperWidth;
    m_option.paperLength = option.paperLength;
    m_option.trailingMargin = option.trailingMargin;
    m_option.leadingMargin = option.leadingMargin;
    m_option.leftMargin = option.leftMargin;
    m_option.rightMargin = option.rightMargin;
    m_option.side = option.side;
    // Without swap B is the back (side 0), with swap it is the front (side 1).
    const bool inB = option.side == (m_bSwap ? 1 : 0);
    // Has to run before the rows are read, because it builds the mirrored ones. A call for the
    // second side finds them ready.
    m_runner.fixEdge();
    // Each side pairs one row found on its own image with one mirrored from the other: B supplies
    // its leading row itself, A its trailing row.
    const CEdge& lead = inB ? static_cast<const CEdge&>(m_runner.m_fltTop) : m_runner.m_edgeALead;
    const CEdge& trail = inB ? m_runner.m_edgeBTrail : static_cast<const CEdge&>(m_runner.m_fltBtm);
    const CImg::tagIMGSET& set = inB ? m_runner.m_imgB : m_runner.m_imgA;
    tagDETECTSIZEINFO& rec = inB ? m_infoB : m_infoA;
    // An edge needs at least two different columns to have a direction. The fallback also returns
    // 0, so the return value does not tell the caller which way the result came about.
    if (lead.m_edge.empty() || trail.m_edge.empty() || lead.getLeftEdge() >= lead.getRightEdge() ||
        trail.getLeftEdge() >= trail.getRightEdge()) {
        roll_back_result(out, set);
        return 0;
    }
    calc_slant(rec, lead, set);
    calc_rect(rec, lead, trail);
    calc_points(rec, lead, trail);
    if (shifted()) {
        const int64_t m = std::llabs(m_option.sideOffset);
        for (tagPOINT& p : rec.pt)
            p.y = Clamp32(p.y - m);
    }
    make_result(out, rec, set);
    return 0;
}

void CDetectSizeWithDuplex::calc_slant(tagDETECTSIZEINFO& rec, const CEdge& lead, const CImg::tagIMGSET& set) const
{
    int64_t length = m_lLength;
    if (set.ydpi < set.xdpi)
        length = length * set.ydpi / set.xdpi;
    // Without a usable outline the page counts as straight; the zero in {1, 0} sends calc_points
    // into its unslanted branch.
    if (!Qor::Ip::SlantFromOutline(lead.m_edge, lead.getLeftEdge(), lead.getRightEdge(), Clamp32(length), true,
                                   rec.slant))
        rec.slant = tagPOINT{1, 0};
}

void CDetectSizeWithDuplex::calc_rect(tagDETECTSIZEINFO& rec, const CEdge& lead, const CEdge& trail)
{
    auto firstValid = [](const std::vector<int32_t>& v) {
        const auto it = std::find_if(v.begin(), v.end(), [](int32_t e) { return e != kNone; });
        return it == v.end() ? -1L : static_cast<long>(it - v.begin());
    };
    auto lastValid = [](const std::vector<int32_t>& v) {
        const auto it = std::find_if(v.rbegin(), v.rend(), [](int32_t e) { return e != kNone; });
        // For {-1, 7, 8, -1} the search from the end stops at 8, rend - it is 3, and the index is
        // 2.
        return it == v.rend() ? -1L : static_cast<long>(v.rend() - it) - 1;
    };
    const long tl = firstValid(trail.m_edge), tr = lastValid(trail.m_edge);
    if (tl >= 0) {
        rec.left = static_cast<int32_t>(tl);
        rec.right = static_cast<int32_t>(tr);
    }
    // The trailing row has set the range and the leading row can only widen it, so the rectangle
    // covers the columns of both.
    const long ll = firstValid(lead.m_edge), lr = lastValid(lead.m_edge);
    if (ll >= 0) {
        rec.left = std::min(rec.left, static_cast<int32_t>(ll));
        rec.right = std::max(rec.right, static_cast<int32_t>(lr));
    }
    int32_t top = kNone;
    // Missing entries are skipped, as -1 would otherwise win the minimum. The maximum taken for
    // the bottom needs no such filter.
    for (int32_t v : lead.m_edge)
        if (v >= 0 && (top == kNone || v < top))
            top = v;
    rec.top = top;
    rec.bottom = trail.m_edge.empty() ? kNone : *std::max_element(trail.m_edge.begin(), trail.m_edge.end());
}

void CDetectSizeWithDuplex::calc_points(tagDETECTSIZEINFO& rec, const CEdge& lead, const CEdge& trail) const
{
    const int64_t w = m_lInset;
    const int64_t dx = rec.slant.x, dy = rec.slant.y;
    // A zero component would be a divisor further down. The straight case applies half the inset
    // to columns and all of it to lines: w = 11 moves left from 100 to 105 and top from 40 to 51.
    if (dx == 0 || dy == 0) {
        const int32_t l = Clamp32(rec.left + w / 2), r = Clamp32(rec.right - w / 2);
        const int32_t trailing = Clamp32(rec.bottom - w), leading = Clamp32(rec.top + w);
        rec.pt[0] = tagPOINT{l, trailing};
        rec.pt[1] = tagPOINT{r, trailing};
        rec.pt[2] = tagPOINT{r, leading};
        rec.pt[3] = tagPOINT{l, leading};
        return;
    }
    // Intercepts of the lines along the slant (a) and across it (b)
    // through every edge point.
    int64_t aMin = INT64_MAX, aMax = INT64_MIN, bMin = INT64_MAX, bMax = INT64_MIN;
    for (const CEdge* row : {&lead, &trail}) {
        const long n = static_cast<long>(row->m_edge.size());
        for (long i = std::max<long>(rec.left, 0); i <= std::min<long>(rec.right, n - 1); ++i) {
            const int64_t v = row->m_edge[static_cast<std::size_t>(i)];
            if (v == kNone)
                continue;
            const int64_t a = (v * dx - i * dy) / dx;
            const int64_t b = (i * dx + v * dy) / dy;
            aMin = std::min(aMin, a);
            aMax = std::max(aMax, a);
            bMin = std::min(bMin, b);
            bMax = std::max(bMax, b);
        }
    }
    // The start values are still crossed when no entry was read; there is nothing to intersect
    // then.
    if (aMin > aMax)
        return;
    const int32_t sx = rec.slant.x, sy = rec.slant.y;
    // Only one of the two intercepts changes from each corner to the next, so the four run round
    // the outline in order.
    rec.pt[0] = cross(sx, sy, Clamp32(aMax), Clamp32(bMin));
    rec.pt[1] = cross(sx, sy, Clamp32(aMax), Clamp32(bMax));
    rec.pt[2] = cross(sx, sy, Clamp32(aMin), Clamp32(bMax));
    rec.pt[3] = cross(sx, sy, Clamp32(aMin), Clamp32(bMin));
    const int64_t len = Qor::Ip::VectorLength(sx, sy);
    if (len == 0)
        return;
    // Each corner moves inward by the inset along both sides; every term is
    // truncated on its own.
    auto q = [&](int64_t k) { return w * k / len; };
    // For w = 11, slant {100, 2} and a length of 100, X is 11 and Y is 0; corner 0 then moves by
    // {11, -11}, to the right and up from the trailing left.
    const int64_t X = q(dx), Y = q(dy);
    const int64_t moves[2][4][2] = {{{Y + X, -X + Y}, {Y - X, -X - Y}, {-Y - X, -Y + X}, {X - Y, Y + X}}, // dy < dx
                                    {{X + Y, Y + X}, {Y - X, -Y + X}, {-X - Y, -Y + X}, {X - Y, X + Y}}}; // dy >= dx
    const int m = dy < dx ? 0 : 1;
    for (int i = 0; i < 4; ++i) {
        rec.pt[i].x = Clamp32(rec.pt[i].x + moves[m][i][0]);
        rec.pt[i].y = Clamp32(rec.pt[i].y + moves[m][i][1]);
    }
}

void CDetectSizeWithDuplex::make_result(tagDETECTSIZEINFO& out, tagDETECTSIZEINFO& rec,
                                        const CImg::tagIMGSET& set) const
{
    const int64_t x = set.xdpi, y = set.ydpi;
    // A wide slant (dy < dx) carries its column extent in dx, a narrow one
    // in dy; the other component is the line extent.
    const bool wide = rec.slant.y < rec.slant.x;
    int32_t& across = wide ? rec.slant.x : rec.slant.y;
    int32_t& down = wide ? rec.slant.y : rec.slant.x;
    // Undoes the reduction of the rows to the smaller resolution: at 600 x 300 dpi column 500
    // becomes 1000 and slant {100, 2} becomes {200, 2}.
    if (y < x) {
        for (tagPOINT& p : rec.pt)
            p.x = Scale(p.x, x, y);
        across = Scale(across, x, y);
    } else if (x < y) {
        for (tagPOINT& p : rec.pt)
            p.y = Scale(p.y, y, x);
        down = Scale(down, y, x);
    }
    const int64_t n = lines();
    out.slant = rec.slant;
    std::copy(std::begin(rec.pt), std::end(rec.pt), std::begin(out.pt));
    // Under either labelling corner 0 is the leftmost, 1 the lowest, 2 the rightmost and 3 the
    // topmost, so one corner is enough for each side of the rectangle.
    out.left = std::max(0, rec.pt[0].x);
    out.bottom = Clamp32(std::min<int64_t>(rec.pt[1].y, n));
    out.right = Clamp32(std::min<int64_t>(rec.pt[2].x, set.width));
    out.top = std::max(0, rec.pt[3].y);
    // A paper longer than the lines left after the leading margin cannot have been seen whole:
    // 3500 lines less a margin of 20 are too few for a length of 3500. A length of 0 skips the
    // test.
    if (m_option.paperLength != 0 && n - m_option.leadingMargin < m_option.paperLength) {
        roll_back_result(out, set);
        return;
    }
    // The corners are labelled by the slant: from the trailing left corner
    // for a wide slant (dy < dx), from the leading left one otherwise.
    const tagPOINT order = out.slant.y < out.slant.x ? tagPOINT{1, 0} : tagPOINT{0, 1};
    if (!Qor::Ip::CornersInOrder(order, out.pt))
        roll_back_result(out, set);
}

void CDetectSizeWithDuplex::roll_back_result(tagDETECTSIZEINFO& out, const CImg::tagIMGSET& set) const
{
    const int64_t w = set.width;
    out.slant = tagPOINT{1, 0};
    out.left = std::max(0, m_option.leftMargin);
    out.top = std::max(0, m_option.leadingMargin);
    // A negative right margin repeats the left one: width 2480 and left 30 give 2450.
    out.right = Clamp32(m_option.rightMargin < 0 ? w - out.left : w - m_option.rightMargin);
    // lines() has already taken off the side offset, so it must not be subtracted again here.
    out.bottom = Clamp32(lines());
    out.pt[0] = tagPOINT{out.left, out.bottom};
    out.pt[1] = tagPOINT{out.right, out.bottom};
    out.pt[2] = tagPOINT{out.right, out.top};
    out.pt[3] = tagPOINT{out.left, out.top};
}
