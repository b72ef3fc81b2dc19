// The synthetic page generator the page detectors' tests draw on: levels
// where they are known, the layouts, the duplex mirror, the carrier belt and
// the corners against synthetic_page_golden.py beside this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace synthetic_page_test {

namespace {

using qortest::DrawDuplex;
using qortest::DrawPage;
using qortest::PageFormat;
using qortest::PageSpec;
using qortest::ShadowSide;
using qortest::SyntheticPage;

TEST(SyntheticPage, CornersMatchTheScript)
{
    struct Case {
        const char* what;
        double w, h, angle;
        long xdpi, ydpi;
        double pageW, pageH, cx, cy; // 0 / -1: defaults
        double corner[4][2];
    } cases[] = {
        {"A4 300 dpi",
         210,
         297,
         0,
         300,
         300,
         0,
         0,
         -1,
         -1,
         {{177.34252, 177.062992}, {2657.65748, 177.062992}, {2657.65748, 3684.937008}, {177.34252, 3684.937008}}},
        {"A5 300x600 dpi +5",
         148,
         210,
         5,
         300,
         600,
         0,
         0,
         -1,
         -1,
         {{393.396992, 354.272403}, {2134.776701, 658.97437}, {1918.603008, 5600.727597}, {177.223299, 5296.02563}}},
        {"card 150 dpi -2",
         90,
         55,
         -2,
         150,
         150,
         150,
         100,
         60,
         40,
         {{83.07683, 83.192301}, {614.24912, 64.643356}, {625.584587, 389.248644}, {94.412297, 407.797589}}},
    };
    for (const Case& c : cases) {
        PageSpec spec;
        spec.paper = {c.w, c.h, c.angle, c.cx, c.cy};
        spec.xdpi = c.xdpi;
        spec.ydpi = c.ydpi;
        spec.pageWidthMm = c.pageW;
        spec.pageHeightMm = c.pageH;
        const SyntheticPage page = DrawPage(spec);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(page.paper.corner[i][0], c.corner[i][0], 1e-5) << c.what << " corner " << i;
            EXPECT_NEAR(page.paper.corner[i][1], c.corner[i][1], 1e-5) << c.what << " corner " << i;
        }
        EXPECT_EQ(page.paper.angleDeg, c.angle);
        EXPECT_NEAR(page.paper.widthPx, c.w * c.xdpi / 25.4, 1e-9);
        EXPECT_NEAR(page.paper.heightPx, c.h * c.ydpi / 25.4, 1e-9);
        EXPECT_NEAR(page.paper.left, std::min(c.corner[0][0], c.corner[3][0]), 1e-5) << c.what;
        EXPECT_NEAR(page.paper.bottom, std::max(c.corner[2][1], c.corner[3][1]), 1e-5) << c.what;
    }
}

// A4 at 300 dpi, upright: the paper spans columns 177.34-2657.66 and lines
// 177.06-3684.94; the leading shadow covers lines 169.98-177.06.
TEST(SyntheticPage, LevelsInsideOutsideAndInTheShadow)
{
    struct Case {
        const char* what;
        PageFormat format;
        bool blackBackground;
        ShadowSide shadow;
    } cases[] = {
        {"gray", PageFormat::Gray, false, ShadowSide::Leading},
        {"colour", PageFormat::ColorPixel, false, ShadowSide::Leading},
        {"line order", PageFormat::ColorLine, true, ShadowSide::Leading},
        {"trailing", PageFormat::Gray, false, ShadowSide::Trailing},
    };
    for (const Case& c : cases) {
        PageSpec spec;
        spec.format = c.format;
        spec.blackBackground = c.blackBackground;
        spec.shadow = c.shadow;
        const SyntheticPage page = DrawPage(spec);
        const int bg = c.blackBackground ? 20 : 200;
        const int samples = c.format == PageFormat::Gray ? 1 : 3;
        EXPECT_EQ(page.width, 2835) << c.what;
        EXPECT_EQ(page.height, 3862) << c.what;
        EXPECT_EQ(page.sync, samples * 2835) << c.what;
        EXPECT_EQ(page.bytes.size(), static_cast<std::size_t>(page.sync * page.height));
        const bool lead = c.shadow == ShadowSide::Leading;
        for (int k = 0; k < samples; ++k) {
            EXPECT_EQ(page.at(1400, 1000, k), 240) << c.what; // paper
            EXPECT_EQ(page.at(100, 1000, k), bg) << c.what;   // beside it
            EXPECT_EQ(page.at(1400, 100, k), bg) << c.what;   // above it
            EXPECT_EQ(page.at(1400, 173, k), lead ? 60 : bg) << c.what;
            EXPECT_EQ(page.at(1400, 3688, k), lead ? bg : 60) << c.what;
            EXPECT_EQ(page.at(1400, 169, k), bg) << c.what;                 // past the band
            EXPECT_EQ(page.at(177, 1000, k), (bg + 3 * 240) / 4) << c.what; // 1 of 4 columns outside
            EXPECT_EQ(page.at(2657, 1000, k), (3 * 240 + bg + 2) / 4) << c.what;
        }
    }
    // Text strokes start 10 mm inside: the first line at 177.06 + 118.11.
    const SyntheticPage page = DrawPage(PageSpec{});
    EXPECT_EQ(page.at(300, 296), 40);
    EXPECT_EQ(page.at(300, 290), 240);
    EXPECT_EQ(page.at(250, 296), 240); // left of the text column
}

TEST(SyntheticPage, NoiseIsSeeded)
{
    PageSpec spec;
    spec.paper = {90, 55, 0, -1, -1};
    spec.xdpi = spec.ydpi = 150;
    spec.noise = 5;
    const SyntheticPage a = DrawPage(spec);
    const SyntheticPage b = DrawPage(spec);
    EXPECT_EQ(a.bytes, b.bytes);
    spec.seed = 2;
    const SyntheticPage c = DrawPage(spec);
    EXPECT_NE(a.bytes, c.bytes);
    bool varied = false;
    const long y = a.height / 2; // between text lines
    for (long x = 300; x < 320; ++x) {
        EXPECT_LE(std::abs(a.at(x, y) - 240), 5);
        varied = varied || a.at(x, y) != 240;
    }
    EXPECT_TRUE(varied);
}

TEST(SyntheticPage, DuplexBackIsMirroredAndShifted)
{
    PageSpec spec;
    spec.paper = {148, 210, 2, -1, -1};
    spec.xdpi = spec.ydpi = 200;
    const long offset = 12;
    const qortest::DuplexPages d = DrawDuplex(spec, offset);
    const SyntheticPage& f = d.front;
    const SyntheticPage& b = d.back;
    ASSERT_EQ(f.width, b.width);
    ASSERT_EQ(f.height, b.height);
    // The back's corners are the front's mirrored and moved down.
    const int mirror[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(b.paper.corner[i][0], f.width - f.paper.corner[mirror[i]][0], 1e-6);
        EXPECT_NEAR(b.paper.corner[i][1], f.paper.corner[mirror[i]][1] + offset, 1e-6);
    }
    EXPECT_EQ(b.paper.angleDeg, -2);
    // Pixels away from the shadows match their mirror images, strokes too.
    long strokes = 0, compared = 0;
    for (long y = 200; y < f.height - 200; y += 37)
        for (long x = 0; x < f.width; x += 7) {
            ++compared;
            strokes += f.at(x, y) == 40;
            EXPECT_EQ(b.at(f.width - 1 - x, y + offset), f.at(x, y)) << x << "," << y;
        }
    EXPECT_GT(strokes, 0);
    EXPECT_GT(compared, 0);
    // The shadow moved to the other edge: above the front's top, below the back's bottom.
    const long mid = f.width / 2;
    const double topAtMid = (f.paper.corner[0][1] + f.paper.corner[1][1]) / 2;
    const double bottomAtMid = (b.paper.corner[2][1] + b.paper.corner[3][1]) / 2;
    EXPECT_EQ(f.at(mid, static_cast<long>(topAtMid) - 3), 60);
    EXPECT_EQ(b.at(mid, static_cast<long>(topAtMid) + offset - 3), 200);
    EXPECT_EQ(b.at(mid, static_cast<long>(bottomAtMid) + 3), 60);
}

// A sleeve 230 x 320 mm upright at 300 dpi with the paper turned 3° inside:
// the sleeve's top is 15 mm down (177.17 lines), its belt 10 mm deep.
TEST(SyntheticPage, CarrierSleeveHasABeltAndShadowedEdges)
{
    PageSpec spec;
    spec.carrier = true;
    spec.paper = {148, 210, 3, -1, -1};
    const SyntheticPage page = DrawPage(spec);
    const long mid = page.width / 2;
    EXPECT_NEAR(page.sleeve.top, 15 * 300 / 25.4, 0.1); // the page rounds to whole lines
    EXPECT_NEAR(page.sleeve.widthPx, 230 * 300 / 25.4, 1e-9);
    EXPECT_EQ(page.at(mid, 175), 60); // sleeve shadow
    EXPECT_EQ(page.at(mid, 179), 30); // belt
    EXPECT_EQ(page.at(mid, 177 + 117), 30);
    EXPECT_EQ(page.at(mid, 177 + 120), 200);                  // clear sleeve
    EXPECT_EQ(page.at(page.width / 2, page.height / 2), 240); // paper, between text lines
    EXPECT_EQ(page.paper.angleDeg, 3);
    EXPECT_EQ(page.sleeve.angleDeg, 0);
}

} // namespace

} // namespace synthetic_page_test
