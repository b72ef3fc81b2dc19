// Area-average reduction and the colour-fringe line stores.  Expected means
// are worked by hand from the spread rule (4 columns to 2: inputs 0-1 and
// 2-3 make outputs 0 and 1).
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "QorIp/classify/ColorThresholds.h"
#include "QorIp/classify/DetectColor.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/filters/ResCon.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace res_con_test {

using namespace Qor::Ip;
using qortest::TestImage;

namespace {

using Rows = std::vector<std::vector<int>>;

Rows Reduced(CQorResCon& con)
{
    tagQORIMAGEINFO rec{};
    IpVector<unsigned char> buf;
    con.getResultImage(rec, buf);
    Rows out;
    for (long y = 0; y < rec.lHeight; ++y)
        out.emplace_back(buf.begin() + y * rec.lSync, buf.begin() + (y + 1) * rec.lSync);
    return out;
}

int Init(long w, long h, long xdpi, long ydpi, long ox, long oy)
{
    CQorResCon con;
    try {
        con.init(w, h, xdpi, ydpi, ox, oy);
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(ResCon, InitRefusesEmptyAndEnlargingReductions)
{
    struct Case {
        long w, h, xdpi, ydpi, ox, oy;
        int code;
    } cases[] = {
        {8, 8, 300, 300, 75, 75, 0},
        {0, 8, 300, 300, 75, 75, -2},
        {8, 0, 300, 300, 75, 75, -2},
        {2, 2, 300, 300, 75, 75, -2}, // output width 0
        {8, 8, 300, 300, 0, 75, -2},
        {8, 8, 0, 300, 0, 75, -4}, // no input resolution
        {8, 8, 300, 0, 75, 0, -4},
        {8, 8, 300, 300, 600, 75, -4}, // enlarging
        {8, 8, 300, 300, 75, 301, -4},
        // Resolutions beyond a million dots per inch: refused as resolutions.
        {40, 20, 400000000000000000L, 400000000000000000L, 400000000000000000L, 400000000000000000L, -4},
        {8, 8, (1L << 20) + 1, 300, 75, 75, -4},
        {8, 8, 300, (1L << 20) + 1, 75, 75, -4},
        {64, 8, 1L << 20, 1L << 20, 1L << 19, 1L << 20, 0},
        // Sizes from hostile records: products that do not fit a long, sizes
        // beyond the layout limits, an output too large.  Their tables
        // cannot be made: -2, as for an empty one.
        {1L << 40, 8, 300, 300, 300, 300, -2},
        {8, LONG_MAX, 300, 300, 300, 300, -2},
        {1L << 20, 1L << 20, 300, 300, 300, 300, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Init(c.w, c.h, c.xdpi, c.ydpi, c.ox, c.oy), c.code)
            << c.w << "x" << c.h << " " << c.xdpi << "/" << c.ydpi << " -> " << c.ox << "/" << c.oy;
}

TEST(ResCon, AreaMeans)
{
    TestImage page = TestImage::Color({{10, 20, 30, 11, 21, 31, 100, 0, 0, 200, 0, 1},
                                       {12, 22, 32, 13, 23, 33, 0, 100, 0, 0, 200, 2},
                                       {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4},
                                       {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
                                      false, 2);
    CQorResCon con;
    con.init(4, 4, 300, 300, 150, 150);
    // Lines past the page's height are ignored.
    TestImage taller = qortest::Band(page, 0, 4);
    con.image(page.rec());
    con.image(taller.rec());
    EXPECT_EQ(Reduced(con), (Rows{{(10 + 11 + 12 + 13) / 4, (20 + 21 + 22 + 23) / 4, (30 + 31 + 32 + 33) / 4, 300 / 4,
                                   300 / 4, 3 / 4},
                                  {6 / 4, 6 / 4, 6 / 4, 14 / 4, 14 / 4, 14 / 4}}));
}

TEST(ResCon, EqualResolutionsAndWideBands)
{
    Rows rows = {{9, 8, 7, 6, 5, 4}, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 255, 255, 255}};
    TestImage page = TestImage::Color(rows, false);
    CQorResCon same;
    same.init(2, 3, 200, 100, 200, 100);
    same.image(page.rec());
    EXPECT_EQ(Reduced(same), rows);

    // A band wider than the page set up: only the page's columns are read.
    TestImage wide = TestImage::Color(
        {{9, 8, 7, 6, 5, 4, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 1, 1, 1}, {0, 0, 0, 255, 255, 255, 1, 1, 1}}, false);
    CQorResCon narrow;
    narrow.init(2, 3, 200, 100, 200, 100);
    narrow.image(wide.rec());
    EXPECT_EQ(Reduced(narrow), rows);
}

TEST(ResCon, A4At300DpiTo75)
{
    const long w = 2480, h = 3508;
    TestImage page(w, h, 8, 3, 0, 0, 128);
    CQorResCon con;
    con.init(w, h, 300, 300, 75, 75);
    con.image(page.rec());
    tagQORIMAGEINFO rec{};
    IpVector<unsigned char> buf;
    con.getResultImage(rec, buf);
    EXPECT_EQ(rec.lWidth, 620);
    EXPECT_EQ(rec.lHeight, 877);
    EXPECT_EQ(rec.lSync, 620 * 3);
    EXPECT_EQ(rec.lXResolution, 75);
    ASSERT_EQ(buf.size(), static_cast<std::size_t>(620 * 3 * 877));
    EXPECT_EQ(buf.front(), 128);
    EXPECT_EQ(buf.back(), 128);
}

// The reduction of a noise page fed as the given bands (width of each band's
// lines, lines of each band) in the given form.
Rows ReducedInForm(long w, long h, long xdpi, long ydpi, long ox, long oy, const std::vector<long>& bandWidths,
                   const std::vector<long>& bandLines, qortest::Form form)
{
    qortest::FormsOf forms(form);
    std::mt19937 rng(static_cast<unsigned>(w * 31 + h));
    CQorResCon con;
    con.init(w, h, xdpi, ydpi, ox, oy);
    for (std::size_t b = 0; b < bandLines.size(); ++b) {
        // Lines padded past their pixels.
        TestImage band(bandWidths[b], bandLines[b], 8, 3, 0, bandWidths[b] * 3 + 5);
        for (std::size_t i = 0; i < band.bytes(); ++i)
            band.pixels()[i] = static_cast<unsigned char>(rng());
        con.image(band.rec());
    }
    return Reduced(con);
}

TEST(ResCon, FasterFormEqualsThePlainForm)
{
    const struct {
        const char* what;
        long w, h, xdpi, ydpi, ox, oy;
        std::vector<long> bandWidths, bandLines;
    } cases[] = {
        {"300 to 75 in bands", 97, 41, 300, 300, 75, 75, {97, 97, 97}, {5, 30, 6}},
        {"600 to 100", 131, 37, 600, 600, 100, 100, {131}, {37}},
        {"300 to 200", 50, 23, 300, 300, 200, 200, {50, 50}, {11, 12}},
        {"other ratios across and down", 64, 40, 400, 300, 150, 70, {64}, {40}},
        {"bands wider than the page", 33, 20, 300, 300, 100, 100, {40, 33}, {9, 11}},
        {"short lines within output lines", 45, 30, 300, 300, 100, 100, {45, 44, 45, 7, 45}, {4, 3, 10, 2, 11}},
        {"short lines and the last partial run", 45, 30, 300, 300, 100, 100, {43, 45}, {14, 16}},
        {"output lines of 300 input lines", 20, 600, 300, 300, 100, 1, {20}, {600}},
        {"one column", 1, 9, 300, 300, 300, 100, {1}, {9}},
        {"more lines than the page", 12, 8, 300, 300, 150, 150, {12}, {20}},
    };
    for (const auto& c : cases) {
        const Rows want =
            ReducedInForm(c.w, c.h, c.xdpi, c.ydpi, c.ox, c.oy, c.bandWidths, c.bandLines, qortest::Form::kPlain);
        EXPECT_EQ(want, ReducedInForm(c.w, c.h, c.xdpi, c.ydpi, c.ox, c.oy, c.bandWidths, c.bandLines,
                                      qortest::Form::kFastest))
            << c.what;
    }
}

// A 1 x h page of gray (100) with a colour pixel (200, 100, 100) on line 4
// and black on line 6: at a window of 5 the colour pixel has the black two
// lines below and takes the replacement colour.
TestImage FringeColumn(long h)
{
    Rows rows(static_cast<std::size_t>(h), std::vector<int>{100, 100, 100});
    rows[4] = {200, 100, 100};
    rows[6] = {0, 0, 0};
    return TestImage::Color(rows, false);
}

Rows ThroughStore(const TestImage& page, const std::vector<long>& split, unsigned int colour)
{
    CQorResCon2 con;
    con.init(page.width(), page.height(), 300, 300, 300, 300);
    con.option_init(DefaultColorThresholds(), 0, 0, colour);
    qortest::ForEachBand(page, split, [&](TestImage& band, std::size_t, bool) { con.image(band.rec()); });
    return Reduced(con);
}

TEST(StoreLine, FringeBesideBlackTakesTheReplacementColour)
{
    const long h = 9;
    TestImage page = FringeColumn(h);
    Rows want(static_cast<std::size_t>(h), std::vector<int>{100, 100, 100});
    want[4] = {1, 2, 3};
    want[6] = {0, 0, 0};
    // The last two lines never leave the window.
    want[7] = want[8] = {0, 0, 0};
    for (const auto& split : qortest::BandSplits(h))
        ASSERT_EQ(ThroughStore(page, split, 0x030201), want) << split.size() << " bands";

    // Gray stays gray beside black.
    Rows grayRows(static_cast<std::size_t>(h), std::vector<int>{120, 120, 120});
    grayRows[6] = {0, 0, 0};
    Rows out = ThroughStore(TestImage::Color(grayRows, false), {h}, 0x030201);
    EXPECT_EQ(out[4], (std::vector<int>{120, 120, 120}));
}

TEST(StoreLine, BandOfAnotherSyncIsSkipped)
{
    TestImage page = FringeColumn(9);
    CQorResCon2 con;
    con.init(1, 9, 300, 300, 300, 300);
    con.option_init(DefaultColorThresholds(), 0, 0, 0);
    TestImage first = qortest::Band(page, 0, 5);
    TestImage padded = qortest::Band(page, 5, 4).WithPadding(1);
    con.image(first.rec());
    con.image(padded.rec());
    // Lines 0-2 came out of the first band; the padded band was skipped.
    EXPECT_EQ(con.lines(), 3);
}

TEST(StoreLine, KeepsNoMoreThanTheLinesItWasGiven)
{
    // A window of 8,193 lines over a 12-line page never fills, so no line
    // leaves; what the store keeps between bands is the page's lines, not
    // the window's height (8,193 lines of 12 KB).
    const long w = 4096;
    const long h = 12;
    TestImage page = TestImage::Color(Rows(static_cast<std::size_t>(h), std::vector<int>(3 * w, 100)), false);
    const std::size_t pageBytes = static_cast<std::size_t>(page->lSync) * static_cast<std::size_t>(h);
    for (const std::vector<long>& split : {std::vector<long>{h}, std::vector<long>(h, 1), std::vector<long>{5, 7}}) {
        CQorResCon2 con;
        con.init(w, h, 300, 300, 300, 300);
        con.option_init(DefaultColorThresholds(), 4096, 0, 0);
        IpResetLargestAllocationForTest();
        qortest::ForEachBand(page, split, [&](TestImage& band, std::size_t, bool) { con.image(band.rec()); });
        EXPECT_EQ(con.lines(), 0) << split.size() << " bands";
        // The store may round its buffer up to twice what it holds.
        EXPECT_LE(IpLargestAllocationForTest(), 2 * pageBytes) << split.size() << " bands";
    }
}

TEST(StoreLine, WarmCoolClasses)
{
    CStoreLine2 store;
    store.option_init(0, 0, 0);
    ASSERT_NE(store.classes(), nullptr);
    auto cls = [&](int r, int g, int b) { return store.classes()[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)]; };
    EXPECT_EQ(cls(200, 100, 0), CStoreLine2::kClassWarm); // t[200] = 19 < 200
    EXPECT_EQ(cls(0, 100, 200), CStoreLine2::kClassCool);
    EXPECT_EQ(cls(32, 16, 0), 0);     // not above 32
    EXPECT_EQ(cls(120, 120, 120), 0); // t[120] = 11, not below 0
    EXPECT_EQ(cls(100, 200, 0), 0);
}

TEST(StoreLine, WarmCoolPairsDesaturatedByTheOwnCalculation)
{
    // Window 5 over a 1-pixel column: after line 0 has left, the window
    // holds lines 0, 0, 1, 2, 3 (the page's first line repeats above it):
    // line 1 in the middle, line 3 below.
    std::vector<std::vector<int>> rows(6, std::vector<int>{128, 128, 128});
    rows[1] = {200, 100, 0}; // warm
    rows[3] = {0, 100, 200}; // cool
    TestImage band = TestImage::Color(rows, false);
    CStoreLine2 store;
    store.init(DefaultColorThresholds());
    store.option_init(0, 0, 0);
    std::unique_ptr<CLineIterator> it(store.set_partialImage(band.rec()));
    ASSERT_NE(it, nullptr);
    store.calc2();
    // (2 x 200 + 100 + 0) / 4, (2 x 100 + 200) / 4, (200 + 100) / 4.
    EXPECT_EQ(std::vector<int>(store.current(), store.current() + 3), (std::vector<int>{125, 100, 75}));
    EXPECT_EQ(band.Get(0, 3, 0), 75u);
    EXPECT_EQ(band.Get(0, 3, 2), 125u);
    EXPECT_EQ(band.Get(0, 1, 0), 200u); // the middle line is worked on in the store's copy
}

TEST(ReviseColorGap, CorrectsInPlaceAndKeepsTheUnfinishedLines)
{
    TestImage page = FringeColumn(9);
    page->lXResolution = page->lYResolution = 300;
    ASSERT_EQ(ReviseColorGap(page.rec()), 0);
    EXPECT_EQ(page.Get(0, 4, 0), 0u); // replaced by black
    EXPECT_EQ(page.Get(0, 3, 0), 100u);
    EXPECT_EQ(page.Get(0, 8, 0), 100u); // never left the window, kept
    EXPECT_EQ(ReviseColorGap(nullptr), -1);
    TestImage noDpi = FringeColumn(9);
    EXPECT_EQ(ReviseColorGap(noDpi.rec()), -4);
    TestImage gray = TestImage::Gray({{1, 2}});
    EXPECT_EQ(ReviseColorGap(gray.rec()), -4);
    // A resolution beyond a million dots per inch: refused as a record the
    // call cannot take, the page untouched.
    TestImage huge(40, 20, 8, 3, 0, 0, 77);
    huge->lXResolution = huge->lYResolution = 400000000000000000L;
    EXPECT_EQ(ReviseColorGap(huge.rec()), -4);
    EXPECT_EQ(std::vector<unsigned char>(huge.pixels(), huge.pixels() + huge.bytes()),
              std::vector<unsigned char>(huge.bytes(), 77));
}

} // namespace

} // namespace res_con_test
