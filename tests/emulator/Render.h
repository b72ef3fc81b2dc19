// Renders what the scanner sees through one window: the sheet's page placed
// at the origin of the scan area (optionally turned by a slant angle about
// its centre), sampled at the window's resolutions, with the background
// outside the sheet.
#pragma once

#include "Raster.h"

namespace scanemu {

struct SheetPlacement {
    double width_in = 0;    // sheet size in inches
    double length_in = 0;
    double slant_deg = 0;   // clockwise turn of the sheet in the scan area
};

struct ScanGeometry {
    int xdpi = 300;
    int ydpi = 300;
    double x_in = 0;        // upper-left corner of the window, inches
    double y_in = 0;
    int width_px = 0;
    int height_px = 0;
    int components = 3;     // 1 gray, 3 colour
};

// `page` must be an RGB raster covering the whole sheet.
Raster RenderSide(const Raster& page, const SheetPlacement& sheet, const ScanGeometry& g,
                  uint8_t background);

} // namespace scanemu
