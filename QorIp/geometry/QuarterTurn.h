// Quarter turns of a page's lines into another buffer, for every caller that
// turns pages (each keeps its own geometry: padding of the new lines, height
// of the new buffer).  Clockwise: new pixel (x, y) = old (y, H-1-x);
// counter-clockwise: new (x, y) = old (W-1-y, x).
#pragma once

namespace Qor {
namespace Ip {

struct TurnGeometry {
    const unsigned char* src;
    long srcSync;
    long width;  // old width W
    long height; // old height H
    unsigned char* dst;
    long dstSync;  // at least the bytes of H pixels
    long dstLines; // new lines written: up to W (1-bit: up to W rounded up to 8)
};

// 1-bit pages, first pixel in the top bit.  Every byte of the first
// dstLines lines' (H + 7) / 8 bytes is written; the bits after the last new
// pixel are 0; new lines past W take the old lines' padding bits.
void TurnBinary(const TurnGeometry& g, bool clockwise);
// Whole pixels of 1, 2, 3 or 6 bytes (other sizes do nothing): the first
// H x bytesPerPixel bytes of new lines 0 .. W-1 are written.
void TurnPixels(const TurnGeometry& g, long bytesPerPixel, bool clockwise);

} // namespace Ip
} // namespace Qor
