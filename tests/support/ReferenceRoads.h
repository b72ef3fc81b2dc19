// A small re-implementation of the driver's default image roads, for tests
// only: what the scan engine must make of a side's decoded JPEG stream.  It
// shares no code with the driver (nothing from llipm/ or QorIp/), so a page
// that equals it was not checked against itself.
//
//   black and white: binary tone curve of the default contrast, edge
//                    emphasis level 3 (gray levels), fixed slice 146;
//   gray:            edge emphasis level 3 (gray levels) alone;
//   colour:          edge emphasis level 3 (colour levels) on every sample.
//
// The tone curves of the gray and colour modes (brightness 128, contrast
// index 4 by default) are here too, for the roads of a prescan replay,
// which apply the gamma of the mode before the edge emphasis.
//
// Pixels are rows of width x components bytes without padding; binary
// pages are rows of (width + 7) / 8 bytes, the leftmost pixel in the most
// significant bit, 1 for black, unused trailing bits 0.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/BareJpeg.h"

namespace qortest {

using ToneCurve = std::array<uint8_t, 256>;

// Default contrast: the window's contrast 127 falls on index 4 of 1 to 7.
constexpr int kRefDefaultContrastIndex = 4;
constexpr int kRefNeutralBrightness = 128;
// Fixed slice of the black-and-white road at brightness 128; a sample
// below it is black.
constexpr int kRefBinarySlice = 146;
// The slice at brightness 0 (a window that gave none).
constexpr int kRefUnsetBinarySlice = 242;

namespace refdetail {

inline uint8_t CurveValue(double v)
{
    // Truncated toward zero; 0 or less (or not a number) gives 0.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<uint8_t>(static_cast<int>(v));
}

constexpr double kInvGamma = 0.45454545454545453;
// Rows by contrast index 1 to 7.
constexpr double kContrastFactor[7] = {0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15};
constexpr double kGrayOffset[7] = {55, 34, 16, 0, -13, -24, -34};
constexpr double kColourOffset[7] = {55, 33, 15, 0, -13, -24, -34};
constexpr double kBinaryExponent[7] = {0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0};
constexpr double kBinaryOffset[7] = {0, 0, 0, 0, -10, -10, -10};

// The gray and colour curves share one shape: scale, shift, offsets.
inline ToneCurve ToneCurveOf(double scale, double shift, const double* offsets, int brightness, int index)
{
    const double k = kContrastFactor[index - 1];
    const double o = offsets[index - 1];
    const double b = brightness < 128 ? double(brightness - 128) : double(brightness - 128) / 127 * 128;
    const double knee = 28.999999999999996; // 1.16 x 25
    const double slope = 1.3861415323684376;
    ToneCurve t{};
    for (int x = 0; x < 256; ++x) {
        double v;
        if (x <= 25)
            v = scale * k * std::pow((o + b + knee) / 255, kInvGamma) - shift + slope * k * (x - 25) + 0.5;
        else
            v = scale * k * std::pow((o + b + 1.16 * x) / 255, kInvGamma) - shift + 0.5;
        t[std::size_t(x)] = CurveValue(v);
    }
    return t;
}

} // namespace refdetail

// Binary tone curve (brightness has no part in it).
inline ToneCurve RefBinaryCurve(int index = kRefDefaultContrastIndex)
{
    const double e = refdetail::kBinaryExponent[index - 1];
    const double ob = refdetail::kBinaryOffset[index - 1];
    ToneCurve t{};
    for (int x = 0; x < 256; ++x)
        t[std::size_t(x)] = refdetail::CurveValue(255 * std::pow(1.16 * x / 255, 1 / e) + ob + 0.5);
    return t;
}

inline ToneCurve RefGrayCurve(int brightness = kRefNeutralBrightness, int index = kRefDefaultContrastIndex)
{
    return refdetail::ToneCurveOf(388, 110, refdetail::kGrayOffset, brightness, index);
}

inline ToneCurve RefColourCurve(int brightness = kRefNeutralBrightness, int index = kRefDefaultContrastIndex)
{
    return refdetail::ToneCurveOf(379, 107, refdetail::kColourOffset, brightness, index);
}

// Every sample through the curve.
inline void RefApplyCurve(std::vector<uint8_t>& pixels, const ToneCurve& t)
{
    for (uint8_t& p : pixels)
        p = t[p];
}

// The six levels of the edge emphasis: the amount added for a difference d
// is d x mul1 / div1 when |d| > th1, else d x mul2 / div2 when |d| > th2,
// else 0, truncated toward zero and limited to -255..255.
struct RefEdgeLevels {
    int th1, mul1, div1, th2, mul2, div2;
};
constexpr RefEdgeLevels kRefGrayEdge = {224, 1, 8, 192, 1, 32};
constexpr RefEdgeLevels kRefColourEdge = {255, 1, 16, 192, 1, 32};

inline int RefEdgeAmount(int d, const RefEdgeLevels& l)
{
    const int a = d > l.th1 || d < -l.th1 ? d * l.mul1 / l.div1 : d > l.th2 || d < -l.th2 ? d * l.mul2 / l.div2 : 0;
    return a > 255 ? 255 : a < -255 ? -255 : a;
}

// Edge emphasis over the four-neighbour rule, every sample against the
// same sample of its neighbours above, below, left and right that lie in
// the image: out = c + amount(n x c - sum), limited to 0..255.
inline std::vector<uint8_t> RefEdgeEmphasis(const std::vector<uint8_t>& in, int width, int height, int components,
                                            const RefEdgeLevels& l)
{
    std::vector<uint8_t> out(in.size());
    const std::size_t row = std::size_t(width) * components;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k) {
                const std::size_t at = std::size_t(y) * row + std::size_t(x) * components + k;
                const int c = in[at];
                int n = 0, sum = 0;
                if (y > 0)
                    ++n, sum += in[at - row];
                if (y + 1 < height)
                    ++n, sum += in[at + row];
                if (x > 0)
                    ++n, sum += in[at - components];
                if (x + 1 < width)
                    ++n, sum += in[at + components];
                const int v = c + RefEdgeAmount(n * c - sum, l);
                out[at] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return out;
}

// One-sample pixels to binary rows: a sample below the slice is black.
inline std::vector<uint8_t> RefBinarise(const std::vector<uint8_t>& in, int width, int height, int slice)
{
    const std::size_t row = (std::size_t(width) + 7) / 8;
    std::vector<uint8_t> out(row * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (in[std::size_t(y) * width + x] < slice)
                out[std::size_t(y) * row + std::size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
    return out;
}

struct RefPage {
    int width = 0;
    int height = 0;
    int components = 0; // 1 or 3; binary pages 1 with bits set
    bool binary = false;
    std::vector<uint8_t> pixels;
};

// Without `curve` the side goes without the binary tone curve (a window
// that gave no brightness or no contrast).
inline RefPage RefBlackWhite(const BareImage& side, int slice = kRefBinarySlice, bool curve = true)
{
    std::vector<uint8_t> px = side.pixels;
    if (curve)
        RefApplyCurve(px, RefBinaryCurve());
    px = RefEdgeEmphasis(px, side.width, side.height, 1, kRefGrayEdge);
    return {side.width, side.height, 1, true, RefBinarise(px, side.width, side.height, slice)};
}

inline RefPage RefGray(const BareImage& side)
{
    return {side.width, side.height, 1, false, RefEdgeEmphasis(side.pixels, side.width, side.height, 1, kRefGrayEdge)};
}

inline RefPage RefColour(const BareImage& side)
{
    return {side.width, side.height, 3, false,
            RefEdgeEmphasis(side.pixels, side.width, side.height, 3, kRefColourEdge)};
}

// The road of a side as the scanner delivered it: its stream decoded.
// `slice` is the black-and-white road's: 146 at brightness 128, 242 at 0,
// 47 at 255.
inline RefPage RefOfStream(const std::vector<uint8_t>& stream, bool binary, int slice = kRefBinarySlice,
                           bool curve = true)
{
    BareImage side;
    BareDecode(stream.data(), stream.size(), side);
    if (binary)
        return RefBlackWhite(side, slice, curve);
    return side.components == 3 ? RefColour(side) : RefGray(side);
}

// The road of a prescan replay: the scanner kept no gamma, so the gray and
// colour pages take the tone curve of their mode at the side's brightness
// before the edge emphasis (when the settings ask for it); black and white
// is the same road as in a batch.  Without `curve` (a window that gave no
// brightness or no contrast) no page takes a tone curve, and black and
// white is binarised at the slice of brightness 0.
inline RefPage RefReplayOfStream(const std::vector<uint8_t>& stream, bool binary,
                                 int brightness = kRefNeutralBrightness, bool edge = true, bool curve = true)
{
    BareImage side;
    BareDecode(stream.data(), stream.size(), side);
    if (binary)
        return curve ? RefBlackWhite(side) : RefBlackWhite(side, kRefUnsetBinarySlice, false);
    const bool colour = side.components == 3;
    if (curve)
        RefApplyCurve(side.pixels, colour ? RefColourCurve(brightness) : RefGrayCurve(brightness));
    if (!edge)
        return {side.width, side.height, side.components, false, side.pixels};
    return colour ? RefColour(side) : RefGray(side);
}

} // namespace qortest
