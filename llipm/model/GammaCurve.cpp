/*
 * Turns the coefficient records of the scanner curves into levels. BinaryValue, ToneValue and
 * PhotoValue pick the row entries for a contrast index, compute the formula in doubles and pass
 * the result through Limit. ToneValue leaves the choice of formula to ToneDouble, which switches
 * on the record's form. BinaryInverse skips Limit and returns the raw double. No state is kept
 * between calls.
 */
#include "llipm/model/GammaCurve.h"

#include <algorithm>
#include <cmath>

namespace Qor {
namespace LLiPm {
namespace Gamma {

namespace {

// Exponent rows of every binary curve.
constexpr Row kBinaryExponents = MakeRow(0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0);

// The two-branch curves: the level 1.16 * 25 as a double, and the slope of
// the line below it.
constexpr double kSplitX = 25;
// The upper branch forms the same product at x = 25, where the line's own term is zero, so the two
// branches meet without a step.
constexpr double kSplitLevel = 28.999999999999996;
constexpr double kSplitSlope = 1.3861415323684376;
constexpr double kInputStretch = 1.16;

// The photo curves change form at this input level.
constexpr double kPhotoSplit = 100;

double Pick(const Row& row, unsigned char index) { return index < row.size() ? row[index] : row[0]; }

int Limit(double v)
{
    // The negated test catches NaN, for which a plain v <= 0 would be false; converting NaN to int
    // is undefined. The truncation below completes the rounding begun by the 0.5 in the binary and
    // tone formulas: 99.6 + 0.5 becomes 100.
    if (!(v > 0)) // also a value that is not a number
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<int>(v);
}

// 128 * (b - 128) / 127
double B128(int bint) { return 128.0 * bint / 127; }

double Brightness(BrightnessTerm term, int bint)
{
    // Brightness 255 gives 127 * 120 / 127 = 120, and brightness 0 gives about -137.
    if (term == BrightnessTerm::Scaled)
        return (bint < 0 ? 136.0 / 127 : 120.0 / 127) * bint;
    return B128(bint);
}

double ToneDouble(const ToneCurve& c, double x, unsigned char brightness, unsigned char index)
{
    const double K = Pick(c.K, index);
    const double O = Pick(c.O, index);
    const int bint = brightness - 128;
    switch (c.form) {
    case ToneForm::SplitAt25: {
        const double bg = brightness < 128 ? static_cast<double>(bint) : static_cast<double>(bint) / 127 * 128;
        if (x <= kSplitX)
            return c.scale * K * std::pow((O + bg + kSplitLevel) / 255, c.exponent) - c.constant +
                   kSplitSlope * K * (x - kSplitX) + 0.5;
        return c.scale * K * std::pow((O + bg + kInputStretch * x) / 255, c.exponent) - c.constant + 0.5;
    }
    case ToneForm::HalfBrightPower: {
        const double be = brightness < 128 ? 128.0 * bint / 127 : 64.0 * bint / 127;
        return c.scale * K * std::pow((O + be + kInputStretch * x) / 255, c.exponent) - c.constant + 0.5;
    }
    case ToneForm::Power:
        return c.scale * K * std::pow(x / 255, c.exponent) + O + c.constant + Brightness(c.brightness, bint) + 0.5;
    case ToneForm::Linear: return c.scale * K * x / 255 + O + c.constant + Brightness(c.brightness, bint) + 0.5;
    case ToneForm::Pivot:
        // Below the pivot the power term stays at its pivot value and the last term takes off one
        // level per input level, so x = p - 10 gives 10 less.
        return c.scale * K * std::pow(std::max(0.0, O + bint + std::max(x, c.pivot)) / 255, c.exponent) - c.constant +
               std::min(0.0, x - c.pivot) + 0.5;
    case ToneForm::PivotFree:
        return c.scale * K * std::pow(std::max(0.0, x + bint + O) / 255, c.exponent) - c.constant + 0.5;
    case ToneForm::ClampedPower:
        return c.scale * K * std::pow(std::max(0.0, x + B128(bint)) / c.divisor, c.exponent) + O + 0.5;
    case ToneForm::Knee: {
        const double P = Pick(c.P, index);
        if (x + B128(bint) <= P)
            return Pick(c.L, index) + Pick(c.R, index) * (x + c.kneeBrightness * B128(bint) - P);
        double base = x + B128(bint);
        if (c.clampBase)
            base = std::max(0.0, base);
        return c.scale * K * std::pow(base / c.divisor, c.exponent) + O + 0.5;
    }
    }
    return 0;
}

} // namespace

int BinaryValue(const BinaryCurve& c, double x, unsigned char index)
{
    return Limit(c.scale * std::pow(c.inputFactor * x / 255, 1 / Pick(kBinaryExponents, index)) +
                 Pick(c.offsets, index) + 0.5);
}

double BinaryInverse(const BinaryCurve& c, int y, unsigned char index)
{
    return 255 *
           std::pow((y - 0.5 - Pick(c.offsets, index)) / c.invDivisor * c.inputFactor, Pick(kBinaryExponents, index));
}

int ToneValue(const ToneCurve& curve, double x, unsigned char brightness, unsigned char index)
{
    return Limit(ToneDouble(curve, x, brightness, index));
}

int PhotoValue(const PhotoCurve& c, double x, unsigned char brightness, unsigned char index)
{
    // Integer division truncates toward zero, unlike the double terms of the tone curves:
    // brightness 200 gives 9216 / 127 = 72.
    const int bp = 128 * (brightness - 128) / 127;
    if (x < kPhotoSplit)
        return Limit(Pick(c.A, index) * std::pow(x / 255, c.exponent) + Pick(c.C, index) + bp);
    const double W = Pick(c.W, index);
    // Both logarithms need positive arguments, so input outside that range gives 0 before they are
    // taken.
    if (x + W <= 0 || x - W >= 255)
        return 0;
    return Limit(Pick(c.G, index) + Pick(c.D, index) * (std::log((x + W) / 255) - std::log(1 - (x - W) / 255)) + bp);
}

} // namespace Gamma
} // namespace LLiPm
} // namespace Qor
