// Where a sheet lies and how large it is, as the scanner finds it.
//
// A sheet whose front is an image file and whose size was not given has
// the image's own size: its pixels at the resolution the file records, or
// else at the scan's resolution (so a scan at that resolution gives the
// file's pixels one to one).  Any other sheet has the size of its scenario.
//
// The scanner's own work on the sheet, when the scan settings ask for it:
// deskew straightens a sheet fed at a slant (the emulator knows the angle it
// turned the sheet by, so the straightened sheet is the sheet drawn
// straight), and automatic size gives the image of the rectangle the sheet
// covers in the scan area (the straightened sheet's own width and length,
// or the rectangle around the slanted sheet) instead of the window.
#pragma once

#include "Scenario.h"

#include <string>

namespace scanemu {

struct SheetExtent {
    double width_in = 0;
    double length_in = 0;
    // Per side (0 front, 1 back): the resolution at which an image file's
    // pixels lie on the sheet, from its top-left corner; 0 when the page is
    // stretched over the sheet instead.
    double page_xdpi[2] = {0, 0};
    double page_ydpi[2] = {0, 0};
};

// The sheet's size for a scan at these resolutions.
SheetExtent ExtentOf(const SheetSpec& sheet, int xdpi, int ydpi);

// Why the feeder does not take the sheet in a scan at these resolutions: a
// sheet of an image's size smaller than Scenario::kMinSheetIn either way.
// The reason names the file, its size in pixels and inches and the
// smallest sheet; empty when the sheet is taken.  A sheet whose size was
// given is the size given.
std::string SheetTooSmall(const SheetSpec& sheet, int xdpi, int ydpi);

// The first such reason among the scenario's sheets whose size is known
// before a scan: those of an image recording its resolution, and with
// Scenario::resolution set every sheet of an image's size.
std::string ScenarioSheetTooSmall(const Scenario& sc);

// A rectangle in the scan area, in inches from its origin.
struct ScanRect {
    double x_in = 0;
    double y_in = 0;
    double width_in = 0;
    double length_in = 0;
};

// The rectangle a sheet of this size covers with its left edge at `left_in`
// (before turning), turned by `slant_deg` about its centre, cut to the scan
// area's width (`scan_width_in`; 0: no limit) and to its leading edge.
ScanRect FoundSheet(double width_in, double length_in, double left_in, double slant_deg, double scan_width_in);

} // namespace scanemu
