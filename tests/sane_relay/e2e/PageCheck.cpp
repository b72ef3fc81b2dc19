/*
 * Turns what a finished scan left behind into values a test can assert on. One route parses the
 * client's standard error for page sizes. Another redraws a sheet side from the scenario with the
 * emulator's own drawing code, and a third reads back a stored JPEG stream; the comparison
 * functions then measure a page against either result. No state is kept between calls. Failures
 * come back as false with a text in err, or as 1.0 or -1 from the comparisons, so a caller must
 * rule out -1 before applying an upper limit.
 */
#include "PageCheck.h"

#include "Pages.h"
#include "Render.h"
#include "SheetGeometry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

std::vector<Announced> AnnouncedSizes(const std::string& scanimage_err)
{
    // A start that finds the feeder empty still succeeds and announces its
    // size; the page stream then ends with the no-documents status.  Only
    // announcements whose page ended at its end of file (SANE status 5)
    // belong to delivered pages.
    std::vector<Announced> sizes;
    std::istringstream in(scanimage_err);
    std::string line;
    const std::string key = "scanning image of size ";
    bool pending = false;
    Announced a{};
    while (std::getline(in, line)) {
        std::size_t at = line.find(key);
        if (at != std::string::npos) {
            // A size is held back until a "Scanned page" line settles it. "850x1100 pixels at 8
            // bits/pixel" yields three numbers and is kept waiting; a line that yields fewer
            // cancels the wait, and a newer size replaces an unsettled one.
            pending = std::sscanf(line.c_str() + at + key.size(), "%dx%d pixels at %d bits/pixel", &a.width, &a.height,
                                  &a.bits) == 3;
        } else if (pending && line.rfind("Scanned page ", 0) == 0 &&
                   line.find("(scanner status = 5)") != std::string::npos) {
            sizes.push_back(a);
            pending = false;
        } else if (line.rfind("Scanned page ", 0) == 0) {
            pending = false;
        }
    }
    return sizes;
}

bool ScenarioOf(const std::vector<std::string>& options, scanemu::Scenario* out, std::string* err)
{
    scanemu::ScenarioBuilder b;
    std::vector<std::string> rest;
    if (!b.ApplyArgs(options, err, &rest))
        return false;
    *out = b.Build();
    return true;
}

bool Reference(const scanemu::Scenario& sc, int sheet, int side, int dpi, int width, int height, int components,
               scanemu::Raster* out, std::string* err)
{
    // The sign is tested first because a negative number cast to size_t would become huge.
    if (sheet < 1 || static_cast<std::size_t>(sheet) > sc.sheets.size()) {
        *err = "no sheet " + std::to_string(sheet) + " in the scenario";
        return false;
    }
    // Both values are divisors further down.
    if (sc.basic_xdpi <= 0 || dpi <= 0) {
        *err = "no resolution to centre the window at";
        return false;
    }
    const scanemu::SheetSpec& spec = sc.sheets[static_cast<std::size_t>(sheet - 1)];
    const scanemu::SheetExtent extent = scanemu::ExtentOf(spec, dpi, dpi);
    scanemu::Raster page;
    // The extent is in inches, so 8.5 becomes 215.9 mm here.
    if (!scanemu::MakePage(side ? spec.back : spec.front, extent.width_in * 25.4, extent.length_in * 25.4, sheet,
                           side != 0, spec.gray, &page, err))
        return false;
    scanemu::SheetPlacement place;
    place.width_in = extent.width_in;
    place.length_in = extent.length_in;
    place.page_xdpi = extent.page_xdpi[side ? 1 : 0];
    place.page_ydpi = extent.page_ydpi[side ? 1 : 0];
    place.slant_deg = spec.slant_deg;
    place.left_in = scanemu::CentredLeft(double(sc.max_width) / sc.basic_xdpi, place.width_in);
    // Integer steps in this order reproduce the driver's rounding. A maximum of 10200 at basic
    // 1200 gives 5100 at 600 dpi and 1275 at 150 dpi; a page 1240 wide then starts at 35 / 2 = 17
    // pixels. Computing in floating point would shift the reference by a fraction of a pixel.
    const long max_600 = sc.max_width * 600 / sc.basic_xdpi;
    const long centring = (max_600 * dpi / 600 - width) / 2;
    scanemu::ScanGeometry g;
    g.xdpi = g.ydpi = dpi;
    g.x_in = double(centring) / dpi;
    g.width_px = width;
    g.height_px = height;
    g.components = components;
    *out = scanemu::RenderSide(page, place, g, sc.background);
    return true;
}

double BinaryMismatch(const scanemu::Raster& page, const scanemu::Raster& reference, int margin)
{
    scanemu::Raster ref = scanemu::ToGray(reference);
    if (page.width != ref.width || page.height != ref.height || page.components != 1)
        return 1.0;
    std::size_t counted = 0, wrong = 0;
    for (std::size_t i = 0; i < page.pixels.size(); ++i) {
        int level = ref.pixels[i];
        // With a margin of 40, levels 89 to 167 are left out, while 88 and 168 still count.
        if (std::abs(level - 128) < margin)
            continue;
        ++counted;
        bool ref_white = level >= 128;
        bool page_white = page.pixels[i] >= 128;
        wrong += ref_white != page_white;
    }
    // When no pixel lies far enough from the middle, the share is 0.0 instead of a division by
    // zero.
    return counted == 0 ? 0.0 : double(wrong) / double(counted);
}

bool RoadOfSide(const std::string& sides_dir, int n, bool binary, qortest::RefPage* out, std::string* err)
{
    char name[32];
    std::snprintf(name, sizeof name, "/side-%03d.jpg", n);
    std::ifstream in(sides_dir + name, std::ios::binary);
    if (!in) {
        *err = std::string("no stream ") + name + " in " + sides_dir;
        return false;
    }
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *out = qortest::RefOfStream(stream, binary);
    return true;
}

long RoadMismatch(const scanemu::Raster& page, const qortest::RefPage& road)
{
    if (page.width != road.width || page.height != road.height || page.components != road.components)
        return -1;
    long wrong = 0;
    if (road.binary) {
        // Binary rows are padded to whole bytes: 850 pixels take 107 bytes.
        const std::size_t row = (std::size_t(road.width) + 7) / 8;
        for (int y = 0; y < road.height; ++y)
            for (int x = 0; x < road.width; ++x) {
                // The leftmost pixel sits in the highest bit and a set bit is black, so x = 10 is
                // read from byte 1 shifted right by 5. The page itself holds one byte per pixel.
                const bool black = (road.pixels[std::size_t(y) * row + std::size_t(x) / 8] >> (7 - x % 8)) & 1;
                wrong += (page.pixels[std::size_t(y) * road.width + x] == 0) != black;
            }
        return wrong;
    }
    for (std::size_t i = 0; i < road.pixels.size(); ++i)
        wrong += page.pixels[i] != road.pixels[i];
    return wrong;
}

double RoadMeanDiff(const scanemu::Raster& page, const qortest::RefPage& road)
{
    // A binary road is refused as well, since its packed bits cannot be paired with the page's
    // samples.
    if (road.binary || page.width != road.width || page.height != road.height || page.components != road.components)
        return -1;
    double sum = 0;
    for (std::size_t i = 0; i < road.pixels.size(); ++i)
        sum += std::abs(int(page.pixels[i]) - int(road.pixels[i]));
    return road.pixels.empty() ? 0 : sum / double(road.pixels.size());
}

} // namespace e2e
