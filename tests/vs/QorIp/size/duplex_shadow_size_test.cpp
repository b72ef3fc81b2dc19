// The leading/trailing shadow-edge size detector: both filters on the
// hand-made columns of duplex_filter_golden.py, the line window, trimming,
// resampling, the mirror and offset of the rows, the fallbacks, the side
// offset and generated page pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/DetectSizeWithDuplex.h"
#include "vs/support/SyntheticPage.h"

// Named: the test files of this folder build as one unit.
namespace duplex_shadow_size {

using Det = CDetectSizeWithDuplex;
using Opt = Det::tagOPTION;
using Info = Det::tagDETECTSIZEINFO;
using Set = CImg::tagIMGSET;
using Row = std::vector<int32_t>;
using Qor::Ip::kDetectBadData;
using Qor::Ip::kDetectHrBadArg;

Opt Option()
{
    Opt o{};
    o.size = sizeof(Opt);
    o.inset = -1;
    o.trimLength = -1;
    o.topContrast = o.btmContrast = -1;
    o.topDarkness = o.btmDarkness = -1;
    return o;
}

Set Gray(unsigned char* img, long w, long h, long xdpi = 150, long ydpi = 150)
{
    return Set{img, w, h, w, xdpi, ydpi, 8, 0};
}

// ---- filters ----

TEST(DuplexShadowFilters, BothRulesMatchTheScript)
{
    // The columns of duplex_filter_golden.py (top shadow, bottom shadow,
    // two runs, values at the limits), one line after another.
    const std::vector<std::vector<int>> cols = {
        {200, 200, 200, 200, 200, 200, 200, 200, 60, 60, 240, 240, 240, 240, 240, 240},
        {240, 240, 240, 240, 240, 240, 60, 60, 60, 200, 200, 200, 200, 200, 200, 200},
        {200, 200, 200, 200, 90, 200, 200, 200, 200, 200, 60, 60, 200, 200, 200, 200},
        {140, 140, 140, 140, 140, 140, 100, 99, 140, 140, 99, 140, 140, 140, 140, 140}};
    std::vector<unsigned char> img(4 * 16);
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t c = 0; c < 4; ++c)
            img[y * 4 + c] = static_cast<unsigned char>(cols[c][y]);
    const Set set = Gray(img.data(), 4, 16);
    Det::CImgLineBuffer buf;
    buf.init(set);
    for (long y = 0; y < 16; ++y)
        buf.push_back(img.data() + y * 4);

    Det::CEdgeFlt_TopShadowEdge top;
    top.init(set, 0);
    for (long y = top.m_top; y < 16; ++y)
        top.filter(buf, 4, y, 100, 40);
    EXPECT_EQ(top.m_edge, (Row{10, 9, 12, 8}));
    EXPECT_EQ(top.m_run, (Row{0, 0, 0, 0}));

    Det::CEdgeFlt_BtmShadowEdge btm;
    btm.init(set, 0);
    for (long y = 0; y < 16 - btm.m_bottom; ++y)
        btm.filter(buf, 4, y, 100, 40);
    EXPECT_EQ(btm.m_edge, (Row{7, 5, 9, 5}));
    EXPECT_EQ(btm.m_run, (Row{0, 0, 1, 0}));
}

TEST(DuplexShadowFilters, At300DpiTwentyOneLinesAreHeldBeforeFiltering)
{
    std::vector<unsigned char> img(40 * 30, 200);
    const Set set = Gray(img.data(), 40, 30, 300, 300);
    Det d;
    Opt o = Option();
    ASSERT_EQ(d.Initialize(set, set, o, false), 0);
    Det::CEdgeFltRunner& r = d.runnerForTest();
    for (const Det::CEdgeFlt* f :
         {static_cast<Det::CEdgeFlt*>(&r.m_fltTop), static_cast<Det::CEdgeFlt*>(&r.m_fltBtm)}) {
        EXPECT_EQ(f->m_xStep, 2);
        EXPECT_EQ(f->m_yStep, 2);
    }
    EXPECT_EQ(r.m_fltTop.m_top, 10);
    EXPECT_EQ(r.m_fltBtm.m_bottom, 10);
    EXPECT_EQ(r.m_fltTop.m_trim, 59) << "5 mm at 300 dpi";
    Set line = set;
    line.height = 1;
    for (long y = 0; y < 20; ++y, line.img += 40)
        r.runLine(line, line);
    EXPECT_EQ(r.m_queRemainImgF.getQueLine(), 20);
    EXPECT_EQ(r.m_queRemainImgF.dropped(), 0) << "nothing is filtered before 21 lines are held";
    r.runLine(line, line);
    EXPECT_EQ(r.m_queRemainImgF.getQueLine(), 20);
    EXPECT_EQ(r.m_queRemainImgB.dropped(), 1);
}

TEST(DuplexShadowFilters, TrimClearsRaggedEndsWithTheirFlatRuns)
{
    struct Case {
        bool rising;
        long trim;
        Row in, out;
    } cases[] = {
        // Rising from the left: 5 -> 7 clears 5; 7,7 -> 4 ends the walk.
        // From the right: 6 <- 3 is a fall toward the middle: it ends.
        {true, 3, {-1, 5, 7, 7, 4, 3, 3, 3, 3, 3, 6, -1}, {-1, -1, 7, 7, 4, 3, 3, 3, 3, 3, 6, -1}},
        // The flat run 4, 4 goes with the rise after it; from the right
        // 5 <- 6 rises toward the middle and goes too.
        {true, 4, {-1, 4, 4, 6, 6, 6, 5}, {-1, -1, -1, 6, 6, 6, -1}},
        // Falling: a flat run before a fall goes with it (8, 8 -> 6); from
        // the right 4 <- 7 falls toward the middle, then 9 <- 4 rises.
        {false, 3, {-1, 8, 8, 6, 9, 9, 9, 4, 7, -1}, {-1, -1, -1, 6, 9, 9, 9, 4, -1, -1}},
        // A rise ends a falling walk at once.
        {false, 3, {3, 5, 5, 5, 5, 5, 3}, {3, 5, 5, 5, 5, 5, 3}},
        // A trim as long as the row (a + L not below the count) does nothing.
        {true, 7, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
        {true, 0, {-1, 5, 7, 7, 4, -1}, {-1, 5, 7, 7, 4, -1}},
    };
    for (const Case& c : cases) {
        Det::CEdgeFlt_TopShadowEdge f;
        f.m_edge = c.in;
        f.m_trim = c.trim;
        f.trim(c.rising);
        EXPECT_EQ(f.m_edge, c.out) << "rising " << c.rising << " trim " << c.trim;
    }
}

TEST(DuplexShadowFilters, NormalizeThinsColumnsOrScalesValues)
{
    Det::CEdge e;
    e.m_edge = {0, 10, 20, -1, 40, 50, 60, 70};
    e.normalize(600, 300);
    EXPECT_EQ(e.m_edge, (Row{0, 20, 40, 60})) << "ydpi below xdpi: every other column";
    e.normalize(300, 600);
    EXPECT_EQ(e.m_edge, (Row{0, 10, 20, 30})) << "xdpi below ydpi: values halved";
    e.m_edge = {-1, 9};
    e.normalize(200, 300);
    EXPECT_EQ(e.m_edge, (Row{-1, 6})) << "a missing value stays missing";
}

TEST(DuplexShadowFilters, FixEdgeMirrorsAndShiftsByTheOffset)
{
    std::vector<unsigned char> img(8, 200);
    const Set set = Gray(img.data(), 8, 1, 10, 10); // 5 mm is one column
    Det d;
    Opt o = Option();
    o.trimLength = 0;
    o.sideOffset = 12;
    ASSERT_EQ(d.Initialize(set, set, o, false), 0);
    Det::CEdgeFltRunner& r = d.runnerForTest();
    r.m_fltTop.m_edge = {-1, 20, 20, 20, -1, -1, -1, -1};
    r.m_fltBtm.m_edge = {-1, -1, -1, -1, 50, 50, 50, -1};
    r.fixEdge();
    EXPECT_EQ(r.m_edgeALead.m_edge, (Row{-1, -1, -1, -1, 8, 8, 8, -1})) << "B's leading edge on A: mirrored, - 12";
    EXPECT_EQ(r.m_edgeBTrail.m_edge, (Row{-1, 62, 62, 62, -1, -1, -1, -1})) << "A's trailing edge on B: mirrored, + 12";
    r.m_fltTop.m_edge[1] = 99;
    r.fixEdge();
    EXPECT_EQ(r.m_edgeALead.m_edge[6], 8) << "rows are fixed once";
}

// ---- entry, bad input and fallbacks ----

TEST(DuplexShadowSize, RefusedInputReadsNothing)
{
    std::vector<unsigned char> a(64 * 8, 200), b(64 * 8, 200), narrow(32 * 8, 200);
    struct Case {
        const char* what;
        int32_t sizeDelta;
        Set front, back;
        long rc;
    } init[] = {
        {"option one word short", -4, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8), kDetectHrBadArg},
        {"option one word long", 4, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8), kDetectHrBadArg},
        {"x resolution 0", 0, Gray(a.data(), 64, 8, 0, 150), Gray(b.data(), 64, 8), kDetectHrBadArg},
        {"back y resolution 0", 0, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8, 150, 0), kDetectHrBadArg},
        {"different widths", 0, Gray(a.data(), 64, 8), Gray(narrow.data(), 32, 8), kDetectHrBadArg},
        {"different resolutions", 0, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8, 150, 300), kDetectHrBadArg},
        {"1 bit", 0, Set{a.data(), 64, 8, 8, 150, 150, 1, 0}, Set{b.data(), 64, 8, 8, 150, 150, 1, 0}, kDetectHrBadArg},
        {"fine", 0, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8), 0},
    };
    for (const auto& c : init) {
        Det d;
        Opt o = Option();
        o.size += c.sizeDelta;
        EXPECT_EQ(d.Initialize(c.front, c.back, o, false), c.rc) << c.what;
    }

    Det d;
    Opt o = Option();
    const Set whole = Gray(a.data(), 64, 8);
    ASSERT_EQ(d.Initialize(whole, Gray(b.data(), 64, 8), o, false), 0);
    Set fewer = whole;
    fewer.height = 7;
    EXPECT_EQ(d.piece(whole, fewer), kDetectHrBadArg) << "bands of different line counts";
    Set shortLines = whole;
    shortLines.sync = 63;
    EXPECT_EQ(d.mid(whole, shortLines), kDetectHrBadArg) << "a line length shorter than a line";
    const Set empty{};
    EXPECT_EQ(d.last(whole, empty), kDetectBadData) << "one side empty";
    EXPECT_EQ(d.last(empty, whole), kDetectBadData) << "one side empty";
    Set noLines = whole;
    noLines.height = 0;
    EXPECT_EQ(d.last(noLines, empty), kDetectBadData) << "pixels without lines is not an empty band";
    EXPECT_EQ(d.last(empty, empty), 0);
    EXPECT_EQ(d.runnerForTest().m_queRemainImgF.fed(), 0) << "nothing was read";
    EXPECT_EQ(d.last(whole, whole), 0);
    EXPECT_EQ(d.runnerForTest().m_queRemainImgF.fed(), 8);

    Det fresh;
    Info info{};
    EXPECT_EQ(fresh.first(whole, whole), kDetectHrBadArg) << "before Initialize";
    EXPECT_EQ(fresh.result(info, o), kDetectHrBadArg);
}

// A detector fed a blank pair of the given height; rows may then be set by
// hand (the first result call still cleans them).
struct BlankPair {
    std::vector<unsigned char> img;
    Det d;
    Opt o = Option();

    BlankPair(long width, long height, long offset, int32_t inset = 0)
        : img(static_cast<std::size_t>(width * height), 200)
    {
        o.sideOffset = static_cast<int32_t>(offset);
        o.trimLength = 0;
        o.inset = inset;
        const Set s = Gray(img.data(), width, height);
        EXPECT_EQ(d.Initialize(s, s, o, false), 0);
        EXPECT_EQ(d.first(s, s), 0);
    }
    Info result(unsigned char side)
    {
        Info info{};
        o.side = side;
        EXPECT_EQ(d.result(info, o), 0);
        return info;
    }
};

TEST(DuplexShadowSize, BlankPairGivesTheMarginRectangleLessTheOffset)
{
    struct Case {
        long offset;
        unsigned char side;
        int32_t lines;
    } cases[] = {{0, 0, 400}, {0, 1, 400}, {20, 0, 380}, {20, 1, 400}, {-20, 1, 380}, {-20, 0, 400}};
    for (const Case& c : cases) {
        BlankPair p(300, 400, c.offset);
        p.o.leftMargin = 5;
        p.o.leadingMargin = 7;
        p.o.rightMargin = -1;
        const Info info = p.result(c.side);
        EXPECT_EQ(info.slant.x, 1);
        EXPECT_EQ(info.slant.y, 0);
        EXPECT_EQ(info.left, 5);
        EXPECT_EQ(info.top, 7);
        EXPECT_EQ(info.right, 295) << "a negative right margin mirrors the left one";
        EXPECT_EQ(info.bottom, c.lines) << "offset " << c.offset << " side " << int(c.side);
        const int32_t corners[4][2] = {{5, c.lines}, {295, c.lines}, {295, 7}, {5, 7}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(info.pt[i].x, corners[i][0]) << i;
            EXPECT_EQ(info.pt[i].y, corners[i][1]) << i;
        }
    }
}

// y = y0 + x * num / den over columns from..to, -1 elsewhere.
Row Line(long width, long from, long to, long y0, long num, long den)
{
    Row r(static_cast<std::size_t>(width), -1);
    for (long x = from; x <= to; ++x)
        r[static_cast<std::size_t>(x)] = static_cast<int32_t>(y0 + x * num / den);
    return r;
}

TEST(DuplexShadowSize, RowsByHandGiveCornersOrTheFallback)
{
    // Side 1 reads A: its leading row comes mirrored from B's top filter,
    // its trailing row is the bottom filter's own.
    {
        BlankPair p(300, 400, 0);
        Det::CEdgeFltRunner& r = p.d.runnerForTest();
        const Row lead = Line(300, 20, 279, 50, 0, 1);
        r.m_fltTop.m_edge.assign(lead.rbegin(), lead.rend());
        r.m_fltBtm.m_edge = Line(300, 20, 279, 350, 0, 1);
        const Info info = p.result(1);
        EXPECT_EQ(info.slant.x, 1);
        EXPECT_EQ(info.slant.y, 0);
        const int32_t corners[4][2] = {{20, 350}, {279, 350}, {279, 50}, {20, 50}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(info.pt[i].x, corners[i][0]) << i;
            EXPECT_EQ(info.pt[i].y, corners[i][1]) << i;
        }
        EXPECT_EQ(info.left, 20);
        EXPECT_EQ(info.bottom, 350);
        EXPECT_EQ(info.right, 279);
        EXPECT_EQ(info.top, 50);
    }
    // A leading row of one valid column is of no use.
    {
        BlankPair p(300, 400, 0);
        Det::CEdgeFltRunner& r = p.d.runnerForTest();
        r.m_fltTop.m_edge = Row(300, -1);
        r.m_fltTop.m_edge[100] = 50;
        r.m_fltBtm.m_edge = Line(300, 20, 279, 350, 0, 1);
        const Info info = p.result(1);
        EXPECT_EQ(info.pt[0].y, 400) << "fallback";
        EXPECT_EQ(info.pt[2].y, 0);
    }
    // A paper length the lines seen do not reach.
    {
        BlankPair p(300, 400, 0);
        Det::CEdgeFltRunner& r = p.d.runnerForTest();
        r.m_fltTop.m_edge = Line(300, 20, 279, 50, 0, 1);
        r.m_fltBtm.m_edge = Line(300, 20, 279, 350, 0, 1);
        p.o.paperLength = 395;
        p.o.leadingMargin = 10;
        const Info info = p.result(1);
        EXPECT_EQ(info.pt[0].y, 400) << "fallback";
        EXPECT_EQ(info.pt[3].y, 10);
    }
}

TEST(DuplexShadowSize, SlantedRowsGiveCornersInsetByHand)
{
    // Side 0 reads B: the top filter's own leading row; the trailing row
    // comes mirrored from A.  Leading y = 40 + x / 10 from column 10 to 290
    // (5 mm at 150 dpi is 29 lines: one vector of length 281), trailing
    // 300 + x / 10 over the same columns.
    BlankPair p(300, 400, 0, 10);
    Det::CEdgeFltRunner& r = p.d.runnerForTest();
    r.m_fltTop.m_edge = Line(300, 10, 290, 40, 1, 10);
    const Row trail = Line(300, 10, 290, 300, 1, 10);
    r.m_fltBtm.m_edge.assign(trail.rbegin(), trail.rend());
    const Info info = p.result(0);
    // The outline is the straight chain (10, 41) .. (290, 69): one vector.
    EXPECT_EQ(info.slant.x, 280);
    EXPECT_EQ(info.slant.y, 28);
    // duplex_shadow_corners.py beside this test.
    const int32_t corners[4][2] = {{-6, 289}, {281, 320}, {306, 79}, {19, 49}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info.pt[i].x, corners[i][0]) << i;
        EXPECT_EQ(info.pt[i].y, corners[i][1]) << i;
    }
    EXPECT_EQ(info.left, 0);
    EXPECT_EQ(info.bottom, 320);
    EXPECT_EQ(info.right, 300);
    EXPECT_EQ(info.top, 49);
}

// ---- generated page pairs ----

double Mm(double px, long dpi) { return px * 25.4 / static_cast<double>(dpi); }

TEST(DuplexShadowSize, GeneratedPairsBothSides)
{
    for (double angle : {0.0, 1.5, -2.0}) {
        // Offset 0, offset 20, the pair given the other way round, and
        // twice the resolution down the page.
        for (int mode : {0, 1, 2, 3}) {
            const long offset = mode == 1 ? 20 : 0;
            const bool swap = mode == 2;
            qortest::PageSpec spec;
            spec.xdpi = 150;
            spec.ydpi = mode == 3 ? 300 : 150;
            spec.paper = qortest::Sheet{100, 140, angle, -1, -1};
            spec.text = false;
            spec.shadow = qortest::ShadowSide::Trailing;
            const qortest::DuplexPages pages = qortest::DrawDuplex(spec, offset);
            const qortest::SyntheticPage& A = pages.front;
            const qortest::SyntheticPage& B = pages.back;
            std::vector<unsigned char> a = A.bytes, b = B.bytes;
            const Set sa{a.data(), A.width, A.height, A.sync, A.xdpi, A.ydpi, 8, 0};
            const Set sb{b.data(), B.width, B.height, B.sync, B.xdpi, B.ydpi, 8, 0};
            Det d;
            Opt o = Option();
            o.sideOffset = static_cast<int32_t>(offset);
            ASSERT_EQ(swap ? d.Initialize(sb, sa, o, true) : d.Initialize(sa, sb, o, false), 0);
            // In bands of 37 lines.
            for (long y = 0; y < A.height; y += 37) {
                Set ba = sa, bb = sb;
                ba.img += y * A.sync;
                bb.img += y * B.sync;
                ba.height = bb.height = std::min(37L, A.height - y);
                ASSERT_EQ(swap ? d.mid(bb, ba) : d.mid(ba, bb), 0);
            }
            ASSERT_EQ(d.last(Set{}, Set{}), 0);
            for (unsigned char side : {1, 0}) {
                Info info{};
                o.side = side;
                ASSERT_EQ(d.result(info, o), 0);
                // Side 1 always answers in the coordinates of the image given
                // first.
                const bool inA = (side == 1) != swap;
                const qortest::SyntheticPage& page = inA ? A : B;
                const double shift = side == 0 ? static_cast<double>(offset) : 0.0;
                const std::string what = "angle " + std::to_string(angle) + " mode " + std::to_string(mode) + " side " +
                                         std::to_string(side);
                const double t = std::atan2(info.slant.y, info.slant.x) * 180 / M_PI;
                const double found = t > 45 ? t - 90 : t;
                // The back is mirrored: its sheet turns the other way.
                // In pixels: a page taller in lines than in columns leans
                // more steeply.
                const double turn = (inA ? angle : -angle) * M_PI / 180;
                const double want = std::atan(std::tan(turn) * page.ydpi / page.xdpi) * 180 / M_PI;
                EXPECT_NEAR(found, want, 0.5) << what;
                for (int i = 0; i < 4; ++i) {
                    double best = 1e9;
                    for (const auto& c : page.paper.corner)
                        best = std::min(best, std::hypot(Mm(info.pt[i].x - c[0], page.xdpi),
                                                         Mm(info.pt[i].y - (c[1] - shift), page.ydpi)));
                    EXPECT_LT(best, 2.0) << what << " corner " << i;
                }
            }
        }
    }
}

} // namespace duplex_shadow_size
