// Gray and colour-mode detection.  Gaussian weights are worked from their
// formula (v = 1.0: 817 495 110 9 0 0 0 0; 1000 x each >> 11: 398 241 53 4);
// histograms and pages are laid out so that each decision follows by hand.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "QorIp/classify/DetectColor.h"
#include "QorIp/classify/DetectGray.h"
#include "QorIp/classify/DetectGrayCore.h"
#include "QorIp/classify/DetectGrayFunctions.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_gray_test {

using namespace DetectGray_FunctionSpace;
using Qor::Ip::CDetectGray;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

// Where long has 32 bits this code is negative, where it has 64 bits it is positive, so results
// are compared for equality and not by sign.
constexpr long kBadArg = static_cast<long>(0x80000003UL);

// Each product is cut down by its shift: 1000 * 817 >> 11 is 398, not 399. The spread peak
// therefore adds up to 994 rather than 1000, and callers cannot count on the total being kept.
TEST(DetectGrayFunctions, GaussianWeights)
{
    std::vector<unsigned int> h(21, 0);
    h[10] = 1000;
    GaussianFilter(h.data(), 21, 1.0);
    EXPECT_EQ(h, (std::vector<unsigned int>{0, 0, 0, 0, 0, 0, 0, 4, 53, 241, 398, 241, 53, 4, 0, 0, 0, 0, 0, 0, 0}));
    // Not renormalised at the edge.
    std::vector<unsigned int> edge(8, 0);
    // The peak sits on the first bin, so the half of the curve left of it is lost: 398 + 241 + 53
    // + 4 = 696 remain.
    edge[0] = 1000;
    GaussianFilter(edge.data(), 8, 1.0);
    EXPECT_EQ(edge, (std::vector<unsigned int>{398, 241, 53, 4, 0, 0, 0, 0}));
    std::vector<unsigned int> same = {5, 0, 7};
    // A width of 0.0 leaves the histogram as it is.
    GaussianFilter(same.data(), 3, 0.0);
    EXPECT_EQ(same, (std::vector<unsigned int>{5, 0, 7}));
}

// Bins from the given level up are added into the bin of that level and then zeroed: at level 1, 2
// + 3 + 4 = 9 goes to bin 1 and the total stays 10. The level itself is returned.
TEST(DetectGrayFunctions, HistgramToWhite)
{
    std::vector<unsigned int> h = {1, 2, 3, 4};
    // The level must lie inside the histogram. Level 4 of 4 bins, a null histogram and a negative
    // level all return 0.
    EXPECT_EQ(HistgramToWhite(h.data(), 4, 4), 0);
    EXPECT_EQ(HistgramToWhite(nullptr, 4, 1), 0);
    EXPECT_EQ(HistgramToWhite(h.data(), 4, -1), 0);
    // The refused calls must not have moved a count before returning.
    EXPECT_EQ(h, (std::vector<unsigned int>{1, 2, 3, 4}));
    EXPECT_EQ(HistgramToWhite(h.data(), 4, 1), 1);
    EXPECT_EQ(h, (std::vector<unsigned int>{1, 9, 0, 0}));
}

// ExtendWnd sets a pixel if one in the window of rx pixels to each side and ry lines up and down
// is set; CompressWnd keeps a pixel only if all of them are set. In {0x80} with rx 1, pixel 0
// spreads to pixel 1, and pixel 7 sees the line's first byte again on its right, which gives 0xC1.
// Nothing wraps on the left: pixels before the start read as 0, which is why erosion turns 0xFF,
// 0xFF into 0x7F, 0xFF.
TEST(DetectGrayFunctions, OpeningWindows)
{
    using Bits = std::vector<unsigned char>;
    struct Case {
        const char* what;
        bool extend;
        long bpl, lines, rx, ry;
        Bits in, out;
    } cases[] = {
        {"dot grows across and down", true, 2, 4, 1, 1, {0, 0, 0x10, 0, 0, 0, 0, 0}, {0x38, 0, 0x38, 0, 0x38, 0, 0, 0}},
        {"lines wrap round the image", true, 1, 4, 0, 1, {0x01, 0, 0, 0}, {0x01, 0x01, 0, 0x01}},
        // The last byte reads the line's first byte after it.
        {"nothing before a line's start", true, 2, 1, 2, 0, {0x80, 0}, {0xE0, 0x03}},
        {"past a line's end its first byte", true, 1, 1, 1, 0, {0x80}, {0xC1}},
        {"erosion clears the first pixel", false, 2, 1, 1, 0, {0xFF, 0xFF}, {0x7F, 0xFF}},
        {"erosion removes a dot", false, 1, 3, 1, 1, {0, 0x10, 0}, {0, 0, 0}},
        {"both radii 0", true, 1, 1, 0, 0, {0x42}, {0x42}},
    };
    for (const Case& c : cases) {
        // Both functions work in place, so the case's input is copied and stays whole.
        Bits bits = c.in;
        long rc = c.extend ? ExtendWnd(bits.data(), c.bpl, c.lines, c.rx, c.ry)
                           : CompressWnd(bits.data(), c.bpl, c.lines, c.rx, c.ry);
        EXPECT_EQ(rc, 0) << c.what;
        EXPECT_EQ(bits, c.out) << c.what;
    }
    Bits bits(4, 0xFF);
    // The horizontal radius may be 7 at most; 8 would reach past the neighbouring byte.
    EXPECT_EQ(CompressWnd(bits.data(), 2, 2, 8, 0), kBadArg);
    EXPECT_EQ(ExtendWnd(bits.data(), 2, 2, 8, 0), kBadArg);
}

// Three lines of either length are more bytes than a long can count, for LONG_MAX / 2 + 1 as well.
// The size has to be checked before it is multiplied out and before a pixel is touched, since the
// buffer really has only 4 bytes.
TEST(DetectGrayFunctions, OpeningWindowsBeyondMemoryAreNoMemory)
{
    constexpr long kNoMemory = static_cast<long>(0x80000002UL);
    std::vector<unsigned char> bits(4, 0x5A);
    for (long bpl : {LONG_MAX, LONG_MAX / 2 + 1}) {
        EXPECT_EQ(CompressWnd(bits.data(), bpl, 3, 1, 1), kNoMemory) << bpl;
        EXPECT_EQ(ExtendWnd(bits.data(), bpl, 3, 1, 1), kNoMemory) << bpl;
    }
    // The pattern must come through both refusals unchanged.
    EXPECT_EQ(bits, std::vector<unsigned char>(4, 0x5A));
}

// Runs each input through the plain form and through the fastest one and expects the same bytes
// from both. A change to one form that is not made in the other shows up here.
TEST(DetectGrayFunctions, OpeningWindowsWordFormEqualsBytes)
{
    using Bits = std::vector<unsigned char>;
    std::mt19937 rng(7);
    // Line lengths around 8 and 16 bytes give lines that are shorter than a word, fill words
    // exactly or leave a tail. Vertical radii up to 4 on as little as one line make the window
    // wrap round the image more than once.
    for (long bpl : {1L, 2L, 7L, 8L, 9L, 15L, 16L, 17L, 40L})
        for (long lines : {1L, 2L, 3L, 6L})
            for (long rx = 0; rx <= 7; ++rx)
                for (long ry : {0L, 1L, 2L, 4L})
                    for (bool extend : {false, true}) {
                        Bits in(static_cast<std::size_t>(bpl * lines));
                        // Sparse and dense bits, so both combinations change them.
                        const unsigned density = extend ? 5 : 1;
                        for (unsigned char& b : in) {
                            b = 0;
                            for (int k = 0; k < 8; ++k)
                                if (rng() % 6 < density)
                                    b = static_cast<unsigned char>(b | 1 << k);
                        }
                        // Each form needs its own copy, because the first pass overwrites its
                        // buffer.
                        Bits got[2] = {in, in};
                        for (int words = 0; words < 2; ++words) {
                            // Declared inside the loop so that the choice of form covers just this
                            // pass.
                            qortest::FormsOf forms(words != 0 ? qortest::Form::kFastest : qortest::Form::kPlain);
                            long rc = extend ? ExtendWnd(got[words].data(), bpl, lines, rx, ry)
                                             : CompressWnd(got[words].data(), bpl, lines, rx, ry);
                            EXPECT_EQ(rc, 0);
                        }
                        EXPECT_EQ(got[0], got[1]) << "bpl " << bpl << " lines " << lines << " rx " << rx << " ry " << ry
                                                  << (extend ? " extend" : " compress");
                    }
}

// Levels 1 to 7 double from 1152, so level n gives 1152 << (n - 1): level 4 is 1152 * 8 = 9216.
// Any other level tried, 0 and negative ones included, falls back to 2304, the value of level 2.
TEST(DetectGray, BlockThresholdByLevel)
{
    struct Case {
        long level;
        uint32_t threshold;
    } cases[] = {{0, 2304},  {1, 1152},  {2, 2304}, {3, 4608}, {4, 9216}, {5, 18432},
                 {6, 36864}, {7, 73728}, {8, 2304}, {9, 2304}, {-1, 2304}};
    for (const Case& c : cases) {
        CDetectGray g;
        g.SetBlockThreshold(c.level);
        EXPECT_EQ(g.blockThreshold(), c.threshold) << c.level;
    }
}

// All bits are set, so the count shows which bytes were read. Groups of eight bytes count in full,
// and a shorter tail loses its last byte: 10 bytes give 64 + 8 = 72 bits, while 9 bytes give just
// 64.
TEST(DetectGray, FieldCountSkipsALinesLastPartialByte)
{
    struct Case {
        long bytes;
        uint32_t perLine;
    } cases[] = {{3, 16}, {8, 64}, {9, 64}, {10, 72}};
    for (const Case& c : cases) {
        std::vector<unsigned char> bits(static_cast<std::size_t>(2 * c.bytes), 0xFF);
        tagQORIMAGEINFO flags{};
        flags.lpImage = bits.data();
        flags.lSync = c.bytes;
        flags.lHeight = 2;
        CDetectGray g;
        // The border takes in both lines, hence twice the count per line below.
        g.SetImageBorder(0, 2);
        EXPECT_EQ(g.GetGrayFieldCount(&flags), 2 * c.perLine) << c.bytes;
    }
}

// An n x n colour page at dpi, every pixel (v, v, v) from level(x, y).
template <class Level> TestImage GrayPage(long n, long dpi, Level level, long spp = 3)
{
    // level() is called once per sample, so it must depend on x and y alone; otherwise the three
    // samples of a pixel would differ and the page would not be gray.
    std::vector<std::vector<int>> rows;
    for (long y = 0; y < n; ++y) {
        std::vector<int> row;
        for (long x = 0; x < n; ++x)
            for (long k = 0; k < spp; ++k)
                row.push_back(level(x, y));
        rows.push_back(row);
    }
    TestImage img = spp == 3 ? TestImage::Color(rows, false) : TestImage::Gray(rows);
    img->lXResolution = img->lYResolution = dpi;
    return img;
}

// Sets only fields that even the shortest record used here has. Region and margins lie beyond it
// and are left to the tests that ask for a longer record.
SizedRecord<tagDETECT_GRAY_INFO> GrayRecord(std::size_t size = kDetectGrayInfoSize, long intensity = 2)
{
    SizedRecord<tagDETECT_GRAY_INFO> info(size);
    info->ucBinarizeThreshold = 160;
    info->lIntensity = intensity;
    info->ucWhiteThreshold = 240;
    info->ucGrayThreshold1 = 100;
    info->ucGrayThreshold2 = 200;
    return info;
}

// Half the page at level 40, half at 120: two dark peaks at every level.
long TwoPeaks(long x, long) { return x < 20 ? 40 : 120; }

// The pages have 40 * 40 = 1600 pixels. A count of 0xFFFFFFFF means the page was decided before
// any gray pixel was counted, which is not the same as 0: text on paper gets as far as counting
// and finds none. When both halves are gray levels, all 1600 are counted.
TEST(IsGrayImage, Decisions)
{
    struct Case {
        const char* what;
        TestImage page;
        std::size_t size;
        long intensity;
        long top, length, left, right;
        long gray;
        uint32_t count;
    } cases[] = {
        {"all at or above white", GrayPage(40, 150, [](long, long) { return 250; }), kDetectGrayInfoSize, 2, 0, 0, 0, 0,
         0, 0xFFFFFFFFu},
        {"dark levels within ten, below g1", GrayPage(40, 150, [](long x, long) { return 20 + x % 10; }),
         kDetectGrayInfoSize, 2, 0, 0, 0, 0, 0, 0xFFFFFFFFu},
        {"two dark peaks", GrayPage(40, 150, TwoPeaks), kDetectGrayInfoSize, 2, 0, 0, 0, 0, 1, 1600},
        {"two dark peaks, gray samples", GrayPage(40, 150, TwoPeaks, 1), kDetectGrayInfoSize, 2, 0, 0, 0, 0, 1, 1600},
        // Dark strokes (20) on paper (230): both in their ranges, no gray pixel.
        {"text on paper", GrayPage(40, 150, [](long x, long) { return x % 8 < 2 ? 20 : 230; }), kDetectGrayInfoSize, 2,
         0, 0, 0, 0, 0, 0},
        {"intensity 9 as 2", GrayPage(40, 150, TwoPeaks), kDetectGrayInfoSize, 9, 0, 0, 0, 0, 1, 1600},
        {"no resolution: nothing counted", GrayPage(40, 0, TwoPeaks), kDetectGrayInfoSize, 2, 0, 0, 0, 0, 0,
         0xFFFFFFFFu},
        // 100 pixels below white: under 1152's low eight bits (128) at
        // level 1, white; at level 2 (2304: 0) never white by this test.
        {"few dark pixels, level 1", GrayPage(40, 150, [](long x, long y) { return y < 10 && x < 10 ? 128 : 250; }),
         kDetectGrayInfoSize, 1, 0, 0, 0, 0, 0, 0xFFFFFFFFu},
    };
    for (Case& c : cases) {
        auto info = GrayRecord(c.size, c.intensity);
        ASSERT_EQ(IsGrayImage(c.page.rec(), info.get()), 0) << c.what;
        EXPECT_EQ(info->bGrayImage, c.gray) << c.what;
        EXPECT_EQ(info->ulGrayBlockCount, c.count) << c.what;
    }
    // The same 100 pixels at level 2 are not white.
    TestImage few = GrayPage(40, 150, [](long x, long y) { return y < 10 && x < 10 ? 128 : 250; });
    auto info = GrayRecord(kDetectGrayInfoSize, 2);
    ASSERT_EQ(IsGrayImage(few.rec(), info.get()), 0);
    // Only the count is checked: it shows that the page got past the white test at this level.
    EXPECT_NE(info->ulGrayBlockCount, 0xFFFFFFFFu);
}

TEST(IsGrayImage, RegionAndMargins)
{
    // 150 dpi: 5 mm is 29 lines.  Gray on lines 0-9 only, or on columns 0-3.
    TestImage topGray = GrayPage(100, 150, [](long, long y) { return y < 10 ? 128 : 250; });
    TestImage leftGray = GrayPage(100, 150, [](long x, long) { return x < 4 ? 128 : 250; });
    struct Case {
        const char* what;
        TestImage* page;
        std::size_t size;
        long top, length, left, right;
        bool white;
    } cases[] = {
        {"no region in a short record", &topGray, kDetectGrayInfoMinSize, 0, 100, 0, 0, false},
        {"region shrunk by 5 mm at each end", &topGray, kDetectGrayInfoRegionSize, 0, 100, 0, 0, true},
        {"region of 10 mm or less only clamped", &topGray, kDetectGrayInfoRegionSize, 0, 50, 0, 0, false},
        {"region past the page clamped", &topGray, kDetectGrayInfoRegionSize, 60, 1000000, 0, 0, true},
        {"margins leave the gray out", &leftGray, kDetectGrayInfoSize, 0, 0, 4, 0, true},
        {"margins not read in a shorter record", &leftGray, kDetectGrayInfoRegionSize, 0, 0, 4, 0, false},
        {"margins reaching the width ignored", &leftGray, kDetectGrayInfoSize, 0, 0, 60, 40, false},
    };
    for (const Case& c : cases) {
        auto info = GrayRecord(c.size);
        // A shorter record has no room for these fields, so writing them would go past its end.
        if (c.size >= kDetectGrayInfoRegionSize) {
            info->lTop = c.top;
            info->lLength = c.length;
        }
        if (c.size >= kDetectGrayInfoSize) {
            info->lLeftMargin = c.left;
            info->lRightMargin = c.right;
        }
        // A length of 0, as in the margin cases, does not make the region empty: the strip at the
        // left is still found when the margins are not applied.
        ASSERT_EQ(IsGrayImage(c.page->rec(), info.get()), 0) << c.what;
        EXPECT_EQ(info->ulGrayBlockCount == 0xFFFFFFFFu, c.white) << c.what;
    }
}

TEST(IsGrayImage, Arguments)
{
    TestImage page = GrayPage(8, 150, TwoPeaks);
    TestImage binary = TestImage::Binary({"#..#"});
    TestImage planar = TestImage::Color({{1, 2, 3, 4, 5, 6}}, true);
    auto info = GrayRecord();
    EXPECT_EQ(IsGrayImage(nullptr, info.get()), kBadArg);
    EXPECT_EQ(IsGrayImage(page.rec(), nullptr), kBadArg);
    EXPECT_EQ(IsGrayImage(planar.rec(), info.get()), kBadArg);
    // A copy of the image record, so that the page itself keeps its pixels for the later calls.
    tagQORIMAGEINFO noPixels = *page.rec();
    noPixels.lpImage = nullptr;
    EXPECT_EQ(IsGrayImage(&noPixels, info.get()), kBadArg);
    auto tiny = GrayRecord(kDetectGrayInfoMinSize);
    // The memory keeps its full smallest size; only the size the record states is one too small.
    tiny->ulSize = kDetectGrayInfoMinSize - 1;
    EXPECT_EQ(IsGrayImage(page.rec(), tiny.get()), kBadArg);
    // Values put in beforehand: a binary image is answered with 0 in bGrayImage, while the block
    // count is not written and keeps its 7.
    info->bGrayImage = 7;
    info->ulGrayBlockCount = 7;
    EXPECT_EQ(IsGrayImage(binary.rec(), info.get()), 0);
    EXPECT_EQ(info->bGrayImage, 0);
    EXPECT_EQ(info->ulGrayBlockCount, 7u);
    // Depth and samples are any words: a product far below a binary pixel
    // is taken as one, one far above is an image the call cannot read.
    struct Case {
        // None of these products fits a long. LONG_MAX / 2 * 16 cut to the bits of a long would be
        // -16 and pass for less than a binary pixel, though it has to be refused as far too large.
        long spp, bps, rc;
    } cases[] = {{LONG_MIN / 2, 16, 0}, {-3, LONG_MAX, 0}, {LONG_MAX / 2, 16, kBadArg}, {3, LONG_MAX, kBadArg}};
    for (const Case& c : cases) {
        tagQORIMAGEINFO odd = *page.rec();
        odd.lSpp = c.spp;
        odd.lBps = c.bps;
        EXPECT_EQ(IsGrayImage(&odd, info.get()), c.rc) << c.spp << " x " << c.bps;
    }
}

// The allocations of one good call are counted, then each is made to fail in turn. The page is the
// same every time, so number n is the same allocation in each call.
TEST(IsGrayImage, OutOfMemory)
{
    TestImage page = GrayPage(40, 150, [](long x, long y) { return (x * 7 + y * 13) % 256; });
    unsigned long before = Qor::Ip::IpAllocationsForTest();
    auto info = GrayRecord();
    ASSERT_EQ(IsGrayImage(page.rec(), info.get()), 0);
    const long count = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
    for (long n = 1; n <= count; ++n) {
        // A new record for each round, so that the 7 checked at the end can only be the one set
        // here.
        auto rec = GrayRecord();
        rec->bGrayImage = 7;
        Qor::Ip::IpFailAllocationForTest(n);
        EXPECT_EQ(IsGrayImage(page.rec(), rec.get()), static_cast<long>(0x80000002UL)) << n;
        Qor::Ip::IpFailAllocationForTest(0);
        // The answer is written only on success; a failed call leaves the caller's field alone.
        EXPECT_EQ(rec->bGrayImage, 7);
    }
}

// A gray page of 10 x 16 pixels with a bar of one strong colour, 2 pixels wide and 11 lines high.
// The rows hold three samples per pixel, so pixel x starts at index x * 3.
TestImage ColourPage()
{
    std::vector<std::vector<int>> rows(16, std::vector<int>(30, 128));
    for (long y = 1; y <= 11; ++y)
        for (long x : {3, 4}) {
            rows[y][x * 3] = 255;
            rows[y][x * 3 + 1] = rows[y][x * 3 + 2] = 0;
        }
    TestImage img = TestImage::Color(rows, false);
    img->lXResolution = img->lYResolution = 75;
    return img;
}

// Going by the cases, bit 0x800000 is colour, 0x80 gray and 0x01 binary. The colour test comes
// first and the gray test decides between what is left, so 0x800080 needs no gray record: once
// colour is ruled out, only gray remains. A single candidate is returned without any test. When a
// needed record is missing or the samples do not suit colour, the call fails but the result still
// holds the candidates.
TEST(DetectColorMode, Candidates)
{
    TestImage colour = ColourPage();
    TestImage gray = GrayPage(40, 150, TwoPeaks);
    TestImage gray8 = GrayPage(40, 150, TwoPeaks, 1);
    struct Case {
        const char* what;
        TestImage* page;
        unsigned long candidates;
        bool colourInfo;
        bool grayInfo;
        long rc;
        unsigned long result;
    } cases[] = {
        {"colour page", &colour, 0x800081, true, false, 0, 0x800000},
        {"gray page: colour test, then gray test", &gray, 0x800081, true, true, 0, 0x80},
        {"colour or gray, gray page", &gray, 0x800080, true, false, 0, 0x80},
        {"one candidate", &gray8, 0x80, false, false, 0, 0x80},
        {"colour among others on 8-bit samples", &gray8, 0x800001, true, true, kBadArg, 0x800001},
        {"colour without its record", &colour, 0x800081, false, true, kBadArg, 0x800081},
        {"binary or gray without the gray record", &gray8, 0x81, false, false, kBadArg, 0x81},
        {"no candidate", &gray8, 0, false, false, kBadArg, 0},
        {"a bit outside the modes", &gray8, 0x80000003, false, true, kBadArg, 0},
    };
    for (const Case& c : cases) {
        SizedRecord<tagDETECT_COLOR_INFO> colourInfo;
        colourInfo->lWidth = c.page->width();
        colourInfo->lHeight = c.page->height();
        colourInfo->lXResolution = (*c.page)->lXResolution;
        colourInfo->lYResolution = (*c.page)->lYResolution;
        // Neither 0 nor 1, so the check below proves that the colour test wrote its answer.
        colourInfo->bColorImage = 9;
        auto grayInfo = GrayRecord();
        tagDETECT_COLOR_MODE_INFO info{};
        info.ulSize = kDetectColorModeInfoSize;
        info.ulCandidateModes = c.candidates;
        info.pDetectColorInfo = c.colourInfo ? colourInfo.get() : nullptr;
        info.pDetectGrayInfo = c.grayInfo ? grayInfo.get() : nullptr;
        EXPECT_EQ(DetectColorMode(c.page->rec(), &info), c.rc) << c.what;
        EXPECT_EQ(info.ulResultMode, c.result) << c.what;
        // Only then has the colour test run to its end; otherwise the colour record still holds
        // what was set above.
        if (c.rc == 0 && (c.candidates & 0x800000)) {
            EXPECT_EQ(colourInfo->bColorImage, c.result == 0x800000 ? 1 : 0) << c.what;
            // The detector made for this decision must be gone again, or the caller would be left
            // holding a handle it never asked for.
            EXPECT_EQ(colourInfo->pHandle, nullptr) << c.what;
        }
    }
}

// Wrong sizes and null pointers give the call's own error, while a failure inside the colour test
// comes back as that test's code, here -4, with no mode set.
TEST(DetectColorMode, Records)
{
    TestImage colour = ColourPage();
    tagDETECT_COLOR_MODE_INFO info{};
    info.ulSize = kDetectColorModeInfoSize - 1;
    info.ulCandidateModes = 0x80;
    EXPECT_EQ(DetectColorMode(colour.rec(), &info), kBadArg);
    EXPECT_EQ(DetectColorMode(colour.rec(), nullptr), kBadArg);
    info.ulSize = kDetectColorModeInfoSize;
    EXPECT_EQ(DetectColorMode(nullptr, &info), kBadArg);

    // A colour record the colour test does not take: its code, no mode.
    SizedRecord<tagDETECT_COLOR_INFO> shortColour(sizeof(unsigned long));
    info.ulCandidateModes = 0x800080;
    info.pDetectColorInfo = shortColour.get();
    EXPECT_EQ(DetectColorMode(colour.rec(), &info), -4);
    EXPECT_EQ(info.ulResultMode, 0u);

    // A colour record of the first version.
    SizedRecord<tagDETECT_COLOR_INFO> v1(kDetectColorInfoV1Size);
    // Only fields that the shorter first version has are set, and the colour count still has to be
    // filled in.
    v1->lWidth = colour.width();
    v1->lHeight = colour.height();
    v1->lXResolution = v1->lYResolution = 75;
    info.pDetectColorInfo = v1.get();
    EXPECT_EQ(DetectColorMode(colour.rec(), &info), 0);
    EXPECT_EQ(info.ulResultMode, 0x800000u);
    EXPECT_EQ(v1->ulColorCount, 2u);
}

// A caller that keeps its own detector in the colour record lends the record
// to the mode decision: its detector still takes a page and a release
// afterwards.
TEST(DetectColorMode, CallersHeldDetectorSurvives)
{
    TestImage colour = ColourPage();
    SizedRecord<tagDETECT_COLOR_INFO> colourInfo;
    colourInfo->lWidth = colour.width();
    colourInfo->lHeight = colour.height();
    colourInfo->lXResolution = colourInfo->lYResolution = 75;
    colourInfo->ulCommand = DETECTCOLOR_CREATE;
    // Creating a detector takes no image; the handle it leaves in the record is what the later
    // commands work on.
    ASSERT_EQ(IsColorImage(nullptr, colourInfo.get()), 0);
    void* const held = colourInfo->pHandle;
    ASSERT_NE(held, nullptr);

    tagDETECT_COLOR_MODE_INFO info{};
    info.ulSize = kDetectColorModeInfoSize;
    info.ulCandidateModes = 0x800080;
    info.pDetectColorInfo = colourInfo.get();
    ASSERT_EQ(DetectColorMode(colour.rec(), &info), 0);
    EXPECT_EQ(info.ulResultMode, 0x800000u);
    // The mode decision must neither release nor replace a handle that was in the record before
    // the call.
    EXPECT_EQ(colourInfo->pHandle, held);

    // The mode decision has already written its answer for this same page. Overwriting it with 9
    // makes sure that the values checked next come from the held detector.
    colourInfo->bColorImage = 9;
    colourInfo->ulColorCount = 9;
    colourInfo->ulCommand = DETECTCOLOR_PAGE;
    EXPECT_EQ(IsColorImage(colour.rec(), colourInfo.get()), 0);
    EXPECT_EQ(colourInfo->bColorImage, 1);
    EXPECT_EQ(colourInfo->ulColorCount, 2u);
    // Release comes last: it frees the detector and clears the handle, so no page can follow it
    // without a new create.
    colourInfo->ulCommand = DETECTCOLOR_RELEASE;
    EXPECT_EQ(IsColorImage(nullptr, colourInfo.get()), 0);
    EXPECT_EQ(colourInfo->pHandle, nullptr);
}

} // namespace

} // namespace detect_gray_test
