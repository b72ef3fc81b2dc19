// Automatic size: crops worked by hand (inside, cut at the edges, negative
// corners, both sample orders), the refusals, which leave the page as it
// came, and the whole-page-only band calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "llipm/geometry/AutoSize.h"
#include "llipm/framework/IPController.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace auto_size_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;

// A gray page of 6 x 5 pixels, pixel (x, y) = 10 y + x, lines padded by 2.
void GrayPage(CImg& img)
{
    ASSERT_TRUE(img.createImg(6, 5, 8, 8, 1, IMG_ORDER_PIXEL, 200, 300));
    ASSERT_FALSE(img.isNull());
    for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 8; ++x)
            Info(img).lpImage[y * 8 + x] = static_cast<unsigned char>(x < 6 ? 10 * y + x : 99);
}

CAutoSize::INFO Rect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    return CAutoSize::INFO{kAutoSizeInfoSize, left, top, width, height};
}

RTN Crop(CImg& img, CAutoSize::INFO rect)
{
    CAutoSize filter;
    RTN rc = filter.setInfo(img, &rect);
    return rc == RTN_OK ? filter.IP(img) : rc;
}

TEST(AutoSizeTest, GrayCropsByHand)
{
    struct Case {
        const char* name;
        CAutoSize::INFO rect;
        std::vector<Bytes> lines;
    };
    const Case cases[] = {
        {"inside", Rect(2, 1, 3, 2), {{12, 13, 14}, {22, 23, 24}}},
        {"past the right and bottom edges", Rect(4, 3, 10, 10), {{34, 35}, {44, 45}}},
        {"negative corner counts as 0", Rect(-2, -1, 2, 2), {{0, 1}, {10, 11}}},
        {"whole page",
         Rect(0, 0, 6, 5),
         {{0, 1, 2, 3, 4, 5},
          {10, 11, 12, 13, 14, 15},
          {20, 21, 22, 23, 24, 25},
          {30, 31, 32, 33, 34, 35},
          {40, 41, 42, 43, 44, 45}}},
        {"last pixel", Rect(5, 4, 1, 1), {{45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        GrayPage(img);
        ASSERT_EQ(RTN_OK, Crop(img, c.rect));
        const tagIMAGEINFO& i = Info(img);
        ASSERT_EQ(static_cast<long>(c.lines.size()), i.lHeight);
        ASSERT_EQ(static_cast<long>(c.lines[0].size()), i.lWidth);
        EXPECT_EQ(i.lWidth, i.lSync);
        EXPECT_EQ(200, i.lXResolution);
        EXPECT_EQ(300, i.lYResolution);
        for (long y = 0; y < i.lHeight; ++y)
            EXPECT_EQ(c.lines[y], Bytes(i.lpImage + y * i.lSync, i.lpImage + (y + 1) * i.lSync));
    }
}

TEST(AutoSizeTest, ColourCropsInBothOrders)
{
    // 4 x 3 pixels; sample s of pixel (x, y) = 100 s + 10 y + x.
    for (unsigned long order : {IMG_ORDER_PIXEL, IMG_ORDER_LINE}) {
        SCOPED_TRACE(order);
        CImg img;
        ASSERT_TRUE(img.createImg(4, 3, 8, 3, order, 300, 300));
        ASSERT_FALSE(img.isNull());
        unsigned char* p = Info(img).lpImage;
        for (long y = 0; y < 3; ++y)
            for (long x = 0; x < 4; ++x)
                for (long s = 0; s < 3; ++s) {
                    long at = order == IMG_ORDER_PIXEL ? y * 12 + 3 * x + s : (3 * y + s) * 4 + x;
                    p[at] = static_cast<unsigned char>(100 * s + 10 * y + x);
                }
        ASSERT_EQ(RTN_OK, Crop(img, Rect(1, 1, 2, 5)));
        const tagIMAGEINFO& i = Info(img);
        ASSERT_EQ(2, i.lWidth);
        ASSERT_EQ(2, i.lHeight);
        EXPECT_EQ(order, i.ulRGBOrder);
        for (long y = 0; y < 2; ++y)
            for (long x = 0; x < 2; ++x)
                for (long s = 0; s < 3; ++s) {
                    long at = order == IMG_ORDER_PIXEL ? y * i.lSync + 3 * x + s : (3 * y + s) * i.lSync + x;
                    EXPECT_EQ(100 * s + 10 * (y + 1) + x + 1, i.lpImage[at]) << y << x << s;
                }
    }
}

TEST(AutoSizeTest, RefusalsLeaveThePageUnchanged)
{
    CAutoSize::INFO wrongSize = Rect(0, 0, 2, 2);
    wrongSize.ulSize = kAutoSizeInfoSize + 4;
    struct Case {
        const char* name;
        CAutoSize::INFO rect;
        long failAlloc;
        RTN expected;
    };
    const Case cases[] = {
        {"left beyond the page", Rect(7, 0, 2, 2), 0, RTN_PAR},
        {"top beyond the page", Rect(0, 6, 2, 2), 0, RTN_PAR},
        {"left at the page's width", Rect(6, 0, 2, 2), 0, RTN_PAR},
        {"no width", Rect(1, 1, 0, 2), 0, RTN_PAR},
        {"no height", Rect(1, 1, 2, 0), 0, RTN_PAR},
        {"negative width", Rect(1, 1, -3, 2), 0, RTN_PAR},
        {"huge width", Rect(INT32_MAX, 0, INT32_MAX, 2), 0, RTN_PAR},
        {"wrong record size", wrongSize, 0, RTN_PAR},
        {"no room for the crop", Rect(1, 1, 2, 2), 1, RTN_NOMEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        GrayPage(img);
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        ImgFailAllocationForTest(c.failAlloc);
        EXPECT_EQ(c.expected, Crop(img, c.rect));
        ImgFailAllocationForTest(0);
        EXPECT_EQ(before.lpImage, Info(img).lpImage);
        EXPECT_EQ(before.lWidth, Info(img).lWidth);
        EXPECT_EQ(data, Data(img));
    }
}

TEST(AutoSizeTest, NullRecordKeepsThePreviousRectangle)
{
    CAutoSize filter;
    CImg img;
    GrayPage(img);
    CAutoSize::INFO rect = Rect(2, 1, 3, 2);
    ASSERT_EQ(RTN_OK, filter.setInfo(img, &rect));
    ASSERT_EQ(RTN_OK, filter.setInfo(img, nullptr));
    ASSERT_EQ(RTN_OK, filter.IP(img));
    EXPECT_EQ(Bytes({12, 13, 14, 22, 23, 24}), Data(img));
}

TEST(AutoSizeTest, BinaryPagesAndBandsAreNotCropped)
{
    CImg bin;
    ASSERT_TRUE(bin.createImg(16, 2, 1, 1, IMG_ORDER_PIXEL));
    CAutoSize filter;
    CAutoSize::INFO rect = Rect(1, 0, 8, 1);
    EXPECT_EQ(RTN_NOSPT, filter.setInfo(bin, &rect));
    EXPECT_EQ(RTN_NOSPT, filter.setInfoFirst(bin, &rect));
    EXPECT_EQ(RTN_NOSPT, filter.IP(bin));
    EXPECT_EQ(16, Info(bin).lWidth);

    CImg gray;
    GrayPage(gray);
    const Bytes data = Data(gray);
    ASSERT_EQ(RTN_OK, filter.setInfo(gray, &rect));
    EXPECT_EQ(RTN_NOSPT, filter.IPFirst(gray));
    EXPECT_EQ(RTN_NOSPT, filter.IPMiddle(gray));
    EXPECT_EQ(RTN_NOSPT, filter.IPLast(gray));
    EXPECT_EQ(data, Data(gray));
}

TEST(AutoSizeTest, PageInThreeBandsThroughTheGatheringController)
{
    CImg page;
    GrayPage(page);
    CAutoSize::INFO rect = Rect(1, 2, 4, 2);
    const Bytes expected = {21, 22, 23, 24, 31, 32, 33, 34};

    CIPController<CAutoSize> controller;
    const long rows[] = {2, 2, 1};
    const tagIMAGESTATE states[] = {IMAGE_STATE_FIRST, IMAGE_STATE_MIDDLE, IMAGE_STATE_LAST};
    CImg last;
    long line = 0;
    for (int b = 0; b < 3; ++b) {
        CImg band;
        ASSERT_TRUE(band.createImg(6, rows[b], 8, 8, 1, IMG_ORDER_PIXEL, 200, 300));
        std::memcpy(Info(band).lpImage, Info(page).lpImage + line * 8, rows[b] * 8);
        ASSERT_EQ(RTN_OK, RunStep(controller, IP_MODE_WHOLE_PAGE, band, &rect, states[b]));
        if (b == 2)
            last.attachImg(band);
        line += rows[b];
    }
    EXPECT_EQ(expected, Data(last));
}

} // namespace auto_size_test
