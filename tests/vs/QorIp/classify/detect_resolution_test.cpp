// Resolution detection through DetectResolution.  Edge counts are worked by
// hand: a line of 100 pixels, dark (0) where x % 4 == 0 and light (200)
// elsewhere, at threshold 30 has 49 edges, 24 one-pixel and 25 two-pixel
// features (the first edge only sets the direction; the edge at x = 4 closes
// a two-pixel run; every later dark pixel gives one edge and one one-pixel
// feature on its right).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "QorIp/classify/DetectResolution.h"
#include "QorIp/classify/DetectResolutionCore.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_resolution_test {

using Qor::Ip::CDetectResolution;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

TestImage Page(long w, long h, const std::function<int(long, long)>& level, long spp = 1)
{
    std::vector<std::vector<int>> rows;
    for (long y = 0; y < h; ++y) {
        std::vector<int> row;
        for (long x = 0; x < w; ++x)
            for (long k = 0; k < spp; ++k)
                row.push_back(level(x, y));
        rows.push_back(row);
    }
    return spp == 1 ? TestImage::Gray(rows) : TestImage::Color(rows, false);
}

int Flat(long, long) { return 128; }
int WideStripes(long x, long) { return (x / 10) % 2 ? 200 : 0; }
int OnePixelLines(long x, long) { return x % 4 == 0 ? 0 : 200; }
int TwoPixelLines(long x, long) { return x % 4 < 2 ? 0 : 200; }
int Mixed(long x, long y) { return (x * 7 + y * 13) % 5 < 2 ? 30 : 220; }

SizedRecord<tagDETECT_RESOLUTION_INFO> Record(long w, long h, long xdpi, long ydpi,
                                              std::size_t size = kDetectResolutionInfoSize)
{
    SizedRecord<tagDETECT_RESOLUTION_INFO> info(size);
    info->lWidth = w;
    info->lHeight = h;
    info->lXResolution = xdpi;
    info->lYResolution = ydpi;
    return info;
}

long Command(tagQORIMAGEINFO* image, tagDETECT_RESOLUTION_INFO* info, unsigned long command)
{
    info->ulCommand = command;
    return DetectResolution(image, info);
}

TEST(DetectResolution, Decisions)
{
    struct Case {
        const char* what;
        int (*level)(long, long);
        long xdpi, ydpi;
        long spp;
        long resolution;
        unsigned long edgesV;
    } cases[] = {
        {"no edges", Flat, 300, 300, 1, 150, 0},
        {"no edges below 150 dpi", Flat, 100, 100, 1, 150, 0},
        // 9 edges a line, no narrow feature: half.
        {"wide features at 600", WideStripes, 600, 600, 1, 300, 900},
        {"wide features at 300", WideStripes, 300, 300, 1, 150, 900},
        {"one-pixel lines at 200", OnePixelLines, 200, 200, 1, 200, 4900},
        {"one-pixel lines, colour", OnePixelLines, 200, 200, 3, 200, 4900},
        // Two-pixel features: two thirds (133 raised to 150 at 200 dpi).
        {"two-pixel lines at 200", TwoPixelLines, 200, 200, 1, 150, 4900},
        {"two-pixel lines at 300", TwoPixelLines, 300, 300, 1, 200, 4900},
        {"the smaller resolution decides", OnePixelLines, 600, 300, 1, 300, 4900},
    };
    for (const Case& c : cases) {
        TestImage page = Page(100, 100, c.level, c.spp);
        auto info = Record(100, 100, c.xdpi, c.ydpi);
        ASSERT_EQ(Command(page.rec(), info.get(), DETECTRES_ONESHOT), 0) << c.what;
        EXPECT_EQ(info->lResolution, c.resolution) << c.what;
        EXPECT_EQ(info->ulEdgeCountV, c.edgesV) << c.what;
        EXPECT_EQ(info->ulEdgeCountS, 0u) << c.what;
        EXPECT_EQ(info->pHandle, nullptr);
    }
}

TEST(DetectResolution, TwoPixelLinesCountByHand)
{
    // x % 4 < 2 dark: the first edge at x = 2 sets the direction; every edge
    // after it comes two steps after the last: 49 edges, 48 two-pixel
    // features, no one-pixel feature.  Checked through the totals only.
    TestImage page = Page(100, 1, TwoPixelLines);
    auto info = Record(100, 1, 300, 300);
    ASSERT_EQ(Command(page.rec(), info.get(), DETECTRES_ONESHOT), 0);
    EXPECT_EQ(info->ulEdgeCountV, 49u);
}

TEST(DetectResolution, BandsCountAsThePage)
{
    TestImage page = Page(100, 100, Mixed);
    auto whole = Record(100, 100, 300, 300);
    ASSERT_EQ(Command(page.rec(), whole.get(), DETECTRES_ONESHOT), 0);
    ASSERT_GT(whole->ulEdgeCountS, 0u);
    for (const auto& split : qortest::BandSplits(100)) {
        auto info = Record(100, 100, 300, 300);
        ASSERT_EQ(Command(nullptr, info.get(), DETECTRES_CREATE), 0);
        long done = 0;
        qortest::ForEachBand(page, split, [&](TestImage& band, std::size_t, bool last) {
            if (last) {
                EXPECT_EQ(Command(nullptr, info.get(), DETECTRES_RESULT), 13) << "after " << done << " lines";
            }
            ASSERT_EQ(Command(band.rec(), info.get(), DETECTRES_PROCESS), 0);
            done += band.height();
        });
        ASSERT_EQ(Command(nullptr, info.get(), DETECTRES_RESULT), 0);
        EXPECT_EQ(info->lResolution, whole->lResolution);
        EXPECT_EQ(info->ulEdgeCountV, whole->ulEdgeCountV);
        EXPECT_EQ(info->ulEdgeCountS, whole->ulEdgeCountS);
        // Lines past the page change nothing.
        ASSERT_EQ(Command(page.rec(), info.get(), DETECTRES_PROCESS), 0);
        ASSERT_EQ(Command(nullptr, info.get(), DETECTRES_RESULT), 0);
        EXPECT_EQ(info->ulEdgeCountV, whole->ulEdgeCountV);
        EXPECT_EQ(Command(nullptr, info.get(), DETECTRES_RELEASE), 0);
    }
}

TEST(DetectResolution, Margins)
{
    // Edges only in the top 10 lines and the 4 left columns.
    TestImage page = Page(100, 100, [](long x, long y) { return y < 10 || x < 4 ? Mixed(x, y) : 128; });
    auto info = Record(100, 100, 300, 300);
    info->lTopMargin = 10;
    info->lLeftMargin = 4;
    info->lRightMargin = -5;
    info->lBottomMargin = -1;
    ASSERT_EQ(Command(page.rec(), info.get(), DETECTRES_ONESHOT), 0);
    EXPECT_EQ(info->ulEdgeCountV, 0u);
    EXPECT_EQ(info->ulEdgeCountS, 0u);
    EXPECT_EQ(info->lResolution, 150);
    // A record without the margins reads all of it.
    auto shortRec = Record(100, 100, 300, 300, kDetectResolutionInfoMinSize);
    ASSERT_EQ(Command(page.rec(), shortRec.get(), DETECTRES_ONESHOT), 0);
    EXPECT_GT(shortRec->ulEdgeCountV, 0u);
}

TEST(DetectResolution, UnitGrid)
{
    struct Case {
        long w, h, dpi, unitMm;
        long across, width, rows, height;
    } cases[] = {
        {2480, 3508, 300, 0, 3, 826, 4, 877}, // 708 x 708 nominal
        {100, 100, 300, 60, 1, 708, 1, 708},  // smaller than one unit
        {100, 100, 300, 1, 9, 11, 9, 11},     // 1 mm: 11 pixels
    };
    for (const Case& c : cases) {
        auto info = Record(c.w, c.h, c.dpi, c.dpi);
        info->lUnitSize = c.unitMm;
        CDetectResolution det;
        ASSERT_EQ(det.Init(info.get()), 0);
        EXPECT_EQ(det.unitsAcross(), c.across) << c.w;
        EXPECT_EQ(det.unitWidth(), c.width) << c.w;
        EXPECT_EQ(det.unitRows(), c.rows) << c.h;
        EXPECT_EQ(det.unitHeight(), c.height) << c.h;
    }
}

TEST(DetectResolution, CompareEdgeCountIsNotCutTo32Bits)
{
    // 2796203 x 1536 = 2^32 + 512: cut to 32 bits the weight would be 0.
    EXPECT_TRUE(CDetectResolution::CompareEdgeCount(2796203, 2796204, 1536));
    // 2 x ((10 x 1536) >> 10) = 30 against b - a.
    EXPECT_TRUE(CDetectResolution::CompareEdgeCount(10, 39, 1536));
    EXPECT_FALSE(CDetectResolution::CompareEdgeCount(10, 40, 1536));
}

// Sizes at the bottom of a long, with margins to come off them, are no
// page: refused before the margins are taken off (once an overflow).
TEST(DetectResolution, SizesAtTheBottomOfALongAreRefused)
{
    struct Case {
        long w, h, left, top;
    } cases[] = {
        {LONG_MIN, 100, 29, 0}, {100, LONG_MIN, 0, 29}, {LONG_MIN, LONG_MIN, 1, 1}, {0, 100, 0, 0}, {100, -1, 0, 0},
    };
    for (const Case& c : cases) {
        auto info = Record(c.w, c.h, 300, 300);
        info->lLeftMargin = c.left;
        info->lTopMargin = c.top;
        EXPECT_EQ(Command(nullptr, info.get(), DETECTRES_CREATE), 13) << c.w << " x " << c.h;
        EXPECT_EQ(info->pHandle, nullptr);
    }
}

// Resolutions up to the top of a long: the unit is then wider than any
// line, a flat page has no edge and takes the lowest resolution (two
// thirds of the resolution once overflowed on the way).
TEST(DetectResolution, ResolutionsAtTheTopOfALong)
{
    TestImage page = Page(100, 100, Flat);
    for (long dpi : {LONG_MAX, LONG_MAX / 2 + 1}) {
        auto info = Record(100, 100, dpi, dpi);
        ASSERT_EQ(Command(page.rec(), info.get(), DETECTRES_ONESHOT), 0) << dpi;
        EXPECT_EQ(info->lResolution, 150) << dpi;
    }
}

TEST(DetectResolution, Refusals)
{
    TestImage page = Page(100, 100, Mixed);
    TestImage narrow = Page(50, 10, Mixed);
    TestImage wide16 = TestImage::Gray16({{1, 2, 3}});
    struct Case {
        const char* what;
        long w, h, xdpi;
        long left;
        unsigned long command;
        bool handle;
        tagQORIMAGEINFO* image;
        long rc;
    } cases[] = {
        {"no resolution", 100, 100, 0, 0, DETECTRES_CREATE, false, nullptr, 13},
        {"margins take the line", 100, 100, 300, 100, DETECTRES_CREATE, false, nullptr, 13},
        {"create over a handle", 100, 100, 300, 0, DETECTRES_CREATE, true, nullptr, 13},
        {"one-shot over a handle", 100, 100, 300, 0, DETECTRES_ONESHOT, true, page.rec(), 13},
        {"process without a handle", 100, 100, 300, 0, DETECTRES_PROCESS, false, page.rec(), 13},
        {"result without a handle", 100, 100, 300, 0, DETECTRES_RESULT, false, nullptr, 13},
        {"process without an image", 100, 100, 300, 0, DETECTRES_PROCESS, true, nullptr, 13},
        {"band narrower than the record", 100, 100, 300, 0, DETECTRES_PROCESS, true, narrow.rec(), 13},
        {"band narrower than the margin and line", 60, 100, 300, 20, DETECTRES_PROCESS, true, narrow.rec(), 13},
        {"16-bit band", 3, 1, 300, 0, DETECTRES_PROCESS, true, wide16.rec(), 13},
        {"release without a handle", 100, 100, 300, 0, DETECTRES_RELEASE, false, nullptr, 0},
        {"command above 4", 100, 100, 300, 0, 5, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        auto info = Record(c.w, c.h, c.xdpi, 300);
        info->lLeftMargin = c.left;
        if (c.handle) {
            auto ok = Record(c.w, c.h, 300, 300);
            ok->lLeftMargin = c.left;
            ASSERT_EQ(Command(nullptr, ok.get(), DETECTRES_CREATE), 0) << c.what;
            info->pHandle = ok->pHandle;
        }
        void* before = info->pHandle;
        EXPECT_EQ(Command(c.image, info.get(), c.command), c.rc) << c.what;
        if (c.command != DETECTRES_RELEASE) {
            EXPECT_EQ(info->pHandle, before) << c.what;
        }
        Command(nullptr, info.get(), DETECTRES_RELEASE);
    }
    EXPECT_EQ(DetectResolution(page.rec(), nullptr), 13);
    SizedRecord<tagDETECT_RESOLUTION_INFO> tiny(kDetectResolutionInfoMinSize - 1);
    EXPECT_EQ(DetectResolution(page.rec(), tiny.get()), 13);
}

} // namespace

} // namespace detect_resolution_test
