// The colour page decision through IsColorImage.  Pages at 75 dpi reduce to
// themselves, so the colour lines and blocks are laid out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "QorIp/classify/DetectColor.h"
#include "QorIp/filters/HalftoneFilter.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace is_color_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

constexpr int kGray = 128;

// A 10 x h page at dpi: gray, with two adjacent colour pixels (at x = 3, 4)
// on lines first .. last.
TestImage ColourLines(long h, long first, long last, std::vector<int> colour = {255, 0, 0}, long dpi = 75)
{
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(h), std::vector<int>(30, kGray));
    for (long y = first; y <= last; ++y)
        for (long x : {3, 4})
            for (int k = 0; k < 3; ++k)
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x * 3 + k)] = colour[k];
    TestImage img = TestImage::Color(rows, false);
    img->lXResolution = img->lYResolution = dpi;
    return img;
}

SizedRecord<tagDETECT_COLOR_INFO> RecordFor(const TestImage& page, std::size_t size = kDetectColorInfoSize)
{
    SizedRecord<tagDETECT_COLOR_INFO> info(size);
    if (size < kDetectColorInfoV1Size)
        return info;
    info->lWidth = page.width();
    info->lHeight = page.height();
    info->lXResolution = page->lXResolution;
    info->lYResolution = page->lYResolution;
    return info;
}

long Command(tagQORIMAGEINFO* image, tagDETECT_COLOR_INFO* info, unsigned long command)
{
    info->ulCommand = command;
    return IsColorImage(image, info);
}

// Create, whole page, release; the whole-page result.
long Decide(TestImage& page, tagDETECT_COLOR_INFO* info)
{
    long rc = Command(page.rec(), info, DETECTCOLOR_CREATE);
    if (rc != 0)
        return rc;
    rc = Command(page.rec(), info, DETECTCOLOR_PAGE);
    EXPECT_EQ(Command(nullptr, info, DETECTCOLOR_RELEASE), 0);
    return rc;
}

TEST(IsColorImage, BlocksOfColourLines)
{
    struct Case {
        const char* what;
        long first, last;
        std::vector<int> colour;
        unsigned long blocks;
        long colourPage;
    } cases[] = {
        // Line 1 has no colour above it: lines 2-6 make the first block.
        {"six lines: one block", 1, 6, {255, 0, 0}, 1, 0}, {"eleven lines: two blocks", 1, 11, {255, 0, 0}, 2, 1},
        {"a single line", 5, 5, {255, 0, 0}, 0, 0},        {"colour darker than the table", 1, 11, {60, 0, 0}, 0, 0},
        {"just above the table", 1, 11, {61, 0, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        TestImage page = ColourLines(16, c.first, c.last, c.colour);
        auto info = RecordFor(page);
        ASSERT_EQ(Decide(page, info.get()), 0) << c.what;
        EXPECT_EQ(info->ulColorCount, c.blocks) << c.what;
        EXPECT_EQ(info->bColorImage, c.colourPage) << c.what;
        EXPECT_EQ(info->pHandle, nullptr);
    }
}

TEST(IsColorImage, ModesAndRegions)
{
    TestImage page = ColourLines(16, 1, 11);
    struct Case {
        const char* what;
        unsigned long mode;
        long sensitivity;
        unsigned long intensity;
        unsigned long flags;
        long length, top;
        long colourPage;
        unsigned long blocks;
    } cases[] = {
        {"preset, intensity 3 needs 16", 2, 2, 3, 0, 0, 0, 0, 2},
        {"preset, intensity 1 needs 2", 2, 1, 1, 0, 0, 0, 1, 2},
        {"table mode, intensity 1 needs 1", 3, 0, 1, 0, 0, 0, 1, 2},
        {"region of length 0: whole page", 0, 0, 0, 0x10, 0, 5, 1, 2},
        // 5 mm at 75 dpi is 14 lines.  Lines 20 + 14 .. 1075 - 14: a start
        // past the page is line 1, so the whole page.
        {"region", 0, 0, 0, 0x10, 1055, 20, 1, 2},
        // Lines -7 + 14 = 7 .. 16: one block (lines 7-11).
        {"region below the first block", 0, 0, 0, 0x10, 100, -7, 0, 1},
    };
    for (const Case& c : cases) {
        auto info = RecordFor(page);
        info->ulMode = c.mode;
        info->lSensitivity = c.sensitivity;
        info->ulIntensity = c.intensity;
        info->ulFlags = c.flags;
        info->lLength = c.length;
        info->lTop = c.top;
        if (c.mode == 3)
            for (int i = 0; i < 256; ++i)
                info->ucThreshold[i] = static_cast<unsigned char>(i < 100 ? i : 100);
        ASSERT_EQ(Decide(page, info.get()), 0) << c.what;
        EXPECT_EQ(info->bColorImage, c.colourPage) << c.what;
        EXPECT_EQ(info->ulColorCount, c.blocks) << c.what;
    }
}

TEST(IsColorImage, ReducedResolutions)
{
    struct Case {
        const char* what;
        long dpi;
        std::size_t size;
        unsigned long flags;
        long askX, askY;
        long wantX, wantY;
    } cases[] = {
        {"default", 300, kDetectColorInfoSize, 0, 0, 0, 75, 75},
        {"from the page resolution", 150, kDetectColorInfoSize, 0x10000000, 0, 0, 37, 37},
        {"asked", 300, kDetectColorInfoSize, 0, 50, 60, 50, 60},
        {"enlarging request limited to the page", 100, kDetectColorInfoSize, 0, 600, 0, 100, 75},
    };
    for (const Case& c : cases) {
        TestImage page = ColourLines(40, 1, 2, {255, 0, 0}, c.dpi);
        auto info = RecordFor(page, c.size);
        info->ulFlags = c.flags;
        info->lReducedXResolution = c.askX;
        info->lReducedYResolution = c.askY;
        ASSERT_EQ(Decide(page, info.get()), 0) << c.what;
        EXPECT_EQ(info->lReducedXResolution, c.wantX) << c.what;
        EXPECT_EQ(info->lReducedYResolution, c.wantY) << c.what;
    }
}

TEST(IsColorImage, BandsDecideAsTheWholePage)
{
    TestImage page = ColourLines(16, 1, 11);
    for (const auto& split : qortest::BandSplits(page.height())) {
        auto info = RecordFor(page);
        ASSERT_EQ(Command(nullptr, info.get(), DETECTCOLOR_CREATE), 0);
        qortest::ForEachBand(page, split, [&](TestImage& band, std::size_t i, bool last) {
            unsigned long cmd = last ? DETECTCOLOR_LAST : i == 0 ? DETECTCOLOR_FIRST : DETECTCOLOR_NEXT;
            ASSERT_EQ(Command(band.rec(), info.get(), cmd), 0);
        });
        EXPECT_EQ(info->ulColorCount, 2u);
        EXPECT_EQ(info->bColorImage, 1);
        // A second decision finds the detector decided: -7 and no handle.
        EXPECT_EQ(Command(nullptr, info.get(), DETECTCOLOR_LAST), -7);
        EXPECT_EQ(info->pHandle, nullptr);
    }
}

TEST(IsColorImage, RecordsCommandsAndImages)
{
    TestImage page = ColourLines(16, 1, 11);
    TestImage gray = TestImage::Gray({{1, 2, 3}});
    TestImage noDpi = ColourLines(16, 1, 11, {255, 0, 0}, 0);
    struct Case {
        const char* what;
        std::size_t size;
        unsigned long command;
        bool create;
        tagQORIMAGEINFO* image;
        long rc;
    } cases[] = {
        {"size of one word", sizeof(unsigned long), DETECTCOLOR_CREATE, false, nullptr, -4},
        {"size between versions", kDetectColorInfoV1Size + 4, DETECTCOLOR_CREATE, false, nullptr, -4},
        {"command 6", kDetectColorInfoSize, 6, false, nullptr, -4},
        {"band without a handle", kDetectColorInfoSize, DETECTCOLOR_FIRST, false, page.rec(), -4},
        {"band without an image", kDetectColorInfoSize, DETECTCOLOR_NEXT, true, nullptr, -4},
        {"page of gray samples", kDetectColorInfoSize, DETECTCOLOR_PAGE, true, gray.rec(), -4},
        {"release without a handle", kDetectColorInfoSize, DETECTCOLOR_RELEASE, false, nullptr, 0},
        {"first version", kDetectColorInfoV1Size, DETECTCOLOR_PAGE, true, page.rec(), 0},
        {"second version", kDetectColorInfoV2Size, DETECTCOLOR_PAGE, true, page.rec(), 0},
    };
    for (const Case& c : cases) {
        auto info = RecordFor(page, c.size);
        if (c.create) {
            ASSERT_EQ(Command(nullptr, info.get(), DETECTCOLOR_CREATE), 0) << c.what;
        }
        if (c.size >= kDetectColorInfoV1Size)
            info->ulCommand = c.command;
        EXPECT_EQ(IsColorImage(c.image, info.get()), c.rc) << c.what;
        if (c.size >= kDetectColorInfoV1Size)
            Command(nullptr, info.get(), DETECTCOLOR_RELEASE);
    }
    EXPECT_EQ(IsColorImage(page.rec(), nullptr), -1);

    // A create over a held detector overwrites the handle and leaves the
    // held detector alone: it still decides a page and is released by its
    // owner.
    {
        auto twice = RecordFor(page);
        ASSERT_EQ(Command(nullptr, twice.get(), DETECTCOLOR_CREATE), 0);
        auto held = RecordFor(page);
        held->pHandle = twice->pHandle;
        ASSERT_EQ(Command(nullptr, twice.get(), DETECTCOLOR_CREATE), 0);
        EXPECT_NE(twice->pHandle, nullptr);
        EXPECT_EQ(Command(page.rec(), held.get(), DETECTCOLOR_PAGE), 0);
        EXPECT_EQ(held->ulColorCount, 2u);
        EXPECT_EQ(held->bColorImage, 1);
        EXPECT_EQ(Command(nullptr, held.get(), DETECTCOLOR_RELEASE), 0);
        EXPECT_EQ(Command(page.rec(), twice.get(), DETECTCOLOR_PAGE), 0);
        EXPECT_EQ(twice->ulColorCount, 2u);
        EXPECT_EQ(Command(nullptr, twice.get(), DETECTCOLOR_RELEASE), 0);
    }

    // A page without a resolution cannot be reduced: the create fails.
    auto info = RecordFor(noDpi);
    EXPECT_EQ(Command(nullptr, info.get(), DETECTCOLOR_CREATE), -4);
    EXPECT_EQ(info->pHandle, nullptr);
    // A page wider than any image can be has no reduction that could be
    // made: -2, as for an empty one.
    auto wide = RecordFor(page);
    wide->lWidth = 1L << 40;
    EXPECT_EQ(Command(nullptr, wide.get(), DETECTCOLOR_CREATE), -2);
    EXPECT_EQ(wide->pHandle, nullptr);
}

TEST(IsColorImage, FringeCorrectionWhileReducing)
{
    // Colour on lines 2-12 (two blocks) with black on lines 0 and 14 in the
    // same columns: corrected, lines 2 and 12 take the replacement gray and
    // only lines 4-8 make a block.
    TestImage page = ColourLines(16, 2, 12);
    for (long y : {0L, 14L})
        for (long x : {3L, 4L})
            for (long k = 0; k < 3; ++k)
                page.Set(x, y, 0, k);
    struct Case {
        unsigned long flags;
        unsigned long blocks;
    } cases[] = {{0x0, 2}, {0x1, 1}, {0x5, 1}};
    for (const Case& c : cases) {
        TestImage img(page);
        auto info = RecordFor(img);
        info->ulFlags = c.flags;
        info->ulFringeColor = 0x808080;
        ASSERT_EQ(Decide(img, info.get()), 0);
        EXPECT_EQ(info->ulColorCount, c.blocks) << c.flags;
    }
}

TEST(HalftoneFilter, HueTurningRoundAlongALine)
{
    // Red, yellow, green, cyan, blue, magenta, red, yellow, green: hues 0,
    // 42, 85, 128, 170, 213, 0, 42, 85, each step up by 42 or 43.  The
    // travel passes 256 at pixel 7 (298): pixels 1-7 turn black, and pixel 8
    // (travel still growing) too; pixel 0 started the run and stays.
    const std::vector<int> hues[] = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},   {0, 255, 255}, {0, 0, 255},
                                     {255, 0, 255}, {255, 0, 0},   {255, 255, 0}, {0, 255, 0}};
    std::vector<int> row;
    for (const auto& p : hues)
        row.insert(row.end(), p.begin(), p.end());
    TestImage img = TestImage::Color({row}, false);
    ASSERT_EQ(Qor::Ip::CHalftoneColorGapFilter().FilterProcess(img.rec()), 1);
    EXPECT_EQ(img.Get(0, 0, 0), 255u);
    for (long x = 1; x < 9; ++x)
        for (long k = 0; k < 3; ++k)
            EXPECT_EQ(img.Get(x, 0, k), 0u) << x;

    // Gray pixels are achromatic: nothing changes.
    TestImage gray = TestImage::Color({{10, 10, 10, 200, 200, 200}}, false);
    TestImage before(gray);
    ASSERT_EQ(Qor::Ip::CHalftoneColorGapFilter().FilterProcess(gray.rec()), 1);
    EXPECT_TRUE(qortest::SamePixels(gray, before));
    TestImage eight = TestImage::Gray({{1, 2}});
    EXPECT_EQ(Qor::Ip::CHalftoneColorGapFilter().FilterProcess(eight.rec()), 0);
    EXPECT_EQ(Qor::Ip::CHalftoneColorGapFilter().FilterProcess(nullptr), 0);
}

TEST(IsColorImage, OutOfMemory)
{
    TestImage page = ColourLines(16, 1, 11);
    unsigned long before = Qor::Ip::IpAllocationsForTest();
    {
        auto info = RecordFor(page);
        info->ulFlags = 0x1;
        ASSERT_EQ(Decide(page, info.get()), 0);
    }
    const long count = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
    for (long n = 1; n <= count; ++n) {
        auto info = RecordFor(page);
        info->ulFlags = 0x1;
        Qor::Ip::IpFailAllocationForTest(n);
        long rc = Decide(page, info.get());
        Qor::Ip::IpFailAllocationForTest(0);
        EXPECT_TRUE(rc == 0 || rc == -2) << n << ": " << rc;
        EXPECT_EQ(info->pHandle, nullptr);
    }
}

} // namespace

} // namespace is_color_test
