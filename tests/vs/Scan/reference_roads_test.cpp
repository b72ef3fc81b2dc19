// The test reference of the default image roads, checked against values
// worked out by hand (and, for the tone curves, by
// reference_roads_golden.py beside this file), so the end-to-end checks
// compare pages with something known to be right.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/ReferenceRoads.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace reference_roads_test {

namespace {

using qortest::RefEdgeEmphasis;
using qortest::ToneCurve;

struct CurvePoint {
    const char* name;
    ToneCurve (*make)();
    int x;
    int y;
};

ToneCurve Binary() { return qortest::RefBinaryCurve(); }
ToneCurve Gray128() { return qortest::RefGrayCurve(); }
ToneCurve Gray0() { return qortest::RefGrayCurve(0, 4); }
ToneCurve Gray200Index7() { return qortest::RefGrayCurve(200, 7); }
ToneCurve Colour128() { return qortest::RefColourCurve(); }
ToneCurve Colour0() { return qortest::RefColourCurve(0, 4); }
ToneCurve Colour200Index7() { return qortest::RefColourCurve(200, 7); }

TEST(ReferenceRoadsTest, ToneCurvesMatchTheirWorkedValues)
{
    const CurvePoint points[] = {
        // Binary, index 4: 1.16 x + 0.5 truncated, 255 from 220 on.
        {"binary", Binary, 0, 0},
        {"binary", Binary, 1, 1},
        {"binary", Binary, 100, 116},
        {"binary", Binary, 125, 145},
        {"binary", Binary, 126, 146},
        {"binary", Binary, 219, 254},
        {"binary", Binary, 220, 255},
        {"binary", Binary, 255, 255},
        // Gray at brightness 128: the curve's published points.
        {"gray", Gray128, 0, 0},
        {"gray", Gray128, 10, 14},
        {"gray", Gray128, 25, 34},
        {"gray", Gray128, 26, 37},
        {"gray", Gray128, 64, 111},
        {"gray", Gray128, 128, 193},
        {"gray", Gray128, 192, 255},
        // Brightness 0 turns the low bases negative: 0.
        {"gray b0", Gray0, 25, 0},
        {"gray b0", Gray0, 128, 13},
        {"gray b0", Gray0, 255, 211},
        {"gray b200 i7", Gray200Index7, 0, 94},
        {"gray b200 i7", Gray200Index7, 26, 136},
        {"gray b200 i7", Gray200Index7, 64, 198},
        {"colour", Colour128, 10, 13},
        {"colour", Colour128, 25, 34},
        {"colour", Colour128, 64, 109},
        {"colour", Colour128, 128, 189},
        {"colour", Colour128, 200, 255},
        {"colour b0", Colour0, 200, 145},
        {"colour b0", Colour0, 255, 206},
        {"colour b200 i7", Colour200Index7, 0, 91},
        {"colour b200 i7", Colour200Index7, 64, 194},
    };
    for (const CurvePoint& p : points)
        EXPECT_EQ(p.make()[std::size_t(p.x)], p.y) << p.name << " at " << p.x;
}

TEST(ReferenceRoadsTest, EdgeAmountsFollowBothLevelsAndTruncateTowardZero)
{
    struct Case {
        int d, gray, colour;
    } cases[] = {
        {0, 0, 0},       {192, 0, 0},  {193, 6, 6},   {-193, -6, -6},   {224, 7, 7},     {225, 28, 7},
        {-225, -28, -7}, {255, 31, 7}, {256, 32, 16}, {-256, -32, -16}, {1020, 127, 63}, {-1020, -127, -63},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qortest::RefEdgeAmount(c.d, qortest::kRefGrayEdge), c.gray) << c.d;
        EXPECT_EQ(qortest::RefEdgeAmount(c.d, qortest::kRefColourEdge), c.colour) << c.d;
    }
    // The amount is limited to -255..255 whatever the levels.
    EXPECT_EQ(qortest::RefEdgeAmount(1000, {0, 1, 1, 0, 1, 1}), 255);
    EXPECT_EQ(qortest::RefEdgeAmount(-1000, {0, 1, 1, 0, 1, 1}), -255);
}

TEST(ReferenceRoadsTest, EdgeEmphasisCountsOnlyTheNeighboursInsideTheImage)
{
    // 3 x 2: the top middle pixel has three neighbours (d = 450 - 90 =
    // 360, + 45), the corners two, the bottom middle three (d = -120, no
    // change).
    const std::vector<uint8_t> in = {30, 150, 30, 30, 30, 30};
    EXPECT_EQ(RefEdgeEmphasis(in, 3, 2, 1, qortest::kRefGrayEdge), (std::vector<uint8_t>{30, 195, 30, 30, 30, 30}));

    // 3 x 3 field of 40 with 255 in the middle: the centre goes up past
    // 255 (d = 860, + 107), each edge neighbour of it goes down by 6
    // (three neighbours: d = 120 - 335 = -215), the corners stay.
    std::vector<uint8_t> field(9, 40);
    field[4] = 255;
    EXPECT_EQ(RefEdgeEmphasis(field, 3, 3, 1, qortest::kRefGrayEdge),
              (std::vector<uint8_t>{40, 34, 40, 34, 255, 34, 40, 34, 40}));

    // A corner pixel alone against two neighbours: d = 400 - 0, + 50.
    EXPECT_EQ(RefEdgeEmphasis({200, 0, 0, 0}, 2, 2, 1, qortest::kRefGrayEdge), (std::vector<uint8_t>{250, 0, 0, 0}));
    // One pixel has no neighbour and stays.
    EXPECT_EQ(RefEdgeEmphasis({77}, 1, 1, 1, qortest::kRefGrayEdge), (std::vector<uint8_t>{77}));
}

TEST(ReferenceRoadsTest, ColourEdgeEmphasisTakesEachSampleWithItsOwnChannel)
{
    // 2 x 2 interleaved: only the green sample of the first pixel stands
    // out (d = 2 x 250 - 2 x 10 = 480, + 30); its green neighbours go down
    // by 7 (d = 20 - 260 = -240); red and blue are flat.
    const std::vector<uint8_t> in = {100, 250, 7, 100, 10, 7, 100, 10, 7, 100, 10, 7};
    const std::vector<uint8_t> out = RefEdgeEmphasis(in, 2, 2, 3, qortest::kRefColourEdge);
    EXPECT_EQ(out, (std::vector<uint8_t>{100, 255, 7, 100, 3, 7, 100, 3, 7, 100, 10, 7}));
}

TEST(ReferenceRoadsTest, BinariseSetsTheLeftmostPixelInTheTopBitAndKeepsTrailingBitsClear)
{
    // 10 pixels: two bytes a row, the last six bits unused.
    const std::vector<uint8_t> in = {0, 145, 146, 255, 0, 0, 200, 146, 10, 145};
    EXPECT_EQ(qortest::RefBinarise(in, 10, 1, qortest::kRefBinarySlice), (std::vector<uint8_t>{0xCC, 0xC0}));
}

// A decoded 3 x 3 gray side: a field with another value in the middle.
qortest::BareImage FieldSide(uint8_t field, uint8_t middle)
{
    qortest::BareImage side;
    side.width = 3;
    side.height = 3;
    side.components = 1;
    side.pixels.assign(9, field);
    side.pixels[4] = middle;
    return side;
}

TEST(ReferenceRoadsTest, BlackAndWhiteRoadRunsTheCurveBeforeTheSlice)
{
    // 140 is below the slice, but the curve lifts it to 162 (white); 100
    // becomes 116 (black).  The edge step sees 4 x 162 - 4 x 116 = 184 at
    // the centre and -46 beside it: no change.
    const qortest::RefPage page = qortest::RefBlackWhite(FieldSide(100, 140));
    EXPECT_TRUE(page.binary);
    EXPECT_EQ(page.pixels, (std::vector<uint8_t>{0xE0, 0xA0, 0xE0}));
}

TEST(ReferenceRoadsTest, BlackAndWhiteRoadEmphasisesEdgesBeforeTheSlice)
{
    // A 3 x 3 field of 200 (curve 232) with 125 in the middle (curve 145):
    // centre d = 580 - 928 = -348, - 43 (black); the edge neighbours
    // d = 696 - 609 = 87, no change (white).
    EXPECT_EQ(qortest::RefBlackWhite(FieldSide(200, 125)).pixels, (std::vector<uint8_t>{0x00, 0x40, 0x00}));
    // 135 lifts to 157 (white); the emphasis (d = 628 - 928 = -300, - 37)
    // takes it to 120: black.  Without the edge step it would be white.
    EXPECT_EQ(qortest::RefBlackWhite(FieldSide(200, 135)).pixels, (std::vector<uint8_t>{0x00, 0x40, 0x00}));
}

TEST(ReferenceRoadsTest, RoadOfAStreamDecodesItFirst)
{
    // A flat gray stream stays flat through the gray road; through the
    // black-and-white road 128 (curve 148) is white.
    std::vector<uint8_t> flat(16 * 8, 128);
    const std::vector<uint8_t> stream = qortest::BareEncode(flat.data(), 16, 8, 1, 16, 90);
    const qortest::RefPage gray = qortest::RefOfStream(stream, false);
    EXPECT_EQ(gray.width, 16);
    EXPECT_EQ(gray.height, 8);
    EXPECT_EQ(gray.pixels, flat);
    const qortest::RefPage bw = qortest::RefOfStream(stream, true);
    EXPECT_EQ(bw.pixels, std::vector<uint8_t>(2 * 8, 0));
}

} // namespace

} // namespace reference_roads_test
