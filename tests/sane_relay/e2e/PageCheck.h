// Checking a page that scanimage wrote against what the emulator scanned:
// its size against what the parameters announced, and its pixels against
// the emulator's reference raster of that side, which is rebuilt here from
// the same scenario options (pages are drawn the same way from them).
#pragma once

#include "Raster.h"
#include "Scenario.h"
#include "support/ReferenceRoads.h"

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

// Pages are also compared with the reference road of the JPEG stream the
// scanner sent (the emulator writes them out): black and white and gray
// exactly.  Colour pages go through the colour-gap correction, which the
// road leaves out; measured on the colour batches of the scanimage and
// backend end-to-end tests (100 dpi simplex and 150 dpi duplex, the
// emulator's colour originals): mean difference 2.4e-5 to 3.3e-5 levels per
// sample, 4.1e-6 to 7.3e-6 of the samples differing.  The limits keep a
// wide margin above that and stay far below the 3 levels the comparison
// with the emulator's originals allows.
constexpr double kMaxColourRoadDiff = 0.01;
constexpr double kMaxColourRoadShare = 0.001;

// The reference road of the n-th side (1-based) whose JPEG stream the
// emulator wrote into `sides_dir` (side-NNN.jpg), as a black-and-white
// page or as the gray or colour page of the stream's samples.
bool RoadOfSide(const std::string& sides_dir, int n, bool binary, qortest::RefPage* out, std::string* err);

// Samples of a page (black-and-white pages as 0 for black and 255 for
// white) that differ from the reference road; -1 when the sizes differ.
long RoadMismatch(const scanemu::Raster& page, const qortest::RefPage& road);

// Mean absolute difference per sample between a gray or colour page and
// the road; -1 when the sizes differ.
double RoadMeanDiff(const scanemu::Raster& page, const qortest::RefPage& road);

} // namespace e2e
