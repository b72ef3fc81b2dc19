// Resolution conversion without moire reduction: the spread tables, the
// area-average reduction, replication, the 2:3 filter with its linear tail
// and its fallback for short lines, bands, and the refusals.  Expected
// pixels are worked out by hand from the conversion rules next to each case;
// the bicubic pages come from bicubic_golden.py beside this file.
#include <gtest/gtest.h>

#include <random>

#include <cstring>
#include <string>
#include <vector>

#include "QorIp/core/CpuFeatures.h"
#include "llipm/geometry/Bicubic.h"
#include "llipm/geometry/ResolutionConvert.h"
#include "vs/support/VectorForms.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using qortest::Form;
using qortest::FormName;
using qortest::FormsOf;

// A namespace of the file's own: it builds in one unit with other tests.
namespace resolution_convert_test {

using Bytes = std::vector<unsigned char>;

// Gives the page's own record, not a copy, so what is read after a conversion is the new size and
// buffer. A band that may come back empty is checked with isNull first.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Copies the whole buffer, tImageSize bytes, so any padding at the line ends would show up in a
// comparison. The expected lists hold pixels only and therefore also check that converted lines
// are packed.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

// A pixel-order page of the given samples (row after row, minimal lines).
void Make(CImg& img, long width, long height, long spp, long xdpi, long ydpi, const Bytes& px)
{
    // An ASSERT in a helper returns from the helper only; the calling test is marked failed but
    // runs on.
    ASSERT_TRUE(img.createImg(width, height, 8, spp, IMG_ORDER_PIXEL, xdpi, ydpi));
    // Keeps the copy below within the buffer and proves that lines carry no padding: 5 x 5 gray
    // pixels must take 25 bytes.
    ASSERT_EQ(px.size(), Info(img).tImageSize);
    std::memcpy(Info(img).lpImage, px.data(), px.size());
}

// Builds the record that setInfo expects, taking the old side from the page and the new size from
// the ratio of the resolutions. Bands need their heights replaced afterwards, because the record
// describes the whole page.
tagRESOLUTIONCONVERTINFO Record(CImg& img, long xdpi, long ydpi)
{
    const tagIMAGEINFO& in = Info(img);
    tagRESOLUTIONCONVERTINFO r{};
    r.ulSize = kResolutionConvertInfoSize;
    // Multiplying before dividing matters: 3 * 200 / 300 gives 2, while 200 / 300 first would give
    // 0. The result is truncated, so one pixel at 300 -> 200 becomes 0, which setInfo refuses.
    r.lNewWidth = static_cast<int32_t>(in.lWidth * xdpi / in.lXResolution);
    r.lNewHeight = static_cast<int32_t>(in.lHeight * ydpi / in.lYResolution);
    r.lNewXResolution = static_cast<int32_t>(xdpi);
    r.lNewYResolution = static_cast<int32_t>(ydpi);
    r.lOldWidth = static_cast<int32_t>(in.lWidth);
    r.lOldHeight = static_cast<int32_t>(in.lHeight);
    r.lOldXResolution = static_cast<int32_t>(in.lXResolution);
    r.lOldYResolution = static_cast<int32_t>(in.lYResolution);
    return r;
}

// Returns the spread table as a vector with one 32-bit entry for each old pixel.
std::vector<uint32_t> Table(long newSize, long oldSize)
{
    CQorRaster raster;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(CResolutionConvertNormal::makeSpreadCountTable(raster, newSize, oldSize));
    std::vector<uint32_t> t(static_cast<std::size_t>(oldSize));
    // If the table was not built, the zeros stay and the comparison fails instead of the copy
    // reading through null.
    if (raster.GetPtr() != nullptr)
        std::memcpy(t.data(), raster.GetPtr(), t.size() * sizeof(uint32_t));
    return t;
}

class ResolutionConvertTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so an allocation failure armed by one test
    // does not reach the next.
    void TearDown() override { ImgFailAllocationForTest(0); }

    // setInfo and IP on a whole page.
    RTN Convert(CImg& img, long xdpi, long ydpi)
    {
        tagRESOLUTIONCONVERTINFO r = Record(img, xdpi, ydpi);
        const RTN set = filter.setInfo(img, &r);
        // A refusal by setInfo is returned as it is and IP is not run. Tests that must know which
        // of the two steps refused call them separately.
        if (set != RTN_OK)
            return set;
        return filter.IP(img);
    }

    // Carries state from call to call: the record given to setInfo and, between bands, the line
    // sums. The calls of one page must therefore go to the same filter, in order.
    CResolutionConvertNormal filter;
};

TEST_F(ResolutionConvertTest, SpreadTablesFollowTheRule)
{
    // In a reduction an entry tells how many outputs end at that input. With 0, 1, 0, 1 the inputs
    // 0 and 1 are summed and input 1 closes output 0; inputs 2 and 3 make output 1.
    EXPECT_EQ(Table(2, 4), (std::vector<uint32_t>{0, 1, 0, 1}));
    // In an enlargement an entry is a repeat count: the first input is written once and the second
    // twice, three outputs in all.
    EXPECT_EQ(Table(3, 2), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Table(2, 5), (std::vector<uint32_t>{0, 0, 1, 0, 1})); // last input closes
    EXPECT_EQ(Table(6, 4), (std::vector<uint32_t>{1, 2, 1, 2}));    // 200 -> 300
    EXPECT_EQ(Table(3, 3), (std::vector<uint32_t>{1, 1, 1}));
    CQorRaster raster;
    // A size of zero on either side is reported as a failure and gives no table.
    EXPECT_FALSE(CResolutionConvertNormal::makeSpreadCountTable(raster, 0, 4));
    EXPECT_FALSE(CResolutionConvertNormal::makeSpreadCountTable(raster, 4, 0));
}

TEST_F(ResolutionConvertTest, SpreadTablesSumToTheNewSize)
{
    for (long oldSize = 1; oldSize <= 40; ++oldSize)
        for (long newSize = 1; newSize <= 40; ++newSize) {
            long sum = 0, closing = 0;
            for (uint32_t e : Table(newSize, oldSize)) {
                sum += static_cast<long>(e);
                // Counts the non-zero entries. When both this count and the sum equal newSize,
                // each non-zero entry must be 1; the sum alone would let through a 2 that hides a
                // missing output. Enlargements have entries above 1, so they are held to the sum
                // only.
                closing += e != 0 ? 1 : 0;
            }
            EXPECT_EQ(sum, newSize) << oldSize << " -> " << newSize;
            // A reduction must close every output exactly once.
            if (newSize < oldSize) {
                EXPECT_EQ(closing, newSize) << oldSize << " -> " << newSize;
            }
        }
}

TEST_F(ResolutionConvertTest, TwoThirdsIsRecognised)
{
    struct Case {
        long newSize, oldSize;
        bool twoThirds;
    };
    // The match is not exact: 67 of 100 counts as 2:3 although 3 * 67 is 201 and 2 * 100 is 200.
    // An old size of zero or below gives false and must not be divided by.
    const Case cases[] = {{200, 300, true},  {67, 100, true}, {150, 300, false},
                          {300, 300, false}, {2, 0, false},   {2, -3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CResolutionConvertNormal::IsStretch2_3(c.newSize, c.oldSize), c.twoThirds)
            << c.newSize << "/" << c.oldSize;
}

TEST_F(ResolutionConvertTest, HalvingAveragesAreas)
{
    // 300 -> 150: each output is the truncated mean of a 2 x 2 block.
    CImg img;
    // The first block sums to 62, and 62 / 4 = 15.5 must give 15, so a mean that rounds would fail
    // here. The second sums to 709 and gives 177.
    Make(img, 4, 2, 1, 300, 300, {10, 11, 200, 0, 20, 21, 255, 254});
    ASSERT_EQ(Convert(img, 150, 150), RTN_OK);
    EXPECT_EQ(Info(img).lWidth, 2);
    EXPECT_EQ(Info(img).lHeight, 1);
    EXPECT_EQ(Info(img).lXResolution, 150);
    EXPECT_EQ(Info(img).lYResolution, 150);
    EXPECT_EQ(Data(img), (Bytes{(10 + 11 + 20 + 21) / 4, (200 + 0 + 255 + 254) / 4}));
}

TEST_F(ResolutionConvertTest, ColourAveragesEachSample)
{
    CImg img;
    // Samples are interleaved, so the first sample of the four pixels is 1, 5, 9 and 100, with sum
    // 115 and mean 28. The others give 54 and 69.
    Make(img, 2, 2, 3, 300, 300, {1, 2, 3, 5, 6, 7, 9, 10, 11, 100, 200, 255});
    ASSERT_EQ(Convert(img, 150, 150), RTN_OK);
    EXPECT_EQ(Data(img), (Bytes{115 / 4, 218 / 4, 276 / 4}));
}

TEST_F(ResolutionConvertTest, LastInputClosesTheLastOutput)
{
    // 5 -> 2 (300 -> 120): inputs 0-2 make output 0, inputs 3-4 output 1.
    Bytes px(25);
    // The largest value is 24 * 10 = 240, so nothing wraps in a byte.
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<unsigned char>(i * 10);
    CImg img;
    Make(img, 5, 5, 1, 300, 300, px);
    ASSERT_EQ(Convert(img, 120, 120), RTN_OK);
    // Truncated mean over a block with both bounds included. The blocks hold 9, 6, 6 and 4 pixels
    // and give 60, 85, 185 and 210, so dividing by one fixed area for all outputs would fail.
    auto mean = [&](long x0, long x1, long y0, long y1) {
        long sum = 0, n = 0;
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x, ++n)
                sum += px[static_cast<std::size_t>(y * 5 + x)];
        return static_cast<unsigned char>(sum / n);
    };
    EXPECT_EQ(Data(img), (Bytes{mean(0, 2, 0, 2), mean(3, 4, 0, 2), mean(0, 2, 3, 4), mean(3, 4, 3, 4)}));
}

TEST_F(ResolutionConvertTest, EnlargementRepeatsPixelsAndLines)
{
    // 200 -> 300 on two lines of two pixels: entries 1, 2 both ways.  Run as
    // bands (the normal path) so that the height rule does not apply; a
    // whole page at 200 -> 300 takes the bicubic path (the "twoThree" page
    // of BicubicExpansionsMatchGoldenPages).
    CImg img;
    Make(img, 2, 2, 1, 200, 200, {1, 2, 3, 4});
    tagRESOLUTIONCONVERTINFO r = Record(img, 300, 300);
    ASSERT_EQ(filter.setInfoFirst(img, &r), RTN_OK);
    ASSERT_EQ(filter.IPFirst(img), RTN_OK);
    EXPECT_EQ(Info(img).lHeight, 3);
    // The first line is written once and the second twice, and within a line the second pixel is
    // doubled in the same way.
    EXPECT_EQ(Data(img), (Bytes{1, 2, 2, 3, 4, 4, 3, 4, 4}));
}

TEST_F(ResolutionConvertTest, TwoThirdsAcrossUsesTheTripleFilterAndLinearTail)
{
    struct Case {
        long width;
        Bytes src;
        Bytes expected;
    };
    // A triple a, b, c gives (2a + b) / 3 and (2c + b) / 3, truncated: 30, 60, 91 gives 40 and 80,
    // and 0, 255, 7 gives 85 and 89. The last three inputs do not go through the filter, which is
    // why 101 has no effect on the result.
    const Case cases[] = {
        // 9 -> 6: two triples, then 3 inputs give 2 outputs (first and last).
        {9,
         {30, 60, 91, 0, 255, 7, 100, 101, 102},
         {(60 + 60) / 3, (182 + 60) / 3, (0 + 255) / 3, (14 + 255) / 3, 100, 102}},
        // 3 -> 2 is too short for the filter: the spread table (1, 0, 1).
        {3, {10, 21, 40}, {10, (21 + 40) / 2}},
    };
    for (const Case& c : cases) {
        CImg img;
        Make(img, c.width, 1, 1, 300, 300, c.src);
        // The vertical resolution stays at 300, so the result shows the step across the line
        // alone.
        ASSERT_EQ(Convert(img, 200, 300), RTN_OK) << c.width;
        EXPECT_EQ(Data(img), c.expected) << c.width;
    }
}

TEST_F(ResolutionConvertTest, TwoThirdsTailInterpolates)
{
    // 100 -> 67 (ratio 171/256): 32 triples, then 4 inputs give 3 outputs at
    // positions 0, 1.5 and 3 (rounded to nearest).
    Bytes src(100, 0);
    src[96] = 10;
    src[97] = 20;
    src[98] = 51;
    src[99] = 90;
    tagRESOLUTIONCONVERTINFO r{};
    r.ulSize = kResolutionConvertInfoSize;
    r.lNewWidth = 67;
    r.lOldWidth = 100;
    r.lNewHeight = r.lOldHeight = 1;
    // 201 dpi goes with the new width, since 100 * 201 / 300 = 67; at 200 dpi the truncated width
    // would be 66.
    r.lNewXResolution = 201;
    r.lOldXResolution = 300;
    r.lNewYResolution = r.lOldYResolution = 300;
    CImg img;
    Make(img, 100, 1, 1, 300, 300, src);
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    ASSERT_EQ(filter.IP(img), RTN_OK);
    const Bytes out = Data(img);
    ASSERT_EQ(out.size(), 67u);
    // The 32 triples use inputs 0 to 95 and write outputs 0 to 63, so the tail starts at output 64
    // with input 96.
    EXPECT_EQ(out[64], 10);
    // Position 1.5 lies halfway between 20 and 51, so both weights are 128 of 256. The added 128
    // rounds: 9216 / 256 = 36, where truncating 35.5 would give 35.
    EXPECT_EQ(out[65], (20 * 128 + 128 * 51 + 128) / 256);
    EXPECT_EQ(out[66], 90);
}

TEST_F(ResolutionConvertTest, ShortLinesAtTwoThirdsAreAllWritten)
{
    // Widths 2 to 5 at 300 -> 200; the 2:3 filter refuses them all.
    for (long width = 2; width <= 5; ++width) {
        // A flat line keeps its value under any averaging, so an output pixel that was never
        // written stands out. The widths 2, 3, 4 and 5 become 1, 2, 2 and 3.
        Bytes src(static_cast<std::size_t>(width), 77);
        CImg img;
        Make(img, width, 1, 1, 300, 300, src);
        ASSERT_EQ(Convert(img, 200, 300), RTN_OK) << width;
        EXPECT_EQ(Data(img), Bytes(static_cast<std::size_t>(width * 200 / 300), 77)) << width;
    }
    CImg one;
    Make(one, 1, 1, 1, 300, 300, {5});
    EXPECT_EQ(Convert(one, 200, 300), RTN_PAR); // no output pixel
}

TEST_F(ResolutionConvertTest, SameResolutionLeavesThePage)
{
    CImg img;
    Make(img, 2, 2, 1, 300, 300, {1, 2, 3, 4});
    const unsigned char* before = Info(img).lpImage;
    ASSERT_EQ(Convert(img, 300, 300), RTN_OK);
    // Comparing the pointer as well as the pixels shows that the page keeps its buffer and is not
    // replaced by an equal copy.
    EXPECT_EQ(Info(img).lpImage, before);
    EXPECT_EQ(Data(img), (Bytes{1, 2, 3, 4}));
}

TEST_F(ResolutionConvertTest, BandsOfAReductionContinueThePage)
{
    // 300 -> 150 in one-line bands: the first band is still being summed and
    // leaves empty, the second carries the line.
    CImg page;
    Make(page, 2, 2, 1, 300, 300, {10, 20, 30, 41});
    // The record is taken from the two-line page, not from a band: a one-line band would give a
    // new height of 1 * 150 / 300 = 0.
    tagRESOLUTIONCONVERTINFO r = Record(page, 150, 150);
    CImg first, last;
    Make(first, 2, 1, 1, 300, 300, {10, 20});
    Make(last, 2, 1, 1, 300, 300, {30, 41});
    ASSERT_EQ(filter.setInfoFirst(first, &r), RTN_OK);
    ASSERT_EQ(filter.IPFirst(first), RTN_OK);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(filter.setInfoLast(last, &r), RTN_OK);
    ASSERT_EQ(filter.IPLast(last), RTN_OK);
    // The sum 101 gives 25 only if the filter kept the first band's 10 and 20 until this call.
    EXPECT_EQ(Data(last), (Bytes{(10 + 20 + 30 + 41) / 4}));
}

// Halving a whole page (two lines at a time, in every form) against halving
// it in one-line bands, where every output line is summed line by line: the
// same bytes for widths around the fast forms' steps, odd widths (no input
// pairs) and odd heights (a first output of three lines).
TEST_F(ResolutionConvertTest, HalvingTwoLinesAtATimeMatchesSummingLineByLine)
{
    struct Case {
        long width, height, spp;
    };
    const Case cases[] = {{2, 2, 1},  {30, 6, 1}, {32, 2, 1}, {34, 5, 1},  {70, 4, 1},  {7, 4, 1},
                          {62, 2, 1}, {64, 3, 1}, {66, 2, 1}, {130, 4, 1}, {193, 3, 1}, {2, 2, 3},
                          {10, 4, 3}, {12, 5, 3}, {14, 2, 3}, {38, 6, 3},  {64, 3, 3},  {9, 4, 3},
                          {18, 2, 3}, {20, 3, 3}, {22, 2, 3}, {40, 4, 3},  {41, 3, 3},  {102, 2, 3}};
    for (const Case& c : cases) {
        Bytes px(static_cast<std::size_t>(c.width * c.height * c.spp));
        uint32_t seed = 12345;
        for (unsigned char& v : px) {
            // A fixed seed and unsigned arithmetic that wraps at 32 bits make the samples the same
            // on every run. When the top four bits are zero, about one time in sixteen, the sample
            // is forced to 255 so that large sums occur; otherwise it comes from bits 20 to 27.
            seed = seed * 1103515245u + 12345u;
            v = (seed >> 28) == 0 ? 255 : static_cast<unsigned char>(seed >> 20);
        }
        const std::string what =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " spp " + std::to_string(c.spp);

        Bytes banded;
        // A new filter for each case, so no line sum is carried over from the page before.
        CResolutionConvertNormal lines;
        for (long y = 0; y < c.height; ++y) {
            CImg band;
            Make(band, c.width, 1, c.spp, 300, 300,
                 Bytes(px.begin() + y * c.width * c.spp, px.begin() + (y + 1) * c.width * c.spp));
            tagRESOLUTIONCONVERTINFO r = Record(band, 150, 150);
            // Record saw a one-line band and computed a new height of 0. The heights of the whole
            // page replace it, for example 5 -> 2, where the first output takes three lines.
            r.lOldHeight = static_cast<int32_t>(c.height);
            r.lNewHeight = static_cast<int32_t>(c.height / 2);
            if (y == 0) {
                ASSERT_EQ(lines.setInfoFirst(band, &r), RTN_OK) << what;
            }
            // The record is set once, before the first line, and the last line also goes through
            // IPMiddle. Its output must still arrive, or banded would be short.
            ASSERT_EQ(y == 0 ? lines.IPFirst(band) : lines.IPMiddle(band), RTN_OK) << what;
            // A line that is only added to the sum leaves its band empty, so there are no pixels
            // to collect.
            if (!band.isNull()) {
                const Bytes part = Data(band);
                banded.insert(banded.end(), part.begin(), part.end());
            }
        }
        for (Form form : {Form::kPlain, Form::kSse2, Form::kAvx2, Form::kFastest}) {
            CImg page;
            // The conversion replaces the page in place, so each form needs a fresh one.
            Make(page, c.width, c.height, c.spp, 300, 300, px);
            RTN rtn;
            {
                // The inner block ends the life of this object before the checks, so the chosen
                // form covers the conversion only.
                FormsOf forms(form);
                rtn = Convert(page, 150, 150);
            }
            ASSERT_EQ(rtn, RTN_OK) << what;
            EXPECT_EQ(Data(page), banded) << what << " " << FormName(form);
        }
    }
}

TEST_F(ResolutionConvertTest, RefusesBadRecordsAndPages)
{
    CImg img;
    Make(img, 4, 2, 1, 300, 300, Bytes(8, 1));
    tagRESOLUTIONCONVERTINFO r = Record(img, 150, 150);
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    // Each bad record starts again from the good one, so that a single wrong field accounts for
    // the refusal.
    tagRESOLUTIONCONVERTINFO bad = r;
    bad.ulSize = 40;
    EXPECT_EQ(filter.setInfo(img, &bad), RTN_PAR);
    bad = r;
    bad.lNewWidth = 0;
    EXPECT_EQ(filter.setInfo(img, &bad), RTN_PAR);
    bad = r;
    bad.lOldHeight = 0;
    EXPECT_EQ(filter.setInfo(img, &bad), RTN_PAR);

    // A page that does not match the record is not read.
    CImg wide;
    Make(wide, 6, 2, 1, 300, 300, Bytes(12, 1));
    // A valid record has to be in place here, so that the refusal below comes from the page's
    // width, 6 against the recorded 4, and not from a missing setup.
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    EXPECT_EQ(filter.IP(wide), RTN_PAR);
    EXPECT_EQ(Info(wide).lWidth, 6);

    // Colour in line order.
    CImg planes;
    ASSERT_TRUE(planes.createImg(4, 2, 8, 3, IMG_ORDER_LINE, 300, 300));
    // setInfo accepts the record although the page is in line order; the order of the samples is
    // refused only by IP.
    ASSERT_EQ(filter.setInfo(planes, &r), RTN_OK);
    EXPECT_EQ(filter.IP(planes), RTN_PAR);
}

TEST_F(ResolutionConvertTest, BinaryPagePassesSetupButIsRefused)
{
    CImg img;
    ASSERT_TRUE(img.createImg(16, 2, 1, 1, IMG_ORDER_PIXEL, 300, 300));
    tagRESOLUTIONCONVERTINFO r = Record(img, 150, 150);
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    EXPECT_EQ(filter.IP(img), RTN_PAR);
    // Size and resolution must both be as before: a refused page may not be left half updated.
    EXPECT_EQ(Info(img).lWidth, 16);
    EXPECT_EQ(Info(img).lXResolution, 300);
}

TEST_F(ResolutionConvertTest, NoMemoryLeavesThePage)
{
    CImg img;
    Make(img, 4, 2, 1, 300, 300, {10, 11, 200, 0, 20, 21, 255, 254});
    tagRESOLUTIONCONVERTINFO r = Record(img, 150, 150);
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    // Armed only after the page and the record are set up, so that the failure falls inside IP.
    ImgFailAllocationForTest(1);
    EXPECT_EQ(filter.IP(img), RTN_NOMEM);
    EXPECT_EQ(Info(img).lWidth, 4);
    EXPECT_EQ(Data(img), (Bytes{10, 11, 200, 0, 20, 21, 255, 254}));
}

// Four lines of six gray samples, with 0 and 255 side by side in places so that the cubic sums
// leave the byte range.
const Bytes kSource = {10,  200, 30, 90, 255, 0,   0,  40, 250, 128, 7,  99,
                       255, 255, 0,  0,  60,  180, 33, 77, 150, 210, 20, 5};

// The top-left width x height corner of kSource (six pixels a line).
Bytes Corner(long width, long height)
{
    // Width may be at most 6 and height at most 4; the index is not checked.
    Bytes px;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            px.push_back(kSource[static_cast<std::size_t>(y * 6 + x)]);
    return px;
}

TEST_F(ResolutionConvertTest, BicubicWeights)
{
    struct Case {
        long t;
        long in;
        long out;
    };
    // Distances are in 64ths of a pixel and weights in units of 1 / 262144: 163840 is 0.625 at
    // half a pixel and -32768 is -0.125 at one and a half. The inner part covers 0 to 64 and the
    // outer part 64 to 128, so at 64 both are checked and both must be 0.
    const Case cases[] = {{0, 262144, 0}, {32, 163840, 0}, {64, 0, 0}, {96, 0, -32768}, {128, 0, 0}};
    for (const Case& c : cases) {
        if (c.t <= 64) {
            EXPECT_EQ(CBicubic::GetInValue(c.t), c.in) << c.t;
        }
        if (c.t >= 64) {
            EXPECT_EQ(CBicubic::GetOutValue(c.t), c.out) << c.t;
        }
    }
    // The four weights of any fraction sum to one (2^18).
    for (long a = 0; a <= 64; ++a)
        EXPECT_EQ(CBicubic::GetOutValue(a + 64) + CBicubic::GetInValue(a) + CBicubic::GetInValue(64 - a) +
                      CBicubic::GetOutValue(128 - a),
                  262144)
            << a;
}

// The line form of the cubic step between lines against its sample form,
// byte for byte: every fraction, widths around the vector blocks, random
// samples and the extremes that drive the sums furthest both ways.
TEST_F(ResolutionConvertTest, CubicLineMatchesTheSampleForm)
{
    std::mt19937 rng(59);
    std::uniform_int_distribution<int> any(0, 255);
    for (std::size_t width : {1u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 64u, 100u}) {
        std::vector<Bytes> random(4, Bytes(width));
        for (Bytes& line : random)
            for (unsigned char& v : line)
                v = static_cast<unsigned char>(any(rng));
        // 0 255 255 0 and 255 0 0 255 columns, alternating.
        std::vector<Bytes> extreme(4, Bytes(width));
        for (std::size_t x = 0; x < width; ++x) {
            // At half a pixel the weights are -0.125, 0.625, 0.625, -0.125, so a 0 255 255 0
            // column gives 318.75 and its opposite gives -63.75, beyond the byte range on both
            // sides.
            const unsigned char outer = x % 2 == 0 ? 0 : 255;
            extreme[0][x] = extreme[3][x] = outer;
            extreme[1][x] = extreme[2][x] = static_cast<unsigned char>(255 - outer);
        }
        for (const std::vector<Bytes>* lines : {&random, &extreme})
            for (long f = 0; f < 64; ++f) {
                const std::vector<Bytes>& l = *lines;
                // Filled beforehand so that a sample the line form skips, such as one in the tail
                // after the last block, does not pass for a result.
                Bytes got(width, 0xA5);
                CBicubic::CubicLine(got.data(), l[0].data(), l[1].data(), l[2].data(), l[3].data(), width, f);
                for (std::size_t x = 0; x < width; ++x)
                    ASSERT_EQ(got[x], CBicubic::Cubic(l[0][x], l[1][x], l[2][x], l[3][x], f))
                        << "width " << width << " f " << f << " sample " << x;
            }
    }
}

TEST_F(ResolutionConvertTest, BicubicExpansionsMatchGoldenPages)
{
    struct Case {
        const char* name;
        long width, height, dpi, xdpi, ydpi;
        Bytes expected;
    };
    // In the first line of "twice" every second output is a source sample. Between 200 and 30 the
    // value is 0.625 * 230 - 0.125 * (10 + 90) = 131.25, stored as 131. The first and last gaps
    // are plain means, 105 and 127, and the last sample is repeated.
    const Case cases[] = {
        {"twice", 6, 4, 200, 400, 400,
         Bytes{10,  105, 200, 131, 30, 18,  90,  211, 255, 127, 0,   0,   5,  62, 120, 148, 140, 124, 109, 125,
               131, 90,  49,  72,  0,  20,  40,  165, 250, 230, 128, 40,  7,  53, 99,  145, 154, 151, 149, 152,
               133, 115, 42,  0,   7,  90,  173, 240, 255, 255, 255, 127, 0,  0,  0,   15,  60,  120, 180, 240,
               144, 155, 166, 119, 75, 106, 105, 69,  40,  66,  92,  120, 33, 55, 77,  111, 150, 212, 210, 124,
               20,  12,  5,   0,   0,  0,   0,   103, 225, 255, 255, 178, 0,  0,  0,   0}},
        {"four", 3, 2, 100, 400, 400,
         Bytes{10,  57,  105, 152, 200, 157, 115, 72,  30,  0,   0,   0,   7,   45,  83,  121, 160, 140, 122, 103,
               85,  63,  63,  63,  5,   33,  62,  91,  120, 124, 130, 134, 140, 127, 127, 127, 2,   21,  41,  60,
               80,  108, 137, 165, 195, 191, 191, 191, 0,   10,  20,  30,  40,  92,  145, 197, 250, 255, 255, 255,
               0,   0,   0,   0,   0,   75,  152, 228, 255, 255, 255, 255, 0,   0,   0,   0,   0,   59,  160, 255,
               255, 255, 255, 255, 0,   0,   0,   0,   0,   43,  167, 255, 255, 255, 255, 255}},
        {"twoThree", 6, 4, 200, 300, 300,
         Bytes{10,  136, 143, 30,  32,  172, 255, 87, 0,   3,   63,  120, 174, 143, 99,  92, 73,  84,
               98,  98,  128, 189, 144, 18,  0,   96, 193, 255, 255, 170, 0,   0,   11,  60, 138, 219,
               109, 128, 124, 98,  146, 106, 33,  54, 75,  0,   0,   78,  199, 255, 203, 6,  0,   0}},
        {"general", 5, 4, 400, 700, 700,
         Bytes{10,  128, 181, 48, 18,  110, 213, 255, 4,  70, 137, 153, 137, 111, 114, 111, 38, 49, 108,
               223, 216, 94,  19, 0,   211, 208, 173, 87, 50, 12,  28,  53,  192, 200, 164, 60, 59, 57,
               51,  58,  67,  90, 112, 118, 178, 158, 63, 12, 0,   0,   58,  178, 255, 255, 76, 0}},
    };
    for (const Case& c : cases) {
        CImg img;
        Make(img, c.width, c.height, 1, c.dpi, c.dpi, Corner(c.width, c.height));
        ASSERT_EQ(Convert(img, c.xdpi, c.ydpi), RTN_OK) << c.name;
        // Truncated as in Record: "general" takes 5 * 700 / 400 = 8.75 to 8 columns.
        const long newWidth = c.width * c.xdpi / c.dpi;
        EXPECT_EQ(Info(img).lWidth, newWidth) << c.name;
        EXPECT_EQ(Info(img).lHeight, c.height * c.ydpi / c.dpi) << c.name;
        EXPECT_EQ(Data(img), c.expected) << c.name;

        // Colour: each sample on its own (red and blue the page, green 0).
        const Bytes gray = Corner(c.width, c.height);
        Bytes rgb;
        // The zero in the middle shows up any mixing of neighbouring samples, since red or blue
        // would leak into green.
        for (unsigned char v : gray)
            rgb.insert(rgb.end(), {v, 0, v});
        CImg colour;
        Make(colour, c.width, c.height, 3, c.dpi, c.dpi, rgb);
        ASSERT_EQ(Convert(colour, c.xdpi, c.ydpi), RTN_OK) << c.name;
        Bytes expected;
        for (unsigned char v : c.expected)
            expected.insert(expected.end(), {v, 0, v});
        EXPECT_EQ(Data(colour), expected) << c.name;
    }
}

TEST_F(ResolutionConvertTest, BicubicRefusals)
{
    // A page that does not match the record, and a general expansion that
    // would narrow the line.
    CImg img;
    Make(img, 6, 4, 1, 200, 200, Corner(6, 4));
    // The record covers four lines, so the three-line page below fails on its height while its
    // width agrees.
    tagRESOLUTIONCONVERTINFO r = Record(img, 400, 400);
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    CImg shorter;
    Make(shorter, 6, 3, 1, 200, 200, Corner(6, 3));
    EXPECT_EQ(filter.IP(shorter), RTN_PAR);
    EXPECT_EQ(Info(shorter).lHeight, 3);

    // The width falls from 6 to 3 while the height grows from 4 to 8. setInfo accepts this, and
    // the refusal comes from IP.
    r = Record(img, 100, 400);
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    EXPECT_EQ(filter.IP(img), RTN_PAR);
    EXPECT_EQ(Info(img).lWidth, 6);

    // The refused call left the page as it was, so it can be used again, but the filter still
    // holds the narrowing record and has to be set anew.
    r = Record(img, 400, 400);
    ASSERT_EQ(filter.setInfo(img, &r), RTN_OK);
    ImgFailAllocationForTest(1);
    EXPECT_EQ(filter.IP(img), RTN_NOMEM);
    EXPECT_EQ(Data(img), Corner(6, 4));
}

} // namespace resolution_convert_test
