// One side of a sheet as the scanner delivers it for one window: its pixel
// geometry, the byte stream (baseline JPEG, or plain 8-bit rows when the
// window asks for anything but 8-bit JPEG) and the reference raster that was
// encoded.  SideCache makes them and keeps recent ones, so repeated scans of
// the same sheets are served from pre-encoded streams.
#pragma once

#include "Raster.h"
#include "Scenario.h"
#include "Settings.h"
#include "SheetGeometry.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace scanemu {

// What the scanner does with the sheets of a scan, from its settings.
struct ScanWork {
    bool autosize = false;
    bool deskew = false;
    // The feeder's scan width, in which it centres the sheets (inches); 0
    // for the glass, where the document lies at the origin.
    double scan_width_in = 0;
    // False for a reference scan, which sees the window whatever the
    // settings.
    bool sheet = true;
};

// Where a side lies and how large it is, known at the SCAN that starts it.
struct SideLayout {
    WindowView window;
    int mud = 1200;
    bool autosize = false;
    bool deskew = false;
    SheetExtent extent;
    double left_in = 0;   // the sheet's left edge in the scan area
    double slant_deg = 0; // the turn the image shows (0 once deskewed)
    int width_px = 0;
    int height_px = 0;
    int components = 1;
    bool jpeg = true;
    int quality = 75;
    long area_x = 0, area_y = 0, area_width = 0, area_length = 0; // window units
    long paper_length = 0;                                        // window units

    // width_offset: pixels added to the window's line width (a scanner
    // that rounds it its own way).
    static SideLayout Make(const WindowView& w, int mud, const ScanWork& work, const SheetSpec& sheet,
                           int width_offset = 0);
    std::size_t RawBytes() const { return std::size_t(width_px) * height_px * components; }
};

struct SideImage {
    int sheet = 0; // 1-based sheet number, 0 the platen document, -1 a white and -2 a black reference scan
    int side = 0;  // 0 front, 1 back
    SideLayout layout;
    std::shared_ptr<const Raster> reference;
    std::shared_ptr<const std::vector<uint8_t>> stream;
    ChangePoints counts;
};

class SideCache {
public:
    SideCache(const Scenario& s) : sc_(s) {}
    // The side of a sheet (see SideImage::sheet) for a layout.  `err`
    // receives a reason when a page file cannot be read (the side is then
    // blank).
    std::shared_ptr<const SideImage> Get(int sheet, int side, const SideLayout& layout, std::string* err);
    const SheetSpec& Spec(int sheet) const;

private:
    std::shared_ptr<const Raster> Page(int sheet, int side, const SheetExtent& extent, std::string* err);

    const Scenario& sc_;
    SheetSpec special_;
    std::map<std::string, std::shared_ptr<const SideImage>> sides_;
    std::map<std::tuple<int, int, long, long>, std::shared_ptr<const Raster>> pages_;
};

// Largest raw side the emulator makes (bytes); larger windows are refused.
constexpr std::size_t kMaxSideBytes = std::size_t(512) << 20;

} // namespace scanemu
