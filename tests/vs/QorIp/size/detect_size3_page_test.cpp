// The simplex size detector on synthetic pages: corners and angle against
// the pages' known answers, whole and in bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "QorIp/size/DetectSize3.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_size3_page_test {

namespace {

using Opt = CDetectSize3::tagOPTION;
using Info = CDetectSize3::tagDETECTSIZEINFO;
using qortest::PageFormat;
using qortest::PageSpec;
using qortest::ShadowSide;

// The detector driven as the page pipeline drives it: thresholds swapped
// when the shadow lies on the top edge, no inset, the rest defaulted.
Info Detect(const qortest::SyntheticPage& page, bool shadowAtTop, long bandLines, void (*adjust)(Opt&) = nullptr)
{
    // Zeroing first gives any field not set below a known value; -1 is what asks for a default.
    Opt o{};
    o.size = sizeof(Opt);
    o.sensor1x = o.sensor1y = o.sensor2x = o.sensor2y = -1;
    o.lowThreshold = shadowAtTop ? 50 : 10;
    o.highThreshold = shadowAtTop ? 10 : 50;
    o.inset = 0;
    o.lineDistance = o.runCap = o.darkLevel = -1;
    o.shadowAtTop = shadowAtTop ? 1 : 0;
    // Runs after the defaults are in place, so a caller's changes win, and before Initialize,
    // which has to see them.
    if (adjust != nullptr)
        adjust(o);
    CImg::tagIMGSET set{const_cast<unsigned char*>(page.bytes.data()),
                        page.width,
                        page.height,
                        page.sync,
                        page.xdpi,
                        page.ydpi,
                        page.bpp,
                        page.order};
    CDetectSize3 d;
    EXPECT_EQ(d.Initialize(set, o), 0);
    // The calls must come in the order first, mid for each later band, last, then result. A page
    // that fits in one band never reaches mid. The final band may be shorter: 250 lines in bands
    // of 100 give heights of 100, 100 and 50.
    for (long y = 0; y < page.height; y += bandLines) {
        // Each band in its own buffer, freed after the band.
        const long h = std::min(bandLines, page.height - y);
        std::vector<unsigned char> copy(page.bytes.begin() + y * page.sync, page.bytes.begin() + (y + h) * page.sync);
        // Everything but the pixels and the height stays as for the whole page, so the line layout
        // matches what Initialize was given.
        CImg::tagIMGSET band = set;
        band.img = copy.data();
        band.height = h;
        EXPECT_EQ(y == 0 ? d.first(band) : d.mid(band), 0);
    }
    CImg::tagIMGSET none{};
    // By now every band buffer is gone and this set is empty, so the detector has to finish from
    // what it gathered itself.
    EXPECT_EQ(d.last(none), 0);
    Info info{};
    // The structure's size is filled in before the call, as it is for the options.
    info.size = sizeof(Info);
    EXPECT_EQ(d.result(info, o), 0);
    return info;
}

struct Case {
    double angle;
    ShadowSide shadow;
    PageFormat format;
    long xdpi, ydpi;
    // Lines per band. A value such as 1 << 20, or 1048576, exceeds the page height, so std::min in
    // Detect cuts it to the page and the whole page goes in at once.
    long band;
    // The defaults describe a card, so cases that stop after the band height get 90 by 55 mm;
    // sheets name both sizes.
    double widthMm = 90;
    double heightMm = 55;
};

class DetectSize3Page : public ::testing::TestWithParam<Case> {};

// Draws a page from the case, runs the detector over it and compares the result with the geometry
// it was drawn from, so the limits hold without stored golden values.
TEST_P(DetectSize3Page, CornersAndAngleWithinLimits)
{
    const Case c = GetParam();
    PageSpec spec;
    spec.format = c.format;
    spec.xdpi = c.xdpi;
    spec.ydpi = c.ydpi;
    spec.paper.widthMm = c.widthMm;
    spec.paper.heightMm = c.heightMm;
    spec.paper.angleDeg = c.angle;
    spec.shadow = c.shadow;
    const qortest::SyntheticPage page = qortest::DrawPage(spec);
    // A leading shadow is the one at the top edge, and this flag also makes Detect swap the
    // thresholds.
    const bool top = c.shadow == ShadowSide::Leading;
    const Info info = Detect(page, top, c.band);
    // The slant is in pixels, so both resolutions are needed to get an angle on paper: at 300 by
    // 150 dpi a 45 degree line runs two pixels across for each one down.
    const double got = qortest::SlantDegrees(info.slant, c.xdpi, c.ydpi);
    EXPECT_LE(std::fabs(got - c.angle), 0.3) << "slant " << info.slant.x << "," << info.slant.y;
    // The 0.3 degree limit alone would let a straight card through with a slant of nearly 3 pixels
    // over its 90 mm at 150 dpi. A minimum of 0 demands that one component is zero and neither is
    // negative.
    if (c.angle == 0) {
        EXPECT_EQ(std::min(info.slant.x, info.slant.y), 0) << "a straight page has no slant at all";
    }
    // The limit is in millimetres so that it means the same at every resolution: 2 mm is about 12
    // pixels at 150 dpi and 47 at 600.
    EXPECT_LE(qortest::WorstCornerMm(page.paper, info.pt, c.xdpi, c.ydpi), 2.0)
        << "points " << qortest::PointsText(info.pt);
}

// Unequal resolutions in both directions are included, since swapping xdpi and ydpi would go
// unnoticed on square pixels.
INSTANTIATE_TEST_SUITE_P(Cards, DetectSize3Page,
                         ::testing::Values(Case{0, ShadowSide::Trailing, PageFormat::Gray, 150, 150, 1 << 20},
                                           Case{2, ShadowSide::Trailing, PageFormat::Gray, 150, 150, 100},
                                           Case{-2, ShadowSide::Trailing, PageFormat::ColorPixel, 150, 150, 100},
                                           Case{1, ShadowSide::Leading, PageFormat::Gray, 150, 150, 1 << 20},
                                           Case{-5, ShadowSide::Leading, PageFormat::ColorLine, 150, 150, 37},
                                           Case{0.5, ShadowSide::Trailing, PageFormat::Gray, 300, 150, 100},
                                           Case{-1, ShadowSide::Trailing, PageFormat::Gray, 150, 300, 100},
                                           Case{5, ShadowSide::Trailing, PageFormat::ColorLine, 200, 200, 100},
                                           Case{-0.5, ShadowSide::Leading, PageFormat::ColorPixel, 600, 300, 100},
                                           Case{0, ShadowSide::Leading, PageFormat::Gray, 200, 200, 1 << 20}));

INSTANTIATE_TEST_SUITE_P(Sheets, DetectSize3Page,
                         ::testing::Values(Case{1, ShadowSide::Trailing, PageFormat::Gray, 150, 150, 100, 148, 210},
                                           Case{-2, ShadowSide::Leading, PageFormat::Gray, 150, 150, 1 << 20, 210,
                                                297}));

// The rest of the angles, sizes and resolutions, each page once, the
// format, shadow side and banding turning round with them.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectSize3Page,
    ::testing::Values(Case{-0.5, ShadowSide::Trailing, PageFormat::ColorLine, 200, 200, 1 << 20, 148, 210},
                      Case{2, ShadowSide::Leading, PageFormat::ColorPixel, 300, 300, 100, 210, 297},
                      Case{-5, ShadowSide::Trailing, PageFormat::Gray, 300, 600, 100},
                      Case{0.5, ShadowSide::Leading, PageFormat::Gray, 600, 600, 100},
                      Case{-2, ShadowSide::Trailing, PageFormat::ColorPixel, 200, 200, 100, 148, 210},
                      Case{5, ShadowSide::Leading, PageFormat::ColorLine, 300, 150, 1 << 20, 148, 210},
                      Case{1, ShadowSide::Trailing, PageFormat::Gray, 300, 300, 100, 210, 297},
                      Case{0, ShadowSide::Trailing, PageFormat::ColorPixel, 300, 300, 1 << 20, 210, 297}));

// Caller values at the ends of their range (an inset and sensor positions
// far off the page) give a result without overflowing anywhere.
TEST(DetectSize3Hostile, ExtremeOptionsOnASlantedCard)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = 150;
    spec.paper.widthMm = 90;
    spec.paper.heightMm = 55;
    spec.paper.angleDeg = 2;
    spec.shadow = ShadowSide::Trailing;
    const qortest::SyntheticPage page = qortest::DrawPage(spec);
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one braced list.
    for (auto adjust : {+[](Opt& o) { o.inset = INT32_MAX; },
                        +[](Opt& o) {
                            // The two sensors differ by 2147483647 in both x and y, so a product
                            // of such differences no longer fits in 32 bits.
                            o.sensor1x = INT32_MAX;
                            o.sensor1y = 0;
                            o.sensor2x = 0;
                            o.sensor2y = INT32_MAX;
                        }}) {
        const Info info = Detect(page, false, 100, adjust);
        // No correct corners are defined for such options, so only the signs are checked here,
        // along with the zero return codes inside Detect.
        EXPECT_GE(info.slant.x, 0);
        EXPECT_GE(info.slant.y, 0);
    }
}

} // namespace

} // namespace detect_size3_page_test
