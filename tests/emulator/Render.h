// Renders what the scanner sees through one window: the sheet's page placed
// in the scan area with its leading edge at the top and its left edge where
// the placement says (optionally turned by a slant angle about its centre),
// sampled at the window's resolutions, with the background outside the
// sheet.
#pragma once

#include "Raster.h"

namespace scanemu {

struct SheetPlacement {
    double width_in = 0; // sheet size in inches
    double length_in = 0;
    double slant_deg = 0; // clockwise turn of the sheet in the scan area
    double left_in = 0;   // left edge of the sheet from the scan area's origin
    // When set, the page's pixels lie at this resolution from the sheet's
    // top-left corner (paper white past the page's edges) instead of being
    // stretched over the sheet.
    double page_xdpi = 0;
    double page_ydpi = 0;
};

// Left edge of a sheet that the feeder centres in the scan width (both in
// inches); sheets on the flatbed glass lie at the origin instead.
inline double CentredLeft(double scan_width_in, double sheet_width_in) { return (scan_width_in - sheet_width_in) / 2; }

struct ScanGeometry {
    int xdpi = 300;
    int ydpi = 300;
    double x_in = 0; // upper-left corner of the window, inches
    double y_in = 0;
    int width_px = 0;
    int height_px = 0;
    int components = 3; // 1 gray, 3 colour
};

// `page` must be an RGB raster covering the whole sheet.
Raster RenderSide(const Raster& page, const SheetPlacement& sheet, const ScanGeometry& g, uint8_t background);

} // namespace scanemu
