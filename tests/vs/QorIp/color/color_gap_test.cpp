// Colour-gap correction through ColorGapCorrect and its tables.  Classes and
// expected pages are worked by hand from the parameter table (300 dpi:
// p1..p13 = 84 116 116 88 64 100 116 80 56 128 160 72 92) and the default
// judge table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QorIp/color/ColorGap.h"
#include "QorIp/color/ColorGapMap.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace color_gap_test {

using namespace Qor::Ip;
using qortest::Form;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kWhite = {240, 240, 240};                 // class 27: bright neutral
constexpr Rgb kDark = {40, 40, 40};                     // class 19: dark neutral
constexpr Rgb kRed = {200, 120, 120};                   // class 8
constexpr Rgb kBlue = {120, 120, 200};                  // class 9
constexpr Rgb kGreen = {0, 248, 0};                     // class 10: 27 -> 10 is no fringe step
constexpr int kGrayOfRed = (200 + 2 * 120 + 120) >> 2;  // 140
constexpr int kGrayOfBlue = (120 + 2 * 120 + 200) >> 2; // 140
constexpr int kGrayOfGreen = (0 + 2 * 248 + 0) >> 2;    // 124

constexpr long kFringeWidth = 8;
constexpr long kFringeHeight = 20;
constexpr long kRedLine = 6; // text lines 7 and 8, blue fringe on line 9
constexpr long kBlueLine = 9;

// A white page with dark text on lines 7 and 8 of the given columns, a red
// fringe above it and a blue one below.
std::vector<std::vector<Rgb>> FringePage(const std::vector<long>& columns)
{
    std::vector<std::vector<Rgb>> px(kFringeHeight, std::vector<Rgb>(kFringeWidth, kWhite));
    for (long x : columns) {
        px[kRedLine][x] = kRed;
        px[kRedLine + 1][x] = kDark;
        px[kRedLine + 2][x] = kDark;
        px[kBlueLine][x] = kBlue;
    }
    return px;
}

TestImage ImageOf(const std::vector<std::vector<Rgb>>& px, long extraPad = 0)
{
    std::vector<std::vector<int>> rows;
    for (const auto& line : px) {
        std::vector<int> row;
        for (const Rgb& p : line)
            row.insert(row.end(), p.begin(), p.end());
        rows.push_back(row);
    }
    TestImage img = TestImage::Color(rows, false, extraPad);
    img->lXResolution = img->lYResolution = 300;
    return img;
}

Rgb PixelOf(const TestImage& img, long x, long y)
{
    return {static_cast<int>(img.Get(x, y, 0)), static_cast<int>(img.Get(x, y, 1)), static_cast<int>(img.Get(x, y, 2))};
}

void ExpectPixels(const TestImage& img, const std::vector<std::vector<Rgb>>& want)
{
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < img.width(); ++x)
            ASSERT_EQ(PixelOf(img, x, y), want[y][x]) << "pixel " << x << "," << y;
}

COLORGAPINFO Record(bool last)
{
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    info.bLastBand = last ? 1 : 0;
    return info;
}

// Room for the lines of a band: a page of 16 lines or more in one call is
// corrected whole, into a destination of its own height.
long Room(long lines, bool first, bool last)
{
    if (first && last && lines >= 16)
        return lines;
    return lines + (last ? kColorGapDelayLines : 0);
}

// The page corrected band by band into exact-size destinations with room
// for the band and, at the last, the held-back lines; every call must
// succeed.
TestImage InBands(const TestImage& page, const std::vector<long>& split, COLORGAPINFO info)
{
    TestImage out(page);
    long written = 0;
    qortest::ForEachBand(page, split, [&](TestImage& band, std::size_t index, bool last) {
        info.bLastBand = last ? 1 : 0;
        TestImage dst(page.width(), Room(band.height(), index == 0, last), 8, 3, 0);
        long rc = ColorGapCorrect(dst.rec(), band.rec(), &info);
        ASSERT_EQ(rc, 0);
        for (long y = 0; y < dst.height(); ++y)
            std::memcpy(out.line(written + y), dst.line(y), static_cast<std::size_t>(page.width() * 3));
        written += dst.height();
    });
    EXPECT_EQ(written, page.height());
    EXPECT_EQ(info.pHandle, nullptr);
    return out;
}

TestImage WholePage(const TestImage& page, COLORGAPINFO info = Record(true))
{
    TestImage out(page);
    EXPECT_EQ(ColorGapCorrect(out.rec(), out.rec(), &info), 0);
    EXPECT_EQ(info.pHandle, nullptr);
    EXPECT_EQ(out.height(), page.height());
    return out;
}

TEST(ColorGapMap, ClassesAt300Dpi)
{
    CBuildDefColorGapMap def;
    def.Init(300, nullptr);
    struct Case {
        Rgb px;
        unsigned char cls;
    } cases[] = {
        {{0, 0, 0}, 19},                                                  // dark, all within 2
        {{248, 248, 248}, 27},                                            // bright
        {{40, 40, 40}, 19},    {{240, 240, 240}, 27}, {{96, 88, 88}, 20}, // middle level, first sample largest
        {{200, 120, 120}, 8},  {{120, 120, 200}, 9},  {{248, 0, 0}, 4},   {{0, 0, 248}, 5},
        {{64, 0, 0}, 0},       {{0, 248, 0}, 10},     {{0, 64, 0}, 2}, // green at most p12
        {{120, 40, 128}, 13},                                          // third sample largest, first above p12
        {{160, 40, 160}, 31},                                          // ... and first minus second above p6
    };
    for (const Case& c : cases) {
        unsigned i = static_cast<unsigned>(c.px[0] >> 3) << 10 | static_cast<unsigned>(c.px[1] >> 3) << 5 |
                     static_cast<unsigned>(c.px[2] >> 3);
        EXPECT_EQ(ColorGapClassOf(i, def.m_GapParam), c.cls) << c.px[0] << "," << c.px[1] << "," << c.px[2];
    }
}

// Thresholds of the caller's set at the ends of a long: p9 + 16 and p10 - 8
// once overflowed.  300-dpi defaults otherwise (p9 56, p10 128, p11 160).
// 248,248,248 under p9 = max: level 16 (248 is not above p9 + 16), all
// within 2, below p9: 19.  96,88,88 under p10 = min: 96 above p9 + 16 and
// above p10: level 24, first sample largest; mn 88 at least p10 - 8 and
// spread 8: neutral, 24.
TEST(ColorGapMap, ThresholdsAtTheEndsOfALong)
{
    struct Case {
        long p9, p10;
        Rgb px;
        unsigned char cls;
    } cases[] = {
        {LONG_MAX, 128, {248, 248, 248}, 19},
        {56, LONG_MIN, {96, 88, 88}, 24},
        {LONG_MAX, LONG_MIN, {96, 88, 88}, 16},
    };
    for (const Case& c : cases) {
        CBuildDefColorGapMap def;
        def.Init(300, nullptr);
        def.m_GapParam.lGapParam9 = c.p9;
        def.m_GapParam.lGapParam10 = c.p10;
        unsigned i = static_cast<unsigned>(c.px[0] >> 3) << 10 | static_cast<unsigned>(c.px[1] >> 3) << 5 |
                     static_cast<unsigned>(c.px[2] >> 3);
        EXPECT_EQ(ColorGapClassOf(i, def.m_GapParam), c.cls) << c.p9 << "," << c.p10;
        // The whole table is built under the caller's set as well.
        std::vector<unsigned char> map(kColorGapMapSize);
        BuildColorGapTable(map.data(), 300, &def.m_GapParam);
        EXPECT_EQ(map[i], c.cls) << c.p9 << "," << c.p10;
    }
}

// The page's resolution is a whole word: one beyond an int takes the
// parameters of its end of the range (above 400 dpi, or the 300-dpi ones
// of no resolution); cut to its low 32 bits it once took those of 100 dpi.
TEST(ColorGapMap, ResolutionBeyondAnIntKeepsItsRange)
{
    struct Case {
        long dpi, same;
    } cases[] = {
        {(1L << 32) + 100, 1200},
        {LONG_MAX, 1200},
        {-(1L << 32) + 100, 300},
        {LONG_MIN, 300},
    };
    const auto table = [](long dpi) {
        std::vector<unsigned char> map(kColorGapMapSize);
        BuildColorGapTable(map.data(), dpi, nullptr);
        return map;
    };
    ASSERT_NE(table(100), table(1200));
    for (const Case& c : cases)
        EXPECT_EQ(table(c.dpi), table(c.same)) << c.dpi;
    CBuildDefColorGapMap def;
    def.Init((1L << 32) + 100, nullptr);
    EXPECT_EQ(def.m_GapParam.lGapParam7, 96);
}

TEST(ColorGapMap, GreenDiffsTakeBytePositionsFromLowBits)
{
    long d1 = 0, d2 = 0;
    // Five-bit values 1, 2, 3: positions 1, 2, 3 of {8, 16, 24, 0}.
    ColorGapGreenDiffs(8, 16, 24, &d1, &d2);
    EXPECT_EQ(d1, 24 - 16);
    EXPECT_EQ(d2, 24 - 0);
    // Five-bit 31 picks position 3 (the zero byte); 4 and 0 pick position 0.
    ColorGapGreenDiffs(32, 248, 0, &d1, &d2);
    EXPECT_EQ(d1, 0 - 32);
    EXPECT_EQ(d2, 0 - 32);
}

TEST(ColorGapMap, ParameterSetsByResolution)
{
    struct Case {
        int dpi;
        long p1, p7, p9, p10;
    } cases[] = {
        {1, 104, 152, 56, 144},  {150, 104, 152, 56, 144}, {151, 96, 144, 56, 144}, {200, 96, 144, 56, 144},
        {201, 84, 116, 56, 128}, {300, 84, 116, 56, 128},  {301, 84, 108, 48, 128}, {400, 84, 108, 48, 128},
        {401, 80, 96, 40, 160},  {1200, 80, 96, 40, 160},
    };
    for (const Case& c : cases) {
        CBuildDefColorGapMap def;
        def.Init(c.dpi, nullptr);
        EXPECT_EQ(def.m_nDpi, c.dpi);
        EXPECT_EQ(def.m_GapParam.dwGapParamSize, kGapParamSize);
        EXPECT_EQ(def.m_GapParam.lGapParam1, c.p1) << c.dpi;
        EXPECT_EQ(def.m_GapParam.lGapParam7, c.p7) << c.dpi;
        EXPECT_EQ(def.m_GapParam.lGapParam9, c.p9) << c.dpi;
        EXPECT_EQ(def.m_GapParam.lGapParam10, c.p10) << c.dpi;
    }
    tagGAPPARAM own{};
    own.dwGapParamSize = kGapParamSize;
    own.lGapParam13 = 7;
    CBuildDefColorGapMap def;
    def.Init(0, &own);
    EXPECT_EQ(def.m_nDpi, 0);
    EXPECT_EQ(def.m_GapParam.dwGapParamSize, 0u);
    def.Init(300, &own);
    EXPECT_EQ(def.m_GapParam.lGapParam13, 7);
    own.dwGapParamSize = kGapParamSize - 1;
    def.Init(300, &own);
    EXPECT_EQ(def.m_GapParam.lGapParam13, 92);
}

TEST(ColorGapMap, DefaultJudgeRows)
{
    const unsigned char* judge = DefaultColorGapJudgeTable();
    auto ones = [&](unsigned above) {
        std::vector<unsigned> below;
        for (unsigned c = 0; c < 32; ++c)
            if (judge[above << 5 | c] != 0)
                below.push_back(c);
        return below;
    };
    EXPECT_EQ(ones(2), (std::vector<unsigned>{16, 17, 18, 19}));
    EXPECT_EQ(ones(17), (std::vector<unsigned>{1, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(ones(25), (std::vector<unsigned>{0, 4, 8, 12, 13}));
    EXPECT_TRUE(ones(31).empty());
    unsigned total = 0;
    for (unsigned i = 0; i < kColorGapJudgeSize; ++i)
        total += judge[i];
    // Row sizes of the table: 17 18 4 4 17 17 10 11 15 18 11 8 14 14 5 5 7 9 7 7
    // 2 2 2 2 7 5 5 7 7 7 7 0.
    EXPECT_EQ(total, 271u);
}

TEST(ColorGapMap, LightOrders)
{
    // Where the entry of old index (A, B, C) goes, fields from the top.
    struct Case {
        unsigned long order;
        int hi, mid, lo; // 0 A, 1 B, 2 C
    } cases[] = {{1, 2, 1, 0}, {2, 1, 0, 2}, {3, 2, 0, 1}, {4, 0, 2, 1}, {5, 1, 2, 0}};
    std::vector<unsigned char> base(kColorGapMapSize);
    for (unsigned i = 0; i < kColorGapMapSize; ++i)
        base[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
    for (const Case& c : cases) {
        std::vector<unsigned char> map = base;
        ASSERT_TRUE(CorrectTableinLightOrder(map.data(), map.size(), c.order));
        for (unsigned i = 0; i < kColorGapMapSize; ++i) {
            unsigned f[3] = {i >> 10 & 31, i >> 5 & 31, i & 31};
            unsigned moved = f[c.hi] << 10 | f[c.mid] << 5 | f[c.lo];
            ASSERT_EQ(map[moved], base[i]) << "order " << c.order << " index " << i;
        }
    }
    for (unsigned long order : {0ul, 6ul}) {
        std::vector<unsigned char> map = base;
        EXPECT_TRUE(CorrectTableinLightOrder(map.data(), map.size(), order));
        EXPECT_EQ(map, base);
    }
    std::vector<unsigned char> map = base;
    EXPECT_FALSE(CorrectTableinLightOrder(map.data(), 1024, 1));
}

// Pixels expected after correcting FringePage(columns): the fringe pixels of
// the given columns turn gray, every other byte stays.
std::vector<std::vector<Rgb>> Corrected(std::vector<std::vector<Rgb>> px, const std::vector<long>& columns)
{
    for (long x : columns) {
        px[kRedLine][x] = {kGrayOfRed, kGrayOfRed, kGrayOfRed};
        px[kBlueLine][x] = {kGrayOfBlue, kGrayOfBlue, kGrayOfBlue};
    }
    return px;
}

TEST(ColorGapCorrect, FringeAroundDarkTextTurnsGray)
{
    const std::vector<long> cols = {2, 3, 4, 5};
    TestImage page = ImageOf(FringePage(cols));
    ExpectPixels(WholePage(page), Corrected(FringePage(cols), cols));
    ExpectPixels(InBands(page, {5, 9, 6}, Record(false)), Corrected(FringePage(cols), cols));
}

TEST(ColorGapCorrect, LoneMarkRemovedAndSingleGapFilled)
{
    // One fringe column alone: its marks are removed along the line.
    TestImage lone = ImageOf(FringePage({3}));
    ExpectPixels(WholePage(lone), FringePage({3}));

    // Columns 2, 3, 5, 6 fringed; column 4 has green where the fringes are,
    // which no judged step reaches: the gap in the marks is filled and its
    // green turns gray too.
    auto px = FringePage({2, 3, 5, 6});
    px[kRedLine + 1][4] = kDark;
    px[kRedLine + 2][4] = kDark;
    px[kRedLine][4] = kGreen;
    px[kBlueLine][4] = kGreen;
    auto want = Corrected(px, {2, 3, 5, 6});
    want[kRedLine][4] = {kGrayOfGreen, kGrayOfGreen, kGrayOfGreen};
    want[kBlueLine][4] = {kGrayOfGreen, kGrayOfGreen, kGrayOfGreen};
    ExpectPixels(WholePage(ImageOf(px)), want);
}

TEST(ColorGapCorrect, LightOrderReadsPermutedSamples)
{
    // Order k reads a pixel whose samples are the order's permutation of
    // (A, B, C) as the built map reads (A, B, C).
    struct Case {
        unsigned long order;
        int s0, s1, s2;
    } cases[] = {{1, 2, 1, 0}, {2, 1, 0, 2}, {3, 2, 0, 1}, {4, 0, 2, 1}, {5, 1, 2, 0}};
    const std::vector<long> cols = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        auto px = FringePage(cols);
        for (auto& line : px)
            for (Rgb& p : line)
                p = {p[c.s0], p[c.s1], p[c.s2]};
        auto want = px;
        for (long x : cols)
            for (long y : {kRedLine, kBlueLine}) {
                const Rgb& p = px[y][x];
                int g = (p[0] + 2 * p[1] + p[2]) >> 2;
                want[y][x] = {g, g, g};
            }
        COLORGAPINFO info = Record(true);
        info.ulLightOrder = c.order;
        ExpectPixels(WholePage(ImageOf(px), info), want);
    }
}

TEST(ColorGapCorrect, AnyBandSplitGivesThePageBytes)
{
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> pick(0, 4);
    const Rgb palette[] = {kWhite, kDark, kRed, kBlue, kGreen};
    const long width = 23;
    const long height = 41;
    std::vector<std::vector<Rgb>> px(height, std::vector<Rgb>(width));
    for (auto& line : px)
        for (Rgb& p : line)
            p = palette[pick(rng)];
    // Some runs of fringed text, so that marks exist.
    for (long y = 3; y + 4 < height; y += 11)
        for (long x = 2; x < width - 3; ++x) {
            px[y][x] = kWhite;
            px[y + 1][x] = kRed;
            px[y + 2][x] = kDark;
            px[y + 3][x] = kBlue;
            px[y + 4][x] = kWhite;
        }
    TestImage page = ImageOf(px, 3);
    TestImage whole = WholePage(page);
    std::string why;
    ASSERT_FALSE(qortest::SamePixels(whole, page, &why));
    for (const auto& split : qortest::BandSplits(height)) {
        TestImage bands = InBands(page, split, Record(false));
        ASSERT_TRUE(qortest::SamePixels(bands, whole, &why)) << why;
    }
}

// A page of random palette pixels crossed by lines of fringed text.
TestImage MixedPage(long width, long height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 4);
    const Rgb palette[] = {kWhite, kDark, kRed, kBlue, kGreen};
    std::vector<std::vector<Rgb>> px(height, std::vector<Rgb>(width));
    for (auto& line : px)
        for (Rgb& p : line)
            p = palette[pick(rng)];
    for (long y = 2; y + 4 < height; y += 9)
        for (long x = 1; x < width; x += 2) {
            px[y][x] = kWhite;
            px[y + 1][x] = kRed;
            px[y + 2][x] = kDark;
            px[y + 3][x] = kBlue;
            px[y + 4][x] = kWhite;
        }
    return ImageOf(px, width % 4);
}

// A white page whose fringed text lines run in spans of 1 to 150 columns
// with gaps of 1 to 100 (half of them of 1 to 3), so that mark lines hold
// long runs, long gaps and lone marks and gaps anywhere along a line.
TestImage SpansPage(long width, long height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<long> shortOne(1, 3);
    std::uniform_int_distribution<long> span(1, 150);
    std::uniform_int_distribution<long> gap(1, 100);
    std::uniform_int_distribution<int> coin(0, 1);
    auto next = [&](std::uniform_int_distribution<long>& longOne) {
        return coin(rng) != 0 ? shortOne(rng) : longOne(rng);
    };
    std::vector<std::vector<Rgb>> px(height, std::vector<Rgb>(width, kWhite));
    for (long y = 2; y + 4 < height; y += 9)
        for (long x = next(gap) - 1; x < width;) {
            for (long end = std::min(width, x + next(span)); x < end; ++x) {
                px[y + 1][x] = kRed;
                px[y + 2][x] = kDark;
                px[y + 3][x] = kBlue;
            }
            x += next(gap);
        }
    return ImageOf(px, width % 4);
}

// The page corrected in one form, whole (an empty split) or in bands.
TestImage Corrected(const TestImage& page, const COLORGAPINFO& info, Form form, const std::vector<long>& split)
{
    qortest::FormsOf forms(form);
    return split.empty() ? WholePage(page, info) : InBands(page, split, info);
}

// The SSE2, the AVX2 and the fastest form give the plain form's bytes,
// whole and in the bands of split.
void ExpectFormsAlike(const TestImage& page, const COLORGAPINFO& info, const std::vector<long>& split,
                      const std::string& what)
{
    const TestImage plain = Corrected(page, info, Form::kPlain, {});
    const TestImage plainBands = Corrected(page, info, Form::kPlain, split);
    std::string why;
    for (Form form : {Form::kSse2, Form::kAvx2, Form::kFastest}) {
        ASSERT_TRUE(qortest::SamePixels(Corrected(page, info, form, {}), plain, &why))
            << what << " whole, " << qortest::FormName(form) << ": " << why;
        ASSERT_TRUE(qortest::SamePixels(Corrected(page, info, form, split), plainBands, &why))
            << what << " bands, " << qortest::FormName(form) << ": " << why;
    }
}

// The SSE2 form against the plain one: widths around its 16-column step,
// heights around the ring, whole pages and bands; every byte must match.
TEST(ColorGapCorrect, FastFormMatchesThePlainOne)
{
    for (long width : {1L, 2L, 15L, 16L, 17L, 31L, 33L, 47L, 259L})
        for (long height : {16L, 17L, 30L, 45L}) {
            const TestImage page = MixedPage(width, height, static_cast<unsigned>(width * 100 + height));
            const std::string what = std::to_string(width) + " x " + std::to_string(height);
            if (width >= 15) {
                std::string why;
                ASSERT_FALSE(qortest::SamePixels(Corrected(page, Record(true), Form::kPlain, {}), page, &why))
                    << what << ": the page shows no correction";
            }
            ExpectFormsAlike(page, Record(true), {5, height - 5}, what);
            if (HasFatalFailure())
                return;
        }
}

// The fast forms' mark cleaning and graying against the plain ones over
// mark lines of long runs and gaps: widths around their 16- and 64-column
// blocks.
TEST(ColorGapCorrect, FastFormsMatchThePlainOneOverLongRuns)
{
    for (long width : {63L, 64L, 65L, 66L, 127L, 128L, 129L, 130L, 200L, 333L})
        for (unsigned seed : {1u, 2u, 3u}) {
            const long height = 40;
            const TestImage page = SpansPage(width, height, seed * 1000 + static_cast<unsigned>(width));
            std::string why;
            ASSERT_FALSE(qortest::SamePixels(Corrected(page, Record(true), Form::kPlain, {}), page, &why));
            ExpectFormsAlike(page, Record(true), {7, height - 7},
                             std::to_string(width) + " wide, seed " + std::to_string(seed));
            if (HasFatalFailure())
                return;
        }
}

// The fast forms' classing against the plain one over samples of every
// value: random pixels (every map index), widths around their eight- and
// sixteen-pixel steps and the bytes they read ahead, padded lines, the
// built tables of several resolutions and light orders, and a caller's map
// of random classes (every class) with judge tables of random entries (so
// that runs start and end everywhere), one of them with accepting entries
// other than 1.
TEST(ColorGapCorrect, FastFormMatchesThePlainOneOverEverySample)
{
    std::mt19937 rng(59);
    std::uniform_int_distribution<int> sample(0, 255);
    std::uniform_int_distribution<int> cls(0, kGapClassCount - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    std::vector<unsigned char> map(kColorGapMapSize);
    std::uniform_int_distribution<int> entry(1, 255);
    std::vector<unsigned char> judge(kColorGapJudgeSize);
    std::vector<unsigned char> anyJudge(kColorGapJudgeSize);
    for (unsigned char& c : map)
        c = static_cast<unsigned char>(cls(rng));
    for (unsigned char& j : judge)
        j = static_cast<unsigned char>(coin(rng) != 0);
    for (unsigned char& j : anyJudge)
        j = static_cast<unsigned char>(coin(rng) != 0 ? entry(rng) : 0);
    struct Tables {
        const char* what;
        long dpi;
        unsigned long lightOrder;
        unsigned char* judge; // with the caller's map; null: built tables
    } tables[] = {
        {"300 dpi", 300, 0, nullptr},
        {"150 dpi", 150, 0, nullptr},
        {"600 dpi", 600, 0, nullptr},
        {"light order 1", 300, 1, nullptr},
        {"light order 5", 200, 5, nullptr},
        {"caller tables", 300, 0, judge.data()},
        {"caller tables, entries past 1", 300, 0, anyJudge.data()},
    };
    for (const Tables& t : tables)
        for (long width : {1L,  2L,  7L,  8L,  9L,  10L, 11L, 12L, 15L, 16L, 17L, 18L, 21L,
                           22L, 25L, 31L, 32L, 33L, 37L, 38L, 63L, 64L, 65L, 80L, 259L}) {
            const long height = 19 + width % 5;
            std::vector<std::vector<Rgb>> px(height, std::vector<Rgb>(width));
            for (auto& line : px)
                for (Rgb& p : line)
                    p = {sample(rng), sample(rng), sample(rng)};
            TestImage page = ImageOf(px, width % 4);
            page->lXResolution = page->lYResolution = t.dpi;
            COLORGAPINFO info = Record(true);
            info.ulLightOrder = t.lightOrder;
            if (t.judge != nullptr) {
                info.pColorGapMap = map.data();
                info.ulColorGapMapSize = kColorGapMapSize;
                info.pJudgeTable = t.judge;
                info.ulJudgeTableSize = kColorGapJudgeSize;
            }
            ExpectFormsAlike(page, info, {3, 6, height - 9},
                             std::string(t.what) + ", " + std::to_string(width) + " wide");
            if (HasFatalFailure())
                return;
        }
}

TEST(ColorGapCorrect, LinesComeBackBandByBand)
{
    TestImage page = ImageOf(FringePage({2, 3}));
    struct Case {
        std::vector<long> split;
        std::vector<long> written;
    } cases[] = {
        {{20}, {20}}, // whole page in one call
        {{15}, {15}}, // under 16 lines: band road with an immediate flush
        {{8, 5, 7}, {0, 0, 20}},
        {{14, 6}, {1, 19}},
        {{16, 2, 2}, {3, 2, 15}},
    };
    for (const Case& c : cases) {
        COLORGAPINFO info = Record(false);
        long y = 0;
        for (std::size_t i = 0; i < c.split.size(); ++i) {
            bool last = i + 1 == c.split.size();
            info.bLastBand = last ? 1 : 0;
            TestImage band = qortest::Band(page, y, c.split[i]);
            TestImage dst(page.width(), Room(c.split[i], i == 0, last), 8, 3, 0);
            ASSERT_EQ(ColorGapCorrect(dst.rec(), band.rec(), &info), 0);
            EXPECT_EQ(dst.height(), c.written[i]) << "band " << i;
            EXPECT_EQ(info.lDelayLines, kColorGapDelayLines);
            EXPECT_EQ(info.pHandle == nullptr, last) << "band " << i;
            y += c.split[i];
        }
    }
}

TEST(ColorGapCorrect, RefusalsLeaveCallerBuffersAndHandleAlone)
{
    TestImage page = ImageOf(FringePage({2, 3}));
    TestImage planar = TestImage::Color({{1, 2, 3, 4, 5, 6}}, true);
    TestImage gray = TestImage::Gray({{1, 2, 3}});
    TestImage narrow(kFringeWidth - 1, kFringeHeight, 8, 3, 0);
    TestImage shortDst(kFringeWidth, kFringeHeight - 1, 8, 3, 0);
    struct Case {
        const char* what;
        tagQORIMAGEINFO* dst;
        tagQORIMAGEINFO* src;
        std::size_t size;
        bool last;
        long rc;
    } cases[] = {
        {"null source", page.rec(), nullptr, kColorGapInfoSize, true, 13},
        {"null destination", nullptr, page.rec(), kColorGapInfoSize, true, 13},
        {"record under the least size", page.rec(), page.rec(), kColorGapInfoMinSize - 1, true, 13},
        {"planar source", page.rec(), planar.rec(), kColorGapInfoSize, true, 13},
        {"planar destination", planar.rec(), page.rec(), kColorGapInfoSize, false, 13},
        {"gray source", page.rec(), gray.rec(), kColorGapInfoSize, true, 13},
        {"whole page into another width", narrow.rec(), page.rec(), kColorGapInfoSize, true, 8},
        {"whole page into another height", shortDst.rec(), page.rec(), kColorGapInfoSize, true, 8},
    };
    for (const Case& c : cases) {
        SizedRecord<COLORGAPINFO> info(c.size);
        if (c.size >= kColorGapInfoMinSize)
            info->bLastBand = c.last ? 1 : 0;
        EXPECT_EQ(ColorGapCorrect(c.dst, c.src, info.get()), c.rc) << c.what;
        if (c.size >= kColorGapInfoMinSize) {
            EXPECT_EQ(info->pHandle, nullptr) << c.what;
        }
    }
    EXPECT_EQ(ColorGapCorrect(page.rec(), page.rec(), nullptr), 13);
}

TEST(ColorGapCorrect, LeastRecordIsEnough)
{
    const std::vector<long> cols = {2, 3, 4};
    TestImage page = ImageOf(FringePage(cols));
    SizedRecord<COLORGAPINFO> info(kColorGapInfoMinSize);
    info->bLastBand = 1;
    ASSERT_EQ(ColorGapCorrect(page.rec(), page.rec(), info.get()), 0);
    ExpectPixels(page, Corrected(FringePage(cols), cols));
}

TEST(ColorGapCorrect, SizeEndingInsideAFieldLeavesItOut)
{
    // A record that ends part way into the parameter set's pointer has no
    // parameter set: the defaults of the resolution, as in the least record.
    const std::vector<long> cols = {2, 3, 4};
    TestImage page = ImageOf(FringePage(cols));
    tagGAPPARAM odd{};
    odd.dwGapParamSize = kGapParamSize + 4;
    for (const std::size_t into : {std::size_t{1}, sizeof(void*) / 2, sizeof(void*) - 1}) {
        TestImage img(page);
        COLORGAPINFO info = Record(true);
        info.ulSize = static_cast<unsigned long>(offsetof(COLORGAPINFO, pGapParam) + into);
        info.pGapParam = &odd;
        ASSERT_EQ(ColorGapCorrect(img.rec(), img.rec(), &info), 0) << into;
        ExpectPixels(img, Corrected(FringePage(cols), cols));
    }
}

TEST(ColorGapCorrect, DestinationWithoutRoomIsRefusedBeforeAnyLineIsTaken)
{
    const std::vector<long> cols = {2, 3, 4};
    TestImage page = ImageOf(FringePage(cols));
    COLORGAPINFO info = Record(false);
    TestImage first = qortest::Band(page, 0, 14);
    TestImage tooSmall(kFringeWidth, 0, 8, 3, 0);
    // The first band writes line 0: a destination of no lines is refused
    // and no handle is made.
    EXPECT_EQ(ColorGapCorrect(tooSmall.rec(), first.rec(), &info), 13);
    EXPECT_EQ(info.pHandle, nullptr);

    TestImage dst1(kFringeWidth, 14, 8, 3, 0);
    ASSERT_EQ(ColorGapCorrect(dst1.rec(), first.rec(), &info), 0);
    ASSERT_NE(info.pHandle, nullptr);
    void* handle = info.pHandle;

    // The last band needs 6 + 13 lines; 18 is refused and the handle stays.
    info.bLastBand = 1;
    TestImage rest = qortest::Band(page, 14, 6);
    TestImage dst2(kFringeWidth, 18, 8, 3, 0);
    EXPECT_EQ(ColorGapCorrect(dst2.rec(), rest.rec(), &info), 13);
    EXPECT_EQ(info.pHandle, handle);
    // A band of another width is refused the same way.
    TestImage wide(kFringeWidth + 1, 6, 8, 3, 0);
    TestImage dstWide(kFringeWidth + 1, 19, 8, 3, 0);
    EXPECT_EQ(ColorGapCorrect(dstWide.rec(), wide.rec(), &info), 13);
    EXPECT_EQ(info.pHandle, handle);

    // With room, the same call completes the page as if nothing had happened.
    TestImage dst3(kFringeWidth, 19, 8, 3, 0);
    ASSERT_EQ(ColorGapCorrect(dst3.rec(), rest.rec(), &info), 0);
    EXPECT_EQ(info.pHandle, nullptr);
    auto want = Corrected(FringePage(cols), cols);
    EXPECT_EQ(dst1.height(), 1);
    EXPECT_EQ(PixelOf(dst1, 2, 0), want[0][2]);
    ASSERT_EQ(dst3.height(), 19);
    for (long y = 0; y < 19; ++y)
        for (long x = 0; x < kFringeWidth; ++x)
            ASSERT_EQ(PixelOf(dst3, x, y), want[y + 1][x]) << x << "," << y + 1;
}

TEST(ColorGapCorrect, LastBandWithoutLinesPutsOutTheHeldLines)
{
    const std::vector<long> cols = {2, 3, 4};
    TestImage page = ImageOf(FringePage(cols));
    COLORGAPINFO info = Record(false);
    TestImage first = qortest::Band(page, 0, kFringeHeight);
    TestImage dst1(kFringeWidth, kFringeHeight, 8, 3, 0);
    ASSERT_EQ(ColorGapCorrect(dst1.rec(), first.rec(), &info), 0);
    ASSERT_EQ(dst1.height(), kFringeHeight - kColorGapDelayLines);
    ASSERT_NE(info.pHandle, nullptr);

    // A band of no lines that is not the last is still refused, as is one
    // without a corrector to flush.
    tagQORIMAGEINFO none{};
    TestImage dst2(kFringeWidth, kColorGapDelayLines, 8, 3, 0);
    EXPECT_EQ(ColorGapCorrect(dst2.rec(), &none, &info), 13);
    COLORGAPINFO fresh = Record(true);
    EXPECT_EQ(ColorGapCorrect(dst2.rec(), &none, &fresh), 13);

    info.bLastBand = 1;
    ASSERT_EQ(ColorGapCorrect(dst2.rec(), &none, &info), 0);
    EXPECT_EQ(info.pHandle, nullptr);
    ASSERT_EQ(dst2.height(), kColorGapDelayLines);
    auto want = Corrected(FringePage(cols), cols);
    for (long y = 0; y < kFringeHeight; ++y)
        for (long x = 0; x < kFringeWidth; ++x) {
            const TestImage& out = y < dst1.height() ? dst1 : dst2;
            ASSERT_EQ(PixelOf(out, x, y < dst1.height() ? y : y - dst1.height()), want[y][x]) << x << "," << y;
        }
}

TEST(ColorGapCorrect, CallerTables)
{
    const std::vector<long> cols = {2, 3, 4};
    TestImage page = ImageOf(FringePage(cols));
    std::vector<unsigned char> neutralMap(kColorGapMapSize, kGapClassNeutral);
    std::vector<unsigned char> noJudge(kColorGapJudgeSize, 0);
    std::vector<unsigned char> badMap(kColorGapMapSize, 3);
    badMap[1234] = 32;
    tagGAPPARAM odd{};
    odd.dwGapParamSize = kGapParamSize + 4;

    struct Case {
        const char* what;
        tagGAPPARAM* param;
        unsigned char* map;
        unsigned long mapSize;
        unsigned char* judge;
        unsigned long judgeSize;
        long rc;
        bool corrected;
    } cases[] = {
        {"neutral caller map", nullptr, neutralMap.data(), kColorGapMapSize, nullptr, 0, 0, false},
        {"map of another size ignored", nullptr, neutralMap.data(), kColorGapMapSize - 1, nullptr, 0, 0, true},
        {"map ignored beside a parameter set", &odd, neutralMap.data(), kColorGapMapSize, nullptr, 0, 0, true},
        {"judge table of zeros", nullptr, nullptr, 0, noJudge.data(), kColorGapJudgeSize, 0, false},
        {"judge table of another size ignored", nullptr, nullptr, 0, noJudge.data(), 1000, 0, true},
        {"class beyond the judge table", nullptr, badMap.data(), kColorGapMapSize, nullptr, 0, 13, false},
    };
    for (const Case& c : cases) {
        TestImage img(page);
        COLORGAPINFO info = Record(true);
        info.pGapParam = c.param;
        info.pColorGapMap = c.map;
        info.ulColorGapMapSize = c.mapSize;
        info.pJudgeTable = c.judge;
        info.ulJudgeTableSize = c.judgeSize;
        ASSERT_EQ(ColorGapCorrect(img.rec(), img.rec(), &info), c.rc) << c.what;
        SCOPED_TRACE(c.what);
        ExpectPixels(img, c.corrected ? Corrected(FringePage(cols), cols) : FringePage(cols));
    }
}

TEST(ColorGapCorrect, ReleaseInMidPage)
{
    TestImage page = ImageOf(FringePage({2, 3}));
    COLORGAPINFO info = Record(false);
    TestImage band = qortest::Band(page, 0, 10);
    TestImage dst(kFringeWidth, 10, 8, 3, 0);
    ASSERT_EQ(ColorGapCorrect(dst.rec(), band.rec(), &info), 0);
    ASSERT_NE(info.pHandle, nullptr);
    ReleaseColorGapHandle(&info);
    EXPECT_EQ(info.pHandle, nullptr);
    ReleaseColorGapHandle(&info);
    ReleaseColorGapHandle(nullptr);
    SizedRecord<COLORGAPINFO> tiny(sizeof(unsigned long));
    ReleaseColorGapHandle(tiny.get());
}

TEST(ColorGapCorrect, OutOfMemoryAtEachAllocation)
{
    TestImage page = ImageOf(FringePage({2, 3}));
    for (bool last : {true, false}) {
        unsigned long before = IpAllocationsForTest();
        {
            TestImage img(page);
            COLORGAPINFO info = Record(last);
            ASSERT_EQ(ColorGapCorrect(img.rec(), img.rec(), &info), 0);
            ReleaseColorGapHandle(&info);
        }
        const long count = static_cast<long>(IpAllocationsForTest() - before);
        ASSERT_GT(count, 0);
        for (long n = 1; n <= count; ++n) {
            TestImage img(page);
            COLORGAPINFO info = Record(last);
            IpFailAllocationForTest(n);
            EXPECT_EQ(ColorGapCorrect(img.rec(), img.rec(), &info), 8) << n;
            IpFailAllocationForTest(0);
            EXPECT_EQ(info.pHandle, nullptr);
            ExpectPixels(img, FringePage({2, 3}));
        }
    }
}

} // namespace

} // namespace color_gap_test
