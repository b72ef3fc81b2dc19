#include "SheetGeometry.h"

#include <algorithm>
#include <cmath>

namespace scanemu {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;

// The resolution at which a file's page lies on its sheet.
void FilePageDpi(const PageContent& c, int xdpi, int ydpi, double* px, double* py)
{
    *px = c.facts.xdpi > 0 ? c.facts.xdpi : xdpi;
    *py = c.facts.ydpi > 0 ? c.facts.ydpi : ydpi;
}

bool HasFacts(const PageContent& c) { return c.kind == ContentKind::File && c.facts.width > 0 && c.facts.height > 0; }

} // namespace

SheetExtent ExtentOf(const SheetSpec& sheet, int xdpi, int ydpi)
{
    SheetExtent e;
    e.width_in = sheet.width_mm / kMmPerInch;
    e.length_in = sheet.length_mm / kMmPerInch;
    if (sheet.size_given || !HasFacts(sheet.front))
        return e;
    double px, py;
    FilePageDpi(sheet.front, xdpi, ydpi, &px, &py);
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

ScanRect FoundSheet(double width_in, double length_in, double left_in, double slant_deg, double scan_width_in)
{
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
    r.width_in = std::max(0.0, x1 - x0);
    r.length_in = std::max(0.0, y1 - y0);
    return r;
}

} // namespace scanemu
