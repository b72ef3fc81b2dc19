/*
 * Converts whole images between 1-bit, gray and colour, paints the surroundings of a rectangle,
 * and combines buffers bit by bit. The direct conversions share Convert, which checks the input
 * format, creates the result, has a lambda fill it line by line and then attaches it to the
 * caller's image. ToGray, ToBinary and ToColor choose among them by bits per pixel and chain two
 * where no direct one exists. FillColor and the buffer operations work in place.
 */
#include "llipm/Qor/QorImgEdit.h"

#include <algorithm>
#include <cstring>

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kBinaryBits = 1;
constexpr long kGrayBits = 8;
constexpr long kColourBits = 24;
constexpr long kColourSamples = 3;
constexpr unsigned char kWhite = 255;
constexpr unsigned char kBlack = 0;
constexpr unsigned char kGrayBinaryCut = 128;
// Gray of a colour pixel: weights in 128ths.
constexpr unsigned kRedWeight = 38;
// The three weights add up to 128, so the shift by 7 keeps white at 255 and the sum never exceeds
// a byte.
constexpr unsigned kGreenWeight = 76;
constexpr unsigned kBlueWeight = 14;
constexpr unsigned kWeightShift = 7;

const tagIMAGEINFO& Info(const CImg& image) { return *static_cast<const tagIMAGEINFO*>(image); }

// A buffer and a record whose lines lie in it.
bool Readable(const CImg& image) { return !image.isNull() && CImg::checkInfo(static_cast<const tagIMAGEINFO*>(image)); }

// The exact format is compared first; Readable then makes sure there are lines to read, so callers
// may use lpImage once this is true.
bool Has(const CImg& image, long bps, long spp)
{
    const tagIMAGEINFO& info = Info(image);
    return info.lBps == bps && info.lSpp == spp && Readable(image);
}

long BitsPerPixel(const CImg& image)
{
    const tagIMAGEINFO& info = Info(image);
    long bits;
    // A product that overflows becomes -1, which matches no case in the switches below and so ends
    // as false.
    return __builtin_mul_overflow(info.lBps, info.lSpp, &bits) ? -1 : bits;
}

// A new pixel-order image of image's size and resolutions in the given
// format; false when it gets no buffer.
bool MakeResult(const CImg& image, long bps, long spp, bool cleared, CImg& out)
{
    const tagIMAGEINFO& src = Info(image);
    tagIMAGEINFO record = {};
    record.ulSize = sizeof(tagIMAGEINFO);
    record.lWidth = src.lWidth;
    record.lHeight = src.lHeight;
    // The line length is worked out afresh for the new format, so padding in the source lines is
    // not carried over.
    record.lSync = CImg::calcMinSync(src.lWidth, bps, spp, IMG_ORDER_PIXEL);
    record.tImageSize = static_cast<unsigned long>(CImg::calcSize(record.lSync, src.lHeight, spp, IMG_ORDER_PIXEL));
    record.lBps = bps;
    record.lSpp = spp;
    record.ulRGBOrder = IMG_ORDER_PIXEL;
    record.lXResolution = src.lXResolution;
    record.lYResolution = src.lYResolution;
    // Clearing is skipped for conversions that assign every pixel; one that only sets bits must
    // ask for it.
    const bool made = cleared ? out.createImg(&record) : out.createImgUncleared(&record);
    // Creation can succeed without yielding a buffer, so both are tested.
    return made && !out.isNull();
}

// Replaces image (exactly in_bps x in_spp) by a new one in the output
// format, each of its lines written by convert_line(source, y, line).
template <class LineFn>
bool Convert(CImg& image, long in_bps, long in_spp, long out_bps, long out_spp, bool cleared, LineFn convert_line)
{
    if (!Has(image, in_bps, in_spp))
        return false;
    CImg result;
    if (!MakeResult(image, out_bps, out_spp, cleared, result))
        return false;
    // Both references point into the images' own records and serve only until attachImg below
    // changes them.
    const tagIMAGEINFO& src = Info(image);
    const tagIMAGEINFO& dst = Info(result);
    for (long y = 0; y < src.lHeight; ++y)
        convert_line(src, y, dst.lpImage + y * dst.lSync);
    // The image changes only here, after the last line is written, so each earlier failure leaves
    // it intact.
    image.attachImg(result);
    return true;
}

// Writes the pixel pattern from dst onwards over n bytes, cut at the end.
void RepeatPattern(unsigned char* dst, long n, const unsigned char* pattern, long width)
{
    // The pattern starts at its first byte on each call, so dst has to be the start of a pixel for
    // the colours to line up.
    for (long i = 0; i < n; ++i)
        dst[i] = pattern[i % width];
}

} // namespace

const unsigned char CImgEdit::BIT_TABLE[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

bool CImgEdit::BinaryToGray(CImg& image)
{
    return Convert(image, kBinaryBits, 1, kGrayBits, 1, false, [](const tagIMAGEINFO& src, long y, unsigned char* out) {
        const unsigned char* in = src.lpImage + y * src.lSync;
        // Pixel 10 is in byte 10 >> 3 = 1 under mask BIT_TABLE[2] = 0x20, the third bit from the
        // left.
        for (long x = 0; x < src.lWidth; ++x)
            out[x] = (in[x >> 3] & BIT_TABLE[x & 7]) ? kWhite : kBlack;
    });
}

bool CImgEdit::GrayToBinary(CImg& image)
{
    // The new lines are cleared: bits past the width stay 0.
    return Convert(image, kGrayBits, 1, kBinaryBits, 1, true, [](const tagIMAGEINFO& src, long y, unsigned char* out) {
        const unsigned char* in = src.lpImage + y * src.lSync;
        for (long x = 0; x < src.lWidth; ++x) {
            // Only light pixels touch the output; dark ones rely on the cleared line for their 0
            // bits.
            if (in[x] >= kGrayBinaryCut)
                out[x >> 3] |= BIT_TABLE[x & 7];
        }
    });
}

bool CImgEdit::GrayToColor(CImg& image)
{
    return Convert(image, kGrayBits, 1, kGrayBits, kColourSamples, false,
                   [](const tagIMAGEINFO& src, long y, unsigned char* out) {
                       const unsigned char* in = src.lpImage + y * src.lSync;
                       for (long x = 0; x < src.lWidth; ++x, out += kColourSamples)
                           out[0] = out[1] = out[2] = in[x];
                   });
}

bool CImgEdit::ColorToGray(CImg& image)
{
    // Pixel order: a pixel's samples side by side; line order: the same
    // column of three plane lines.
    return Convert(
        image, kGrayBits, kColourSamples, kGrayBits, 1, false, [](const tagIMAGEINFO& src, long y, unsigned char* out) {
            const bool planar = src.ulRGBOrder == IMG_ORDER_LINE;
            const long sample_step = planar ? src.lSync : 1;
            const long pixel_step = planar ? 1 : kColourSamples;
            // In line order lSync is the length of one plane line: with lSync 100 the samples of
            // the first pixel are at 0, 100 and 200, and the next image line starts at 300.
            const long line_step = planar ? kColourSamples * src.lSync : src.lSync;
            const unsigned char* in = src.lpImage + y * line_step;
            for (long x = 0; x < src.lWidth; ++x, in += pixel_step) {
                const unsigned r = in[0];
                const unsigned g = in[sample_step];
                const unsigned b = in[2 * sample_step];
                // Red 200, green 100 and blue 50 give 7600 + 7600 + 700 = 15900, and 15900 >> 7 is
                // 124.
                out[x] =
                    static_cast<unsigned char>((kRedWeight * r + kGreenWeight * g + kBlueWeight * b) >> kWeightShift);
            }
        });
}

bool CImgEdit::ToGray(CImg& image)
{
    switch (BitsPerPixel(image)) {
    case kBinaryBits: return BinaryToGray(image);
    case kGrayBits: return true;
    case kColourBits: return ColorToGray(image);
    default: return false;
    }
}

bool CImgEdit::ToBinary(CImg& image)
{
    switch (BitsPerPixel(image)) {
    case kBinaryBits: return true;
    case kGrayBits: return GrayToBinary(image);
    // Colour goes through gray, so the cut at 128 applies to the weighted sum: the gray 124 of a
    // pixel (200, 100, 50) becomes a clear bit. If the first step fails, the second is not tried.
    case kColourBits: return ColorToGray(image) && GrayToBinary(image);
    default: return false;
    }
}

bool CImgEdit::ToColor(CImg& image)
{
    switch (BitsPerPixel(image)) {
    case kBinaryBits: return BinaryToGray(image) && GrayToColor(image);
    case kGrayBits: return GrayToColor(image);
    // A colour image keeps its sample order here, whereas the other cases produce pixel order.
    case kColourBits: return true;
    default: return false;
    }
}

bool CImgEdit::FillColor(CImg& image, tagRGBQUAD colour, tagRECT& rect)
{
    const tagIMAGEINFO& info = Info(image);
    // This test comes before the clamping, so a refused image leaves the caller's rectangle
    // unchanged.
    if (info.ulRGBOrder != IMG_ORDER_PIXEL || !(Has(image, kGrayBits, 1) || Has(image, kGrayBits, kColourSamples)))
        return false;

    // Each bound first limited to the image, then raised to 0.
    const auto clamp = [](int32_t& v, long upper) {
        v = static_cast<int32_t>(std::max<long>(std::min<long>(v, upper), 0));
    };
    // The caller sees the clamped bounds: on an image 300 wide, left -5 becomes 0 and right 500
    // becomes 300. right and bottom are exclusive, so the full width and height are valid values.
    clamp(rect.top, info.lHeight);
    clamp(rect.bottom, info.lHeight);
    clamp(rect.left, info.lWidth);
    clamp(rect.right, info.lWidth);

    const long pixel_bytes = info.lSpp;
    // A gray image uses only the first pattern byte, which is why that one holds rgbReserved
    // there.
    const unsigned char pattern[kColourSamples] = {pixel_bytes == kColourSamples ? colour.rgbRed : colour.rgbReserved,
                                                   colour.rgbGreen, colour.rgbBlue};
    const long sync = info.lSync;
    unsigned char* const base = info.lpImage;

    // Whole lines above and below the rectangle: the first one painted,
    // the others copied from it.
    const unsigned char* painted = nullptr;
    const auto fill_line = [&](long y) {
        unsigned char* line = base + y * sync;
        if (painted == nullptr) {
            // The fill covers the padding too, and a three-byte pattern may be cut off at the end
            // of the line.
            RepeatPattern(line, sync, pattern, pixel_bytes);
            painted = line;
        } else {
            std::memcpy(line, painted, sync);
        }
    };
    for (long y = 0; y < rect.top; ++y)
        fill_line(y);
    for (long y = rect.bottom; y < info.lHeight; ++y)
        fill_line(y);

    // Lines beside the rectangle: the pixels left and right of it; the
    // first such line is painted, the others copied from it.
    const long left_bytes = rect.left * pixel_bytes;
    // Three-sample pixels, width 100, left 20 and right 80 give 60 bytes on the left, and 60 more
    // from byte 240.
    const long right_start = rect.right * pixel_bytes;
    const long right_bytes = std::max<long>(info.lWidth * pixel_bytes - right_start, 0);
    // These lines need a model of their own: copying a fully painted line would wipe out the
    // inside of the rectangle.
    const unsigned char* beside = nullptr;
    for (long y = rect.top; y < rect.bottom; ++y) {
        unsigned char* line = base + y * sync;
        if (beside == nullptr) {
            RepeatPattern(line, left_bytes, pattern, pixel_bytes);
            RepeatPattern(line + right_start, right_bytes, pattern, pixel_bytes);
            beside = line;
        } else {
            std::memcpy(line, beside, left_bytes);
            // Just the two side strips are copied; the inside of the rectangle and the line
            // padding keep their bytes.
            std::memcpy(line + right_start, beside + right_start, right_bytes);
        }
    }
    return true;
}

// n counts bytes, not pixels. With a set bit as white, a pixel ends white if either buffer has it
// white: 0xA0 with 0x0C gives 0xAC.
void CImgEdit::MemOr(unsigned char* dst, unsigned char* src, long n)
{
    if (dst == nullptr || src == nullptr)
        return;
    for (long i = 0; i < n; ++i)
        dst[i] |= src[i];
}

// The counterpart of MemOr: a pixel stays white only where both buffers have it white, so 0xAC
// with 0x0F gives 0x0C.
void CImgEdit::MemAnd(unsigned char* dst, unsigned char* src, long n)
{
    if (dst == nullptr || src == nullptr)
        return;
    for (long i = 0; i < n; ++i)
        dst[i] &= src[i];
}

} // namespace LLiPm
} // namespace Qor
