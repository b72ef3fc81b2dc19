// Two-sided shadow-edge size detector.
#include "QorIp/size/DetectSizeWithDuplex2.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/size/ShadowEdgeKit.h"
#include "QorIp/detect/SizeDetectMath.h"

using Qor::tagPOINT;
using Qor::Ip::Clamp32;
using Qor::Ip::kDetectBadData;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;
using Qor::Ip::Scale;
using Qor::Ip::ShadowBandsUsable;
using Qor::Ip::ShadowFilterLine;
using Qor::Ip::ShadowPairUsable;
using Qor::Ip::SlantFromOutline;

namespace {

// Finds the paper of one side from a top and a bottom shadow row gathered over two images. Bands
// pass through piece into m_runner line by line; result lets the runner finish the rows, selects
// the pair for the wanted side and fills a record with slant, rectangle and corners. The slants of
// the two rows must agree, or the page is treated as straight. The rectangle comes from the rows
// and not from the corners, so the duplex offset is taken off each of them separately. make_result
// scales the record to the page, and a failed check replaces the whole result with the margin
// rectangle.
constexpr int32_t kNone = -1;
constexpr int32_t kDefaultTrimMm = 5;
constexpr int32_t kDefaultEdge = 40;
constexpr int32_t kDefaultDark = 100;
constexpr int32_t kNoTopValue = 500000; // a missing top value never wins the minimum
constexpr int64_t kAgreeLimit = 108;    // 1024 sin(about 6 degrees)
constexpr int64_t kAngleScale = 1024;

} // namespace

CDetectSizeWithDuplex2::CDetectSizeWithDuplex2() = default;

long CDetectSizeWithDuplex2::Initialize(const CImg::tagIMGSET& first, const CImg::tagIMGSET& second, tagOPTION& option,
                                        bool swap)
{
    if (option.size != static_cast<int32_t>(sizeof(tagOPTION)) || !ShadowPairUsable(first, second))
        return kDetectHrBadArg;
    // Stays false until the runner is set up, so after a failed init piece and result refuse to
    // work. A bad argument returns earlier and leaves the previous page usable.
    m_bReady = false;
    m_bSwap = swap;
    m_option = tagOPTION{};
    m_infoF = tagDETECTSIZEINFO{};
    m_infoB = tagDETECTSIZEINFO{};
    m_option = option;
    // Only negative values are replaced; a caller's 0 is kept for the trim distance and for the
    // thresholds.
    if (m_option.trimDistance < 0)
        m_option.trimDistance = kDefaultTrimMm;
    if (m_option.edgeThresholdF < 0)
        m_option.edgeThresholdF = kDefaultEdge;
    if (m_option.edgeThresholdB < 0)
        m_option.edgeThresholdB = kDefaultEdge;
    if (m_option.darkThresholdF < 0)
        m_option.darkThresholdF = kDefaultDark;
    if (m_option.darkThresholdB < 0)
        m_option.darkThresholdB = kDefaultDark;
    int ok = 0;
    if (swap) {
        // Seen from the other side; the caller's word may be INT32_MIN.
        tagOPTION turned = m_option;
        // Only the runner gets the turned offset. m_option keeps the caller's sign, which
        // shifted() needs. Widening first lets INT32_MIN be negated, and the clamp brings it back
        // into range.
        turned.duplexOffset = Clamp32(-static_cast<int64_t>(turned.duplexOffset));
        ok = m_runner.init(second, first, turned);
    } else {
        ok = m_runner.init(first, second, m_option);
    }
    // The runner reports failure as 0, the opposite of the codes returned by this class.
    if (ok == 0)
        return kDetectHrNoMemory;
    // At 300 dpi this gives 59 lines, and the default inset on the next line gives 11 pixels.
    m_lFiveMm = first.ydpi * 50 / 254;
    m_lInset = m_option.inset >= 0 ? m_option.inset : first.xdpi * 10 / 254;
    m_first = first;
    m_first.img = nullptr;
    m_bIsFront = true;
    m_bReady = true;
    return 0;
}

long CDetectSizeWithDuplex2::get_current_option(tagOPTION& option) const
{
    // The copy holds the defaults in place of negative values, plus the page fields that the
    // latest result call took over.
    option = m_option;
    return 0;
}

long CDetectSizeWithDuplex2::last(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b)
{
    // Both sets must be filled or both empty. A set with a pointer but no lines fits neither test
    // and ends in kDetectBadData.
    if (a.img != nullptr && a.height != 0 && b.img != nullptr && b.height != 0)
        return piece(a, b);
    if (a.img == nullptr && a.height == 0 && b.img == nullptr && b.height == 0)
        return 0;
    return kDetectBadData;
}

long CDetectSizeWithDuplex2::piece(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b)
{
    if (!m_bReady)
        return kDetectHrBadArg;
    if (!ShadowBandsUsable(a, b, m_first))
        return kDetectHrBadArg;
    // The same exchange as in Initialize, so that each image reaches the filter prepared for it.
    const CImg::tagIMGSET& fBand = m_bSwap ? b : a;
    const CImg::tagIMGSET& bBand = m_bSwap ? a : b;
    CImg::tagIMGSET f = ShadowFilterLine(fBand);
    CImg::tagIMGSET g = ShadowFilterLine(bBand);
    const long h = a.height;
    // Leaves before the reversed start is worked out, which for no lines would lie one line ahead
    // of the band.
    if (h == 0)
        return 0;
    // A reversed front is read from its last line up.
    const long fStep = m_runner.m_reverse ? -fBand.sync : fBand.sync;
    if (m_runner.m_reverse)
        f.img += (h - 1) * fBand.sync;
    for (long y = 0; y < h; ++y) {
        m_runner.runLine(f, g);
        // No step after the last line, which keeps both pointers inside their bands, also when the
        // front runs backwards.
        if (y + 1 < h) {
            f.img += fStep;
            g.img += bBand.sync;
        }
    }
    // Either way the lines held for the next band leave the caller's band.
    m_runner.stackRemainImg();
    return 0;
}

bool CDetectSizeWithDuplex2::shifted() const
{
    // The offset concerns one side only: 8 shifts side 0, -8 shifts side 1, and 0 shifts neither.
    const long o = m_option.duplexOffset;
    return (o > 0 && m_option.side == 0) || (o < 0 && m_option.side == 1);
}

long CDetectSizeWithDuplex2::result(tagDETECTSIZEINFO& info, tagOPTION& option)
{
    if (!m_bReady)
        return kDetectHrBadArg;
    // True for side 0 without swap and for side 1 with swap. Any nonzero side counts as 1 here.
    const bool inB = (option.side != 0) == m_bSwap;
    m_option.paperWidth = option.paperWidth;
    m_option.paperLength = option.paperLength;
    m_option.marginA = option.marginA;
    m_option.marginB = option.marginB;
    m_option.leftMargin = option.leftMargin;
    m_option.rightMargin = option.rightMargin;
    m_option.side = option.side;
    // The mirrored rows exist only after this call, so it has to come before the emptiness and
    // width tests below.
    m_runner.fixEdge();
    // B has its top row from its own filter and its bottom row mirrored from the other image; for
    // F it is the other way round.
    const std::vector<int32_t>& top = inB ? m_runner.m_fltB->m_edge : m_runner.m_edgeB.m_edge;
    const std::vector<int32_t>& bottom = inB ? m_runner.m_edgeF.m_edge : m_runner.m_fltF->m_edge;
    const CImg::tagIMGSET& set = inB ? m_runner.m_imgB : m_runner.m_imgF;
    tagDETECTSIZEINFO& rec = inB ? m_infoB : m_infoF;
    const CEdge& topEdge = inB ? static_cast<const CEdge&>(*m_runner.m_fltB) : m_runner.m_edgeB;
    const CEdge& bottomEdge = inB ? m_runner.m_edgeF : static_cast<const CEdge&>(*m_runner.m_fltF);
    // A row that is empty or has fewer than two distinct edge columns cannot give a slant. The
    // margins then decide, and the call still returns 0.
    if (top.empty() || bottom.empty() || topEdge.getLeftEdge() >= topEdge.getRightEdge() ||
        bottomEdge.getLeftEdge() >= bottomEdge.getRightEdge()) {
        roll_back_result(info, set);
        return 0;
    }
    // Each side has its own choice of whether the bottom row or the top row supplies the slant.
    const bool baseBack = (option.side != 0 ? m_option.baseBackFront : m_option.baseBackBack) != 0;
    calc_slant_and_rect(rec, top, bottom, baseBack);
    calc_points(rec, top, bottom, set);
    if (shifted()) {
        // Moves the corners only; the rectangle gets the same offset in make_result, after it has
        // been limited to the page.
        const int64_t o = std::llabs(m_option.duplexOffset);
        for (tagPOINT& p : rec.pt)
            p.y = Clamp32(p.y - o);
    }
    make_result(info, rec, set, baseBack);
    return 0;
}

// ---- slant ----

bool CDetectSizeWithDuplex2::calc_slant_core(const std::vector<int32_t>& row, bool top, tagPOINT& slant, long start,
                                             long end) const
{
    return SlantFromOutline(row, start, end, static_cast<int32_t>(m_lFiveMm), top, slant);
}

void CDetectSizeWithDuplex2::calc_slant_and_rect(tagDETECTSIZEINFO& rec, const std::vector<int32_t>& top,
                                                 const std::vector<int32_t>& bottom, bool baseBack)
{
    // A row without entries gives l = size - 1 and r = 0, so it cannot widen the range when both
    // rows are merged below.
    auto edges = [](const std::vector<int32_t>& row, long& l, long& r) {
        l = static_cast<long>(row.size()) - 1;
        r = 0;
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i] != kNone) {
                l = static_cast<long>(i);
                break;
            }
        for (std::size_t i = row.size(); i-- > 0;)
            if (row[i] != kNone) {
                r = static_cast<long>(i);
                break;
            }
    };
    // Leaves out 5 mm at both ends of the row when enough remains. With 59 lines, 100 to 2000
    // becomes 159 to 1941, but 100 to 200 would turn over and is used in full.
    auto range = [&](long l, long r, long& s, long& e) {
        s = l + m_lFiveMm;
        e = r - m_lFiveMm;
        if (s >= e) {
            s = l;
            e = r;
        }
    };
    long l1 = 0, r1 = 0, l2 = 0, r2 = 0, s = 0, e = 0;
    edges(top, l1, r1);
    edges(bottom, l2, r2);
    tagPOINT s1{1, 0}, s2{1, 0};
    range(l1, r1, s, e);
    const bool ok1 = calc_slant_core(top, true, s1, s, e);
    range(l2, r2, s, e);
    const bool ok2 = calc_slant_core(bottom, false, s2, s, e);
    // Brings the bottom vector into the component order of the top one, since the test below
    // compares them part by part: {2, 100} becomes {100, 2}. A vector with no y part stays as it
    // is.
    if (s2.y != 0)
        std::swap(s2.x, s2.y);
    rec.slant = tagPOINT{1, 0};
    // Compares cross / dot, the tangent of the angle between the slants, without dividing. For
    // {100, 2} and {100, 5} they are 300 and 10010, and 307200 < 1081080 agrees. With {100, 15}
    // they are 1300 and 10030, and 1331200 is above 1083240, so the slant stays {1, 0}.
    if (ok1 && ok2) {
        const int64_t cross = static_cast<int64_t>(s2.y) * s1.x - static_cast<int64_t>(s2.x) * s1.y;
        const int64_t dot = static_cast<int64_t>(s2.y) * s1.y + static_cast<int64_t>(s2.x) * s1.x;
        if (kAngleScale * std::llabs(cross) < kAgreeLimit * std::llabs(dot))
            rec.slant = baseBack ? s2 : s1;
    }
    OutputSlantData_ForDebugDuplex(s1);
    // Uses the full extent of both rows, not the shortened range on which the slants were
    // measured.
    rec.left = Clamp32(std::min(l1, l2));
    rec.right = Clamp32(std::max(r1, r2));
    int32_t t = kNoTopValue;
    bool any = false;
    for (int32_t v : top) {
        any = any || v != kNone;
        t = std::min(t, v < 0 ? kNoTopValue : v);
    }
    rec.top = any ? t : kNone;
    // Missing entries of -1 cannot win the maximum. The row must not be empty, because the
    // iterator is dereferenced; result has already turned such rows away.
    rec.bottom = *std::max_element(bottom.begin(), bottom.end());
}

// ---- corners ----

void CDetectSizeWithDuplex2::calc_points(tagDETECTSIZEINFO& rec, const std::vector<int32_t>& top,
                                         const std::vector<int32_t>& bottom, const CImg::tagIMGSET& set) const
{
    // The inset is counted in page columns, while the rows have fewer columns when ydpi is the
    // smaller: 24 at 600 x 300 dpi becomes 12.
    int32_t k = Clamp32(m_lInset);
    if (k != 0 && set.ydpi > 0 && set.ydpi < set.xdpi)
        k = Scale(k, set.ydpi, set.xdpi);
    const int64_t sx = rec.slant.x, sy = rec.slant.y;
    // Neither component may be zero as a divisor below. On a straight page k = 11 moves left from
    // 100 to 105 but bottom from 3000 to 2989, half the inset across and all of it down.
    if (sx == 0 || sy == 0) {
        const int32_t l = Clamp32(static_cast<int64_t>(rec.left) + k / 2);
        const int32_t r = Clamp32(static_cast<int64_t>(rec.right) - k / 2);
        const int32_t b = Clamp32(static_cast<int64_t>(rec.bottom) - k);
        const int32_t t = Clamp32(static_cast<int64_t>(rec.top) + k);
        rec.pt[0] = tagPOINT{l, b};
        rec.pt[1] = tagPOINT{r, b};
        rec.pt[2] = tagPOINT{r, t};
        rec.pt[3] = tagPOINT{l, t};
        return;
    }
    // A is the smaller component and B carries the direction in its sign: {100, 2} gives A = 2, B
    // = -100, while {2, 100} gives A = 2, B = 100.
    const int64_t A = sy < sx ? sy : sx;
    const int64_t B = sy < sx ? -sx : sy;
    const long n = static_cast<long>(std::min(top.size(), bottom.size()));
    // The merged range can reach beyond the shorter row; clamping to the common size keeps the
    // index valid for both. It needs n of at least 1.
    const long left = std::clamp<long>(rec.left, 0, n - 1);
    const long right = std::clamp<long>(rec.right, 0, n - 1);
    // The inner range serves v only. u must see the outermost columns, since these decide where
    // the sides of the paper lie.
    long vl = left + m_lFiveMm, vr = right - m_lFiveMm;
    if (vl > vr) {
        vl = left;
        vr = right;
    }
    int64_t u1 = INT32_MAX, u2 = INT32_MIN, v1 = INT32_MAX, v2 = INT32_MIN;
    for (const std::vector<int32_t>* row : {&top, &bottom})
        for (long x = left; x <= right; ++x) {
            const int64_t y = (*row)[static_cast<std::size_t>(x)];
            if (y == kNone)
                continue;
            const int64_t u = (A * y - B * x) / A;
            u1 = std::min(u1, u);
            u2 = std::max(u2, u);
            if (x >= vl && x <= vr) {
                const int64_t v = (B * y + A * x) / B;
                v1 = std::min(v1, v);
                v2 = std::max(v2, v);
            }
        }
    const int32_t a = Clamp32(A), b = Clamp32(B);
    const int32_t U1 = Clamp32(u1), U2 = Clamp32(u2), V1 = Clamp32(v1), V2 = Clamp32(v2);
    // Because u rises with the column for negative B and falls for positive B, the pairing
    // differs. It gives corner 0 at the bottom left in the first case and at the top left in the
    // second.
    if (B < 1) {
        rec.pt[0] = cross(a, b, U1, V2);
        rec.pt[1] = cross(a, b, U2, V2);
        rec.pt[2] = cross(a, b, U2, V1);
        rec.pt[3] = cross(a, b, U1, V1);
    } else {
        rec.pt[0] = cross(a, b, U2, V1);
        rec.pt[1] = cross(a, b, U2, V2);
        rec.pt[2] = cross(a, b, U1, V2);
        rec.pt[3] = cross(a, b, U1, V1);
    }
    if (k == 0)
        return;
    const int64_t len = Qor::Ip::VectorLength(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
    if (len == 0)
        return;
    const int64_t pA = A * k / len, nA = (-A * k) / len, pB = B * k / len, nB = (-B * k) / len;
    const int64_t moves[2][4][2] = {{{pA + pB, nA + pB}, {nA + pB, nA + nB}, {nA + nB, pA + nB}, {pA + nB, pA + pB}},
                                    {{pA + pB, pA + pB}, {nA + pB, pA + nB}, {nA + nB, pA + nB}, {pA + nB, pA + pB}}};
    const int m = B < A ? 0 : 1;
    for (int i = 0; i < 4; ++i) {
        rec.pt[i].x = Clamp32(rec.pt[i].x + moves[m][i][0]);
        rec.pt[i].y = Clamp32(rec.pt[i].y + moves[m][i][1]);
    }
}

// ---- result ----

void CDetectSizeWithDuplex2::revise_datas(tagDETECTSIZEINFO& rec, const CImg::tagIMGSET& set) const
{
    const int64_t x = set.xdpi, y = set.ydpi;
    // Equal resolutions need no scaling, and a resolution below 1 would be no use as a divisor.
    if (x == y || x < 1 || y < 1)
        return;
    // Only columns are scaled; line values stay as they are. At 600 x 300 dpi column 500 becomes
    // 1000.
    for (tagPOINT& p : rec.pt)
        p.x = Scale(p.x, x, y);
    rec.left = Scale(rec.left, x, y);
    rec.right = Scale(rec.right, x, y);
    // The slant is scaled as the direction it stands for: a narrow vector
    // (x < y) carries its horizontal part in y.
    if (rec.slant.x >= rec.slant.y)
        rec.slant.x = Scale(rec.slant.x, x, y);
    else
        rec.slant.y = Scale(rec.slant.y, x, y);
}

void CDetectSizeWithDuplex2::make_result(tagDETECTSIZEINFO& info, tagDETECTSIZEINFO& rec, const CImg::tagIMGSET& set,
                                         bool baseBack)
{
    // Must come first, because the right edge is compared with the page width, which is in page
    // columns.
    revise_datas(rec, set);
    int64_t n = lines();
    info.slant = rec.slant;
    for (int i = 0; i < 4; ++i)
        info.pt[i] = rec.pt[i];
    info.left = std::max(0, rec.left);
    info.top = std::max(0, rec.top);
    info.right = Clamp32(std::min<int64_t>(rec.right, set.width));
    info.bottom = Clamp32(std::min<int64_t>(rec.bottom, n));
    if (shifted()) {
        // The bottom was limited to all lines before the offset is removed: 3010 on a page of 3000
        // lines becomes 3000, then 2988 for an offset of 12. n is reduced too, for the length
        // check.
        const int64_t o = std::llabs(m_option.duplexOffset);
        info.bottom = Clamp32(std::max<int64_t>(0, info.bottom - o));
        info.top = Clamp32(std::max<int64_t>(0, info.top - o));
        n -= o;
    }
    // The flag switches off the margin check as well as the length check; the corner check at the
    // end still applies.
    if ((m_option.flags & kFlagNoLengthCheck) == 0) {
        // The lines below the top margin must hold the known paper length. A length of 0 means
        // there is nothing to compare.
        if (m_option.paperLength != 0 && n - m_option.marginB < m_option.paperLength) {
            roll_back_result(info, set);
            return;
        }
        // A slant taken from the bottom edge needs 5 mm of marginA: at 300 dpi 300 * 5000 / 25400
        // = 59 lines, so 58 falls back to the margins.
        if (baseBack && m_option.marginA < static_cast<int64_t>(set.ydpi) * 5000 / 25400) {
            roll_back_result(info, set);
            return;
        }
    }
    if (!revise_result(info))
        roll_back_result(info, set);
}

bool CDetectSizeWithDuplex2::revise_result(const tagDETECTSIZEINFO& info) const
{
    // Only tests the corners against the slant and changes nothing; the caller does the replacing.
    return Qor::Ip::CornersInOrder(info.slant, info.pt);
}

void CDetectSizeWithDuplex2::roll_back_result(tagDETECTSIZEINFO& info, const CImg::tagIMGSET& set) const
{
    const int64_t w = set.width;
    info.slant = tagPOINT{1, 0};
    info.left = std::max(0, m_option.leftMargin);
    info.top = std::max(0, m_option.marginB);
    // A negative right margin mirrors the left one, while 0 puts the edge at the page width.
    info.right = Clamp32(m_option.rightMargin < 0 ? w - info.left : w - m_option.rightMargin);
    // Starts from lines() again and takes the offset off itself, so it does not depend on how far
    // make_result had reduced its own count.
    int64_t bottom = lines();
    if (shifted())
        bottom -= std::llabs(m_option.duplexOffset);
    info.bottom = Clamp32(bottom);
    info.pt[0] = tagPOINT{info.left, info.bottom};
    info.pt[1] = tagPOINT{info.right, info.bottom};
    info.pt[2] = tagPOINT{info.right, info.top};
    info.pt[3] = tagPOINT{info.left, info.top};
}
