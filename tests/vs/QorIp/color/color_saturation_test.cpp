// Colour saturation through ColorSaturation.  Paper levels are worked by
// hand from the histogram walk: on a page of paper (200) with a text block
// (20), the walk down from the paper peak stops at the nearest filled level
// and the narrowing to 32 levels leaves the paper range 168..255, 160..255
// with its slack of 8.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "QorIp/color/ColorSaturation.h"
#include "QorIp/color/ColorSaturationCore.h"
#include "QorIp/color/ColorSaturationFunc.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace color_saturation_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

TestImage Page(long w, long h, const std::function<std::vector<int>(long, long)>& px, long spp)
{
    std::vector<std::vector<int>> rows;
    for (long y = 0; y < h; ++y) {
        std::vector<int> row;
        for (long x = 0; x < w; ++x) {
            std::vector<int> p = px(x, y);
            row.insert(row.end(), p.begin(), p.begin() + spp);
        }
        rows.push_back(row);
    }
    return spp == 1 ? TestImage::Gray(rows) : TestImage::Color(rows, false);
}

// The model filter's record: the page's own corners, mode 0.
SizedRecord<tagCOLOR_SATURATION_INFO> ModelRecord(const TestImage& page, unsigned long mode)
{
    SizedRecord<tagCOLOR_SATURATION_INFO> info;
    info->ulCommand = COLORSAT_ONESHOT;
    info->lLevel = -1;
    info->lEdgeThreshold = 15;
    const int32_t w = static_cast<int32_t>(page.width());
    const int32_t h = static_cast<int32_t>(page.height());
    info->ptLeftTop = {0, 0};
    info->ptRightTop = {w, 0};
    info->ptLeftBottom = {0, h};
    info->ptRightBottom = {w, h};
    info->ulPaintMode = mode;
    return info;
}

TEST(ColorSaturation, LightUniformPageWithTheModelCorners)
{
    struct Case {
        std::vector<int> paper;
        unsigned long mode;
        int painted;
    } cases[] = {
        {{200, 190, 180}, COLORSAT_PAINT_BLACK_OR_WHITE, 255},
        // 307 x 153 + 604 x 166 + 113 x 156 = 164863: black; one more, white.
        {{153, 166, 156}, COLORSAT_PAINT_BLACK_OR_WHITE, 0},
        {{161, 161, 161}, COLORSAT_PAINT_BLACK_OR_WHITE, 255},
        {{90, 90, 90}, 7, 0},
    };
    for (const Case& c : cases) {
        TestImage page = Page(
            20, 12, [&](long, long) { return c.paper; }, 3);
        auto info = ModelRecord(page, c.mode);
        ASSERT_EQ(ColorSaturation(page.rec(), info.get()), 0);
        EXPECT_EQ(info->ulBackgroundColor, static_cast<unsigned long>(c.paper[0] | c.paper[1] << 8 | c.paper[2] << 16));
        for (long y = 0; y < page.height(); ++y)
            for (long x = 0; x < page.width(); ++x)
                for (long k = 0; k < 3; ++k)
                    ASSERT_EQ(page.Get(x, y, k), static_cast<unsigned>(c.painted)) << x << "," << y;
        EXPECT_EQ(info->pHandle, nullptr);
    }
}

TEST(ColorSaturation, SpecksEdgesAndText)
{
    // Gray page 40 x 40: text (20) in columns 0-9, paper (200) elsewhere; a
    // 3 x 3 patch of 165 around a speck of 155 at (25, 25); a pair of 100
    // at (30, 10) and (31, 10).
    auto level = [](long x, long y) -> std::vector<int> {
        if (x < 10)
            return {20};
        if (x == 25 && y == 25)
            return {155};
        if (x >= 24 && x <= 26 && y >= 24 && y <= 26)
            return {165};
        if (y == 10 && (x == 30 || x == 31))
            return {100};
        return {200};
    };
    TestImage page = Page(40, 40, level, 1);
    SizedRecord<tagCOLOR_SATURATION_INFO> info;
    info->ulCommand = COLORSAT_ONESHOT;
    info->lEdgeThreshold = -1; // 12
    info->ulPaintMode = COLORSAT_PAINT_GIVEN;
    info->ulPaintColor = 255;
    ASSERT_EQ(ColorSaturation(page.rec(), info.get()), 0);
    EXPECT_EQ(info->ulBackgroundColor, 200u | 200u << 8 | 200u << 16);
    EXPECT_EQ(page.Get(25, 25), 255u); // outside the paper, isolated, no edge: painted
    EXPECT_EQ(page.Get(24, 24), 165u); // paper, but on the patch's edge
    EXPECT_EQ(page.Get(30, 10), 100u); // the pair differs by 100 > 12: kept
    EXPECT_EQ(page.Get(31, 10), 100u);
    EXPECT_EQ(page.Get(5, 5), 20u);    // text
    EXPECT_EQ(page.Get(35, 35), 255u); // paper
    EXPECT_EQ(page.Get(10, 5), 200u);  // paper beside the text: an edge
}

// Edge thresholds outside 0 to 255 a channel stand above every difference
// of samples: held at 255, no pixel pair is an edge.  On the page above, the
// patch's rim (24, 24), the paper beside the text (10, 5) and the pair of
// 100 (a lone line of two, erased from the mask by the vertical pass) are
// then painted too; only the text is left.
TEST(ColorSaturation, EdgeThresholdsBeyondAnyDifference)
{
    auto level = [](long x, long y) -> std::vector<int> {
        int v = 200;
        if (x < 10)
            v = 20;
        else if (x == 25 && y == 25)
            v = 155;
        else if (x >= 24 && x <= 26 && y >= 24 && y <= 26)
            v = 165;
        else if (y == 10 && (x == 30 || x == 31))
            v = 100;
        return {v, v, v};
    };
    for (long spp : {1L, 3L}) {
        for (long threshold : {255L, 256L, 1000L, -2L, -(1L << 32) + 5, -5554790426247811628L, LONG_MAX, LONG_MIN}) {
            TestImage page = Page(40, 40, level, spp);
            SizedRecord<tagCOLOR_SATURATION_INFO> info;
            info->ulCommand = COLORSAT_ONESHOT;
            info->lEdgeThreshold = threshold;
            info->ulPaintMode = COLORSAT_PAINT_GIVEN;
            info->ulPaintColor = 0xFFFFFF;
            ASSERT_EQ(ColorSaturation(page.rec(), info.get()), 0) << spp << " " << threshold;
            for (long k = 0; k < spp; ++k) {
                EXPECT_EQ(page.Get(25, 25, k), 255u) << spp << " " << threshold;
                EXPECT_EQ(page.Get(24, 24, k), 255u) << spp << " " << threshold;
                EXPECT_EQ(page.Get(10, 5, k), 255u) << spp << " " << threshold;
                EXPECT_EQ(page.Get(35, 35, k), 255u) << spp << " " << threshold;
                EXPECT_EQ(page.Get(30, 10, k), 255u) << spp << " " << threshold;
                EXPECT_EQ(page.Get(31, 10, k), 255u) << spp << " " << threshold;
                EXPECT_EQ(page.Get(5, 5, k), 20u) << spp << " " << threshold;
            }
        }
    }
}

TEST(ColorSaturation, NoPaperPeak)
{
    // 40 pixels at 52, 40 at 96, 5 at 150.  The coarse peak is 96's (52's
    // count is shared between two coarse bins); the walks find 52..150 and
    // the narrowing, led by 52's count, keeps 52..84: the peak lies outside.
    TestImage page = Page(
        17, 5,
        [](long x, long y) -> std::vector<int> {
            const long i = y * 17 + x;
            return {i < 40 ? 52 : i < 80 ? 96 : 150};
        },
        1);
    TestImage before(page);
    auto info = ModelRecord(page, COLORSAT_PAINT_GIVEN);
    ASSERT_EQ(ColorSaturation(page.rec(), info.get()), 0);
    EXPECT_EQ(info->ulBackgroundColor, kNoBackgroundColor);
    EXPECT_TRUE(qortest::SamePixels(page, before));
}

namespace {

// A one-shot record for the page area of four corners, painting 0x0A0B0C.
SizedRecord<tagCOLOR_SATURATION_INFO> CornerRecord(Qor::tagPOINT lt, Qor::tagPOINT rt, Qor::tagPOINT lb,
                                                   Qor::tagPOINT rb)
{
    SizedRecord<tagCOLOR_SATURATION_INFO> info;
    info->ulCommand = COLORSAT_ONESHOT;
    info->ulPaintMode = COLORSAT_PAINT_GIVEN;
    info->ulPaintColor = 0x0A0B0C;
    info->ptLeftTop = lt;
    info->ptRightTop = rt;
    info->ptLeftBottom = lb;
    info->ptRightBottom = rb;
    return info;
}

} // namespace

TEST(ColorSaturation, CornerSets)
{
    TestImage page = Page(
        20, 20,
        [](long, long) {
            return std::vector<int>{200, 200, 200};
        },
        3);
    struct Case {
        const char* what;
        Qor::tagPOINT lt, rt, lb, rb;
        long rc;
    } cases[] = {
        {"inner rectangle", {2, 3}, {15, 3}, {2, 12}, {15, 12}, 0},
        {"slanted", {3, 0}, {19, 4}, {0, 15}, {16, 19}, 0},
        {"past the image", {-5, -5}, {30, -5}, {-5, 30}, {30, 30}, 0},
        {"a middle corner below the bottom", {0, 0}, {10, 5}, {0, 18}, {10, 9}, 13},
        {"chains crossed", {10, 0}, {0, 1}, {10, 10}, {0, 10}, 13},
    };
    for (const Case& c : cases) {
        TestImage img(page);
        auto info = CornerRecord(c.lt, c.rt, c.lb, c.rb);
        EXPECT_EQ(ColorSaturation(img.rec(), info.get()), c.rc) << c.what;
    }
    // The inner rectangle: lines 3..12, columns 2..14 painted, the rest kept.
    TestImage img(page);
    auto info = CornerRecord({2, 3}, {15, 3}, {2, 12}, {15, 12});
    ASSERT_EQ(ColorSaturation(img.rec(), info.get()), 0);
    for (long y = 0; y < 20; ++y)
        for (long x = 0; x < 20; ++x) {
            const bool inside = y >= 3 && y < 12 && x >= 2 && x < 15;
            ASSERT_EQ(img.Get(x, y, 0), inside ? 0x0Cu : 200u) << x << "," << y;
        }
}

// Corners billions of pixels apart (the chains' x beyond the page are held
// to it) on a 64 x 48 page of one colour: the lines whose page area spans
// the width are painted, all others kept.  The chains' x, by hand:
// - (-2^31, 0), (2^31 - 1, 10), (-2^31, 20), (2^31 - 1, 40): the right
//   chain, -2^31 + (2^32 - 1) y / 10, is -1 at line 5 and 429496729 at 6;
//   the left one, -2^31 + (2^32 - 1) (y - 20) / 20 from line 20, is -1 at
//   line 30 and 214748364 at 31: lines 6 to 30.
// - (-1.5e9, 0), (1.5e9, 10), (-1.5e9, 37), (1.5e9, 47): the right chain,
//   -1.5e9 + 3e9 y / 10, is 0 at line 5 and 3e8 at 6; the left one,
//   -1.5e9 + 3e9 (y - 37) / 10 from line 37, is 0 at 42 and 3e8 at 43:
//   lines 6 to 42.
// - (-2^31, -2^31), (2^31 - 1, 47), (-2^31, 47), (2^31 - 1, 47): the right
//   chain, -2^31 + (2^32 - 1)(y + 2^31) / (2^31 + 47), is 2147483553 at
//   line 0 (a product beyond 64 bits on the way); the left one stays at
//   -2^31; the bottom line 47 is empty: lines 0 to 46.
TEST(ColorSaturation, CornersFarApart)
{
    constexpr int32_t kMin = INT32_MIN;
    constexpr int32_t kMax = INT32_MAX;
    struct Case {
        const char* what;
        Qor::tagPOINT lt, rt, lb, rb;
        long first, last; // painted lines
    } cases[] = {
        {"int32 extremes", {kMin, 0}, {kMax, 10}, {kMin, 20}, {kMax, 40}, 6, 30},
        {"1.5e9 either way", {-1500000000, 0}, {1500000000, 10}, {-1500000000, 37}, {1500000000, 47}, 6, 42},
        {"top far above", {kMin, kMin}, {kMax, 47}, {kMin, 47}, {kMax, 47}, 0, 46},
    };
    for (const Case& c : cases) {
        TestImage img = Page(
            64, 48,
            [](long, long) {
                return std::vector<int>{200, 190, 180};
            },
            3);
        auto info = CornerRecord(c.lt, c.rt, c.lb, c.rb);
        ASSERT_EQ(ColorSaturation(img.rec(), info.get()), 0) << c.what;
        EXPECT_EQ(info->ulBackgroundColor, 200u | 190u << 8 | 180u << 16) << c.what;
        long wrong = 0;
        for (long y = 0; y < 48; ++y)
            for (long x = 0; x < 64; ++x) {
                const bool painted = y >= c.first && y <= c.last;
                if (img.Get(x, y, 0) != (painted ? 0x0Cu : 200u) && wrong++ < 5)
                    ADD_FAILURE() << c.what << " (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(ColorSaturation, CommandsAndRecords)
{
    TestImage page = Page(
        8, 8,
        [](long, long) {
            return std::vector<int>{200, 200, 200};
        },
        3);
    TestImage binary = TestImage::Binary({"#..#"});
    TestImage wide = TestImage::Gray16({{1, 2, 3}});
    auto run = [&](tagQORIMAGEINFO* img, tagCOLOR_SATURATION_INFO* info, unsigned long cmd) {
        info->ulCommand = cmd;
        return ColorSaturation(img, info);
    };
    SizedRecord<tagCOLOR_SATURATION_INFO> info;
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_DETECT), 13);
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_PAINT), 13);
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_RELEASE), 0);
    EXPECT_EQ(run(page.rec(), info.get(), 5), 0);
    ASSERT_EQ(run(page.rec(), info.get(), COLORSAT_CREATE), 0);
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_CREATE), 13);
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_ONESHOT), 13);
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_PAINT), 13); // nothing detected yet
    EXPECT_EQ(run(binary.rec(), info.get(), COLORSAT_DETECT), 13);
    EXPECT_EQ(run(wide.rec(), info.get(), COLORSAT_DETECT), 13);
    EXPECT_EQ(run(nullptr, info.get(), COLORSAT_DETECT), 13);
    // A second detection on the handle answers as the first.
    ASSERT_EQ(run(page.rec(), info.get(), COLORSAT_DETECT), 0);
    ASSERT_EQ(run(page.rec(), info.get(), COLORSAT_DETECT), 0);
    EXPECT_EQ(info->ulBackgroundColor, 0xC8C8C8u);
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_PAINT), 0);
    EXPECT_EQ(run(page.rec(), info.get(), COLORSAT_RELEASE), 0);
    EXPECT_EQ(info->pHandle, nullptr);

    EXPECT_EQ(ColorSaturation(page.rec(), nullptr), 13);
    SizedRecord<tagCOLOR_SATURATION_INFO> shortRec(kColorSaturationInfoSize - 1);
    EXPECT_EQ(ColorSaturation(page.rec(), shortRec.get()), 13);
}

TEST(ColorSaturationFunc, EraseIsolatedPoint)
{
    using Bits = std::vector<unsigned char>;
    // 3 bytes a line, 3 lines; bits listed per line.
    struct Case {
        const char* what;
        Bits in, out;
    } cases[] = {
        {"lone bit in the middle byte", {0, 0, 0, 0, 0x10, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"2 x 2 block stays", {0, 0, 0, 0, 0x18, 0, 0, 0x18, 0}, {0, 0, 0, 0, 0x18, 0, 0, 0x18, 0}},
        {"pair across a byte boundary", {0, 0, 0, 0, 0x01, 0, 0, 0x01, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"first and last bytes kept", {0x80, 0, 0x01, 0, 0, 0, 0, 0, 0}, {0x80, 0, 0x01, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bits bits = c.in;
        ASSERT_EQ(COLOR_SATURATION_FUNC::EraseIsolatedPoint(bits.data(), 3, 3), 1) << c.what;
        EXPECT_EQ(bits, c.out) << c.what;
    }
    EXPECT_EQ(COLOR_SATURATION_FUNC::EraseIsolatedPoint(nullptr, 3, 3), 0);
}

TEST(ColorSaturationFunc, EdgesAboveTheThreshold)
{
    // Differences: (0,0)-(1,0) 12, (0,0)-(0,1) 13, (1,0)-(2,0) 13,
    // (1,0)-(1,1) 12; exactly the threshold is no edge.
    TestImage img = TestImage::Gray({{10, 22, 35}, {23, 10, 10}});
    std::vector<unsigned char> mask(2, 0);
    ASSERT_EQ(COLOR_SATURATION_FUNC::GetEdgeImage(mask.data(), img.rec(), 12), 0);
    EXPECT_EQ(mask, (std::vector<unsigned char>{0xE0, 0x80}));
    EXPECT_EQ(COLOR_SATURATION_FUNC::GetEdgeImage(nullptr, img.rec(), 12), 13);
    unsigned char* own = COLOR_SATURATION_FUNC::GetEdgeImage(img.rec(), 11);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own[0], 0xE0);
    EXPECT_EQ(own[1], 0xC0);
    Qor::Ip::IpFreeBytes(own);
}

} // namespace

} // namespace color_saturation_test
