// Resolutions of callers' records are refused beyond a million dots per inch
// (2^20), a thousand times any scanner's: each entry point answers with its
// own parameter error, and a page at the limit itself is still processed.
// The words beyond are the ones that once overflowed a product of the
// library (the sanitizers of the test build see any overflow), the first word
// past the limit, and the most negative word.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "QorIp/QorIp.h"
#include "QorIp/classify/DetectColor.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace record_resolutions_test {

using qortest::SizedRecord;
using qortest::TestImage;

constexpr long kLimit = 1L << 20;

// 64 x 64 gray, a dark document square (16..47) on light paper with a few
// darker marks around it.
TestImage GrayPage(long dpi)
{
    TestImage page(64, 64, 8, 1, 0, 0, 200);
    for (long y = 16; y < 48; ++y)
        for (long x = 16; x < 48; ++x)
            page.Set(x, y, 90);
    for (long i = 0; i < 8; ++i)
        page.Set(2 + i, 3, 40);
    page->lXResolution = page->lYResolution = dpi;
    return page;
}

// 30 x 16 colour page: gray with a red pair at x 3, 4 on every line.
TestImage ColourPage(long dpi)
{
    TestImage page(30, 16, 8, 3, 0, 0, 128);
    for (long y = 0; y < 16; ++y)
        for (long x : {3, 4}) {
            page.Set(x, y, 255, 0);
            page.Set(x, y, 0, 1);
            page.Set(x, y, 0, 2);
        }
    page->lXResolution = page->lYResolution = dpi;
    return page;
}

// Whole-page rotation of the document square, background measured.
long RotateMeasuring(long dpi)
{
    TestImage src = GrayPage(dpi);
    SizedRecord<tagROTATEINFO> r;
    r->leftTop = {16, 16};
    r->leftBottom = {16, 47};
    r->rightTop = {47, 16};
    r->rightBottom = {47, 47};
    r->lBitsPerPixel = 8;
    r->lSrcWidth = 64;
    r->bPage = 1;
    r->lBackgroundMode = ROTATE_BACKGROUND_MEASURE;
    r->crBackground = 128;
    if (GetRotateImagePaperSize(r.get()) != ROTATE_OK)
        return -1;
    TestImage dst(r->lDstWidth, r->lDstHeight, 8, 1, 0);
    return RotateImage(src.rec(), dst.rec(), r.get());
}

// Create and decide a page from a third-version record examining a region,
// page and reduced resolutions both dpi: the create's result, else the page's.
long ColourRegion(long dpi)
{
    TestImage page = ColourPage(dpi);
    SizedRecord<tagDETECT_COLOR_INFO> info(kDetectColorInfoSize);
    info->lWidth = page.width();
    info->lHeight = page.height();
    info->lXResolution = info->lYResolution = dpi;
    info->lReducedXResolution = info->lReducedYResolution = dpi;
    info->ulFlags = DETECTCOLOR_FLAG_REGION;
    info->lLength = 10;
    info->ulCommand = DETECTCOLOR_CREATE;
    long rc = IsColorImage(page.rec(), info.get());
    if (rc != 0)
        return rc;
    info->ulCommand = DETECTCOLOR_PAGE;
    rc = IsColorImage(page.rec(), info.get());
    info->ulCommand = DETECTCOLOR_RELEASE;
    IsColorImage(nullptr, info.get());
    return rc;
}

long ColourGap(long dpi)
{
    TestImage page = ColourPage(dpi);
    return ReviseColorGap(page.rec());
}

TEST(RecordResolutions, RefusedBeyondTheLimitWithEachEntrysOwnError)
{
    struct Case {
        const char* what;
        std::function<long(long)> run;
        long ok;
        long refused;
        std::vector<long> beyond;
    };
    const std::vector<Case> cases = {
        {"rotation measuring the background",
         RotateMeasuring,
         ROTATE_OK,
         ROTATE_ERROR_BADPARAM,
         {LONG_MAX / 2, kLimit + 1, LONG_MIN}},
        {"colour decision over a region", ColourRegion, 0, -4, {1850000000000000L, kLimit + 1, LONG_MIN}},
        {"colour gap", ColourGap, 0, -4, {LONG_MAX, kLimit + 1, LONG_MIN}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, c.run(300)) << c.what;
        EXPECT_EQ(c.ok, c.run(kLimit)) << c.what << " at the limit";
        for (long dpi : c.beyond)
            EXPECT_EQ(c.refused, c.run(dpi)) << c.what << " at " << dpi;
    }
}

// The region is read from the record at the decision: a record whose page
// resolution is no longer a resolution there names no region, and the whole
// page is examined, as for a region of length 0.  At 75 dpi the page reduces
// to itself; its 16 lines all hold the colour pair, so lines 1 to 15 are
// colour lines: three blocks of five.
TEST(RecordResolutions, RegionWithoutAPageResolutionAtTheDecision)
{
    for (long dpi : {0L, -75L, LONG_MIN}) {
        TestImage page = ColourPage(75);
        SizedRecord<tagDETECT_COLOR_INFO> info(kDetectColorInfoSize);
        info->lWidth = page.width();
        info->lHeight = page.height();
        info->lXResolution = info->lYResolution = 75;
        info->ulFlags = DETECTCOLOR_FLAG_REGION;
        info->lLength = 10;
        info->ulCommand = DETECTCOLOR_CREATE;
        ASSERT_EQ(0, IsColorImage(page.rec(), info.get()));
        info->lYResolution = dpi;
        info->ulCommand = DETECTCOLOR_PAGE;
        EXPECT_EQ(0, IsColorImage(page.rec(), info.get())) << dpi;
        EXPECT_EQ(3u, info->ulColorCount) << dpi;
        info->ulCommand = DETECTCOLOR_RELEASE;
        EXPECT_EQ(0, IsColorImage(nullptr, info.get()));
    }
}

} // namespace record_resolutions_test
