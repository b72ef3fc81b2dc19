// Image data: the streams decode to the sizes the windows ask for and match
// the reference rasters the emulator keeps; the end-of-image residue rule at
// both ends; uncompressed rows for windows that are not 8-bit JPEG; page
// content from files; change-point counts.
#include "Host.h"
#include "Jpeg.h"
#include "Raster.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A namespace of the file's own: it builds in one unit with other tests.
namespace image_test {

using namespace emutest;

namespace {

bool Decode(const Bytes& jpeg, scanemu::Raster* out)
{
    std::string err;
    return scanemu::DecodeJpeg(jpeg.data(), jpeg.size(), out, &err);
}

// Whether a stream is a baseline JPEG: SOI, and an SOF0 marker.
bool Baseline(const Bytes& b)
{
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    for (std::size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0)
            return true;
    return false;
}

WindowSpec Window(uint16_t dpi, uint32_t width, uint32_t length, uint8_t composition, uint8_t bpp, uint8_t compression,
                  uint8_t quality = 90)
{
    WindowSpec w;
    w.xdpi = w.ydpi = dpi;
    w.width = width;
    w.length = length;
    w.composition = composition;
    w.bpp = bpp;
    w.compression = compression;
    w.quality = quality;
    return w;
}

// The window moved to x (1/1200 inch).  The feeder centres a sheet in its
// scan width, 8.5 inches (10200 units) by default: the left edge of a
// 1-inch sheet lies at 3.75 inches (4500 units), of a 2-inch sheet at 3.25
// inches (3900 units).
WindowSpec At(WindowSpec w, uint32_t x)
{
    w.x = x;
    return w;
}
constexpr uint32_t kOneInchSheetLeft = 4500;
constexpr uint32_t kTwoInchSheetLeft = 3900;

} // namespace

// Figure for the reference match: baseline JPEG at quality 90 of the
// synthetic document (sharp dark strokes on white, flat colour, a smooth
// gradient) stays within a mean absolute difference of 2 levels per sample
// and above a PSNR of 35 dB; a shifted, wrong or other side's image is far
// outside both.
constexpr double kMaxMeanAbsDiff = 2.0;
constexpr double kMinPsnr = 35.0;

TEST(Image, JpegSidesDecodeToTheWindowAndMatchTheirReference)
{
    struct Case {
        const char* name;
        std::vector<std::string> scenario;
        WindowSpec window;
        int width, height, components; // by hand: units x dpi / 1200, truncated
    } cases[] = {
        {"colour 100 dpi", {}, Window(100, 9921, 14031, 5, 8, 0x80), 826, 1169, 3},
        {"gray 150 dpi", {}, Window(150, 1001, 1999, 2, 8, 0x80), 125, 249, 1},
        {"gray original, colour window", {"--mode", "gray"}, Window(75, 2400, 2400, 5, 8, 0x80), 150, 150, 3},
    };
    for (const Case& c : cases) {
        Rig rig(c.scenario);
        ASSERT_TRUE(rig.host.Start(c.window)) << c.name;
        Bytes stream;
        ASSERT_TRUE(rig.host.ReadImage(&stream, 64 * 1024)) << c.name;
        EXPECT_TRUE(Baseline(stream)) << c.name;
        scanemu::Raster decoded;
        ASSERT_TRUE(Decode(stream, &decoded)) << c.name;
        EXPECT_EQ(decoded.width, c.width) << c.name;
        EXPECT_EQ(decoded.height, c.height) << c.name;
        EXPECT_EQ(decoded.components, c.components) << c.name;
        const auto sides = rig.core->Deliveries();
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(*sides[0]->stream, stream) << c.name;
        EXPECT_LE(scanemu::MeanAbsDiff(decoded, *sides[0]->reference), kMaxMeanAbsDiff) << c.name;
        EXPECT_GE(scanemu::Psnr(decoded, *sides[0]->reference), kMinPsnr) << c.name;
    }
}

// A side damaged "short" is a whole, valid stream one line shorter than the
// window: the window's width and samples, every line but the last of the
// side's reference, and the sides of the other sheets untouched.
TEST(Image, ShortSideIsAWholeStreamOneLineShort)
{
    struct Case {
        const char* name;
        WindowSpec window;
        int width, height, components; // of the window, by hand: units x dpi / 1200
    } cases[] = {
        {"colour", Window(100, 9921, 14031, 5, 8, 0x80), 826, 1169, 3},
        {"gray", Window(150, 1001, 1999, 2, 8, 0x80), 125, 249, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({"--sheets", "2", "--damage", "short@1"});
        ASSERT_TRUE(rig.host.Start(c.window));
        for (int sheet : {1, 2}) {
            SCOPED_TRACE(sheet);
            Bytes stream;
            ASSERT_TRUE(rig.host.ReadImage(&stream, 64 * 1024));
            ASSERT_TRUE(rig.host.PageInfo());
            scanemu::Raster decoded;
            ASSERT_TRUE(Decode(stream, &decoded));
            EXPECT_EQ(decoded.width, c.width);
            EXPECT_EQ(decoded.height, sheet == 1 ? c.height - 1 : c.height);
            EXPECT_EQ(decoded.components, c.components);
            const auto sides = rig.core->Deliveries();
            ASSERT_EQ(sides.size(), std::size_t(sheet));
            EXPECT_EQ(*sides.back()->stream, stream);
            scanemu::Raster lines = *sides.back()->reference;
            ASSERT_EQ(lines.height, c.height);
            lines.height = decoded.height;
            lines.pixels.resize(lines.Stride() * std::size_t(lines.height));
            EXPECT_LE(scanemu::MeanAbsDiff(decoded, lines), kMaxMeanAbsDiff);
            EXPECT_GE(scanemu::Psnr(decoded, lines), kMinPsnr);
        }
    }
}

TEST(Image, WindowsThatAreNotEightBitJpegGetPlainRows)
{
    struct Case {
        const char* name;
        WindowSpec window;
        std::size_t bytes; // width x samples x height
    } cases[] = {
        // A black-and-white window that the host did not turn into gray.
        {"1-bit", Window(100, 1200, 600, 0, 1, 0x80), 100 * 50},
        {"gray uncompressed", Window(100, 1200, 600, 2, 8, 0), 100 * 50},
        {"colour uncompressed", Window(60, 1200, 600, 5, 8, 0), 60 * 30 * 3},
    };
    for (const Case& c : cases) {
        Rig rig({});
        ASSERT_TRUE(rig.host.Start(c.window)) << c.name;
        Bytes rows;
        ASSERT_TRUE(rig.host.ReadImage(&rows, 4096)) << c.name;
        EXPECT_EQ(rows.size(), c.bytes) << c.name;
        EXPECT_EQ(rows, rig.core->Deliveries().at(0)->reference->pixels) << c.name;
    }
}

TEST(Image, ResidueRuleAtBothEnds)
{
    // Gray 200 x 300 rows: 60000 bytes.
    const WindowSpec w = Window(100, 2400, 3600, 2, 8, 0);
    struct Case {
        std::size_t chunk;
        std::vector<std::size_t> delivered; // per READ
        uint32_t residue;                   // of the last READ
    } cases[] = {
        {25000, {25000, 25000, 10000}, 15000}, // the short last READ
        {30000, {30000, 30000, 0}, 30000},     // ends on a READ boundary: a READ of 0 bytes follows
        {60000, {60000, 0}, 60000},
        {70000, {60000}, 10000},
    };
    for (const Case& c : cases) {
        Rig rig({});
        ASSERT_TRUE(rig.host.Start(w));
        Bytes data;
        for (std::size_t i = 0; i < c.delivered.size(); ++i) {
            const bool last = i + 1 == c.delivered.size();
            const long rc = rig.host.Read(Stream(0x28, 0, 0, uint32_t(c.chunk)), &data, c.chunk);
            EXPECT_EQ(rc != 0, last) << c.chunk << " READ " << i;
            EXPECT_EQ(rig.core->Commands().back().data_in, c.delivered[i]) << c.chunk << " READ " << i;
        }
        const SenseBlock s = rig.host.RequestSense();
        EXPECT_TRUE(s.ili) << c.chunk;
        EXPECT_EQ(s.key, 0) << c.chunk;
        EXPECT_EQ(s.info, c.residue) << c.chunk;
        EXPECT_EQ(rig.core->GetCounters().images_delivered, 1);
    }
}

TEST(Image, AutomaticSizeTakesTheSheetLength)
{
    // A 210 x 150 mm sheet: 150 mm = 7086 units at 1200 (truncated), 590
    // lines at 100 dpi; 210 mm = 9921 units, 826 pixels, from the sheet's
    // left edge, centred in 10200 units: 139.
    Rig rig({"--size", "210x150"});
    const WindowSpec w = Window(100, 9921, 16800, 2, 8, 0);
    ASSERT_TRUE(rig.host.Start(w, false, true, true));
    Bytes rows, area, paper;
    ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
    EXPECT_EQ(rows.size(), std::size_t(826) * 590);
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x80, 0, 16), &area, 16), 0);
    EXPECT_EQ(HexOf(area), "00 00 00 8B 00 00 00 00 00 00 26 C1 00 00 1B AE"); // width 9921, length 7086
    ASSERT_EQ(rig.host.Read(Stream(0x28, 0x80, 4, 16), &paper, 16), 0);
    EXPECT_EQ(HexOf(Bytes(paper.begin() + 12, paper.end())), "00 00 1B AE");
}

TEST(Image, PageFilesAreScaledOverTheSheet)
{
    qortest::TempRoot root;
    // A 4 x 2 colour file on a 1 x 0.5 inch sheet, scanned at 4 dpi
    // uncompressed through a window on the sheet: one file pixel per
    // scanned pixel.
    const std::string pnm = (root.path() / "page.ppm").string();
    const Bytes pixels = {255, 0,  0,  0,  255, 0,  0,   0,   255, 10,  20,  30,
                          40,  50, 60, 70, 80,  90, 100, 110, 120, 130, 140, 150};
    {
        std::FILE* f = std::fopen(pnm.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("P6\n# test page\n4 2\n255\n", f);
        std::fwrite(pixels.data(), 1, pixels.size(), f);
        std::fclose(f);
    }
    Rig rig({"--size", "25.4x12.7", "--content", "file:" + pnm});
    const WindowSpec w = At(Window(4, 1200, 600, 5, 8, 0), kOneInchSheetLeft);
    ASSERT_TRUE(rig.host.Start(w));
    Bytes rows;
    ASSERT_TRUE(rig.host.ReadImage(&rows, 64));
    EXPECT_EQ(HexOf(rows), HexOf(pixels));

    // At 8 dpi every file pixel covers two by two scanned pixels.
    Rig twice({"--size", "25.4x12.7", "--content", "file:" + pnm});
    const WindowSpec w8 = At(Window(8, 1200, 600, 5, 8, 0), kOneInchSheetLeft);
    ASSERT_TRUE(twice.host.Start(w8));
    ASSERT_TRUE(twice.host.ReadImage(&rows, 1024));
    ASSERT_EQ(rows.size(), 8u * 4 * 3);
    EXPECT_EQ(HexOf(Bytes(rows.begin() + 3 * 3, rows.begin() + 3 * 4)), "00 FF 00"); // row 0, x 3: file (1, 0)
    EXPECT_EQ(HexOf(Bytes(rows.begin() + 8 * 3 * 3, rows.begin() + 8 * 3 * 3 + 3)),
              "28 32 3C"); // row 3, x 0: file (0, 1)
}

TEST(Image, JpegPageFile)
{
    qortest::TempRoot root;
    const std::string path = (root.path() / "page.jpg").string();
    const Bytes jpeg = scanemu::EncodeJpeg(scanemu::Raster(16, 16, 1, 90), 95);
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
    }
    Rig rig({"--size", "25.4x25.4", "--content", "file:" + path});
    ASSERT_TRUE(rig.host.Start(At(Window(8, 1200, 1200, 2, 8, 0), kOneInchSheetLeft)));
    Bytes rows;
    ASSERT_TRUE(rig.host.ReadImage(&rows, 4096));
    ASSERT_EQ(rows.size(), 64u);
    for (uint8_t v : rows)
        EXPECT_NEAR(v, 90, 2);
}

TEST(Image, SlantedSheetShowsItsAngle)
{
    // A blank 2 x 2 inch sheet turned clockwise by 10 degrees about its
    // centre, on a black background, scanned at 200 dpi from the sheet's
    // left edge: its top edge falls by tan(10 degrees) = 0.176 per column to
    // the right (corners by hand: top left at x 0.19 in, y -0.16 in; top
    // right at x 2.16 in).
    Rig rig({"--size", "50.8x50.8", "--content", "blank", "--slant", "10", "--background", "0"});
    ASSERT_TRUE(rig.host.Start(At(Window(200, 2520, 600, 2, 8, 0), kTwoInchSheetLeft)));
    Bytes rows;
    ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 16));
    ASSERT_EQ(rows.size(), std::size_t(420) * 100);
    auto edge = [&rows](int x) {
        for (int y = 0; y < 100; ++y)
            if (rows[std::size_t(y) * 420 + std::size_t(x)] > 128)
                return y;
        return -1;
    };
    const int x1 = 260, x2 = 400; // 1.3 and 2.0 inches
    ASSERT_GT(edge(x1), 0);
    EXPECT_NEAR(double(edge(x2) - edge(x1)) / (x2 - x1), 0.176, 0.015);
}

// A printed patch code, scanned at 200 dpi over the whole scan width (8.5
// in; the A4 sheet centred) and 4 in down: across the bars' middle (1.75 in
// below the leading edge; the sheet's middle column for horizontal bars)
// lie four bars of 16 and 40 pixels (0.08 and 0.20 in) with spaces of 16,
// in the code's order as turned: upright and at 90 degrees the order read
// left to right or top to bottom, at 180 and 270 the reverse.
TEST(Image, PatchCodeIsPrintedAtItsWidths)
{
    struct Case {
        const char* items;
        const char* seen; // bars in increasing x or y
        bool vertical;
    } cases[] = {
        {"1:patchcode=1", "1100", true},
        {"1:patchcode=T,orient=90", "0101", false},
        {"1:patchcode=3,orient=180", "0101", true},
        {"1:patchcode=6,orient=270", "1100", false},
        {"1:patchcode=2,patchside=back", "", true},
    };
    for (const Case& c : cases) {
        Rig rig({"--sheet", c.items, "--content", "blank"});
        ASSERT_TRUE(rig.host.Start(Window(200, 10200, 4800, 2, 8, 0))) << c.items;
        Bytes rows;
        ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 20)) << c.items;
        ASSERT_EQ(rows.size(), std::size_t(1700) * 800) << c.items;
        // The line across the bars, as dark (1) and light runs.
        std::vector<int> runs;
        int dark = 0;
        for (int i = 0; i < (c.vertical ? 1700 : 800); ++i) {
            const std::size_t at = c.vertical ? std::size_t(350) * 1700 + std::size_t(i) : std::size_t(i) * 1700 + 850;
            const int d = rows[at] < 128;
            if (d != dark || runs.empty())
                runs.push_back(0);
            dark = d;
            ++runs.back();
        }
        std::string seen;
        for (std::size_t i = 1; i + 1 < runs.size(); i += 2) {
            EXPECT_TRUE(std::abs(runs[i] - 16) <= 1 || std::abs(runs[i] - 40) <= 1) << c.items << " bar " << runs[i];
            seen += runs[i] > 28 ? '1' : '0';
            if (i + 2 < runs.size() - 1) {
                EXPECT_NEAR(runs[i + 1], 16, 1) << c.items << " space";
            }
        }
        EXPECT_EQ(seen, c.seen) << c.items;
    }
}

TEST(Image, OutsideTheSheetIsTheBackground)
{
    // A 1 x 1 inch blank sheet in a 2 x 1 inch window from its left edge
    // at 10 dpi: the right half of every row is the background.
    Rig rig({"--size", "25.4x25.4", "--content", "blank", "--background", "7"});
    const WindowSpec w = At(Window(10, 2400, 1200, 2, 8, 0), kOneInchSheetLeft);
    ASSERT_TRUE(rig.host.Start(w));
    Bytes rows;
    ASSERT_TRUE(rig.host.ReadImage(&rows, 4096));
    ASSERT_EQ(rows.size(), 200u);
    Bytes row(10, 255);
    row.insert(row.end(), 10, 7);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(Bytes(rows.begin() + 20 * y, rows.begin() + 20 * (y + 1)), row) << y;
}

TEST(Image, FedSheetsLieCentredAndTheGlassDocumentAtTheOrigin)
{
    // One line across the whole scan width at 10 dpi; pixel i samples the
    // point (i + 0.5) / 10 inches from the origin.  Edges by hand: a 1-inch
    // sheet in the 8.5-inch feeder spans 3.75 to 4.75 inches (pixels 37 to
    // 46), in a 4-inch feeder 1.5 to 2.5 inches (pixels 15 to 24); the A4
    // document on the glass spans 0 to 8.27 inches (pixels 0 to 82).
    struct Case {
        const char* name;
        std::vector<std::string> scenario;
        bool glass;
        uint32_t width;  // the scan width, units
        int first, last; // pixels on the sheet
    } cases[] = {
        {"feeder", {"--size", "25.4x25.4"}, false, 10200, 37, 46},
        {"narrow feeder", {"--size", "25.4x25.4", "--max-width", "4800"}, false, 4800, 15, 24},
        {"glass", {"--config", "flatbed", "--platen", "blank"}, true, 10200, 0, 82},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.scenario;
        for (const char* o : {"--content", "blank", "--background", "7"})
            options.push_back(o);
        Rig rig(options);
        const WindowSpec w = Window(10, c.width, 120, 2, 8, 0);
        if (c.glass) {
            ASSERT_EQ(rig.host.Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, WindowBlock(w)), 0) << c.name;
            ASSERT_EQ(rig.host.Scan(false), 0) << c.name;
        } else {
            ASSERT_TRUE(rig.host.Start(w)) << c.name;
        }
        Bytes row;
        ASSERT_TRUE(rig.host.ReadImage(&row, 4096)) << c.name;
        ASSERT_EQ(row.size(), c.width / 120) << c.name;
        for (int x = 0; x < int(row.size()); ++x)
            EXPECT_EQ(row[std::size_t(x)], x >= c.first && x <= c.last ? 255 : 7) << c.name << " x " << x;
    }
}

TEST(Image, ChangePointsFollowTheContent)
{
    const WindowSpec w = Window(100, 9921, 14031, 2, 8, 0x80);
    struct Case {
        const char* name;
        std::vector<std::string> scenario;
        long min_x, max_x;
    } cases[] = {
        {"blank", {"--content", "blank"}, 0, 0},
        {"document", {}, 5000, 10000000},
        {"scripted", {"--sheet", "1:counts=11/22/33/44"}, 11, 11},
    };
    for (const Case& c : cases) {
        Rig rig(c.scenario);
        ASSERT_TRUE(rig.host.Start(w, true));
        Bytes image, edge;
        ASSERT_TRUE(rig.host.ReadImage(&image, 1 << 20));
        ASSERT_EQ(rig.host.Read(Stream(0x28, 0x9B, 0, 16), &edge, 16), 0);
        const long x_front = (edge[0] << 24) | (edge[1] << 16) | (edge[2] << 8) | edge[3];
        EXPECT_GE(x_front, c.min_x) << c.name;
        EXPECT_LE(x_front, c.max_x) << c.name;
        if (std::string(c.name) == "scripted") {
            EXPECT_EQ(HexOf(edge), "00 00 00 0B 00 00 00 16 00 00 00 21 00 00 00 2C");
        }
    }
}

} // namespace image_test
