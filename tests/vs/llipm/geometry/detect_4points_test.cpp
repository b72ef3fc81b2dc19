// The four-point filters with the real detector, run by a band controller
// as the model chain runs them: generated one-sided pages, front and back
// pairs and a page in a carrier sleeve, whole and in bands.  The corners
// must lie within 2 mm of the generated sheet's (3 mm in a sleeve) and the
// slant within 0.3 degrees (0.5 in a sleeve).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "llipm/geometry/Detect4Points.h"
#include "llipm/framework/IPController.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_4points_test {

using qortest::PageFormat;
using qortest::PageSpec;
using qortest::ShadowSide;
using qortest::SyntheticPage;

// The reference points at the header CImg converts to, so writes through its lpImage land in the
// image itself.
Qor::tagIMAGEINFO& PageInfo(CImg& img) { return *static_cast<Qor::tagIMAGEINFO*>(img); }

// Lines [from, from + count) of a generated page as an image.
CImg Lines(const SyntheticPage& p, long from, long count)
{
    CImg img;
    const long spp = p.bpp / 8;
    // createImg is given the length of one colour plane's line when the order is not 0, while the
    // page's sync counts the bytes of all channels: 3600 bytes with 3 channels become 1200. With
    // order 0 the sync goes in undivided.
    const long sync = p.order != 0 ? p.sync / spp : p.sync;
    // An image that could not be made, or that is null, goes back before the copy below, which
    // needs a pixel buffer.
    if (!img.createImg(p.width, count, sync, 8, spp, p.order, p.xdpi, p.ydpi) || img.isNull())
        return img;
    const long line = p.sync;
    std::memcpy(PageInfo(img).lpImage, p.bytes.data() + from * line, static_cast<size_t>(count * line));
    return img;
}

// The band heights of a page: one whole page, or bands of `band` lines and
// an empty last band after them.
std::vector<long> Bands(long height, long band)
{
    // Without this case a band of 0 would never advance y in the loop below.
    if (band == 0)
        return {height};
    std::vector<long> b;
    // A height of 150 in bands of 64 gives 64, 64, 22 and then the closing 0; a height of 128
    // gives 64, 64, 0. The real heights add up to the page's height.
    for (long y = 0; y < height; y += band)
        b.push_back(std::min(band, height - y));
    b.push_back(0);
    return b;
}

// Four bands run as FIRST, MIDDLE, MIDDLE, LAST. A list from Bands with a band height holds at
// least two entries for a page with lines, so FIRST and LAST fall on different steps and LAST
// carries the empty band.
tagIMAGESTATE StateOf(size_t i, size_t n)
{
    if (n == 1)
        return IMAGE_STATE_PAGE;
    return i == 0 ? IMAGE_STATE_FIRST : i + 1 == n ? IMAGE_STATE_LAST : IMAGE_STATE_MIDDLE;
}

// Checks one side's record against the drawn sheet: the worst of the four corners, the slant, then
// each edge of the document rectangle. The edges are compared separately, so a failure names the
// one that is off.
void ExpectCorners(const tagDETECT4POINTSINFO& d, const SyntheticPage& p, const qortest::SheetAnswer& sheet, double mm,
                   double deg, const char* side)
{
    const Qor::tagPOINT pts[4] = {d.LeftTop, d.RightTop, d.LeftBottom, d.RightBottom};
    EXPECT_LE(qortest::WorstCornerMm(sheet, pts, p.xdpi, p.ydpi), mm) << side << " " << qortest::PointsText(pts);
    EXPECT_LE(std::fabs(qortest::SlantDegrees(d.vectorSlant, p.xdpi, p.ydpi) - sheet.angleDeg), deg)
        << side << " slant " << d.vectorSlant.x << "," << d.vectorSlant.y;
    // These are pixels per millimetre, one for each axis. At 200 dpi that is about 7.87, so a
    // limit of 2 mm allows nearly 16 pixels.
    const double mmX = p.xdpi / 25.4, mmY = p.ydpi / 25.4;
    EXPECT_LE(std::fabs(d.rectDoc.left - sheet.left) / mmX, mm) << side << " left";
    EXPECT_LE(std::fabs(d.rectDoc.top - sheet.top) / mmY, mm) << side << " top";
    EXPECT_LE(std::fabs(d.rectDoc.right - sheet.right) / mmX, mm) << side << " right";
    EXPECT_LE(std::fabs(d.rectDoc.bottom - sheet.bottom) / mmY, mm) << side << " bottom";
}

tagDETECT4POINTSINFO NoTrims()
{
    tagDETECT4POINTSINFO d{};
    // The record's size is set after zeroing, since readers use it to tell which fields the record
    // is long enough to hold.
    d.ulSize = kDetect4PointsInfoSize;
    return d;
}

struct PageCase {
    PageFormat format;
    double angle;
    long dpi;
    long band; // 0: whole page
};

class Detect4PointsPage : public testing::TestWithParam<PageCase> {};

TEST_P(Detect4PointsPage, OneSidedCorners)
{
    const PageCase c = GetParam();
    PageSpec spec;
    spec.format = c.format;
    spec.xdpi = spec.ydpi = c.dpi;
    spec.paper = {148, 210, c.angle, -1, -1};
    spec.shadow = ShadowSide::Leading; // the front's arrangement
    const SyntheticPage page = qortest::DrawPage(spec);

    tagDETECT4POINTSINFO points = NoTrims();
    CDetect4Points::INFO info{};
    info.ulSize = sizeof info;
    // The filter writes its result through this pointer, so the record has to outlive the
    // controller's last step.
    info.pDetect4PointsInfo = &points;
    info.sensorPos[0] = info.sensorPos[1] = {-1, -1};
    info.lWidth = page.width;
    info.lHeight = page.height;
    info.shadowID = 1;
    CIPController<CDetect4Points> controller;
    const std::vector<long> bands = Bands(page.height, c.band);
    long y = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        CImg band = Lines(page, y, bands[i]);
        // This copy keeps the buffer address from before the step; comparing it afterwards shows
        // that the filter left the band in its own buffer.
        const Qor::tagIMAGEINFO before = PageInfo(band);
        ASSERT_EQ(RTN_OK, RunStep(controller, IP_MODE_HOLD_LINES2, band, &info, StateOf(i, bands.size()))) << i;
        EXPECT_EQ(before.lpImage, PageInfo(band).lpImage) << "the image is not changed";
        // After the last real band y equals the page height, so the empty band copies nothing.
        y += bands[i];
    }
    ExpectCorners(points, page, page.paper, 2.0, 0.3, "front");
    // The controller and its filter are still alive here, so the detector must have been let go by
    // the final step and not by a destructor.
    EXPECT_FALSE(controller.filter()->holdsDetectorForTest());
}

INSTANTIATE_TEST_SUITE_P(Pages, Detect4PointsPage,
                         testing::Values(PageCase{PageFormat::Gray, 3, 200, 0}, PageCase{PageFormat::Gray, -2, 200, 64},
                                         PageCase{PageFormat::ColorPixel, 3, 200, 100},
                                         PageCase{PageFormat::ColorPixel, 0, 150, 0}));

struct PairCase {
    double angle;
    long band;
    bool sleeve;
};

class Detect4PointsPair : public testing::TestWithParam<PairCase> {};

TEST_P(Detect4PointsPair, BothSidesCorners)
{
    const PairCase c = GetParam();
    PageSpec spec;
    if (c.sleeve) {
        spec.xdpi = spec.ydpi = 150;
        spec.carrier = true;
        // Only the paper takes the case's angle; the sleeve lies straight. The expected corners
        // are therefore the paper's, not the sleeve's.
        spec.sleeve = {216, 320, 0, -1, -1};
        spec.paper = {105, 148, c.angle, -1, -1};
        spec.marginMm = 10;
        spec.beltMm = 12; // the model's sleeves: a belt past 1 + 9.7 mm
    } else {
        spec.xdpi = spec.ydpi = 200;
        spec.paper = {148, 210, c.angle, -1, -1};
    }
    spec.shadow = ShadowSide::Leading;
    // With an offset of 0 the two sides line up, so the same y and band height serve both pages
    // below.
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);

    tagDETECT4POINTSINFO front = NoTrims(), back = NoTrims();
    back.bCarrierSheetMode = c.sleeve ? 1 : 0;
    if (c.sleeve) // the sleeve's nominal size picks its kind
        front.Size = {static_cast<int32_t>(std::lround(216 * spec.xdpi / 25.4)),
                      static_cast<int32_t>(std::lround(320 * spec.ydpi / 25.4))};
    // It is declared outside the loop because info keeps its address; each step puts a new band
    // into this same object.
    CImg backImage;
    CDetect4PointsDuplex::INFO info{};
    info.ulSize = sizeof info;
    info.pFrontInfo = &front;
    info.pBackInfo = &back;
    info.sensorPos[0] = info.sensorPos[1] = {-1, -1};
    info.lWidth = pages.front.width;
    info.lHeight = pages.front.height;
    info.pBackImage = &backImage;
    info.shadowID = 1;
    info.bCarrierSheetMode = back.bCarrierSheetMode;
    CIPController<CDetect4PointsDuplex> controller;
    const std::vector<long> bands = Bands(pages.front.height, c.band);
    long y = 0;
    long frontLines = 0, backLines = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        CImg band = Lines(pages.front, y, bands[i]);
        backImage = Lines(pages.back, y, bands[i]);
        ASSERT_EQ(RTN_OK, RunStep(controller, IP_MODE_HOLD_LINES2, band, &info, StateOf(i, bands.size()))) << i;
        // In this mode the filter may hold lines back and return them in a later step, so the
        // heights are counted after each step instead of being taken from the bands. A null image
        // counts as no lines.
        frontLines += band.isNull() ? 0 : PageInfo(band).lHeight;
        backLines += backImage.isNull() ? 0 : PageInfo(backImage).lHeight;
        y += bands[i];
    }
    EXPECT_EQ(pages.front.height, frontLines) << "every line comes out once";
    EXPECT_EQ(pages.back.height, backLines);
    const double mm = c.sleeve ? 3.0 : 2.0, deg = c.sleeve ? 0.5 : 0.3;
    ExpectCorners(front, pages.front, pages.front.paper, mm, deg, "front");
    ExpectCorners(back, pages.back, pages.back.paper, mm, deg, "back");
    EXPECT_FALSE(controller.filter()->holdsDetectorForTest());
}

// Both the plain pair and the sleeve run once as a whole page and once in bands, with slants to
// either side.
INSTANTIATE_TEST_SUITE_P(Pairs, Detect4PointsPair,
                         testing::Values(PairCase{3, 0, false}, PairCase{-2, 64, false}, PairCase{2, 0, true},
                                         PairCase{-1, 100, true}));

} // namespace detect_4points_test
