// Image files as sheets, and the scanner's own work on a sheet: files are
// recognised by their content and refused whole when damaged; a file's
// sheet has the image's own size; deskew straightens a slanted sheet and
// automatic size delivers and reports the rectangle the sheet covers.
#include "Host.h"
#include "ImageFile.h"
#include "Jpeg.h"
#include "Raster.h"
#include "Scenario.h"
#include "Settings.h"
#include "SheetGeometry.h"
#include "SideImage.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdio>

// A namespace of the file's own: it builds in one unit with other tests.
namespace sheet_image_test {

using namespace emutest;

namespace {

void WriteBytes(const std::string& path, const Bytes& b)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty())
        std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A W x H colour image whose every pixel differs from its neighbours.
scanemu::Raster Pattern(int w, int h)
{
    scanemu::Raster r(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = r.Row(y) + 3 * x;
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 5 + x * 3);
            p[2] = uint8_t(x ^ y);
        }
    return r;
}

Bytes Ppm(const scanemu::Raster& r)
{
    Bytes b = Text("P6\n" + std::to_string(r.width) + " " + std::to_string(r.height) + "\n255\n");
    b.insert(b.end(), r.pixels.begin(), r.pixels.end());
    return b;
}

// A JPEG whose JFIF header records a density: libjpeg writes the APP0
// segment right after the start of image, units at byte 13, X and Y
// density at 14-17 (big-endian).
Bytes JpegWithDensity(const scanemu::Raster& r, uint8_t unit, uint16_t density)
{
    Bytes b = scanemu::EncodeJpeg(r, 90);
    EXPECT_TRUE(b.size() > 18 && b[2] == 0xFF && b[3] == 0xE0 && b[6] == 'J');
    b[13] = unit;
    b[14] = b[16] = uint8_t(density >> 8);
    b[15] = b[17] = uint8_t(density & 0xFF);
    return b;
}

// Window units (1/1200 inch) of a length in millimetres, truncated as the
// scanner reports them.
uint32_t Units(double mm) { return uint32_t(mm / 25.4 * 1200); }

// The settings of a feeder scan with automatic size and deskew as asked,
// then load and SCAN.
bool StartWith(Host& host, const WindowSpec& w, bool autosize, bool deskew)
{
    host.Setup(w, w, true, autosize);
    Bytes page3(16, 0);
    page3[6] = uint8_t((autosize ? 0x20 : 0) | (deskew ? 0x08 : 0));
    host.Write(ScanParam(0xE5, 3, 0), page3);
    return host.Load() == 0 && host.Scan(false) == 0;
}

uint32_t Get32(const Bytes& b, std::size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Uncompressed colour at 100 dpi over the whole scan area (8.5 x 14 in).
WindowSpec FullWindow()
{
    WindowSpec w;
    w.xdpi = w.ydpi = 100;
    w.width = 10200;
    w.length = 16800;
    w.composition = 5;
    w.bpp = 8;
    w.compression = 0;
    return w;
}

} // namespace

TEST(SheetImage, FilesAreRecognisedByContentAndDamagedOnesRefused)
{
    qortest::TempRoot root;
    const scanemu::Raster img = Pattern(24, 16);
    const Bytes jpeg = scanemu::EncodeJpeg(img, 90);
    Bytes huge = jpeg; // the frame header claims 65000 x 65000 pixels
    for (std::size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFD;
            huge[i + 6] = huge[i + 8] = 0xE8;
            break;
        }
    const Bytes ppm = Ppm(img);
    struct Case {
        const char* name;
        Bytes data;
        const char* refusal; // nullptr: read, 24 x 16
    } cases[] = {
        {"IMG_0001.JPG", jpeg, nullptr},
        {"scan.pgm.bin", ppm, nullptr},
        {"photo.jpg", ppm, nullptr}, // a PNM under a JPEG name
        {"notes.pgm", Text("just some text\n"), "not a JPEG or PNM image"},
        {"empty.jpg", {}, "not a JPEG or PNM image"},
        {"bogus.pnm", Text("P6\nwide high\n255\n"), "bad PNM header"},
        {"short.ppm", Bytes(ppm.begin(), ppm.end() - 100), "truncated PNM data"},
        {"short.jpg", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)), "the JPEG image ends early"},
        {"huge.jpg", huge, "65000 x 65000 pixels, more than the 100 megapixels the emulator takes"},
        // Only a header: the size is refused from it, before any data is
        // missed.
        {"huge.pgm", Text("P5\n12000 12000\n255\n"), "12000 x 12000 pixels, more than the 100 megapixels"},
        {"wide.ppm", Text("P6 2000000 # a comment\n60 255\n"), "2000000 x 60 pixels, more than the 100 megapixels"},
        {"bitmap.pbm", Text("P4\n10001 10000\n"), "10001 x 10000 pixels, more than the 100 megapixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (root.path() / c.name).string();
        WriteBytes(path, c.data);
        scanemu::Raster out;
        scanemu::ImageFacts facts;
        std::string err;
        const bool ok = scanemu::ReadImageFile(path, &out, &facts, &err);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(ok) << err;
            EXPECT_EQ(facts.width, 24);
            EXPECT_EQ(facts.height, 16);
            EXPECT_EQ(facts.xdpi, 0); // neither records a resolution
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
        // The scenario refuses it before any scan, with the same reason.
        scanemu::ScenarioBuilder b;
        std::string why;
        EXPECT_FALSE(b.ApplyArgs({"--sheets", "2", "--sheet", std::string("2:front=file:") + path}, &why));
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
    std::string err;
    scanemu::Raster out;
    EXPECT_FALSE(scanemu::ReadImageFile((root.path() / "missing.jpg").string(), &out, nullptr, &err));
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

TEST(SheetImage, JpegDensityIsTheResolutionOfItsSheet)
{
    qortest::TempRoot root;
    const scanemu::Raster img = Pattern(40, 20);
    struct Case {
        uint8_t unit;
        uint16_t density;
        double dpi; // 0: none recorded
    } cases[] = {{0, 1, 0}, {1, 200, 200}, {2, 100, 254}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + "/" + std::to_string(c.density));
        const std::string path = (root.path() / "page.jpg").string();
        WriteBytes(path, JpegWithDensity(img, c.unit, c.density));
        scanemu::Raster out;
        scanemu::ImageFacts facts;
        std::string err;
        ASSERT_TRUE(scanemu::ReadImageFile(path, &out, &facts, &err)) << err;
        EXPECT_DOUBLE_EQ(facts.xdpi, c.dpi);
        EXPECT_DOUBLE_EQ(facts.ydpi, c.dpi);
    }
}

TEST(SheetImage, AFileMakesASheetOfItsOwnSize)
{
    qortest::TempRoot root;
    // 300 x 200 pixels without a recorded resolution: at 100 dpi a sheet of
    // 3 x 2 inches, delivered pixel for pixel with automatic size.  The
    // feeder centres it in 8.5 inches: its left edge at 2.75 inches.
    const scanemu::Raster img = Pattern(300, 200);
    const std::string ppm = (root.path() / "receipt").string();
    WriteBytes(ppm, Ppm(img));
    {
        Rig rig({"--content", "file:" + ppm});
        ASSERT_TRUE(StartWith(rig.host, FullWindow(), true, false));
        Bytes rows, area, paper;
        ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
        EXPECT_EQ(rows, img.pixels);
        ASSERT_EQ(rig.host.Read(Stream(0x28, 0x80, 0, 16), &area, 16), 0);
        EXPECT_EQ(Get32(area, 0), 3300u);
        EXPECT_EQ(Get32(area, 4), 0u);
        EXPECT_EQ(Get32(area, 8), 3600u);
        EXPECT_EQ(Get32(area, 12), 2400u);
        ASSERT_EQ(rig.host.Read(Stream(0x28, 0x80, 4, 16), &paper, 16), 0);
        EXPECT_EQ(Get32(paper, 12), 2400u);
    }
    {
        // Without automatic size the window sees the sheet where it lies and
        // the background around it; the sheet is not stretched.
        Rig rig({"--content", "file:" + ppm, "--background", "0"});
        WindowSpec w = FullWindow();
        w.length = 3600;
        ASSERT_TRUE(StartWith(rig.host, w, false, false));
        Bytes rows;
        ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
        ASSERT_EQ(rows.size(), std::size_t(850) * 300 * 3);
        for (int y : {0, 199})
            EXPECT_TRUE(std::equal(img.Row(y), img.Row(y) + 900, rows.begin() + (std::ptrdiff_t(y) * 850 + 275) * 3));
        EXPECT_EQ(rows[(std::size_t(200) * 850 + 400) * 3], 0); // below the sheet
        EXPECT_EQ(rows[(std::size_t(10) * 850 + 274) * 3], 0);  // left of it
    }
    {
        // A JPEG recording 50 dpi: 6 x 4 inches, 600 x 400 pixels at 100 dpi.
        const std::string jpg = (root.path() / "IMG_0002.JPG").string();
        WriteBytes(jpg, JpegWithDensity(img, 1, 50));
        Rig rig({"--content", "file:" + jpg});
        ASSERT_TRUE(StartWith(rig.host, FullWindow(), true, false));
        Bytes rows, area;
        ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
        EXPECT_EQ(rows.size(), std::size_t(600) * 400 * 3);
        ASSERT_EQ(rig.host.Read(Stream(0x28, 0x80, 0, 16), &area, 16), 0);
        EXPECT_EQ(Get32(area, 8), 7200u);
        EXPECT_EQ(Get32(area, 12), 4800u);
    }
}

TEST(SheetImage, AutomaticSizeGivesTheRectangleTheSheetCovers)
{
    // The feeder centres a sheet in 8.5 inches (10200 units).  A slanted
    // sheet covers w cos a + l sin a by w sin a + l cos a about its centre,
    // cut at the leading edge; deskewed it covers its own size.
    const double kCos3 = 0.99862953475457383, kSin3 = 0.05233595624294383;
    const double a5w = 148 / 25.4, a5l = 210 / 25.4;
    const double slant_w = a5w * kCos3 + a5l * kSin3;
    const double slant_top = a5l / 2 - (a5w * kSin3 + a5l * kCos3) / 2;
    const uint32_t a5x = uint32_t((8.5 - a5w) / 2 * 1200);
    struct Case {
        const char* name;
        std::vector<std::string> scenario;
        bool deskew;
        uint32_t x, width, length;
    } cases[] = {
        {"A5", {"--size", "a5"}, false, a5x, Units(148), Units(210)},
        {"A5 deskewed", {"--size", "a5", "--slant", "3"}, true, a5x, Units(148), Units(210)},
        {"A5 slanted",
         {"--size", "a5", "--slant", "3"},
         false,
         uint32_t((4.25 - slant_w / 2) * 1200),
         uint32_t(slant_w * 1200),
         uint32_t((a5l - slant_top) * 1200)},
        {"letter", {"--size", "letter"}, false, 0, 10200, Units(279.4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.scenario);
        ASSERT_TRUE(StartWith(rig.host, FullWindow(), true, c.deskew));
        Bytes rows, area, paper;
        ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
        ASSERT_EQ(rig.host.Read(Stream(0x28, 0x80, 0, 16), &area, 16), 0);
        EXPECT_NEAR(Get32(area, 0), c.x, 1);
        EXPECT_EQ(Get32(area, 4), 0u);
        EXPECT_NEAR(Get32(area, 8), c.width, 1);
        EXPECT_NEAR(Get32(area, 12), c.length, 1);
        // The image is that rectangle at 100 dpi.
        EXPECT_EQ(rows.size(), std::size_t(Get32(area, 8) * 100 / 1200) * (Get32(area, 12) * 100 / 1200) * 3);
        ASSERT_EQ(rig.host.Read(Stream(0x28, 0x80, 4, 16), &paper, 16), 0);
        EXPECT_EQ(Get32(paper, 12), Get32(area, 12));
    }
}

TEST(SheetImage, AutomaticSizeGivesAFilesSheetItsPixelsExactly)
{
    // A file's sheet with automatic size at the file's own resolution: the
    // side is the image's pixels, neither column nor line lost, at every
    // resolution the scanner offers; its area is the image's size in
    // window units (W x 1200 / dpi).  At another resolution the sheet is
    // resampled: W x scan dpi / file dpi pixels, rounded down (a JFIF
    // density of 118 dots per cm is 299.72 dpi).
    struct Case {
        int w, h;
        int unit, density; // the JFIF density; unit 0: none, the scan resolution
        int dpi;
        int width_px, height_px;
    } cases[] = {
        {1240, 1754, 0, 0, 150, 1240, 1754},
        {1655, 2339, 0, 0, 200, 1655, 2339},
        {2480, 3508, 0, 0, 300, 2480, 3508},
        {827, 1169, 0, 0, 100, 827, 1169},
        {1984, 2806, 0, 0, 240, 1984, 2806},
        {3307, 4677, 0, 0, 400, 3307, 4677},
        {4960, 7016, 0, 0, 600, 4960, 7016},
        {1, 1, 0, 0, 300, 1, 1},
        {1, 1, 0, 0, 150, 1, 1},
        {1, 1, 0, 0, 200, 1, 1},
        {1240, 1754, 1, 150, 300, 2480, 3508},
        {595, 842, 1, 72, 300, 2479, 3508},
        {2480, 3508, 2, 118, 300, 2482, 3511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.dpi));
        scanemu::SheetSpec sheet;
        sheet.front = scanemu::PageContent{scanemu::ContentKind::File, "page"};
        sheet.front.facts.width = c.w;
        sheet.front.facts.height = c.h;
        const double per_inch = c.unit == 2 ? c.density * 2.54 : c.density;
        sheet.front.facts.xdpi = sheet.front.facts.ydpi = per_inch;
        scanemu::WindowView w;
        w.xdpi = w.ydpi = c.dpi;
        w.composition = 2;
        w.bpp = 8;
        scanemu::ScanWork work;
        work.autosize = true;
        work.scan_width_in = 8.5;
        const scanemu::SideLayout l = scanemu::SideLayout::Make(w, 1200, work, sheet);
        EXPECT_EQ(l.width_px, c.width_px);
        EXPECT_EQ(l.height_px, c.height_px);
        if (c.unit == 0) {
            EXPECT_EQ(l.area_width, long(c.w) * 1200 / c.dpi);
            EXPECT_EQ(l.area_length, long(c.h) * 1200 / c.dpi);
            EXPECT_EQ(l.paper_length, l.area_length);
        }
    }
}

TEST(SheetImage, AnImagesSheetSmallerThanTheFeederTakesIsRefused)
{
    // The feeder takes sheets of 2 x 2 inches (50.8 mm) and more: an
    // image's sheet is its pixels at its JFIF density, or else at the scan
    // resolution.  A density of 20 dots per cm is 50.8 dpi: 101.6 pixels
    // make 2 inches.
    struct Case {
        const char* name;
        int w, h;
        double file_dpi; // 0: none recorded
        int scan_dpi;
        bool size_given;
        bool taken;
    } cases[] = {
        {"a dot", 1, 1, 0, 150, false, false},
        {"a pixel narrower", 299, 300, 0, 150, false, false},
        {"a pixel shorter", 300, 299, 0, 150, false, false},
        {"the smallest", 300, 300, 0, 150, false, true},
        {"a pixel narrower at 300 dpi", 599, 600, 0, 300, false, false},
        {"the smallest at 300 dpi", 600, 600, 0, 300, false, true},
        {"the 150 dpi smallest at 300 dpi", 300, 300, 0, 300, false, false},
        {"the smallest at its 72 dpi", 144, 144, 72, 600, false, true},
        {"a pixel narrower at its 72 dpi", 143, 144, 72, 600, false, false},
        {"a pixel shorter at its 72 dpi", 144, 143, 72, 100, false, false},
        {"at its 20 dots per cm", 102, 102, 50.8, 300, false, true},
        {"a pixel narrower at its 20 dots per cm", 101, 102, 50.8, 300, false, false},
        {"a dot on a sheet of the size given", 1, 1, 0, 150, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanemu::SheetSpec sheet;
        sheet.front = scanemu::PageContent{scanemu::ContentKind::File, "/img/page.pgm"};
        sheet.front.facts.width = c.w;
        sheet.front.facts.height = c.h;
        sheet.front.facts.xdpi = sheet.front.facts.ydpi = c.file_dpi;
        sheet.size_given = c.size_given;
        const std::string why = scanemu::SheetTooSmall(sheet, c.scan_dpi, c.scan_dpi);
        EXPECT_EQ(why.empty(), c.taken) << why;
        if (!c.taken) {
            EXPECT_NE(why.find("the smallest the scanner takes, 2 x 2 in (50.8 x 50.8 mm)"), std::string::npos) << why;
        }
    }
    scanemu::SheetSpec dot;
    dot.front = scanemu::PageContent{scanemu::ContentKind::File, "/img/dot.pgm"};
    dot.front.facts.width = dot.front.facts.height = 1;
    EXPECT_EQ(scanemu::SheetTooSmall(dot, 150, 150),
              "/img/dot.pgm: 1 x 1 pixels at 150 dpi, a sheet of 0.01 x 0.01 in (0.2 x 0.2 mm), smaller than the "
              "smallest the scanner takes, 2 x 2 in (50.8 x 50.8 mm)");
}

TEST(SheetImage, ASheetTooSmallIsRefusedBeforeTheScanOrJamsWhenFed)
{
    qortest::TempRoot root;
    const std::string dot = (root.path() / "dot.pgm").string();
    WriteBytes(dot, Text("P5\n1 1\n255\n\x80"));
    // Known before the scan: with the scan resolution, or from a density.
    const auto refusal = [](const std::vector<std::string>& args) {
        scanemu::ScenarioBuilder b;
        std::string err;
        EXPECT_TRUE(b.ApplyArgs(args, &err)) << err;
        return scanemu::ScenarioSheetTooSmall(b.Build());
    };
    EXPECT_NE(refusal({"--sheets", "2", "--sheet", "2:front=file:" + dot, "--resolution", "150"})
                  .find(dot + ": 1 x 1 pixels at 150 dpi"),
              std::string::npos);
    EXPECT_EQ(refusal({"--sheets", "2", "--sheet", "2:front=file:" + dot}), ""); // when fed
    EXPECT_EQ(refusal({"--content", "file:" + dot, "--size", "a4", "--resolution", "150"}), "");
    const std::string jpg = (root.path() / "dot.jpg").string();
    WriteBytes(jpg, JpegWithDensity(Pattern(8, 8), 1, 72));
    EXPECT_NE(refusal({"--content", "file:" + jpg}).find(jpg + ": 8 x 8 pixels at 72 dpi"), std::string::npos);

    // Fed: the sheet jams at its load and is not delivered; the next
    // sheet feeds.
    {
        Rig rig({"--sheets", "2", "--sheet", "1:front=file:" + dot});
        rig.host.Setup(FullWindow(), FullWindow(), false, true);
        ASSERT_NE(rig.host.Load(), 0);
        const SenseBlock jam = rig.host.RequestSense();
        EXPECT_EQ(jam.key, 3);
        EXPECT_EQ(jam.asc, 0x80);
        EXPECT_EQ(jam.ascq, 0);
        ASSERT_EQ(rig.host.Load(), 0);
        ASSERT_EQ(rig.host.Scan(false), 0);
        Bytes rows;
        EXPECT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
    }
    // Fed ahead in a batch: it jams at its first image READ, no image of it.
    {
        Rig rig({"--sheets", "2", "--sheet", "2:front=file:" + dot});
        ASSERT_TRUE(StartWith(rig.host, FullWindow(), true, false));
        Bytes rows;
        ASSERT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
        ASSERT_TRUE(rig.host.PageInfo());
        SenseBlock err;
        EXPECT_FALSE(rig.host.ReadImage(&rows, 1 << 20, &err));
        EXPECT_EQ(err.key, 3);
        EXPECT_EQ(err.asc, 0x80);
        EXPECT_EQ(rig.core->GetCounters().images_delivered, 1);
    }
}

TEST(SheetImage, DeskewStraightensASlantedSheet)
{
    // The same document fed straight, and at 3 degrees with deskew on and
    // off, seen through one window on a black background.
    const std::vector<std::string> straight = {"--size", "a5", "--background", "0"};
    std::vector<std::string> slanted = straight;
    slanted.insert(slanted.end(), {"--slant", "3"});
    WindowSpec w = FullWindow();
    w.length = Units(220);
    auto scan = [&w](const std::vector<std::string>& scenario, bool deskew) {
        Rig rig(scenario);
        Bytes rows;
        EXPECT_TRUE(StartWith(rig.host, w, false, deskew));
        EXPECT_TRUE(rig.host.ReadImage(&rows, 1 << 20));
        return rows;
    };
    const Bytes reference = scan(straight, false);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(scan(straight, true), reference);
    EXPECT_EQ(scan(slanted, true), reference);
    const Bytes turned = scan(slanted, false);
    ASSERT_EQ(turned.size(), reference.size());
    EXPECT_NE(turned, reference);
}

TEST(SheetImage, DeskewAndAutomaticSizeAreReadFromEitherCommandSet)
{
    // New command set: scan parameter page 3, byte 6 bit 3 deskew, bits 4-5
    // automatic size.  Old command set: scan mode page 0x30 byte 7 bit 5
    // deskew, page 0x32 byte 10 bit 5 automatic size.
    struct Case {
        const char* name;
        int cmdversion;
        int page;
        std::size_t byte;
        uint8_t bits;
        bool deskew, autosize;
    } cases[] = {
        {"page 3 deskew", 1, 3, 6, 0x08, true, false},
        {"page 3 automatic size", 1, 3, 6, 0x20, false, true},
        {"page 3 other bits", 1, 3, 6, 0x47, false, false},
        {"mode page 0x30 deskew", 0, 0x30, 7, 0x20, true, false},
        {"mode page 0x30 other bits", 0, 0x30, 7, 0xDF, false, false},
        {"mode page 0x32 automatic size", 0, 0x32, 10, 0x20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanemu::ScenarioBuilder b;
        std::string err;
        ASSERT_TRUE(b.ApplyArgs({"--cmdversion", std::to_string(c.cmdversion)}, &err)) << err;
        const scanemu::Scenario sc = b.Build();
        scanemu::ScannerSettings settings(sc);
        if (c.cmdversion) {
            Bytes page(16, 0);
            page[c.byte] = c.bits;
            const Bytes cdb = ScanParam(0xE5, uint8_t(c.page), 0);
            ASSERT_TRUE(settings.SetScanParameter(cdb.data(), page.data(), page.size()).good);
        } else {
            Bytes page(20, 0);
            page[4] = uint8_t(c.page);
            page[5] = 20;
            page[c.byte] = c.bits;
            ASSERT_TRUE(settings.DefineScanMode(page.data(), page.size()).good);
        }
        EXPECT_EQ(settings.Deskew(), c.deskew);
        EXPECT_EQ(settings.AutoSize(), c.autosize);
    }
}

} // namespace sheet_image_test
