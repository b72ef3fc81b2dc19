// Band size detector.
#include "QorIp/size/DetectSize.h"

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

// Collects, for each column of a page that arrives in bands, where the scanner met edges, and
// turns these rows of positions into a slant, a rectangle and four corners. Initialize sizes the
// rows, piece feeds band lines to the scanner, and result then evens out the resolutions, cleans
// the rows, finds the slant, derives the corners and checks them. If a check fails, the answer
// falls back to the page less its margins. The steps of result alter the shared rows in place, so
// their order matters and they are meant to run once per page. CDetectSize2 reads the rows as
// recorded and reports no slant. The value -1 marks a column without an edge.
constexpr int32_t kNone = -1;
constexpr int32_t kDefaultThreshold0 = 10;
constexpr int32_t kDefaultThreshold1 = 50;
constexpr int kUniformFlagByte = 2;
// Indexes into m_EdgePoints and m_pRows. The scanner is given all four rows; revise_edge_data
// later rebuilds kTrailing or kLeading from the first two, depending on the order of the
// thresholds.
enum Row {
    kBrighter,
    kDarker,
    kLeading,
    kTrailing
};

// Gives a column index, not the position stored there, and kNone for a row that is empty or has no
// edge.
int32_t FirstValid(const std::vector<int32_t>& row)
{
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] != kNone)
            return static_cast<int32_t>(i);
    return kNone;
}

int32_t LastValid(const std::vector<int32_t>& row)
{
    // The test comes before the decrement takes effect in the body, so the unsigned index reaches
    // 0 and stops without wrapping.
    for (std::size_t i = row.size(); i-- > 0;)
        if (row[i] != kNone)
            return static_cast<int32_t>(i);
    return kNone;
}

// Narrows a long resolution for Scale; negative values become 0 and large ones INT32_MAX.
int32_t Lim(long v) { return static_cast<int32_t>(std::clamp<long>(v, 0, INT32_MAX)); }

// A wide labelling (P3 top-left, P2 top-right, P0 bottom-left, P1
// bottom-right) unless the slant is steep: then P0 top-left, P3 top-right,
// P1 bottom-left, P2 bottom-right.
bool Steep(tagPOINT s) { return s.x != 0 && s.y != 0 && s.y >= s.x; }

// Checks that top corners are not below bottom ones and left corners not right of right ones, with
// y growing downwards. The same index names another corner when the slant is steep, hence two sets
// of comparisons. Equal coordinates pass.
bool CornersInOrder(tagPOINT slant, const tagPOINT* p)
{
    if (Steep(slant))
        return p[0].y <= p[1].y && p[3].y <= p[2].y && p[0].x <= p[3].x && p[1].x <= p[2].x;
    return p[3].y <= p[0].y && p[2].y <= p[1].y && p[3].x <= p[2].x && p[0].x <= p[1].x;
}

} // namespace

long CDetectSize::Initialize(CImg::tagIMGSET& img, tagOPTION& option)
{
    // The size field must match this build's tagOPTION before its other fields are read.
    // Resolutions are divisors later on and are narrowed to 32 bits below, so they must be from 1
    // to INT32_MAX. A refusal here leaves the earlier state untouched.
    if (option.size != static_cast<int32_t>(sizeof(tagOPTION)) || img.xdpi < 1 || img.ydpi < 1 || img.width < 0 ||
        img.width > INT32_MAX || img.xdpi > INT32_MAX || img.ydpi > INT32_MAX)
        return kDetectHrBadArg;
    m_slant = tagPOINT{};
    m_left = m_bottom = m_right = m_top = 0;
    m_pt = {};
    m_ref = {};
    m_input = m_work = CImg::tagIMGSET{};
    m_EdgePoints = {};
    if (img.width == 0)
        return kDetectHrNoMemory;
    try {
        for (int i = 0; i < kRows; ++i) {
            m_EdgePoints[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(img.width), kNone);
            // These raw pointers are what the scanner writes through. They hold only as long as
            // the vectors keep their storage, so code that resizes the rows must set them again.
            m_pRows[i] = m_EdgePoints[static_cast<std::size_t>(i)].data();
        }
    } catch (const std::bad_alloc&) {
        m_EdgePoints = {};
        return kDetectHrNoMemory;
    }
    m_img = img;
    m_option = option;
    const auto xdpi = static_cast<int32_t>(img.xdpi);
    // There are 254 tenths of a millimetre in an inch, so 100/254 of the resolution is 10 mm,
    // about 118 columns at 300 dpi. The default inset below is 1 mm by the same rule.
    m_lTenMm = Scale(xdpi, 100, 254);
    m_lInset = option.inset >= 0 ? option.inset : Scale(xdpi, 10, 254);
    // A negative option selects the default; other values keep their low byte.
    unsigned char thresholds[2] = {
        static_cast<unsigned char>(option.threshold0 >= 0 ? option.threshold0 & 0xff : kDefaultThreshold0),
        static_cast<unsigned char>(option.threshold1 >= 0 ? option.threshold1 & 0xff : kDefaultThreshold1)};
    // 1 mm of lines by default; the resolution is a record word.
    const long window =
        option.window >= 1 ? option.window : std::max(1L, static_cast<long>(Scale(Clamp32(img.ydpi), 10, 254)));
    // The window actually used replaces the option, because revise_edge_data, calc_slant and
    // revise_result read it from m_option.
    m_option.window = static_cast<int32_t>(window);
    const long rc = m_scanner.initialize(img, thresholds, window);
    if (rc != 0) {
        m_EdgePoints = {};
        return rc;
    }
    m_lPageSync = Qor::Ip::PageLineBytes(img);
    m_input = img;
    // m_input and m_work describe the page without its pixels. m_input keeps the true geometry,
    // while m_work follows the evened-out resolution during result.
    m_input.img = nullptr;
    m_input.sync = 0;
    m_work = m_input;
    m_bUniformBands = (option.flags[kUniformFlagByte] & kScanUniformBands) != 0;
    return 0;
}

long CDetectSize::last(CImg::tagIMGSET& band)
{
    // The closing call may come without pixels; it then succeeds without doing anything.
    if (band.img == nullptr || band.height == 0)
        return 0;
    return piece(band);
}

long CDetectSize::piece(CImg::tagIMGSET& band)
{
    // The scanner keeps m_lPageSync bytes of each pending line, so a band
    // with shorter lines would be read past its end.
    if (!initialized() || !Qor::Ip::BandFitsPage(band, m_img, m_lPageSync))
        return kDetectHrBadArg;
    // Unless the uniform-band flag is set, a band that is_artful_image picks out is dropped before
    // its lines reach the scanner.
    if (band.height == 0 || (!m_bUniformBands && is_artful_image(band)))
        return 0;
    Qor::Ip::ForEachScanLine(band, [&](CImg::tagIMGSET& line) { m_scanner.search(line, m_pRows); });
    m_scanner.end();
    return 0;
}

bool CDetectSize::IsTooLongPaper() const
{
    const int64_t len = m_option.paperLength;
    // The limit is 900 mm in lines: at 300 dpi, 300 * 9000 / 254 = 10629. A length of 0 or less
    // never counts as too long.
    return len > 0 && len >= static_cast<int64_t>(m_img.ydpi) * 9000 / 254;
}

void CDetectSize::take_result_option(const tagOPTION& option)
{
    // Only these fields are taken over at the end. Window, thresholds and inset stay as Initialize
    // set them, because the rows were recorded with those values.
    m_option.reserved1 = option.reserved1;
    m_option.paperLength = option.paperLength;
    m_option.reserved2 = option.reserved2;
    m_option.leadingMargin = option.leadingMargin;
    m_option.leftMargin = option.leftMargin;
    m_option.rightMargin = option.rightMargin;
}

long CDetectSize::result(tagDETECTSIZEINFO& info, tagOPTION& option)
{
    if (!initialized())
        return kDetectHrBadArg;
    take_result_option(option);
    write_original_image();
    // The order is binding: calc_slant needs cleaned rows and trims the leading one, calc_rect
    // measures what is left, calc_points needs both slant and rectangle, and make_result converts
    // to page pixels.
    revise_edge_data();
    dump_edge();
    write_side_edge();
    calc_slant();
    dump_edge2();
    write_side_edge2();
    calc_rect();
    calc_points();
    write_original_image_with_result();
    write_rct();
    make_result(info);
    write_result();
    return 0;
}

long CDetectSize::result(CImg::tagIMGSET& img, tagDETECTSIZEINFO& info, tagOPTION& option)
{
    return Qor::Ip::WholeImageResult(*this, img, info, option, kDetectHrBadArg);
}

// ---- edge profiles ----

void CDetectSize::revise_edge_data()
{
    // Comes first so that the later steps can treat a column and a line as the same length.
    revise_resolution();
    auto& e0 = m_EdgePoints[kBrighter];
    auto& e1 = m_EdgePoints[kDarker];
    auto& e2 = m_EdgePoints[kLeading];
    auto& e3 = m_EdgePoints[kTrailing];
    const int64_t window = m_option.window;
    // The order of the thresholds decides which row is derived. Here the trailing edge is the
    // later of the two positions, so 900 and 880 give 900; a column lacking either gets kNone.
    if (m_option.threshold1 < m_option.threshold0) {
        for (std::size_t x = 0; x < e3.size(); ++x)
            e3[x] = e0[x] != kNone && e1[x] != kNone ? std::max(e0[x], e1[x]) : kNone;
    } else {
        for (std::size_t x = 0; x < e2.size(); ++x) {
            // The kNone test must precede the shift, or -1 plus the window would pass for a real
            // position. With window 12 the shifts are 12 and 96 / 10 = 9, so 100 and 105 become
            // 112 and 114 and the leading edge is 112.
            if (e0[x] != kNone)
                e0[x] = Clamp32(e0[x] + window);
            if (e1[x] != kNone)
                e1[x] = Clamp32(e1[x] + window * 8 / 10);
            e2[x] = e0[x] != kNone && e1[x] != kNone ? std::min(e0[x], e1[x]) : kNone;
        }
    }
    remove_noize();
}

void CDetectSize::revise_resolution()
{
    const int64_t x = m_input.xdpi, y = m_input.ydpi;
    if (x == 0 || y == 0 || x == y)
        return;
    // With more columns than lines per inch the columns are thinned, which shortens the rows. The
    // row pointers are set again, and the lengths measured in columns shrink by the same ratio: at
    // 600 by 300 dpi they halve.
    if (y < x) {
        const int64_t thin = Qor::Ip::ThinColumns(m_EdgePoints, x, y);
        for (int i = 0; i < kRows; ++i)
            m_pRows[i] = m_EdgePoints[static_cast<std::size_t>(i)].data();
        m_lTenMm = Scale(m_lTenMm, y, x);
        m_lInset = Scale(m_lInset, y, x);
        m_work.width = static_cast<long>(thin);
        m_work.xdpi = m_input.ydpi;
    } else {
        // Otherwise the stored line positions are rescaled and the columns stay, so the lengths
        // measured in columns need no change.
        Qor::Ip::ScaleValues(m_EdgePoints, x, y);
        m_work.ydpi = m_input.xdpi;
    }
}

void CDetectSize::remove_noize()
{
    const int32_t maxlen = Scale(Lim(m_work.xdpi), 100, 254);
    auto& e2 = m_EdgePoints[kLeading];
    auto& e3 = m_EdgePoints[kTrailing];
    filtering_edge_data(e2.data(), static_cast<uint32_t>(e2.size()), maxlen);
    filtering_edge_data(e3.data(), static_cast<uint32_t>(e3.size()), maxlen);
    const int32_t i = FirstValid(e3), j = LastValid(e3);
    // Only the trailing row is smoothed here; the leading row gets its median in calc_slant, after
    // its ends are cut.
    if (i >= 0 && i < j)
        revise_median(e3.data() + i, j - i, get_median_range(Lim(m_work.xdpi)));
}

// ---- slant ----

void CDetectSize::calc_slant()
{
    // Level is the starting answer, so each early return below leaves a slant that calc_points
    // treats as upright.
    m_slant = tagPOINT{1, 0};
    auto& row = m_EdgePoints[kLeading];
    const auto size = static_cast<int32_t>(row.size());
    const int32_t cut = Scale(Lim(m_work.xdpi), 30, 254);
    // Three millimetres at either end of the edge are cut off.
    const int32_t i = FirstValid(row);
    if (i == kNone)
        return;
    if (cut > 0)
        std::fill(row.begin() + i, row.begin() + std::min<int64_t>(static_cast<int64_t>(i) + cut, size), kNone);
    // Searched again after the first cut: an edge no longer than the cut is gone by now and the
    // slant stays level.
    const int32_t j = LastValid(row);
    if (j == kNone)
        return;
    if (cut > 0)
        std::fill(row.begin() + std::max<int64_t>(static_cast<int64_t>(j) - cut + 1, 0), row.begin() + j + 1, kNone);
    // The end e is exclusive. With first column 100, last 2000 and a cut of 35, columns 100 to 134
    // and 1966 to 2000 are cleared and the range is 135 up to, not including, 1965.
    const int64_t s = static_cast<int64_t>(i) + cut, e = static_cast<int64_t>(j) - cut;
    if (s >= e)
        return;
    const int64_t wx = m_work.xdpi;
    // About 1 mm of columns, at least 3 and odd so that the median has a middle column. At 300 dpi
    // 30000 / 2540 is 11; at 320 dpi it is 12 and becomes 13.
    int32_t median = wx * 100 > 10159 ? static_cast<int32_t>(wx * 100 / 2540) : 3;
    if (median % 2 == 0)
        ++median;
    revise_median(row.data() + s, static_cast<int32_t>(e - s), median);
    // Positions within 1.8 windows of the top are left out of the slant. For window 12 the limit
    // is 2160 / 100 = 21.
    const int64_t near = static_cast<int64_t>(m_option.window) * 180 / 100;
    for (int64_t k = s; k < e; ++k)
        if (row[static_cast<std::size_t>(k)] <= near)
            row[static_cast<std::size_t>(k)] = kNone;

    EdgeChain chain;
    int32_t extreme = static_cast<int32_t>(s);
    get_outline(row.data(), static_cast<int32_t>(s), static_cast<int32_t>(e), chain, extreme);
    EdgeChainPair parts;
    get_sep_xvec(row.data(), chain, &parts);
    if (parts[0].empty() || parts[1].empty())
        return;
    const int64_t leftSpan = std::llabs(static_cast<int64_t>(parts[0].back()) - parts[0].front());
    const int64_t rightSpan = std::llabs(static_cast<int64_t>(parts[1].front()) - parts[1].back());
    // The chain entries are column indexes into the row; these are the last ones of the two sides.
    const int32_t lowA = parts[0].back(), lowB = parts[1].back();
    // If both sides end at the same height, the gap between them is a flat stretch. When neither
    // side is longer than it, the edge counts as level: ends at 900 and 1500 give 600, which
    // outweighs sides of 400 and 500.
    const int64_t plateau =
        row[static_cast<std::size_t>(lowA)] == row[static_cast<std::size_t>(lowB)] ? std::llabs(lowB - lowA) : 0;
    if (leftSpan <= plateau && rightSpan <= plateau)
        return;
    const bool left = leftSpan > rightSpan;
    std::vector<tagPOINT> vec;
    get_pvec(row.data(), left ? parts[0] : parts[1], vec);
    vec.erase(std::remove_if(vec.begin(), vec.end(), CRemovePVec(m_lTenMm)), vec.end());
    // The longest vector, found by squared length, serves as the reference slope and the others
    // are filtered against it. A single vector has nothing to be compared with.
    if (vec.size() >= 2) {
        const tagPOINT* ref = &vec.front();
        int64_t best = -1;
        for (const tagPOINT& v : vec) {
            const int64_t len = static_cast<int64_t>(v.x) * v.x + static_cast<int64_t>(v.y) * v.y;
            if (len > best) {
                best = len;
                ref = &v;
            }
        }
        if (ref->x != 0) {
            // The slope is worked out before the erase, which moves elements and would leave ref
            // pointing at another vector. A vertical reference has no slope and skips the filter.
            const double r = static_cast<double>(ref->y) / ref->x;
            vec.erase(std::remove_if(vec.begin(), vec.end(), CRemovePVec2(r)), vec.end());
        }
    }
    // Summing the vectors lets long ones weigh more than short ones: (300, 6) and (500, 11) give
    // (800, 17). If none is left the sum is (0, 0), which calc_points also takes as upright.
    int64_t sx = 0, sy = 0;
    for (const tagPOINT& v : vec) {
        sx += v.x;
        sy += v.y;
    }
    // The left side runs across the top edge, so its components are exchanged: (17, 800) from the
    // left part gives (800, 17).
    m_slant = left ? tagPOINT{Clamp32(sy), Clamp32(sx)} : tagPOINT{Clamp32(sx), Clamp32(sy)};
    if (IsTooLongPaper())
        m_slant = tagPOINT{1, 0};
}

void CDetectSize::calc_rect()
{
    const auto& e2 = m_EdgePoints[kLeading];
    const auto& e3 = m_EdgePoints[kTrailing];
    const int32_t f3 = FirstValid(e3), l3 = LastValid(e3);
    const int32_t f2 = FirstValid(e2), l2 = LastValid(e2);
    if (f3 != kNone) {
        m_left = f3;
        m_right = l3;
    }
    // The sides are widened to cover both rows, since calc_slant may have trimmed the ends of the
    // leading one.
    if (f2 != kNone) {
        m_left = std::min(m_left, f2);
        m_right = std::max(m_right, l2);
    }
    int32_t top = kNone;
    for (int32_t v : e2)
        if (v >= 0 && (top == kNone || v < top))
            top = v;
    m_top = top;
    // No test for kNone is needed, as -1 is below any real position; an empty row has to be caught
    // because its maximum cannot be dereferenced.
    m_bottom = e3.empty() ? kNone : *std::max_element(e3.begin(), e3.end());
}

// ---- corners ----

void CDetectSize::calc_points()
{
    const int64_t w = m_lInset;
    const int64_t dx = m_slant.x, dy = m_slant.y;
    // A zero component means an upright page, and the general case below divides by both. Half the
    // inset comes off the sides and all of it off top and bottom: left 100, top 50 and inset 12
    // give 106 and 62.
    if (dx == 0 || dy == 0) {
        const int32_t l = Clamp32(m_left + w / 2), r = Clamp32(m_right - w / 2);
        const int32_t b = Clamp32(m_bottom - w), t = Clamp32(m_top + w);
        m_pt = {tagPOINT{l, b}, tagPOINT{r, b}, tagPOINT{r, t}, tagPOINT{l, t}};
        m_ref = {m_pt[0], m_pt[3], m_pt[2]};
        return;
    }
    int64_t aMax = INT64_MIN, aMin = INT64_MAX, bMax = INT64_MIN, bMin = INT64_MAX;
    for (const auto* row : {&m_EdgePoints[kLeading], &m_EdgePoints[kTrailing]}) {
        const int64_t from = std::max(0, m_left);
        const int64_t to = std::min<int64_t>(m_right, static_cast<int64_t>(row->size()) - 1);
        for (int64_t i = from; i <= to; ++i) {
            const int64_t v = (*row)[static_cast<std::size_t>(i)];
            if (v == kNone)
                continue;
            // a is where the line through the point along the slant meets column 0, and b is the
            // same for the line at right angles. For slant (100, 10), column 200 and position 50,
            // a is 3000 / 100 = 30 and b is 20500 / 10 = 2050. Their extremes frame the points in
            // a box turned with the page.
            const int64_t a = (v * dx - i * dy) / dx;
            const int64_t b = (i * dx + v * dy) / dy;
            aMax = std::max(aMax, a);
            aMin = std::min(aMin, a);
            bMax = std::max(bMax, b);
            bMin = std::min(bMin, b);
        }
    }
    // Without a valid point the extremes would still hold their 64-bit starting values, so they
    // are set to 0.
    if (aMax == INT64_MIN) {
        aMax = aMin = bMax = bMin = 0;
    }
    const auto sx = static_cast<int32_t>(dx), sy = static_cast<int32_t>(dy);
    m_pt = {cross(sx, sy, Clamp32(aMax), Clamp32(bMin)), cross(sx, sy, Clamp32(aMax), Clamp32(bMax)),
            cross(sx, sy, Clamp32(aMin), Clamp32(bMax)), cross(sx, sy, Clamp32(aMin), Clamp32(bMin))};
    // Kept before the inset is applied, because revise_result compares these corners with the
    // detected edge itself.
    m_ref = {m_pt[0], m_pt[3], m_pt[2]};
    const int64_t m = Qor::Ip::VectorLength(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    if (m == 0)
        return;
    // q and q2 split one and two insets into their parts along the axes; m was checked above
    // because both divide by it.
    auto q = [&](int64_t k) { return w * k / m; };
    auto q2 = [&](int64_t k) { return 2 * w * k / m; };
    // In the flatter case bottom corners move two insets up and top corners one down, and all move
    // one inwards, measured along the turned sides. For slant (80, 60), length 100 and inset 10,
    // corner 0 moves by (12 + 8, -16 + 6) = (20, -10) and corner 3 by (-6 + 8, 8 + 6) = (2, 14).
    const std::array<std::array<int64_t, 2>, 4> moves =
        dy < dx ? std::array<std::array<int64_t, 2>, 4>{{{q2(dy) + q(dx), -q2(dx) + q(dy)},
                                                         {q2(dy) - q(dx), -q2(dx) - q(dy)},
                                                         {-q(dx) - q(dy), -q(dy) + q(dx)},
                                                         {-q(dy) + q(dx), q(dx) + q(dy)}}}
                : std::array<std::array<int64_t, 2>, 4>{{{q(dx) + q(dy), q(dy) + q(dx)},
                                                         {-q2(dx) + q(dy), -q2(dy) + q(dx)},
                                                         {-q2(dx) - q(dy), -q2(dy) + q(dx)},
                                                         {-q(dy) + q(dx), q(dx) + q(dy)}}};
    for (std::size_t i = 0; i < 4; ++i) {
        m_pt[i].x = Clamp32(m_pt[i].x + moves[i][0]);
        m_pt[i].y = Clamp32(m_pt[i].y + moves[i][1]);
    }
}

// ---- result ----

void CDetectSize::revise_datas()
{
    const int64_t x = m_input.xdpi, y = m_input.ydpi;
    if (x != 0 && y != 0 && x != y) {
        // Undoes revise_resolution for the corners and the slant: at 600 by 300 dpi, x 500 goes
        // back to 1000. The rows, m_ref and m_lTenMm stay in the evened-out scale.
        if (y < x) {
            for (tagPOINT& p : m_pt)
                p.x = Scale(p.x, x, y);
            m_slant.x = Scale(m_slant.x, x, y);
        } else {
            for (tagPOINT& p : m_pt)
                p.y = Scale(p.y, y, x);
            m_slant.y = Scale(m_slant.y, y, x);
        }
    }
    m_work = m_input;
}

void CDetectSize::make_result(tagDETECTSIZEINFO& info)
{
    // Must come before the limits below, which are in page pixels and scanned lines.
    revise_datas();
    const int64_t counter = m_scanner.counter();
    for (std::size_t i = 0; i < 4; ++i)
        info.pt[i] = m_pt[i];
    info.slant = m_slant;
    // Each side is read from one corner and kept within the page, while the corners in info.pt are
    // stored without limits.
    info.left = std::max(m_pt[0].x, 0);
    info.bottom = Clamp32(std::min<int64_t>(m_pt[1].y, counter));
    info.right = Clamp32(std::min<int64_t>(m_pt[2].x, m_input.width));
    info.top = std::max(m_pt[3].y, 0);
    revise_result(info);
}

void CDetectSize::revise_result(tagDETECTSIZEINFO& info)
{
    if (!CornersInOrder(info.slant, info.pt)) {
        roll_back_result(info);
        return;
    }
    const auto& row = m_EdgePoints[kLeading];
    const int32_t i = FirstValid(row), j = LastValid(row);
    if (i == kNone || i >= j) {
        roll_back_result(info);
        return;
    }
    int64_t off = 0;
    for (int32_t k = i; k < j; ++k) {
        // The expected edge runs from the bottom-left to the top-left reference corner and on to
        // the top-right one. Row and m_ref are both still in the evened-out scale, so they can be
        // compared directly.
        int64_t expected = m_ref[1].y;
        if (k < m_ref[1].x)
            expected = Qor::Ip::YOnLine(m_ref[0], m_ref[1], k, m_ref[1].y);
        else if (k > m_ref[1].x)
            expected = Qor::Ip::YOnLine(m_ref[1], m_ref[2], k, m_ref[1].y);
        // A gap is not skipped; its -1 enters as a position. Where 300 is expected the distance is
        // 301, which is a miss when 10 mm is 118.
        if (std::llabs(expected - row[static_cast<std::size_t>(k)]) > m_lTenMm)
            ++off;
    }
    // From columns 100 to 2100, 1000 misses are enough to give up the detected shape.
    if (off >= (static_cast<int64_t>(j) - i) / 2) {
        roll_back_result(info);
        return;
    }
    const tagOPTION& o = m_option;
    // The check runs only if all four coordinates are given. One point within 10 mm of the upper
    // outline is enough to keep the result.
    if (o.ref1x >= 0 && o.ref1y >= 0 && o.ref2x >= 0 && o.ref2y >= 0) {
        const tagPOINT* p = info.pt;
        bool fits = false;
        for (const tagPOINT s : {tagPOINT{o.ref1x, o.ref1y}, tagPOINT{o.ref2x, o.ref2y}}) {
            const int64_t y =
                s.x > p[3].x ? Qor::Ip::YOnLine(p[3], p[2], s.x, p[3].y) : Qor::Ip::YOnLine(p[0], p[3], s.x, p[3].y);
            if (std::llabs(s.y - y) <= m_lTenMm) {
                fits = true;
                break;
            }
        }
        if (!fits) {
            roll_back_result(info);
            return;
        }
    }
    // Lines scanned, less leading margin and window, must reach the stated length: 3500 - 60 - 12
    // = 3428 falls short of 3508 and rolls back. A length of 0 skips the check.
    if (o.paperLength != 0 &&
        m_scanner.counter() - static_cast<int64_t>(o.leadingMargin) - o.window < static_cast<int64_t>(o.paperLength))
        roll_back_result(info);
}

void CDetectSize::roll_back_result(tagDETECTSIZEINFO& info) const
{
    const int64_t w = m_input.width;
    info.slant = tagPOINT{1, 0};
    info.left = std::max(0, m_option.leftMargin);
    info.bottom = Clamp32(m_scanner.counter());
    // A negative right margin means the same margin as on the left. For width 2550 and left 20, -1
    // gives 2530 and 30 gives 2520.
    info.right = Clamp32(m_option.rightMargin < 0 ? w - info.left : w - m_option.rightMargin);
    info.top = std::max(0, m_option.leadingMargin);
    info.pt[0] = tagPOINT{info.left, info.bottom};
    info.pt[1] = tagPOINT{info.right, info.bottom};
    info.pt[2] = tagPOINT{info.right, info.top};
    info.pt[3] = tagPOINT{info.left, info.top};
}

// ---- the simpler result ----

long CDetectSize2::result(tagDETECTSIZEINFO& info, tagOPTION& option)
{
    if (!initialized())
        return kDetectHrBadArg;
    take_result_option(option);
    const auto& e1 = m_EdgePoints[kDarker];
    const auto& e3 = m_EdgePoints[kTrailing];
    info.slant = tagPOINT{1, 0};
    const int32_t f = FirstValid(e1), l = LastValid(e1);
    info.pt[0] = f != kNone ? tagPOINT{f, e1[static_cast<std::size_t>(f)]} : tagPOINT{0, 0};
    tagPOINT low{0, 0};
    bool any = false;
    // The strict comparison keeps the leftmost column among equally high ones.
    for (std::size_t x = 0; x < e1.size(); ++x)
        if (e1[x] != kNone && (!any || e1[x] < low.y)) {
            low = tagPOINT{static_cast<int32_t>(x), e1[x]};
            any = true;
        }
    // An edge highest in column 0, or none at all, is reported at the top of the page.
    if (low.x == 0 || low.y < 0)
        low.y = 0;
    info.pt[3] = low;
    info.pt[2] = l != kNone ? tagPOINT{l, e1[static_cast<std::size_t>(l)]} : tagPOINT{0, 0};
    if (e3.empty()) {
        info.pt[1] = tagPOINT{0, 0};
    } else {
        // Among equal positions the first column is taken.
        const auto it = std::max_element(e3.begin(), e3.end());
        info.pt[1] = tagPOINT{static_cast<int32_t>(it - e3.begin()), *it};
    }
    info.left = std::max(info.pt[0].x, 0);
    info.bottom = Clamp32(std::min<int64_t>(info.pt[1].y, m_scanner.counter()));
    info.right = Clamp32(std::min<int64_t>(info.pt[2].x, m_input.width));
    info.top = std::max(info.pt[3].y, 0);
    return 0;
}
