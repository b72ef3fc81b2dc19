// Unusual scanning direction: the half turn with its cut to the page
// length and the records turned with the page (the A4 case worked by hand),
// the mirror of gray and colour pages, the modes that do nothing or are
// refused, and a length sum below one line, which changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "llipm/geometry/CorrectUnusualScanningDirection.h"
#include "llipm/framework/IPController.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace correct_unusual_scanning_direction_test {

using Bytes = std::vector<unsigned char>;
using Filter = CCorrectUnusualScanningDirection;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

Bytes Data(CImg& img)
{
    if (img.isNull())
        return {};
    return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize);
}

// A page whose byte i is (i * 7 + 3) mod 256.
void Make(CImg& img, long width, long height, long bps, long spp, unsigned long order)
{
    ASSERT_TRUE(img.createImg(width, height, bps, spp, order, 300, 300));
    ASSERT_FALSE(img.isNull());
    for (unsigned long i = 0; i < Info(img).tImageSize; ++i)
        Info(img).lpImage[i] = static_cast<unsigned char>(i * 7 + 3);
}

tagDETECT4POINTSINFO Points()
{
    tagDETECT4POINTSINFO p{};
    p.ulSize = kDetect4PointsInfoSize;
    p.LeftTop = {100, 50};
    p.RightTop = {2390, 60};
    p.LeftBottom = {90, 3440};
    p.RightBottom = {2380, 3450};
    p.rectDoc = {90, 50, 2390, 3450};
    p.vectorSlant = {1000, 4};
    p.Size = {2480, 3508};
    p.lTopMargin = 11;
    p.lBottomMargin = 22;
    p.lLeftMargin = 33;
    p.lRightMargin = 44;
    p.lTopTrim = 5;
    p.lBottomTrim = 6;
    p.lLeftTrim = 7;
    p.lRightTrim = 8;
    p.bCarrierSheetMode = 1;
    return p;
}

tagREMOVESHADOWINFO Shadow() { return {kRemoveShadowSideInfoSize, 3400, 40, 68}; }

RTN Correct(CImg& page, Filter::INFO info)
{
    Filter filter;
    return filter.IPInterface(page, &info);
}

bool Same(const tagDETECT4POINTSINFO& a, const tagDETECT4POINTSINFO& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The A4 page read upside down: 3600 lines, of which 3508 are the page
// and its margins.  Cut, turned, and every record turned with it.
TEST(CorrectUnusualScanningDirection, HalfTurnOfAnA4PageByHand)
{
    CImg page;
    ASSERT_TRUE(page.createImg(2480, 3600, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_FALSE(page.isNull());
    unsigned char* p = Info(page).lpImage;
    const long sync = Info(page).lSync;
    p[0] = 11;                  // (0, 0) goes to (2479, 3507)
    p[3507 * sync + 2479] = 22; // (2479, 3507) goes to (0, 0)
    p[50 * sync + 100] = 33;    // (100, 50) goes to (2379, 3457)
    p[3599 * sync] = 44;        // cut away

    tagDETECT4POINTSINFO pts = Points();
    tagREMOVESHADOWINFO shadow = Shadow();
    ASSERT_EQ(Correct(page, {Filter::MODE_FRONT_180, 3400, 40, 68, &pts, &shadow, 1}), RTN_OK);

    const tagIMAGEINFO& out = Info(page);
    EXPECT_EQ(out.lWidth, 2480);
    EXPECT_EQ(out.lHeight, 3508);
    EXPECT_EQ(out.tImageSize, 2480ul * 3508);
    EXPECT_EQ(out.lpImage[3507 * out.lSync + 2479], 11);
    EXPECT_EQ(out.lpImage[0], 22);
    EXPECT_EQ(out.lpImage[3457 * out.lSync + 2379], 33);
    for (unsigned long i = 0; i < out.tImageSize; ++i)
        ASSERT_NE(out.lpImage[i], 44) << i;

    // W = 2480, H = 3508.
    EXPECT_EQ(pts.LeftTop.x, 100);
    EXPECT_EQ(pts.LeftTop.y, 58);
    EXPECT_EQ(pts.RightBottom.x, 2380);
    EXPECT_EQ(pts.RightBottom.y, 3458);
    EXPECT_EQ(pts.RightTop.x, 2390); // from LeftBottom (90, 3440)
    EXPECT_EQ(pts.RightTop.y, 68);
    EXPECT_EQ(pts.LeftBottom.x, 90); // from RightTop (2390, 60)
    EXPECT_EQ(pts.LeftBottom.y, 3448);
    EXPECT_EQ(pts.rectDoc.left, 90);
    EXPECT_EQ(pts.rectDoc.top, 58);
    EXPECT_EQ(pts.rectDoc.right, 2390);
    EXPECT_EQ(pts.rectDoc.bottom, 3458);
    EXPECT_EQ(pts.lTopMargin, 22);
    EXPECT_EQ(pts.lBottomMargin, 11);
    EXPECT_EQ(pts.lLeftMargin, 44);
    EXPECT_EQ(pts.lRightMargin, 33);
    // Slant, paper size, trims and the carrier flag stay.
    const tagDETECT4POINTSINFO was = Points();
    EXPECT_EQ(pts.vectorSlant.x, was.vectorSlant.x);
    EXPECT_EQ(pts.vectorSlant.y, was.vectorSlant.y);
    EXPECT_EQ(pts.Size.cx, was.Size.cx);
    EXPECT_EQ(pts.Size.cy, was.Size.cy);
    EXPECT_EQ(pts.lTopTrim, 5);
    EXPECT_EQ(pts.lRightTrim, 8);
    EXPECT_EQ(pts.bCarrierSheetMode, 1);

    EXPECT_EQ(shadow.lLength, 3400);
    EXPECT_EQ(shadow.lScannerTopMargin, 68);
    EXPECT_EQ(shadow.lScannerBottomMargin, 40);
}

// A page shorter than its length is turned whole; without records only
// the page turns.  Colour in both orders and 16-bit gray turn as well.
TEST(CorrectUnusualScanningDirection, HalfTurnOfEveryLayoutWithoutRecords)
{
    struct Case {
        long bps, spp;
        unsigned long order;
    };
    const Case cases[] = {{8, 1, IMG_ORDER_PIXEL},
                          {16, 1, IMG_ORDER_PIXEL},
                          {8, 3, IMG_ORDER_PIXEL},
                          {8, 3, IMG_ORDER_LINE},
                          {1, 1, IMG_ORDER_PIXEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bps << " bits, " << c.spp << " samples, order " << c.order);
        CImg page, twice;
        Make(page, c.bps == 1 ? 16 : 13, 7, c.bps, c.spp, c.order); // 1-bit: no pad bits
        const Bytes before = Data(page);
        ASSERT_EQ(Correct(page, {Filter::MODE_FRONT_180, 100, 0, 0, nullptr, nullptr, 0}), RTN_OK);
        EXPECT_EQ(Info(page).lHeight, 7);
        EXPECT_NE(Data(page), before);
        if (c.order == IMG_ORDER_PIXEL && c.bps >= 8) {
            // A half turn, not a flip: the first pixel lands last.
            const tagIMAGEINFO& turned = Info(page);
            const long px = c.bps / 8 * c.spp;
            const unsigned char* last = turned.lpImage + (turned.lHeight - 1) * turned.lSync + (turned.lWidth - 1) * px;
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + px, last));
        }
        ASSERT_EQ(Correct(page, {Filter::MODE_FRONT_180, 100, 0, 0, nullptr, nullptr, 0}), RTN_OK);
        EXPECT_EQ(Data(page), before) << "two half turns give the page back";
    }
}

TEST(CorrectUnusualScanningDirection, MirrorsGrayAndColourPages)
{
    CImg gray;
    Make(gray, 5, 2, 8, 1, IMG_ORDER_PIXEL);
    const unsigned char g[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::memcpy(Info(gray).lpImage, g, sizeof g);
    tagDETECT4POINTSINFO pts = Points();
    tagREMOVESHADOWINFO shadow = Shadow();
    ASSERT_EQ(Correct(gray, {Filter::MODE_MIRROR, 1, 0, 0, &pts, &shadow, 0}), RTN_OK);
    EXPECT_EQ(Data(gray), (Bytes{5, 4, 3, 2, 1, 10, 9, 8, 7, 6}));
    EXPECT_EQ(Info(gray).lHeight, 2) << "no cut when mirroring";
    // W = 5: x becomes 5 - x of the corner across.
    EXPECT_EQ(pts.LeftTop.x, 5 - 2390);
    EXPECT_EQ(pts.LeftTop.y, 60);
    EXPECT_EQ(pts.RightTop.x, 5 - 100);
    EXPECT_EQ(pts.RightTop.y, 50);
    EXPECT_EQ(pts.LeftBottom.x, 5 - 2380);
    EXPECT_EQ(pts.LeftBottom.y, 3450);
    EXPECT_EQ(pts.RightBottom.x, 5 - 90);
    EXPECT_EQ(pts.RightBottom.y, 3440);
    EXPECT_EQ(pts.rectDoc.left, 5 - 2390);
    EXPECT_EQ(pts.rectDoc.right, 5 - 90);
    EXPECT_EQ(pts.rectDoc.top, 50);
    EXPECT_EQ(pts.rectDoc.bottom, 3450);
    EXPECT_EQ(pts.lLeftMargin, 44);
    EXPECT_EQ(pts.lRightMargin, 33);
    EXPECT_EQ(pts.lTopMargin, 11);
    EXPECT_EQ(shadow.lScannerTopMargin, 40) << "the shadow record is not the mirror's";

    // Colour pixels move whole; the pad bytes after a line stay.
    CImg color;
    ASSERT_TRUE(color.createImg(3, 2, 12, 8, 3, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_FALSE(color.isNull());
    const Bytes c = {1, 2, 3, 4, 5, 6, 7, 8, 9, 90, 91, 92, 10, 11, 12, 13, 14, 15, 16, 17, 18, 93, 94, 95};
    std::memcpy(Info(color).lpImage, c.data(), c.size());
    ASSERT_EQ(Correct(color, {Filter::MODE_MIRROR, 1, 0, 0, nullptr, nullptr, 0}), RTN_OK);
    EXPECT_EQ(Data(color),
              (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3, 90, 91, 92, 16, 17, 18, 13, 14, 15, 10, 11, 12, 93, 94, 95}));
}

// Modes that change nothing, the back side's turn (cut, then refused),
// formats the mirror does not take, unknown modes, and a length sum below
// one line.
TEST(CorrectUnusualScanningDirection, ModesAndRefusals)
{
    struct Case {
        const char* what;
        long mode, length, top, bottom;
        long bps, spp;
        unsigned long order;
        RTN rc;
        long height; // after the call
        bool records_turned;
    };
    const Case cases[] = {
        {"mode 0", 0, 5, 0, 0, 8, 1, IMG_ORDER_PIXEL, RTN_OK, 9, false},
        {"mode 4", 4, 5, 0, 0, 8, 3, IMG_ORDER_PIXEL, RTN_OK, 9, false},
        {"back turn after the cut", 6, 4, 1, 1, 8, 1, IMG_ORDER_PIXEL, RTN_NOSPT, 6, false},
        {"mirror of 1-bit", 8, 5, 0, 0, 1, 1, IMG_ORDER_PIXEL, RTN_NOSPT, 9, false},
        {"mirror of 16-bit", 8, 5, 0, 0, 16, 1, IMG_ORDER_PIXEL, RTN_NOSPT, 9, false},
        {"mirror of line order", 8, 5, 0, 0, 8, 3, IMG_ORDER_LINE, RTN_NOSPT, 9, false},
        {"mode 1", 1, 5, 0, 0, 8, 1, IMG_ORDER_PIXEL, RTN_PAR, 9, false},
        {"mode 3", 3, 5, 0, 0, 8, 1, IMG_ORDER_PIXEL, RTN_PAR, 9, false},
        {"mode -2", -2, 5, 0, 0, 8, 1, IMG_ORDER_PIXEL, RTN_PAR, 9, false},
        {"mode 9", 9, 5, 0, 0, 8, 1, IMG_ORDER_PIXEL, RTN_PAR, 9, false},
        {"no lines", 2, 0, 0, 0, 8, 1, IMG_ORDER_PIXEL, RTN_PAR, 9, false},
        {"fewer than none", 2, -10, 4, 5, 8, 1, IMG_ORDER_PIXEL, RTN_PAR, 9, false},
        {"margins alone", 2, 0, 1, 1, 8, 1, IMG_ORDER_PIXEL, RTN_OK, 2, true},
        {"sum past 64 bits", 2, LONG_MAX, LONG_MAX, LONG_MAX, 8, 1, IMG_ORDER_PIXEL, RTN_OK, 9, true},
        {"negative past 64 bits", 2, LONG_MIN, LONG_MIN, 5, 8, 1, IMG_ORDER_PIXEL, RTN_PAR, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg page;
        Make(page, 6, 9, c.bps, c.spp, c.order);
        const Bytes before = Data(page);
        tagDETECT4POINTSINFO pts = Points();
        tagREMOVESHADOWINFO shadow = Shadow();
        EXPECT_EQ(Correct(page, {c.mode, c.length, c.top, c.bottom, &pts, &shadow, 0}), c.rc);
        EXPECT_EQ(Info(page).lHeight, c.height);
        EXPECT_EQ(Same(pts, Points()), !c.records_turned);
        EXPECT_EQ(shadow.lScannerTopMargin, c.records_turned ? 68 : 40);
        if (c.height == 9 && !c.records_turned) {
            EXPECT_EQ(Data(page), before);
        }
    }
}

// The turn refuses a JPEG stream and a record that does not match its
// buffer: the page and the records stay as they came.
TEST(CorrectUnusualScanningDirection, PagesThatCannotTurn)
{
    CImg jpeg;
    ASSERT_TRUE(jpeg.createJpg(16, 8, 3, 300, 300, 64));
    tagDETECT4POINTSINFO pts = Points();
    EXPECT_EQ(Correct(jpeg, {Filter::MODE_FRONT_180, 5, 0, 0, &pts, nullptr, 0}), RTN_NOSPT);
    EXPECT_EQ(Info(jpeg).tImageSize, 64u);
    EXPECT_TRUE(Same(pts, Points()));

    CImg lying;
    Make(lying, 6, 9, 8, 1, IMG_ORDER_PIXEL);
    Info(lying).lSync = 600; // nine such lines do not fit the buffer
    EXPECT_NE(Correct(lying, {Filter::MODE_FRONT_180, 100, 0, 0, &pts, nullptr, 0}), RTN_OK);
    EXPECT_TRUE(Same(pts, Points()));
    Info(lying).lSync = 6;

    Make(lying, 6, 9, 8, 1, IMG_ORDER_PIXEL);
    Info(lying).lWidth = 7; // past its line
    const Bytes before = Data(lying);
    EXPECT_EQ(Correct(lying, {Filter::MODE_MIRROR, 5, 0, 0, &pts, nullptr, 0}), RTN_PAR);
    EXPECT_EQ(Data(lying), before);
    EXPECT_TRUE(Same(pts, Points()));
}

TEST(CorrectUnusualScanningDirection, RecordAndBandCalls)
{
    Filter filter;
    CImg page;
    Make(page, 4, 4, 8, 1, IMG_ORDER_PIXEL);
    EXPECT_EQ(filter.setInfo(page, nullptr), RTN_PAR);
    EXPECT_EQ(filter.setInfoFirst(page, nullptr), RTN_PAR);
    EXPECT_EQ(filter.setInfoMiddle(page, nullptr), RTN_OK);
    EXPECT_EQ(filter.setInfoLast(page, nullptr), RTN_OK);
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(page), RTN_NOSPT);
    EXPECT_STREQ(filter.getName(), "CorrectUnusualScanningDirection");
}

// Gathered from bands by its controller, the page turns once as a whole.
TEST(CorrectUnusualScanningDirection, WholePageFromBands)
{
    CImg whole;
    Make(whole, 5, 6, 8, 1, IMG_ORDER_PIXEL);
    Bytes expect = Data(whole);
    std::reverse(expect.begin(), expect.end());

    CIPController<Filter> controller;
    auto make = [] { return std::make_unique<Filter>(); };
    Filter::INFO info{Filter::MODE_FRONT_180, 6, 0, 0, nullptr, nullptr, 0};
    const long rows[] = {2, 3, 1};
    const tagIMAGESTATE states[] = {IMAGE_STATE_FIRST, IMAGE_STATE_MIDDLE, IMAGE_STATE_LAST};
    long line = 0;
    CImg band;
    for (int b = 0; b < 3; ++b) {
        ASSERT_TRUE(band.createImg(5, rows[b], 8, 1, IMG_ORDER_PIXEL, 300, 300));
        std::memcpy(Info(band).lpImage, Info(whole).lpImage + line * 5, rows[b] * 5);
        line += rows[b];
        ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, make, band, &info, states[b]), RTN_OK);
    }
    EXPECT_EQ(Data(band), expect);
}

} // namespace correct_unusual_scanning_direction_test
