// Patch codes printed on a sheet, drawn from the industry convention: four
// parallel black bars, narrow 0.08 in and wide 0.20 in, three narrow spaces,
// bars 2.5 in long, in a white quiet zone.  Read upright (bars vertical,
// left to right) the codes are Patch 1 1100, Patch 2 1001, Patch 3 1010,
// Patch 4 0110, Patch 6 0011, Patch T 0101 (1 wide).
#pragma once

#include "Raster.h"

#include <string>

namespace scanemu {

struct PatchCodeSpec {
    char code = 0;  // '1', '2', '3', '4', '6' or 'T'; 0 none
    int orient = 0; // the code turned clockwise from upright: 0, 90, 180, 270
    bool front = true;
    bool back = false;
};

// The bars of a code in reading order ("1100"), or "" for no code.
std::string PatchBars(char code);

// Draws the code on a page raster that covers a sheet of the given size,
// at the raster's own resolution: the bars' middle 1.75 in below the leading
// edge (the top) and centred across the sheet, in a white quiet zone of
// 0.8 in.
void DrawPatchCode(Raster& page, double width_in, double length_in, const PatchCodeSpec& patch);

} // namespace scanemu
