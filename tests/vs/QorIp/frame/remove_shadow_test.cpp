// Shadow removal: the C entry point on synthetic pages and the line steps on
// small arrays.  Page results come from remove_shadow_golden.py beside this
// file (its generator is mirrored by SyntheticPage below); the small arrays
// are worked by hand in the comments.  Every image and record is allocated
// at exactly its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "QorIp/frame/RemoveShadow.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace remove_shadow_test {

using namespace RemoveShadowSpace;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

using Ints = std::vector<int32_t>;

ShadowLine Line(const Ints& v) { return ShadowLine(v.begin(), v.end()); }

Ints Of(const ShadowLine& l) { return Ints(l.begin(), l.end()); }

// Runs of {value, count}, as the golden script prints them.
Ints Runs(const std::vector<std::pair<int32_t, int>>& runs)
{
    Ints out;
    for (const auto& r : runs)
        out.insert(out.end(), static_cast<std::size_t>(r.second), r.first);
    return out;
}

// The golden script's page(): background, a ramp darkening from line
// top + x / 32 (3 lines later in the noisy columns), its darkest level for
// gapLines lines, then the document.  Colour samples are v, v - 10, v - 20.
struct PageShape {
    long width, height, yres, top, rampStep, rampLines, gapLines;
    std::vector<long> noisy;
};

TestImage SyntheticPage(const PageShape& p, long spp)
{
    TestImage img(p.width, p.height, 8, spp, 0);
    img->lXResolution = p.yres;
    img->lYResolution = p.yres;
    const int bg = 200, docLevel = 160;
    const int dark = bg - static_cast<int>(p.rampStep * p.rampLines);
    for (long y = 0; y < p.height; ++y) {
        for (long x = 0; x < p.width; ++x) {
            bool noisy = std::find(p.noisy.begin(), p.noisy.end(), x) != p.noisy.end();
            long a = p.top + x / 32 + (noisy ? 3 : 0);
            long v;
            if (y < a)
                v = bg + (x + y) % 3;
            else if (y < a + p.rampLines)
                v = bg - p.rampStep * (y - a + 1);
            else if (y < a + p.rampLines + p.gapLines)
                v = dark;
            else
                v = docLevel + (x * 5 + y * 3) % 7;
            for (long c = 0; c < spp; ++c)
                img.Set(x, y, static_cast<unsigned>(v - 10 * c), c);
        }
    }
    return img;
}

TestImage Flipped(const TestImage& img)
{
    TestImage out(img);
    const long spp = img->lSpp;
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < img.width(); ++x)
            for (long c = 0; c < spp; ++c)
                out.Set(x, img.height() - 1 - y, img.Get(x, y, c), c);
    return out;
}

// FNV-1a over the pixel bytes of every line (padding left out).
uint64_t Fnv(const TestImage& img)
{
    uint64_t h = 0xCBF29CE484222325ULL;
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < img.width(); ++x)
            for (long c = 0; c < img->lSpp; ++c) {
                h ^= img.Get(x, y, c);
                h *= 0x100000001B3ULL;
            }
    return h;
}

tagREMOVE_SHADOW_INFO Request(bool front, long edgeLine)
{
    tagREMOVE_SHADOW_INFO r{};
    r.ulSize = kRemoveShadowInfoSize;
    r.bFront = front ? 1 : 0;
    r.lEdgeLine = edgeLine;
    return r;
}

unsigned long Remove(TestImage& img, bool front, long edgeLine)
{
    SizedRecord<tagREMOVE_SHADOW_INFO> rec;
    rec->bFront = front ? 1 : 0;
    rec->lEdgeLine = edgeLine;
    return RemoveShadow(img.rec(), rec.get());
}

const PageShape kWide300{96, 120, 300, 40, 12, 8, 4, {30, 61}};
const PageShape kNarrow300{40, 120, 300, 40, 12, 8, 4, {}};
const PageShape kWide0{96, 60, 0, 20, 20, 5, 4, {30, 61}};

class RemoveShadowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Qor::Ip::IpFailAllocationForTest(0);
        IpSetLastError(IP_ERROR_NONE);
    }
};

// A working record over img with the defaults of a full request.
struct Working {
    explicit Working(TestImage& img, bool front = true, long edge = 0)
    {
        ShadowRequest r;
        r.bFront = front;
        r.lEdgeLine = edge;
        InitRemoveShadowInfo(pi, *img.rec(), r);
    }
    REMOVE_SHADOW_PROCESS_INFO pi;
};

} // namespace

// ---- Synthetic pages ------------------------------------------------------

struct GoldenCase {
    const char* name;
    const PageShape* shape;
    long spp;
    long edge; // front edge line; the back page uses height - 1 - edge
    uint64_t front;
    uint64_t back;
    Ints document; // the front page's document line per column: the band's last line
};

TEST_F(RemoveShadowTest, SyntheticPagesMatchTheWorkedResult)
{
    const Ints wide300 = Runs({{54, 31}, {55, 32}, {56, 33}});
    const Ints narrow300 = Runs({{54, 32}, {55, 8}});
    const Ints wide0 = Runs({{31, 31}, {32, 32}, {33, 33}});
    const GoldenCase cases[] = {
        {"wide300 gray", &kWide300, 1, 40, 0x7a288de9c9480fadULL, 0xbbdbab5234c1cda1ULL, wide300},
        {"wide300 colour", &kWide300, 3, 40, 0x868df6df2b857751ULL, 0xc98654228278863dULL, wide300},
        {"narrow300 gray", &kNarrow300, 1, 40, 0xa7724ded70df3058ULL, 0x7a09689f6110b500ULL, narrow300},
        {"narrow300 colour", &kNarrow300, 3, 40, 0x7b54372a02f34b4eULL, 0xc840719dc0039ad6ULL, narrow300},
        {"wide0 gray", &kWide0, 1, 20, 0x34c4416e220a924fULL, 0x1f39e1559a66c6f7ULL, wide0},
        {"wide0 colour", &kWide0, 3, 20, 0x5966abdde06087dfULL, 0xcc7a771750ac4ac7ULL, wide0},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const long h = c.shape->height;
        for (const TestImage& layout : qortest::Layouts(SyntheticPage(*c.shape, c.spp))) {
            const TestImage before(layout);
            TestImage front(layout);
            EXPECT_EQ(REMOVESHADOW_OK, Remove(front, true, c.edge));
            EXPECT_EQ(c.front, Fnv(front));

            // Lines past the painted band are untouched, and the band is
            // the background within a few levels (its texture repeated).
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < front.width(); ++x)
                    for (long k = 0; k < c.spp; ++k) {
                        if (y > c.document[static_cast<std::size_t>(x)])
                            ASSERT_EQ(before.Get(x, y, k), front.Get(x, y, k)) << x << "," << y;
                        else
                            ASSERT_NEAR(200 - 10 * k, front.Get(x, y, k), 2) << x << "," << y;
                    }

            TestImage back = Flipped(layout);
            EXPECT_EQ(REMOVESHADOW_OK, Remove(back, false, h - 1 - c.edge));
            EXPECT_EQ(c.back, Fnv(back));
            EXPECT_TRUE(qortest::SamePixels(Flipped(front), back)) << "back mirrors front";
        }
    }
}

TEST_F(RemoveShadowTest, FoundLinesOfTheWidePage)
{
    // The script's lines after the median filter; the later steps keep them.
    TestImage img = SyntheticPage(kWide300, 1);
    Working w(img, true, 40);
    REMOVE_SHADOW_PROCESS_INFO& pi = w.pi;
    ASSERT_EQ(kShadowOk, GetShadowEdge(pi));
    EXPECT_EQ(40, pi.shadowStart[30]) << "noisy column before the median";
    ASSERT_EQ(kShadowOk, MedianFilter(pi));
    ASSERT_EQ(kShadowOk, CorrectShadowLine(pi));
    ASSERT_EQ(kShadowOk, CorrectDocumentLine(pi));
    ASSERT_EQ(kShadowOk, ExtendDocumentLine(pi));
    ASSERT_EQ(kShadowOk, CheckShadowLine(pi));
    EXPECT_EQ(Runs({{37, 31}, {38, 32}, {39, 33}}), Of(pi.shadowStart));
    EXPECT_EQ(Runs({{49, 31}, {50, 32}, {51, 33}}), Of(pi.shadowEnd));
    EXPECT_EQ(Runs({{54, 31}, {55, 32}, {56, 33}}), Of(pi.documentLine));
}

// ---- Resolutions and the record -------------------------------------------

TEST_F(RemoveShadowTest, ZeroResolutionTakesThreeHundredDpiForLengths)
{
    TestImage img(8, 8, 8, 1, 0);
    img->lYResolution = 0;
    Working w(img);
    EXPECT_EQ(10, w.pi.lRamp); // 850 um at 300 dpi
    EXPECT_EQ(5, w.pi.lGap);   // 500 um
    EXPECT_EQ(2, w.pi.lStep);
    EXPECT_EQ(23, w.pi.lTolerance); // 2000 um
    EXPECT_EQ(15, w.pi.lThreshold);
    EXPECT_EQ(11, MedianWindow(0));
    EXPECT_EQ(23, MedianWindow(600)); // 2 * 11 + 1
}

TEST_F(RemoveShadowTest, ZeroResolutionFillsTheBandWithTheColour)
{
    // No copy distance: every painted pixel is exactly the background colour.
    TestImage img = SyntheticPage(kWide0, 3);
    const TestImage before(img);
    ASSERT_EQ(REMOVESHADOW_OK, Remove(img, true, 20));
    long painted = 0;
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < img.width(); ++x)
            if (img.Get(x, y) != before.Get(x, y) || img.Get(x, y, 2) != before.Get(x, y, 2)) {
                ++painted;
                ASSERT_EQ(201u, img.Get(x, y, 0));
                ASSERT_EQ(191u, img.Get(x, y, 1));
                ASSERT_EQ(181u, img.Get(x, y, 2));
            }
    EXPECT_GT(painted, 0);
}

TEST_F(RemoveShadowTest, ToleranceIsReadOnlyFromAFullRecord)
{
    // The wide page's lines span 37..56; an edge line 12 above the top lies
    // outside a tolerance of 1000 um (11 lines) but inside 2000 um (23).
    const TestImage page = SyntheticPage(kWide300, 1);
    struct Case {
        std::size_t size;
        long tolerance;
        bool painted;
    } cases[] = {
        {kRemoveShadowInfoSize, 1000, false},
        {kRemoveShadowInfoSize, 0, true},
        {kRemoveShadowInfoSize, -5, true},
        {kRemoveShadowInfoNoToleranceSize, 0, true},
    };
    for (const Case& c : cases) {
        TestImage img(page);
        SizedRecord<tagREMOVE_SHADOW_INFO> rec(c.size);
        rec->bFront = 1;
        rec->lEdgeLine = 37 - 12;
        if (c.size == kRemoveShadowInfoSize)
            rec->lEdgeTolerance = c.tolerance;
        EXPECT_EQ(REMOVESHADOW_OK, RemoveShadow(img.rec(), rec.get()));
        EXPECT_EQ(c.painted, !qortest::SamePixels(page, img)) << c.size << " " << c.tolerance;
    }
}

TEST_F(RemoveShadowTest, ShortRecordsReadNothingPastTheirSize)
{
    // Every size from the size word alone to one byte short of full, each in
    // a buffer of exactly that size.  Without the edge line nothing is done.
    const TestImage page = SyntheticPage(kWide300, 1);
    const std::size_t edgeEnd = offsetof(tagREMOVE_SHADOW_INFO, lEdgeLine) + sizeof(long);
    for (std::size_t n = kRemoveShadowInfoMinSize; n < kRemoveShadowInfoSize; ++n) {
        TestImage img(page);
        SizedRecord<tagREMOVE_SHADOW_INFO> rec(n);
        if (n >= edgeEnd) {
            rec->bFront = 1;
            rec->lEdgeLine = 40;
        }
        EXPECT_EQ(REMOVESHADOW_OK, RemoveShadow(img.rec(), rec.get())) << n;
        EXPECT_EQ(n < edgeEnd, qortest::SamePixels(page, img)) << n;
    }
}

// ---- Margin test and the check against the edge line ----------------------

TEST_F(RemoveShadowTest, EdgeLineNearTheTopOrBottomOrFarFromTheLinesChangesNothing)
{
    struct Case {
        const PageShape* shape;
        long edge;
        bool painted;
    } cases[] = {
        // 300 dpi: margin 5 lines; lines 37..56, tolerance 23.
        {&kWide300, 4, false},
        {&kWide300, 120 - 4, false},
        {&kWide300, 37 - 23 - 1, false},
        {&kWide300, 37 - 23, true},
        {&kWide300, 56 + 23, true},
        {&kWide300, 56 + 23 + 1, false},
        // No resolution: margin 5 lines; lines 19..33.
        {&kWide0, 4, false},
        {&kWide0, 5, true},
        {&kWide0, 60 - 4, false},
    };
    for (const Case& c : cases) {
        const TestImage page = SyntheticPage(*c.shape, 1);
        TestImage img(page);
        EXPECT_EQ(REMOVESHADOW_OK, Remove(img, true, c.edge));
        EXPECT_EQ(c.painted, !qortest::SamePixels(page, img)) << c.edge;
    }
}

TEST_F(RemoveShadowTest, BackgroundColourRoundsUpAndIsWhiteWithoutPixels)
{
    // 300 dpi: the pixel 23 lines above each shadow start (front).
    TestImage img = TestImage::Color({{{10, 20, 30}, {11, 20, 30}, {0, 0, 0}}}, false);
    TestImage tall(3, 30, 8, 3, 0);
    tall->lYResolution = 300;
    for (long x = 0; x < 3; ++x)
        for (long k = 0; k < 3; ++k)
            tall.Set(x, 2, img.Get(x, 0, k), k);
    Working w(tall);
    w.pi.shadowStart = Line({25, 25, -1});
    // (10 + 11 + 1) / 2 = 11: rounded up.
    EXPECT_EQ(0x1E140BUL, GetBackGroundColor(w.pi));
    w.pi.shadowStart = Line({10, -1, -1}); // 10 - 23 lies above the image
    EXPECT_EQ(0xFFFFFFUL, GetBackGroundColor(w.pi));

    TestImage gray(2, 30, 8, 1, 0);
    gray->lYResolution = 300;
    gray.Set(0, 29, 100);
    gray.Set(1, 29, 101);
    Working g(gray, false);
    g.pi.shadowStart = Line({6, 6}); // back: 23 lines below
    EXPECT_EQ(0x656565UL, GetBackGroundColor(g.pi));
}

// ---- Search ---------------------------------------------------------------

TEST_F(RemoveShadowTest, ShortDarkeningIsDroppedAndBrighteningMarksTheColumn)
{
    // No resolution: compare distance 1, threshold 15, ramp 10, gap 5, step 2.
    // Column 0: a one-line step down at line 2 (start 1, dropped at 2), the
    // real ramp from line 6 (start 5, end 8), the document at line 11
    // (document line 11 + 2, past the last line).  Column 1 brightens at
    // line 4 (marker -2); column 2 never changes.
    TestImage img = TestImage::Gray({
        {200, 200, 200},
        {200, 200, 200},
        {170, 200, 200},
        {170, 200, 200},
        {170, 240, 200},
        {170, 240, 200},
        {140, 240, 200},
        {110, 240, 200},
        {80, 240, 200},
        {80, 240, 200},
        {80, 240, 200},
        {200, 240, 200},
    });
    img->lYResolution = 0;
    Working w(img);
    ASSERT_EQ(kShadowOk, GetShadowEdgeFront(w.pi));
    EXPECT_EQ((Ints{5, -1, -1}), Of(w.pi.shadowStart));
    EXPECT_EQ((Ints{8, -1, -1}), Of(w.pi.shadowEnd));
    EXPECT_EQ((Ints{13, kShadowNone, -1}), Of(w.pi.documentLine));
}

TEST_F(RemoveShadowTest, DocumentLinePastTheImagePaintsOnlyInsideIt)
{
    // The page above (narrow: no line corrections) painted with the colour
    // of line 4 (170) from the shadow start down to the last line; the
    // brightening column and the flat one stay.  The back page, its mirror,
    // has its document line above the first line.
    const TestImage page = TestImage::Gray({
        {200, 200, 200},
        {200, 200, 200},
        {170, 200, 200},
        {170, 200, 200},
        {170, 240, 200},
        {170, 240, 200},
        {140, 240, 200},
        {110, 240, 200},
        {80, 240, 200},
        {80, 240, 200},
        {80, 240, 200},
        {200, 240, 200},
    });
    TestImage expected(page);
    for (long y = 5; y < 12; ++y)
        expected.Set(0, y, 170);
    for (const TestImage& layout : qortest::Layouts(page)) {
        TestImage front(layout);
        front->lYResolution = 0;
        ASSERT_EQ(REMOVESHADOW_OK, Remove(front, true, 6));
        EXPECT_TRUE(qortest::SamePixels(expected, front));

        TestImage back = Flipped(layout);
        back->lYResolution = 0;
        ASSERT_EQ(REMOVESHADOW_OK, Remove(back, false, 5));
        EXPECT_TRUE(qortest::SamePixels(Flipped(expected), back));
    }
}

// ---- Line steps on small arrays -------------------------------------------

TEST_F(RemoveShadowTest, ExtremePointSkipsTheFirstColumnsAndPrefersTheLeft)
{
    // 32 columns at 300 dpi: K = min(32 / 16, 59) = 2, so each scan skips its
    // first valid column and the two after it.
    auto line = [](std::vector<std::pair<int, int32_t>> set) {
        Ints v(32, 8);
        for (auto& e : set)
            v[static_cast<std::size_t>(e.first)] = e.second;
        return Line(v);
    };
    struct Case {
        const char* what;
        ShadowLine l;
        long front;
        long back;
    } cases[] = {
        // From the left the first valid column is 1: 1..3 are skipped, so
        // the 4 at column 2 loses to the one at 10 (the scan from the right
        // reaches column 2 but is not strictly smaller).
        {"left jump", line({{0, -1}, {2, 4}, {10, 4}}), 10, 4},
        // The scan from the right goes down to column 1 and wins when
        // strictly smaller.
        {"right scan", line({{0, -1}, {2, 1}, {10, 4}}), 2, 4},
        // Equal values: the left scan's stays.
        {"tie", line({{10, 4}, {20, 4}}), 10, 3},
        // Largest: 50 at 30 lies in the right scan's jump; the left finds it.
        {"largest", line({{0, -1}, {5, 30}, {25, 30}, {30, 50}}), 4, 30},
        // Values outside 0 .. limit - 1 never count.
        {"limit", line({{5, -2}, {6, 200}, {15, 3}}), 15, 3},
        {"none", Line(Ints(32, -1)), -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.front, GetLineTop_Front(c.l, 100, 300)) << c.what;
        EXPECT_EQ(c.back, GetLineTop_Back(c.l, 100, 300)) << c.what;
    }
}

TEST_F(RemoveShadowTest, LineCorrectionsNeedSixtyFourColumns)
{
    // A shadow start at 30 that jumps to 60 for the last ten columns, and a
    // column (3) with neither end nor document line.  From 64 columns the
    // validation cuts the jump (extreme point at column 5, near the left
    // side: one pass with tolerance 2) and the column without lines loses
    // its start; narrower arrays keep everything.
    for (long n : {40L, 63L, 64L}) {
        TestImage img(n, 100, 8, 1, 0);
        img->lYResolution = 300;
        Working w(img);
        Ints start(static_cast<std::size_t>(n), 30);
        std::fill(start.end() - 10, start.end(), 60);
        Ints end(static_cast<std::size_t>(n), 40), doc(static_cast<std::size_t>(n), 45);
        end[3] = doc[3] = -1;
        w.pi.shadowStart = Line(start);
        w.pi.shadowEnd = Line(end);
        w.pi.documentLine = Line(doc);
        ASSERT_EQ(kShadowOk, CorrectShadowLine(w.pi));
        ASSERT_EQ(kShadowOk, CorrectDocumentLine(w.pi));
        if (n < 64) {
            EXPECT_EQ(start, Of(w.pi.shadowStart)) << n;
            EXPECT_EQ(end, Of(w.pi.shadowEnd)) << n;
            EXPECT_EQ(doc, Of(w.pi.documentLine)) << n;
        } else {
            Ints cut = start;
            std::fill(cut.end() - 10, cut.end(), -1);
            cut[3] = -1;
            EXPECT_EQ(cut, Of(w.pi.shadowStart));
        }
    }
}

TEST_F(RemoveShadowTest, DecideLineCutsTheLineAtTheFirstBadEntry)
{
    struct Case {
        Ints in;
        long start;
        long t;
        ShadowWalk walk;
        Ints out;
    } cases[] = {
        // 11 (1), 14 (3: sum 3), 20 (6: sum 9 > 8) fails; the rest follows.
        {{10, 11, 14, 20, 21, 40}, 0, 2, ShadowWalk::Both, {10, 11, 14, -1, -1, -1}},
        // Steps of 3 with level runs between: the sum resets each time.
        {{10, 13, 13, 16, 16, 19}, 0, 2, ShadowWalk::Both, {10, 13, 13, 16, 16, 19}},
        // A negative entry within the tolerance is still cut.
        {{1, 0, -1, 0}, 0, 2, ShadowWalk::Both, {1, 0, -1, -1}},
        // Both ways from column 3; column 0 jumps by 21.
        {{30, 9, 10, 10, 11, 12}, 3, 2, ShadowWalk::Both, {-1, 9, 10, 10, 11, 12}},
        // One side only.
        {{30, 9, 10, 10, 11, 40}, 3, 2, ShadowWalk::Right, {30, 9, 10, 10, 11, -1}},
        {{30, 9, 10, 10, 11, 40}, 3, 2, ShadowWalk::Left, {-1, 9, 10, 10, 11, 40}},
    };
    for (const Case& c : cases) {
        ShadowLine l = Line(c.in);
        DecideLine(l, c.start, c.t, c.walk);
        EXPECT_EQ(c.out, Of(l)) << ::testing::PrintToString(c.in);
    }
}

TEST_F(RemoveShadowTest, CorrectLineBridgesLimitsCutsAndSmooths)
{
    const Ints low(9, 10); // reference above the line
    struct Case {
        const char* what;
        Ints in;
        Ints ref;
        long t;
        long offset;
        Ints out;
    } cases[] = {
        {"bridge", {20, -3, -3, -3, 24}, {10, 10, 10, 10, 10}, 10, 100, {20, 21, 22, 23, 24}},
        // Bridged values at most reference + 11 = 21 below the reference.
        {"limit below", {20, -3, -3, -3, 24}, {10, 10, 10, 10, 10}, 10, 11, {20, 21, 21, 21, 24}},
        // ... at least reference - 15 = 25 above it.
        {"limit above", {20, -3, -3, 26}, {40, 40, 40, 40}, 10, 15, {20, 25, 25, 26}},
        {"step", {20, 25, 25, 25}, {10, 10, 10, 10}, 1, 100, {20, 21, 22, 23}},
        // |20 + 20 - 2 * 23| = 6 > 3: the middle becomes 20.
        {"smooth", {20, 20, 23, 20, 20}, {10, 10, 10, 10, 10}, 3, 100, {20, 20, 20, 20, 20}},
        // An invalid entry ends the line; smoothing stops there.
        {"invalid", {20, 20, 23, 20, 20, -1, 20, 23, 20}, low, 3, 100, {20, 20, 20, 20, 20, -1, -1, -1, -1}},
        // A run of -3 that reaches the end is left.
        {"open run", {20, 21, -3, -3}, {10, 10, 10, 10}, 3, 100, {20, 21, -3, -3}},
    };
    for (const Case& c : cases) {
        ShadowLine l = Line(c.in);
        CorrectLine(l, Line(c.ref), 0, c.t, c.offset);
        EXPECT_EQ(c.out, Of(l)) << c.what;
    }
    // From the right end, walking left.
    ShadowLine l = Line({24, -3, -3, -3, 20});
    CorrectLine(l, Line({10, 10, 10, 10, 10}), 4, 10, 100);
    EXPECT_EQ((Ints{24, 23, 22, 21, 20}), Of(l));
}

TEST_F(RemoveShadowTest, MedianSkipsLeadingAndTrailingUndecidedRuns)
{
    struct Case {
        Ints in;
        long width;
        Ints out;
    } cases[] = {
        // Kept span 2..8; windows at 2, 3, 4 (while p < 8 - 3).  Were the
        // leading -1 taken in, column 2 would become 5.
        {{-1, -1, 9, 5, 9, 9, 9, 9, 9, -1, -1}, 3, {-1, -1, 9, 9, 9, 9, 9, 9, 9, -1, -1}},
        // Markers take part as values.
        {{4, 4, -3, 4, 4, -3, -3, 4}, 3, {4, 4, 4, 4, 4, -3, -3, 4}},
        // A kept span shorter than the window changes nothing.
        {{-1, 3, 9, 3, -1}, 5, {-1, 3, 9, 3, -1}},
    };
    for (const Case& c : cases) {
        ShadowLine l = Line(c.in);
        ShadowLine copy(l.size());
        ShadowLine window(static_cast<std::size_t>(c.width));
        MedeianFilterCore(l, copy, window, c.width);
        EXPECT_EQ(c.out, Of(l)) << ::testing::PrintToString(c.in);
    }
}

TEST_F(RemoveShadowTest, ExtensionInterpolatesAndStopsAtABrighteningColumn)
{
    // 20 columns, 300 dpi: G + S = 5 + 2, zone max(11, 10 + 5 + 2) = 17,
    // reach 59 columns.  The end line starts at column 7, the document line
    // at 10: columns 7..9 interpolate from 50 towards 60, capped at the
    // shadow start + 7 = 47 + 7 = 54.  Leftwards columns 6..4 take column
    // 7's lines; column 3 brightens and stops it.  The right side already
    // ends at the last column.
    TestImage img(20, 100, 8, 1, 0);
    img->lXResolution = img->lYResolution = 300;
    Working w(img);
    Ints start(20, 47), end(20, 50), doc(20, 60);
    for (long x = 0; x < 7; ++x)
        start[x] = end[x] = doc[x] = -1;
    doc[3] = kShadowNone;
    doc[7] = doc[8] = doc[9] = kShadowNoEdge;
    w.pi.shadowStart = Line(start);
    w.pi.shadowEnd = Line(end);
    w.pi.documentLine = Line(doc);
    ASSERT_EQ(kShadowOk, ExtendDocumentLine(w.pi));
    EXPECT_EQ((Ints{-1, -1, -1, -1, 47, 47, 47, 47}), Ints(w.pi.shadowStart.begin(), w.pi.shadowStart.begin() + 8));
    // 50 + 10 * (x - 7) / 3: 50, 53, 56 -> capped 54.
    EXPECT_EQ((Ints{-1, -1, -1, kShadowNone, 50, 50, 50, 50, 53, 54, 60}),
              Ints(w.pi.documentLine.begin(), w.pi.documentLine.begin() + 11));

    // A shadow start within the zone of the top is not carried sideways:
    // the columns left of the first end line lose theirs.
    w.pi.shadowStart = Line(Ints(20, 10));
    w.pi.shadowEnd = Line(Ints(20, -1));
    w.pi.documentLine = Line(Ints(20, -1));
    for (std::size_t x = 18; x < 20; ++x) {
        w.pi.shadowEnd[x] = 20;
        w.pi.documentLine[x] = 25;
    }
    ASSERT_EQ(kShadowOk, ExtendDocumentLine(w.pi));
    EXPECT_EQ((Ints(18, -1)), Ints(w.pi.shadowStart.begin(), w.pi.shadowStart.begin() + 18));
    EXPECT_EQ(10, w.pi.shadowStart[18]);

    // No end line at all: nothing found.
    w.pi.shadowEnd = Line(Ints(20, -1));
    EXPECT_EQ(kShadowNotFound, ExtendDocumentLine(w.pi));
}

// ---- Bad input, memory, the last error ------------------------------------

TEST_F(RemoveShadowTest, BadRecordsAndImagesAreRefusedUnchanged)
{
    TestImage good = SyntheticPage(kNarrow300, 1);
    tagREMOVE_SHADOW_INFO full = Request(true, 40);

    auto refused = [&](TestImage img, tagREMOVE_SHADOW_INFO* rec, const char* what) {
        const TestImage before(img);
        EXPECT_EQ(REMOVESHADOW_BADPARAM, RemoveShadow(img.rec(), rec)) << what;
        EXPECT_TRUE(qortest::SamePixels(before, img)) << what;
    };
    const unsigned long oneShort = static_cast<unsigned long>(kRemoveShadowInfoMinSize) - 1;
    for (unsigned long size : {0UL, 3UL, oneShort}) {
        tagREMOVE_SHADOW_INFO r = full;
        r.ulSize = size;
        refused(good, &r, "short record");
    }
    refused(good, nullptr, "null record");
    EXPECT_EQ(REMOVESHADOW_BADPARAM, RemoveShadow(nullptr, &full));

    TestImage noPixels(good);
    noPixels->lpImage = nullptr;
    EXPECT_EQ(REMOVESHADOW_BADPARAM, RemoveShadow(noPixels.rec(), &full));

    TestImage binary = TestImage::Binary({"#...", "...."});
    refused(binary, &full, "1-bit");
    TestImage deep = TestImage::Gray16({{1000, 2000}, {3000, 4000}});
    refused(deep, &full, "16-bit");
    TestImage planar = TestImage::Color({{{1, 2, 3}, {4, 5, 6}}}, true);
    refused(planar, &full, "planar colour");
    TestImage negative(good);
    negative->lYResolution = -300;
    refused(negative, &full, "negative resolution");
}

TEST_F(RemoveShadowTest, EveryAllocationFailureLeavesThePageUnchanged)
{
    const TestImage page = SyntheticPage(kWide300, 3);
    TestImage probe(page);
    unsigned long before = Qor::Ip::IpAllocationsForTest();
    ASSERT_EQ(REMOVESHADOW_OK, Remove(probe, true, 40));
    const long allocations = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
    ASSERT_GT(allocations, 0);
    for (long n = 1; n <= allocations; ++n) {
        TestImage img(page);
        tagREMOVE_SHADOW_INFO r = Request(true, 40);
        Qor::Ip::IpFailAllocationForTest(n);
        EXPECT_EQ(REMOVESHADOW_NOMEMORY, RemoveShadow(img.rec(), &r)) << n;
        Qor::Ip::IpFailAllocationForTest(0);
        EXPECT_TRUE(qortest::SamePixels(page, img)) << n;
    }
}

TEST_F(RemoveShadowTest, LastErrorIsLeftAlone)
{
    constexpr int kMark = 1234;
    TestImage img = SyntheticPage(kNarrow300, 1);
    IpSetLastError(kMark);
    tagREMOVE_SHADOW_INFO r = Request(true, 40);
    EXPECT_EQ(REMOVESHADOW_OK, RemoveShadow(img.rec(), &r));
    EXPECT_EQ(kMark, IpGetLastError());
    EXPECT_EQ(REMOVESHADOW_BADPARAM, RemoveShadow(nullptr, &r));
    EXPECT_EQ(kMark, IpGetLastError());
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(REMOVESHADOW_NOMEMORY, RemoveShadow(img.rec(), &r));
    EXPECT_EQ(kMark, IpGetLastError());
}

} // namespace remove_shadow_test
