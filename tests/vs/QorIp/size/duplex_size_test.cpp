// The two-sided shadow-edge size detector: its filters on hand-made columns
// (duplex_filter_golden.py beside this test), the line window, the row
// clean-up and mirror, corners by hand, bad input, the fallbacks and the
// slant log.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/DetectSizeWithDuplex2.h"
#include "support/PlantedFiles.h"
#include "support/TempRoot.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace duplex_size_test {

using Det = CDetectSizeWithDuplex2;
using Opt = Det::tagOPTION;
using Info = Det::tagDETECTSIZEINFO;
using Set = CImg::tagIMGSET;
using Row = std::vector<int32_t>;
using Qor::Ip::kDetectBadData;
using Qor::Ip::kDetectHrBadArg;

// Fields not set here stay 0, among them the margins, offset, reverse and side. size has to match
// the record, since Initialize refuses one that is a byte short.
Opt Option()
{
    Opt o{};
    o.size = sizeof(Opt);
    o.threshold1 = 10;
    o.threshold2 = 50;
    o.inset = 0;
    o.trimDistance = 0;
    o.edgeThresholdF = o.edgeThresholdB = -1;
    o.darkThresholdF = o.darkThresholdB = -1;
    return o;
}

// The line length equals the width, so lines follow each other without padding. The set borrows
// img, which the caller must keep alive.
Set Gray(unsigned char* img, long w, long h, long xdpi = 150, long ydpi = 150)
{
    return Set{img, w, h, w, xdpi, ydpi, 8, 0};
}

// ---- filters ----

// Columns of duplex_filter_golden.py, one line after another.
std::vector<unsigned char> GoldenColumns()
{
    const std::vector<std::vector<int>> cols = {
        {200, 200, 200, 200, 200, 200, 200, 200, 60, 60, 240, 240, 240, 240, 240, 240},
        {240, 240, 240, 240, 240, 240, 60, 60, 60, 200, 200, 200, 200, 200, 200, 200},
        {200, 200, 200, 200, 90, 200, 200, 200, 200, 200, 60, 60, 200, 200, 200, 200},
        {140, 140, 140, 140, 140, 140, 100, 99, 140, 140, 99, 140, 140, 140, 140, 140}};
    std::vector<unsigned char> img(4 * 16);
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t c = 0; c < 4; ++c)
            img[y * 4 + c] = static_cast<unsigned char>(cols[c][y]);
    return img;
}

template <class Filter> void RunFilter(Filter& f, std::vector<unsigned char>& img, bool top)
{
    Set set = Gray(img.data(), 4, 16);
    f.init(set, 0);
    Det::CImgLineBuffer buf;
    buf.init(set);
    for (long y = 0; y < 16; ++y)
        buf.push_back(img.data() + y * 4);
    const long from = top ? f.m_top : 0;
    const long to = top ? 16 : 16 - f.m_bottom;
    for (long a = from; a < to; ++a)
        f.filterLine(buf, 4, a, 100, 40);
}

TEST(DuplexSizeFilters, EachRuleMatchesTheScript)
{
    struct Case {
        const char* name;
        Det::CEdgeFlt_ShadowEdge* (*make)();
        bool top;
        Row edge, run;
    } cases[] = {
        {"Top",
         [] { return static_cast<Det::CEdgeFlt_ShadowEdge*>(new Det::CEdgeFlt_TopShadowEdge); },
         true,
         {10, 9, 12, 8},
         {0, 0, 0, 0}},
        {"Top2",
         [] { return static_cast<Det::CEdgeFlt_ShadowEdge*>(new Det::CEdgeFlt_TopShadowEdge2); },
         true,
         {9, 7, 5, 11},
         {-1, -1, -1, -1}},
        {"Btm",
         [] { return static_cast<Det::CEdgeFlt_ShadowEdge*>(new Det::CEdgeFlt_BtmShadowEdge); },
         false,
         {7, 5, 9, 5},
         {0, 0, 1, 0}},
        {"Btm2",
         [] { return static_cast<Det::CEdgeFlt_ShadowEdge*>(new Det::CEdgeFlt_BtmShadowEdge2); },
         false,
         {8, 7, 10, 9},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Det::CEdgeFlt_ShadowEdge> f(c.make());
        // A new filter and a new image for each rule, so no edge found by one rule carries over
        // into the next.
        std::vector<unsigned char> img = GoldenColumns();
        RunFilter(*f, img, c.top);
        EXPECT_EQ(f->m_edge, c.edge) << c.name;
        EXPECT_EQ(f->m_run, c.run) << c.name;
    }
}

TEST(DuplexSizeFilters, WindowAt300DpiHoldsTwentyOneLines)
{
    std::vector<unsigned char> img(40 * 30, 200);
    Set set = Gray(img.data(), 40, 30, 300, 300);
    Det::CEdgeFltRunner runner;
    // The runner's init answers 1 for success, unlike Initialize on the detector, which answers 0.
    ASSERT_EQ(runner.init(set, set, Option()), 1);
    EXPECT_EQ(runner.m_fltB->m_top, 10);
    EXPECT_EQ(runner.m_fltF->m_bottom, 10);
    // Ten lines above, ten below and the line itself make 21. B's filter looks up and F's looks
    // down, and one window length serves both.
    EXPECT_EQ(runner.m_window, 21);
    Set line = set;
    line.height = 1;
    // The set is one line high and its pointer moves on by 40 bytes, the line length, so each call
    // hands over the next line of both images.
    for (long y = 0; y < 20; ++y, line.img += 40)
        runner.runLine(line, line);
    EXPECT_EQ(runner.m_queRemainImgF.getQueLine(), 20);
    EXPECT_EQ(runner.m_queRemainImgF.dropped(), 0) << "nothing is filtered before 21 lines are held";
    // The 21st line fills the window: one line is filtered and the oldest is then dropped, which
    // leaves 20 held again.
    runner.runLine(line, line);
    EXPECT_EQ(runner.m_queRemainImgF.getQueLine(), 20);
    EXPECT_EQ(runner.m_queRemainImgB.dropped(), 1);
}

// In these rows an end is cleared to -1 where it lies outward of the values next to it: above them
// in a top row (5 before 7, 7) and below them in a bottom row (8 before 6, 6). An end lying inward
// stays, like the 6 after the 3s or the 2 after the 9s. With d 0 nothing is cleared, and the row
// keeps its length throughout.
TEST(DuplexSizeFilters, TrimClearsRaggedEnds)
{
    struct Case {
        bool top;
        long d;
        Row in, out;
    } cases[] = {
        {true, 3, {-1, 5, 7, 7, 4, 3, 3, 3, 3, 3, 6, -1}, {-1, -1, 7, 7, 4, 3, 3, 3, 3, 3, 6, -1}},
        {true, 4, {-1, 4, 4, 6, 6, 6, 5}, {-1, -1, -1, 6, 6, 6, -1}},
        {false, 3, {-1, 8, 6, 6, 9, 9, 9, 2, -1}, {-1, -1, 6, 6, 9, 9, 9, 2, -1}},
        {true, 0, {-1, 5, 7, 7, 4, -1}, {-1, 5, 7, 7, 4, -1}},
    };
    for (const Case& c : cases) {
        Det::CEdgeFlt_TopShadowEdge f;
        // Row and trim distance are set directly, without init, so trim is judged apart from image
        // size and resolution.
        f.m_edge = c.in;
        f.m_trim = c.d;
        f.trim(c.top);
        EXPECT_EQ(f.m_edge, c.out) << "top " << c.top << " d " << c.d;
    }
}

// From 600 to 300 entry i is taken from 2 * i, so eight columns become four. Going back, entry i
// is taken from i / 2 and each value stands twice. The calls work on the same row in turn, so the
// odd values lost in the first do not return. Equal resolutions leave the row as it is.
TEST(DuplexSizeFilters, NormalizeResamplesToYPixels)
{
    Det::CEdge e;
    e.m_edge = {0, 1, 2, 3, 4, 5, 6, 7};
    e.normalize(600, 300);
    EXPECT_EQ(e.m_edge, (Row{0, 2, 4, 6}));
    e.normalize(300, 600);
    EXPECT_EQ(e.m_edge, (Row{0, 0, 2, 2, 4, 4, 6, 6}));
    e.normalize(300, 300);
    EXPECT_EQ(e.m_edge.size(), 8u);
}

// With 8 columns, x becomes 7 - x, so B's columns 1 to 3 land on 4 to 6 and F's 4 to 6 land on 1
// to 3. The offset is taken off the top edge (20 - 12 = 8) and added to the bottom edge (50 + 12 =
// 62). A column of -1 has no edge and must stay -1, not be shifted like a line number.
TEST(DuplexSizeFilters, FixEdgeMirrorsAndShiftsByTheOffset)
{
    std::vector<unsigned char> img(8, 200);
    Set set = Gray(img.data(), 8, 1, 10, 10); // 5 mm is one column
    Opt o = Option();
    o.duplexOffset = 12;
    Det::CEdgeFltRunner runner;
    ASSERT_EQ(runner.init(set, set, o), 1);
    runner.m_fltB->m_edge = {-1, 20, 20, 20, -1, -1, -1, -1};
    runner.m_fltF->m_edge = {-1, -1, -1, -1, 50, 50, 50, -1};
    runner.fixEdge();
    EXPECT_EQ(runner.m_edgeB.m_edge, (Row{-1, -1, -1, -1, 8, 8, 8, -1})) << "top edge in F's columns";
    EXPECT_EQ(runner.m_edgeF.m_edge, (Row{-1, 62, 62, 62, -1, -1, -1, -1})) << "bottom edge in B's columns";
}

// ---- corners ----

TEST(DuplexSizeCorners, IntersectionsByHand)
{
    Det d;
    Info rec{};
    rec.slant = Qor::tagPOINT{100, 10};
    rec.left = 0;
    rec.right = 100;
    // -1 marks a column without an edge. The two end columns, which left and right point at, are
    // the ones filled.
    Row top(101, -1), bottom(101, -1);
    top[0] = 22;
    top[100] = 30;
    bottom[0] = 230;
    bottom[100] = 234;
    std::vector<unsigned char> img(101);
    d.calc_points(rec, top, bottom, Gray(img.data(), 101, 1));
    // Bottom left, bottom right, top right, top left. With slant 100, 10 the top line is y = 20 +
    // x / 10 through (100, 30), the outer of its two points, and the bottom line is y = 230 + x /
    // 10 through (0, 230). The sides stand square to them, x = c - y / 10. The left one through
    // (0, 22) has c = 2.2 and meets the bottom at (-20.6, 227.9), cut towards zero to (-20, 227).
    const int expected[4][2] = {{-20, 227}, {99, 239}, {120, 32}, {0, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.pt[i].x, expected[i][0]) << i;
        EXPECT_EQ(rec.pt[i].y, expected[i][1]) << i;
    }
}

// ---- bad input ----

TEST(DuplexSizeInput, RefusedUnread)
{
    std::vector<unsigned char> a(64 * 8, 200), b(64 * 8, 200), narrow(32 * 8, 200);
    struct Case {
        const char* what;
        long sizeDelta;
        Set first, second;
        // Each row but the last breaks one thing in a pair that is otherwise accepted. The huge
        // resolutions match each other, so the refusal there has to come from their size and not
        // from a difference.
        long rc;
    } init[] = {
        {"option size 95", -1, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8), kDetectHrBadArg},
        {"resolution 0", 0, Gray(a.data(), 64, 8, 0, 150), Gray(b.data(), 64, 8), kDetectHrBadArg},
        {"different widths", 0, Gray(a.data(), 64, 8), Gray(narrow.data(), 32, 8), kDetectHrBadArg},
        {"different resolutions", 0, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8, 150, 300), kDetectHrBadArg},
        {"huge resolution", 0, Gray(a.data(), 64, 8, LONG_MAX, LONG_MAX), Gray(b.data(), 64, 8, LONG_MAX, LONG_MAX),
         kDetectHrBadArg},
        {"fine", 0, Gray(a.data(), 64, 8), Gray(b.data(), 64, 8), 0},
    };
    for (const auto& c : init) {
        Det d;
        Opt o = Option();
        o.size += static_cast<int32_t>(c.sizeDelta);
        EXPECT_EQ(d.Initialize(c.first, c.second, o, false), c.rc) << c.what;
    }

    Det d;
    Opt o = Option();
    const Set whole = Gray(a.data(), 64, 8);
    // One initialised detector takes the refused calls below in turn, so the count of lines fed
    // can show at the end that none of them left pixels behind.
    ASSERT_EQ(d.Initialize(whole, Gray(b.data(), 64, 8), o, false), 0);
    Set other = Gray(narrow.data(), 32, 8);
    EXPECT_EQ(d.piece(whole, other), kDetectHrBadArg) << "a band of another width";
    Set shortLines = whole;
    shortLines.sync = 63;
    EXPECT_EQ(d.piece(whole, shortLines), kDetectHrBadArg) << "a line length shorter than a line";
    Set fewer = whole;
    // Both heights are valid by themselves, but lines are read in pairs, one from each image, so 8
    // against 7 is refused.
    fewer.height = 7;
    EXPECT_EQ(d.piece(whole, fewer), kDetectHrBadArg) << "bands of different line counts";
    Set noPixels = whole;
    noPixels.img = nullptr;
    EXPECT_EQ(d.piece(whole, noPixels), kDetectHrBadArg);
    const Set empty{};
    // This has its own code: each set may be passed to last(), but not one with pixels beside one
    // without.
    EXPECT_EQ(d.last(whole, empty), kDetectBadData) << "a pair with one band empty";
    EXPECT_EQ(d.last(empty, empty), 0);
    EXPECT_EQ(d.runnerForTest().m_queRemainImgF.fed(), 0) << "nothing was read";
    // A longer line length than the other image's is fine.
    std::vector<unsigned char> wide(80 * 8, 200);
    // 64 pixels in lines of 80 bytes leave 16 bytes of padding each. The two images may differ in
    // this, since each is stepped by its own line length, and all 8 lines are taken.
    Set padded{wide.data(), 64, 8, 80, 150, 150, 8, 0};
    EXPECT_EQ(d.piece(whole, padded), 0);
    EXPECT_EQ(d.runnerForTest().m_queRemainImgF.fed(), 8);

    Det fresh;
    Info info{};
    EXPECT_EQ(fresh.piece(whole, whole), kDetectHrBadArg) << "before Initialize";
    EXPECT_EQ(fresh.result(info, o), kDetectHrBadArg);
}

// ---- fallbacks on hand-made rows ----

// A detector fed a blank pair whose rows are then set by hand.
struct HandRows {
    // Behind the sets given to the detector. Being declared before d, it is built first and
    // destroyed after it. The even 200 holds no shadow of its own.
    std::vector<unsigned char> img;
    Det d;
    Opt o = Option();

    explicit HandRows(long width, long height, long offset = 0) : img(static_cast<std::size_t>(width * height), 200)
    {
        o.duplexOffset = static_cast<int32_t>(offset);
        const Set s = Gray(img.data(), width, height);
        EXPECT_EQ(d.Initialize(s, s, o, false), 0);
        EXPECT_EQ(d.first(s, s), 0);
        // last() is not called. The flag is set by hand, and rows() then has to put the edges in
        // before result() is asked for.
        d.runnerForTest().m_done = true;
    }
    // top and bottom in F's columns.
    void rows(const Row& top, const Row& bottom)
    {
        // The runner keeps each edge in both column orders, so all four rows are set together. In
        // 300 columns, F's column 20 is the back's 279. Unlike fixEdge this applies no offset, so
        // line numbers are the same in both orders.
        Det::CEdgeFltRunner& r = d.runnerForTest();
        r.m_edgeB.m_edge = top;
        r.m_fltF->m_edge = bottom;
        r.m_fltB->m_edge.assign(top.rbegin(), top.rend());
        r.m_edgeF.m_edge.assign(bottom.rbegin(), bottom.rend());
    }
    Info result(unsigned char side)
    {
        Info info{};
        info.size = sizeof(Info);
        // The side is written into the same option record each time, so margins a test has set in
        // o stay in force for both sides.
        o.side = side;
        EXPECT_EQ(d.result(info, o), 0);
        return info;
    }
};

// y = y0 + x * num / den over columns from..to.
Row Line(long width, long from, long to, long y0, long num, long den)
{
    Row r(static_cast<std::size_t>(width), -1);
    for (long x = from; x <= to; ++x)
        r[static_cast<std::size_t>(x)] = static_cast<int32_t>(y0 + x * num / den);
    return r;
}

TEST(DuplexSizeFallback, MissingBottomShadowGivesTheMarginRectangle)
{
    HandRows h(300, 400);
    // Set after the constructor ran Initialize, so they reach the detector through the option
    // passed to result().
    h.o.leftMargin = 5;
    h.o.marginB = 7;
    h.o.rightMargin = 9;
    // The top edge is whole; a bottom row of -1 alone is enough to give up on the rows and use the
    // margins.
    h.rows(Line(300, 20, 280, 50, 0, 1), Row(300, -1));
    for (unsigned char side : {1, 0}) {
        const Info info = h.result(side);
        EXPECT_EQ(info.slant.x, 1);
        EXPECT_EQ(info.slant.y, 0);
        EXPECT_EQ(info.left, 5);
        EXPECT_EQ(info.top, 7);
        // 300 columns less the right margin of 9. No margin is taken from the bottom, which stays
        // at 400, and the top is marginB. Both sides get the same rectangle, with nothing
        // mirrored.
        EXPECT_EQ(info.right, 291);
        EXPECT_EQ(info.bottom, 400);
        EXPECT_EQ(info.pt[0].x, 5);
        EXPECT_EQ(info.pt[0].y, 400);
        EXPECT_EQ(info.pt[2].x, 291);
        EXPECT_EQ(info.pt[2].y, 7);
    }
}

// Both rows are found here, yet their directions disagree too much for one sheet. The rectangle
// then comes from the rows' extremes instead of the margins, and the slant is level.
TEST(DuplexSizeFallback, EdgesSevenDegreesApartGiveTheRowsRectangle)
{
    // Top straight, bottom rising 7 degrees (tan 7 deg ~ 123 / 1000).
    HandRows h(300, 400);
    h.rows(Line(300, 20, 280, 50, 0, 1), Line(300, 20, 280, 350, -123, 1000));
    for (unsigned char side : {1, 0}) {
        // The back sees columns 20..280 mirrored: 19..279.
        const int32_t left = side == 1 ? 20 : 19, right = side == 1 ? 280 : 279;
        const Info info = h.result(side);
        EXPECT_EQ(info.slant.x, 1);
        EXPECT_EQ(info.slant.y, 0);
        EXPECT_EQ(info.left, left);
        EXPECT_EQ(info.right, right);
        EXPECT_EQ(info.top, 50);
        // 20 * 123 / 1000 is 2, so this is 348, the largest value in the bottom row, at its left
        // end. The rectangle takes in the lowest point of the edge, not its middle.
        EXPECT_EQ(info.bottom, 350 - 20 * 123 / 1000);
        EXPECT_EQ(info.pt[0].x, left);
        EXPECT_EQ(info.pt[0].y, info.bottom);
        EXPECT_EQ(info.pt[2].x, right);
        EXPECT_EQ(info.pt[2].y, 50);
    }
}

TEST(DuplexSizeFallback, OffsetMovesOnlyTheNamedSide)
{
    for (long offset : {12L, -12L}) {
        HandRows h(300, 400, offset);
        h.rows(Line(300, 20, 280, 50, 0, 1), Line(300, 20, 280, 350, 0, 1));
        const Info front = h.result(1);
        const Info back = h.result(0);
        // A positive offset names the back and a negative one the front. Either way the named side
        // moves up by 12, from 50 to 38 and from 350 to 338, whatever the sign.
        const Info& moved = offset > 0 ? back : front;
        const Info& kept = offset > 0 ? front : back;
        EXPECT_EQ(kept.top, 50);
        EXPECT_EQ(kept.bottom, 350);
        EXPECT_EQ(moved.top, 38);
        EXPECT_EQ(moved.bottom, 338);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(moved.pt[i].y, kept.pt[i].y - 12) << "offset " << offset << " point " << i;
    }
}

TEST(DuplexSizeFallback, OffsetAtEitherEndOfItsWordEitherWayRound)
{
    // A blank pair falls back to the whole image. The offset moves only the
    // side it names, whichever image is given first (the detector then
    // turns the offset round); the other side stays the whole image.
    std::vector<unsigned char> img(300 * 400, 200);
    const Set s = Gray(img.data(), 300, 400);
    for (const bool swap : {false, true}) {
        // INT32_MIN has no negative in 32 bits: 2147483648 is one more than INT32_MAX. Turning the
        // offset round therefore needs a wider type than the field itself.
        for (const int32_t offset : {INT32_MIN, INT32_MAX}) {
            SCOPED_TRACE(testing::Message() << "swap " << swap << " offset " << offset);
            Opt o = Option();
            o.duplexOffset = offset;
            Det d;
            ASSERT_EQ(d.Initialize(s, s, o, swap), 0);
            ASSERT_EQ(d.first(s, s), 0);
            ASSERT_EQ(d.last(Set{}, Set{}), 0);
            Info info{};
            info.size = sizeof(Info);
            // Asks for the side the offset does not name: the front for INT32_MAX, the back for
            // INT32_MIN.
            o.side = offset > 0 ? 1 : 0;
            ASSERT_EQ(d.result(info, o), 0);
            EXPECT_EQ(info.left, 0);
            EXPECT_EQ(info.top, 0);
            EXPECT_EQ(info.right, 300);
            EXPECT_EQ(info.bottom, 400);
        }
    }
}

// ---- slant log ----

// The log file is looked for once per process, so each case runs in a
// fresh process of its own, which makes its own private root, judges the
// file there and removes the root before it exits.
class DuplexSlantLog : public ::testing::Test {
protected:
    // In this style the child starts the test program anew instead of going on from a fork, so it
    // does not inherit a log lookup already made by an earlier test. It has to be set before
    // EXPECT_EXIT runs.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    std::string read() const
    {
        // Binary, so the carriage return in the log is compared as written. A missing file reads
        // as an empty string.
        std::ifstream in(root_("/tmp/detectslant.log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The log is written to a file that is already there, so a test that wants one must make it
    // before the first page.
    void create() const { std::ofstream(root_("/tmp/detectslant.log")) << ""; }
    // Leaves the child process with 0 when ok holds.
    [[noreturn]] void finish(bool ok)
    {
        // std::exit does not destroy the objects of the running test, so the root is removed here
        // by hand. The caller's check is worked out before the call, while the file still exists.
        // An error in the removal is dropped and leaves the exit code to ok alone.
        std::error_code ec;
        std::filesystem::remove_all(root_.path(), ec);
        std::exit(ok ? 0 : 1);
    }
    qortest::TempRoot root_;
};

// A page with both edges straight (no slant: "Cannot detect!") and one
// whose edges fall one line per column (a slant of (202, 202) over the
// 202 columns between the 5 mm ends, logged as (202, -202)).
void TwoPages()
{
    {
        // Both sides are asked for, yet the page is to give one log line, not one per side.
        HandRows h(300, 400);
        h.rows(Line(300, 20, 280, 50, 0, 1), Line(300, 20, 280, 350, 0, 1));
        h.result(1);
        h.result(0);
    }
    {
        HandRows h(300, 400);
        // At 150 dpi 5 mm is 29 whole columns, so the ends are 20 + 29 = 49 and 280 - 29 = 251,
        // which are 202 apart. With one line per column the fall is 202 as well.
        h.rows(Line(300, 20, 280, 50, 1, 1), Line(300, 20, 280, 250, 1, 1));
        h.result(1);
        h.result(0);
    }
}

// The straight page writes its own line break before its text; the slanted one writes x, y and the
// angle in degrees, -45 for 202, -202.
constexpr const char* kTwoLines = "\r\nCannot detect!\n202,-202,-45.000000\n";

TEST_F(DuplexSlantLog, OneLinePerPage)
{
    // The comparison is made in the child and comes back as its exit code, the one thing checked
    // here. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            create();
            TwoPages();
            finish(read() == kTwoLines);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DuplexSlantLog, WithoutTheFileNothingIsWritten)
{
    // Besides reporting the log as off, the detector must not have created the file itself.
    EXPECT_EXIT(
        {
            TwoPages();
            finish(!Det::IsOutputSlantLog() && !std::filesystem::exists(root_("/tmp/detectslant.log")));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DuplexSlantLog, PlantedFileIsNotWritten)
{
    for (qortest::Planted p :
         {qortest::Planted::SymlinkToOwnFile, qortest::Planted::OtherUsers, qortest::Planted::GroupWritable}) {
        SCOPED_TRACE(qortest::PlantedName(p));
        // The file is planted before the pages run, because the lookup is not repeated. The
        // victim's text must be unchanged in each case; the planted text is compared as well,
        // except for the symlink, where the path leads elsewhere.
        EXPECT_EXIT(
            {
                qortest::Planter planter(root_("/aside"));
                planter.plant(p, root_("/tmp/detectslant.log"));
                TwoPages();
                finish(!Det::IsOutputSlantLog() && qortest::ReadFile(planter.victim()) == "victim\n" &&
                       (p == qortest::Planted::SymlinkToOwnFile || read() == "planted\n"));
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(DuplexSlantLog, TwoDetectorsAlternatingWriteOneLineEach)
{
    // The calls for b fall between a's two sides. Whether a page has had its line must therefore
    // be remembered by each detector: shared between them, the second round could log a page again
    // or lose one.
    auto alternate = [] {
        HandRows a(300, 400);
        HandRows b(300, 400);
        a.rows(Line(300, 20, 280, 50, 0, 1), Line(300, 20, 280, 350, 0, 1));
        b.rows(Line(300, 20, 280, 50, 1, 1), Line(300, 20, 280, 250, 1, 1));
        a.result(1);
        b.result(1);
        a.result(0);
        b.result(0);
    };
    EXPECT_EXIT(
        {
            create();
            alternate();
            finish(read() == kTwoLines);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- lines held between bands ----

// The detector keeps the last lines of a band for the window of the next
// one; what it keeps is its own copy, whether it reads the front forwards
// or (reversed) from its last line up: once the call returns, the caller
// may reuse or free its band.
TEST(DuplexSizeBands, HeldLinesAreTheDetectorsOwn)
{
    constexpr long kWidth = 48;
    constexpr long kLines = 32;
    std::vector<unsigned char> f(static_cast<std::size_t>(kWidth * kLines), 220);
    // A copy with its own memory, so the two bands lie at different addresses and a pointer into
    // either can be told apart.
    std::vector<unsigned char> b(f);
    const Set front = Gray(f.data(), kWidth, kLines);
    const Set back = Gray(b.data(), kWidth, kLines);
    auto inside = [](const unsigned char* p, const std::vector<unsigned char>& v) {
        return !v.empty() && p >= v.data() && p < v.data() + v.size();
    };
    for (const unsigned char reverse : {0, 1}) {
        Opt o = Option();
        o.reverse = reverse;
        Det d;
        ASSERT_EQ(d.Initialize(front, back, o, false), 0);
        // No last() follows, so the lines waiting for a next band are still in the queues when
        // they are examined.
        ASSERT_EQ(d.first(front, back), 0);
        const Det::CEdgeFltRunner& r = d.runnerForTest();
        for (const Det::CImgLineBuffer* held : {&r.m_queRemainImgF, &r.m_queRemainImgB}) {
            // Without held lines the loop below would check nothing and pass.
            ASSERT_GT(held->getQueLine(), 0) << "reverse " << int(reverse);
            // Lines keep their number from the start of the feed: with 21 fed and 1 dropped, 1 to
            // 20 are held. Each is checked against both bands, whichever image its queue belongs
            // to.
            for (long a = held->dropped(); a < held->fed(); ++a) {
                EXPECT_FALSE(inside(held->line(a), f)) << "reverse " << int(reverse) << " line " << a;
                EXPECT_FALSE(inside(held->line(a), b)) << "reverse " << int(reverse) << " line " << a;
            }
        }
    }
}

} // namespace duplex_size_test
