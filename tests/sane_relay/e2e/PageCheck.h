// Checking a page that scanimage wrote against what the emulator scanned:
// its size against what the parameters announced, and its pixels against
// the emulator's reference raster of that side, which is rebuilt here from
// the same scenario options (pages are drawn the same way from them).
#pragma once

#include "Raster.h"
#include "Scenario.h"

#include <string>
#include <vector>

namespace e2e {

// The sizes scanimage announced (its -v lines "scanning image of size WxH
// pixels at B bits/pixel"), in order.
struct Announced {
    int width, height, bits;
};
std::vector<Announced> AnnouncedSizes(const std::string& scanimage_err);

// The scenario of the emulator options (keys the emulator would reject
// are reported in `err`).
bool ScenarioOf(const std::vector<std::string>& options, scanemu::Scenario* out, std::string* err);

// What the scanner saw of one side (sheet 1-based, side 0 front, 1 back)
// through the window of a feeder scan with `dpi` in both directions, at the
// page's pixel size, with 1 or 3 components.  The feeder centres the sheet
// in its maximum width, and the driver centres the window there in whole
// pixels: (maximum - width) / 2, truncated, with the maximum width taken at
// 600 dpi (inquiry width x 600 / basic resolution) and then at `dpi`, both
// truncated.  So the window's left edge may lie up to a pixel left of the
// sheet's, and the reference shows the sheet where the scanner saw it.
bool Reference(const scanemu::Scenario& sc, int sheet, int side, int dpi, int width, int height, int components,
               scanemu::Raster* out, std::string* err);

// Share of pixels of a black-and-white page that disagree with the
// reference thresholded at the middle, among those whose reference level
// is at least `margin` away from it (flips near the threshold are allowed).
double BinaryMismatch(const scanemu::Raster& page, const scanemu::Raster& reference, int margin);

} // namespace e2e
