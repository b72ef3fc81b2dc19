// The black-background side-edge detector on synthetic pages: corners and
// angle against the pages' known answers, gray and both colour orders,
// whole and in bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "QorIp/size/DetectSlantAndSizeSideEdge.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace side_edge_page_test {

namespace {

using Side = CDetectSlantAndSize_SideEdge;
using qortest::PageFormat;
using qortest::PageSpec;
using qortest::ShadowSide;

struct Found {
    Qor::tagRECT rect{};
    Qor::tagPOINT slant{};
    Qor::tagPOINT pt[4]{};
};

// One detector goes through Initialize, Image for each band, Calc and GetResult in that order.
// Initialize sees the record of the whole page, Image only the lines of its band. The checks are
// EXPECTs, so a failed step is reported and the result is still returned for comparison.
Found Detect(const qortest::SyntheticPage& page, long bandLines)
{
    Side::tagOPTION o{};
    o.size = sizeof o;
    o.threshold = 128;
    o.minRun = 2000;
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    r.lpImage = const_cast<unsigned char*>(page.bytes.data());
    r.lWidth = page.width;
    r.lHeight = page.height;
    r.lBps = 8;
    r.lSpp = page.bpp / 8;
    r.ulRGBOrder = page.order;
    // A line of a page with separate colour planes holds its three planes one after another, while
    // the record's stride counts a single plane, hence the third.
    r.lSync = page.order != 0 ? page.sync / 3 : page.sync;
    r.lXResolution = page.xdpi;
    r.lYResolution = page.ydpi;
    Side d;
    EXPECT_EQ(d.Initialize(&r, &o), 0);
    // With bands of 100 lines a page of 250 lines goes in as 100, 100 and 50; a page shorter than
    // one band goes in whole.
    for (long y = 0; y < page.height; y += bandLines) {
        // Each band in its own buffer, freed after the band.
        const long h = std::min(bandLines, page.height - y);
        // The step from line to line is page.sync, not r.lSync, because a planar line has to be
        // copied with all three of its planes.
        std::vector<unsigned char> copy(page.bytes.begin() + y * page.sync, page.bytes.begin() + (y + h) * page.sync);
        tagQORIMAGEINFO band = r;
        band.lpImage = copy.data();
        band.lHeight = h;
        EXPECT_EQ(d.Image(&band), 0);
    }
    EXPECT_EQ(d.Calc(&o), 0);
    Found f;
    d.GetResult(&f.rect, &f.slant, f.pt);
    return f;
}

struct Case {
    double angle;
    PageFormat format;
    long xdpi, ydpi;
    long band;
    double widthMm = 90;
    double heightMm = 55;
};

class SideEdgePage : public ::testing::TestWithParam<Case> {};

TEST_P(SideEdgePage, CornersAndAngleWithinLimits)
{
    const Case c = GetParam();
    PageSpec spec;
    spec.format = c.format;
    spec.xdpi = c.xdpi;
    spec.ydpi = c.ydpi;
    spec.paper.widthMm = c.widthMm;
    spec.paper.heightMm = c.heightMm;
    spec.paper.angleDeg = c.angle;
    spec.blackBackground = true;
    spec.shadow = ShadowSide::None;
    const qortest::SyntheticPage page = qortest::DrawPage(spec);
    const Found f = Detect(page, c.band);
    // The slant is in square pixels of the finer resolution.
    const Qor::tagPOINT s = f.slant;
    EXPECT_LE(std::fabs(qortest::SlantDegrees(s, 1, 1) - c.angle), 0.3) << "slant " << s.x << "," << s.y;
    if (c.angle == 0) {
        // The smaller component is 0 for (n, 0) as well as for (0, n), and a negative component
        // fails; the check does not fix the axis.
        EXPECT_EQ(std::min(s.x, s.y), 0) << "a straight page has no slant at all";
    }
    // The corners stay in the image's own pixels, so unlike the slant they need both resolutions
    // to become millimetres.
    EXPECT_LE(qortest::WorstCornerMm(page.paper, f.pt, c.xdpi, c.ydpi), 2.0) << "points " << qortest::PointsText(f.pt);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SideEdgePage,
    ::testing::Values(Case{0, PageFormat::Gray, 200, 200, 1 << 20}, Case{1, PageFormat::ColorPixel, 200, 200, 100},
                      Case{-1, PageFormat::ColorLine, 200, 200, 100}, Case{5, PageFormat::Gray, 300, 300, 100},
                      Case{-5, PageFormat::ColorPixel, 300, 300, 1 << 20},
                      Case{0, PageFormat::ColorLine, 300, 300, 100, 148, 210}, Case{1, PageFormat::Gray, 600, 600, 100},
                      Case{-5, PageFormat::ColorLine, 600, 600, 100}, Case{5, PageFormat::ColorPixel, 600, 300, 100},
                      Case{-1, PageFormat::Gray, 300, 600, 100}));

} // namespace

} // namespace side_edge_page_test
