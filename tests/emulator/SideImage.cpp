#include "SideImage.h"

#include "Jpeg.h"
#include "Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scanemu {

namespace {

// Cached entries beyond these counts are dropped (deliveries keep their own).
constexpr std::size_t kMaxSides = 16;
constexpr std::size_t kMaxPages = 8;

// A found sheet's size counts whole window units and whole pixels, rounded
// down; a sheet that is a whole number of them (an image file's sheet at
// its own resolution) must not lose one to the rounding error of the
// inches it is measured in.
constexpr double kRoundingSlack = 1e-6;
constexpr double kLargestCount = double(int64_t(1) << 40);

int64_t WholeCount(double v) { return int64_t(std::floor(std::min(std::max(v, 0.0), kLargestCount) + kRoundingSlack)); }

} // namespace

SideLayout SideLayout::Make(const WindowView& w, int mud, const ScanWork& work, const SheetSpec& sheet,
                            int width_offset)
{
    SideLayout l;
    l.window = w;
    l.mud = mud > 0 ? mud : 1200;
    l.autosize = work.autosize;
    l.deskew = work.deskew && work.sheet;
    l.extent = ExtentOf(sheet, w.xdpi, w.ydpi);
    l.left_in = work.scan_width_in > 0 ? CentredLeft(work.scan_width_in, l.extent.width_in) : 0;
    l.slant_deg = work.sheet && !l.deskew ? sheet.slant_deg : 0;
    const ScanRect found =
        FoundSheet(l.extent.width_in, l.extent.length_in, l.left_in, l.slant_deg, work.scan_width_in);
    l.paper_length = long(WholeCount(found.length_in * l.mud));
    l.area_x = w.xoffset;
    l.area_y = w.yoffset;
    l.area_width = w.width;
    l.area_length = w.length;
    // Pixel sizes truncate; sizes no raster can have are marked -1.
    int64_t wpx = int64_t(l.area_width) * w.xdpi / l.mud;
    int64_t hpx = int64_t(l.area_length) * w.ydpi / l.mud;
    if (l.autosize) {
        // The rectangle the sheet covers, its pixels counted from its own
        // size; a reference scan keeps the window's width.
        l.area_y = 0;
        l.area_length = l.paper_length;
        hpx = WholeCount(found.length_in * w.ydpi);
        if (work.sheet) {
            l.area_x = long(WholeCount(found.x_in * l.mud));
            l.area_y = long(WholeCount(found.y_in * l.mud));
            l.area_width = long(WholeCount(found.width_in * l.mud));
            wpx = WholeCount(found.width_in * w.xdpi);
        }
    }
    if (wpx > 1)
        wpx += width_offset;
    const int64_t kLimit = int64_t(1) << 30;
    l.width_px = wpx < kLimit && hpx < kLimit ? int(wpx) : -1;
    l.height_px = wpx < kLimit && hpx < kLimit ? int(hpx) : -1;
    l.components = w.Samples();
    l.jpeg = w.Jpeg8();
    l.quality = (w.quality >= 1 && w.quality <= 100) ? w.quality : 75;
    return l;
}

const SheetSpec& SideCache::Spec(int sheet) const
{
    if (sheet >= 1 && std::size_t(sheet) <= sc_.sheets.size())
        return sc_.sheets[std::size_t(sheet - 1)];
    return special_;
}

std::shared_ptr<const Raster> SideCache::Page(int sheet, int side, const SheetExtent& extent, std::string* err)
{
    // Synthetic pages are drawn for the sheet's size, which for a sheet of
    // an image's size depends on the scan's resolution.
    const auto key = std::make_tuple(sheet, side, long(extent.width_in * 1000), long(extent.length_in * 1000));
    const auto it = pages_.find(key);
    if (it != pages_.end())
        return it->second;
    const SheetSpec& spec = Spec(sheet);
    const double width_mm = extent.width_in * 25.4, length_mm = extent.length_in * 25.4;
    auto page = std::make_shared<Raster>();
    if (sheet < 0) {
        *page = Raster(1, 1, 3, sheet == -1 ? 255 : 0);
    } else {
        PageContent content = sheet == 0 ? sc_.platen : (side ? spec.back : spec.front);
        if (!MakePage(content, width_mm, length_mm, sheet, side != 0, spec.gray, page.get(), err))
            MakePage(PageContent{ContentKind::Blank, {}}, width_mm, length_mm, sheet, side != 0, false, page.get(),
                     err);
        const PatchCodeSpec& patch = spec.patch_code;
        if (sheet > 0 && (side ? patch.back : patch.front))
            DrawPatchCode(*page, extent.width_in, extent.length_in, patch);
    }
    if (pages_.size() >= kMaxPages)
        pages_.clear();
    pages_[key] = page;
    return page;
}

std::shared_ptr<const SideImage> SideCache::Get(int sheet, int side, const SideLayout& l, std::string* err)
{
    // A repeated sheet is its source sheet, sheet number included.
    if (sc_.cycle > 0 && sheet > sc_.cycle)
        return Get((sheet - 1) % sc_.cycle + 1, side, l, err);
    char key[160];
    std::snprintf(key, sizeof key, "%d/%d/%d/%d/%ld/%ld/%d/%d/%d/%d/%d/%d/%d", sheet, side, l.window.xdpi,
                  l.window.ydpi, l.area_x, l.area_y, l.width_px, l.height_px, l.components, l.jpeg ? 1 : 0, l.quality,
                  l.mud, l.deskew ? 1 : 0);
    const auto it = sides_.find(key);
    if (it != sides_.end())
        return it->second;

    SheetPlacement place;
    place.width_in = l.extent.width_in;
    place.length_in = l.extent.length_in;
    place.slant_deg = l.slant_deg;
    place.left_in = l.left_in;
    place.page_xdpi = l.extent.page_xdpi[side ? 1 : 0];
    place.page_ydpi = l.extent.page_ydpi[side ? 1 : 0];
    if (sheet < 0) { // reference scans cover the whole window
        place.width_in = 1e6;
        place.length_in = 1e6;
        place.left_in = 0;
    }
    ScanGeometry g;
    g.xdpi = l.window.xdpi;
    g.ydpi = l.window.ydpi;
    g.x_in = double(l.area_x) / l.mud;
    g.y_in = double(l.area_y) / l.mud;
    g.width_px = l.width_px;
    g.height_px = l.height_px;
    g.components = l.components;

    auto out = std::make_shared<SideImage>();
    out->sheet = sheet;
    out->side = side;
    out->layout = l;
    auto ref = std::make_shared<Raster>(RenderSide(*Page(sheet, side, l.extent, err), place, g, sc_.background));
    out->counts = CountChangePoints(*ref);
    if (l.jpeg)
        out->stream = std::make_shared<std::vector<uint8_t>>(EncodeJpeg(*ref, l.quality));
    else
        out->stream = std::make_shared<std::vector<uint8_t>>(ref->pixels);
    out->reference = std::move(ref);
    if (sides_.size() >= kMaxSides)
        sides_.clear();
    sides_[key] = out;
    return out;
}

} // namespace scanemu
