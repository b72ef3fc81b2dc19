// The adaptive-region binarisation (method 8): its units on small fixtures
// worked by hand from their rules, and the method through BinalizeRectEx.
// Every image buffer and record is exactly its size.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "QorIp/binarize/AdaptRegionSteps.h"
#include "QorIp/QorIp.h"
#include "QorIp/binary/RunLenFilter.h"
#include "vs/QorIp/BinalizeKit.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace binalize_adapt_region_test {

using namespace Qor::Ip;
using qortest::BinHandle;
using qortest::BytesOf;
using qortest::PlainForms;
using qortest::TestImage;

namespace {

using Rows = qortest::BinRows;
using Table = qortest::ByteTable;

// ---- Run table and run-length filter -----------------------------------------

TEST(AdaptRegionRuns, TableOfByteRuns)
{
    struct Case {
        unsigned value;
        // Lengths in pixels from the top bit down, black and white in turn and black first. A byte
        // that opens white gets a black run of 0, and one that ends black a closing white run of
        // 0, so the count is even. 0x01 is thus 0 black, 7 white, 1 black, 0 white.
        std::vector<uint16_t> runs;
    };
    const Case cases[] = {
        {0x00, {0, 8}},
        {0xFF, {8, 0}},
        {0x80, {1, 7}},
        {0x01, {0, 7, 1, 0}},
        {0x55, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {0xC3, {2, 4, 2, 0}},
    };
    for (const Case& c : cases) {
        // The entry's run count covers both colours, so it serves directly as the end of the
        // length array.
        const RunLenFilter::tagBWLEN& e = RunLenFilter::BWLenTable[c.value];
        EXPECT_EQ(c.runs, std::vector<uint16_t>(e.usLen, e.usLen + e.usRuns)) << c.value;
    }
}

// A line of '#' and '.' through the filter, noise length n.
std::string Filtered(const std::string& line, long n)
{
    // The one-line image is filtered in place, so the string returned is read from the same
    // pixels; the run list is only working space for the call.
    TestImage img = TestImage::Binary({line});
    RunLenFilter::Runs work;
    RunLenFilter::FilterLine(img.pixels(), img.width(), n, work);
    return img.Rows()[0];
}

// A run goes when it is no longer than n and is neither first nor last on the line. Short black
// runs go before white ones are judged: in "#...###.##..#." with n 3, the interior blacks of 3, 2
// and 1 vanish first, which leaves one black pixel and a white run of 13. That run is now the last
// and stays. With whites first, the gaps of 3, 1 and 2 would have filled with black instead.
TEST(AdaptRegionRuns, FilterLineRemovesShortInteriorRuns)
{
    struct Case {
        const char* in;
        long n;
        const char* out;
    };
    const Case cases[] = {
        {"##..#...##..", 1, "##......##.."}, // a lone black pixel
        {"##..#...##..", 0, "##..#...##.."},
        {"##.##...####", 1, "#####...####"},     // a lone white pixel
        {"#.##.#", 1, "######"},                 // white gaps, then merged
        {".#....", 1, "......"},                 // the first run (white) stays
        {"#.", 4, "#."},                         // first and last runs stay
        {"###..###...#", 2, "########...#"},     // black 3s stay, white 2 goes
        {"#...###.##..#.", 3, "#............."}, // the last run is white
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Filtered(c.in, c.n)) << c.in << " n " << c.n;
}

TEST(AdaptRegionRuns, RunsAreCutAtTheLineWidth)
{
    // Five pixels take one byte, which leaves three bits past the width.
    TestImage img = TestImage::Binary({"#####"});
    img.pixels()[0] = 0xFF; // trailing bits set too
    RunLenFilter::Runs runs;
    // Without the cut at width 5 the byte would read as a black run of 8. The single entry pairs 5
    // black with 0 white, so a line that ends black needs no further entry.
    RunLenFilter::LineToRuns(img.pixels(), 5, runs);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(5, runs[0].usBlack);
    EXPECT_EQ(0, runs[0].usWhite);
}

TEST(AdaptRegionRuns, FilterOfAnImageTakesColumnsAndRows)
{
    // A lone black pixel and a one-line white gap in a black column go.
    TestImage img = TestImage::Binary({"#.....", "#.....", "#..#..", "......", "#.....", "#....."});
    // Only the column pass can close the gap, since the fourth line is wholly white and so a
    // single run. Column 0 reads 3 black, 1 white, 2 black: the white goes, while the blacks,
    // though within the noise length of 4, are first and last and stay.
    RunLenFilter::RunLenFilter(img.pixels(), img.width(), img.height(), img->lSync, 4);
    EXPECT_EQ((Rows{"#.....", "#.....", "#.....", "#.....", "#.....", "#....."}), img.Rows());
}

// ---- Grid rules -------------------------------------------------------------------

// A grid of codes; edge and slice maps hold 10 x (block index + 1).
BlockGrid Grid(const std::vector<std::vector<unsigned char>>& codes)
{
    BlockGrid g;
    g.gh = static_cast<long>(codes.size());
    // The width comes from the first row, so the caller must pass at least one row and make them
    // all equally long.
    g.gw = static_cast<long>(codes[0].size());
    const auto n = static_cast<std::size_t>(g.gw * g.gh);
    g.codes.reset(IpAllocBytes(n));
    g.edge.reset(IpAllocBytes(n));
    g.slices.reset(IpAllocBytes(n));
    for (long y = 0; y < g.gh; ++y)
        for (long x = 0; x < g.gw; ++x) {
            const auto i = static_cast<std::size_t>(y * g.gw + x);
            g.codes[i] = codes[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Values stay distinct up to 25 blocks, where the last edge value is 250 and the last
            // slice 251; a larger grid would wrap within the byte. The 5 x 5 window is exactly at
            // that limit.
            g.edge[i] = static_cast<unsigned char>(10 * (i + 1));
            // One more than the edge value, so that an expected number tells which map it was
            // taken from as well as which block.
            g.slices[i] = static_cast<unsigned char>(10 * (i + 1) + 1);
        }
    return g;
}

// A 5 x 5 grid: the centre, its 8 neighbours (upper-left to lower-right,
// row by row) and one code for the 16 outer blocks.
BlockGrid Window(unsigned char centre, const std::vector<unsigned char>& n, unsigned char outer)
{
    std::vector<std::vector<unsigned char>> c(5, std::vector<unsigned char>(5, outer));
    // Advances only for the eight neighbours, as the centre takes the other arm of the choice
    // below; the list must therefore hold eight codes.
    std::size_t k = 0;
    for (long y = 1; y <= 3; ++y)
        for (long x = 1; x <= 3; ++x)
            c[y][x] = (x == 2 && y == 2) ? centre : n[k++];
    return Grid(c);
}

// Several cases sit in pairs either side of a limit. A moderate centre with 7 flat neighbours and
// 16 flat outer blocks has 23 flat of 24 and turns flat; with 6 neighbours it has 22 and stays.
// Likewise 4 low texture neighbours change a flat centre and 3 do not. A change to a limit in the
// rules should move just one side of such a pair.
TEST(AdaptRegionGrid, IsolatedCodesTakeTheirSurroundings)
{
    struct Case {
        const char* name;
        unsigned char centre;
        std::vector<unsigned char> n;
        unsigned char outer;
        unsigned char want;
    };
    // The case names give the meaning: 0x0 flat, 0x7 moderate, 0xC textured, 0xE low texture, 0xF
    // edge.
    const unsigned char O = 0x0, S = 0x7, C = 0xC, E = 0xE, F = 0xF;
    const Case cases[] = {
        {"all flat around", F, {O, O, O, O, O, O, O, O}, C, O},
        {"all low texture around", S, {E, E, E, E, E, E, E, E}, C, E},
        {"flat among 4 low texture", O, {E, E, E, E, O, O, O, O}, C, E},
        {"flat among 3 low texture", O, {E, E, E, O, O, O, O, O}, C, O},
        {"moderate in a flat field", S, {O, O, O, O, O, O, O, C}, O, O},
        {"moderate, 22 flat of 24", S, {O, O, O, O, O, O, C, C}, O, S},
        {"moderate among moderates", S, {S, S, S, S, S, S, S, S}, C, F},
        {"moderate with an edge near", S, {S, S, S, S, F, S, S, S}, C, S},
        {"moderate in texture", S, {S, S, S, E, E, C, C, F}, C, C},
        {"textured, 21 low texture of 24", C, {E, E, E, E, E, O, O, O}, E, E},
        {"textured among 7 low texture", C, {E, E, E, E, E, E, E, C}, C, E},
        {"textured among moderates", C, {S, S, S, O, O, O, O, C}, C, S},
        {"textured among flats", C, {S, S, O, O, O, O, O, C}, C, O},
        {"low texture among flats", E, {E, O, O, O, O, O, O, C}, C, O},
        {"low texture with a second", E, {E, E, O, O, O, O, O, O}, C, E},
        {"edge in texture", F, {E, E, E, E, C, C, C, C}, O, C},
        {"edge with one flat", F, {E, E, E, E, C, C, C, O}, O, F},
    };
    for (const Case& c : cases) {
        // A 5 x 5 grid is the smallest in which the centre has all 24 surrounding blocks, which
        // the cases counted "of 24" need.
        BlockGrid g = Window(c.centre, c.n, c.outer);
        RemoveIsolateInfo(g);
        EXPECT_EQ(c.want, g.Code(2, 2)) << c.name;
    }
}

// Neighbours count in index order, and the first condition met decides. With textured or low
// texture codes at 0, 1, 2 and 3, a fifth at 5 makes a flat centre 0xE, but an edge at 5 makes it
// 0x9 with that block's edge slice, 60. Where moderates decide, the second one gives the slice:
// those at 1 and 2 yield 30, from block 2.
TEST(AdaptRegionGrid, StrainTakesANeighboursSlice)
{
    struct Case {
        const char* name;
        std::vector<std::vector<unsigned char>> codes;
        // The centre's code afterwards. 0x9 comes with a neighbour's edge slice and 0xB with a
        // neighbour's slice; the other results leave both maps as they were.
        unsigned char want;
        unsigned char edge;  // the centre's edge slice afterwards
        unsigned char slice; // its slice afterwards
    };
    // Block indices 0 to 8; edge 10 (i + 1), slice 10 (i + 1) + 1.
    const Case cases[] = {
        {"flat, upper-left edge", {{0xF, 0x0, 0x0}, {0x0, 0x0, 0x0}, {0x0, 0x0, 0x0}}, 0x9, 10, 51},
        {"flat, second moderate", {{0x0, 0x7, 0x7}, {0x0, 0x0, 0x0}, {0x0, 0x0, 0x0}}, 0x9, 30, 51},
        {"flat, one moderate", {{0x0, 0x7, 0x0}, {0x0, 0x0, 0x0}, {0x0, 0x0, 0x0}}, 0x0, 50, 51},
        {"flat, fifth textured", {{0xC, 0xE, 0xC}, {0xE, 0x0, 0xC}, {0x0, 0x0, 0x0}}, 0xE, 50, 51},
        {"flat, edge before the fifth", {{0xC, 0xE, 0xC}, {0xE, 0x0, 0xF}, {0x0, 0x0, 0x0}}, 0x9, 60, 51},
        {"low texture, third edge-like", {{0xF, 0x0, 0xC}, {0x7, 0xE, 0x0}, {0x0, 0x0, 0x0}}, 0xB, 50, 41},
        {"low texture, two edge-like", {{0xF, 0x0, 0xC}, {0x0, 0xE, 0x0}, {0x0, 0x0, 0x0}}, 0xE, 50, 51},
        {"edge, fifth textured", {{0xC, 0xC, 0xE}, {0x0, 0xF, 0xE}, {0xC, 0x0, 0x0}}, 0xC, 50, 51},
        {"edge, four textured", {{0xC, 0xC, 0xE}, {0x0, 0xF, 0xE}, {0x0, 0x0, 0x0}}, 0xF, 50, 51},
    };
    for (const Case& c : cases) {
        BlockGrid g = Grid(c.codes);
        StrainEdge(g);
        EXPECT_EQ(c.want, g.Code(1, 1)) << c.name;
        // The centre is block 4, whose own values are 50 and 51, so any other number here was
        // copied from a neighbour: 41 is the slice of block 3, the third edge-like one.
        EXPECT_EQ(c.edge, g.edge[4]) << c.name;
        EXPECT_EQ(c.slice, g.slices[4]) << c.name;
    }
}

TEST(AdaptRegionGrid, SmoothingRepeatsTheBorders)
{
    TestImage img = TestImage::Gray({{160, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    FilterFunc(img.pixels(), 3, 3, img->lSync);
    // Along: 3 x 160, 160, 0; across the first line repeats itself.
    EXPECT_EQ(90u, img.Get(0, 0));
    // Weights are 1, 2, 1 along and then across, over 16 in all. The corner counts 3 x 3 times,
    // 1440 / 16 = 90; its neighbour on the line gets 3 x 160 / 16 = 30, and the diagonal one 160 /
    // 16 = 10. Every sum divides exactly, so rounding plays no part in this test.
    EXPECT_EQ(30u, img.Get(1, 0));
    EXPECT_EQ(30u, img.Get(0, 1));
    EXPECT_EQ(10u, img.Get(1, 1));
    EXPECT_EQ(0u, img.Get(2, 2));
}

// The first four pixels hold the first slice. Each following pair of slices then covers four
// pixels in thirds, both ends included: 10 to 40 gives 10, 20, 30, 40 at pixels 4 to 7, and 40 to
// 100 gives 40, 60, 80, 100 at 8 to 11. What is left of the width repeats the last slice, as does
// a whole line with a single block.
TEST(AdaptRegionGrid, SliceLineBetweenBlockCentres)
{
    struct Case {
        std::vector<unsigned char> s;
        long width;
        std::vector<unsigned char> want;
    };
    const Case cases[] = {
        {{10, 40, 100}, 14, {10, 10, 10, 10, 10, 20, 30, 40, 40, 60, 80, 100, 100, 100}},
        {{100, 10}, 9, {100, 100, 100, 100, 100, 70, 40, 10, 10}},
        {{77}, 6, {77, 77, 77, 77, 77, 77}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> line(static_cast<std::size_t>(c.width));
        Hokan(c.s.data(), static_cast<long>(c.s.size()), line.data(), c.width);
        EXPECT_EQ(c.want, line);
    }
}

// ---- Method 8 through the entry point -----------------------------------------

Rows AdaptRegion(const Table& t, long slice = BINALIZE_DEFAULT_SLICE, long current = BINALIZE_DEFAULT_SLICE)
{
    TestImage src = TestImage::Gray(t);
    TestImage dst(src.width(), src.height(), 1, 1, 0);
    BinHandle h(BINALIZE_ADAPT_REGION, slice);
    // Set after the handle is built, so that the current slice can differ from the handle's own.
    h.rec->lCurrentSlice = current;
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    EXPECT_EQ(0, IpGetLastError());
    EXPECT_EQ(0, h.rec->lLineCount);
    // The call puts the handle's own slice back as the current one, so a caller who wants another
    // must set it before each call.
    EXPECT_EQ(slice, h.rec->lCurrentSlice);
    return dst.Rows();
}

TEST(BinalizeAdaptRegion, FlatBandsTakeTheFlatSliceEverywhere)
{
    // Slices 200: the flat slice is 35, margins included.
    for (int v : {34, 35}) {
        TestImage src = TestImage::Gray(qortest::Filled(16, 16, v));
        TestImage dst(16, 16, 1, 1, 0);
        BinHandle h(BINALIZE_ADAPT_REGION, 200);
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
        // Sixteen lines of two bytes, with a set bit for black. The level must lie below the
        // slice: 34 is black and 35 itself is white, unlike the fixed threshold of small bands,
        // where 128 is still black.
        EXPECT_EQ(std::vector<unsigned char>(32, v == 34 ? 0xFF : 0x00), BytesOf(dst));
    }
}

// Slices are record words: far outside the levels the flat slice lies at
// an end of the scale (every pixel of a flat band black, or none), reached
// without overflowing a long.
TEST(BinalizeAdaptRegion, SlicesOfAnyWord)
{
    const Table flat = qortest::Filled(16, 16, 220);
    // The scale runs against the levels: a low slice gives more black. The smallest word therefore
    // turns even light paper of 220 black, and the largest leaves it white.
    EXPECT_EQ(Rows(16, std::string(16, '#')), AdaptRegion(flat, LONG_MIN, LONG_MIN));
    EXPECT_EQ(Rows(16, std::string(16, '.')), AdaptRegion(flat, LONG_MAX, LONG_MAX));
}

TEST(BinalizeAdaptRegion, DarkSquareOnPaper)
{
    Table t = qortest::Filled(32, 24, 220);
    for (int y = 8; y < 16; ++y)
        for (int x = 12; x < 20; ++x)
            t[y][x] = 20;
    Rows want(24, std::string(32, '.'));
    for (int y = 8; y < 16; ++y)
        want[y].replace(12, 8, 8, '#');
    EXPECT_EQ(want, AdaptRegion(t));
}

TEST(BinalizeAdaptRegion, SmallBandsAreThresholdedIntoTheDestination)
{
    // Under 8 lines or pixels: black at or below 128, trailing bits
    // cleared, written into an exact-size destination.
    const Table t = {{0, 128, 129, 255, 100, 200, 128, 127, 130}, {255, 0, 255, 0, 255, 0, 255, 0, 255}};
    // Seven lines, one short of a block, so the height alone brings in the fixed threshold
    // although the nine pixels of width would be enough.
    Table seven;
    for (int y = 0; y < 7; ++y)
        seven.push_back(t[y % 2]);
    Rows want;
    for (int y = 0; y < 7; ++y)
        want.push_back(y % 2 == 0 ? "##..#.##." : ".#.#.#.#.");
    EXPECT_EQ(want, AdaptRegion(seven));
    TestImage src = TestImage::Gray(seven);
    TestImage dst(9, 7, 1, 1, 0);
    BinHandle h(BINALIZE_ADAPT_REGION);
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    // The ninth pixel is the top bit of the second byte; the other seven bits lie past the width
    // and must be clear.
    EXPECT_EQ(0, dst.line(0)[1] & 0x7F);
    // Narrower than a block.
    EXPECT_EQ((Rows(9, "##..#.#")), AdaptRegion(Table(9, {0, 128, 129, 255, 100, 200, 128})));
}

TEST(BinalizeAdaptRegion, SameRecordTwiceGivesTheSameBand)
{
    std::mt19937 rng(8);
    const Table t = qortest::RandomPage(rng, 61, 45);
    TestImage src = TestImage::Gray(t);
    BinHandle h(BINALIZE_ADAPT_REGION, 112);
    h.rec->lCurrentSlice = 80;
    TestImage first(61, 45, 1, 1, 0), second(61, 45, 1, 1, 0);
    EXPECT_EQ(0, BinalizeRectEx(first.rec(), src.rec(), h.rec.get()));
    // The first call has left the current slice at 112. Without this the second run would work
    // from 112 rather than 80 and the two bands could differ.
    h.rec->lCurrentSlice = 80;
    EXPECT_EQ(0, BinalizeRectEx(second.rec(), src.rec(), h.rec.get()));
    EXPECT_EQ(first.Rows(), second.Rows());
}

TEST(BinalizeAdaptRegion, FastFormsGiveThePlainBytes)
{
    std::mt19937 rng(88);
    // At least 8 each way, so that every page goes through the block method and not the small-band
    // threshold.
    std::uniform_int_distribution<long> size(8, 70);
    for (int round = 0; round < 300; ++round) {
        const Table t = qortest::RandomPage(rng, size(rng), size(rng));
        const long slice = 1 + round % 250;
        Rows plain;
        {
            // The plain forms hold only while this object lives. The inner scope must close before
            // the second run, or the test would compare the plain form with itself.
            PlainForms forms(true);
            plain = AdaptRegion(t, slice, 255 - slice);
        }
        ASSERT_EQ(plain, AdaptRegion(t, slice, 255 - slice)) << round;
    }
}

TEST(BinalizeAdaptRegion, EveryAllocationThatFailsLeavesTheBand)
{
    std::mt19937 rng(3);
    TestImage src = TestImage::Gray(qortest::RandomPage(rng, 40, 36));
    TestImage dst(40, 36, 1, 1, 0);
    BinHandle h(BINALIZE_ADAPT_REGION);
    // Made ahead of the count, so that the handle's own allocations are left out and number 1 is
    // the first one of the band itself.
    ASSERT_NE(nullptr, CreateBinalizeHandle(h.rec.get()));
    const unsigned long before = IpAllocationsForTest();
    ASSERT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    const long made = static_cast<long>(IpAllocationsForTest() - before);
    // With no allocations the loop below would not run and the test would pass without checking a
    // thing.
    ASSERT_GT(made, 0);
    const Rows good = dst.Rows();
    for (long n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made));
        TestImage out(40, 36, 1, 1, 0);
        const auto untouched = BytesOf(out);
        // Armed only after the destination and its copy exist, so that the failure falls inside
        // the call and not in the fixture.
        IpFailAllocationForTest(n);
        EXPECT_EQ(-1, BinalizeRectEx(out.rec(), src.rec(), h.rec.get()));
        IpFailAllocationForTest(0);
        const int code = IpGetLastError();
        EXPECT_TRUE(code == IP_ERROR_ADAPT_REGION || code == IP_ERROR_NOMEMORY) << code;
        // A failed call must leave the destination whole, not half written, whichever allocation
        // failed. Code that writes output before its last allocation would be caught here.
        EXPECT_EQ(untouched, BytesOf(out));
    }
    TestImage again(40, 36, 1, 1, 0);
    // The same handle has been through every failure and must still give the first result, so no
    // failed call may leave altered state in it.
    EXPECT_EQ(0, BinalizeRectEx(again.rec(), src.rec(), h.rec.get()));
    EXPECT_EQ(good, again.Rows());
}

// The results are dropped: the helper checks the return codes, and the exactly sized buffers let a
// memory checker catch any access outside them. Sizes run from a single pixel through the change
// at 8 to just past two blocks, with widths 1, 4, 7 and so on up to 19.
TEST(BinalizeAdaptRegion, ExactBuffersOfEverySmallSize)
{
    std::mt19937 rng(5);
    for (long height = 1; height <= 17; ++height)
        for (long width = 1; width <= 19; width += 3)
            AdaptRegion(qortest::RandomPage(rng, width, height));
}

} // namespace

} // namespace binalize_adapt_region_test
