// CImgEdit: whole-image edits: conversions between 1-bit, 8-bit gray and
// 24-bit colour, byte-wise OR and AND of buffers, and FillColor, which
// paints everything outside a rectangle with one colour.
//
// Polarity: in these edits a set bit of a 1-bit image is white (255 in
// gray) and a clear bit black (0), the first pixel in the most significant
// bit.  This is the opposite of the pipeline's black-and-white pages, where
// a set bit is black; callers that mix the two must invert.
//
// Every operation checks its image (a buffer, and a record that passes
// CImg::checkInfo) before reading it and answers false, the image and the
// rectangle unchanged, for anything it cannot handle.  A conversion that
// cannot get its new buffer answers false and leaves the image as it was.
#pragma once

#include <cstdint>

#include "QorIp/QorIp.h"
#include "vs/Image/Img.h"

namespace Qor {

// A palette entry: blue, green, red and a fourth byte, which FillColor
// paints into gray images.
struct tagRGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
static_assert(sizeof(tagRGBQUAD) == 4, "a palette entry is four bytes");

namespace LLiPm {

class CImgEdit {
public:
    // The mask of pixel i within its byte of a 1-bit line.
    static const unsigned char BIT_TABLE[8];

    // Direct conversions; each needs exactly its input format (1-bit,
    // 8-bit gray, 8-bit gray, 8-bit three-sample colour in pixel or line
    // order) and makes a pixel-order image of minimal line length at
    // position 0 with the same size and resolutions.
    static bool BinaryToGray(CImg& image);
    static bool GrayToBinary(CImg& image); // set bit: value 128 or more
    static bool GrayToColor(CImg& image);
    static bool ColorToGray(CImg& image); // (38 R + 76 G + 14 B) >> 7

    // Pick the conversion from bits per pixel (lBps x lSpp: 1, 8 or 24);
    // an image already in the target format is left alone.
    static bool ToGray(CImg& image);
    static bool ToBinary(CImg& image);
    static bool ToColor(CImg& image);

    // Paints every pixel outside rect with colour (red, green, blue for
    // three samples, the fourth byte for gray); lines above and below the
    // rectangle over their whole lSync bytes.  rect is clamped in place to
    // the image first.  Only 8-bit gray or 24-bit colour in pixel order.
    static bool FillColor(CImg& image, tagRGBQUAD colour, tagRECT& rect);

    // dst[i] |= src[i] and dst[i] &= src[i] for i below n (nothing for
    // n <= 0 or a null pointer).
    static void MemOr(unsigned char* dst, unsigned char* src, long n);
    static void MemAnd(unsigned char* dst, unsigned char* src, long n);
};

} // namespace LLiPm
} // namespace Qor
