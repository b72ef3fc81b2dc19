// The models' tone curves.  The Merrow values are worked by hand from the
// curve formulas; one row of every other curve form comes from
// gamma_golden.py, which evaluates the written formulas on its own.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "llipm/model/GammaBuilder.h"

using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace gamma_builder_test {

// The curves add the brightness less 128 to the level term, so 128 leaves the base of the power at
// 1.16 x / 255 and the hand-worked sums need no brightness term. Brightness 0 makes the offset
// -128 instead.
constexpr unsigned char kNeutralBrightness = 128;
// At this index the Merrow gray curve is 388 * base^(1/2.2) - 110 + 0.5 and the binary curve is a
// straight line. The worked values below hold for this index only and must be worked again if it
// changes.
constexpr unsigned char kNeutralIndex = 4;

using Calc = std::function<int(double, unsigned char, unsigned char)>;
using Build = std::function<void(unsigned char*, long, unsigned char, unsigned char, int)>;

TEST(GammaBuilder, MerrowGrayAtNeutralSettings)
{
    // Level 25 gives 144.4 - 109.5 = 34.9, and the result is cut, not rounded further, to 34. At
    // level 10 the power form would give 95.2 - 109.5, below zero, so the expected 14 can only
    // come from the lower branch.
    const std::vector<std::pair<int, int>> points = {{0, 0},    {10, 14},   {25, 34},  {26, 37},
                                                     {64, 111}, {128, 193}, {191, 254}};
    for (const auto& p : points)
        EXPECT_EQ(p.second, Merrow::GammaBuilderImp::calcGrayGamma(p.first, kNeutralBrightness, kNeutralIndex))
            << "level " << p.first;

    std::array<unsigned char, 256> lut{};
    Merrow::GammaBuilderImp::buildGrayGamma(lut.data(), 256, kNeutralBrightness, kNeutralIndex, 0);
    // Level 191 still gives 254.5, cut to 254, while 192 gives 255.3. So 192 is the first level at
    // the upper limit, and from there up the table has to stay at 255 and not wrap round in its
    // bytes.
    for (int x = 192; x < 256; ++x)
        EXPECT_EQ(255, lut[x]) << "level " << x;
    // The same points read back from the table tie the builder to the single-value function: a
    // table shifted by one entry would fail here.
    for (const auto& p : points)
        EXPECT_EQ(p.second, lut[p.first]);
}

TEST(GammaBuilder, MerrowBranchesMeetAtTwentyFive)
{
    // Both branches take 1.16 x 25 at the join: the level just below and
    // just above 25 differ by a fraction of a step, at every brightness
    // and index, for gray and colour.
    for (const Calc& calc :
         {Calc(Merrow::GammaBuilderImp::calcGrayGamma), Calc(Merrow::GammaBuilderImp::calcColorGamma)}) {
        // The counter is an int because an unsigned char would stay below 256 for ever. Steps of
        // 15 land on both ends of the range, 0 and 17 * 15 = 255.
        for (int b = 0; b < 256; b += 15) {
            for (unsigned char i = 1; i <= 7; ++i) {
                // The curve takes its level as a double, which lets the test stand a hair to
                // either side of the join; whole levels could not show a jump there.
                const int below = calc(25 - 1e-9, static_cast<unsigned char>(b), i);
                const int at = calc(25, static_cast<unsigned char>(b), i);
                const int above = calc(25 + 1e-9, static_cast<unsigned char>(b), i);
                // One step is allowed because the results are cut to whole numbers: 34.9999 and
                // 35.0001 give 34 and 35 without any real jump. The index is cast so that a
                // failure prints a number and not a control character.
                EXPECT_LE(std::abs(at - below), 1) << b << " " << int(i);
                EXPECT_LE(std::abs(above - at), 1) << b << " " << int(i);
            }
        }
    }
    // At brightness 128, index 4 the colour curve at 25 is
    // 379 * (29 / 255)^(1/2.2) - 107 + 0.5 = 141.09 - 106.5 = 34.59.
    EXPECT_EQ(34, Merrow::GammaBuilderImp::calcColorGamma(25, kNeutralBrightness, kNeutralIndex));
}

TEST(GammaBuilder, MerrowGrayAtBrightnessZeroGivesZeroForNegativeBases)
{
    // Bg = -128: the base (-128 + 1.16 x) / 255 is negative up to x = 110,
    // and so is the lower branch's; those levels give 0, not garbage.
    std::array<unsigned char, 256> lut{};
    Merrow::GammaBuilderImp::buildGrayGamma(lut.data(), 256, 0, kNeutralIndex, 0);
    // A fractional power of a negative base is NaN, and turning that into an int is undefined, so
    // the curve must catch the base before the power. Level 110 gives 127.6 - 128 = -0.4; level
    // 111 is the first with a positive base, 0.76.
    for (int x = 0; x <= 110; ++x)
        EXPECT_EQ(0, lut[x]) << "level " << x;
    // 388 * ((-128 + 1.16 * 255) / 255)^(1/2.2) - 110 + 0.5 = 388 * 0.82677 - 109.5
    EXPECT_EQ(211, lut[255]);
}

TEST(GammaBuilder, MerrowBinaryAtNeutralIndexIsAStraightLine)
{
    std::array<unsigned char, 256> lut{};
    Merrow::GammaBuilderImp::buildBinGamma(lut.data(), 256, 0, kNeutralIndex, 0);
    for (int x = 0; x < 256; ++x) {
        // The line meets the limit between 219 and 220, as 1.16 * 220 = 255.2. At and above 220
        // the table must be exactly 255; below that one step of rounding is accepted.
        const int expected = x >= 220 ? 255 : static_cast<int>(1.16 * x + 0.5);
        EXPECT_NEAR(expected, lut[x], x >= 220 ? 0 : 1) << "level " << x;
    }
    EXPECT_EQ(254, lut[219]); // 1.16 * 219 = 254.04
    EXPECT_EQ(116, lut[100]);
    // Brightness does not enter the binary curve.
    EXPECT_EQ(Merrow::GammaBuilderImp::calcBinGamma(77, 0, 6), Merrow::GammaBuilderImp::calcBinGamma(77, 255, 6));
}

TEST(GammaBuilder, InverseBinaryCurvesAreNotLimited)
{
    // The inverse curves return a double, so nothing is cut and the comparison allows only a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(89.64747718874122, Merrow::GammaBuilderImp::calcBinGammaInv(100, 0, 5));
    EXPECT_DOUBLE_EQ(215.2447734557102, Yarne::GammaBuilderImp::calcBinGammaInv(200, 0, 2));
    // 255 * (299.5 / 255 * 1.16) = 347.4: above 255, returned as it is.
    EXPECT_NEAR(347.42, Merrow::GammaBuilderImp::calcBinGammaInv(300, 0, 4), 0.01);
}

TEST(GammaBuilder, OllinBuildersTakeTheSecondCurvesForVariantOne)
{
    const struct {
        const char* what;
        // The four builders share one signature, as do their curves, so one table can pair each
        // builder with the two curves it chooses between.
        Build build;
        Calc first;
        Calc second;
    } kinds[] = {
        {"bin", Ollin::GammaBuilderImp::buildBinGamma, Ollin::GammaBuilderImp::calcBinGamma,
         Ollin::GammaBuilderImp::calcBinGamma2},
        {"error diffusion", Ollin::GammaBuilderImp::buildErrorDiffusionGamma,
         Ollin::GammaBuilderImp::calcErrorDiffusionGamma, Ollin::GammaBuilderImp::calcErrorDiffusionGamma2},
        {"gray", Ollin::GammaBuilderImp::buildGrayGamma, Ollin::GammaBuilderImp::calcGrayGamma,
         Ollin::GammaBuilderImp::calcGrayGamma2},
        {"color", Ollin::GammaBuilderImp::buildColorGamma, Ollin::GammaBuilderImp::calcColorGamma,
         Ollin::GammaBuilderImp::calcColorGamma2},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        // Only the value 1 selects the second curve. The 2 and -1 show that other values, negative
        // ones too, fall back to the first and are not treated as "anything but 0".
        for (int variant : {0, 1, 2, -1}) {
            std::array<unsigned char, 256> lut{};
            k.build(lut.data(), 256, 140, 6, variant);
            const Calc& calc = variant == 1 ? k.second : k.first;
            bool differs = false;
            for (int x = 0; x < 256; ++x) {
                // The curve's int is compared with a byte of the table, so this also requires the
                // curve itself to stay within 0 to 255.
                EXPECT_EQ(calc(x, 140, 6), lut[x]) << "variant " << variant << " level " << x;
                differs = differs || k.first(x, 140, 6) != k.second(x, 140, 6);
            }
            // If both curves gave the same values at these settings, the comparison above would
            // pass whichever one the builder took. At least one level must tell them apart.
            EXPECT_TRUE(differs);
        }
    }
    // The second binary curve: 249.9 * (128 / 255)^(1/2) - 19 + 0.5 = 158.55
    EXPECT_EQ(158, Ollin::GammaBuilderImp::calcBinGamma2(128, 0, 6));
    // The first: 255 * (128 / 255)^(1/2) - 27 + 0.5 = 154.2
    EXPECT_EQ(154, Ollin::GammaBuilderImp::calcBinGamma(128, 0, 6));
}

TEST(GammaBuilder, EveryCurveFormMatchesItsFormula)
{
    // The levels take in both ends, both sides of the join at 25, and the neighbours 99 and 100,
    // where a slip of one level would show.
    const std::array<int, 13> levels = {0, 5, 12, 20, 25, 40, 64, 99, 100, 128, 180, 230, 255};
    const struct {
        const char* what;
        Calc calc;
        unsigned char brightness;
        unsigned char index;
        // Entry k belongs to levels[k], so the two arrays must keep the same order and length. In
        // the last row level 255 gives 249.9 - 19 + 0.5 = 231.4, hence 231, and level 0 gives
        // -18.5, limited to 0.
        std::array<int, 13> expected;
    } rows[] = {
        {"Yarne ErrorDiffusion (power, no offsets)",
         Yarne::GammaBuilderImp::calcErrorDiffusionGamma,
         100,
         2,
         {0, 0, 0, 20, 31, 58, 92, 130, 131, 157, 197, 230, 245}},
        {"Yarne Gray (linear, own brightness)",
         Yarne::GammaBuilderImp::calcGrayGamma,
         200,
         6,
         {76, 82, 90, 99, 105, 122, 149, 189, 190, 222, 255, 255, 255}},
        {"Garro Gray (power, own exponent)",
         Garro::GammaBuilderImp::calcGrayGamma,
         150,
         5,
         {13, 25, 38, 51, 59, 81, 114, 158, 159, 193, 252, 255, 255}},
        {"Velan ErrorDiffusion (linear)",
         Velan::GammaBuilderImp::calcErrorDiffusionGamma,
         90,
         3,
         {0, 0, 0, 0, 6, 22, 48, 86, 87, 117, 173, 227, 254}},
        {"Rilbo ErrorDiffusion (no pivot)",
         Rilbo::GammaBuilderImp::calcErrorDiffusionGamma,
         140,
         2,
         {93, 99, 106, 115, 120, 133, 153, 179, 180, 198, 229, 255, 255}},
        {"Quenta ErrorDiffusion (pivot 15)",
         Quenta::GammaBuilderImp::calcErrorDiffusionGamma,
         128,
         6,
         {0, 0, 0, 0, 0, 57, 121, 186, 187, 227, 255, 255, 255}},
        {"Ollin Gray2 (clamped power)",
         Ollin::GammaBuilderImp::calcGrayGamma2,
         100,
         4,
         {0, 0, 0, 0, 0, 0, 64, 126, 127, 166, 223, 255, 255}},
        {"Wispen Gray (knee)",
         Wispen::GammaBuilderImp::calcGrayGamma,
         128,
         4,
         {0, 7, 16, 28, 35, 62, 105, 154, 156, 188, 240, 255, 255}},
        {"Velan Color (knee, 255.75)",
         Velan::GammaBuilderImp::calcColorGamma,
         110,
         5,
         {0, 0, 0, 0, 0, 6, 55, 118, 120, 160, 222, 255, 255}},
        {"Brakk Gray (knee, twice the brightness)",
         Brakk::GammaBuilderImp::calcGrayGamma,
         140,
         3,
         {30, 35, 34, 52, 62, 89, 123, 164, 165, 193, 238, 255, 255}},
        {"Lumet GrayPhoto",
         Lumet::GammaBuilderImp::calcGrayPhotoGamma,
         128,
         4,
         {24, 54, 73, 88, 96, 116, 142, 172, 173, 183, 202, 230, 255}},
        {"Wispen ColorPhoto",
         Wispen::GammaBuilderImp::calcColorPhotoGamma,
         200,
         6,
         {0, 15, 53, 82, 97, 132, 175, 222, 223, 241, 255, 255, 255}},
        {"Merrow ErrorDiffusion",
         Merrow::GammaBuilderImp::calcErrorDiffusionGamma,
         60,
         2,
         {0, 0, 0, 0, 0, 11, 66, 115, 116, 145, 189, 224, 240}},
        {"Garro Bin (280)",
         Garro::GammaBuilderImp::calcBinGamma,
         0,
         2,
         {0, 0, 1, 2, 3, 7, 18, 42, 43, 71, 140, 228, 255}},
        {"Ollin Bin2 (249.9)",
         Ollin::GammaBuilderImp::calcBinGamma2,
         0,
         6,
         {0, 16, 35, 51, 59, 80, 106, 137, 137, 158, 191, 218, 231}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        for (size_t k = 0; k < levels.size(); ++k)
            EXPECT_EQ(r.expected[k], r.calc(levels[k], r.brightness, r.index)) << "level " << levels[k];
    }
}

TEST(GammaBuilder, BuildersStayInsideTheirTableAndIndexRows)
{
    // A table of n entries gets exactly n; a null table or n of 0 nothing;
    // an index beyond the rows reads no memory past them (ASan watches).
    std::array<unsigned char, 20> lut;
    lut.fill(0xAB);
    // Sixteen entries from offset 2 fill places 2 to 17, which leaves two marked bytes on each
    // side to show a write before or after the table.
    Quenta::GammaBuilderImp::buildGrayGamma(lut.data() + 2, 16, 128, 4, 0);
    EXPECT_EQ(0xAB, lut[0]);
    EXPECT_EQ(0xAB, lut[1]);
    EXPECT_EQ(0xAB, lut[18]);
    EXPECT_EQ(0xAB, lut[19]);
    Quenta::GammaBuilderImp::buildGrayGamma(nullptr, 256, 128, 4, 0);
    Quenta::GammaBuilderImp::buildGrayGamma(lut.data(), 0, 128, 4, 0);
    EXPECT_EQ(0xAB, lut[0]);
    // The rows run from 1 to 7, so these are the values just outside both ends and the largest a
    // byte can hold. What value comes back is left open; it only has to be a valid level.
    for (unsigned char index : {0, 8, 255}) {
        const int v = Merrow::GammaBuilderImp::calcGrayGamma(100, 128, index);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
}

} // namespace gamma_builder_test
