// Outline, contour and mask of small pages whose spans, hulls and
// simplified polygons are worked out by hand.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/frame/Outline.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace outline_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Pts = std::vector<std::pair<int, int>>;
using Table = std::vector<std::vector<int>>;

// A tilted document: per line y (0 to 9) its first and last pixel, or
// none (-1).
const std::vector<std::pair<int, int>> kTiltedSpans = {
    {-1, -1}, {5, 7}, {4, 9}, {3, 11}, {2, 12}, {3, 13}, {4, 14}, {6, 13}, {8, 12}, {-1, -1},
};
constexpr long kTiltedWidth = 17;

bool InSpan(long x, long y)
{
    const auto& s = kTiltedSpans[static_cast<std::size_t>(y)];
    return x >= s.first && x <= s.second;
}

// 1-bit: the document white (0) on black.
TestImage TiltedBinary(long res)
{
    std::vector<std::string> rows;
    for (long y = 0; y < static_cast<long>(kTiltedSpans.size()); ++y) {
        std::string row;
        for (long x = 0; x < kTiltedWidth; ++x)
            row += InSpan(x, y) ? '.' : '#';
        rows.push_back(row);
    }
    TestImage page = TestImage::Binary(rows);
    page->lXResolution = res;
    page->lYResolution = res;
    return page;
}

// A width x height table of value(x, y), each value repeated for the
// samples of a pixel.
template <class Value> Table PageTable(long width, long height, int samples, Value value)
{
    Table t(static_cast<std::size_t>(height));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            t[static_cast<std::size_t>(y)].insert(t[static_cast<std::size_t>(y)].end(),
                                                  static_cast<std::size_t>(samples), value(x, y));
    return t;
}

// Gray or colour: the document dark (0) on light (200).
Table TiltedTable(int samples = 1)
{
    return PageTable(kTiltedWidth, static_cast<long>(kTiltedSpans.size()), samples,
                     [](long x, long y) { return InSpan(x, y) ? 0 : 200; });
}

TestImage At(TestImage page, long res)
{
    page->lXResolution = res;
    page->lYResolution = res;
    return page;
}

Pts PointsOf(const Qor::tagPOINT* p, long n)
{
    Pts out;
    for (long i = 0; i < n; ++i)
        out.emplace_back(p[i].x, p[i].y);
    return out;
}

// Hulls of the tilted document, by hand from the spans above.
const Pts kTiltedLeft = {{5, 1}, {2, 4}, {4, 6}, {8, 8}};
const Pts kTiltedRight = {{7, 1}, {11, 3}, {14, 6}, {12, 8}};

TEST(DetectOutline, TiltedDocumentOnEachDepth)
{
    const std::vector<std::pair<const char*, TestImage>> pages = {
        {"binary", TiltedBinary(254)},
        {"gray", At(TestImage::Gray(TiltedTable()), 254)},
        {"gray padded", At(TestImage::Gray(TiltedTable(), 2), 254)},
        {"colour", At(TestImage::Color(TiltedTable(3), false), 254)},
        {"planar colour", At(TestImage::Color(TiltedTable(3), true), 254)},
    };
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        SizedRecord<tagDETOUTLINEINFO> info;
        IpSetLastError(IP_ERROR_BADPARAM);
        ASSERT_EQ(DetectOutline(page.rec(), info.get()), 0);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->bOutline, 1);
        EXPECT_EQ(PointsOf(info->pLeftPoints, info->lLeftCount), kTiltedLeft);
        EXPECT_EQ(PointsOf(info->pRightPoints, info->lRightCount), kTiltedRight);
        ReleaseOutline(info.get());
        EXPECT_EQ(info->bOutline, 0);
        EXPECT_EQ(info->pLeftPoints, nullptr);
        EXPECT_EQ(info->pRightPoints, nullptr);
        EXPECT_EQ(info->lLeftCount, 0);
        EXPECT_EQ(info->lRightCount, 0);
    }
}

TEST(DetectOutline, MedianBeforeTheHull)
{
    // 50 dpi: windows of 3 points starting at 0, 1, 3 and 5.
    TestImage page = TiltedBinary(50);
    SizedRecord<tagDETOUTLINEINFO> info;
    info->ulOptions = DETOUTLINE_OPTION_MEDIAN;
    ASSERT_EQ(DetectOutlineBin(page.rec(), info.get()), 0);
    EXPECT_EQ(PointsOf(info->pLeftPoints, info->lLeftCount), (Pts{{4, 2}, {3, 3}, {3, 5}, {6, 7}}));
    EXPECT_EQ(PointsOf(info->pRightPoints, info->lRightCount), (Pts{{9, 2}, {11, 3}, {13, 5}, {13, 7}}));
    ReleaseOutline(info.get());
}

TEST(DetectOutline, ContourOfTheTiltedDocument)
{
    // Tolerance 100 um at 254 dpi: one pixel.  The ring's furthest pair is
    // (14, 6) and (2, 4); (8, 8), (12, 8), (7, 1) and (5, 1) lie further
    // than a pixel from the chords that split it.
    const Pts contour = {{5, 1}, {2, 4}, {8, 8}, {12, 8}, {14, 6}, {7, 1}, {5, 1}};
    TestImage binary = TiltedBinary(254);
    TestImage gray = At(TestImage::Gray(TiltedTable()), 254);
    for (bool fromGray : {false, true}) {
        SCOPED_TRACE(fromGray);
        SizedRecord<tagDETOUTLINEINFO> info;
        info->lTolerance = 100;
        const long r = fromGray ? Qor::Ip::_DetectContour(gray.rec(), info.get())
                                : Qor::Ip::DetectContourBin(binary.rec(), info.get());
        ASSERT_EQ(r, 0);
        EXPECT_EQ(PointsOf(info->pLeftPoints, info->lLeftCount), contour);
        EXPECT_EQ(info->lRightCount, 0);
        EXPECT_EQ(info->pRightPoints, nullptr);
        ReleaseOutline(info.get());
    }
}

TEST(DetectOutline, ShortRunsAreIgnored)
{
    // 254 dpi, minimum 300 um: 3 pixels.  Line 1's 2-pixel gap in the black
    // makes no span; line 2's span starts after the 2-pixel gap at x 1.
    TestImage page = TestImage::Binary({
        "################",
        "#..#############",
        "#..##.........##",
        "###..........###",
        "###..........###",
        "###..........###",
        "################",
    });
    page->lXResolution = 254;
    SizedRecord<tagDETOUTLINEINFO> info;
    info->lMinLengthX = 300;
    info->lMinLengthY = 300;
    ASSERT_EQ(DetectOutlineBin(page.rec(), info.get()), 0);
    EXPECT_EQ(PointsOf(info->pLeftPoints, info->lLeftCount), (Pts{{5, 2}, {3, 3}, {3, 5}}));
    EXPECT_EQ(PointsOf(info->pRightPoints, info->lRightCount), (Pts{{13, 2}, {12, 5}}));
    ReleaseOutline(info.get());
}

TEST(DetectOutline, NothingFound)
{
    TestImage black = TestImage::Binary({"########", "########"});
    TestImage light = TestImage::Gray({{255, 255, 255, 255}, {255, 255, 255, 255}});
    for (TestImage* page : {&black, &light}) {
        SizedRecord<tagDETOUTLINEINFO> info;
        IpSetLastError(IP_ERROR_BADPARAM);
        EXPECT_EQ(DetectOutline(page->rec(), info.get()), -1);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->bOutline, 0);
        EXPECT_EQ(info->pLeftPoints, nullptr);
    }
}

TEST(DetectOutline, Refusals)
{
    TestImage page = TiltedBinary(254);
    TestImage gray = At(TestImage::Gray(TiltedTable()), 254);
    TestImage deep(4, 4, 16, 1, 0);
    SizedRecord<tagDETOUTLINEINFO> info;
    SizedRecord<tagDETOUTLINEINFO> shortInfo(offsetof(tagDETOUTLINEINFO, lRightCount));
    SizedRecord<tagDETOUTLINEINFO> held;
    held->bOutline = 1;
    struct Case {
        const char* name;
        long (*fn)(tagQORIMAGEINFO*, tagDETOUTLINEINFO*);
        tagQORIMAGEINFO* image;
        tagDETOUTLINEINFO* record;
    };
    const std::vector<Case> cases = {
        {"null image", DetectOutlineBin, nullptr, info.get()},
        {"null record", DetectOutlineBin, page.rec(), nullptr},
        {"gray to the binary form", DetectOutlineBin, gray.rec(), info.get()},
        {"record without the lists", DetectOutlineBin, page.rec(), shortInfo.get()},
        {"lists already held", DetectOutlineBin, page.rec(), held.get()},
        {"lists already held, gray", DetectOutline, gray.rec(), held.get()},
        {"16-bit", DetectOutline, deep.rec(), info.get()},
        {"null image, any depth", DetectOutline, nullptr, info.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fn(c.image, c.record), -1);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
    }
    EXPECT_EQ(info->pLeftPoints, nullptr);
}

TEST(ReleaseOutline, EmptyAndNullRecords)
{
    SizedRecord<tagDETOUTLINEINFO> info;
    info->bOutline = 1;
    info->lLeftCount = 3;
    ReleaseOutline(info.get());
    EXPECT_EQ(info->bOutline, 0);
    EXPECT_EQ(info->lLeftCount, 0);
    ReleaseOutline(nullptr);
    // A record that ends before the right list: only its fields change.
    SizedRecord<tagDETOUTLINEINFO> shortInfo(offsetof(tagDETOUTLINEINFO, pRightPoints));
    shortInfo->bOutline = 1;
    ReleaseOutline(shortInfo.get());
    EXPECT_EQ(shortInfo->bOutline, 0);
}

TEST(DetectOutline, EveryAllocationFailureIsNoMemory)
{
    TestImage binary = TiltedBinary(254);
    TestImage gray = At(TestImage::Gray(TiltedTable()), 254);
    for (TestImage* page : {&binary, &gray}) {
        SCOPED_TRACE(page->rec()->lBps);
        SizedRecord<tagDETOUTLINEINFO> info;
        const unsigned long before = Qor::Ip::IpAllocationsForTest();
        ASSERT_EQ(DetectOutline(page->rec(), info.get()), 0);
        const long made = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
        ReleaseOutline(info.get());
        for (long n = 1; n <= made; ++n) {
            SCOPED_TRACE(n);
            SizedRecord<tagDETOUTLINEINFO> again;
            Qor::Ip::IpFailAllocationForTest(n);
            const long r = DetectOutline(page->rec(), again.get());
            Qor::Ip::IpFailAllocationForTest(0);
            EXPECT_TRUE(r == -1 || r == IP_ERROR_NOMEMORY) << r;
            EXPECT_EQ(IpGetLastError(), IP_ERROR_NOMEMORY);
            EXPECT_EQ(again->bOutline, 0);
            EXPECT_EQ(again->pLeftPoints, nullptr);
        }
    }
}

// ImageMask on a 100 x 80 page at 300 dpi whose document is the rectangle
// x 30 to 69, y 20 to 59, with marks at (31, 40) and (41, 40) inside it.
constexpr long kMaskW = 100;
constexpr long kMaskH = 80;

bool InDocument(long x, long y) { return x >= 30 && x <= 69 && y >= 20 && y <= 59; }

TestImage MaskPage(int kind) // 0 binary, 1 gray, 2 colour, 3 planar colour
{
    TestImage page;
    if (kind == 0) {
        std::vector<std::string> rows;
        for (long y = 0; y < kMaskH; ++y) {
            std::string row;
            for (long x = 0; x < kMaskW; ++x)
                row += InDocument(x, y) ? '.' : '#';
            rows.push_back(row);
        }
        rows[40][31] = '#';
        rows[40][41] = '#';
        page = TestImage::Binary(rows);
    } else {
        // Marks of 60 and 61 at (31, 40) and (41, 40).
        const Table t = PageTable(kMaskW, kMaskH, kind >= 2 ? 3 : 1, [](long x, long y) {
            if (y == 40 && (x == 31 || x == 41))
                return static_cast<int>(60 + x / 41);
            return InDocument(x, y) ? 10 + static_cast<int>(x % 7) : 230;
        });
        page = kind == 1 ? TestImage::Gray(t) : TestImage::Color(t, kind == 3);
    }
    return At(std::move(page), 300);
}

TEST(ImageMask, PaintsOutsideTheOutlineAndAMarginIntoIt)
{
    struct Case {
        long margin;
        long x0, y0, x1, y1; // kept, inclusive
    };
    // -1000 um at 300 dpi: 11 pixels.  A margin past half the document
    // paints all of it, also the most negative word, which has no
    // opposite in a long.
    const std::vector<Case> cases = {{0, 30, 20, 69, 59},        {-1000, 41, 31, 58, 48}, {500, 30, 20, 69, 59},
                                     {LONG_MAX, 30, 20, 69, 59}, {-2000000, 1, 1, 0, 0},  {LONG_MIN + 1, 1, 1, 0, 0},
                                     {LONG_MIN, 1, 1, 0, 0}};
    for (int kind = 0; kind < 4; ++kind) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " margin " << c.margin);
            const TestImage original = MaskPage(kind);
            TestImage page = original;
            SizedRecord<tagDETOUTLINEINFO> info;
            info->lMargin = c.margin;
            ASSERT_EQ(ImageMask(page.rec(), info.get()), 0);
            EXPECT_EQ(info->bOutline, 1);
            const unsigned white = kind == 0 ? 0 : 255;
            const long samples = kind >= 2 ? 3 : 1;
            long wrong = 0;
            for (long y = 0; y < kMaskH; ++y)
                for (long x = 0; x < kMaskW; ++x)
                    for (long k = 0; k < samples; ++k) {
                        const bool kept = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                        const unsigned want = kept ? original.Get(x, y, k) : white;
                        if (page.Get(x, y, k) != want && wrong++ < 5)
                            ADD_FAILURE() << "(" << x << ", " << y << ", " << k << ")";
                    }
            EXPECT_EQ(wrong, 0);
            ReleaseOutline(info.get());
        }
    }
}

TEST(ImageMask, SlantedOutlineWithoutMargin)
{
    // The hull segments of the tilted document meet each line at its span:
    // every document pixel is kept, every other one painted.
    TestImage page = At(TestImage::Gray(TiltedTable()), 254);
    SizedRecord<tagDETOUTLINEINFO> info;
    ASSERT_EQ(ImageMask(page.rec(), info.get()), 0);
    for (long y = 0; y < page.height(); ++y)
        for (long x = 0; x < page.width(); ++x)
            EXPECT_EQ(page.Get(x, y), InSpan(x, y) ? 0u : 255u) << x << ", " << y;
    ReleaseOutline(info.get());
}

TEST(ImageMask, SlantedOutlineMovedInwards)
{
    // -200 um at 254 dpi: 2 pixels.  Lines 0 to 2 and 7 to 9 lie within 2
    // pixels of the top and bottom points.  Each hull segment moves by
    // (round(2|dy|/len), round(2|dx|/len)) at right angles into the
    // document, e.g. (4, 6)-(8, 8) by (1, -2) to (5, 4)-(9, 6); what is
    // kept of lines 3 to 6 is worked from the moved segments.
    const std::vector<std::pair<int, int>> kept = {
        {-1, -1}, {-1, -1}, {-1, -1}, {5, 6}, {5, 8}, {7, 10}, {9, 12}, {-1, -1}, {-1, -1}, {-1, -1},
    };
    TestImage page = At(TestImage::Gray(TiltedTable()), 254);
    SizedRecord<tagDETOUTLINEINFO> info;
    info->lMargin = -200;
    ASSERT_EQ(ImageMask(page.rec(), info.get()), 0);
    for (long y = 0; y < page.height(); ++y)
        for (long x = 0; x < page.width(); ++x) {
            const auto& k = kept[static_cast<std::size_t>(y)];
            EXPECT_EQ(page.Get(x, y), x >= k.first && x <= k.second ? 0u : 255u) << x << ", " << y;
        }
    ReleaseOutline(info.get());
}

// A caller's own outline (bOutline 1) with points at the ends of their
// words: the left outline from (-2^31, -2^31) to (2^31 - 1, 2^31 - 1) meets
// line y at x = y, so each line is painted left of its diagonal pixel.
TEST(ImageMask, CallersOutlineOfPointsFarApart)
{
    TestImage page(16, 8, 8, 1, 0);
    std::vector<Qor::tagPOINT> left = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};
    SizedRecord<tagDETOUTLINEINFO> info;
    info->bOutline = 1;
    info->pLeftPoints = left.data();
    info->lLeftCount = static_cast<long>(left.size());
    ASSERT_EQ(ImageMask(page.rec(), info.get()), 0);
    for (long y = 0; y < page.height(); ++y)
        for (long x = 0; x < page.width(); ++x)
            EXPECT_EQ(page.Get(x, y), x < y ? 255u : 0u) << x << ", " << y;
}

TEST(ImageMask, FailuresLeaveThePage)
{
    TestImage light = TestImage::Gray({{255, 255}, {255, 255}});
    TestImage deep(4, 4, 16, 1, 0);
    SizedRecord<tagDETOUTLINEINFO> info;
    const TestImage before = light;
    EXPECT_EQ(ImageMask(light.rec(), info.get()), -1);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
    EXPECT_TRUE(qortest::SamePixels(light, before));
    EXPECT_EQ(ImageMask(deep.rec(), info.get()), -1);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
    EXPECT_EQ(ImageMask(light.rec(), nullptr), -1);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
}

TEST(OutlineHelpers, MiddlePointAndInside)
{
    tagQORIMAGEINFO image{};
    image.lWidth = 4;
    image.lHeight = 3;
    EXPECT_TRUE(Qor::Ip::IsInside(image, {3, 2}));
    EXPECT_FALSE(Qor::Ip::IsInside(image, {4, 0}));
    EXPECT_FALSE(Qor::Ip::IsInside(image, {0, -1}));
    EXPECT_EQ(Qor::Ip::GetCustomizedOption(), -1);
}

} // namespace

} // namespace outline_test
