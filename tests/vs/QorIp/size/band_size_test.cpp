// The band size detector and its line scanner: refused input, the rows of a
// hand-made page in any band split, hand-made profiles through the slant,
// corner and check steps, and synthetic pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "QorIp/size/CalcEdge.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/DetectSize.h"
#include "vs/QorIp/SlantSizeKit.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: test files share unity translation units.
namespace bandsize {

using Qor::tagPOINT;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrNoMemory;
using Opt = CDetectSize::tagOPTION;
using Info = CDetectSize::tagDETECTSIZEINFO;
using Rows = std::array<std::vector<int32_t>, 4>;

// Zero initialisation leaves paper length, margins and flags at 0, while the fields set to -1 mean
// "not given". The size field must hold the record's own size, since Initialize refuses other
// values. Tests start from this record and change just the field they are about.
Opt Option()
{
    Opt o{};
    o.size = sizeof(Opt);
    o.ref1x = o.ref1y = o.ref2x = o.ref2y = -1;
    o.threshold0 = o.threshold1 = o.inset = o.window = -1;
    return o;
}

// The size is filled in before the record goes to result or revise_result; the other fields start
// at zero, so what a test reads from them later was written by the detector or by the test.
Info NewInfo()
{
    Info i{};
    i.size = sizeof(Info);
    return i;
}

// The set points into the page's own bytes and copies nothing, so the page must outlive each band
// cut from it. The const_cast is needed because the image record holds a plain pointer.
CImg::tagIMGSET SetOf(const qortest::SyntheticPage& p)
{
    return CImg::tagIMGSET{
        const_cast<unsigned char*>(p.bytes.data()), p.width, p.height, p.sync, p.xdpi, p.ydpi, p.bpp, p.order};
}

// The hand-made page of band_edge_golden.py (6 columns, 14 lines).
const std::vector<std::array<unsigned char, 6>> kPage = {
    {200, 200, 200, 200, 200, 200}, {200, 200, 200, 200, 200, 200}, {200, 200, 190, 200, 200, 200},
    {200, 120, 180, 200, 200, 200}, {200, 120, 170, 255, 200, 200}, {120, 120, 160, 255, 200, 200},
    {120, 120, 150, 255, 200, 200}, {120, 120, 140, 255, 200, 200}, {120, 200, 130, 255, 200, 200},
    {120, 200, 120, 255, 200, 200}, {120, 200, 120, 255, 150, 200}, {200, 200, 120, 255, 200, 200},
    {200, 200, 120, 200, 200, 200}, {200, 200, 120, 200, 200, 200},
};

// Runs the scanner over the page in bands of the given heights; each band
// lives in memory of its own that is wiped once the band is done.
Rows ScanInBands(const std::vector<long>& heights, unsigned char th0, unsigned char th1, long& counter)
{
    Rows rows;
    int32_t* p[4];
    // Each row holds one entry per column, and -1 marks a column where nothing was found. The
    // scanner writes through the raw pointers in p, so the vectors must keep their size from here
    // on.
    for (int i = 0; i < 4; ++i) {
        rows[static_cast<std::size_t>(i)].assign(6, -1);
        p[i] = rows[static_cast<std::size_t>(i)].data();
    }
    // Initialisation takes only the geometry, hence the null pixel pointer; the pixels arrive line
    // by line through search.
    CImg::tagIMGSET page{nullptr, 6, 14, 6, 100, 100, 8, 0};
    unsigned char th[2] = {th0, th1};
    CCalcEdge scanner;
    // EXPECT and not ASSERT, because the fatal gtest checks can only be used in functions
    // returning void.
    EXPECT_EQ(scanner.initialize(page, th, 3), 0);
    std::size_t y = 0;
    // y runs on across the bands, so the heights of a split must add up to the 14 lines of kPage.
    for (long h : heights) {
        std::vector<unsigned char> band;
        for (long i = 0; i < h; ++i, ++y)
            band.insert(band.end(), kPage[y].begin(), kPage[y].end());
        for (long i = 0; i < h; ++i) {
            CImg::tagIMGSET line{band.data() + i * 6, 6, 1, 6, 100, 100, 8, 0};
            EXPECT_EQ(scanner.search(line, p), 0);
        }
        // The end call comes before the wipe: it is the scanner's last chance to take over the
        // lines it still needs from this band. If it went on reading the old memory, the zeros
        // would show up as steps in the rows.
        scanner.end();
        std::fill(band.begin(), band.end(), 0);
    }
    counter = scanner.counter();
    return rows;
}

// With a window of 3, line y is compared with line y + 2 and a hit is entered under y. Fourteen
// lines give 14 - 3 + 1 = 12 comparisons, which is the expected counter. Row 2 keeps the first hit
// of each column against the first threshold, row 3 the last hit against the second.
TEST(BandCalcEdge, RowsOfAHandMadePageInAnyBandSplit)
{
    // From band_edge_golden.py.
    const Rows firstRuns = {
        {{9, 6, -1, 2, -1, -1}, {3, 1, 1, 10, -1, -1}, {3, 1, 1, 2, 8, -1}, {10, 7, -1, 11, -1, -1}}};
    const Rows lastRuns = {
        {{9, 6, -1, 2, -1, -1}, {3, 1, 5, 10, -1, -1}, {3, 1, -1, 2, -1, -1}, {10, 7, 7, 11, 10, -1}}};
    // Bands of one or two lines are shorter than the window, so these splits pass only if the
    // window carries lines over from one band to the next.
    const std::vector<std::vector<long>> splits = {
        {14}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 5, 7}, {5, 9}, {1, 13}, {13, 1}, {3, 3, 3, 3, 2}};
    for (const auto& split : splits) {
        long counter = 0;
        EXPECT_EQ(ScanInBands(split, 10, 50, counter), firstRuns) << split.size() << " bands";
        EXPECT_EQ(counter, 12);
        // Swapping the two thresholds shows which row depends on which, and a new scanner in each
        // call keeps the runs apart.
        EXPECT_EQ(ScanInBands(split, 50, 10, counter), lastRuns) << split.size() << " bands";
    }
}

TEST(BandCalcEdge, RefusesPagesWithoutWidthAndLinesOfAnotherWidth)
{
    unsigned char th[2] = {10, 50};
    CCalcEdge scanner;
    CImg::tagIMGSET none{nullptr, 0, 10, 0, 300, 300, 8, 0};
    EXPECT_EQ(scanner.initialize(none, th, 3), kDetectHrBadArg);
    // The same geometry is refused with a window of 0 and accepted with 3, so the refusal is due
    // to the window alone.
    CImg::tagIMGSET page{nullptr, 6, 10, 6, 300, 300, 8, 0};
    EXPECT_EQ(scanner.initialize(page, th, 0), kDetectHrBadArg);
    ASSERT_EQ(scanner.initialize(page, th, 3), 0);
    std::vector<unsigned char> wide(7, 0);
    CImg::tagIMGSET line{wide.data(), 7, 1, 7, 300, 300, 8, 0};
    Rows rows;
    int32_t* p[4];
    // The rows have 7 entries like the line, not 6 like the page, so a scanner that wrongly took
    // the line would fail the check and not write past the rows.
    for (int i = 0; i < 4; ++i) {
        rows[static_cast<std::size_t>(i)].assign(7, -1);
        p[i] = rows[static_cast<std::size_t>(i)].data();
    }
    EXPECT_EQ(scanner.search(line, p), kDetectHrBadArg);
}

TEST(DetectSize, InitializeRefusesBadOptionAndGeometry)
{
    struct Case {
        const char* what;
        int32_t optionSize;
        long width, xdpi, ydpi;
        long expected;
    };
    // The option size must match exactly: 64 passes, 60 and 68 do not. A negative width is a bad
    // argument, but a width of 0 is reported as lack of memory, so callers see two different
    // codes.
    const Case cases[] = {
        {"option size 60", 60, 40, 300, 300, kDetectHrBadArg},
        {"option size 68", 68, 40, 300, 300, kDetectHrBadArg},
        {"x resolution 0", 64, 40, 0, 300, kDetectHrBadArg},
        {"y resolution 0", 64, 40, 300, 0, kDetectHrBadArg},
        {"negative width", 64, -4, 300, 300, kDetectHrBadArg},
        {"width 0", 64, 0, 300, 300, kDetectHrNoMemory},
        {"good", 64, 40, 300, 300, 0},
    };
    for (const Case& c : cases) {
        CDetectSize det;
        Opt o = Option();
        o.size = c.optionSize;
        // The set has no pixels and a line length of 0, and the good case still succeeds:
        // Initialize needs just the geometry. HandMade relies on this.
        CImg::tagIMGSET set{nullptr, c.width, 10, 0, c.xdpi, c.ydpi, 8, 0};
        EXPECT_EQ(det.Initialize(set, o), c.expected) << c.what;
    }
}

TEST(DetectSize, RefusesBandsThatDoNotMatchThePage)
{
    std::vector<unsigned char> px(64 * 8, 100);
    // A band that starts uniform may be skipped without being scanned, so one dark pixel keeps the
    // skip from standing in for the refusal.
    px[3] = 0; // the first line is not uniform
    struct Case {
        const char* what;
        CImg::tagIMGSET band;
    };
    // Each band differs from the page in one respect, yet its described lines fit in the 512 bytes
    // of px: the 24-bit band has a single line of 192 bytes for that reason. The band height of 4
    // against the page's 8 is no ground for refusal.
    const Case cases[] = {
        {"narrower", {px.data(), 63, 4, 64, 300, 300, 8, 0}},
        {"wider", {px.data(), 65, 4, 65, 300, 300, 8, 0}},
        {"other format", {px.data(), 64, 1, 192, 300, 300, 24, 0}},
        {"other resolution", {px.data(), 64, 4, 64, 200, 300, 8, 0}},
        {"short lines", {px.data(), 64, 4, 60, 300, 300, 8, 0}},
        {"lines without pixels", {nullptr, 64, 4, 64, 300, 300, 8, 0}},
    };
    for (const Case& c : cases) {
        CDetectSize det;
        Opt o = Option();
        CImg::tagIMGSET page{px.data(), 64, 8, 64, 300, 300, 8, 0};
        ASSERT_EQ(det.Initialize(page, o), 0);
        CImg::tagIMGSET band = c.band;
        EXPECT_EQ(det.first(band), kDetectHrBadArg) << c.what;
        // A refused band must leave the count of compared lines untouched.
        EXPECT_EQ(det.counter(), 0) << c.what;
    }
    // A detector that was never initialised refuses both bands and the request for a result.
    CDetectSize fresh;
    CImg::tagIMGSET band{px.data(), 64, 4, 64, 300, 300, 8, 0};
    EXPECT_EQ(fresh.first(band), kDetectHrBadArg) << "before Initialize";
    Info info = NewInfo();
    Opt o = Option();
    EXPECT_EQ(fresh.result(info, o), kDetectHrBadArg) << "before Initialize";
}

TEST(DetectSize, BandStartingUniformIsSkippedUnlessAskedFor)
{
    // 20 lines of 8 columns, uniform except for a step in lines 10 on.
    std::vector<unsigned char> px(8 * 20, 200);
    for (long y = 10; y < 20; ++y)
        px[static_cast<std::size_t>(y * 8 + 2)] = 40;
    for (bool ask : {false, true}) {
        CDetectSize det;
        Opt o = Option();
        // A window of 2 compares neighbouring lines, so n lines give n - 1 comparisons: 19 for the
        // whole page, 9 for the second band alone.
        o.window = 2;
        o.flags[2] = ask ? CDetectSize::kScanUniformBands : 0;
        CImg::tagIMGSET page{px.data(), 8, 20, 8, 300, 300, 8, 0};
        ASSERT_EQ(det.Initialize(page, o), 0);
        CImg::tagIMGSET first = page;
        first.height = 10;
        EXPECT_EQ(det.first(first), 0);
        CImg::tagIMGSET second = page;
        // 80 bytes are 10 lines of 8. This band starts with the 40 in column 2, so its first line
        // is not uniform and it is scanned in both runs.
        second.img += 80;
        second.height = 10;
        EXPECT_EQ(det.last(second), 0);
        // Skipped, the uniform band's lines never entered the window: the
        // step at line 10 is not compared with anything before it.
        EXPECT_EQ(det.counter(), ask ? 19 : 9) << ask;
        EXPECT_EQ(det.rowForTest(2)[2], ask ? 9 : -1) << ask;
    }
}

// A detector set up for a page of width columns at dpi, rows to be filled by
// hand.
struct HandMade {
    CDetectSize det;
    Opt option = Option();
    HandMade(long width, long xdpi, long ydpi, void (*adjust)(Opt&) = nullptr)
    {
        // The options are adjusted before Initialize because the detector receives them there.
        // adjust is a plain function pointer, so only lambdas without captures can be passed.
        if (adjust != nullptr)
            adjust(option);
        CImg::tagIMGSET set{nullptr, width, 1000, 0, xdpi, ydpi, 8, 0};
        EXPECT_EQ(det.Initialize(set, option), 0);
    }
    // Valid after Initialize, which gives the row one entry per column, all -1 until a test fills
    // them.
    std::vector<int32_t>& leading() { return det.rowForTest(2); }
};

TEST(DetectSize, CalcSlantClipsTheCutRanges)
{
    // 254 dpi: the cut is 30 columns, the profile 40.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> valid;
    };
    // Cutting 30 columns at each end of a 40-column profile makes the two ranges overlap or run
    // past the row. Each case must then end in the neutral slant (1, 0), with the row still at its
    // full length.
    const Case cases[] = {
        {"no valid entry", {}},
        {"one entry in the last column", {{39, 100}}},
        {"entries only near the end", {{30, 100}, {35, 100}, {39, 100}}},
        {"one entry in the first column", {{0, 100}}},
        {"entries at both ends", {{0, 100}, {39, 120}}},
    };
    for (const Case& c : cases) {
        HandMade h(40, 254, 254);
        for (auto [x, v] : c.valid)
            h.leading()[static_cast<std::size_t>(x)] = v;
        h.det.calc_slant();
        EXPECT_EQ(h.det.slantForTest().x, 1) << c.what;
        EXPECT_EQ(h.det.slantForTest().y, 0) << c.what;
        EXPECT_EQ(h.leading().size(), 40U) << c.what;
    }
}

// A leading edge of a sheet turned by atan(1/10): from column 0 at line 300
// it climbs to line 200 at column 1000, then falls steeply (the sheet's
// left side) to line 400 at column 1200.  The outline's left chain is
// longer, so the slant comes from it as (dy, dx) of that chain.
void SlantedLeadingEdge(std::vector<int32_t>& row)
{
    // Integer division makes a staircase with steps 10 columns long, from 300 at column 0 to 201
    // at column 999. The row must have at least 1200 entries.
    for (int x = 0; x < 1000; ++x)
        row[static_cast<std::size_t>(x)] = 300 - x / 10;
    // Carries on from 201 at column 999 to 200 at column 1000, then falls one line per column to
    // 399 at column 1199.
    for (int x = 1000; x < 1200; ++x)
        row[static_cast<std::size_t>(x)] = 200 + (x - 1000);
}

TEST(DetectSize, CalcSlantFollowsTheLongerChainUnlessThePaperIsTooLong)
{
    struct Case {
        const char* what;
        int32_t paperLength;
        bool slanted;
    };
    // 300 dpi: 900 mm are 10629.9 lines, counted as 10629.
    const Case cases[] = {{"no length", 0, true}, {"just under 900 mm", 10628, true}, {"900 mm", 10630, false}};
    for (const Case& c : cases) {
        // Static so that the lambda can read it without a capture; it must be set before HandMade
        // is built, which is when the lambda runs.
        static int32_t length;
        length = c.paperLength;
        HandMade h(1200, 300, 300, [](Opt& o) { o.paperLength = length; });
        SlantedLeadingEdge(h.leading());
        // The profile is the same in all three cases, so a difference in slant can come only from
        // the paper length.
        EXPECT_EQ(h.det.IsTooLongPaper(), !c.slanted) << c.what;
        h.det.calc_slant();
        const tagPOINT s = h.det.slantForTest();
        // The ratio is taken as x over y, so y is checked first: the neutral slant has y = 0 and
        // would divide by zero.
        if (c.slanted) {
            // The left chain's vectors sum to about (dy, dx) = (100, 1000)
            // less the cut and smoothed ends; the ratio is what counts.
            ASSERT_GT(s.y, 0) << c.what;
            EXPECT_NEAR(static_cast<double>(s.x) / s.y, 0.1, 0.005) << c.what << " " << s.x << "," << s.y;
        } else {
            EXPECT_EQ(s.x, 1) << c.what;
            EXPECT_EQ(s.y, 0) << c.what;
        }
    }
}

TEST(DetectSize, FlatLeadingEdgeGivesNoSlant)
{
    HandMade h(600, 300, 300);
    auto& row = h.leading();
    // 500 valid columns are far more than the 3 mm cut at each end, about 35 columns at 300 dpi.
    // The neutral slant thus comes from measuring a flat edge, not from running out of columns.
    std::fill(row.begin() + 50, row.begin() + 550, 120);
    h.det.calc_slant();
    EXPECT_EQ(h.det.slantForTest().x, 1);
    EXPECT_EQ(h.det.slantForTest().y, 0);
}

// An unslanted page whose inset exceeds twice the 3 mm cut: the reference
// polyline's first segment is vertical, as is P0-P3.
TEST(DetectSize, ReviseResultTakesTheMiddlePointOnVerticalSegments)
{
    struct Case {
        const char* what;
        tagPOINT ref1, ref2;
        bool kept;
    };
    const Case cases[] = {
        {"no reference points", {-1, -1}, {-1, -1}, true},
        {"reference at P3's column, on the edge", {10, 52}, {10, 52}, true},
        {"reference left of P3, on the edge", {5, 48}, {5, 48}, true},
        {"reference left of P3, 2 cm off", {5, 300}, {4, 300}, false},
    };
    for (const Case& c : cases) {
        // Static for the same reason as the paper length above: the lambda may not capture the
        // loop variable.
        static Case current;
        current = c;
        HandMade h(100, 254, 254, [](Opt& o) {
            o.ref1x = current.ref1.x;
            o.ref1y = current.ref1.y;
            o.ref2x = current.ref2.x;
            o.ref2y = current.ref2.y;
        });
        auto& row = h.leading();
        std::fill(row.begin() + 10, row.begin() + 90, 50);
        h.det.setSlantForTest({1, 0});
        h.det.setReferenceForTest({tagPOINT{10, 900}, tagPOINT{10, 50}, tagPOINT{89, 50}});
        Info info = NewInfo();
        info.slant = {1, 0};
        info.pt[0] = {10, 900};
        info.pt[1] = {89, 900};
        info.pt[2] = {89, 50};
        info.pt[3] = {10, 50};
        info.left = 10;
        info.bottom = 900;
        info.right = 89;
        info.top = 50;
        h.det.revise_result(info);
        if (c.kept) {
            EXPECT_EQ(info.pt[3].y, 50) << c.what;
            EXPECT_EQ(info.left, 10) << c.what;
        } else {
            // The margins' rectangle: no margins given, the lines compared.
            EXPECT_EQ(info.pt[3].y, 0) << c.what;
            EXPECT_EQ(info.right, 100) << c.what;
        }
    }
}

TEST(DetectSize2, ResultReadsTheRowsStraight)
{
    CDetectSize2 det;
    Opt o = Option();
    CImg::tagIMGSET set{nullptr, 8, 100, 0, 300, 300, 8, 0};
    ASSERT_EQ(det.Initialize(set, o), 0);
    // Row 1 gives three corners: its first valid column (1, 40), its last (5, 35) and its smallest
    // line, 20, found in columns 3 and 4. Row 3 gives the fourth, its largest line, 90, found in
    // columns 2 and 3. The lists keep the page's 8 columns.
    det.rowForTest(1) = {-1, 40, 30, 20, 20, 35, -1, -1};
    det.rowForTest(3) = {-1, 70, 90, 90, 60, -1, -1, -1};
    Info info = NewInfo();
    EXPECT_EQ(det.result(info, o), 0);
    EXPECT_EQ(info.slant.x, 1);
    EXPECT_EQ(info.slant.y, 0);
    EXPECT_EQ(info.pt[0].x, 1);
    EXPECT_EQ(info.pt[0].y, 40);
    EXPECT_EQ(info.pt[3].x, 3); // the first smallest
    EXPECT_EQ(info.pt[3].y, 20);
    EXPECT_EQ(info.pt[2].x, 5);
    EXPECT_EQ(info.pt[2].y, 35);
    EXPECT_EQ(info.pt[1].x, 2); // the first largest
    EXPECT_EQ(info.pt[1].y, 90);
    EXPECT_EQ(info.left, 1);
    EXPECT_EQ(info.bottom, 0); // nothing was scanned
    EXPECT_EQ(info.right, 5);
    EXPECT_EQ(info.top, 20);

    // The smallest in column 0 reads as line 0.
    det.rowForTest(1) = {30, 40, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(det.result(info, o), 0);
    EXPECT_EQ(info.pt[3].x, 0);
    EXPECT_EQ(info.pt[3].y, 0);
}

// ---- synthetic pages ----

Info DetectInBands(const qortest::SyntheticPage& page, long bandLines, Opt o = Option())
{
    CDetectSize det;
    CImg::tagIMGSET set = SetOf(page);
    EXPECT_EQ(det.Initialize(set, o), 0);
    const long line = page.sync;
    // All bands go through mid, the first one included, and the last may be shorter than
    // bandLines.
    for (long y = 0; y < page.height; y += bandLines) {
        CImg::tagIMGSET band = set;
        band.img += y * line;
        band.height = std::min(bandLines, page.height - y);
        EXPECT_EQ(det.mid(band), 0);
    }
    // An empty set closes the scan when all pixels have already been passed; last can also take
    // the final band itself, as in the uniform band test.
    CImg::tagIMGSET none{};
    EXPECT_EQ(det.last(none), 0);
    Info info = NewInfo();
    EXPECT_EQ(det.result(info, o), 0);
    return info;
}

TEST(DetectSize, UnslantedPageGivesTheInsetRectangle)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    const Info info = DetectInBands(page, 100);
    EXPECT_EQ(info.slant.x, 1);
    EXPECT_EQ(info.slant.y, 0);
    // The corners run bottom left, bottom right, top right, top left. Without slant, neighbours
    // must share a column or a line exactly; only their distance from the sheet gets a tolerance,
    // 2 mm or about 23.6 pixels.
    EXPECT_EQ(info.pt[0].x, info.pt[3].x);
    EXPECT_EQ(info.pt[1].x, info.pt[2].x);
    EXPECT_EQ(info.pt[0].y, info.pt[1].y);
    EXPECT_EQ(info.pt[2].y, info.pt[3].y);
    // 1 mm inset: 11 pixels, half of it at the sides.
    const double mm = 300 / 25.4;
    EXPECT_NEAR(info.pt[3].x, page.paper.left + 5, 2 * mm);
    EXPECT_NEAR(info.pt[3].y, page.paper.top + 11, 2 * mm);
    EXPECT_NEAR(info.pt[1].x, page.paper.right - 5, 2 * mm);
    EXPECT_NEAR(info.pt[1].y, page.paper.bottom - 11, 2 * mm);
}

TEST(DetectSize, ShorterThanThePaperLengthFallsBackToTheMargins)
{
    // The sheet is turned by 2 degrees, so a slant of exactly (1, 0) below shows that the fallback
    // was used and not the measured corners.
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(2);
    Opt o = Option();
    CDetectSize det;
    CImg::tagIMGSET set = SetOf(page);
    ASSERT_EQ(det.Initialize(set, o), 0);
    ASSERT_EQ(det.first(set), 0);
    // Changed after Initialize on purpose: the length check and the margins take effect through
    // the option record handed to result.
    o.paperLength = static_cast<int32_t>(page.height); // longer than the lines compared
    o.leadingMargin = 7;
    o.leftMargin = 20;
    o.rightMargin = 30;
    Info info = NewInfo();
    ASSERT_EQ(det.result(info, o), 0);
    EXPECT_EQ(info.slant.x, 1);
    EXPECT_EQ(info.slant.y, 0);
    EXPECT_EQ(info.left, 20);
    EXPECT_EQ(info.top, 7);
    EXPECT_EQ(info.right, page.width - 30);
    // The bottom is the number of comparisons made, not the page height, so it depends on how many
    // lines were scanned.
    EXPECT_EQ(info.bottom, det.counter());
    EXPECT_EQ(info.pt[0].x, 20);
    EXPECT_EQ(info.pt[0].y, det.counter());
    EXPECT_EQ(info.pt[2].x, page.width - 30);
    EXPECT_EQ(info.pt[2].y, 7);
}

TEST(DetectSize, SlantedPagesInAnyBandsAndResolution)
{
    struct Case {
        double angle;
        long xdpi, ydpi, bandLines;
    };
    // The band heights run from 37 lines to more than the page has, which puts it all in one band.
    // The last two cases have unequal resolutions, one each way.
    const Case cases[] = {
        {3, 300, 300, 100}, {-3, 300, 300, 37}, {1.5, 200, 200, 1000000}, {-2, 300, 200, 64}, {2.5, 200, 300, 50},
    };
    for (const Case& c : cases) {
        const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(c.angle, c.xdpi, c.ydpi);
        CDetectSize det;
        CImg::tagIMGSET set = SetOf(page);
        Opt o = Option();
        ASSERT_EQ(det.Initialize(set, o), 0);
        for (long y = 0; y < page.height; y += c.bandLines) {
            CImg::tagIMGSET band = set;
            // Steps by the stored line length, not the width, as lines may be padded.
            band.img += y * page.sync;
            band.height = std::min(c.bandLines, page.height - y);
            ASSERT_EQ(det.mid(band), 0);
        }
        Info info = NewInfo();
        ASSERT_EQ(det.result(info, o), 0);
        // Only a y resolution below the x resolution thins the rows: at 300 by 200 a page 1500
        // columns wide would keep 1000 entries, so that one entry spans the same distance as one
        // line.
        if (c.ydpi < c.xdpi) { // the rows were thinned to the y resolution
            EXPECT_EQ(static_cast<long>(det.rowForTest(2).size()), page.width * c.ydpi / c.xdpi);
        }
        // Both resolutions are needed to turn the slant into degrees, since a pixel is not square
        // when they differ.
        const double got = qortest::slantsize::BandSlantDegrees(info.slant, c.xdpi, c.ydpi);
        EXPECT_NEAR(got, c.angle, 0.3) << c.angle << " at " << c.xdpi << "x" << c.ydpi;
        // The corners lie within 2 mm of the sheet's corners moved inwards
        // by the inset: 1 mm along, half of it across.
        const double insetMm = std::hypot(1.0, 0.5);
        EXPECT_LE(qortest::WorstCornerMm(page.paper, info.pt, c.xdpi, c.ydpi), 2.0 + insetMm)
            << c.angle << " at " << c.xdpi << "x" << c.ydpi << ": " << qortest::PointsText(info.pt);
    }
}

} // namespace bandsize
