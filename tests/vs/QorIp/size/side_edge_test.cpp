// The black-background side-edge detector: the line scans at their run
// limits, the slant choice and the corner intersection (golden values from
// side_edge_golden.py beside this test or by hand), the edge blocks, bad
// bands, the end-of-page fallbacks and the debug image's drawing helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/size/DetectSlantAndSizeSideEdge.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace side_edge_test {

namespace {

using Side = CDetectSlantAndSize_SideEdge;
using Opt = Side::tagOPTION;
using Qor::tagPOINT;
using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrBadRecord;
using Qor::Ip::kDetectHrNoMemory;

// Both lengths are in micrometres and the detector turns them into pixels with the page's
// resolution: 500 at 254 dpi is 5 pixels. A value of 0 asks for no minimum run or no margin.
Opt Option(int32_t threshold, int32_t minRunUm, int32_t sideUm = 0)
{
    Opt o{};
    o.size = sizeof(Opt);
    o.threshold = threshold;
    o.minRun = minRunUm;
    o.sideMargin = sideUm;
    return o;
}

tagQORIMAGEINFO Record(unsigned char* img, long w, long h, long spp, unsigned long order, long dpi)
{
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    r.lpImage = img;
    r.lWidth = w;
    r.lHeight = h;
    // For a nonzero order the stride is that of one plane, so 40 pixels of three samples give 40
    // bytes, against 120 for interleaved samples. A test that wants interleaved lines with a
    // nonzero order has to set the stride itself.
    r.lSync = order != 0 ? w : w * spp;
    r.lBps = 8;
    r.lSpp = spp;
    r.ulRGBOrder = order;
    r.lXResolution = r.lYResolution = dpi;
    return r;
}

// ---- line scans ----

TEST(SideEdgeLines, GrayAndColourRunLimits)
{
    // 254 dpi and 500 um: hRun 5.  Two runs of the given length at 5 and at
    // 26 (gray: above 100; colour: one sample at exactly 100).
    struct Case {
        bool colour;
        unsigned long order;
        long run;
        // An expected -1 means that the line has no run long enough and so no edge on that side.
        int32_t left, right;
    } cases[] = {
        {false, 0, 7, 5, 31},                       // hRun + 2: its first and last pixel
        {false, 0, 6, -1, -1}, {true, 0, 6, 4, 32}, // hRun + 1: the pixels just outside
        {true, 0, 5, -1, -1},  {true, 1, 6, 4, 32}, {true, 1, 5, -1, -1},
    };
    for (const Case& c : cases) {
        const long w = 40, spp = c.colour ? 3 : 1;
        std::vector<unsigned char> img(static_cast<std::size_t>(w * spp), 0);
        for (long x = 0; x < w; ++x) {
            // Both runs have the same length and grow inwards from fixed outer ends: a run of 7
            // covers columns 5 to 11 and 25 to 31.
            const bool on = (x >= 5 && x < 5 + c.run) || (x > 31 - c.run && x <= 31);
            if (!on)
                continue;
            // Only the third sample of a colour pixel is lit, and just at the threshold of 100, so
            // the case also shows that one sample is enough and that equality counts for colour.
            // Gray gets 101 because it has to exceed the threshold.
            if (!c.colour)
                img[static_cast<std::size_t>(x)] = 101;
            else if (c.order != 0)
                img[static_cast<std::size_t>(2 * w + x)] = 100;
            else
                img[static_cast<std::size_t>(3 * x + 2)] = 100;
        }
        tagQORIMAGEINFO r = Record(img.data(), w, 1, spp, c.order, 254);
        Opt o = Option(100, 500);
        Side d;
        ASSERT_EQ(d.Initialize(&r, &o), 0);
        ASSERT_EQ(d.Image(&r), 0);
        // CombineEdge returns one entry per line, true for the left side and false for the right;
        // this image has a single line, so entry 0 is the whole answer.
        EXPECT_EQ(d.CombineEdge(true)[0], c.left) << "colour " << c.colour << " order " << c.order << " run " << c.run;
        EXPECT_EQ(d.CombineEdge(false)[0], c.right)
            << "colour " << c.colour << " order " << c.order << " run " << c.run;
    }
}

// A line of 100 throughout at threshold 100 must give no edge for gray, whereas the colour cases
// above find their runs at exactly that value.
TEST(SideEdgeLines, GrayNeedsAboveTheThreshold)
{
    std::vector<unsigned char> img(40, 100);
    tagQORIMAGEINFO r = Record(img.data(), 40, 1, 1, 0, 254);
    Opt o = Option(100, 500);
    Side d;
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    ASSERT_EQ(d.Image(&r), 0);
    EXPECT_EQ(d.CombineEdge(true)[0], -1);
}

TEST(SideEdgeLines, ColumnCountersFollowLinesWithALeftRun)
{
    // 254 dpi, 100 um: hRun = vRun = 1.  Line 0 bright throughout; lines 1
    // and 3 bright in columns 5..8 only (a left run, no right run); line 2
    // dark (no left run: the counters stay).  Columns 5..8 reach a run of 3
    // at line 3.
    const long w = 40;
    std::vector<unsigned char> img(static_cast<std::size_t>(w * 4), 0);
    for (long x = 0; x < w; ++x)
        img[static_cast<std::size_t>(x)] = 200;
    for (long y : {1L, 3L})
        for (long x = 5; x <= 8; ++x)
            img[static_cast<std::size_t>(y * w + x)] = 200;
    tagQORIMAGEINFO r = Record(img.data(), w, 4, 1, 0, 254);
    Opt o = Option(100, 100);
    Side d;
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    ASSERT_EQ(d.Image(&r), 0);
    EXPECT_EQ(d.CombineEdge(true), (std::vector<int32_t>{0, -1, -1, -1}));
    for (long c = 0; c < w; ++c) {
        const bool run = c >= 5 && c <= 8;
        EXPECT_EQ(d.bottomForTest()[static_cast<std::size_t>(c)], run ? 3 : -1) << c;
        EXPECT_EQ(d.topForTest()[static_cast<std::size_t>(c)], run ? 0 : -1) << c;
    }
}

TEST(SideEdgeLines, SideMarginLeavesColumnsUntracked)
{
    // 254 dpi, 1 mm margin: d = 10; the last 2d columns before the right
    // margin keep no profile.
    const long w = 60;
    std::vector<unsigned char> img(static_cast<std::size_t>(w * 3), 200);
    tagQORIMAGEINFO r = Record(img.data(), w, 3, 1, 0, 254);
    Opt o = Option(100, 0, 1000);
    Side d;
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    EXPECT_EQ(d.sideMargin(), 10);
    ASSERT_EQ(d.Image(&r), 0);
    // With everything bright the edges lie on the margins themselves: 10 on the left and 60 - 1 -
    // 10 = 49 on the right.
    EXPECT_EQ(d.CombineEdge(true)[0], 10);
    EXPECT_EQ(d.CombineEdge(false)[0], 49);
    for (long c = 0; c < w; ++c) {
        // The right margin begins at column 60 - 10 = 50, and taking another 2 * 10 from it leaves
        // columns 10 to 29 with a profile.
        const bool tracked = c >= 10 && c < 30;
        EXPECT_EQ(d.bottomForTest()[static_cast<std::size_t>(c)] != -1, tracked) << c;
    }
}

TEST(SideEdgeLines, MarginsAreNeverOutsideTheLine)
{
    const long w = 40;
    std::vector<unsigned char> img(static_cast<std::size_t>(w * 2), 200);
    tagQORIMAGEINFO r = Record(img.data(), w, 2, 1, 0, 254);
    {
        Opt o = Option(100, 0, -5000); // negative: no margin
        Side d;
        ASSERT_EQ(d.Initialize(&r, &o), 0);
        // A margin below zero would start the scan before the first pixel of the line, so it has
        // to become 0; the edges are then the outermost columns, 0 and 39.
        EXPECT_EQ(d.sideMargin(), 0);
        ASSERT_EQ(d.Image(&r), 0);
        EXPECT_EQ(d.CombineEdge(true)[0], 0);
        EXPECT_EQ(d.CombineEdge(false)[0], 39);
    }
    {
        Opt o = Option(100, 0, 2000); // 2d >= width: nothing analysed
        Side d;
        ASSERT_EQ(d.Initialize(&r, &o), 0);
        ASSERT_EQ(d.Image(&r), 0);
        // A margin of 20 on each side uses up all 40 columns. The lines are still counted and get
        // -1 entries, so an entry's index remains its line number.
        EXPECT_EQ(d.lineCount(), 2);
        EXPECT_EQ(d.CombineEdge(true), (std::vector<int32_t>{-1, -1}));
    }
}

// ---- bad input ----

TEST(SideEdgeInput, BadBandsAreRefusedUnread)
{
    const long w = 40;
    std::vector<unsigned char> img(static_cast<std::size_t>(w * 3 * 4), 200);
    tagQORIMAGEINFO page = Record(img.data(), w, 4, 3, 0, 254);
    Opt o = Option(100, 0);
    Side d;
    ASSERT_EQ(d.Initialize(&page, &o), 0);
    struct Case {
        const char* what;
        // Each entry changes one field of a copy of a good record, so a refusal can only come from
        // that field. The lambdas capture nothing and therefore convert to this plain function
        // pointer.
        void (*spoil)(tagQORIMAGEINFO&);
        long rc;
    } cases[] = {
        {"narrower", [](tagQORIMAGEINFO& b) { b.lWidth = 39; }, kDetectHrBadArg},
        {"fewer samples", [](tagQORIMAGEINFO& b) { b.lSpp = 1; }, kDetectHrBadArg},
        {"other order", [](tagQORIMAGEINFO& b) { b.ulRGBOrder = 1; }, kDetectHrBadArg},
        {"no pixels", [](tagQORIMAGEINFO& b) { b.lpImage = nullptr; }, kDetectHrBadArg},
        {"short lines", [](tagQORIMAGEINFO& b) { b.lSync = 119; }, kDetectHrBadArg},
        {"16 bit", [](tagQORIMAGEINFO& b) { b.lBps = 16; }, kDetectHrBadArg},
        {"lines past the address space", [](tagQORIMAGEINFO& b) { b.lSync = LONG_MAX / 2; }, kDetectHrBadArg},
        {"no lines", [](tagQORIMAGEINFO& b) { b.lHeight = 0; }, 0},
        {"negative lines", [](tagQORIMAGEINFO& b) { b.lHeight = -3; }, 0},
    };
    // The limits follow from 40 pixels of three samples, which need 120 bytes: a stride of 119 is
    // one too short. A stride of LONG_MAX / 2 is long enough, but four such lines overflow a long.
    // A band without lines is no error and returns 0.
    for (const Case& c : cases) {
        tagQORIMAGEINFO band = page;
        c.spoil(band);
        EXPECT_EQ(d.Image(&band), c.rc) << c.what;
    }
    // The same detector took all the bands above, so a count of 0 shows that neither the refused
    // nor the empty ones left a line behind.
    EXPECT_EQ(d.lineCount(), 0);
    EXPECT_EQ(d.Image(nullptr), kDetectHrBadArg);

    Side fresh;
    EXPECT_EQ(fresh.Initialize(nullptr, &o), kDetectHrBadArg);
    EXPECT_EQ(fresh.Initialize(&page, nullptr), kDetectHrBadArg);
    // The unary plus turns each lambda into a function pointer. Lambdas have distinct types, and
    // without it the braced list would have no common element type for the loop.
    for (auto spoil :
         {+[](tagQORIMAGEINFO& b) { b.lBps = 1; }, +[](tagQORIMAGEINFO& b) { b.lWidth = 0; },
          +[](tagQORIMAGEINFO& b) { b.lXResolution = 0; }, +[](tagQORIMAGEINFO& b) { b.lYResolution = 0; },
          +[](tagQORIMAGEINFO& b) { b.lSpp = 0; }, +[](tagQORIMAGEINFO& b) { b.lSpp = LONG_MAX; },
          +[](tagQORIMAGEINFO& b) { b.lXResolution = LONG_MAX; }, +[](tagQORIMAGEINFO& b) { b.lWidth = LONG_MAX; }}) {
        tagQORIMAGEINFO r = page;
        spoil(r);
        EXPECT_EQ(fresh.Initialize(&r, &o), kDetectHrBadArg);
    }
    // The good page record is refused here because none of the Initialize calls on this detector
    // succeeded; Image depends on an earlier successful Initialize.
    EXPECT_EQ(fresh.Image(&page), kDetectHrBadArg) << "no page set up";
}

TEST(SideEdgeInput, OnlyOrderOneIsPlanar)
{
    // Every order but 1 keeps a pixel's samples together, in lines of lSync
    // bytes; the buffers hold exactly the lines the layout rule gives them.
    // Bright columns 5 to 30, threshold 100, no minimum run: a colour line
    // reports the pixels just outside the run (4, 31), a gray line its
    // second and its second-to-last pixel (5, 30).
    const long w = 40, h = 3;
    struct Case {
        const char* what;
        // The page's sample count decides how the bytes are read, the band's how long its lines
        // are. In the last case they differ: gray pixels are read from the first 40 bytes of lines
        // of 120 bytes.
        long pageSpp, bandSpp;
        unsigned long order;
        int32_t left, right;
    } cases[] = {
        {"colour, order 0", 3, 3, 0, 4, 31},
        {"colour, order 2", 3, 3, 2, 4, 31},
        {"colour, order 3", 3, 3, 3, 4, 31},
        {"colour, a large order", 3, 3, 0x5BD0A481UL, 4, 31},
        {"gray page, three-sample band of order 2", 1, 3, 2, 5, 30},
    };
    for (const Case& c : cases) {
        const long sync = w * c.bandSpp;
        std::vector<unsigned char> img(static_cast<std::size_t>(sync * h), 0);
        // Columns 5 to 30 are lit in units of the page's samples: bytes 15 to 92 of a line for a
        // colour page, bytes 5 to 30 for a gray one.
        for (long y = 0; y < h; ++y)
            for (long b = 5 * c.pageSpp; b < 31 * c.pageSpp; ++b)
                img[static_cast<std::size_t>(y * sync + b)] = 200;
        tagQORIMAGEINFO page = Record(img.data(), w, h, c.pageSpp, c.order, 254);
        tagQORIMAGEINFO band = page;
        band.lSpp = c.bandSpp;
        // Record gives the stride of one plane for any nonzero order, 40 here, but these bands are
        // interleaved and need 120. The page record keeps the shorter stride, and Initialize is
        // expected to accept it all the same.
        band.lSync = sync;
        Opt o = Option(100, 0);
        Side d;
        ASSERT_EQ(d.Initialize(&page, &o), 0) << c.what;
        ASSERT_EQ(d.Image(&band), 0) << c.what;
        EXPECT_EQ(d.CombineEdge(true), std::vector<int32_t>(h, c.left)) << c.what;
        EXPECT_EQ(d.CombineEdge(false), std::vector<int32_t>(h, c.right)) << c.what;
    }
}

TEST(SideEdgeInput, ABandOfMoreSamplesIsReadWithinItsLines)
{
    // Gray page 40 wide at 254 dpi with a 1 mm margin: d = 10, and a band of
    // three samples is entered 30 bytes into its lines, to read 20 gray
    // columns from there: lines of 50 bytes hold them, lines of 40 do not.
    const long w = 40, h = 2;
    struct Case {
        long sync;
        long rc;
        long lines;
    } cases[] = {{40, kDetectHrBadArg, 0}, {49, kDetectHrBadArg, 0}, {50, 0, h}};
    for (const Case& c : cases) {
        // The buffer has exactly two lines of the given stride. At 49 bytes the second line starts
        // at byte 49 and would be read up to byte 98, one past the end, so accepting that stride
        // would read outside the buffer.
        std::vector<unsigned char> img(static_cast<std::size_t>(c.sync * h), 200);
        tagQORIMAGEINFO page = Record(img.data(), w, h, 1, 0, 254);
        Opt o = Option(100, 0, 1000);
        Side d;
        ASSERT_EQ(d.Initialize(&page, &o), 0);
        ASSERT_EQ(d.sideMargin(), 10);
        tagQORIMAGEINFO band = page;
        band.lSpp = 3;
        band.lSync = c.sync;
        EXPECT_EQ(d.Image(&band), c.rc) << c.sync;
        EXPECT_EQ(d.lineCount(), c.lines) << c.sync;
    }
    // A margin times the band's samples past a long is refused as well.
    std::vector<unsigned char> img(static_cast<std::size_t>(w * h), 200);
    tagQORIMAGEINFO page = Record(img.data(), w, h, 1, 0, 254);
    Opt o = Option(100, 0, 1000);
    Side d;
    ASSERT_EQ(d.Initialize(&page, &o), 0);
    tagQORIMAGEINFO band = page;
    // A quarter of LONG_MAX still fits by itself, but the margin of 10 times that many samples
    // does not, so the offset has to be checked before it is multiplied out.
    band.lSpp = LONG_MAX / 4;
    EXPECT_EQ(d.Image(&band), kDetectHrBadArg);
}

TEST(SideEdgeInput, AMarginAtAResolutionOfAnyWordIsRefusedWithTheRecord)
{
    // The side margin in pixels is the resolution times the margin: for a
    // resolution far below zero that product passes a long.
    std::vector<unsigned char> img(40, 200);
    // The first two values overflow when multiplied by the margin of 1000; -1 does not and is
    // refused simply for being negative.
    for (long dpi : {LONG_MIN, -(1L << 54), -1L}) {
        tagQORIMAGEINFO page = Record(img.data(), 40, 1, 1, 0, dpi);
        Opt o = Option(100, 0, 1000);
        Side d;
        EXPECT_EQ(d.Initialize(&page, &o), kDetectHrBadArg) << dpi;
        // The margin still has its initial 0, so a refused record leaves no half-computed value
        // behind.
        EXPECT_EQ(d.sideMargin(), 0) << dpi;
    }
}

TEST(SideEdgeInput, TheLineAfterTheLastBlockIsRefused)
{
    // A page one pixel wide needs one byte per line, which keeps the buffer small for a page with
    // one line more than the tables can hold.
    const long h = Side::kMaxLines + 1;
    std::vector<unsigned char> img(static_cast<std::size_t>(h), 0);
    tagQORIMAGEINFO r = Record(img.data(), 1, h, 1, 0, 254);
    Opt o = Option(100, 0);
    Side d;
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    EXPECT_EQ(d.Image(&r), kDetectHrBadArg);
    // Unlike a band with a bad record, this one is refused only when the line too many is reached,
    // so the lines before it stay stored.
    EXPECT_EQ(d.lineCount(), Side::kMaxLines);
}

TEST(SideEdgeBlocks, AddAllocateRefusesBadTables)
{
    std::vector<unsigned char> img(40, 0);
    tagQORIMAGEINFO r = Record(img.data(), 40, 1, 1, 0, 254);
    Opt o = Option(100, 0);
    {
        Side d;
        ASSERT_EQ(d.Initialize(&r, &o), 0);
        (*d.GetEdgePointCore(false))[0].reset(new int32_t[Side::kBlockLines]);
        // A new block goes to the left and the right table at the same slot. A slot with only its
        // right block filled breaks that pairing and gives the out-of-memory code, which Image
        // passes on to its caller.
        EXPECT_EQ(d.AddAllocate(), kDetectHrNoMemory) << "a right block without its left one";
        EXPECT_EQ(d.Image(&r), kDetectHrNoMemory);
    }
    {
        Side d;
        ASSERT_EQ(d.Initialize(&r, &o), 0);
        for (auto& b : *d.GetEdgePointCore(true))
            b.reset(new int32_t[Side::kBlockLines]);
        // With no free slot left there is nothing to allocate into, and the code differs from the
        // one for a broken pair.
        EXPECT_EQ(d.AddAllocate(), kDetectHrBadRecord) << "every slot taken";
    }
}

// ---- slant choice and corners ----

TEST(SideEdgeSlant, SelectSlantFromSquareMatchesTheScript)
{
    // The k noted in the table is the squared cosine between two vectors times 2^20. For (1000, 0)
    // and (-87, 996) that is 87000 * 87000 * 1048576 / (1000000 * 999585), cut to 7939. The vector
    // (208, 978) has the same k as (-208, 978) but yields a result, so k alone does not decide the
    // outcome.
    struct Case {
        tagPOINT four[4];
        int rc;
        tagPOINT out;
    } cases[] = {
        {{{100, 0}, {0, 100}, {100, 0}, {0, 100}}, 1, {100, 0}},
        {{{1000, 0}, {-87, 996}, {1000, 0}, {-87, 996}}, 1, {1000, 0}},  // 5 degrees off: k 7939
        {{{1000, 0}, {-208, 978}, {1000, 0}, {-208, 978}}, 0, {-7, -7}}, // 12 degrees off: k 45377
        {{{1000, 0}, {208, 978}, {1000, 0}, {208, 978}}, 1, {208, 978}},
        {{{1000, 0}, {208, 978}, {996, -87}, {87, 996}}, 1, {996, -87}},
        {{{1000, 0}, {1000, 208}, {1000, 0}, {1000, 208}}, 1, {1000, 208}},
        {{{1000, 0}, {-1000, 100}, {1000, 0}, {-1000, 100}}, 0, {-7, -7}},
        {{{1000, 0}, {1000, 100}, {-1000, 0}, {1000, 100}}, 1, {1000, 0}},
        {{{1000, 0}, {-1000, 100}, {-1000, 0}, {-1000, 50}}, 1, {-1000, 0}},
        {{{1000, 0}, {-1000, 100}, {1000, 0}, {1000, 100}}, 1, {1000, 100}},
        // D^2 * 1024 past 64 bits: wrapped, it would look like a right angle.
        {{{11586, 0}, {11586, 100}, {11586, 0}, {11586, 100}}, 1, {11586, 100}},
    };
    // In the last case D is 11586 * 11586 = 134235396, and D * D * 1024 is about 1.8452e19, just
    // past 2^64 at about 1.8447e19. In 64 bits only a small remainder would be left, and two
    // nearly parallel vectors would pass for a square corner.
    for (const Case& c : cases) {
        // The -7 pair is a marker: where the expected return is 0 it has to come back unchanged,
        // so callers keep their own value when no slant is chosen.
        tagPOINT out{-7, -7};
        EXPECT_EQ(SelectSlantFromSquare(c.four, &out), c.rc) << c.four[1].x << "," << c.four[1].y;
        EXPECT_EQ(out.x, c.out.x) << c.four[1].x << "," << c.four[1].y;
        EXPECT_EQ(out.y, c.out.y) << c.four[1].x << "," << c.four[1].y;
    }
}

TEST(SideEdgeSlant, CrossByHand)
{
    struct Case {
        tagPOINT a, b;
        // The second line runs through (ib, 0) along b. In the first case it goes from (101, 0) by
        // (-1, 10) to (100, 10), which also lies on the line from the origin along (10, 1).
        long ia, ib;
        tagPOINT out;
    } cases[] = {
        {{10, 1}, {-1, 10}, 0, 101, {100, 10}},
        {{10, 1}, {20, 2}, 0, 5, {0, 0}}, // parallel
        // D = 2 500 000 001 does not fit 32 bits.
        {{50000, 1}, {-1, 50000}, 0, 50001, {50000, 1}},
    };
    // Results are cut to whole pixels: in the last case the lines meet at about (50000.99998,
    // 1.00002), which gives (50000, 1). Parallel lines have no meeting point and give (0, 0).
    for (const Case& c : cases) {
        const tagPOINT p = SideEdge_cross_y_x(c.a, c.b, c.ia, c.ib);
        EXPECT_EQ(p.x, c.out.x) << c.a.x;
        EXPECT_EQ(p.y, c.out.y) << c.a.x;
    }
}

// The region runs from the first to the last entry other than -1, and gaps inside it are allowed:
// in the five entries here it is 1 to 3 although entry 2 is -1.
TEST(SideEdgeSlant, GetRegion)
{
    const int32_t v[] = {-1, 3, -1, 4, -1};
    long first = 9, last = 9;
    EXPECT_TRUE(get_region(v, 5, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    // Both outputs are set to 9 again to show that an empty input returns false without writing to
    // them.
    first = last = 9;
    EXPECT_FALSE(get_region(v, 0, first, last));
    EXPECT_EQ(first, 9);
    const int32_t one[] = {-1, 3, -1};
    // One valid entry is not enough: the region needs two different ends.
    EXPECT_FALSE(get_region(one, 3, first, last));
}

// ---- end of page ----

// A gray page on black: paper 240 in the rectangle, 20 elsewhere.
struct Page {
    long w, h;
    std::vector<unsigned char> px;
    // Both corners of the paper are inclusive, so 40 to 259 is 220 pixels wide. An end before its
    // start, such as 0 to -1, leaves the page without paper.
    Page(long width, long height, long x0, long y0, long x1, long y1)
        : w(width), h(height), px(static_cast<std::size_t>(width * height), 20)
    {
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x)
                px[static_cast<std::size_t>(y * w + x)] = 240;
    }
    // The record points into px, so the page has to outlive the record and each detector call that
    // reads through it.
    tagQORIMAGEINFO record(long dpi) { return Record(px.data(), w, h, 1, 0, dpi); }
};

// An ASSERT in a helper leaves only the helper. The calling test goes on after a failed Initialize
// or Image, with the failure already recorded.
void RunPage(Side& d, tagQORIMAGEINFO& r, Opt& o)
{
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    ASSERT_EQ(d.Image(&r), 0);
    EXPECT_EQ(d.Calc(&o), 0);
}

TEST(SideEdgeCalc, NoPaperGivesTheWholeImage)
{
    Page p(50, 30, 0, 0, -1, -1);
    tagQORIMAGEINFO r = p.record(254);
    Opt o = Option(100, 500);
    Side d;
    RunPage(d, r, o);
    Qor::tagRECT rc{};
    tagPOINT slant{}, pts[4];
    EXPECT_EQ(d.GetResult(&rc, &slant, pts), 0);
    // Without paper there is no edge to measure, and the slant falls back to the unit vector along
    // x, not to (0, 0), which would have no direction.
    EXPECT_EQ(slant.x, 1);
    EXPECT_EQ(slant.y, 0);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 30) << "the second word is the lower edge";
    EXPECT_EQ(rc.right, 50);
    EXPECT_EQ(rc.bottom, 0);
    // Point 0 is the rectangle's left and top, point 2 its right and bottom; since top holds the
    // larger y, point 0 lies at the lower left of the image.
    EXPECT_EQ(pts[0].x, 0);
    EXPECT_EQ(pts[0].y, 30);
    EXPECT_EQ(pts[2].x, 50);
    EXPECT_EQ(pts[2].y, 0);
    // Each output may be null, which lets the other tests ask for just the parts they check.
    EXPECT_EQ(d.GetResult(nullptr, nullptr, nullptr), 0);
}

TEST(SideEdgeCalc, PaperUnderACentimetreGivesTheWholeImage)
{
    // 254 dpi: 1 cm is 100 pixels; the paper is 150 wide and 80 high.
    Page p(300, 200, 50, 40, 199, 119);
    tagQORIMAGEINFO r = p.record(254);
    Opt o = Option(100, 500);
    Side d;
    RunPage(d, r, o);
    Qor::tagRECT rc{};
    // The width of 150 is above the limit, the height of 80 is not; one short side is enough to
    // give up the paper and report the whole 300 by 200 image.
    d.GetResult(&rc, nullptr, nullptr);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 200);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 0);
}

TEST(SideEdgeCalc, AxisParallelPaperHasNoSlant)
{
    Page p(300, 300, 40, 30, 259, 269);
    tagQORIMAGEINFO r = p.record(254);
    Opt o = Option(100, 500);
    Side d;
    RunPage(d, r, o);
    Qor::tagRECT rc{};
    tagPOINT slant{}, pts[4];
    d.GetResult(&rc, &slant, pts);
    // Only the direction is fixed: x is positive and y exactly 0, while the length of the vector
    // is left open.
    EXPECT_GT(slant.x, 0);
    EXPECT_EQ(slant.y, 0);
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.right, 259);
    EXPECT_EQ(pts[0].x, rc.left);
    EXPECT_EQ(pts[0].y, rc.top);
    EXPECT_EQ(pts[2].x, rc.right);
    EXPECT_EQ(pts[2].y, rc.bottom);
}

TEST(SideEdgeCalc, SecondCalcFiltersTheProfilesAgain)
{
    // The page of side_edge_golden.py.
    const char* bits = "01101001110010110100011101100101";
    Page p(100, 100, 20, 10, 89, 79);
    for (long c = 30; c < 62; ++c)
        if (bits[c - 30] == '1')
            for (long y = 10; y < 14; ++y)
                p.px[static_cast<std::size_t>(y * 100 + c)] = 20;
    // At 127 dpi a centimetre is 50 pixels, so the paper of 70 by 70 passes the one-centimetre
    // limit and is not replaced by the whole image.
    tagQORIMAGEINFO r = p.record(127);
    Opt o = Option(100, 0);
    Side d;
    RunPage(d, r, o);
    // RunPage has already called Calc once. Calc filters the stored profiles in place, so this
    // second call works on smoothed values, and the expected list holds only after exactly two
    // calls.
    EXPECT_EQ(d.Calc(&o), 0);
    const std::vector<int32_t> want = {9,  9, 9, 9, 9, 9,  13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
                                       13, 9, 9, 9, 9, 13, 13, 13, 13, 13, 13, 9,  9,  9,  9,  9,  9,  9};
    // The slice takes columns 28 to 63, two more on each side than the pattern at 30 to 61, so the
    // filter's effect at its ends is compared as well.
    const std::vector<int32_t> got(d.topForTest().begin() + 28, d.topForTest().begin() + 64);
    EXPECT_EQ(got, want);
}

TEST(SideEdgeCalc, ReleaseKeepsTheOptionAndThePoints)
{
    Page p(300, 300, 40, 30, 259, 269);
    tagQORIMAGEINFO r = p.record(254);
    Opt o = Option(100, 500, 300);
    Side d;
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    ASSERT_EQ(d.Image(&r), 0);
    ASSERT_EQ(d.Calc(&o), 0);
    tagPOINT before[4];
    d.GetResult(nullptr, nullptr, before);
    // Release drops the stored lines, the rectangle and the slant, but keeps the option, the
    // margin of 3 pixels derived from it and the four corner points.
    d.Release();
    EXPECT_EQ(d.lineCount(), 0);
    EXPECT_EQ(d.sideMargin(), 3);
    tagPOINT after[4], slant{9, 9};
    Qor::tagRECT rc{1, 1, 1, 1};
    d.GetResult(&rc, &slant, after);
    EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
    EXPECT_EQ(slant.x, 0);
    EXPECT_EQ(rc.right, 0);
    Opt back{};
    back.size = sizeof back;
    d.GetInformation(&back);
    EXPECT_EQ(back.threshold, 100);
    EXPECT_EQ(back.sideMargin, 300);
    Opt small{};
    small.size = 8; // only the first two words come back
    d.GetInformation(&small);
    EXPECT_EQ(small.size, 8);
    // The stored threshold is 100, so the 0 shows that GetInformation stops at the size the caller
    // put in the record and leaves the rest alone.
    EXPECT_EQ(small.threshold, 0);
}

// ---- debug image ----

TEST(SideEdgeDebug, DrawLineClampsAndSkips)
{
    std::vector<unsigned char> px(5 * 4 * 3, 0);
    tagQORIMAGEINFO img = Record(px.data(), 5, 4, 3, 0, 100);
    // Reads the first byte of a pixel. That is the lowest byte of the colour, so a line drawn with
    // 0x0000FF shows up here as 0xFF.
    auto at = [&](long x, long y) { return px[static_cast<std::size_t>((y * 5 + x) * 3)]; };
    // Vertical, far outside: clamped onto the last column.
    EXPECT_EQ(DrawLine(&img, tagPOINT{9, -3}, tagPOINT{9, 9}, 0x0000FF), 1);
    for (long y = 0; y < 4; ++y)
        EXPECT_EQ(at(4, y), 0xFF) << y;
    EXPECT_EQ(at(3, 0), 0);
    // Along x, the interpolated y outside on every column: nothing drawn.
    EXPECT_EQ(DrawLine(&img, tagPOINT{0, 10}, tagPOINT{4, 12}, 0x0000FF), 0);
    // Along x from outside: clamped columns, rows interpolated from the start.
    std::fill(px.begin(), px.end(), 0);
    EXPECT_EQ(DrawLine(&img, tagPOINT{-2, 0}, tagPOINT{6, 4}, 0x0000FF), 1);
    EXPECT_EQ(at(0, 1), 0xFF); // x 0: 0 + 2 * 4 / 8
    EXPECT_EQ(at(2, 2), 0xFF);
    EXPECT_EQ(at(3, 2), 0xFF); // x 3: 5 * 4 / 8 = 2
    EXPECT_EQ(at(4, 3), 0xFF);
    // The row comes from the true start at x -2, so column 0 is already on row 1. Clamping the
    // start point before interpolating would have lit this pixel instead.
    EXPECT_EQ(at(0, 0), 0);
    // The colour's bytes in memory order.
    EXPECT_EQ(DrawLine(&img, tagPOINT{1, 0}, tagPOINT{1, 0}, 0x332211), 1);
    EXPECT_EQ(px[3], 0x11);
    EXPECT_EQ(px[4], 0x22);
    EXPECT_EQ(px[5], 0x33);
}

TEST(SideEdgeDebug, ToColorCopyOfTheThreeLayouts)
{
    // The 9 is a padding byte: two pixels lie in a line of three bytes, and a copy that ignored
    // the stride would carry it along.
    const unsigned char gray[] = {1, 2, 9};
    const unsigned char planes[] = {1, 2, 3, 4, 5, 6}; // two pixels: R plane, G plane, B plane
    const unsigned char pixels[] = {1, 4, 7, 2, 5, 8};
    struct Case {
        const unsigned char* src;
        long w, spp, sync;
        unsigned long order;
        std::vector<unsigned char> want;
    } cases[] = {
        {gray, 2, 1, 3, 0, {1, 1, 1, 2, 2, 2}},
        {planes, 2, 3, 2, 1, {1, 3, 5, 2, 4, 6}},
        {pixels, 2, 3, 6, 0, {1, 4, 7, 2, 5, 8}},
    };
    for (const Case& c : cases) {
        tagQORIMAGEINFO src = Record(const_cast<unsigned char*>(c.src), c.w, 1, c.spp, c.order, 100);
        src.lSync = c.sync;
        tagQORIMAGEINFO dst{};
        std::vector<unsigned char> out;
        ASSERT_EQ(ToColorCopy(&src, &dst, out), 1) << c.spp << " " << c.order;
        EXPECT_EQ(out, c.want) << c.spp << " " << c.order;
        EXPECT_EQ(dst.lSpp, 3);
        EXPECT_EQ(dst.lSync, 6);
        // The copy's record points into the caller's vector, so the vector has to live as long as
        // the record and must not be resized meanwhile.
        EXPECT_EQ(dst.lpImage, out.data());
    }
    tagQORIMAGEINFO bad = Record(const_cast<unsigned char*>(gray), 2, 1, 1, 0, 100);
    bad.lBps = 16;
    tagQORIMAGEINFO dst{};
    std::vector<unsigned char> out;
    EXPECT_EQ(ToColorCopy(&bad, &dst, out), 0);
    EXPECT_EQ(ToColorCopy(nullptr, &dst, out), 0);
}

TEST(SideEdgeDebug, SwitchedOnItCopiesLinesAndDrawsInMemoryOnly)
{
    Page p(300, 300, 40, 30, 259, 269);
    tagQORIMAGEINFO r = p.record(254);
    Opt o = Option(100, 500);
    Side d;
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    EXPECT_FALSE(d.debugImageForTest().m_bOn);
    // This has to come after Initialize, which switches the debug image off, and before Image,
    // which copies the lines.
    d.setDebugImageForTest(true);
    ASSERT_EQ(d.Image(&r), 0);
    EXPECT_EQ(d.debugImageForTest().m_lines.size(), 300u);
    EXPECT_EQ(d.Calc(&o), 0);
    // Setting up a page on a used detector also discards the copied lines, so none of them can end
    // up in the next page's picture.
    ASSERT_EQ(d.Initialize(&r, &o), 0);
    EXPECT_FALSE(d.debugImageForTest().m_bOn) << "a new page switches it off";
    EXPECT_TRUE(d.debugImageForTest().m_lines.empty());
}

} // namespace

} // namespace side_edge_test
