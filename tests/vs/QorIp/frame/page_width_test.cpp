// DetectWidth: the content rectangle of small gray, colour and 1-bit pages
// whose content blocks are placed by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace page_width_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Table = std::vector<std::vector<int>>;

// 20 x 12, white, dark over x 4 to 13 and y 3 to 8.
Table BlockTable(int dark = 0)
{
    Table t(12, std::vector<int>(20, 255));
    // Both bounds are inclusive, so the block is 10 columns by 6 lines, well over the 3-pixel
    // minimum the tests ask for.
    for (std::size_t y = 3; y <= 8; ++y)
        for (std::size_t x = 4; x <= 13; ++x)
            t[y][x] = dark;
    return t;
}

// Writes each gray value three times in a row, so a line of 20 values becomes 60 samples and the
// colour page has its block at the same place as the gray one.
Table ColourOf(const Table& gray)
{
    Table t;
    for (const auto& row : gray) {
        std::vector<int> c;
        for (int v : row)
            c.insert(c.end(), {v, v, v});
        t.push_back(c);
    }
    return t;
}

// A full record with minimum lengths of 3 pixels at 254 dpi.
SizedRecord<tagDETWAKUINFO> ThreePixels()
{
    SizedRecord<tagDETWAKUINFO> info;
    // 254 dpi is 10 pixels per millimetre, or 100 um a pixel, so 300 gives 3 pixels.
    info->lMinLengthX = 300;
    info->lMinLengthY = 300;
    return info;
}

// Takes the image by value, so temporaries can be passed. The lengths from ThreePixels come to 3
// pixels only at this resolution.
TestImage At254(TestImage img)
{
    img->lXResolution = 254;
    img->lYResolution = 254;
    return img;
}

TEST(DetectWidth, ContentRectangleOfEachDepth)
{
    std::vector<std::string> rows(12, "####################");
    for (std::size_t y = 3; y <= 8; ++y)
        rows[y].replace(4, 10, "..........");
    const std::vector<std::pair<const char*, TestImage>> pages = {
        {"gray", At254(TestImage::Gray(BlockTable()))},
        {"gray padded", At254(TestImage::Gray(BlockTable(), 3))},
        {"colour", At254(TestImage::Color(ColourOf(BlockTable()), false))},
        {"planar colour", At254(TestImage::Color(ColourOf(BlockTable()), true))},
        {"binary, content in 0-bits", At254(TestImage::Binary(rows))},
    };
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        auto info = ThreePixels();
        // A stale error set first, so the check for IP_ERROR_NONE shows that a successful call
        // resets it.
        IpSetLastError(IP_ERROR_BADPARAM);
        const Qor::tagRECT* r = DetectWidth(page.rec(), info.get());
        ASSERT_EQ(r, &info->rcResult);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(r->left, 4);
        EXPECT_EQ(r->top, 3);
        // right and bottom hold the width and height here, not edges: 13 - 4 + 1 = 10 and 8 - 3 +
        // 1 = 6.
        EXPECT_EQ(r->right, 10);
        EXPECT_EQ(r->bottom, 6);
    }
}

TEST(DetectWidth, NoContentGivesAZeroRectangle)
{
    Table dot(12, std::vector<int>(20, 255));
    dot[5][10] = 0;                // shorter than the minimum
    Table light = BlockTable(100); // light for the default level 90
    for (const Table& t : {Table(12, std::vector<int>(20, 255)), dot, light}) {
        TestImage page = At254(TestImage::Gray(t));
        auto info = ThreePixels();
        // Nonzero values beforehand, so the zeros below must have been written by the call.
        info->rcResult = Qor::tagRECT{1, 2, 3, 4};
        const Qor::tagRECT* r = DetectWidth(page.rec(), info.get());
        // An empty page is still a success: the result is the record's rectangle, not null.
        ASSERT_EQ(r, &info->rcResult);
        EXPECT_EQ(r->left, 0);
        EXPECT_EQ(r->top, 0);
        EXPECT_EQ(r->right, 0);
        EXPECT_EQ(r->bottom, 0);
    }
    // The record's level makes the light block content.
    TestImage page = At254(TestImage::Gray(light));
    auto info = ThreePixels();
    // The block's 100 lies below 101 but above the default 90.
    info->lThreshold = 101;
    ASSERT_NE(DetectWidth(page.rec(), info.get()), nullptr);
    EXPECT_EQ(info->rcResult.right, 10);
}

TEST(DetectWidth, Refusals)
{
    TestImage deep(20, 12, 16, 1, 0);
    TestImage page = At254(TestImage::Gray(BlockTable()));
    auto info = ThreePixels();
    SizedRecord<tagDETWAKUINFO> shortInfo(kDetWakuInfoMinSize - sizeof(long));
    EXPECT_EQ(DetectWidth(deep.rec(), info.get()), nullptr);
    // An unsupported depth gives null without an error code, unlike the bad parameters below.
    EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
    for (auto [image, record] : std::vector<std::pair<tagQORIMAGEINFO*, tagDETWAKUINFO*>>{
             {nullptr, info.get()}, {page.rec(), nullptr}, {page.rec(), shortInfo.get()}}) {
        EXPECT_EQ(DetectWidth(image, record), nullptr);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
    }
}

TEST(DetectWidth, EveryAllocationFailureIsNoMemory)
{
    TestImage page = At254(TestImage::Gray(BlockTable()));
    auto info = ThreePixels();
    // The counter is a running total, so the difference around one good call tells how many
    // allocations there are to fail in turn.
    const unsigned long before = Qor::Ip::IpAllocationsForTest();
    ASSERT_NE(DetectWidth(page.rec(), info.get()), nullptr);
    const long made = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
    for (long n = 1; n <= made; ++n) {
        SCOPED_TRACE(n);
        Qor::Ip::IpFailAllocationForTest(n);
        EXPECT_EQ(DetectWidth(page.rec(), info.get()), nullptr);
        // Disarmed before the next round, so no failure stays pending for later code.
        Qor::Ip::IpFailAllocationForTest(0);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NOMEMORY);
    }
}

} // namespace

} // namespace page_width_test
