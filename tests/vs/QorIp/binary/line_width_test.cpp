// Line spans: the run clean-up on pair lists, and DetectLineWidth /
// DetectLinesWidth on lines whose spans are counted out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/binary/LineWidth.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace line_width_test {

using qortest::SizedRecord;
using qortest::TestImage;
using RunLenFilter::Runs;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Each value must fit 16 bits, because the casts keep only the low half of a longer one. The first
// of a pair is the length of the 1-run (black), the second that of the 0-run (white) after it.
Runs ToRuns(const Pairs& p)
{
    Runs r;
    for (const auto& [b, w] : p)
        r.push_back(RunLenFilter::tagBWT{static_cast<uint16_t>(b), static_cast<uint16_t>(w)});
    return r;
}

// The way back from ToRuns, so that a case can be compared as plain pairs and a failure prints
// both lists.
Pairs ToPairs(const Runs& r)
{
    Pairs p;
    for (const auto& x : r)
        p.emplace_back(x.usBlack, x.usWhite);
    return p;
}

// Both calls rewrite the list in place and move lengths between runs without losing pixels. The
// dot case shows it: {0,5} and {1,10} become {0,16}, since the cleared 1-run of 1 is added to the
// 0-runs on both sides, 5 + 1 + 10, and the list still adds up to 28.
TEST(LineWidth, NormaliseAndDotErase)
{
    struct Case {
        const char* name;
        long m; // 0: normalise only
        Pairs in;
        Pairs out;
    };
    const std::vector<Case> cases = {
        {"pair without 0-run joins the next", 0, {{2, 0}, {3, 4}}, {{5, 4}}},
        {"pair without 1-run joins the one before", 0, {{2, 3}, {0, 4}}, {{2, 7}}},
        {"empty pairs dropped", 0, {{0, 0}, {1, 1}, {0, 0}}, {{1, 1}}},
        // 0-runs below 3 filled: {4,2} -> {6,0}, joined with {6,0}; then the
        // inner 1-run of 1 cleared and joined to the first pair.
        {"gap bridged, dot dropped", 3, {{0, 5}, {1, 10}, {4, 2}, {6, 0}}, {{0, 16}, {12, 0}}},
        {"first and last 1-runs stay", 3, {{1, 5}, {1, 0}}, {{1, 5}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runs r = ToRuns(c.in);
        if (c.m == 0)
            Qor::Ip::CheckBWLenData(r);
        else
            Qor::Ip::BWTDotErase(r, c.m);
        EXPECT_EQ(ToPairs(r), c.out);
    }
}

// A full record whose minimum lengths are 3 pixels at 254 dpi.
SizedRecord<tagDETWAKUINFO> ThreePixels()
{
    // Lengths are in micrometres: 300 um at 254 dpi is 300 * 254 / 25400 = 3 pixels. The number
    // holds only for images that Lines() makes, as it sets that resolution.
    SizedRecord<tagDETWAKUINFO> info;
    info->lMinLengthX = 300;
    info->lMinLengthY = 300;
    return info;
}

TestImage Lines(const std::vector<std::string>& rows)
{
    TestImage img = TestImage::Binary(rows);
    img->lXResolution = 254;
    img->lYResolution = 254;
    return img;
}

// '#' is backing and '.' is document. In the first row the document covers pixels 3 to 14 with a
// dot of 1 at pixel 8; being shorter than 3, the dot does not split the span. In the last row the
// light part has only 2 pixels, so there is no span.
TEST(LineWidth, SpanOfABinaryLine)
{
    struct Case {
        const char* name;
        const char* row;
        long left; // -1: no span
        long right;
    };
    const std::vector<Case> cases = {
        {"short dot in the document ignored", "###.....#......#####", 3, 14},
        {"short gap in the backing bridged", "#.####........######", 6, 13},
        {"all white document", "....................", 0, 19},
        {"all backing", "####################", -1, 0},
        {"document shorter than the minimum", "#########..#########", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second row is all white and must not count: the "all backing" case would otherwise
        // find a span there.
        TestImage img = Lines({c.row, "...................."});
        auto info = ThreePixels();
        // Odd values put in beforehand show what the call writes: left and right change only when
        // a span is found, top and bottom stay as the caller set them.
        info->rcResult = Qor::tagRECT{-5, 6, -7, 8};
        const Qor::tagRECT* r = DetectLineWidth(img.rec(), info.get());
        if (c.left < 0) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(info->rcResult.left, -5);
            continue;
        }
        // The result points into the caller's record, so it is valid only as long as the record
        // is, and the next call on that record overwrites it.
        ASSERT_EQ(r, &info->rcResult);
        EXPECT_EQ(r->left, c.left);
        EXPECT_EQ(r->right, c.right);
        EXPECT_EQ(r->top, 6);
        EXPECT_EQ(r->bottom, 8);
    }
}

TEST(LineWidth, GrayLineIsSlicedAtTheRecordsLevel)
{
    // 5 dark, 20 light (200), 5 dark pixels, resolution 0.
    std::vector<int> row(30, 0);
    for (int x = 5; x < 25; ++x)
        row[static_cast<std::size_t>(x)] = 200;
    TestImage img = TestImage::Gray({row});

    // A short record: level 80, minimum 7 pixels.
    SizedRecord<tagDETWAKUINFO> shortInfo(kDetWakuInfoMinSize);
    // 200 is not below the level 80 and counts as light, 0 counts as dark, so the light part is
    // pixels 5 to 24, both ends included.
    const Qor::tagRECT* r = DetectLineWidth(img.rec(), shortInfo.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->left, 5);
    EXPECT_EQ(r->right, 24);

    // A full record at level 201: every pixel dark.
    SizedRecord<tagDETWAKUINFO> full;
    full->lThreshold = 201;
    EXPECT_EQ(DetectLineWidth(img.rec(), full.get()), nullptr);
    // Minimum lengths only: 21 pixels (5334 um at 0 dpi) is longer than the
    // light part, which then counts as a gap in the backing.
    SizedRecord<tagDETWAKUINFO> lengths(kDetWakuInfoLengthsSize);
    // A resolution of 0 is reckoned as 100 dpi: 5334 * 100 / 25400 = 21 pixels.
    lengths->lMinLengthX = 5334;
    EXPECT_EQ(DetectLineWidth(img.rec(), lengths.get()), nullptr);
    // The light part is exactly 20 pixels long, so this also fixes that a run equal to the minimum
    // is kept.
    lengths->lMinLengthX = 5080; // 20 pixels
    lengths->lMinLengthY = 254;
    EXPECT_NE(DetectLineWidth(img.rec(), lengths.get()), nullptr);
}

// With 6 lines the samples at 1/6, 3/6 and 5/6 of the height fall on rows 1, 3 and 5. The rows
// between are all white and would widen the span to 0 to 19 if one of them were read. A sampled
// line without a span leaves the union of the others as it is.
TEST(LineWidth, ThreeLinesGiveTheUnionOfTheirSpans)
{
    TestImage img = Lines({
        "....................", // not sampled
        "#####.......########", // 1/6: 5 to 11
        "....................",
        "########.......#####", // 3/6: 8 to 14
        "....................",
        "####################", // 5/6: no span
    });
    auto info = ThreePixels();
    const Qor::tagRECT* r = DetectLinesWidth(img.rec(), info.get());
    ASSERT_EQ(r, &info->rcResult);
    EXPECT_EQ(r->left, 5);
    EXPECT_EQ(r->right, 14);

    // Here the sampled rows are all backing and only the rows between are white, so no line gives
    // a span.
    TestImage none = Lines({"....................", "####################", "....................",
                            "####################", "....................", "####################"});
    EXPECT_EQ(DetectLinesWidth(none.rec(), info.get()), nullptr);
}

TEST(LineWidth, Refusals)
{
    TestImage colour(20, 2, 8, 3, 0);
    TestImage deep(20, 2, 16, 1, 0);
    // 70000 pixels is more than a 16-bit run length can hold (65535), so a single run could not be
    // stored.
    TestImage wide(70000, 1, 1, 1, 0);
    TestImage ok = Lines({"...................."});
    auto info = ThreePixels();
    // One long short of the smallest record that is accepted.
    SizedRecord<tagDETWAKUINFO> shortInfo(kDetWakuInfoMinSize - sizeof(long));
    for (auto* f : {&DetectLineWidth, &DetectLinesWidth}) {
        EXPECT_EQ(f(colour.rec(), info.get()), nullptr);
        EXPECT_EQ(f(deep.rec(), info.get()), nullptr);
        EXPECT_EQ(f(wide.rec(), info.get()), nullptr);
        EXPECT_EQ(f(nullptr, info.get()), nullptr);
        EXPECT_EQ(f(ok.rec(), nullptr), nullptr);
        EXPECT_EQ(f(ok.rec(), shortInfo.get()), nullptr);
    }
}

// A first good call counts the allocations, then each of them in turn is made to fail. This works
// because the same image and record lead to the same allocations on every call.
TEST(LineWidth, AllocationFailureIsNoMemory)
{
    TestImage img = TestImage::Gray({std::vector<int>(30, 200)});
    SizedRecord<tagDETWAKUINFO> info(kDetWakuInfoMinSize);
    for (auto* f : {&DetectLineWidth, &DetectLinesWidth}) {
        const unsigned long before = Qor::Ip::IpAllocationsForTest();
        ASSERT_NE(f(img.rec(), info.get()), nullptr);
        const long made = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
        // With a count of 0 the loop below would pass without testing anything.
        ASSERT_GT(made, 0);
        for (long n = 1; n <= made; ++n) {
            SCOPED_TRACE(n);
            Qor::Ip::IpFailAllocationForTest(n);
            EXPECT_EQ(f(img.rec(), info.get()), nullptr);
            // Switches the forced failure off again before the next round arms its own.
            Qor::Ip::IpFailAllocationForTest(0);
            EXPECT_EQ(IpGetLastError(), IP_ERROR_NOMEMORY);
        }
    }
}

// The word scan against the run-by-run clean-up, on lines of runs drawn at
// random (short and long, either colour first) with garbage in the bits past
// the width; every line is a buffer of exactly its bytes.
TEST(LineWidth, WordScanEqualsTheRunCleanUp)
{
    // A fixed seed draws the same lines on each run of the test, so a failure can be repeated.
    std::mt19937 rng(20261213);
    // Widths just below, at and above 8 and 64 put the line's end on both sides of byte and word
    // borders.
    const long widths[] = {1, 2, 7, 8, 9, 63, 64, 65, 127, 129, 200, 1000, 2481};
    const long minimums[] = {-4, 0, 1, 2, 3, 7, 24, 65, 70000};
    const int meanRuns[] = {1, 3, 12, 40, 300};
    // One work list serves both functions and all lines, so neither may rely on finding it empty.
    Runs work;
    // Counts the comparisons that had a span, out of 13 * 5 * 12 * 9 = 7020, so that the test
    // cannot pass on empty answers alone.
    long spans = 0;
    for (long width : widths)
        for (int mean : meanRuns)
            for (int round = 0; round < 12; ++round) {
                std::vector<unsigned char> line(static_cast<std::size_t>((width + 7) / 8));
                for (unsigned char& b : line)
                    b = static_cast<unsigned char>(rng());
                std::geometric_distribution<long> runLength(1.0 / mean);
                bool black = (rng() & 1u) != 0;
                for (long x = 0; x < width;) {
                    // The 1 added to the draw keeps each run at least one pixel long, so the loop
                    // always moves on; the minimum cuts the last run at the width.
                    const long end = std::min(width, x + 1 + runLength(rng));
                    for (; x < end; ++x) {
                        // Pixel 0 is the top bit of its byte: x = 10 is bit 0x20 of byte 1.
                        const auto bit = static_cast<unsigned char>(0x80u >> (x % 8));
                        unsigned char& b = line[static_cast<std::size_t>(x / 8)];
                        b = static_cast<unsigned char>(black ? (b | bit) : (b & ~bit));
                    }
                    black = !black;
                }
                for (long m : minimums) {
                    SCOPED_TRACE(testing::Message() << "width " << width << " runs of " << mean << " m " << m);
                    // Mind the order of the arguments: the minimum m comes third here and fourth
                    // in DetectWidthBin.
                    const Qor::Ip::Span want = Qor::Ip::DetectWidthBinRuns(line.data(), width, m, 1, work);
                    const Qor::Ip::Span got = Qor::Ip::DetectWidthBin(line.data(), width, 1, m, work);
                    EXPECT_EQ(got.len, want.len);
                    // A length of 0 means no span, and the start is then not compared.
                    if (want.len != 0) {
                        EXPECT_EQ(got.start, want.start);
                        ++spans;
                    }
                }
            }
    // Both answers were met many times.
    EXPECT_GT(spans, 1000);
}

} // namespace

} // namespace line_width_test
