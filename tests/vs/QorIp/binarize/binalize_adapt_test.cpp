// The adaptive binarisations' shared parameters and block measures, and the
// edge-extraction method (10) through BinalizeRectEx.  Expected values are
// worked by hand from the rules; every image buffer and record is exactly
// its size.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QorIp/binarize/AdaptBlock.h"
#include "QorIp/QorIp.h"
#include "vs/QorIp/BinalizeKit.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace binalize_adapt_test {

using namespace Qor::Ip;
using qortest::BinHandle;
using qortest::BytesOf;
using qortest::PlainForms;
using qortest::TestImage;

namespace {

using Rows = qortest::BinRows;
using Table = qortest::ByteTable;

// An 8 x 8 block: top half a, bottom half b, each line's pixels
// alternately + d and - d.  Quadrant sums differ by 16 (b - a) top to
// bottom only: contrast 32 |b - a|; variation 8 x 7 x 2d along lines
// plus 8 |b - a| across the middle.
Table Block(int a, int b, int d)
{
    Table t;
    for (int y = 0; y < 8; ++y) {
        t.emplace_back();
        for (int x = 0; x < 8; ++x)
            t.back().push_back((y < 4 ? a : b) + (x % 2 == 0 ? d : -d));
    }
    return t;
}

// Columns of four black and four white pixels: every block a strong edge.
Table Stripes(long width, long height)
{
    Table t;
    for (long y = 0; y < height; ++y) {
        t.emplace_back();
        for (long x = 0; x < width; ++x)
            t.back().push_back((x / 4) % 2 == 0 ? 0 : 255);
    }
    return t;
}

TEST(AdaptParams, ComputeValueTruncatesEachQuotient)
{
    struct Case {
        long x, x0, y0, x1, y1, want;
    };
    const Case cases[] = {
        {127, 1, 1, 128, 120, 120},     // 1 + 119/-127 (0) + 119*127/127
        {55, 1, 1, 128, 80, 35},        // 1 + 0 + 4345/127 (34)
        {255, 128, 120, 255, 350, 350}, // 120 - 231 + 461
        {200, 128, 120, 255, 350, 251}, // 120 - 231 + 46000/127 (362)
        {9, 5, 7, 5, 99, 7},            // no slope
        {9, 5, 7, 8, 7, 7},             // flat
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, ComputeValue(c.x, c.x0, c.y0, c.x1, c.y1)) << c.x;
}

TEST(AdaptParams, FromTheSlices)
{
    const AdaptParams mid = MakeAdaptParams(128, 128);
    EXPECT_EQ(120, mid.strongEdge);
    EXPECT_EQ(55, mid.moderate);
    EXPECT_EQ(60, mid.textureSplit);
    EXPECT_EQ(80, mid.flatSlice);
    EXPECT_EQ(60, mid.textureSlice);
    EXPECT_EQ(350, MakeAdaptParams(128, 0).strongEdge);
    EXPECT_EQ(35, MakeAdaptParams(200, 200).flatSlice);
}

TEST(AdaptBlocks, MeasuresOfAWorkedBlock)
{
    struct Case {
        int a, b, d;
        uint32_t contrast, variation, midRange;
    };
    const Case cases[] = {
        {100, 100, 0, 0, 0, 100},     {100, 130, 0, 960, 240, 115}, {100, 130, 5, 960, 800, 115}, // (95 + 135) / 2
        {100, 131, 6, 992, 920, 115}, // (94 + 137) / 2, truncated
        {200, 0, 0, 6400, 1600, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " over " + std::to_string(c.b) + " +- " + std::to_string(c.d));
        TestImage img = TestImage::Gray(Block(c.a, c.b, c.d));
        for (BlockInfoFunc f : {&BlockInfoPlain, ChooseBlockInfo()}) {
            const BlockInfo m = f(img.pixels(), img->lSync);
            EXPECT_EQ(c.contrast, m.contrast);
            EXPECT_EQ(c.variation, m.variation);
            EXPECT_EQ(c.midRange, m.midRange);
        }
    }
}

TEST(AdaptBlocks, ClassesHaveStrictThresholds)
{
    // Slices 128: 8 P1 = 960, 8 P2 = 440, 8 P3 = 480, texture above 800.
    const AdaptParams p = MakeAdaptParams(128, 128);
    struct Case {
        uint32_t contrast, variation;
        unsigned char code;
    };
    const Case cases[] = {
        {960, 0, kCodeModerate},   {961, 0, kCodeStrongEdge}, {961, 5000, kCodeStrongEdge},
        {440, 800, kCodeFlat},     {441, 800, kCodeModerate}, {480, 801, kCodeLowTexture},
        {481, 801, kCodeTextured}, {0, 801, kCodeLowTexture}, {0, 0, kCodeFlat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, ClassifyBlock(BlockInfo{c.contrast, c.variation, 0}, p)) << c.contrast << ", " << c.variation;
}

TEST(AdaptBlocks, FastMeasuresEqualThePlainOnes)
{
    std::mt19937 rng(25);
    std::uniform_int_distribution<int> any(0, 255);
    for (int round = 0; round < 2000; ++round) {
        TestImage img =
            TestImage::Gray(round % 2 == 0 ? qortest::RandomPage(rng, 9, 8) : Table(8, std::vector<int>(9, 0)));
        if (round % 2 == 1)
            for (long y = 0; y < 8; ++y)
                for (long x = 0; x < 9; ++x)
                    img.Set(x, y, static_cast<unsigned>(any(rng)));
        const unsigned char* p = img.pixels() + round % 2;
        const BlockInfo plain = BlockInfoPlain(p, img->lSync);
        const BlockInfo fast = ChooseBlockInfo()(p, img->lSync);
        ASSERT_EQ(plain.contrast, fast.contrast) << round;
        ASSERT_EQ(plain.variation, fast.variation) << round;
        ASSERT_EQ(plain.midRange, fast.midRange) << round;
    }
}

// ---- Method 10 ------------------------------------------------------------

Rows ExtractEdges(const Table& t, long slice = BINALIZE_DEFAULT_SLICE)
{
    TestImage src = TestImage::Gray(t);
    TestImage dst(src.width(), src.height(), 1, 1, 0);
    BinHandle h(BINALIZE_EXTRACT_EDGE, slice);
    EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
    EXPECT_EQ(0, h.rec->lLineCount);
    return dst.Rows();
}

TEST(BinalizeExtractEdge, UniformBandsMarkNothing)
{
    for (int v : {0, 128, 255})
        for (long size : {8L, 13L, 21L})
            EXPECT_EQ(Rows(size, std::string(size, '.')), ExtractEdges(qortest::Filled(size, size, v)));
}

TEST(BinalizeExtractEdge, MarksOnlyTheBlockGrid)
{
    // Width 8: one block column, marks in columns 0 to 3; width 12: two,
    // columns 0 to 7; lines the same; the last 4 to 7 stay as they were.
    EXPECT_EQ((Rows{"####....", "####....", "####....", "####....", "........", "........", "........", "........"}),
              ExtractEdges(Stripes(8, 8)));
    EXPECT_EQ((Rows{"########....", "########....", "########....", "########....", "########....", "########....",
                    "########....", "########....", "............", "............", "............", "............"}),
              ExtractEdges(Stripes(12, 12)));
}

TEST(BinalizeExtractEdge, StrictThresholdsAtMidSlices)
{
    // Slices 128: an edge above contrast 960, or above variation 800 with
    // contrast above 480.
    struct Case {
        int a, b, d;
        bool edge;
    };
    const Case cases[] = {
        {100, 130, 0, false}, // contrast 960, variation 240
        {100, 131, 0, true},  // contrast 992
        {100, 130, 5, false}, // variation 800
        {100, 130, 6, true},  // variation 912, contrast 960 > 480
        {100, 115, 7, false}, // variation 904, contrast 480
        {100, 116, 7, true},  // variation 912, contrast 512
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " over " + std::to_string(c.b) + " +- " + std::to_string(c.d));
        const std::string mark = c.edge ? "####...." : "........";
        EXPECT_EQ((Rows{mark, mark, mark, mark, "........", "........", "........", "........"}),
                  ExtractEdges(Block(c.a, c.b, c.d)));
    }
}

TEST(BinalizeExtractEdge, ASecondCallOnlyAddsMarks)
{
    TestImage src = TestImage::Gray(Stripes(12, 8));
    TestImage dst = TestImage::Binary({"#..........#", "............", "...#........", "............", "......#.....",
                                       "............", "............", "..........##"});
    BinHandle h(BINALIZE_EXTRACT_EDGE);
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(0, BinalizeRectEx(dst.rec(), src.rec(), h.rec.get()));
        EXPECT_EQ((Rows{"########...#", "########....", "########....", "########....", "......#.....", "............",
                        "............", "..........##"}),
                  dst.Rows());
    }
}

TEST(BinalizeExtractEdge, SmallBandsMarkNothing)
{
    for (long w : {1L, 7L, 8L, 20L}) {
        for (long hgt : {1L, 7L, 8L}) {
            if (w < 8 || hgt < 8) {
                EXPECT_EQ(Rows(hgt, std::string(w, '.')), ExtractEdges(Stripes(w, hgt)));
            }
        }
    }
}

TEST(BinalizeExtractEdge, FastFormsGiveThePlainBytes)
{
    std::mt19937 rng(10);
    std::uniform_int_distribution<long> size(8, 41);
    for (int round = 0; round < 300; ++round) {
        const Table t = qortest::RandomPage(rng, size(rng), size(rng));
        const long slice = 60 + round % 140;
        Rows plain, fast;
        {
            PlainForms forms(true);
            plain = ExtractEdges(t, slice);
        }
        fast = ExtractEdges(t, slice);
        ASSERT_EQ(plain, fast) << round;
    }
}

} // namespace

} // namespace binalize_adapt_test
