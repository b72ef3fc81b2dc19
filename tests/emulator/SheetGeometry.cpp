/*
 * Works out the physical size of a sheet, whether the feeder takes it, and the rectangle it covers
 * in the scan area. Size and refusal both start from the front image's pixel counts, divided by
 * the resolution that FilePageDpi picks for each axis, so the two agree on how large a sheet is.
 * FoundSheet is plain geometry on sizes the caller passes in. Nothing here keeps state.
 */
#include "SheetGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scanemu {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
// An image short of the smallest sheet by less than this many pixels is
// taken: the rounding error of a resolution in dots per centimetre.
constexpr double kPixelSlack = 1e-6;

// The resolution at which a file's page lies on its sheet.
void FilePageDpi(const PageContent& c, int xdpi, int ydpi, double* px, double* py)
{
    *px = c.facts.xdpi > 0 ? c.facts.xdpi : xdpi;
    *py = c.facts.ydpi > 0 ? c.facts.ydpi : ydpi;
}

bool HasFacts(const PageContent& c) { return c.kind == ContentKind::File && c.facts.width > 0 && c.facts.height > 0; }

} // namespace

// The front image alone sets the size: 1700 pixels at 200 dpi make a sheet 8.5 in wide. The back
// contributes only its own page resolution, so its pixels may cover less or more than the sheet.
SheetExtent ExtentOf(const SheetSpec& sheet, int xdpi, int ydpi)
{
    SheetExtent e;
    e.width_in = sheet.width_mm / kMmPerInch;
    e.length_in = sheet.length_mm / kMmPerInch;
    if (sheet.size_given || !HasFacts(sheet.front))
        return e;
    double px, py;
    FilePageDpi(sheet.front, xdpi, ydpi, &px, &py);
    // With no resolution from the file or the scan there is nothing to divide by, so the
    // scenario's size stands.
    if (px <= 0 || py <= 0)
        return e;
    e.width_in = sheet.front.facts.width / px;
    e.length_in = sheet.front.facts.height / py;
    e.page_xdpi[0] = px;
    e.page_ydpi[0] = py;
    if (HasFacts(sheet.back))
        FilePageDpi(sheet.back, xdpi, ydpi, &e.page_xdpi[1], &e.page_ydpi[1]);
    return e;
}

std::string SheetTooSmall(const SheetSpec& sheet, int xdpi, int ydpi)
{
    if (sheet.size_given || !HasFacts(sheet.front))
        return "";
    double px, py;
    FilePageDpi(sheet.front, xdpi, ydpi, &px, &py);
    if (px <= 0 || py <= 0)
        return "";
    const ImageFacts& f = sheet.front.facts;
    const double min_in = Scenario::kMinSheetIn;
    // Whole pixels against the smallest sheet at this resolution, so that
    // an image of exactly that size is taken.
    if (f.width >= min_in * px - kPixelSlack && f.height >= min_in * py - kPixelSlack)
        return "";
    const double w_in = f.width / px, l_in = f.height / py;
    char dpi[64], text[320];
    if (px == py)
        std::snprintf(dpi, sizeof dpi, "%g dpi", px);
    else
        std::snprintf(dpi, sizeof dpi, "%g x %g dpi", px, py);
    std::snprintf(text, sizeof text,
                  ": %d x %d pixels at %s, a sheet of %.2f x %.2f in (%.1f x %.1f mm), smaller than the smallest "
                  "the scanner takes, %g x %g in (%.1f x %.1f mm)",
                  f.width, f.height, dpi, w_in, l_in, w_in * kMmPerInch, l_in * kMmPerInch, min_in, min_in,
                  min_in * kMmPerInch, min_in * kMmPerInch);
    return sheet.front.path + text;
}

std::string ScenarioSheetTooSmall(const Scenario& sc)
{
    for (const SheetSpec& sheet : sc.sheets) {
        const ImageFacts& f = sheet.front.facts;
        // Both axes must be recorded, since SheetTooSmall fills a missing one from the resolution
        // passed in, which here may be 0.
        const bool own_dpi = f.xdpi > 0 && f.ydpi > 0;
        if (!own_dpi && sc.resolution <= 0)
            continue;
        std::string why = SheetTooSmall(sheet, sc.resolution, sc.resolution);
        if (!why.empty())
            return why;
    }
    return "";
}

ScanRect FoundSheet(double width_in, double length_in, double left_in, double slant_deg, double scan_width_in)
{
    // The bounding box is the same for either direction of slant, so the sign is dropped; the
    // formula holds up to 90 degrees. An 8 x 10 in sheet at left edge 1, turned by 90, has its
    // centre at (5, 5) and covers x 0 to 10 and y 1 to 9.
    const double a = std::fabs(slant_deg) * kPi / 180.0;
    const double half_w = (width_in * std::cos(a) + length_in * std::sin(a)) / 2;
    const double half_l = (width_in * std::sin(a) + length_in * std::cos(a)) / 2;
    const double cx = left_in + width_in / 2, cy = length_in / 2;
    double x0 = std::max(0.0, cx - half_w), x1 = cx + half_w;
    if (scan_width_in > 0)
        x1 = std::min(x1, scan_width_in);
    const double y0 = std::max(0.0, cy - half_l), y1 = cy + half_l;
    ScanRect r;
    r.x_in = x0;
    r.y_in = y0;
    // A sheet wholly outside the scan width gets a zero width, not a negative one.
    r.width_in = std::max(0.0, x1 - x0);
    r.length_in = std::max(0.0, y1 - y0);
    return r;
}

} // namespace scanemu
