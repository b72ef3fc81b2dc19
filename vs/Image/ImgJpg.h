// In-place JPEG compression of an image object.
#pragma once

namespace Qor {
namespace LLiPm {

class CImg;

class CImgJpg {
public:
    // Turns a pixel-order image of 8-bit gray or RGB into a JPEG stream of
    // the given quality (the image keeps its geometry; its order becomes 3 and
    // tImageSize the stream's length).  True when the image is a JPEG stream
    // afterwards or already was; false, the image unchanged, for any other
    // image or a codec failure.
    static bool Compress(CImg& image, int quality);
    // Whether Compress can make a JPEG stream of the image (or it is one
    // already): false for any other depth, sample count or pixel order.
    static bool CanHold(const CImg& image);
};

} // namespace LLiPm
} // namespace Qor
