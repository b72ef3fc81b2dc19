// Blank-page decision: thresholds from the table by hand (straight lines
// between the table's points, truncated), and whole pages through the real
// edge count.
#include <gtest/gtest.h>

#include <algorithm>

#include "llipm/IsBlankPage.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

namespace {
// Checks the blank-page decision from its parts up to its result. The threshold is looked up on
// its own, then the edge-count record that setInfo and the page's size and resolution lead to,
// then white, printed and tiny pages through IPInterface, which writes 1 for blank and 0 for not
// blank through the record's pointer. The last test covers refused records and pages.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Both edge slices start at 128; a null result pointer is allowed here so that the refusal test
// can build such a record.
CIsBlankPage::INFO Record(int32_t slice, uint8_t* result)
{
    return CIsBlankPage::INFO{CIsBlankPage::kInfoSize, 0, slice, 0, result, 128, 128, {0, 0}};
}
} // namespace

TEST(IsBlankPageTest, Thresholds)
{
    struct Case {
        long slice, bpp, dpi, expected;
    };
    // Between resolutions the value runs in proportion here: 6438 at 600 dpi gives 6438 * 500 /
    // 600 = 5365 at 500. Slice 0 and a depth of 16 both give 0.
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
    // Right and bottom are the size less the margin: 400 - 39 = 361 and 300 - 39 = 261. A width of
    // 119 still leaves the one column from 59 to 60. When one axis has no room, both margins go,
    // as in the 500 x 100 page.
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
        // No record is passed here, so the slices in the answer come from the one setInfo took
        // before.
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
        // Dashes of three dark and three white pixels on every sixth line, from 60 up to 340 and
        // so inside the 39 to 361 window of this page.
        if (text)
            for (long y = 60; y < 340; y += 6)
                for (long x = 60; x < 340; ++x)
                    if ((x / 3) % 2 == 0)
                        i.lpImage[y * i.lSync + x] = 0;
        // 7 is neither answer, so a filter that wrote nothing would fail.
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
    // A tenth of the way from 0 to 1127 is 112.7, truncated to 112; the edges of one dark corner
    // stay within it.
    CIsBlankPage::INFO rec = Record(1, &result); // threshold 112
    ASSERT_EQ(filter.IPInterface(page, &rec), RTN_OK);
    EXPECT_EQ(result, 1);
    // The threshold is now 0, so the same page is no longer blank and the 1 from before must be
    // overwritten.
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
    // A good record comes first, so the refusals below come from the call or the page and not from
    // a lacking record.
    CIsBlankPage::INFO good = Record(10, &result);
    ASSERT_EQ(filter.setInfo(page, &good), RTN_OK);
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    CImg empty;
    EXPECT_EQ(filter.IP(empty), RTN_PAR);
    // The header now claims one line more than the page was created with.
    Info(page).lHeight = 9;
    EXPECT_EQ(filter.IP(page), RTN_PAR);
    Info(page).lHeight = 8;
}
