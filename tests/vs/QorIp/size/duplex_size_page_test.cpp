// The two-sided size detector on synthetic duplex pairs: each side's
// corners and angle against its known answers, in its own coordinates,
// and the same result from any split of the pair into bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QorIp/size/DetectSizeWithDuplex2.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace duplex_size_page_test {

using Det = CDetectSizeWithDuplex2;
using Opt = Det::tagOPTION;
using Info = Det::tagDETECTSIZEINFO;
using qortest::PageFormat;
using qortest::PageSpec;
using qortest::ShadowSide;
using qortest::SyntheticPage;

// 1048576 lines a band. Detect takes the smaller of this and the lines left, so a page no taller
// than that goes in through one first() call and mid() is not reached.
constexpr long kWhole = 1L << 20;

// The set points into p.bytes and owns nothing, so the page must outlive it. The cast is there
// because img is a pointer to non-const bytes.
CImg::tagIMGSET SetOf(const SyntheticPage& p)
{
    return CImg::tagIMGSET{
        const_cast<unsigned char*>(p.bytes.data()), p.width, p.height, p.sync, p.xdpi, p.ydpi, p.bpp, p.order};
}

// The page test compares two of these byte for byte, so a field that no check names still has to
// come out the same from both splits.
struct Pair {
    Info front{};
    Info back{};
};

// Both sides, as the one-sided-lighting caller asks: side 1 first.
Pair Detect(const SyntheticPage& first, const SyntheticPage& second, bool swap, long offset, long bandLines,
            bool reverse = false)
{
    Opt o{};
    o.size = sizeof(Opt);
    o.inset = 0;
    o.trimDistance = 0;
    o.duplexOffset = static_cast<int32_t>(offset);
    o.edgeThresholdF = o.edgeThresholdB = o.darkThresholdF = o.darkThresholdB = -1;
    o.reverse = reverse ? 1 : 0;
    const CImg::tagIMGSET a = SetOf(first), b = SetOf(second);
    Det d;
    // Initialize gets the sets with the full page height. The bands passed afterwards differ from
    // them in buffer and height alone.
    EXPECT_EQ(d.Initialize(a, b, o, swap), 0);
    // The last band may be short: 433 lines in bands of 100 go in as four of 100 and one of 33.
    // The band at y 0 goes to first(), later ones to mid().
    for (long y = 0; y < first.height; y += bandLines) {
        // Each band in its own buffer, freed after the band.
        const long h = std::min(bandLines, first.height - y);
        // These copies die at the end of each turn of the loop, so lines the detector needs for
        // the next band must by then be its own.
        std::vector<unsigned char> ca(first.bytes.begin() + y * first.sync, first.bytes.begin() + (y + h) * first.sync);
        std::vector<unsigned char> cb(second.bytes.begin() + y * second.sync,
                                      second.bytes.begin() + (y + h) * second.sync);
        CImg::tagIMGSET ba = a, bb = b;
        ba.img = ca.data();
        bb.img = cb.data();
        ba.height = bb.height = h;
        EXPECT_EQ(y == 0 ? d.first(ba, bb) : d.mid(ba, bb), 0);
    }
    // Two empty sets end the pair without adding lines. They must come as a pair: one empty band
    // beside a full one is refused.
    const CImg::tagIMGSET none{};
    EXPECT_EQ(d.last(none, none), 0);
    Pair out;
    out.front.size = out.back.size = sizeof(Info);
    o.side = 1;
    EXPECT_EQ(d.result(out.front, o), 0);
    o.side = 0;
    EXPECT_EQ(d.result(out.back, o), 0);
    return out;
}

// shiftLines is how many lines the result lies above the page as drawn. The 2 mm limit is about 16
// lines at 200 dpi and 47 at 600 dpi; the angle may be off by 0.3 degrees.
void ExpectSide(const Info& info, const SyntheticPage& page, double shiftLines, const char* side)
{
    const double got = qortest::SlantDegrees(info.slant, page.xdpi, page.ydpi);
    EXPECT_LE(std::fabs(got - page.paper.angleDeg), 0.3)
        << side << " slant " << info.slant.x << "," << info.slant.y << " want " << page.paper.angleDeg;
    EXPECT_LE(qortest::WorstCornerMm(page.paper, info.pt, page.xdpi, page.ydpi, shiftLines), 2.0)
        << side << " points " << qortest::PointsText(info.pt);
}

// band is the number of lines per call, or kWhole. The default sheet is 90 by 55 mm; one case
// below sets its own size.
struct Case {
    double angle;
    long offset;
    bool swap;
    PageFormat format;
    long dpi;
    long band;
    double widthMm = 90;
    double heightMm = 55;
};

class DuplexSizePage : public ::testing::TestWithParam<Case> {};

TEST_P(DuplexSizePage, EachSideWithinLimits)
{
    const Case c = GetParam();
    PageSpec spec;
    spec.format = c.format;
    spec.xdpi = spec.ydpi = c.dpi;
    spec.paper.widthMm = c.widthMm;
    spec.paper.heightMm = c.heightMm;
    spec.paper.angleDeg = c.angle;
    // F, whose bottom shadow is searched, is the first image unless swapped.
    spec.shadow = c.swap ? ShadowSide::Leading : ShadowSide::Trailing;
    // The same offset goes to the drawing and to the detector, so the two must agree on its sign.
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, c.offset);
    const Pair got = Detect(pages.front, pages.back, c.swap, c.offset, c.band);
    // The side the offset names comes back moved up by it.
    ExpectSide(got.front, pages.front, c.offset < 0 ? -c.offset : 0, "front");
    // Offset 12 gives the back a shift of 12 and the front 0; -12 gives the front 12 and the back
    // 0. At most one side is shifted.
    ExpectSide(got.back, pages.back, c.offset > 0 ? c.offset : 0, "back");

    // A case that ran whole is repeated in bands of 37 lines, and a banded one is repeated whole,
    // so a split run is compared with an unsplit one either way.
    const Pair banded = Detect(pages.front, pages.back, c.swap, c.offset, c.band == kWhole ? 37 : kWhole);
    EXPECT_EQ(0, std::memcmp(&got, &banded, sizeof got)) << "the split into bands changes nothing";
}

// Both signs of the offset occur with and without swap, so a mistake in turning the offset round
// for swapped images cannot hide behind one order.
INSTANTIATE_TEST_SUITE_P(Pairs, DuplexSizePage,
                         ::testing::Values(Case{0, 0, false, PageFormat::Gray, 200, kWhole},
                                           Case{1, 12, false, PageFormat::Gray, 200, 100},
                                           Case{-1, -12, true, PageFormat::ColorPixel, 200, 100},
                                           Case{5, 12, true, PageFormat::ColorLine, 200, kWhole},
                                           Case{-5, 0, false, PageFormat::Gray, 300, 100},
                                           Case{1, -12, false, PageFormat::ColorLine, 300, 100, 148, 210},
                                           Case{-1, 12, true, PageFormat::Gray, 300, kWhole},
                                           Case{0, 12, true, PageFormat::ColorPixel, 300, 100},
                                           Case{5, -12, false, PageFormat::Gray, 600, 100},
                                           Case{-5, 12, true, PageFormat::Gray, 600, 100}));

// Pages and expected corners are those of an unreversed run; the reverse option is the one thing
// that differs, and it must not show in the result.
TEST(DuplexSizePageReverse, WholePageReadUpsideDownGivesTheSameSheet)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = 200;
    spec.paper.widthMm = 90;
    spec.paper.heightMm = 55;
    spec.paper.angleDeg = 1;
    spec.shadow = ShadowSide::Trailing;
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    const Pair got = Detect(pages.front, pages.back, false, 0, kWhole, true);
    ExpectSide(got.front, pages.front, 0, "front");
    ExpectSide(got.back, pages.back, 0, "back");
}

TEST(DuplexSizePageUnequal, ColumnsThinnedAndWidenedAgain)
{
    for (long xdpi : {600L, 300L}) {
        PageSpec spec;
        spec.xdpi = xdpi;
        // The two runs use 600 by 300 and 300 by 600 dpi, so one has twice as many columns as
        // lines per inch and the other half as many.
        spec.ydpi = 900 - xdpi;
        spec.paper.widthMm = 90;
        spec.paper.heightMm = 55;
        spec.paper.angleDeg = xdpi == 600 ? 1 : -1;
        spec.shadow = ShadowSide::Trailing;
        const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
        const Pair got = Detect(pages.front, pages.back, false, 0, 100);
        ExpectSide(got.front, pages.front, 0, "front");
        ExpectSide(got.back, pages.back, 0, "back");
    }
}

// Detect leaves the margins at 0, so the fallback rectangle is the image itself with the level
// slant (1, 0).
TEST(DuplexSizePageFallback, NoBottomShadowGivesTheWholeImage)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = 200;
    spec.paper.widthMm = 90;
    spec.paper.heightMm = 55;
    spec.paper.angleDeg = 1;
    spec.shadow = ShadowSide::None;
    const qortest::DuplexPages pages = qortest::DrawDuplex(spec, 0);
    const Pair got = Detect(pages.front, pages.back, false, 0, 100);
    for (const Info* info : {&got.front, &got.back}) {
        EXPECT_EQ(info->slant.x, 1);
        EXPECT_EQ(info->slant.y, 0);
        EXPECT_EQ(info->left, 0);
        EXPECT_EQ(info->top, 0);
        // right and bottom are one past the last column and line. The back is held to the front's
        // size too, as the two images of a pair share it.
        EXPECT_EQ(info->right, pages.front.width);
        EXPECT_EQ(info->bottom, pages.front.height);
    }
}

} // namespace duplex_size_page_test
