// Histogram counting and peaks.  Expected values are worked by hand: the
// mean of equal counts at 20 and 200 is 110, so the dark peak is looked for
// below 111 and the light one from 111 on; an all-255 image has mean 255,
// leaving no light values, so the light peak is 256.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "QorIp/filters/Histogram.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace histogram_test {

using Qor::Ip::CHist;
using qortest::TestImage;

namespace {

using Hist = std::array<unsigned long, kHistogramWords>;

unsigned long& Bin(Hist& h, int v) { return h[kHistogramFirstBin + static_cast<std::size_t>(v)]; }

TEST(GetHistogram, CountsEveryGraySampleOnTopOfTheBins)
{
    for (const TestImage& img : qortest::Layouts(TestImage::Gray({{0, 0}, {255, 10}}))) {
        Hist h{};
        Bin(h, 10) = 5; // the caller's counts stay
        IpSetLastError(IP_ERROR_BADPARAM);
        EXPECT_EQ(GetHistogram(img.rec(), h.data()), 9u);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(h[kHistogramTotal], 9u);
        EXPECT_EQ(Bin(h, 0), 2u);
        EXPECT_EQ(Bin(h, 10), 6u);
        EXPECT_EQ(Bin(h, 255), 1u);
        EXPECT_EQ(h[0], 0u);
    }
}

TEST(GetHistogram, CountsEveryColourSampleInterleavedAndPlanar)
{
    for (bool planar : {false, true}) {
        const TestImage src = TestImage::Color({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 1, 1, 1}}, planar);
        for (const TestImage& img : qortest::Layouts(src)) {
            Hist h{};
            EXPECT_EQ(GetHistogram(img.rec(), h.data()), 12u) << planar;
            EXPECT_EQ(Bin(h, 1), 4u);
            for (int v = 2; v <= 9; ++v)
                EXPECT_EQ(Bin(h, v), 1u) << v;
            EXPECT_EQ(Bin(h, 0), 0u);
        }
    }
}

TEST(GetHistogram, RefusesWhatItCannotCount)
{
    const TestImage binary = TestImage::Binary({"#..#"});
    const TestImage gray = TestImage::Gray({{1}});
    struct Case {
        tagQORIMAGEINFO* image;
        bool hist;
    };
    for (const Case& c : {Case{nullptr, true}, Case{gray.rec(), false}, Case{binary.rec(), true}}) {
        Hist h{};
        EXPECT_EQ(GetHistogram(c.image, c.hist ? h.data() : nullptr), 0u);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
        EXPECT_EQ(h, Hist{});
    }
}

TEST(CHist, PeaksLieOnEitherSideOfTheMean)
{
    std::array<unsigned long, 256> bins{};
    bins[20] = 7;
    bins[200] = 7;
    CHist h(bins.data());
    EXPECT_EQ(h.Peek1(), 20);
    EXPECT_EQ(h.Peek2(), 200);
    EXPECT_EQ(h.GetColorNum(), 2);

    // Ties go to the lowest value.
    std::array<unsigned long, 256> ties{};
    ties[10] = ties[30] = 3;
    ties[150] = ties[250] = 3;
    CHist t(ties.data());
    long first = -1, second = -1;
    t.GetPeek(first, second);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(second, 150);
}

TEST(CHist, AllWhiteHasNoLightSide)
{
    const TestImage img(5, 3, 8, 1, 0, 7, 255);
    CHist h;
    EXPECT_EQ(h.Add(*img.rec()), 15u);
    EXPECT_EQ(h.Peek1(), 255);
    EXPECT_EQ(h.Peek2(), 256);
    EXPECT_EQ(h.GetColorNum(), 1);
}

TEST(CHist, PeaksAreKeptAndOwnBinsClear)
{
    const unsigned char dark[] = {5, 5, 5, 250};
    const unsigned char light[] = {100, 100, 100, 100, 100, 100};
    CHist h(nullptr, 10);
    EXPECT_EQ(h.Add(dark, 4), 14u);
    EXPECT_EQ(h.Peek1(), 5);
    EXPECT_EQ(h.Add(light, 6), 20u);
    EXPECT_EQ(h.Peek1(), 5); // computed once
    h.Init();
    EXPECT_EQ(h.GetColorNum(), 0);

    // Runs step bytes apart count only their own bytes.
    const unsigned char runs[] = {1, 2, 99, 3, 4, 99};
    CHist r;
    EXPECT_EQ(r.Add(runs, 2, 2, 3), 4u);
    EXPECT_EQ(r.GetColorNum(), 4);
}

TEST(CHist, NoBinsCountNothing)
{
    Qor::Ip::IpFailAllocationForTest(1);
    CHist h;
    Qor::Ip::IpFailAllocationForTest(0);
    const unsigned char data[] = {1, 2};
    EXPECT_EQ(h.Add(data, 2), 0u);
    EXPECT_EQ(h.GetColorNum(), 0);
}

} // namespace

} // namespace histogram_test
