// Blank-page decision: thresholds from the table by hand (straight lines
// between the table's points, truncated), and whole pages through the real
// edge count.
#include <gtest/gtest.h>

#include <algorithm>

#include "QorIp/core/IpAlloc.h"
#include "llipm/filters/IsBlankPage.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace is_blank_page_test {

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

CIsBlankPage::INFO Record(int32_t slice, uint8_t* result)
{
    return CIsBlankPage::INFO{CIsBlankPage::kInfoSize, 0, slice, 0, result, 128, 128, {0, 0}};
}

// A white 1-bit page of 400 x 400 pixels (a set bit is black) with a black
// block of 20 x 10 pixels at (200, 200): 200 black pixels, and 10 edges
// along its lines and 20 between them.  Line 390 starts with a black run of
// 50 pixels: in the margin the edge count leaves out, a frame run when the
// frame is left out of the black pixels, else 50 more of them.
void BinaryPage(CImg& img, long dpi)
{
    ASSERT_TRUE(img.createImg(400, 400, 1, 1, IMG_ORDER_PIXEL, dpi, dpi));
    ASSERT_FALSE(img.isNull());
    tagIMAGEINFO& i = Info(img);
    for (long y = 200; y < 210; ++y)
        for (long x = 200; x < 220; ++x)
            i.lpImage[y * i.lSync + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    for (long x = 0; x < 50; ++x)
        i.lpImage[390 * i.lSync + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

TEST(IsBlankPageTest, Thresholds)
{
    struct Case {
        long slice, bpp, dpi, expected;
    };
    const Case cases[] = {
        {10, 1, 300, 1484},     {20, 8, 300, 2083},    {50, 24, 300, 5599},
        {100, 24, 400, 160000}, {10, 8, 100, 196},     {20, 1, 150, 1356},
        {50, 8, 200, 2880},     {100, 1, 240, 160000}, {15, 8, 300, 1605}, // 1127 + (2083 - 1127) / 2
        {5, 1, 100, 204},                                                  // 409 / 2, truncated
        {20, 24, 600, 6438},    {20, 24, 500, 5365},   {0, 8, 300, 0},
        {10, 16, 300, 0},       {75, 8, 300, 52798}, // 5597 + (100000 - 5597) / 2, truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slice << " " << c.bpp << " " << c.dpi);
        EXPECT_EQ(BlankSkipThresh::GetThresh(c.slice, c.bpp, c.dpi), c.expected);
    }
}

TEST(IsBlankPageTest, EdgeCountRecord)
{
    // Margins of 5 mm, truncated: 39 lines at 200 dpi, 59 at 300, 118 at 600.
    struct Case {
        long width, height, xdpi, ydpi;
        uint8_t slice, current;
        long left, top, right, bottom;
    };
    const Case cases[] = {
        {400, 300, 200, 200, 128, 128, 39, 39, 361, 261},
        {1000, 2000, 300, 600, 100, 140, 59, 118, 941, 1882},
        {119, 500, 300, 300, 128, 128, 59, 59, 60, 441},
        {118, 500, 300, 300, 128, 128, 0, 0, 118, 500}, // the margins meet: the whole page
        {20, 20, 300, 300, 128, 128, 0, 0, 20, 20},
        {500, 100, 300, 600, 128, 128, 0, 0, 500, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.xdpi << "x" << c.ydpi);
        CImg page;
        ASSERT_TRUE(page.createImg(c.width, c.height, 8, 1, IMG_ORDER_PIXEL, c.xdpi, c.ydpi));
        uint8_t result = 0;
        CIsBlankPage::INFO rec = Record(10, &result);
        rec.ucEdgeSlice = c.slice;
        rec.ucEdgeCurrentSlice = c.current;
        CIsBlankPage filter;
        ASSERT_EQ(filter.setInfo(page, &rec), RTN_OK);
        const tagCOUNT_EDGE_INFO count = filter.countEdgeInfo(page);
        EXPECT_EQ(count.ulSize, sizeof(tagCOUNT_EDGE_INFO));
        EXPECT_EQ(count.ulMethod, 10u);
        EXPECT_EQ(count.lSlice, c.slice);
        EXPECT_EQ(count.lCurrentSlice, c.current);
        EXPECT_EQ(count.lLeft, c.left);
        EXPECT_EQ(count.lTop, c.top);
        EXPECT_EQ(count.lRight, c.right);
        EXPECT_EQ(count.lBottom, c.bottom);
    }
}

TEST(IsBlankPageTest, WhitePageBlankTextNot)
{
    for (bool text : {false, true}) {
        SCOPED_TRACE(text);
        CImg page;
        ASSERT_TRUE(page.createImg(400, 400, 8, 1, IMG_ORDER_PIXEL, 200, 200));
        tagIMAGEINFO& i = Info(page);
        std::fill(i.lpImage, i.lpImage + i.tImageSize, 255);
        if (text)
            for (long y = 60; y < 340; y += 6)
                for (long x = 60; x < 340; ++x)
                    if ((x / 3) % 2 == 0)
                        i.lpImage[y * i.lSync + x] = 0;
        uint8_t result = 7;
        CIsBlankPage filter(0, CIsBlankPage::kChainPairs, false);
        CIsBlankPage::INFO rec = Record(10, &result);
        ASSERT_EQ(filter.IPInterface(page, &rec), RTN_OK);
        EXPECT_EQ(result, text ? 0 : 1);
    }
}

TEST(IsBlankPageTest, SmallPageAndSliceZero)
{
    CImg page;
    ASSERT_TRUE(page.createImg(20, 20, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    std::fill(Info(page).lpImage, Info(page).lpImage + Info(page).tImageSize, 255);
    Info(page).lpImage[0] = 0; // a dark corner only the whole page sees
    uint8_t result = 7;
    CIsBlankPage filter;
    CIsBlankPage::INFO rec = Record(1, &result); // threshold 112
    ASSERT_EQ(filter.IPInterface(page, &rec), RTN_OK);
    EXPECT_EQ(result, 1);
    rec = Record(0, &result);
    ASSERT_EQ(filter.IPInterface(page, &rec), RTN_OK);
    EXPECT_EQ(result, 0);
}

TEST(IsBlankPageTest, Refusals)
{
    CImg page;
    ASSERT_TRUE(page.createImg(8, 8, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    uint8_t result = 0;
    CIsBlankPage filter;
    CIsBlankPage::INFO noResult = Record(10, nullptr);
    CIsBlankPage::INFO wrong = Record(10, &result);
    wrong.ulSize = 20;
    EXPECT_EQ(filter.setInfo(page, nullptr), RTN_PAR);
    EXPECT_EQ(filter.setInfo(page, &noResult), RTN_PAR);
    EXPECT_EQ(filter.setInfo(page, &wrong), RTN_PAR);
    CIsBlankPage::INFO good = Record(10, &result);
    ASSERT_EQ(filter.setInfo(page, &good), RTN_OK);
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    CImg empty;
    EXPECT_EQ(filter.IP(empty), RTN_PAR);
    Info(page).lHeight = 9;
    EXPECT_EQ(filter.IP(page), RTN_PAR);
    Info(page).lHeight = 8;
}

// The 1-bit test: the library's count (edges with the chain's number 257,
// black pixels with 0, black pixels without the frame runs with 256 and the
// flag), plus the record's second word, divided by the resolution's factor
// plus the resolution in hundreds, against the ratio threshold, one step
// either side of the quotient.
TEST(IsBlankPageTest, BinaryTestAgainstTheDivisor)
{
    struct Case {
        const char* name;
        long dpi;
        const double* pairs;
        unsigned long number;
        bool flag;
        uint32_t binWord, ratio;
        uint8_t blank;
    };
    const double* def = CIsBlankPage::DEFAULTBLANKSKIPPLUS;
    const double* chain = CIsBlankPage::kChainPairs;
    const Case cases[] = {
        {"300 dpi, 30 / 3.4 = 8.82", 300, def, 257, false, 0, 9, 1},
        {"300 dpi, 30 / 3.4 = 8.82", 300, def, 257, false, 0, 8, 0},
        {"300 dpi chain, 30 / 2.83 = 10.60", 300, chain, 257, false, 0, 11, 1},
        {"300 dpi chain, 30 / 2.83 = 10.60", 300, chain, 257, false, 0, 10, 0},
        {"second word added, 37 / 3.4 = 10.88", 300, def, 257, false, 7, 11, 1},
        {"second word added, 37 / 3.4 = 10.88", 300, def, 257, false, 7, 10, 0},
        {"100 dpi chain, 30 / 0.84 = 35.71", 100, chain, 257, false, 0, 36, 1},
        {"100 dpi chain, 30 / 0.84 = 35.71", 100, chain, 257, false, 0, 35, 0},
        {"600 dpi chain, 30 / 5.56 = 5.40", 600, chain, 257, false, 0, 6, 1},
        {"600 dpi chain, 30 / 5.56 = 5.40", 600, chain, 257, false, 0, 5, 0},
        {"250 dpi not in the table, 30 / 2 = 15", 250, def, 257, false, 0, 16, 1},
        {"250 dpi not in the table, 30 / 2 = 15", 250, def, 257, false, 0, 15, 0},
        {"black pixels, 250 / 3.4 = 73.53", 300, def, 0, false, 0, 74, 1},
        {"black pixels, 250 / 3.4 = 73.53", 300, def, 0, false, 0, 73, 0},
        {"frame run counted, 250 / 3.4 = 73.53", 300, def, 256, false, 0, 74, 1},
        {"frame run counted, 250 / 3.4 = 73.53", 300, def, 256, false, 0, 73, 0},
        {"frame run left out, 200 / 3.4 = 58.82", 300, def, 256, true, 0, 59, 1},
        {"frame run left out, 200 / 3.4 = 58.82", 300, def, 256, true, 0, 58, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", threshold " << c.ratio);
        CImg page;
        BinaryPage(page, c.dpi);
        uint8_t result = 7;
        CIsBlankPage filter(c.number, c.pairs, c.flag);
        CIsBlankPage::INFO rec = Record(10, &result);
        rec.ulBinWord = c.binWord;
        rec.ulRatioThresh = c.ratio;
        ASSERT_EQ(filter.setInfo(page, &rec), RTN_OK);
        ASSERT_EQ(filter.IsBlankPageForBin(page), RTN_OK);
        EXPECT_EQ(result, c.blank);
    }
}

TEST(IsBlankPageTest, BinaryTestRefusals)
{
    uint8_t result = 7;
    CIsBlankPage::INFO rec = Record(10, &result);
    rec.ulRatioThresh = 1000;
    CImg page;
    BinaryPage(page, 300);

    CIsBlankPage fresh; // no record yet
    EXPECT_EQ(fresh.IsBlankPageForBin(page), RTN_PAR);

    // Below 100 dpi the divisor is 0: no decision.
    CImg coarse;
    BinaryPage(coarse, 50);
    CIsBlankPage filter;
    ASSERT_EQ(filter.setInfo(coarse, &rec), RTN_OK);
    EXPECT_EQ(filter.IsBlankPageForBin(coarse), RTN_PAR);
    EXPECT_EQ(result, 0);

    CImg gray;
    ASSERT_TRUE(gray.createImg(8, 8, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    EXPECT_EQ(filter.IsBlankPageForBin(gray), RTN_PAR);
    CImg empty;
    EXPECT_EQ(filter.IsBlankPageForBin(empty), RTN_PAR);
    Info(page).lHeight = 401;
    EXPECT_EQ(filter.IsBlankPageForBin(page), RTN_PAR);
    Info(page).lHeight = 400;

    // The library out of memory.
    Qor::Ip::IpFailAllocationForTest(1);
    const RTN rc = filter.IsBlankPageForBin(page);
    Qor::Ip::IpFailAllocationForTest(0);
    EXPECT_EQ(rc, RTN_NOMEM);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(filter.IsBlankPageForBin(page), RTN_OK);
    EXPECT_EQ(result, 1);
}

} // namespace is_blank_page_test
