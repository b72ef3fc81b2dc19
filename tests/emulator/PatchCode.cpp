/*
 * Paints a patch code onto an existing page raster. PatchBars gives the bar pattern; DrawPatchCode
 * turns it into pixel widths, centres their sum on the sheet, clears the white zone and then fills
 * the bars. The white has to come first, since it covers the bars' area too.
 */
#include "PatchCode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace scanemu {

namespace {

constexpr double kNarrowIn = 0.08;
constexpr double kWideIn = 0.20;
constexpr double kBarLengthIn = 2.5;
constexpr double kQuietIn = 0.8;
constexpr double kMiddleFromTopIn = 1.75;

void Fill(Raster& r, long x0, long y0, long x1, long y1, uint8_t v)
{
    // Clipping lets the quiet zone or the bars run past the edge of a small sheet; the part
    // outside is dropped.
    x0 = std::max(x0, 0L);
    y0 = std::max(y0, 0L);
    x1 = std::min(x1, long(r.width));
    y1 = std::min(y1, long(r.height));
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
            for (int c = 0; c < r.components; ++c)
                r.Row(int(y))[std::size_t(x) * std::size_t(r.components) + std::size_t(c)] = v;
}

} // namespace

std::string PatchBars(char code)
{
    switch (code) {
    case '1': return "1100";
    case '2': return "1001";
    case '3': return "1010";
    case '4': return "0110";
    case '6': return "0011";
    case 'T': return "0101";
    default: return "";
    }
}

void DrawPatchCode(Raster& page, double width_in, double length_in, const PatchCodeSpec& patch)
{
    std::string bars = PatchBars(patch.code);
    if (bars.empty() || page.Empty() || width_in <= 0 || length_in <= 0)
        return;
    // Each axis has its own resolution, so the code keeps its physical size on a raster whose
    // pixels are not square.
    const double xdpi = page.width / width_in, ydpi = page.height / length_in;
    // Upright or turned by 180 the bars stand vertical and are read along x;
    // turned by 90 or 270 they lie horizontal and are read along y.  Turned
    // by 180 or 270 the reading runs against the axis.
    const bool across_y = patch.orient == 90 || patch.orient == 270;
    // Patch 1, 1100, is laid out as 0011 from left to right when turned by 180.
    if (patch.orient == 180 || patch.orient == 270)
        std::reverse(bars.begin(), bars.end());
    const double along_dpi = across_y ? ydpi : xdpi;
    std::vector<long> widths; // pixels: bar, space, bar, ...
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (i > 0)
            widths.push_back(std::lround(kNarrowIn * along_dpi));
        widths.push_back(std::lround((bars[i] == '1' ? kWideIn : kNarrowIn) * along_dpi));
    }
    // The box is sized from the rounded widths, so it is centred on what is really drawn. At 150
    // dpi, two wide bars of 30, two narrow of 12 and three spaces of 12 make 120 pixels, or 0.8
    // in.
    long total = 0;
    for (long w : widths)
        total += w;

    const double mid_x = width_in / 2, mid_y = kMiddleFromTopIn;
    // The code's box in pixels (reading along x: total wide, bars long).
    const double box_w_in = across_y ? kBarLengthIn : double(total) / xdpi;
    const double box_h_in = across_y ? double(total) / ydpi : kBarLengthIn;
    const long left = std::lround((mid_x - box_w_in / 2) * xdpi);
    const long top = std::lround((mid_y - box_h_in / 2) * ydpi);
    Fill(page, std::lround((mid_x - box_w_in / 2 - kQuietIn) * xdpi),
         std::lround((mid_y - box_h_in / 2 - kQuietIn) * ydpi), std::lround((mid_x + box_w_in / 2 + kQuietIn) * xdpi),
         std::lround((mid_y + box_h_in / 2 + kQuietIn) * ydpi), 255);
    const long bar_len = std::lround(kBarLengthIn * (across_y ? xdpi : ydpi));
    long at = 0;
    // Even entries are bars and odd ones spaces. The position advances in the loop header, so the
    // continue for a space still moves past its width.
    for (std::size_t i = 0; i < widths.size(); at += widths[i], ++i) {
        if (i % 2 != 0)
            continue;
        if (across_y)
            Fill(page, left, top + at, left + bar_len, top + at + widths[i], 0);
        else
            Fill(page, left + at, top, left + at + widths[i], top + bar_len, 0);
    }
}

} // namespace scanemu
