#include "SideImage.h"

#include "Jpeg.h"
#include "Render.h"

#include <cstdio>

namespace scanemu {

namespace {

// Cached entries beyond these counts are dropped (deliveries keep their own).
constexpr std::size_t kMaxSides = 16;
constexpr std::size_t kMaxPages = 8;

} // namespace

SideLayout SideLayout::Make(const WindowView& w, int mud, bool autosize, const SheetSpec& sheet)
{
    SideLayout l;
    l.window = w;
    l.mud = mud > 0 ? mud : 1200;
    l.autosize = autosize;
    l.paper_length = long(sheet.length_mm / 25.4 * l.mud);
    l.area_x = w.xoffset;
    l.area_y = autosize ? 0 : w.yoffset;
    l.area_width = w.width;
    l.area_length = autosize ? l.paper_length : w.length;
    // Pixel sizes truncate; sizes no raster can have are marked -1.
    const int64_t wpx = int64_t(l.area_width) * w.xdpi / l.mud;
    const int64_t hpx = int64_t(l.area_length) * w.ydpi / l.mud;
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

std::shared_ptr<const Raster> SideCache::Page(int sheet, int side, std::string* err)
{
    const auto key = std::make_pair(sheet, side);
    const auto it = pages_.find(key);
    if (it != pages_.end())
        return it->second;
    const SheetSpec& spec = Spec(sheet);
    auto page = std::make_shared<Raster>();
    if (sheet < 0) {
        *page = Raster(1, 1, 3, sheet == -1 ? 255 : 0);
    } else {
        PageContent content = sheet == 0 ? sc_.platen : (side ? spec.back : spec.front);
        if (!MakePage(content, spec.width_mm, spec.length_mm, sheet, side != 0, spec.gray, page.get(), err))
            MakePage(PageContent{ContentKind::Blank, {}}, spec.width_mm, spec.length_mm, sheet, side != 0, false,
                     page.get(), err);
        const PatchCodeSpec& patch = spec.patch_code;
        if (sheet > 0 && (side ? patch.back : patch.front))
            DrawPatchCode(*page, spec.width_mm / 25.4, spec.length_mm / 25.4, patch);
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
    std::snprintf(key, sizeof key, "%d/%d/%d/%d/%ld/%ld/%d/%d/%d/%d/%d/%d", sheet, side, l.window.xdpi, l.window.ydpi,
                  l.area_x, l.area_y, l.width_px, l.height_px, l.components, l.jpeg ? 1 : 0, l.quality, l.mud);
    const auto it = sides_.find(key);
    if (it != sides_.end())
        return it->second;

    const SheetSpec& spec = Spec(sheet);
    SheetPlacement place;
    place.width_in = spec.width_mm / 25.4;
    place.length_in = spec.length_mm / 25.4;
    place.slant_deg = sheet > 0 ? spec.slant_deg : 0;
    // The feeder centres a sheet in its scan width (the inquiry's maximum
    // width); the document on the glass lies at the origin.
    if (sheet > 0 && sc_.basic_xdpi > 0)
        place.left_in = CentredLeft(double(sc_.max_width) / sc_.basic_xdpi, place.width_in);
    if (sheet < 0) { // reference scans cover the whole window
        place.width_in = 1e6;
        place.length_in = 1e6;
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
    auto ref = std::make_shared<Raster>(RenderSide(*Page(sheet, side, err), place, g, sc_.background));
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
