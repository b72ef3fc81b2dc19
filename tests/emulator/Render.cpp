/*
 * Walks the output pixels and looks up the page pixel under the centre of each, so turning or
 * scaling leaves no holes. RenderSide fills the raster with background, then paints only positions
 * on the sheet. An upright sheet needs one index table per axis from AxisMap; a slanted one is
 * computed pixel by pixel. Both ways share PageIndex, so scaling and paper margins agree.
 */
#include "Render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace scanemu {

namespace {

// `s` must hold three samples even when `d` takes one.
inline void Put(uint8_t* d, const uint8_t* s, int comps)
{
    if (comps == 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    } else {
        d[0] = Luma(s[0], s[1], s[2]);
    }
}

constexpr uint8_t kPaperWhite[3] = {255, 255, 255};
constexpr int kOutside = -1; // off the sheet: the background
constexpr int kPaper = -2;   // on the sheet past a page drawn at its resolution

// Page column (or row) at a position on the sheet (inches), or kPaper.
inline int PageIndex(double pos, double sheet_in, int src_n, double page_dpi)
{
    if (page_dpi > 0) {
        // At 200 dpi, 5.1 inches gives 1020, which is kPaper on a page 1000 pixels wide.
        const double i = pos * page_dpi;
        return i < src_n ? int(i) : kPaper;
    }
    // A 1000-pixel page over 8 inches gives 500 at 4 inches; the min keeps rounding from reaching
    // src_n.
    return std::min(src_n - 1, int(pos / sheet_in * src_n));
}

// Page column (or row) of each output column (row); kOutside off the sheet.
std::vector<int> AxisMap(int n, double start_in, int dpi, double sheet_in, int src_n, double page_dpi)
{
    std::vector<int> map(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        // The half samples at the pixel's centre.
        const double pos = start_in + (i + 0.5) / dpi;
        map[i] = (pos < 0 || pos >= sheet_in) ? kOutside : PageIndex(pos, sheet_in, src_n, page_dpi);
    }
    return map;
}

} // namespace

Raster RenderSide(const Raster& page, const SheetPlacement& sheet, const ScanGeometry& g, uint8_t background)
{
    Raster out(g.width_px, g.height_px, g.components, background);
    // Also keeps PageIndex from dividing by a zero sheet size.
    if (out.Empty() || page.Empty() || sheet.width_in <= 0 || sheet.length_in <= 0)
        return out;
    const int c = g.components;
    if (sheet.slant_deg == 0) {
        const std::vector<int> xs =
            AxisMap(g.width_px, g.x_in - sheet.left_in, g.xdpi, sheet.width_in, page.width, sheet.page_xdpi);
        const std::vector<int> ys = AxisMap(g.height_px, g.y_in, g.ydpi, sheet.length_in, page.height, sheet.page_ydpi);
        for (int y = 0; y < g.height_px; ++y) {
            if (ys[y] == kOutside)
                continue;
            // Null marks a row past the page's end: white across the sheet.
            const uint8_t* src = ys[y] == kPaper ? nullptr : page.Row(ys[y]);
            uint8_t* d = out.Row(y);
            for (int x = 0; x < g.width_px; ++x, d += c)
                if (xs[x] != kOutside)
                    Put(d, src && xs[x] != kPaper ? src + std::size_t(xs[x]) * 3 : kPaperWhite, c);
        }
        return out;
    }
    // Turned sheet: map each scan position back into the sheet.
    const double a = sheet.slant_deg * 3.14159265358979323846 / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double cx = sheet.width_in / 2, cy = sheet.length_in / 2;
    for (int y = 0; y < g.height_px; ++y) {
        const double py = g.y_in + (y + 0.5) / g.ydpi - cy;
        uint8_t* d = out.Row(y);
        for (int x = 0; x < g.width_px; ++x, d += c) {
            const double px = g.x_in - sheet.left_in + (x + 0.5) / g.xdpi - cx;
            // The inverse turn: at 90 degrees, a point one inch right of the centre reads one inch
            // above the sheet's centre.
            const double u = ca * px + sa * py + cx;
            const double v = -sa * px + ca * py + cy;
            if (u < 0 || v < 0 || u >= sheet.width_in || v >= sheet.length_in)
                continue;
            const int sx = PageIndex(u, sheet.width_in, page.width, sheet.page_xdpi);
            const int sy = PageIndex(v, sheet.length_in, page.height, sheet.page_ydpi);
            // kPaper is negative, so it is tested before either value serves as an index.
            Put(d, sx == kPaper || sy == kPaper ? kPaperWhite : page.Row(sy) + std::size_t(sx) * 3, c);
        }
    }
    return out;
}

} // namespace scanemu
