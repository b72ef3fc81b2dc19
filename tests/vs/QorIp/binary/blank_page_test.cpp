// IsBlankPageEx2 on small pages whose black pixels, edges and frames are
// counted by hand.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/BinaryPages.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace blank_page_test {

using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Record = SizedRecord<tagBITNUMRATIOINFO>;

// A white 1-bit page of width x height with the given pixels black.
TestImage BinaryPage(long width, long height, const std::vector<std::pair<long, long>>& black = {}, long xres = 0)
{
    TestImage page(width, height, 1, 1, 0);
    for (const auto& [x, y] : black)
        page.Set(x, y, 1);
    page->lXResolution = xres;
    page->lYResolution = xres;
    return page;
}

// 64 x 64 with 200 black pixels: the first 200 of the page in line order.
TestImage TwoHundredBlack()
{
    std::vector<std::pair<long, long>> black;
    for (long i = 0; i < 200; ++i)
        black.emplace_back(i % 64, i / 64);
    return BinaryPage(64, 64, black);
}

// Bordered lines: a black frame with two specks inside.
const std::vector<std::string> kBordered = {
    "######",
    "#..#.#",
    "#....#",
    "######",
};

unsigned long Packed(int numerator, int denominator)
{
    return static_cast<unsigned long>(numerator) | static_cast<unsigned long>(denominator) << 16;
}

TEST(IsBlankPageEx2, FullRecordComesBackAsTheEdgeForm)
{
    TestImage page = TwoHundredBlack();
    Record info;
    EXPECT_EQ(IsBlankPageEx2(page.rec(), info.get()), 1);
    EXPECT_EQ(info->ulSize, kBitNumRatioInfoEdgesSize);
    EXPECT_EQ(info->ulCount, 200u);
    EXPECT_EQ(info->ulArea, 4096u);
    EXPECT_EQ(info->ulRatio, 5u); // (20000 + 2048) / 4096
    EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
}

TEST(IsBlankPageEx2, PercentDecision)
{
    struct Case {
        const char* name;
        TestImage page;
        unsigned long threshold;
        long invert;
        unsigned long count, area, ratio;
        long result;
    };
    const std::vector<Case> cases = {
        {"5% over 5", TwoHundredBlack(), 5, 0, 200, 4096, 5, 0},
        {"5% over 4", TwoHundredBlack(), 4, 0, 200, 4096, 5, 1},
        {"95% white over 94", TwoHundredBlack(), 94, 1, 200, 4096, 5, 1},
        {"95% white over 95", TwoHundredBlack(), 95, 1, 200, 4096, 5, 0},
        {"white page", BinaryPage(16, 4), 0, 0, 0, 64, 0, 0},
        {"white page inverted", BinaryPage(16, 4), 0, 1, 0, 64, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record info;
        info->ulThreshold = c.threshold;
        info->bInvert = c.invert;
        EXPECT_EQ(IsBlankPageEx2(c.page.rec(), info.get()), c.result);
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, c.area);
        EXPECT_EQ(info->ulRatio, c.ratio);
    }
}

TEST(IsBlankPageEx2, HalfAPercentRoundsUp)
{
    // 50 black pixels in 100 x 100.
    std::vector<std::pair<long, long>> black;
    for (long x = 0; x < 50; ++x)
        black.emplace_back(x, 7);
    TestImage page = BinaryPage(100, 100, black);
    Record info;
    EXPECT_EQ(IsBlankPageEx2(page.rec(), info.get()), 1);
    EXPECT_EQ(info->ulCount, 50u);
    EXPECT_EQ(info->ulArea, 10000u);
    EXPECT_EQ(info->ulRatio, 1u);
}

TEST(IsBlankPageEx2, ShortRationalThreshold)
{
    // 200 / 4096 = 0.0488, between 1/25 and 1/20.
    struct Case {
        unsigned long threshold;
        long invert;
        long result;
    };
    for (const Case& c : std::vector<Case>{{Packed(1, 20), 0, 0},
                                           {Packed(1, 20), 1, 1},
                                           {Packed(1, 25), 0, 1},
                                           {Packed(1, 25), 1, 0},
                                           {Packed(200, 4096), 0, 0}}) {
        SCOPED_TRACE(c.threshold);
        TestImage page = TwoHundredBlack();
        Record info;
        info->ulThreshold = c.threshold;
        info->bInvert = c.invert;
        EXPECT_EQ(IsBlankPageEx2(page.rec(), info.get()), c.result);
        EXPECT_EQ(info->ulRatio, Packed(200, 4096));
    }
}

TEST(IsBlankPageEx2, CountsAccumulate)
{
    TestImage page = TwoHundredBlack();
    Record info;
    IsBlankPageEx2(page.rec(), info.get());
    IsBlankPageEx2(page.rec(), info.get());
    EXPECT_EQ(info->ulCount, 400u);
    EXPECT_EQ(info->ulArea, 8192u);
    EXPECT_EQ(info->ulRatio, 5u);
}

TEST(IsBlankPageEx2, EdgeAndFrameCounts)
{
    struct Case {
        const char* name;
        TestImage page;
        unsigned long mode;
        long invert;
        unsigned long count, area, horz, vert;
    };
    const std::vector<Case> cases = {
        {"single pixel", BinaryPage(8, 8, {{3, 3}}), BITNUM_MODE_EDGES, 0, 2, 128, 1, 1},
        // Runs that reach the last column or line are no edges.
        {"runs at the ends", BinaryPage(8, 8, {{6, 7}, {7, 7}, {7, 6}}), BITNUM_MODE_EDGES, 0, 0, 128, 0, 0},
        {"bordered, edges", TestImage::Binary(kBordered), BITNUM_MODE_EDGES, 0, 7, 48, 3, 4},
        // Line frames 6 + 2 + 2 + 6, column frames 4 + 2 + 2 + 3 + 2 + 4.
        {"bordered, edges without frame", TestImage::Binary(kBordered), BITNUM_MODE_EDGES | BITNUM_MODE_FRAME, 0, 1,
         48 - 16 - 17, 1, 0},
        {"bordered, black count with frame", TestImage::Binary(kBordered), BITNUM_MODE_FRAME, 0, 17, 24, 0, 0},
        // Inverted: the black lead and trail runs are frame.
        {"bordered, inverted frame", TestImage::Binary(kBordered), BITNUM_MODE_FRAME, 1, 1, 24 - 16, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record info;
        info->ulMode = c.mode;
        info->bInvert = c.invert;
        info->ulHorzEdges = 99;
        info->ulVertEdges = 99;
        IsBlankPageEx2(c.page.rec(), info.get());
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, c.area);
        if ((c.mode & BITNUM_MODE_EDGES) != 0) {
            EXPECT_EQ(info->ulHorzEdges, c.horz);
            EXPECT_EQ(info->ulVertEdges, c.vert);
        } else {
            EXPECT_EQ(info->ulHorzEdges, 99u);
        }
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
    }
}

TEST(IsBlankPageEx2, EdgeCountTrimsAFifthOfAnInchAt300Dpi)
{
    struct Case {
        const char* name;
        long side;
        std::vector<std::pair<long, long>> black;
        unsigned long count, area;
    };
    const std::vector<Case> cases = {
        // 59 pixels off each side: columns and lines 59 to 140.
        {"inside", 200, {{59, 59}}, 2, 2 * 82 * 82},
        {"in the margin", 200, {{58, 100}, {100, 58}}, 0, 2 * 82 * 82},
        // Twice 59 reaches 118: no margin.
        {"too small to trim", 118, {{10, 10}}, 2, 2 * 118 * 118},
        {"one pixel left", 119, {{10, 10}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage page = BinaryPage(c.side, c.side, c.black, 300);
        Record info;
        info->ulMode = BITNUM_MODE_EDGES;
        IsBlankPageEx2(page.rec(), info.get());
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, c.area);
    }
}

TEST(IsBlankPageEx2, ContentAreaIsClippedToTheImage)
{
    // Black in the bottom-right 4 x 4 corner and in the first 5 columns of
    // line 0.  An area needs its third value above its first and its fourth
    // above its second; the black count reads them as width and height.
    std::vector<std::pair<long, long>> black;
    for (long y = 60; y < 64; ++y)
        for (long x = 60; x < 64; ++x)
            black.emplace_back(x, y);
    for (long x = 0; x < 5; ++x)
        black.emplace_back(x, 0);
    TestImage page = BinaryPage(64, 64, black);
    struct Case {
        const char* name;
        long x, y, cx, cy;
        unsigned long count, area;
    };
    const std::vector<Case> cases = {
        {"up to the corner", 56, 56, 60, 60, 16, 64},
        {"past the corner", 60, 60, 70, 70, 16, 16},
        {"before the first column", -5, 0, 10, 1, 5, 5},
        {"not an area: whole page", 10, 10, 5, 20, 21, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record info;
        info->lAreaX = c.x;
        info->lAreaY = c.y;
        info->lAreaCX = c.cx;
        info->lAreaCY = c.cy;
        IsBlankPageEx2(page.rec(), info.get());
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, c.area);
    }
}

TEST(IsBlankPageEx2, LinesAreReadFromTheXOffset)
{
    // 16 x 2 (two bytes a line, nothing after the last): from bit 8 only
    // the 8 pixels left of each line are read, in both counts.
    TestImage page = BinaryPage(16, 2, {{3, 0}, {10, 0}, {15, 1}});
    page->lXpos = 8;
    struct Case {
        unsigned long mode;
        unsigned long count, area;
    };
    // Edges: (10, 0) ends a run along its line and down its column; the
    // run at (15, 1) reaches the last column and line.
    for (const Case& c : {Case{0, 2, 16}, Case{BITNUM_MODE_EDGES, 2, 32}}) {
        SCOPED_TRACE(c.mode);
        Record info;
        info->ulMode = c.mode;
        IsBlankPageEx2(page.rec(), info.get());
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, c.area);
    }
}

// 40 x 30, black but for a white 20 x 20 square at (10, 5) that holds two
// specks: (11, 6) and (12, 7).
TestImage WhiteSquareOnBlack()
{
    std::vector<std::string> rows(30, std::string(40, '#'));
    for (std::size_t y = 5; y < 25; ++y)
        rows[y].replace(10, 20, std::string(20, '.'));
    rows[6][11] = '#';
    rows[7][12] = '#';
    TestImage page = TestImage::Binary(rows);
    page->lXResolution = 254;
    page->lYResolution = 254;
    return page;
}

TEST(IsBlankPageEx2, DetectedArea)
{
    struct Case {
        const char* name;
        unsigned long mode;
        long x, y, cx, cy;
        unsigned long count, area;
    };
    const std::vector<Case> cases = {
        // (10, 5, 20, 20) less a tenth on each side.
        {"a tenth trimmed", 0, 12, 7, 16, 16, 1, 256},
        // Untrimmed; each line's white lead and trail are frame.
        {"frame, untrimmed", BITNUM_MODE_FRAME, 10, 5, 20, 20, 2, 2},
        // Edges over the whole trimmed area (16 x 16, two counts a pixel):
        // the speck at its top-left corner ends one run across and one down.
        {"edges", BITNUM_MODE_EDGES, 12, 7, 16, 16, 2, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage page = WhiteSquareOnBlack();
        Record info;
        info->bDetectArea = 1;
        info->lDetectX = 300; // 3 pixels at 254 dpi
        info->lDetectY = 300;
        info->ulMode = c.mode;
        IsBlankPageEx2(page.rec(), info.get());
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->lAreaX, c.x);
        EXPECT_EQ(info->lAreaY, c.y);
        EXPECT_EQ(info->lAreaCX, c.cx);
        EXPECT_EQ(info->lAreaCY, c.cy);
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, c.area);
    }
}

using Table = std::vector<std::vector<int>>;

TEST(IsBlankPageEx2, GrayAndColourByHistogram)
{
    const Table gray = {{0, 255}, {50, 99}, {100, 200}};
    const Table colour = {{0, 0, 0, 255, 255, 255}, {50, 150, 99, 200, 100, 100}};
    struct Case {
        const char* name;
        TestImage page;
        unsigned long count, area;
    };
    const std::vector<Case> cases = {
        // 0, 50 and 99 are below 100.
        {"gray", TestImage::Gray(gray), 3, 6},
        {"gray padded", TestImage::Gray(gray, 3), 3, 6},
        // Three samples a pixel: 0, 0, 0, 50 and 99 are below 100.
        {"colour", TestImage::Color(colour, false), 5, 12},
        {"planar colour", TestImage::Color(colour, true), 5, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record info;
        info->lLevel = 100;
        IsBlankPageEx2(c.page.rec(), info.get());
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, c.area);
    }
}

TEST(IsBlankPageEx2, GrayAndColourBinarisedForEdges)
{
    // 8 x 8 white, one pixel of value v at (3, 3).
    auto grayWith = [](int v) {
        Table t(8, std::vector<int>(8, 255));
        t[3][3] = v;
        return TestImage::Gray(t);
    };
    auto colourWith = [](int v) {
        Table t(8, std::vector<int>(24, 255));
        t[3][9] = t[3][10] = t[3][11] = v;
        return TestImage::Color(t, false);
    };
    struct Case {
        const char* name;
        TestImage page;
        long level;
        unsigned long count;
    };
    const std::vector<Case> cases = {
        {"gray dark", grayWith(0), 0, 2},
        {"gray 89 below the default 90", grayWith(89), 0, 2},
        {"gray 90 not below it", grayWith(90), 0, 0},
        {"gray 100 below level 128", grayWith(100), 128, 2},
        {"colour 60 below the default 75", colourWith(60), 0, 2},
        {"colour 80 not below it", colourWith(80), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record info;
        info->lLevel = c.level;
        info->ulMode = BITNUM_MODE_EDGES;
        IsBlankPageEx2(c.page.rec(), info.get());
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->ulCount, c.count);
        EXPECT_EQ(info->ulArea, 128u);
    }
}

TEST(IsBlankPageEx2, EachRecordSizeReadsAndWritesOnlyItsFields)
{
    const std::size_t word = sizeof(unsigned long);
    const std::vector<std::size_t> sizes = {
        word,
        2 * word,
        kBitNumRatioInfoAreaSize - 1,
        kBitNumRatioInfoAreaSize,
        kBitNumRatioInfoDetectSize,
        kBitNumRatioInfoModeSize,
        kBitNumRatioInfoModeSize + 4,
        kBitNumRatioInfoEdgesSize,
    };
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        TestImage page = TwoHundredBlack();
        Record info(size); // one byte past is an ASan report
        IsBlankPageEx2(page.rec(), info.get());
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->ulSize, size);
        if (size >= 2 * word) {
            EXPECT_EQ(info->ulCount, 200u);
        }
        if (size >= kBitNumRatioInfoAreaSize) {
            EXPECT_EQ(info->ulArea, 4096u);
            EXPECT_EQ(info->ulRatio, 5u);
        }
    }
}

TEST(IsBlankPageEx2, ModeIsNotReadFromShortRecords)
{
    // The bytes where ulMode would lie belong to a larger record, set to
    // the edge mode; a record that ends before them counts black pixels.
    TestImage page = BinaryPage(8, 8, {{3, 3}});
    Record info;
    info->ulSize = kBitNumRatioInfoModeSize - 1;
    info->ulMode = BITNUM_MODE_EDGES;
    IsBlankPageEx2(page.rec(), info.get());
    EXPECT_EQ(info->ulCount, 1u);
    EXPECT_EQ(info->ulArea, 64u);
}

TEST(IsBlankPageEx2, Refusals)
{
    TestImage page = TwoHundredBlack();
    TestImage deep(4, 4, 16, 1, 0);
    TestImage narrow = TwoHundredBlack();
    narrow->lSync = 7;
    Record info;
    info->ulCount = 3;
    EXPECT_EQ(IsBlankPageEx2(deep.rec(), info.get()), 0);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
    EXPECT_EQ(info->ulCount, 3u);
    EXPECT_EQ(IsBlankPageEx2(page.rec(), nullptr), 0);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
    for (tagQORIMAGEINFO* image : {static_cast<tagQORIMAGEINFO*>(nullptr), narrow.rec()}) {
        EXPECT_EQ(IsBlankPageEx2(image, info.get()), 0);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
        EXPECT_EQ(info->ulCount, 3u);
    }
}

TEST(IsBlankPageEx2, EveryAllocationFailureIsNoMemoryWithCountsCopiedBack)
{
    const Table gray(8, std::vector<int>(8, 255));
    struct Case {
        const char* name;
        TestImage page;
        unsigned long mode;
        long detect;
    };
    const std::vector<Case> cases = {
        {"1-bit edges", BinaryPage(8, 8, {{3, 3}}), BITNUM_MODE_EDGES, 0},
        {"gray edges", TestImage::Gray(gray), BITNUM_MODE_EDGES, 0},
        {"detected area", WhiteSquareOnBlack(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record info;
        info->ulMode = c.mode;
        info->bDetectArea = c.detect;
        info->ulArea = 7;
        const unsigned long before = Qor::Ip::IpAllocationsForTest();
        IsBlankPageEx2(c.page.rec(), info.get());
        ASSERT_EQ(IpGetLastError(), IP_ERROR_NONE);
        const long made = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
        ASSERT_GT(made, 0);
        for (long n = 1; n <= made; ++n) {
            SCOPED_TRACE(n);
            Record again;
            again->ulMode = c.mode;
            again->bDetectArea = c.detect;
            again->ulArea = 7;
            again->ulRatio = 99;
            Qor::Ip::IpFailAllocationForTest(n);
            EXPECT_EQ(IsBlankPageEx2(c.page.rec(), again.get()), 0);
            Qor::Ip::IpFailAllocationForTest(0);
            EXPECT_EQ(IpGetLastError(), IP_ERROR_NOMEMORY);
            EXPECT_EQ(again->ulArea, 7u);
            EXPECT_EQ(again->ulRatio, 99u); // the working copy, as passed
            EXPECT_EQ(again->ulSize, kBitNumRatioInfoEdgesSize);
        }
    }
}

// Depth and samples are record words: a pair the test does not know is
// another depth, also when their product overflows or wraps to 8.
TEST(IsBlankPageEx2, HostileDepthIsAnotherDepth)
{
    struct Case {
        long bps;
        long spp;
    } cases[] = {{1L << 40, 1L << 40}, {LONG_MAX, 2}, {8, LONG_MIN}, {8, (1L << 61) + 1}, {-8, -3}};
    for (const Case& c : cases) {
        TestImage page = BinaryPage(16, 4);
        page->lBps = c.bps;
        page->lSpp = c.spp;
        Record info;
        info->ulThreshold = 50;
        IpSetLastError(IP_ERROR_BADPARAM);
        EXPECT_EQ(0, IsBlankPageEx2(page.rec(), info.get())) << c.bps << " x " << c.spp;
        EXPECT_EQ(IP_ERROR_NONE, IpGetLastError()) << c.bps << " x " << c.spp;
    }
}

// The word forms of the edge count against the plain pixel-by-pixel one:
// random pages, sparse to dense, inside black frames of any thickness and
// with solid black columns, read from bit offsets, over areas that start
// and end at any column and line, with the frame left out and kept.
TEST(IsBlankPageEx2, EveryFormCountsEdgesAsThePlainOne)
{
    const long widths[] = {1, 7, 64, 65, 150};
    const long areas[][4] = {{0, 0, 0, 0}, {3, 1, 61, 9}, {1, 2, 140, 4}, {64, 0, 66, 12}};
    std::mt19937 rng(77);
    for (long width : widths)
        for (unsigned black : {5u, 50u, 95u})
            for (long border : {0L, 1L, 3L}) {
                const long height = 12;
                TestImage page =
                    qortest::RandomBinary(width, height, static_cast<unsigned>(rng()), black).WithPadding(width % 4);
                for (long y = 0; y < height; ++y)
                    for (long x = 0; x < width; ++x) {
                        const bool frame = x < border || y < border || x >= width - border || y >= height - border;
                        if (frame || (border > 1 && x % 17 == 5))
                            page.Set(x, y, 1);
                    }
                for (long xpos : {0L, 5L, 13L}) {
                    if (xpos >= width)
                        continue;
                    page->lXpos = xpos;
                    for (const auto& a : areas)
                        for (unsigned long mode : {BITNUM_MODE_EDGES, BITNUM_MODE_EDGES | BITNUM_MODE_FRAME}) {
                            auto count = [&](qortest::Form form) {
                                qortest::FormsOf forms(form);
                                Record info;
                                info->ulMode = mode;
                                info->lAreaX = a[0];
                                info->lAreaY = a[1];
                                info->lAreaCX = a[2];
                                info->lAreaCY = a[3];
                                IsBlankPageEx2(page.rec(), info.get());
                                EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
                                return std::vector<unsigned long>{info->ulCount, info->ulArea, info->ulHorzEdges,
                                                                  info->ulVertEdges};
                            };
                            const std::vector<unsigned long> plain = count(qortest::Form::kPlain);
                            for (qortest::Form form :
                                 {qortest::Form::kSse2, qortest::Form::kAvx2, qortest::Form::kFastest})
                                EXPECT_EQ(plain, count(form))
                                    << qortest::FormName(form) << " width " << width << " black " << black << " border "
                                    << border << " xpos " << xpos << " area from " << a[0] << " mode " << mode;
                        }
                }
            }
}

} // namespace

} // namespace blank_page_test
