// The carrier-sheet helpers: owned images, cut-outs, gray copies, the
// area-weighted resolution reduction and the point arithmetic, each against
// values worked by hand.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "QorIp/detect/CarrierSheetFunc.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace carrier_sheet_func_test {

namespace {

using namespace CarrierSheet;
using Qor::tagPOINT;
using Qor::tagRECT;

// An 8-bit image over caller memory.
tagQORIMAGEINFO Wrap(std::vector<unsigned char>& px, long w, long h, long spp, unsigned long order = 0)
{
    tagQORIMAGEINFO im{};
    im.ulSize = sizeof im;
    im.lpImage = px.data();
    im.lWidth = w;
    im.lHeight = h;
    im.lBps = 8;
    im.lSpp = spp;
    im.ulRGBOrder = order;
    im.lSync = order == 1 ? w : w * spp;
    im.lXResolution = im.lYResolution = 300;
    return im;
}

// Releases an owned image at the end of a test.
struct Owned {
    tagQORIMAGEINFO im{};
    Owned() { im.ulSize = sizeof im; }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { release_image(&im); }
    unsigned char at(long x, long y) const { return im.lpImage[y * im.lSync + x]; }
};

TEST(CarrierSheetImage, AllocSetsTheLineLengthAndRefusesOtherDepths)
{
    struct Case {
        long spp, bps, width, sync;
        long rc, wantSync;
    };
    const Case cases[] = {{1, 8, 10, 0, 0, 10}, {3, 8, 10, 0, 0, 30},  {1, 1, 10, 0, 0, 2}, {1, 8, 10, 16, 0, 16},
                          {2, 8, 10, 0, -1, 0}, {1, 16, 10, 0, -1, 0}, {1, 8, 0, 0, -1, 0}};
    for (const Case& c : cases) {
        Owned o;
        o.im.lWidth = c.width;
        o.im.lHeight = 3;
        o.im.lSpp = c.spp;
        o.im.lBps = c.bps;
        o.im.lSync = c.sync;
        EXPECT_EQ(alloc_image(&o.im, 0x5A), c.rc) << c.spp << " " << c.bps << " " << c.width;
        if (c.rc == 0) {
            EXPECT_EQ(o.im.lSync, c.wantSync);
            EXPECT_EQ(o.im.tImageSize, static_cast<unsigned long>(3 * c.wantSync));
            EXPECT_EQ(o.im.lpImage[3 * c.wantSync - 1], 0x5A);
        }
    }
}

TEST(CarrierSheetImage, CutoutIsClippedToTheSource)
{
    std::vector<unsigned char> px(5 * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<unsigned char>(i);
    const tagQORIMAGEINFO src = Wrap(px, 5, 4, 1);
    Owned o;
    ASSERT_EQ(cutout_bitmap(&src, &o.im, 3, 2, 10, 10), 0);
    EXPECT_EQ(o.im.lWidth, 2);
    EXPECT_EQ(o.im.lHeight, 2);
    EXPECT_EQ(o.im.lSync, 2);
    EXPECT_EQ(o.at(0, 0), 13);
    EXPECT_EQ(o.at(1, 1), 19);
    Owned bad;
    EXPECT_EQ(cutout_bitmap(&src, &bad.im, 0, 0, 0, 1), 87);
    EXPECT_EQ(cutout_bitmap(&src, &bad.im, 5, 0, 1, 1), 87);
    EXPECT_EQ(cutout_bitmap(nullptr, &bad.im, 0, 0, 1, 1), 87);
    EXPECT_EQ(bad.im.lpImage, nullptr);
}

TEST(CarrierSheetImage, GrayCopyTakesTheSecondSample)
{
    std::vector<unsigned char> pixel = {1, 2, 3, 4, 5, 6}; // two pixels, one line
    std::vector<unsigned char> lines = {1, 4, 2, 5, 3, 6}; // the same in line order
    for (bool lineOrder : {false, true}) {
        const tagQORIMAGEINFO src = lineOrder ? Wrap(lines, 2, 1, 3, 1) : Wrap(pixel, 2, 1, 3);
        Owned o;
        ASSERT_EQ(to_gray_image(&o.im, &src), 0);
        EXPECT_EQ(o.im.lSpp, 1);
        EXPECT_EQ(o.at(0, 0), 2);
        EXPECT_EQ(o.at(1, 0), 5);
        // A destination that holds pixels already is refused.
        EXPECT_EQ(to_gray_image(&o.im, &src), -1);
    }
}

TEST(CarrierSheetImage, ReductionWeighsTheCoveredArea)
{
    // 2/3: output j covers input [1.5 j, 1.5 j + 1.5): (0*2 + 30) / 3 = 10,
    // (30 + 60*2) / 3 = 50, (90*2 + 120) / 3 = 100, (120 + 150*2) / 3 = 140.
    std::vector<unsigned char> row = {0, 30, 60, 90, 120, 150};
    const tagQORIMAGEINFO wide = Wrap(row, 6, 1, 1);
    Owned x;
    ASSERT_EQ(to_rescn_x_bitmap(&wide, &x.im, 2, 3, 0, 100), 0);
    EXPECT_EQ(x.im.lWidth, 4);
    EXPECT_EQ(x.im.lXResolution, 200);
    const unsigned char want[4] = {10, 50, 100, 140};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(x.at(i, 0), want[i]) << i;

    const tagQORIMAGEINFO tall = Wrap(row, 1, 6, 1);
    Owned y;
    ASSERT_EQ(to_rescn_y_bitmap(&tall, &y.im, 2, 3, 0, 100), 0);
    EXPECT_EQ(y.im.lHeight, 4);
    EXPECT_EQ(y.im.lYResolution, 200);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(y.at(0, i), want[i]) << i;

    // First position and limit; a = b is a plain cut-out.
    Owned c;
    ASSERT_EQ(to_rescn_x_bitmap(&wide, &c.im, 3, 3, 2, 3), 0);
    EXPECT_EQ(c.im.lWidth, 3);
    EXPECT_EQ(c.at(0, 0), 60);
    EXPECT_EQ(c.at(2, 0), 120);

    Owned bad;
    EXPECT_EQ(to_rescn_x_bitmap(&wide, &bad.im, 3, 2, 0, 10), 87);
    EXPECT_EQ(to_rescn_x_bitmap(&wide, &bad.im, 1, 0, 0, 10), 87);
    EXPECT_EQ(to_rescn_y_bitmap(&tall, &bad.im, 3, 2, 0, 10), 87);
}

TEST(CarrierSheetImage, WhiteStaysWhiteInBothReductions)
{
    std::vector<unsigned char> px(8 * 8, 255);
    const tagQORIMAGEINFO src = Wrap(px, 8, 8, 1);
    Owned x, y;
    ASSERT_EQ(to_rescn_x_bitmap(&src, &x.im, 300, 600, 0, 100), 0);
    ASSERT_EQ(to_rescn_y_bitmap(&src, &y.im, 300, 600, 0, 100), 0);
    EXPECT_EQ(x.im.lWidth, 4);
    EXPECT_EQ(y.im.lHeight, 4);
    for (long i = 0; i < 4; ++i) {
        EXPECT_EQ(x.at(i, 7), 255);
        EXPECT_EQ(y.at(7, i), 255);
    }
}

TEST(CarrierSheetImage, LineOrderToPixelOrder)
{
    std::vector<unsigned char> lines = {1, 4, 2, 5, 3, 6};
    const tagQORIMAGEINFO src = Wrap(lines, 2, 1, 3, 1);
    Owned o;
    ASSERT_EQ(to_lineorder_color_bitmap(&src, &o.im), 0);
    const unsigned char want[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(o.im.lpImage[i], want[i]);
}

TEST(CarrierSheetImage, FillFromTheTopOrToTheBottom)
{
    for (bool upside : {true, false}) {
        std::vector<unsigned char> px(10, 0);
        tagQORIMAGEINFO im = Wrap(px, 1, 10, 1);
        im.lYResolution = 254; // 100 micrometres a line
        FillImageUpside(&im, 300, 255, upside);
        for (long i = 0; i < 10; ++i)
            EXPECT_EQ(px[static_cast<std::size_t>(i)], (upside ? i < 3 : i >= 7) ? 255 : 0) << upside << " " << i;
        FillImageUpside(&im, 1000000, 9, upside); // capped at the height
        EXPECT_EQ(px[0], 9);
        EXPECT_EQ(px[9], 9);
    }
}

TEST(CarrierSheetGeometry, CrossingOfASegmentWithALine)
{
    struct Case {
        tagPOINT p1, p2, p3, p4;
        int rc;
        tagPOINT at;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, {5, 0}},
        {{0, 0}, {4, 0}, {5, -5}, {5, 5}, 0, {}},       // the line lies beyond the segment
        {{0, 0}, {10, 0}, {5, 50}, {5, 60}, 1, {5, 0}}, // a line, not a segment
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, {}},      // parallel
        {{0, 0}, {10, 0}, {10, -1}, {10, 1}, 1, {10, 0}},
        {{0, 0}, {3, 3}, {1, -1}, {1, 5}, 1, {1, 1}},
        {{0, 0}, {-3, -2}, {-1, -9}, {-1, 9}, 1, {-1, 0}}, // -2/3 truncates to 0
    };
    for (const Case& c : cases) {
        tagPOINT at{-99, -99};
        EXPECT_EQ(is_cross_line(c.p1, c.p2, c.p3, c.p4, &at), c.rc);
        if (c.rc == 1) {
            EXPECT_EQ(at.x, c.at.x);
            EXPECT_EQ(at.y, c.at.y);
        }
    }
}

TEST(CarrierSheetGeometry, FourPointOrderAndTies)
{
    struct Case {
        tagPOINT in[4];
        tagPOINT lt, lb, rt, rb;
    };
    const Case cases[] = {
        {{{5, 0}, {0, 0}, {5, 10}, {0, 10}}, {0, 0}, {0, 10}, {5, 0}, {5, 10}},
        // Three share y 5: the earlier of them joins the top pair.
        {{{0, 0}, {9, 5}, {3, 5}, {6, 9}}, {0, 0}, {3, 5}, {9, 5}, {6, 9}},
        {{{0, 9}, {1, 5}, {3, 5}, {2, 5}}, {1, 5}, {0, 9}, {3, 5}, {2, 5}},
        // Equal x keeps the order.
        {{{2, 0}, {2, 1}, {2, 5}, {2, 6}}, {2, 0}, {2, 5}, {2, 1}, {2, 6}},
    };
    for (const Case& c : cases) {
        tagPOINT p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        CheckFourPoint(&p[0], &p[1], &p[2], &p[3]);
        const tagPOINT want[4] = {c.lt, c.lb, c.rt, c.rb};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p[i].x, want[i].x) << i;
            EXPECT_EQ(p[i].y, want[i].y) << i;
        }
    }
}

TEST(CarrierSheetGeometry, RotateFourPointTurnsByTheSlant)
{
    // A wide slant (4, 3) is the top edge's direction: c 4, s 3, length 5,
    // (10, 0) -> (8, 6), (0, 10) -> (-6, 8), (10, 10) -> (2, 14).  A narrow
    // one (3, 4) stands for the top edge (4, -3) and turns the other way:
    // (10, 0) -> (8, -6), (0, 10) -> (6, 8), (10, 10) -> (14, 2).
    struct Case {
        tagPOINT v;
        tagPOINT want[4]; // left-top, left-bottom, right-top, right-bottom
    };
    const Case cases[] = {
        {{4, 3}, {{0, 0}, {-6, 8}, {8, 6}, {2, 14}}},
        {{3, 4}, {{0, 0}, {6, 8}, {8, -6}, {14, 2}}},
        {{5, 0}, {{0, 0}, {0, 10}, {10, 0}, {10, 10}}}, // a zero component turns nothing
    };
    for (const Case& c : cases) {
        tagPOINT p[4] = {{0, 0}, {0, 10}, {10, 0}, {10, 10}};
        RotateFourPoint(&p[0], &p[1], &p[2], &p[3], c.v);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p[i].x, c.want[i].x) << c.v.x << "," << c.v.y << " " << i;
            EXPECT_EQ(p[i].y, c.want[i].y) << c.v.x << "," << c.v.y << " " << i;
        }
    }
}

TEST(CarrierSheetImage, FillOutsideFourPoint)
{
    // An 8 x 6 image and the outline (2, 0), (0, 5), (7, 1), (5, 6).  On line
    // y, with centre c = y + 0.5, the run goes from the left edge
    // x = 2 - 0.4 c (the bottom edge x = 5 (c - 5) on line 5) to the top edge
    // x = 2 + 5 c (line 0) or the right edge x = 7.4 - 0.4 c; pixels whose
    // centre x + 0.5 lies in the run stay.
    // Lines of 10 bytes: the padding stays as it is.
    qortest::TestImage img(8, 6, 8, 1, 0, 10, 100);
    tagQORIMAGEINFO& im = *img.rec();
    const tagPOINT four[4] = {{2, 0}, {0, 5}, {7, 1}, {5, 6}};
    ASSERT_EQ(fill_outside_four_point(&im, four, 255), 0);
    const char* want[6] = {
        "..###...", // 1.8 .. 4.5
        ".######.", // 1.4 .. 6.8
        ".#####..", // 1.0 .. 6.4
        ".#####..", // 0.6 .. 6.0
        "######..", // 0.2 .. 5.6
        "..###...", // 2.5 .. 5.2
    };
    for (long y = 0; y < 6; ++y) {
        std::string got;
        for (long x = 0; x < 8; ++x)
            got += img.line(y)[x] == 100 ? '#' : '.';
        EXPECT_EQ(got, want[y]) << "line " << y;
        EXPECT_EQ(img.line(y)[8], qortest::kPadJunk) << "line " << y;
        EXPECT_EQ(img.line(y)[9], qortest::kPadJunk) << "line " << y;
    }
    // Corners out of order leave the image alone.
    const tagPOINT crossed[4] = {{7, 1}, {5, 6}, {2, 0}, {0, 5}};
    EXPECT_EQ(fill_outside_four_point(&im, crossed, 0), 87);
    EXPECT_EQ(fill_outside_four_point(nullptr, four, 0), 87);
}

TEST(CarrierSheetGeometry, BuildSlant)
{
    struct Case {
        tagPOINT v;
        long xdpi, ydpi, um;
        tagPOINT want;
    };
    const Case cases[] = {
        {{1, 0}, 300, 300, 25400, {0, 300}},
        {{3, 4}, 300, 300, 25400, {180, 240}},
        // m 300: (5, 1) of length sqrt(26), P 300: (294, 58), x doubled.
        {{10, 1}, 600, 300, 25400, {588, 58}},
        {{0, 0}, 300, 300, 25400, {0, 300}}, // no slant counts as straight
        {{7, 2}, 0, 300, 25400, {7, 2}},
    };
    for (const Case& c : cases) {
        const tagPOINT got = BuildSlant(c.v, c.xdpi, c.ydpi, c.um);
        EXPECT_EQ(got.x, c.want.x) << c.v.x << "," << c.v.y;
        EXPECT_EQ(got.y, c.want.y) << c.v.x << "," << c.v.y;
    }
}

TEST(CarrierSheetGeometry, BuildSlantOfResolutionsAndLengthsOfAnyWord)
{
    // The steps multiply a resolution by a length in pixels: past every
    // image they saturate at the ends of the 32-bit words.
    struct Case {
        long xdpi, ydpi, um;
        tagPOINT want;
    };
    const Case cases[] = {
        {LONG_MAX, LONG_MAX, 25400, {INT32_MAX, INT32_MAX}},
        {300, 300, LONG_MAX, {INT32_MAX, INT32_MAX}},
        {300, 300, LONG_MIN, {INT32_MIN, INT32_MIN}},
        {1L << 40, 1L << 40, 25400, {INT32_MAX, INT32_MAX}},
    };
    for (const Case& c : cases) {
        const tagPOINT got = BuildSlant({3, 4}, c.xdpi, c.ydpi, c.um);
        EXPECT_EQ(got.x, c.want.x) << c.xdpi << " " << c.um;
        EXPECT_EQ(got.y, c.want.y) << c.xdpi << " " << c.um;
    }
}

TEST(CarrierSheetImage, ReductionOfResolutionsOfAnyWord)
{
    std::vector<unsigned char> row = {0, 30, 60, 90, 120, 150};
    const tagQORIMAGEINFO wide = Wrap(row, 6, 1, 1), tall = Wrap(row, 1, 6, 1);
    // Halving at resolutions past 32 bits: each output is the mean of two.
    Owned x, y;
    ASSERT_EQ(to_rescn_x_bitmap(&wide, &x.im, 1L << 40, 1L << 41, 0, 100), 0);
    ASSERT_EQ(to_rescn_y_bitmap(&tall, &y.im, 1L << 40, 1L << 41, 0, 100), 0);
    EXPECT_EQ(x.im.lWidth, 3);
    EXPECT_EQ(x.im.lXResolution, 150);
    EXPECT_EQ(y.im.lHeight, 3);
    const unsigned char want[3] = {15, 75, 135};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(x.at(i, 0), want[i]) << i;
        EXPECT_EQ(y.at(0, i), want[i]) << i;
    }
    // Positions that pass a long are refused.
    Owned bad;
    EXPECT_EQ(to_rescn_x_bitmap(&wide, &bad.im, LONG_MAX / 2, LONG_MAX, 0, 10), 87);
    EXPECT_EQ(to_rescn_y_bitmap(&tall, &bad.im, LONG_MAX / 2, LONG_MAX, 0, 10), 87);
    EXPECT_EQ(bad.im.lpImage, nullptr);

    // A length times a resolution past a long covers the whole image.
    std::vector<unsigned char> px(10, 0);
    tagQORIMAGEINFO im = Wrap(px, 1, 10, 1);
    im.lYResolution = 254;
    FillImageUpside(&im, LONG_MAX, 7, true);
    EXPECT_EQ(px, std::vector<unsigned char>(10, 7));

    // Scaling by resolutions of any word: x by (2^63 - 1) / (2^62 - 1), just
    // above 2; y by the inverse, just below 1/2 (300 gives 149).
    tagROTATEINFO rot{};
    rot.leftTop = {600, 300};
    rot.lSrcWidth = 2000;
    rot_info_rescon(&rot, LONG_MAX, LONG_MAX / 2, LONG_MAX / 2, LONG_MAX);
    EXPECT_EQ(rot.leftTop.x, 1200);
    EXPECT_EQ(rot.leftTop.y, 149);
    EXPECT_EQ(rot.lSrcWidth, 4000);
}

TEST(CarrierSheetGeometry, ResolutionScaling)
{
    tagROTATEINFO rot{};
    rot.leftTop = {600, 300};
    rot.rightBottom = {1200, 900};
    rot.lSrcWidth = 2000;
    rot_info_rescon(&rot, 300, 600, 300, 300);
    EXPECT_EQ(rot.leftTop.x, 300);
    EXPECT_EQ(rot.leftTop.y, 300);
    EXPECT_EQ(rot.rightBottom.x, 600);
    EXPECT_EQ(rot.lSrcWidth, 1000);
    EXPECT_EQ(rot.slantVector.x, 1) << "a zero slant becomes (1, 0)";
    EXPECT_EQ(rot.slantVector.y, 0);

    tagDETECTSLANTSIZEEXBASIC r{};
    r.leftTop = {10, 20};
    r.rightBottom = {30, 40};
    rescon_four_point(&r, 2, 1, 1, 2);
    EXPECT_EQ(r.leftTop.x, 20);
    EXPECT_EQ(r.leftTop.y, 10);
    EXPECT_EQ(r.rightBottom.y, 20);
    tagRECT rc{10, 20, 30, 40};
    rescon_rect(&rc, 1, 0, 3, 2); // b 0: x untouched
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.bottom, 60);

    const tagPOINT pts[3] = {{5, 9}, {-2, 4}, {7, 1}};
    tagRECT box{1, 1, 1, 1};
    get_rect_from_points(&box, pts, 3);
    EXPECT_EQ(box.left, -2);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 7);
    EXPECT_EQ(box.bottom, 9);
    get_rect_from_points(&box, nullptr, 3);
    EXPECT_EQ(box.right, 0);
}

TEST(CarrierSheetGeometry, RectangleAgainstQuadrilateral)
{
    // The square 0..10 turned by v against a quadrilateral (left-top,
    // left-bottom, right-top, right-bottom).
    //  - Unturned, x 5..15, y -4..6: the edges cross at (10, 6) and (5, 0);
    //    the square's corner (10, 0) lies inside the quadrilateral, its
    //    corner (5, 6) inside the square.  The edges' prolongations, which
    //    cross at (0, 6) and (5, 10), lie outside the overlap.
    //  - Turned by (4, 3) about the origin: (0, 0), (-6, 8), (2, 14), (8, 6)
    //    around, against (0, 0)..(8, 8): the edges cross at (0, 0), (6, 8)
    //    (6.5 truncated) and (8, 6); the quadrilateral's corner (0, 8) lies
    //    inside the turned square.  The prolongations, such as the turned
    //    bottom edge meeting x = 0 at (0, 12.5), lie outside the overlap.
    //  - A quadrilateral far away: nothing is collected, the square stays.
    struct Case {
        tagPOINT quad[4];
        tagPOINT v;
        tagRECT want;
    };
    const Case cases[] = {
        {{{5, -4}, {5, 6}, {15, -4}, {15, 6}}, {1, 0}, {5, 0, 10, 6}},
        {{{0, 0}, {0, 8}, {8, 0}, {8, 8}}, {4, 3}, {0, 0, 8, 8}},
        {{{100, 100}, {100, 110}, {110, 100}, {110, 110}}, {1, 0}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        tagRECT r{0, 0, 10, 10};
        compare_rect_and_four_point(&r, c.v, c.quad);
        EXPECT_EQ(r.left, c.want.left) << c.v.x << "," << c.v.y;
        EXPECT_EQ(r.top, c.want.top) << c.v.x << "," << c.v.y;
        EXPECT_EQ(r.right, c.want.right) << c.v.x << "," << c.v.y;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.v.x << "," << c.v.y;
    }
    const tagPOINT* quad = cases[0].quad;

    tagDETECTSLANTSIZEEXBASIC rec{};
    rec.rectXY = {0, 0};
    rec.rectSize = {10, 10};
    rec.leftTop = quad[0];
    rec.leftBottom = quad[1];
    rec.rightTop = quad[2];
    rec.rightBottom = quad[3];
    tagROTATEINFO rot{};
    rot.slantVector = {1, 0};
    rot.leftTop = {100, 50};
    // The overlap x 5..10, y 0..6 moved by (100, 50), x halved: 52..55.
    calc_rect_core_for_carrier_sheet(&rec, &rot, 1, 2, 1, 1);
    EXPECT_EQ(rec.rectXY.cx, 52);
    EXPECT_EQ(rec.rectXY.cy, 50);
    EXPECT_EQ(rec.rectSize.cx, 3);
    EXPECT_EQ(rec.rectSize.cy, 6);
}

TEST(CarrierSheetGeometry, RotationRecordsFromAResult)
{
    tagDETECTSLANTSIZEEXBASIC r{};
    r.rectXY = {10, 20};
    r.rectSize = {100, 50};
    r.leftTop = {1, 2};
    r.rightBottom = {7, 8};
    r.slantVector = {9, 1};
    tagROTATEINFO rot{};
    rot.lBitsPerPixel = 24;
    Result2RotInfo_CutOut(&r, &rot);
    EXPECT_EQ(rot.leftBottom.y, 70);
    EXPECT_EQ(rot.rightTop.x, 110);
    EXPECT_EQ(rot.slantVector.x, 100);
    EXPECT_EQ(rot.slantVector.y, 0);
    EXPECT_EQ(rot.bPage, 1);
    EXPECT_EQ(rot.lBitsPerPixel, 0);
    Result2RotInfo_Deskew(&r, &rot);
    EXPECT_EQ(rot.rightBottom.x, 7);
    EXPECT_EQ(rot.slantVector.x, 9);
    EXPECT_EQ(WriteDebugBitmap_Count(nullptr, nullptr), -1);
    EXPECT_EQ(WriteDebugCarrierSheetInputImage(nullptr, nullptr), -1);
}

} // namespace

} // namespace carrier_sheet_func_test
