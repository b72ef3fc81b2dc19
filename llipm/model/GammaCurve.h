// Tone curves of the scanner models: one record per curve, one evaluator
// per curve form.  A model's gamma builder (llipm/GammaBuilder.h) is a
// table of these records.
//
// Every row holds 8 entries: entry 0 is the placeholder -1, entries 1 to 7
// belong to the contrast indexes 1 to 7 (4 is neutral).  An index above 7
// reads the placeholder, never past the row.
//
// Values are computed in doubles with the C library's pow and log, in the
// order the formulas are written (the truncation makes the order matter),
// then truncated toward zero and limited to 0..255; a value that is not a
// number (a negative base of a power) gives 0.  These sources must not be
// built with fast-math options.
#pragma once

#include <array>

namespace Qor {
namespace LLiPm {
namespace Gamma {

using Row = std::array<double, 8>;

// A row from the values of contrast indexes 1 to 7.
constexpr Row MakeRow(double i1, double i2, double i3, double i4, double i5, double i6, double i7)
{
    return Row{-1, i1, i2, i3, i4, i5, i6, i7};
}

constexpr double kOneOver2p2 = 0.45454545454545453;

// Binary curve: S * (f * x / 255)^(1 / E) + OB + 0.5, and its inverse
// 255 * ((y - 0.5 - OB) / invDivisor * f)^E (not limited).
struct BinaryCurve {
    double inputFactor; // f: 1.16 for the curves that stretch the input, else 1
    double scale;       // S
    double invDivisor;
    Row offsets; // OB
};

enum class ToneForm {
    // Two branches meeting at x = 25; brightness (b - 128) below 128, else
    // (b - 128) / 127 * 128.
    SplitAt25,
    // S*K*((O + Be + 1.16x)/255)^g - T + 0.5 with Be = 128(b-128)/127 below
    // 128 and 64(b-128)/127 from 128 on.
    HalfBrightPower,
    Power,        // S*K*(x/255)^e + O + C + brightness + 0.5
    Linear,       // S*K*x/255 + O + C + brightness + 0.5
    Pivot,        // S*K*(max(0, O + Bint + max(x, p))/255)^g - T + min(0, x - p) + 0.5
    PivotFree,    // S*K*(max(0, x + Bint + O)/255)^g - T + 0.5
    ClampedPower, // S*K*(max(0, x + B128)/D)^g + O + 0.5
    Knee,         // L + R*(x + n*B128 - P) up to the knee, ClampedPower above
};

// The brightness term of the Power and Linear forms.
enum class BrightnessTerm {
    B128,   // 128 * (b - 128) / 127
    Scaled, // (136 / 127) * (b - 128) below 128, (120 / 127) * (b - 128) from 128 on
};

struct ToneCurve {
    ToneForm form;
    double scale;    // S
    double constant; // C (Power, Linear) or T, the amount taken off (the others)
    double divisor;  // D (ClampedPower, Knee)
    double exponent; // e of the Power form; g elsewhere
    double pivot;    // p (Pivot)
    BrightnessTerm brightness;
    bool clampBase;     // Knee: the power's base is limited at 0
    int kneeBrightness; // Knee: n, how many B128 the line below the knee takes
    Row K;
    Row O; // all 0 for the curves without offsets
    Row P; // Knee: the knee
    Row L; // Knee: the level at the knee
    Row R; // Knee: the slope below the knee
};

// The photo curves: A*(x/255)^e + C + Bp below 100, from 100 on
// G + D*(ln((x + W)/255) - ln(1 - (x - W)/255)) + Bp, with the integer
// Bp = 128 * (b - 128) / 127; no 0.5 is added.
struct PhotoCurve {
    double exponent;
    Row A;
    Row C;
    Row D;
    Row G;
    Row W;
};

// The limited curve values (0..255).
int BinaryValue(const BinaryCurve& curve, double x, unsigned char index);
double BinaryInverse(const BinaryCurve& curve, int y, unsigned char index);
int ToneValue(const ToneCurve& curve, double x, unsigned char brightness, unsigned char index);
int PhotoValue(const PhotoCurve& curve, double x, unsigned char brightness, unsigned char index);

// lut[i] = value(i) for i = 0 .. n - 1; nothing for a null lut or n <= 0.
template <typename Value> void FillCurve(unsigned char* lut, long n, Value value)
{
    if (lut == nullptr)
        return;
    for (long i = 0; i < n; ++i)
        lut[i] = static_cast<unsigned char>(value(static_cast<double>(i)));
}

} // namespace Gamma
} // namespace LLiPm
} // namespace Qor
