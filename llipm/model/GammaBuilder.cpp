// The curve tables of every model.
#include "llipm/model/GammaBuilder.h"

namespace Qor {
namespace LLiPm {
namespace Gamma {

namespace {

// Rows have seven columns. The fourth is the middle setting: 1 in the factor rows below and 0 in
// many of the offset rows. This all-zero row fills the places a curve form has no values for.
constexpr Row kZero = MakeRow(0, 0, 0, 0, 0, 0, 0);

// Contrast factor rows.
constexpr Row kFineSteps = MakeRow(0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15);
// The steps are uneven: 0.1 below the middle, 0.2 above it. Offset rows paired with this row
// follow the same pattern, so a changed factor needs its offset changed in the same column.
constexpr Row kWideSteps = MakeRow(0.7, 0.8, 0.9, 1, 1.2, 1.4, 1.6);
constexpr Row kMidSteps = MakeRow(0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3);
constexpr Row kRilboSteps = MakeRow(0.8, 0.86, 0.93, 1, 1.07, 1.15, 1.25);

// Offset rows of the binary curves.
constexpr Row kBinOffsets = MakeRow(0, 0, 0, 0, -10, -10, -10);
// Eight below kBinOffsetsOllin2 in every column but the last, where the difference is nine.
constexpr Row kBinOffsetsLow = MakeRow(-8, -8, -8, -8, -18, -27, -32);
constexpr Row kBinOffsetsOllin2 = MakeRow(0, 0, 0, 0, -10, -19, -23);

// This is 1 / 1.2; the other power curves keep the default kOneOver2p2.
constexpr double kGarroGrayExponent = 0.8333333333333334;
constexpr double kKneeDivisor = 255;
constexpr double kWideKneeDivisor = 255.75;

// The scale and the inverse divisor are separate arguments because they can differ: Yarne passes
// 255 and 280, while the other models give the same number twice.
constexpr BinaryCurve Binary(double factor, double scale, double invDivisor, const Row& offsets)
{
    return BinaryCurve{factor, scale, invDivisor, offsets};
}

constexpr ToneCurve Tone(ToneForm form, double S, double C, const Row& K, const Row& O)
{
    // The values are matched to the members of ToneCurve by position, so a member added or moved
    // there must be followed here. The zeros, the brightness term, true and 1 are defaults that
    // the helpers below overwrite on their own copy where a form needs something else.
    return ToneCurve{form, S, C, 0, kOneOver2p2, 0, BrightnessTerm::B128, true, 1, K, O, kZero, kZero, kZero};
}

constexpr ToneCurve Power(double S, double C, const Row& K, const Row& O, double exponent = kOneOver2p2,
                          BrightnessTerm brightness = BrightnessTerm::B128)
{
    ToneCurve c = Tone(ToneForm::Power, S, C, K, O);
    c.exponent = exponent;
    c.brightness = brightness;
    return c;
}

constexpr ToneCurve Linear(double S, double C, const Row& K, const Row& O,
                           BrightnessTerm brightness = BrightnessTerm::B128)
{
    ToneCurve c = Tone(ToneForm::Linear, S, C, K, O);
    c.brightness = brightness;
    return c;
}

// T travels in the slot that the power and linear forms use for C, so a change to how that slot is
// handled has to consider the form as well.
constexpr ToneCurve Pivot(double S, double T, double p, const Row& K, const Row& O)
{
    ToneCurve c = Tone(ToneForm::Pivot, S, T, K, O);
    c.pivot = p;
    return c;
}

constexpr ToneCurve ClampedPower(double S, const Row& K, const Row& O)
{
    ToneCurve c = Tone(ToneForm::ClampedPower, S, 0, K, O);
    c.divisor = kKneeDivisor;
    return c;
}

// The factor row is fixed to kWideSteps. R follows the same steps: it is its middle value times
// the factor, to within about 0.001, as in 1.28 * 0.7 = 0.896 for Brakk. Other contrast steps
// would therefore mean new R rows too.
constexpr ToneCurve Knee(double S, double D, const Row& O, const Row& P, const Row& L, const Row& R,
                         bool clampBase = true, int kneeBrightness = 1)
{
    ToneCurve c = Tone(ToneForm::Knee, S, 0, kWideSteps, O);
    c.divisor = D;
    c.P = P;
    c.L = L;
    c.R = R;
    c.clampBase = clampBase;
    c.kneeBrightness = kneeBrightness;
    return c;
}

constexpr Row kMerrowColorOffsets = MakeRow(55, 33, 15, 0, -13, -24, -34);
// Falls by about 25 for each 0.1 of factor in kWideSteps: 25 at 0.9, 0 at 1, -51 at 1.2.
constexpr Row kGarroOffsets = MakeRow(75, 50, 25, 0, -51, -101, -152);
constexpr Row kWispenErrorOffsets = MakeRow(81, 54, 13, 0, -55, -109, -163);
constexpr Row kRilboOffsets = MakeRow(79, 49, 22, 0, -17, -33, -48);

} // namespace

// In every model the order is fixed by position: the binary curve first, then three tone curves,
// of which the gray one is the third entry of the list. All are constexpr, so they are ready
// before any code runs and depend on no start-up order.
constexpr ModelCurves kMerrowCurves = {
    Binary(1.16, 255, 255, kBinOffsets),
    Tone(ToneForm::HalfBrightPower, 330, 60, kFineSteps, kMerrowColorOffsets),
    Tone(ToneForm::SplitAt25, 388, 110, kFineSteps, MakeRow(55, 34, 16, 0, -13, -24, -34)),
    Tone(ToneForm::SplitAt25, 379, 107, kFineSteps, kMerrowColorOffsets),
};

// The three tone curves take kZero as offsets, so here the contrast setting changes the factor
// alone. The gray curve is the one place that asks for BrightnessTerm::Scaled.
constexpr ModelCurves kYarneCurves = {
    Binary(1, 255, 280, kBinOffsets),
    Power(365, -55, kFineSteps, kZero),
    Linear(265, 8, kFineSteps, kZero, BrightnessTerm::Scaled),
    Power(330, -64, kFineSteps, kZero),
};

// The second and fourth entries are the same curve written out twice; a correction to one has to
// be repeated in the other if they are to stay equal.
constexpr ModelCurves kGarroCurves = {
    Binary(1, 280, 280, kBinOffsets),
    Power(345, -55, kWideSteps, kGarroOffsets),
    Power(290, 8, kMidSteps, MakeRow(49, 32, 16, 0, -17, -33, -49), kGarroGrayExponent),
    Power(345, -55, kWideSteps, kGarroOffsets),
};

// In the middle column of both knee curves P times R gives L: 34 * 1.411765 = 48 and 24 * 1.333 =
// 32. The three rows belong together and should be changed together.
constexpr ModelCurves kWispenCurves = {
    Binary(1, 255, 255, kBinOffsets),
    Power(370, -65, kWideSteps, kWispenErrorOffsets),
    Knee(422, kKneeDivisor, MakeRow(-28, -59, -90, -120, -182, -244, -306), MakeRow(17, 23, 29, 34, 42, 50, 56),
         MakeRow(58, 54, 52, 48, 41, 38, 33),
         MakeRow(0.988235, 1.129412, 1.270588, 1.411765, 1.694118, 1.976471, 2.258824)),
    Knee(391, kKneeDivisor, MakeRow(-17, -46, -74, -103, -160, -217, -274), MakeRow(9, 14, 20, 24, 33, 41, 48),
         MakeRow(43, 38, 36, 32, 25, 21, 18), MakeRow(0.933, 1.067, 1.2, 1.333, 1.6, 1.867, 2.133)),
};

// The clamped curves use the scales of Wispen's knee curves, 422 and 391, with offsets that are 4
// and 2 higher in every column, and have no rows for a knee.
constexpr ModelCurves kOllinCurves = {
    Binary(1, 255, 255, kBinOffsetsLow),
    Power(370, -65, kWideSteps, kWispenErrorOffsets),
    ClampedPower(422, kWideSteps, MakeRow(-24, -55, -86, -116, -178, -240, -302)),
    ClampedPower(391, kWideSteps, MakeRow(-15, -44, -72, -101, -158, -215, -272)),
};

constexpr ModelCurves kOllinCurves2 = {
    Binary(1, 249.9, 249.9, kBinOffsetsOllin2),
    Power(370, -60, kWideSteps, kWispenErrorOffsets),
    ClampedPower(419, kWideSteps, MakeRow(-16, -47, -78, -108, -170, -231, -292)),
    ClampedPower(371, kWideSteps, MakeRow(1, -26, -53, -80, -134, -189, -243)),
};

// The middle column of the last curve holds 391.25, -102.75, 32 and 1.306, numbers that
// ColorOrGrayThresholdBuilder.cpp keeps as its own constants. The two copies are independent:
// changing one does not move the other.
constexpr ModelCurves kVelanCurves = {
    Binary(1, 280, 280, kBinOffsets),
    Linear(290, 9, kFineSteps, MakeRow(22, 15, 8, 0, -7, -14, -21)),
    Knee(422, kWideKneeDivisor, MakeRow(-28, -58.75, -89.5, -120.25, -182, -243.5, -305.25),
         MakeRow(9, 14.25, 19.5, 24.5, 33.75, 44.25, 48.5), MakeRow(36.5, 32.25, 28.25, 25, 19.75, 15.3, 12),
         MakeRow(0.714286, 0.816327, 0.918367, 1.020408, 1.22449, 1.428571, 1.632653)),
    Knee(391.25, kWideKneeDivisor, MakeRow(-17, -45.5, -74, -102.75, -159.75, -217, -274),
         MakeRow(9.25, 14.5, 19.75, 24.5, 34.5, 41.25, 48), MakeRow(43.5, 39.5, 35.75, 32, 26.5, 22, 18.5),
         MakeRow(0.914, 1.045, 1.176, 1.306, 1.567, 1.829, 2.09)),
};

// Brakk's lines below the knee take the brightness twice; its gray curve
// does not limit the power's base at 0.
constexpr ModelCurves kBrakkCurves = {
    Binary(1, 280, 280, kBinOffsets),
    Linear(285, 4, kFineSteps, MakeRow(21, 14, 7, 0, -7, -14, -22)),
    Knee(422, kKneeDivisor, MakeRow(-34, -65, -96, -126, -188, -250, -312), MakeRow(11, 16, 22, 27, 36, 44, 51),
         MakeRow(37, 31, 29, 26, 20, 16, 13), kWideSteps, false, 2),
    Knee(398, kKneeDivisor, MakeRow(-29, -58, -87, -116, -174, -232, -291), MakeRow(13, 18, 23, 28, 37, 45, 51),
         MakeRow(43, 38, 33, 30, 24, 21, 16), MakeRow(0.896, 1.024, 1.152, 1.28, 1.536, 1.792, 2.048), true, 2),
};

// The last curve has its own offset row because it differs from kRilboOffsets in the two outer
// columns, 80 for 79 and -49 for -48.
constexpr ModelCurves kRilboCurves = {
    Binary(1, 255, 255, kBinOffsets),
    Tone(ToneForm::PivotFree, 348, 63, kRilboSteps, kRilboOffsets),
    Pivot(413, 119, 25, kRilboSteps, kRilboOffsets),
    Pivot(408, 114, 25, kRilboSteps, MakeRow(80, 49, 22, 0, -17, -33, -49)),
};

// The factors in kMidSteps lie evenly around 1 but the offsets do not: the first curve adds 80 at
// 0.7 and takes off only 30 at 1.3.
constexpr ModelCurves kQuentaCurves = {
    Binary(1, 255, 255, kBinOffsetsLow),
    Pivot(383, 81, 15, kMidSteps, MakeRow(80, 43, 18, 0, -13, -22, -30)),
    Pivot(465, 138, 25, kMidSteps, MakeRow(89, 47, 19, 0, -14, -25, -33)),
    Pivot(417, 121, 25, kMidSteps, MakeRow(98, 52, 21, 0, -16, -27, -36)),
};

// The exponent is 1 / 1.9, against 1 / 2.5 in the colour curve below. The middle setting is the
// fourth column here too, but it is not neutral: it reads 245, 24, 23, 183 and 5 down the rows.
constexpr PhotoCurve kGrayPhotoCurve = {
    0.5263157894736842,
    MakeRow(150, 181, 213, 245, 303, 361, 420),
    MakeRow(101, 75, 49, 24, -26, -75, -124),
    MakeRow(12, 15, 19, 23, 32, 41, 50),
    MakeRow(197, 192, 186, 183, 173, 163, 153),
    MakeRow(8, 8, 8, 5, 8, 8, 8),
};

constexpr PhotoCurve kColorPhotoCurve = {
    0.4,
    MakeRow(190, 226, 263, 300, 366, 433, 500),
    MakeRow(65, 33, 1, -31, -89, -146, -203),
    MakeRow(16, 20, 24, 28, 35, 42, 50),
    MakeRow(202, 197, 192, 187, 177, 169, 160),
    MakeRow(8, 8, 8, 5, 8, 8, 8),
};

} // namespace Gamma
} // namespace LLiPm
} // namespace Qor
