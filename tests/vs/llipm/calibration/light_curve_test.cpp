// Light curves: a block built field by field (little-endian, as the
// scanner keeps it) with 8, 16 and 32-bit values and planar and interleaved
// curves; the correction of a white line against a black one, which curve
// and which of its values each pixel gets; the time stamp; and blocks that
// are short or lie at a field, which are refused with nothing held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "llipm/calibration/AdjustLight.h"
#include "llipm/calibration/LightCurve.h"
#include "vs/support/LightCurveBlock.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace light_curve_test {

using lightkit::Block;
using lightkit::Curve;
using lightkit::kBlock;
using lightkit::Made;
using lightkit::MakeBlock;
using lightkit::Put;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// A one-line 16-bit image whose samples are all v.
void Line(CImg& img, long width, long spp, unsigned long order, unsigned short v, long xdpi = 300)
{
    ASSERT_TRUE(img.createImg(width, 1, 16, spp, order, xdpi, 300));
    ASSERT_FALSE(img.isNull());
    for (unsigned long i = 0; i < Info(img).tImageSize; i += 2)
        std::memcpy(Info(img).lpImage + i, &v, 2);
}

// Sample j of colour k of a one-line 16-bit image.
unsigned short At(CImg& img, long j, long k)
{
    const tagIMAGEINFO& i = Info(img);
    const unsigned char* p =
        i.ulRGBOrder == IMG_ORDER_LINE ? i.lpImage + k * i.lSync + 2 * j : i.lpImage + 2 * (j * i.lSpp + k);
    unsigned short v;
    std::memcpy(&v, p, 2);
    return v;
}

// White 200 against black 100 with a divisor of 100: a pixel corrected
// with factor f becomes 100 + f, so each sample shows the value it got.
RTN Correct(const Made& m, CImg& white, CImg& black, long side, int dropout, int emphasis)
{
    CLightCurveAdjustData data;
    Block copy = m.block;
    RTN rc = data.LoadData(copy.data(), copy.size());
    if (rc != RTN_OK)
        return rc;
    return data.AdjustData(Info(black), Info(white), side, dropout, emphasis);
}

TEST(LightCurve, CorrectsOnePixel)
{
    struct Case {
        unsigned short value, reference;
        unsigned factor, divisor;
        unsigned short out;
    };
    const Case cases[] = {
        {100, 120, 7, 3, 120},                                  // at or below the black level
        {120, 120, 7, 3, 120},           {200, 100, 3, 2, 250}, // 100 + (300 + 1) / 2
        {200, 100, 3, 0, 200},                                  // no divisor
        {201, 100, 1, 2, 151},                                  // rounded: 100 + (101 + 1) / 2
        {65535, 0, 65538, 65538, 65535},                        // the product passes 32 bits
        {60000, 50000, 3, 1, 65535},                            // at most 65535
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLightCurveAdjustData::LightCurveAdjPixel(c.value, c.reference, c.factor, c.divisor), c.out)
            << c.value << " " << c.reference << " " << c.factor << " " << c.divisor;
}

TEST(LightCurve, LoadsCurvesOfEveryWidth)
{
    Curve c8, c16, c32;
    c8.bits = 8;
    c16.channels = 1;
    c16.layout = 0;
    c16.head = 32; // no bytes 32 and 33
    c32.bits = 32;
    c32.points = 2;
    c32.values = {0x12345678, 70000, 1, 0xFFFFFFFF, 5, 6};
    Made m = MakeBlock({c8, c16, c32});
    CLightCurveAdjustData data;
    ASSERT_EQ(data.LoadData(m.block.data(), m.block.size()), RTN_OK);
    ASSERT_EQ(data.GetCurveCount(), 3u);

    const CLightCurve* a = data.GetCurve(0);
    EXPECT_EQ(a->m_nChannels, 3);
    EXPECT_EQ(a->m_nPoints, 4u);
    EXPECT_EQ(a->m_nDivisor, 100u);
    EXPECT_EQ(a->m_nResolution, 300);
    EXPECT_EQ(a->m_nLayout, 1);
    EXPECT_EQ(a->m_nFlags, 1u);
    EXPECT_EQ(*a->GetPtr(0), 10u);
    EXPECT_EQ(*a->GetPtr(5), 21u); // channel 1, value 1
    EXPECT_EQ(*a->GetPtr(11), 33u);
    EXPECT_EQ(a->GetPtr(12), nullptr);
    EXPECT_EQ(a->GetPtr(-1), nullptr);

    const CLightCurve* b = data.GetCurve(1);
    EXPECT_EQ(b->m_nChannels, 1);
    EXPECT_EQ(b->m_bNoPlain, 0);
    EXPECT_EQ(*b->GetPtr(3), 13u);
    EXPECT_EQ(b->GetPtr(4), nullptr);

    const CLightCurve* c = data.GetCurve(2);
    const uint32_t want[] = {0x12345678, 70000, 1, 0xFFFFFFFF, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*c->GetPtr(i), want[i]) << i;
    EXPECT_EQ(data.GetCurve(3), nullptr);
}

// Which value each sample gets: planar curves at k x n + j, interleaved
// three-channel curves at 3 x j + k, one-channel curves at j in either
// layout; a drop-out colour picks its channel of a three-channel curve for
// a gray line.
TEST(LightCurve, EachPixelGetsItsValue)
{
    struct Case {
        const char* what;
        Curve curve;
        long spp;
        unsigned long order;
        int dropout;
        std::vector<std::vector<unsigned short>> out; // [k][j]
    };
    Curve planar;
    Curve inter;
    inter.layout = 0;
    Curve gray;
    gray.channels = 1;
    gray.layout = 7;
    Curve gray1 = gray;
    gray1.layout = 1;
    const Case cases[] = {
        {"planar, pixel order",
         planar,
         3,
         IMG_ORDER_PIXEL,
         0,
         {{110, 111, 112, 113}, {120, 121, 122, 123}, {130, 131, 132, 133}}},
        {"planar, line order",
         planar,
         3,
         IMG_ORDER_LINE,
         0,
         {{110, 111, 112, 113}, {120, 121, 122, 123}, {130, 131, 132, 133}}},
        // Interleaved: the raster read at 3j + k, which is channel
        // (3j + k) / n, value (3j + k) % n of the loaded curve.
        {"interleaved",
         inter,
         3,
         IMG_ORDER_PIXEL,
         0,
         {{110, 113, 122, 131}, {111, 120, 123, 132}, {112, 121, 130, 133}}},
        {"gray, any layout", gray, 1, IMG_ORDER_PIXEL, 0, {{110, 111, 112, 113}}},
        {"gray, planar", gray1, 1, IMG_ORDER_PIXEL, 0, {{110, 111, 112, 113}}},
        {"drop-out green", planar, 1, IMG_ORDER_PIXEL, 2, {{120, 121, 122, 123}}},
        {"drop-out blue, interleaved", inter, 1, IMG_ORDER_PIXEL, 3, {{112, 121, 130, 133}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg white, black;
        Line(white, 4, c.spp, c.order, 200);
        Line(black, 4, c.spp, c.order, 100);
        ASSERT_EQ(Correct(MakeBlock({c.curve}), white, black, 0, c.dropout, 0), RTN_OK);
        for (long k = 0; k < c.spp; ++k)
            for (long j = 0; j < 4; ++j)
                EXPECT_EQ(At(white, j, k), c.out[k][j]) << "k " << k << " j " << j;
        EXPECT_EQ(At(black, 0, 0), 100);
    }
}

// A curve with fewer points than the line corrects only its points; a
// line shorter than the curve is corrected to its end and no further.
TEST(LightCurve, StopsAtTheShorterOfCurveAndLines)
{
    Curve c;
    c.channels = 1;
    CImg white, black;
    Line(white, 6, 1, IMG_ORDER_PIXEL, 200);
    Line(black, 6, 1, IMG_ORDER_PIXEL, 100);
    ASSERT_EQ(Correct(MakeBlock({c}), white, black, 0, 0, 0), RTN_OK);
    const unsigned short want[] = {110, 111, 112, 113, 200, 200};
    for (long j = 0; j < 6; ++j)
        EXPECT_EQ(At(white, j, 0), want[j]) << j;

    Line(white, 2, 1, IMG_ORDER_PIXEL, 200);
    Line(black, 3, 1, IMG_ORDER_PIXEL, 100);
    ASSERT_EQ(Correct(MakeBlock({c}), white, black, 0, 0, 0), RTN_OK);
    EXPECT_EQ(At(white, 0, 0), 110);
    EXPECT_EQ(At(white, 1, 0), 111);
}

// The first curve that fits is used: same side and resolution, usable,
// and for plain corrections neither byte 32 nor 33 set, with emphasis
// byte 33 set.
TEST(LightCurve, ChoosesTheFirstFittingCurve)
{
    auto with = [](uint16_t side, uint16_t dpi, uint32_t flags, unsigned char noPlain, unsigned char emphasis,
                   uint32_t base) {
        Curve c;
        c.side = side;
        c.resolution = dpi;
        c.flags = flags;
        c.noPlain = noPlain;
        c.emphasis = emphasis;
        c.values.assign(12, base);
        return c;
    };
    const std::vector<Curve> curves = {
        with(1, 300, 1, 0, 0, 1), // back
        with(0, 600, 1, 0, 0, 2), // other resolution
        with(0, 300, 2, 0, 0, 3), // not usable
        with(0, 300, 1, 1, 0, 4), // kept out of plain corrections
        with(0, 300, 1, 0, 1, 5), // emphasis
        with(0, 300, 1, 0, 0, 6), // plain
        with(0, 300, 3, 0, 1, 7), // emphasis too, later
    };
    struct Case {
        long side;
        int emphasis;
        unsigned short out;
    };
    for (const Case& c : {Case{0, 0, 106}, Case{0, 2, 105}, Case{1, 0, 101}}) {
        CImg white, black;
        Line(white, 4, 3, IMG_ORDER_PIXEL, 200);
        Line(black, 4, 3, IMG_ORDER_PIXEL, 100);
        ASSERT_EQ(Correct(MakeBlock(curves), white, black, c.side, 0, c.emphasis), RTN_OK);
        EXPECT_EQ(At(white, 3, 2), c.out) << "side " << c.side << " emphasis " << c.emphasis;
    }
    CImg white, black;
    Line(white, 4, 3, IMG_ORDER_PIXEL, 200);
    Line(black, 4, 3, IMG_ORDER_PIXEL, 100);
    EXPECT_EQ(Correct(MakeBlock(curves), white, black, 1, 0, 1), RTN_PAR) << "no emphasis curve for the back";
    Line(white, 4, 3, IMG_ORDER_PIXEL, 200, 400);
    EXPECT_EQ(Correct(MakeBlock(curves), white, black, 0, 0, 0), RTN_PAR) << "no curve at 400 dpi";
}

// Images and arguments the correction does not take leave the white line
// as it came.
TEST(LightCurve, RefusesImagesAndArgumentsOutOfItsRange)
{
    struct Case {
        const char* what;
        long wspp, bspp;
        unsigned long worder, border;
        long wbps, height;
        int dropout, emphasis;
        long side;
    };
    const Case cases[] = {
        {"8-bit", 3, 3, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 8, 1, 0, 0, 0},
        {"two lines", 3, 3, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 16, 2, 0, 0, 0},
        {"samples differ", 3, 1, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 16, 1, 0, 0, 0},
        {"orders differ", 3, 3, IMG_ORDER_PIXEL, IMG_ORDER_LINE, 16, 1, 0, 0, 0},
        {"drop-out and emphasis", 1, 1, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 16, 1, 1, 1, 0},
        {"drop-out 4", 1, 1, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 16, 1, 4, 0, 0},
        {"drop-out of a colour line", 3, 3, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 16, 1, 1, 0, 0},
        {"emphasis -1", 3, 3, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 16, 1, 0, -1, 0},
        {"side 2", 3, 3, IMG_ORDER_PIXEL, IMG_ORDER_PIXEL, 16, 1, 0, 0, 2},
    };
    Curve colour, grayCurve;
    grayCurve.channels = 1;
    colour.emphasis = 0;
    const Made m = MakeBlock({colour, grayCurve});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg white, black;
        ASSERT_TRUE(white.createImg(4, c.height, c.wbps, c.wspp, c.worder, 300, 300));
        std::memset(Info(white).lpImage, 0x55, Info(white).tImageSize);
        Line(black, 4, c.bspp, c.border, 0);
        const std::vector<unsigned char> before(Info(white).lpImage, Info(white).lpImage + Info(white).tImageSize);
        EXPECT_EQ(Correct(m, white, black, c.side, c.dropout, c.emphasis), RTN_PAR);
        EXPECT_EQ(std::vector<unsigned char>(Info(white).lpImage, Info(white).lpImage + Info(white).tImageSize),
                  before);
    }
    CImg white, black, empty;
    Line(white, 4, 3, IMG_ORDER_PIXEL, 200);
    Line(black, 4, 3, IMG_ORDER_PIXEL, 100);
    EXPECT_EQ(Correct(m, white, empty, 0, 0, 0), RTN_PAR);
    EXPECT_EQ(Correct(m, empty, black, 0, 0, 0), RTN_PAR);
    Info(white).lSync = 100; // a line past its buffer
    EXPECT_EQ(Correct(m, white, black, 0, 0, 0), RTN_PAR);
    Info(white).lSync = 24;

    CLightCurveAdjustData none;
    EXPECT_EQ(none.AdjustData(Info(black), Info(white), 0, 0, 0), RTN_PAR) << "nothing loaded";
}

TEST(LightCurve, TimeStamp)
{
    Made m = MakeBlock({}, 0xA1B2C3D4);
    CLightCurveAdjustData data;
    EXPECT_EQ(data.CheckTimeStamp(m.block.data(), kBlock, 0xA1B2C3D4), CLightCurveAdjustData::STAMP_SAME);
    EXPECT_EQ(data.CheckTimeStamp(m.block.data(), kBlock, 0xD4C3B2A1), CLightCurveAdjustData::STAMP_DIFFERS);
    EXPECT_EQ(data.CheckTimeStamp(m.block.data(), kBlock - 1, 0xA1B2C3D4), RTN_PAR);
    EXPECT_EQ(data.CheckTimeStamp(nullptr, kBlock, 0), RTN_PAR);
}

// A good block, then each field made to lie: refused, and the curves held
// before are gone.
TEST(LightCurve, RefusesBlocksThatLie)
{
    Curve first, second;
    second.channels = 1;
    second.bits = 8;
    const Made good = MakeBlock({first, second});
    const size_t h1 = good.heads[0], h2 = good.heads[1];
    const size_t end1 = h1 + first.head + first.dataSize();
    ASSERT_EQ(end1, h2);

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        unsigned bytes;
        unsigned long length;
    };
    const Case cases[] = {
        {"one byte short", 0, 0x01020304, 4, kBlock - 1},
        {"one byte long", 0, 0x01020304, 4, kBlock + 1},
        {"no curves", 0, 0xFFFFFFFF, 4, kBlock},
        {"more curves than fit", 8, 0xFFFFFFFF, 4, kBlock},
        {"a third curve that is not there", 8, 3, 4, kBlock},
        {"header length 0", h2, 0, 2, kBlock},
        {"header length 31", h1, 31, 2, kBlock},
        {"two channels", h1 + 4, 2, 2, kBlock},
        {"no channel", h2 + 4, 0, 2, kBlock},
        {"12 bits", h1 + 6, 12, 2, kBlock},
        {"no points", h2 + 12, 0, 4, kBlock},
        {"points past the data", h2 + 12, 5, 4, kBlock},
        {"stride past the data", h1 + 16, 9, 4, kBlock},
        {"huge stride", h1 + 16, 0xFFFFFFFF, 4, kBlock},
        {"data past the block", h2 + 20, static_cast<uint32_t>(kBlock), 4, kBlock},
        {"data size wraps", h1 + 20, 0xFFFFFFFF, 4, kBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block bad = good.block;
        bad.resize(std::max<size_t>(bad.size(), c.length));
        Put(bad, c.at, c.value, c.bytes);
        CLightCurveAdjustData data;
        Block ok = good.block;
        ASSERT_EQ(data.LoadData(ok.data(), ok.size()), RTN_OK);
        ASSERT_EQ(data.GetCurveCount(), 2u);
        EXPECT_EQ(data.LoadData(bad.data(), c.length), RTN_PAR);
        EXPECT_EQ(data.GetCurveCount(), 0u);
        EXPECT_EQ(data.GetCurve(0), nullptr);
    }

    // A header that would start in the last 31 bytes of the block.
    Curve last;
    last.channels = 1;
    last.bits = 8;
    last.head = 32;
    last.points = static_cast<uint32_t>(kBlock - 12 - 32 - 20);
    Made tail = MakeBlock({last});
    Put(tail.block, 8, 2, 4);
    CLightCurveAdjustData data;
    EXPECT_EQ(data.LoadData(tail.block.data(), kBlock), RTN_PAR);
    EXPECT_EQ(data.LoadData(nullptr, kBlock), RTN_PAR);

    // No curves is no error, but nothing to correct with.
    Made none = MakeBlock({});
    EXPECT_EQ(data.LoadData(none.block.data(), kBlock), RTN_OK);
    EXPECT_EQ(data.GetCurveCount(), 0u);
}

// The side's light source chooses the correction: one colour gives the
// drop-out of that colour on a gray line, all but one the emphasis curve,
// anything else the plain curve.
TEST(LightCurve, LightSourceChoosesTheCorrection)
{
    Curve plain, emphasis, back;
    emphasis.emphasis = 1;
    emphasis.values.assign(12, 77);
    back.side = 1;
    back.values.assign(12, 55);
    const Made m = MakeBlock({plain, emphasis, back});
    struct Case {
        long side, source, spp;
        RTN rc;
        unsigned short first, last; // sample 0 of colour 0, sample 3 of the last colour
    };
    const Case cases[] = {
        {0, 0, 3, RTN_OK, 110, 133},  {0, 7, 3, RTN_OK, 110, 133},  {0, 2, 1, RTN_OK, 120, 123},
        {0, 3, 1, RTN_OK, 130, 133},  {0, 5, 3, RTN_OK, 177, 177},  {1, 0, 3, RTN_OK, 155, 155},
        {0, 1, 3, RTN_PAR, 200, 200}, {1, 4, 3, RTN_PAR, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " source " << c.source);
        CAdjustLight adjust;
        tagADJUSTINFO info{};
        (c.side == 0 ? info.FrontLightSorce : info.BackLightSorce) = c.source;
        (c.side == 0 ? info.BackLightSorce : info.FrontLightSorce) = 1;
        CImg white, black;
        Line(white, 4, c.spp, IMG_ORDER_PIXEL, 200);
        Line(black, 4, c.spp, IMG_ORDER_PIXEL, 100);
        Block block = m.block;
        EXPECT_EQ(adjust.AdjustLightCurve(white, black, &info, c.side, block.data(), block.size()), c.rc);
        EXPECT_EQ(At(white, 0, 0), c.first);
        EXPECT_EQ(At(white, 3, c.spp - 1), c.last);
    }
    CAdjustLight adjust;
    tagADJUSTINFO info{};
    CImg white, black;
    Line(white, 4, 3, IMG_ORDER_PIXEL, 200);
    Line(black, 4, 3, IMG_ORDER_PIXEL, 100);
    Block block = m.block;
    EXPECT_EQ(adjust.AdjustLightCurve(white, black, nullptr, 0, block.data(), block.size()), RTN_PAR);
    EXPECT_EQ(adjust.AdjustLightCurve(white, black, &info, 0, block.data(), block.size() - 1), RTN_PAR);
    EXPECT_EQ(adjust.AdjustLightCurve(white, black, &info, 0, nullptr, block.size()), RTN_PAR);
    EXPECT_EQ(At(white, 0, 0), 200);
}

} // namespace light_curve_test
