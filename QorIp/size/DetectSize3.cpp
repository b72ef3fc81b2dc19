// Simplex size detector.
#include "QorIp/size/DetectSize3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/size/LineWindow.h"
#include "QorIp/detect/RemovePVec.h"
#include "QorIp/detect/SizeDetectMath.h"

using Qor::tagPOINT;
using Qor::Ip::Clamp32;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;
using Qor::Ip::Scale;

namespace {

// Turns per-column records of where the image changed into four corners, a slant and a bounding
// rectangle, or into a fallback rectangle when the checks fail. Initialize sizes the rows, piece
// lets the scanner fill them band by band through m_pRows, and result reworks them in place, so a
// page gives one result before Initialize has to run again. Two combined rows, kShadow and
// kBorder, drive slant, rectangle and corners; shadowAtTop decides which of them is the leading
// edge. The steps work at the lower of the two resolutions and revise_datas brings the result back
// to page pixels. kNone marks a column without a value.
constexpr int32_t kNone = -1;
constexpr int32_t kDefaultLow = 10;
constexpr int32_t kDefaultHigh = 50;
constexpr int32_t kDefaultDark = 100;
constexpr int32_t kNoTopValue = 500000; // a missing top value never wins the minimum
constexpr int64_t kConfirmLimit = 18;   // 1024 sin(about 1 degree)
constexpr int64_t kRejectLimit = 108;   // 1024 sin(about 6 degrees)
constexpr int64_t kAngleScale = 1024;
// Indexes into m_EdgePoints and m_pRows. The revise steps combine the two runs into kBorder and
// the two shadow rows into kShadow.
enum Row {
    kDarkRun,
    kBrightRun,
    kShadowNear,
    kShadowFar,
    kBorder,
    kShadow
};

// A row without values gives its size here and kNone from LastValid, so callers see "nothing
// found" as first >= last.
int32_t FirstValid(const std::vector<int32_t>& row)
{
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] != kNone)
            return static_cast<int32_t>(i);
    return static_cast<int32_t>(row.size());
}

int32_t LastValid(const std::vector<int32_t>& row)
{
    for (std::size_t i = row.size(); i-- > 0;)
        if (row[i] != kNone)
            return static_cast<int32_t>(i);
    return kNone;
}

// The slant direction (A, B): (sx, sy) for a wide vector, (sy, -sx) else.
struct Direction {
    // a is the larger component and b / a the slope in lines per column. A narrow vector such as
    // (3, 100) becomes a = 100, b = -3: an edge that climbs to smaller lines towards the right.
    int64_t a;
    int64_t b;
    explicit Direction(tagPOINT s) : a(s.x >= s.y ? s.x : s.y), b(s.x >= s.y ? s.y : -static_cast<int64_t>(s.x)) {}
    int64_t along(int64_t x, int64_t y) const { return (a * y - b * x) / a; }
    int64_t across(int64_t x, int64_t y) const { return (b * y + a * x) / a; }
    // The point on along-line c and across-line e.
    tagPOINT corner(int64_t c, int64_t e) const
    {
        // Inverts along and across. With slant (100, 10) the point (200, 50) has along 30 and
        // across 205; corner(30, 205) has d = 10100 and returns x = 100 * 20200 / 10100 = 200 and
        // y = 100 * 5050 / 10100 = 50. The products of three factors need more than 64 bits.
        const __int128 d = static_cast<__int128>(a) * a + static_cast<__int128>(b) * b;
        if (d == 0)
            return tagPOINT{0, 0};
        const __int128 x = static_cast<__int128>(a) * (static_cast<__int128>(a) * e - static_cast<__int128>(b) * c) / d;
        const __int128 y = static_cast<__int128>(a) * (static_cast<__int128>(b) * e + static_cast<__int128>(a) * c) / d;
        return tagPOINT{Clamp32(x), Clamp32(y)};
    }
};

} // namespace

CDetectSize3::CDetectSize3() = default;

long CDetectSize3::Initialize(CImg::tagIMGSET& img, tagOPTION& option)
{
    // Resolutions past 32 bits are refused, as by the other size detectors:
    // the millimetre lengths and the rescaling multiply them in 64 bits.
    if (option.size != static_cast<int32_t>(sizeof(tagOPTION)) || img.xdpi < 1 || img.ydpi < 1 || img.width < 0 ||
        img.width > INT32_MAX || img.xdpi > INT32_MAX || img.ydpi > INT32_MAX)
        return kDetectHrBadArg;
    // Nothing of the previous page may survive: calc_rect, for one, leaves m_left at this 0 when
    // the shadow row has no value. A refused argument returns before this point and leaves the old
    // page as it was.
    m_slant = tagPOINT{};
    m_candidate = {};
    m_left = m_bottom = m_right = m_top = 0;
    m_pt = {};
    m_q = {};
    m_option = tagOPTION{};
    m_input = m_work = CImg::tagIMGSET{};
    m_bConfirmed = m_bRefTop = false;
    try {
        for (int i = 0; i < kRows; ++i) {
            m_EdgePoints[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(img.width), kNone);
            m_pRows[i] = m_EdgePoints[static_cast<std::size_t>(i)].data();
        }
    } catch (const std::bad_alloc&) {
        return kDetectHrNoMemory;
    }
    // The rows are empty now, and that is the mark by which piece and result refuse to work.
    if (img.width == 0)
        return kDetectHrNoMemory;
    m_img = img;
    m_option = option;
    // 100 / 254 of an inch is one centimetre, about 118 pixels at 300 dpi. The inset default below
    // is a tenth of that, 1 mm.
    m_lTenMm = Scale(static_cast<int32_t>(std::min<long>(img.xdpi, INT32_MAX)), 100, 254);
    m_lInset =
        option.inset >= 0 ? option.inset : Scale(static_cast<int32_t>(std::min<long>(img.xdpi, INT32_MAX)), 10, 254);
    // 1.5 mm in lines, about 17 at 300 dpi and at least 1. It stands in for a run cap or line
    // distance below 1.
    const int32_t lines15 = std::max(1, Scale(static_cast<int32_t>(std::min<long>(img.ydpi, INT32_MAX)), 15, 254));
    if (m_option.runCap < 1)
        m_option.runCap = lines15;
    if (m_option.darkLevel < 1)
        m_option.darkLevel = kDefaultDark;
    if (m_option.lineDistance < 1)
        m_option.lineDistance = lines15;
    // Only the low byte of a given threshold counts, so 256 acts as 0; a negative one selects the
    // default.
    unsigned char thresholds[2] = {
        static_cast<unsigned char>(option.lowThreshold >= 0 ? option.lowThreshold & 0xff : kDefaultLow),
        static_cast<unsigned char>(option.highThreshold >= 0 ? option.highThreshold & 0xff : kDefaultHigh)};
    const long rc = m_scanner.initialize(img, thresholds, m_option.lineDistance, m_option.darkLevel,
                                         m_option.shadowAtTop != 0, m_option.runCap);
    if (rc != 0) {
        // Emptying the rows makes piece and result refuse the page after a scanner that did not
        // start.
        m_EdgePoints = {};
        return rc;
    }
    m_lPageSync = Qor::Ip::PageLineBytes(img);
    // m_input keeps the page's format and resolution without its pixels. m_work starts equal and
    // is changed by revise_resolution while the rows are at a reduced resolution.
    m_input = img;
    m_input.img = nullptr;
    m_input.sync = 0;
    m_work = m_input;
    return 0;
}

long CDetectSize3::last(CImg::tagIMGSET& band)
{
    // Returns before any check, so an empty closing band gives 0 even without a page.
    if (band.img == nullptr || band.height == 0)
        return 0;
    return piece(band);
}

long CDetectSize3::piece(CImg::tagIMGSET& band)
{
    // The scanner keeps m_lPageSync bytes of each pending line, so a band
    // with shorter lines would be read past its end.
    if (m_EdgePoints[0].empty() || !Qor::Ip::BandFitsPage(band, m_img, m_lPageSync))
        return kDetectHrBadArg;
    Qor::Ip::ForEachScanLine(band, [&](CImg::tagIMGSET& line) { m_scanner.search(line, m_pRows); });
    m_scanner.end();
    return 0;
}

bool CDetectSize3::IsTooLongPaper() const
{
    const int64_t len = m_option.paperLength;
    // The limit is 9000 / 254 inch, 900 mm: 10629 lines at 300 dpi. An unknown length, 0, is not
    // too long.
    return len > 0 && len >= static_cast<int64_t>(m_img.ydpi) * 9000 / 254;
}

// One side of the paper shows as a shadow, the other as a border. The steps ask these two methods
// instead of naming a row, so they serve both arrangements.
int CDetectSize3::topRow() const { return m_option.shadowAtTop ? kShadow : kBorder; }

int CDetectSize3::bottomRow() const { return m_option.shadowAtTop ? kBorder : kShadow; }

long CDetectSize3::result(tagDETECTSIZEINFO& info, tagOPTION& option)
{
    if (m_EdgePoints[0].empty())
        return kDetectHrBadArg;
    // Paper size and margins are read afresh here. Levels, distances, sensor points and
    // shadowAtTop stay as Initialize took them, since the scan has already used some of them.
    m_option.paperWidth = option.paperWidth;
    m_option.paperLength = option.paperLength;
    m_option.bottomMargin = option.bottomMargin;
    m_option.topMargin = option.topMargin;
    m_option.leftMargin = option.leftMargin;
    m_option.rightMargin = option.rightMargin;
    try {
        write_original_image();
        // The order matters: the slant needs the combined, filtered rows, the corners need slant
        // and rectangle, and make_result needs all of them. Each step changes the members in
        // place.
        revise_edge_data();
        dump_edge();
        write_side_edge();
        calc_slant_and_rect();
        dump_edge2();
        write_side_edge2();
        calc_points();
        write_original_image_with_result();
        write_rct();
        make_result(info);
        write_compare_image();
    } catch (long code) {
        return code;
    }
    return 0;
}

long CDetectSize3::result(CImg::tagIMGSET& img, tagDETECTSIZEINFO& info, tagOPTION& option)
{
    return Qor::Ip::WholeImageResult(*this, img, info, option, kDetectHrBadArg);
}

// ---- edge rows ----

void CDetectSize3::revise_edge_data()
{
    // Must come first: the two steps after it add distances in working lines, which fit only
    // rescaled rows. The filter comes last because it works on the combined rows.
    revise_resolution();
    revise_shadow_edge_data();
    revise_border_edge_data();
    remove_noize();
}

void CDetectSize3::revise_resolution()
{
    // Brings both axes to the lower resolution so that slopes and angles are true. At 600 x 300
    // dpi the columns are thinned to half; at 300 x 600 dpi the line values shrink instead and the
    // columns stay.
    const int64_t x = m_input.xdpi, y = m_input.ydpi;
    if (x == 0 || y == 0 || x == y)
        return;
    if (y < x) {
        const int64_t thin = Qor::Ip::ThinColumns(m_EdgePoints, x, y);
        // Thinning changes the vectors, so the raw pointers are taken again.
        for (int i = 0; i < kRows; ++i)
            m_pRows[i] = m_EdgePoints[static_cast<std::size_t>(i)].data();
        m_work.xdpi = m_input.ydpi;
        m_work.width = static_cast<long>(thin);
        // Both lengths are in columns and must shrink with them. The other branch leaves them
        // alone, as its column spacing does not change.
        m_lTenMm = Scale(m_lTenMm, y, x);
        m_lInset = Scale(m_lInset, y, x);
    } else {
        Qor::Ip::ScaleValues(m_EdgePoints, x, y);
        m_work.ydpi = m_input.xdpi;
        m_work.height = static_cast<long>(x * m_input.height / y);
    }
}

void CDetectSize3::revise_shadow_edge_data()
{
    auto& r2 = m_EdgePoints[kShadowNear];
    auto& r3 = m_EdgePoints[kShadowFar];
    auto& r5 = m_EdgePoints[kShadow];
    const int32_t dist = Clamp32(workLines(n()));
    for (std::size_t c = 0; c < r5.size(); ++c) {
        if (!m_option.shadowAtTop) {
            // As trailing edge the later of the two changes counts. kNone is below every valid
            // line, so the maximum also picks the valid entry when only one exists.
            r5[c] = r3[c] == kNone ? r2[c] : std::max(r2[c], r3[c]);
            continue;
        }
        // As leading edge both entries move down by the scanner's distance and the earlier one
        // counts: 40 and 55 with a distance of 17 become 57 and 72, giving 57. A missing entry is
        // sorted out first, since -1 would win the minimum.
        if (r2[c] != kNone)
            r2[c] = Clamp32(static_cast<int64_t>(r2[c]) + dist);
        if (r3[c] != kNone)
            r3[c] = Clamp32(static_cast<int64_t>(r3[c]) + dist);
        if (r2[c] == kNone)
            r5[c] = r3[c];
        else if (r3[c] == kNone)
            r5[c] = r2[c];
        else
            r5[c] = std::min(r2[c], r3[c]);
    }
}

void CDetectSize3::revise_border_edge_data()
{
    auto& r0 = m_EdgePoints[kDarkRun];
    auto& r1 = m_EdgePoints[kBrightRun];
    auto& r4 = m_EdgePoints[kBorder];
    const int64_t dist = workLines(n());
    const int64_t halfMm = static_cast<int64_t>(m_work.ydpi) * 5 / 254;
    for (std::size_t c = 0; c < r4.size(); ++c) {
        // The border needs both runs in a column; one alone is not taken as an edge.
        if (r0[c] == kNone || r1[c] == kNone) {
            r4[c] = kNone;
            continue;
        }
        if (m_option.shadowAtTop) {
            // The border is the trailing edge here. Only the dark run moves back, possibly below
            // 0, but the later of the two is kept, so the result is never before the bright run's
            // line.
            r0[c] = Clamp32(r0[c] - dist);
            r4[c] = std::max(r0[c], r1[c]);
        } else {
            // The border is the leading edge here. The bright run wins only if it is more than
            // half a millimetre earlier. With distance 17 at 300 dpi (half a millimetre is 5
            // lines), dark 100 and bright 70 become 117 and 100, and 100 is taken; bright 90
            // becomes 120 and 117 stays.
            r0[c] = Clamp32(r0[c] + dist);
            r1[c] = Clamp32(r1[c] + dist * 9 / 5);
            r4[c] = r1[c] + halfMm < r0[c] ? r1[c] : r0[c];
        }
    }
}

void CDetectSize3::remove_noize()
{
    const int32_t limit = Scale(static_cast<int32_t>(std::min<long>(m_input.xdpi, INT32_MAX)), 100, 254);
    // Only the combined rows are filtered; slant, rectangle and corners read no others.
    auto& r5 = m_EdgePoints[kShadow];
    auto& r4 = m_EdgePoints[kBorder];
    filtering_edge_data(r5.data(), static_cast<uint32_t>(r5.size()), limit);
    filtering_edge_data(r4.data(), static_cast<uint32_t>(r4.size()), limit);
}

void CDetectSize3::edge_remove_from_bottom(std::vector<int32_t>& row)
{
    // No edge can lie after the last scanned line, so such entries are dropped before the outline
    // is formed.
    const int64_t counter = workLines(m_scanner.counter());
    for (int32_t& v : row)
        if (v > counter)
            v = kNone;
}

// ---- slant ----

bool CDetectSize3::calc_slant_and_width_core(std::vector<int32_t>& row, bool top, tagPOINT& slant, int32_t& first,
                                             int32_t& last)
{
    // Both are set even when the method returns false. The caller relies on that: an empty row
    // reports its size and -1, which lose its minimum and maximum.
    first = FirstValid(row);
    last = LastValid(row);
    if (first >= last)
        return false;
    const int64_t wx = m_work.xdpi;
    // About 1 mm of columns, 11 at 300 dpi, and 3 up to 101 dpi. It is made odd so that the median
    // window has a middle column: 102 dpi gives 4, then 5.
    int32_t window = wx * 100 > 10159 ? static_cast<int32_t>(wx * 100 / 2540) : 3;
    if (window % 2 == 0)
        ++window;
    // Works on the member row itself, so the smoothing and the removals below also shape the
    // rectangle and the corners later.
    revise_median_ex(row.data() + first, last - first, window);
    if (top) {
        const int64_t trusted = workLines(n()) * 180 / 100;
        for (int32_t c = first; c < last; ++c)
            if (row[static_cast<std::size_t>(c)] <= trusted)
                row[static_cast<std::size_t>(c)] = kNone;
    } else {
        edge_remove_from_bottom(row);
    }
    EdgeChain chain;
    int32_t extreme = first;
    get_outline_ex(row.data(), first, last, chain, extreme, top);
    EdgeChainPair parts;
    get_sep_xvec_ex(row.data(), chain, &parts, top);
    if (parts[0].empty() || parts[1].empty())
        return false;
    // The outline comes in two parts. If the stretch between their ends is at least as long as
    // either part, the edge is taken as level; otherwise the longer part gives the slant, the
    // second one on a tie.
    const int32_t lenA = std::abs(parts[0].back() - parts[0].front());
    const int32_t lenB = std::abs(parts[1].front() - parts[1].back());
    const int32_t flat = std::abs(parts[1].back() - parts[0].back());
    if (flat >= lenA && flat >= lenB) {
        slant = tagPOINT{flat, 0};
        return true;
    }
    const bool useA = lenA > lenB;
    std::vector<tagPOINT> vec;
    get_pvec(row.data(), useA ? parts[0] : parts[1], vec);
    vec.erase(std::remove_if(vec.begin(), vec.end(), CRemovePVec(m_lTenMm)), vec.end());
    if (vec.empty())
        return false;
    // With several pieces left, the widest one (on equal width the one with the larger y) sets a
    // reference slope, and CRemovePVec2 drops pieces by that slope.
    if (vec.size() >= 2) {
        const tagPOINT* ref = &vec.front();
        for (const tagPOINT& v : vec)
            if (v.x > ref->x || (v.x == ref->x && v.y > ref->y))
                ref = &v;
        const double s = static_cast<double>(ref->y) / ref->x;
        vec.erase(std::remove_if(vec.begin(), vec.end(), CRemovePVec2(s)), vec.end());
    }
    int64_t sx = 0, sy = 0;
    // Summing the vectors weighs each piece by its length: (100, 2) and (50, 2) give (150, 4), not
    // the plain mean of the two slopes.
    for (const tagPOINT& v : vec) {
        sx += v.x;
        sy += v.y;
    }
    // The first part is stored with its components exchanged, the narrow form that Direction reads
    // as a negative slope.
    slant = useA ? tagPOINT{Clamp32(sy), Clamp32(sx)} : tagPOINT{Clamp32(sx), Clamp32(sy)};
    return true;
}

void CDetectSize3::calc_slant_and_rect()
{
    m_bConfirmed = false;
    m_bRefTop = true;
    tagPOINT s1{}, s2{};
    int32_t f1 = 0, l1 = 0, f2 = 0, l2 = 0;
    const bool r1 = calc_slant_and_width_core(m_EdgePoints[static_cast<std::size_t>(topRow())], true, s1, f1, l1);
    const bool r2 = calc_slant_and_width_core(m_EdgePoints[static_cast<std::size_t>(bottomRow())], false, s2, f2, l2);
    // The outline bulges the other way on the trailing edge, so the same part means the opposite
    // slope there. Exchanging the components puts s2 in the same sense as s1; a level (x, 0) needs
    // no exchange.
    if (s2.y != 0)
        std::swap(s2.x, s2.y);
    const bool shadowFound = m_option.shadowAtTop ? r1 : r2;
    // Without an outline from the shadow row, or with overlong paper, no slant is attempted and
    // the upright rectangle of the rows is used.
    if (!shadowFound || IsTooLongPaper()) {
        m_slant = tagPOINT{1, 0};
        calc_rect();
        return;
    }
    // An edge without a slant borrows the other one's. The two then agree trivially, so a borrowed
    // slant must not count as confirmed.
    const bool fallback = !r1 || !r2;
    if (!r1)
        s1 = s2;
    if (!r2)
        s2 = s1;
    m_candidate = {s1, s2};
    // m_bRefTop records which edge the chosen slant really came from, also after borrowing. The
    // length and line checks and the slant rollback depend on it.
    if (!m_option.baseBack) {
        m_slant = s1;
        m_bRefTop = r1;
    } else {
        m_slant = s2;
        m_bRefTop = !r2;
    }
    m_left = std::min(f1, f2);
    m_right = std::max(l1, l2);
    rect_top_bottom();
    auto turn = [](tagPOINT v) {
        return v.x < v.y ? std::array<int64_t, 2>{v.y, -static_cast<int64_t>(v.x)} : std::array<int64_t, 2>{v.x, v.y};
    };
    const auto a = turn(s1), b = turn(s2);
    // |cross| / |dot| is the tangent of the angle between the two slants. For (1000, 10) and
    // (1000, 20), 1024 * 10000 stays below 18 * 1000200, so they confirm each other. With (1000,
    // 150) as the second, 1024 * 140000 exceeds 108 * 1001500 and the slant is dropped to level.
    // In between, the chosen slant stays unconfirmed.
    const __int128 cross = static_cast<__int128>(a[0]) * b[1] - static_cast<__int128>(b[0]) * a[1];
    const __int128 dot = static_cast<__int128>(a[0]) * b[0] + static_cast<__int128>(a[1]) * b[1];
    const __int128 ac = kAngleScale * (cross < 0 ? -cross : cross);
    const __int128 ad = dot < 0 ? -dot : dot;
    if (ac <= kConfirmLimit * ad)
        m_bConfirmed = !fallback;
    else if (ac >= kRejectLimit * ad)
        m_slant = tagPOINT{1, 0};
}

void CDetectSize3::rect_top_bottom()
{
    const auto& t = m_EdgePoints[static_cast<std::size_t>(topRow())];
    const auto& b = m_EdgePoints[static_cast<std::size_t>(bottomRow())];
    int32_t top = kNoTopValue;
    bool any = false;
    for (int32_t v : t) {
        any = any || v != kNone;
        // kNone would win the minimum, so it is replaced by a large value. The maximum below needs
        // no such care; a row without values gives kNone by itself.
        top = std::min(top, v < 0 ? kNoTopValue : v);
    }
    m_top = any ? top : kNone;
    m_bottom = b.empty() ? kNone : *std::max_element(b.begin(), b.end());
}

void CDetectSize3::calc_rect()
{
    const auto& r5 = m_EdgePoints[kShadow];
    const auto& r4 = m_EdgePoints[kBorder];
    const int32_t f5 = FirstValid(r5), f4 = FirstValid(r4);
    const int32_t l5 = LastValid(r5), l4 = LastValid(r4);
    // The shadow row sets the sides and the border row may only widen them: shadow 20 to 900 and
    // border 12 to 880 give 12 to 900.
    if (l5 != kNone)
        m_left = f5;
    if (l4 != kNone && f4 < m_left)
        m_left = f4;
    if (l5 != kNone)
        m_right = l5;
    if (l4 != kNone && l4 > m_right)
        m_right = l4;
    rect_top_bottom();
}

// ---- corners ----

// The corners of the rectangle, pulled in by k (half of it sideways).
void CDetectSize3::rect_points(std::array<tagPOINT, 4>& p, int32_t k) const
{
    const int32_t l = Clamp32(static_cast<int64_t>(m_left) + k / 2);
    const int32_t r = Clamp32(static_cast<int64_t>(m_right) - k / 2);
    const int32_t b = Clamp32(static_cast<int64_t>(m_bottom) - k);
    const int32_t t = Clamp32(static_cast<int64_t>(m_top) + k);
    // Corner order for a level or wide slant: trailing left, trailing right, leading right,
    // leading left. With k = 11, left 100 becomes 105, right 900 becomes 895, bottom 1000 becomes
    // 989 and top 50 becomes 61.
    p = {tagPOINT{l, b}, tagPOINT{r, b}, tagPOINT{r, t}, tagPOINT{l, t}};
}

void CDetectSize3::calc_points()
{
    const int32_t k = m_lInset;
    if (m_slant.x == 0 || m_slant.y == 0) {
        if (!m_bConfirmed) {
            rect_points(m_pt, k);
        } else {
            const auto& r5 = m_EdgePoints[kShadow];
            const int32_t len = static_cast<int32_t>(r5.size());
            // For a confirmed slant the sides come from the shadow row alone. Where the paper
            // reaches the first or last column, the image border itself is the side.
            int32_t xl = 0;
            if (!(m_left < 1 || r5.empty() || r5[0] >= 0)) {
                const int32_t f = FirstValid(r5);
                xl = f < len ? f : 0;
            }
            int32_t xr = len - 1;
            if (static_cast<int64_t>(m_right) + 1 < len) {
                const int32_t l = LastValid(r5);
                xr = l != kNone ? l : len - 1;
            }
            const int32_t b = Clamp32(static_cast<int64_t>(m_bottom) - k);
            const int32_t t = Clamp32(static_cast<int64_t>(m_top) + k);
            const int32_t l = Clamp32(static_cast<int64_t>(xl) + k / 2);
            const int32_t r = Clamp32(static_cast<int64_t>(xr) - k / 2);
            m_pt = {tagPOINT{l, b}, tagPOINT{r, b}, tagPOINT{r, t}, tagPOINT{l, t}};
        }
        // m_q is the path that check_document_line follows: first corner, the corner at the
        // reference edge, third corner. It stays at the working resolution, like the rows it is
        // compared with.
        m_q = {m_pt[0], m_bRefTop ? m_pt[3] : m_pt[1], m_pt[2]};
        return;
    }
    calc_intercept();
    // Taken before the corners are pulled in, so the path lies on the detected edge and not on the
    // inset one.
    m_q = {m_pt[0], m_bRefTop ? m_pt[3] : m_pt[1], m_pt[2]};
    const int64_t sx = m_slant.x, sy = m_slant.y;
    const int32_t h = Qor::Ip::VectorLength(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
    if (h == 0) {
        rect_points(m_pt, k);
        return;
    }
    if (k == 0)
        return;
    // Each term of a move is scaled by k / h and truncated on its own: a
    // move (a sx + b sy) becomes a sx k / h + b sy k / h.
    auto by = [&](int64_t term) { return static_cast<int64_t>(static_cast<__int128>(term) * k / h); };
    // Per point the x and y move as coefficients of (sx, sy).
    using Move = std::array<int64_t, 4>;
    // Trailing corners move twice as far along the page as leading ones. With slant (1000, 10), h
    // = 1000 and k = 11 the first corner goes 11 right and 22 up, the last one 11 right and 11
    // down; the sy terms truncate to 0. The second table belongs to the turned corner order
    // calc_intercept sets for a narrow slant.
    const std::array<Move, 4> moves =
        sx > sy ? std::array<Move, 4>{{{1, 2, -2, 1}, {-1, 2, -2, -1}, {-1, -1, 1, -1}, {1, -1, 1, 1}}}
                : std::array<Move, 4>{{{1, 1, -1, 1}, {-2, 1, -1, -2}, {-2, -1, 1, -2}, {1, -1, 1, 1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Move& m = moves[i];
        m_pt[i].x = Clamp32(static_cast<int64_t>(m_pt[i].x) + by(m[0] * sx) + by(m[1] * sy));
        m_pt[i].y = Clamp32(static_cast<int64_t>(m_pt[i].y) + by(m[2] * sx) + by(m[3] * sy));
    }
}

void CDetectSize3::calc_intercept()
{
    const Direction dir(m_slant);
    const auto& r5 = m_EdgePoints[kShadow];
    const auto& r4 = m_EdgePoints[kBorder];
    const int64_t counter = workLines(m_scanner.counter());
    const int64_t dist = workLines(n());
    const int32_t len5 = static_cast<int32_t>(r5.size());
    // The shadow row alone places the sides only for a confirmed slant whose edges keep clear of
    // the first and last scanned lines. Otherwise, or on a side that touches the image border, the
    // border row is consulted too.
    const bool nearBorder = !m_bConfirmed || m_bottom >= counter - dist - 1 || m_top <= dist + 1;
    const bool bothLeft = nearBorder || m_left < 1;
    const bool bothRight = nearBorder || static_cast<int64_t>(m_right) + 1 >= len5;
    const auto& bottomRowV = m_EdgePoints[static_cast<std::size_t>(bottomRow())];
    // Without the shadow on top the top line comes from the border row, in
    // which the darkening and brightening starts are already weighed: the
    // darkening start alone finds the first print, not the paper, on a
    // platen darker than the paper.
    const auto& topRowV = m_EdgePoints[static_cast<std::size_t>(topRow())];
    const std::size_t from = static_cast<std::size_t>(std::clamp(m_left, 0, len5));
    const std::size_t to = static_cast<std::size_t>(std::clamp(m_right, 0, len5));
    int64_t bottom = INT32_MIN, top = INT32_MAX;
    int64_t left5 = INT32_MAX, right5 = INT32_MIN, left4 = INT32_MAX, right4 = INT32_MIN;
    // Shifts every edge point along the slant and keeps the outermost values, so the slanted
    // rectangle encloses the points from m_left up to, but not including, m_right.
    for (std::size_t c = from; c < to; ++c) {
        const int64_t x = static_cast<int64_t>(c);
        if (bottomRowV[c] != kNone)
            bottom = std::max(bottom, dir.along(x, bottomRowV[c]));
        if (topRowV[c] != kNone)
            top = std::min(top, dir.along(x, topRowV[c]));
        if (r5[c] != kNone) {
            left5 = std::min(left5, dir.across(x, r5[c]));
            right5 = std::max(right5, dir.across(x, r5[c]));
        }
        if (r4[c] != kNone) {
            left4 = std::min(left4, dir.across(x, r4[c]));
            right4 = std::max(right4, dir.across(x, r4[c]));
        }
    }
    const int64_t leftBoth = std::min(left5, left4), rightBoth = std::max(right5, right4);
    const int64_t left = bothLeft ? leftBoth : left5;
    const int64_t right = bothRight ? rightBoth : right5;
    const std::array<tagPOINT, 4> chosen = {dir.corner(bottom, left), dir.corner(bottom, right), dir.corner(top, right),
                                            dir.corner(top, left)};
    const std::array<tagPOINT, 4> both = {dir.corner(bottom, leftBoth), dir.corner(bottom, rightBoth),
                                          dir.corner(top, rightBoth), dir.corner(top, leftBoth)};
    std::array<tagPOINT, 4> out{};
    compare_points_result(chosen, both,
                          Scale(static_cast<int32_t>(std::min<long>(m_work.ydpi, INT32_MAX)), 1000, 25400), out);
    // A narrow slant turns the labels by one: m_pt[0] is then leading left, followed by trailing
    // left, trailing right and leading right. The second move table in calc_points relies on this.
    if (m_slant.y < m_slant.x)
        m_pt = out;
    else
        m_pt = {out[3], out[0], out[1], out[2]};
}

// Pulls the second set in by len along the slant, then takes the outermost
// lines over all eight points.  Below 26 dpi len is 0 and nothing moves.
void CDetectSize3::compare_points_result(const std::array<tagPOINT, 4>& a, std::array<tagPOINT, 4> b, int32_t len,
                                         std::array<tagPOINT, 4>& out) const
{
    const Direction dir(m_slant);
    const int64_t sx = m_slant.x, sy = m_slant.y;
    const int64_t h = Qor::Ip::VectorLength(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
    if (h >= 1 && len != 0) {
        const int64_t A = dir.a, B = dir.b;
        auto by = [&](int64_t v) { return v * len / h; };
        // Each corner of b moves inwards by len on both axes of the slanted frame. The wider set
        // therefore counts only where it exceeds the first by more than len: near level with len
        // 11, a left of 95 against 100 becomes 106 and 100 stays, while 80 becomes 91 and wins.
        const std::array<std::array<int64_t, 2>, 4> pull = {
            {{by(A + B), by(B - A)}, {by(B - A), -by(A + B)}, {-by(A + B), by(A - B)}, {by(A - B), by(A + B)}}};
        for (std::size_t i = 0; i < 4; ++i) {
            b[i].x = Clamp32(b[i].x + pull[i][0]);
            b[i].y = Clamp32(b[i].y + pull[i][1]);
        }
    }
    int64_t bottom = INT64_MIN, top = INT64_MAX, left = INT64_MAX, right = INT64_MIN;
    for (const std::array<tagPOINT, 4>* set : {&a, static_cast<const std::array<tagPOINT, 4>*>(&b)})
        for (const tagPOINT& p : *set) {
            const int64_t c = dir.along(p.x, p.y), e = dir.across(p.x, p.y);
            bottom = std::max(bottom, c);
            top = std::min(top, c);
            left = std::min(left, e);
            right = std::max(right, e);
        }
    out = {dir.corner(bottom, left), dir.corner(bottom, right), dir.corner(top, right), dir.corner(top, left)};
}

// ---- result ----

void CDetectSize3::revise_datas()
{
    const int64_t x = m_input.xdpi, y = m_input.ydpi;
    if (x == 0 || y == 0 || x == y)
        return;
    // The slant is scaled as the direction it stands for: a narrow vector
    // (x < y) carries its vertical part in x.
    const Direction dir(m_slant);
    // Works on slope form so that only the changed axis is scaled. At 300 x 600 dpi, slant (1000,
    // 20) becomes (1000, 40), and the narrow (20, 1000) has b = -20, then -40, and returns as (40,
    // 1000).
    int64_t a = dir.a, b = dir.b;
    if (x < y) {
        for (tagPOINT& p : m_pt)
            p.y = Scale(p.y, y, x);
        b = b * y / x;
        m_bottom = Scale(m_bottom, y, x);
        m_top = Scale(m_top, y, x);
    } else {
        for (tagPOINT& p : m_pt)
            p.x = Scale(p.x, x, y);
        a = a * x / y;
        m_left = Scale(m_left, x, y);
        m_right = Scale(m_right, x, y);
    }
    m_slant = b >= 0 ? tagPOINT{Clamp32(a), Clamp32(b)} : tagPOINT{Clamp32(-b), Clamp32(a)};
    // Back at page resolution: make_result now uses counter() and n() without workLines.
    m_work = m_input;
}

void CDetectSize3::make_result(tagDETECTSIZEINFO& info)
{
    revise_datas();
    const int64_t counter = m_scanner.counter();
    const int64_t dist = n();
    const int64_t mm = static_cast<int64_t>(m_work.xdpi) * 1000 / 25400;
    const int64_t width = m_img.width;
    info.slant = m_slant;
    for (std::size_t i = 0; i < 4; ++i)
        info.pt[i] = m_pt[i];
    // The sides take the outer of the corner and the detected column moved in by 1 mm, kept within
    // the image.
    info.left = Clamp32(std::max<int64_t>(0, std::min<int64_t>(m_pt[0].x, m_left + mm)));
    info.right = Clamp32(std::min<int64_t>(width, std::max<int64_t>(m_right - mm, m_pt[2].x)));
    // A trailing corner at least n() lines before the end of the scan gives the detected line.
    // Nearer to the end the corner itself is used, cut at the last line, unless a shadow at the
    // trailing edge ends more than twice that distance before the end.
    if (m_pt[1].y + dist <= counter) {
        info.bottom = m_bottom;
    } else {
        info.bottom = Clamp32(std::min<int64_t>(m_pt[1].y, counter));
        if (!m_option.shadowAtTop && m_bottom + 2 * dist < counter)
            info.bottom = m_bottom;
    }
    if (m_pt[3].y >= dist) {
        info.top = m_top;
    } else {
        info.top = std::max(0, m_pt[3].y);
        if (m_option.shadowAtTop && m_top + 2 * dist > 0)
            info.top = m_top;
    }
    revise_result(info);
}

namespace {
// kPass goes on to the next check, kStand keeps the result and skips the rest, kFull replaces it
// by the margins, kSlantOnly keeps the sides but squares the corners.
enum Check {
    kPass,
    kStand,
    kFull,
    kSlantOnly
};
} // namespace

void CDetectSize3::revise_result(tagDETECTSIZEINFO& info)
{
    // The order matters: corners out of order make the later comparisons meaningless, and a paper
    // clearly shorter than the scan ends the checks before sensor points and edge line are tried.
    if (!check_inner_error(info)) {
        roll_back_result(info);
        return;
    }
    const int length = check_image_length(info);
    if (length == kStand)
        return;
    if (length == kFull) {
        roll_back_result(info);
        return;
    }
    if (!check_sensor_pos(info)) {
        if (m_option.shadowAtTop)
            roll_back_result(info);
        else
            roll_back_slant_result(info);
        return;
    }
    const int line = check_document_line();
    if (line == kFull)
        roll_back_result(info);
    else if (line == kSlantOnly)
        roll_back_slant_result(info);
}

bool CDetectSize3::check_inner_error(const tagDETECTSIZEINFO& info) const
{
    return Qor::Ip::CornersInOrder(info.slant, info.pt);
}

int CDetectSize3::check_image_length(const tagDETECTSIZEINFO& info) const
{
    const int64_t y = m_img.ydpi;
    const int64_t avail = m_scanner.counter() - m_option.topMargin - n();
    // Fewer usable lines than the stated paper length means the scan cannot hold the whole paper.
    if (m_option.paperLength != 0 && avail < m_option.paperLength)
        return kFull;
    // More than 10 mm (118 lines at 300 dpi) left over after the detected length: the paper ended
    // well within the scan. With 3500 lines available and no bottom margin, any length below 3382
    // stands.
    if (avail - m_option.bottomMargin - y * 10000 / 25400 > static_cast<int64_t>(info.bottom) - info.top)
        return kStand;
    // The paper runs nearly to the end of the scan. That is accepted if the slant came from the
    // leading edge or the bottom margin is at least 5 mm; otherwise the trailing edge is not
    // relied on.
    if (m_bRefTop || m_option.bottomMargin >= y * 5000 / 25400)
        return kPass;
    return kFull;
}

bool CDetectSize3::check_sensor_pos(const tagDETECTSIZEINFO& info) const
{
    const tagOPTION& o = m_option;
    // One negative coordinate switches the whole check off and counts as passed.
    if (o.sensor1x < 0 || o.sensor1y < 0 || o.sensor2x < 0 || o.sensor2y < 0)
        return true;
    const tagPOINT* p = info.pt;
    for (const tagPOINT s : {tagPOINT{o.sensor1x, o.sensor1y}, tagPOINT{o.sensor2x, o.sensor2y}}) {
        // Right of the last corner the leading edge is the line to meet, left of it the side
        // between the first and last corner. One sensor point within m_lTenMm is enough.
        const tagPOINT a = s.x > p[3].x ? p[3] : p[0];
        const tagPOINT b = s.x > p[3].x ? p[2] : p[3];
        const int64_t y = Qor::Ip::YOnLine(a, b, s.x, p[3].y);
        if (std::llabs(s.y - y) <= m_lTenMm)
            return true;
    }
    return false;
}

int CDetectSize3::check_document_line() const
{
    const int rowIndex = m_bRefTop ? topRow() : bottomRow();
    // A border row that does not fit costs only the slant, a shadow row the whole result. A row
    // with fewer than two valid columns fails as well.
    const int fail = rowIndex == kBorder ? kSlantOnly : kFull;
    const auto& row = m_EdgePoints[static_cast<std::size_t>(rowIndex)];
    const int32_t i = FirstValid(row), j = LastValid(row);
    if (j <= i)
        return fail;
    int64_t off = 0;
    for (int32_t x = i; x < j; ++x) {
        int64_t expected = m_q[1].y;
        if (x > m_q[1].x)
            expected = Qor::Ip::YOnLine(m_q[1], m_q[2], x, m_q[1].y);
        else if (x < m_q[1].x)
            expected = Qor::Ip::YOnLine(m_q[0], m_q[1], x, m_q[1].y);
        // A missing entry is compared as line -1, so it counts as off unless the expected line is
        // itself that close to the start.
        if (std::llabs(expected - row[static_cast<std::size_t>(x)]) > m_lTenMm)
            ++off;
    }
    // Fewer than half of the columns may be off, with the half rounded down: of 9 columns 3 pass
    // and 4 fail.
    return off < (static_cast<int64_t>(j) - i) / 2 ? kPass : fail;
}

void CDetectSize3::roll_back_result(tagDETECTSIZEINFO& info) const
{
    const int64_t w = m_img.width;
    info.slant = tagPOINT{1, 0};
    info.left = std::max(0, m_option.leftMargin);
    info.top = std::max(0, m_option.topMargin);
    // A negative right margin means the same margin as on the left: width 2500 with left 40 gives
    // 2460, while a right margin of 0 gives 2500. The bottom is the last scanned line; no bottom
    // margin is taken off.
    info.right = Clamp32(m_option.rightMargin < 0 ? w - info.left : w - m_option.rightMargin);
    info.bottom = Clamp32(m_scanner.counter());
    info.pt[0] = tagPOINT{info.left, info.bottom};
    info.pt[1] = tagPOINT{info.right, info.bottom};
    info.pt[2] = tagPOINT{info.right, info.top};
    info.pt[3] = tagPOINT{info.left, info.top};
}

void CDetectSize3::roll_back_slant_result(tagDETECTSIZEINFO& info) const
{
    const int64_t w = m_img.width;
    info.slant = tagPOINT{1, 0};
    // Only the edge that supplied the slant is moved, and only outwards: to the end of the scan or
    // up to the top margin. The opposite edge and the sides keep their detected values.
    if (!m_bRefTop)
        info.bottom = Clamp32(std::max<int64_t>(info.bottom, m_scanner.counter()));
    else
        info.top = std::min(info.top, m_option.topMargin);
    if (info.left < 0)
        info.left = 0;
    if (info.right < 0)
        info.right = Clamp32(w - info.left);
    // The top margin taken above may be negative, so the limit to 0 has to follow it.
    if (info.top < 0)
        info.top = 0;
    info.pt[0] = tagPOINT{info.left, info.bottom};
    info.pt[1] = tagPOINT{info.right, info.bottom};
    info.pt[2] = tagPOINT{info.right, info.top};
    info.pt[3] = tagPOINT{info.left, info.top};
}
