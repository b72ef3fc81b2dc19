// Synthetic scanned pages for the page detectors' tests: a sheet of paper of
// a given size in millimetres, turned about its centre, on a plain platen or
// a black background, with text-like strokes, a shadow band outside its
// leading (top) or trailing (bottom) edge and seeded noise; duplex backs and
// carrier sleeves.  Every page carries its known answers as doubles.
//
// Geometry is worked in millimetres and turned into pixels at the end: the
// point (x mm, y mm) is pixel coordinate (x * xdpi / 25.4, y * ydpi / 25.4),
// pixel (i, j) covering [i, i + 1) x [j, j + 1).  A sheet turned by angle a
// (degrees) maps its own (u, v), u across and v down from its centre, to
// (cx + u cos a - v sin a, cy + u sin a + v cos a): a positive angle turns it
// clockwise on the page (lines grow downwards).  Sheet edges are sampled
// 4 x 4 per pixel; strokes and the inside are sampled once.
#pragma once

#include <cstdint>
#include <vector>

namespace qortest {

enum class PageFormat {
    Gray,
    ColorPixel,
    ColorLine
};
enum class ShadowSide {
    None,
    Leading,
    Trailing
};

struct Sheet {
    double widthMm = 210;
    double heightMm = 297;
    double angleDeg = 0;
    // Centre on the page; negative: the page's centre.
    double cxMm = -1;
    double cyMm = -1;
};

struct PageSpec {
    PageFormat format = PageFormat::Gray;
    long xdpi = 300;
    long ydpi = 300;
    Sheet paper;
    // Page size; 0: the paper's bounding box and marginMm on each side.
    double pageWidthMm = 0;
    double pageHeightMm = 0;
    double marginMm = 15;
    bool blackBackground = false;
    int platen = 200;
    int black = 20;
    int paperLevel = 240;
    bool text = true;
    int textLevel = 40;
    ShadowSide shadow = ShadowSide::Leading;
    double shadowMm = 0.6;
    int shadowLevel = 60;
    // Uniform noise in [-noise, noise] added to every sample.
    int noise = 0;
    uint32_t seed = 1;
    // A carrier sleeve: transparent, edge-shadowed like paper, a black belt
    // along its leading edge; the paper lies inside it at its own angle.
    bool carrier = false;
    Sheet sleeve{230, 320, 0, -1, -1};
    double beltMm = 10;
    int beltLevel = 30;
};

// Known answers of one sheet, in pixel coordinates.
struct SheetAnswer {
    // Left-top, right-top, right-bottom, left-bottom of the sheet's own sides.
    double corner[4][2];
    double angleDeg;
    double left, top, right, bottom; // bounding box
    double widthPx, heightPx;        // the sheet's sides: width in x pixels, height in y pixels
};

struct SyntheticPage {
    std::vector<unsigned char> bytes;
    long width = 0;
    long height = 0;
    long sync = 0;
    long bpp = 8;
    unsigned long order = 0; // 1: line order
    long xdpi = 0;
    long ydpi = 0;
    SheetAnswer paper{};
    SheetAnswer sleeve{}; // carrier pages only

    // Sample k (0 for gray) of pixel (x, y).
    int at(long x, long y, int k = 0) const;
};

SyntheticPage DrawPage(const PageSpec& spec);

struct DuplexPages {
    SyntheticPage front;
    SyntheticPage back;
};
// The back is the sheet mirrored left to right, offsetLines lines further
// down, with its shadow on the other edge.
DuplexPages DrawDuplex(const PageSpec& spec, long offsetLines);

} // namespace qortest
