// The shading filter: the correction of one sample, gains, the SSE2 cores
// against their plain reference, averages and the platen colour, the held
// references and the data formatting.  Values are worked by hand from the
// correction rule d = input - black, v = d * gain >> 12 (>> 16 for 16-bit
// input), 255 from 256 on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "QorIp/core/CpuFeatures.h"
#include "llipm/calibration/Shading.h"
#include "vs/support/IpImage.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using Qor::tagRECT;
using namespace Qor::LLiPm;
using Tamor::CShading;
using Tamor::kShadingInfoSize;
using Tamor::tagSHADINGINFO;

// A namespace of the file's own: it builds in one unit with other tests.
namespace shading_test {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<unsigned short>;
using Average = CShading::tagSHADING_AVARAGE;

// An image of the given rows (each row one line, or one plane line in line
// order) of 8 or 16-bit samples, no padding.
template <typename Sample>
CImg Image(const std::vector<std::vector<Sample>>& rows, long spp = 1, unsigned long order = IMG_ORDER_PIXEL)
{
    const long samples = static_cast<long>(rows[0].size());
    const long width = order == IMG_ORDER_LINE ? samples : samples / spp;
    const long height = order == IMG_ORDER_LINE ? static_cast<long>(rows.size()) / spp : static_cast<long>(rows.size());
    CImg img;
    EXPECT_TRUE(img.createImg(width, height, 8 * static_cast<long>(sizeof(Sample)), spp, order));
    tagIMAGEINFO* info = img;
    for (size_t r = 0; r < rows.size(); ++r)
        std::memcpy(info->lpImage + r * info->lSync, rows[r].data(), rows[r].size() * sizeof(Sample));
    return img;
}

template <typename Sample> std::vector<Sample> Row(CImg& img, long row = 0)
{
    const tagIMAGEINFO* info = img;
    const long n = info->lSync / static_cast<long>(sizeof(Sample));
    std::vector<Sample> out(n);
    std::memcpy(out.data(), info->lpImage + row * info->lSync, n * sizeof(Sample));
    return out;
}

// Hands the filter white and black references.
RTN Give(CShading& f, const CImg& white, const CImg& black)
{
    tagSHADINGINFO record;
    record.ulSize = kShadingInfoSize;
    record.imgWhite = white;
    record.imgBlack = black;
    CImg page;
    return f.setInfo(page, &record);
}

struct PlainForms {
    explicit PlainForms(bool on) { Qor::Ip::IpForcePlainFormsForTest(on); }
    ~PlainForms() { Qor::Ip::IpForcePlainFormsForTest(false); }
};

TEST(Shading, OneSampleCorrection)
{
    const struct {
        unsigned char input;
        unsigned short black;
        unsigned short gain;
        unsigned char expected;
    } cases[] = {
        {100, 20, 4096, 80},  {100, 20, 8192, 160}, {100, 20, 16384, 255}, {10, 20, 4096, 0}, {20, 20, 65535, 0},
        {255, 0, 65535, 255}, {64, 0, 16383, 255},  {63, 0, 16383, 251}, // 63 * 16383 >> 12 = 251.98
    };
    // Eight copies of each case, so that the SSE2 core takes them in a step.
    for (const auto& c : cases) {
        for (bool plain : {true, false}) {
            SCOPED_TRACE(std::to_string(c.input) + " " + std::to_string(c.gain) + (plain ? " plain" : " sse2"));
            const Bytes in(8, c.input);
            const Words gains(8, c.gain), black(8, c.black);
            Bytes out(8, 0xEE);
            (plain ? CShading::ShadingGrayCore_NonSIMD : CShading::ShadingGrayCore_SIMD)(out.data(), in.data(),
                                                                                         gains.data(), black.data(), 8);
            EXPECT_EQ(Bytes(8, c.expected), out);
        }
    }
}

TEST(Shading, Sse2CoresEqualThePlainOnesAtEveryLength)
{
    std::mt19937 rng(20261212);
    auto byte = [&] { return static_cast<unsigned char>(rng() & 0xFF); };
    auto word = [&](unsigned mask) { return static_cast<unsigned short>(rng() & mask); };
    for (long count = 1; count <= 40; ++count) {
        SCOPED_TRACE(count);
        // Exact sizes: a core that reads or writes one sample past shows.
        Bytes in(3 * count);
        Words gains(3 * count), black(count);
        for (auto& v : in)
            v = byte();
        for (auto& v : gains)
            v = word(rng() % 2 ? 0xFFFF : 0x3FFF);
        for (auto& v : black)
            v = word(0x3F);
        Bytes plain(count), fast(count);
        CShading::ShadingGrayCore_NonSIMD(plain.data(), in.data(), gains.data(), black.data(), count);
        CShading::ShadingGrayCore_SIMD(fast.data(), in.data(), gains.data(), black.data(), count);
        EXPECT_EQ(plain, fast);

        Bytes plain3(3 * count), fast3(3 * count);
        CShading::ShadingColorCore_OrderLine2Pixel_NonSIMD(plain3.data(), in.data(), count, gains.data(), count,
                                                           black.data(), count);
        CShading::ShadingColorCore_OrderLine2Pixel_SIMD(fast3.data(), in.data(), count, gains.data(), count,
                                                        black.data(), count);
        EXPECT_EQ(plain3, fast3);
    }
}

TEST(Shading, GainRule)
{
    // Target 32: a white sample of 0, or with 16 * w <= 32, has no gain.
    Words line = {0, 1, 2, 3, 100, 4096};
    CShading::makeWhiteDataLine(line.data(), 6, 32);
    // 32 * 4096 / 3 = 43690; / 100 = 1310; / 4096 = 32
    EXPECT_EQ(Words({0xFFFF, 0xFFFF, 0xFFFF, 43690, 1310, 32}), line);

    Words zero = {0, 5, 4096};
    CShading::makeWhiteDataLine(zero.data(), 3, 0);
    EXPECT_EQ(Words({0, 0, 0}), zero);

    // Pixel triples, one target per colour; the count is of pixels.
    Words color = {100, 100, 100, 4, 200, 1, 7};
    CShading::makeWhiteDataLineColor(color.data(), 2, 100, 200, 50);
    EXPECT_EQ(Words({4096, 8192, 2048, 0xFFFF, 4096, 0xFFFF, 7}), color);

    CShading::makeWhiteDataLine(nullptr, 5, 32);
    CShading::makeWhiteDataLineColor(nullptr, 5, 1, 2, 3);
}

TEST(Shading, AveragesOfOneLine)
{
    Average avg{};
    CImg gray = Image<unsigned char>({{10, 20, 31}});
    ASSERT_EQ(RTN_OK, CShading::makeShadingAvarage8(gray, avg));
    EXPECT_EQ(20, avg.usGray); // 61 / 3 = 20.33
    EXPECT_FALSE(avg.isColor);

    CImg pixel = Image<unsigned short>({{1000, 2000, 3000, 1001, 2001, 3003}}, 3);
    ASSERT_EQ(RTN_OK, CShading::makeShadingAvarage16(pixel, avg));
    EXPECT_EQ(1000, avg.usRed);
    EXPECT_EQ(2000, avg.usGreen);
    EXPECT_EQ(3001, avg.usBlue);
    EXPECT_TRUE(avg.isColor);

    CImg planes = Image<unsigned short>({{1, 2}, {30, 40}, {500, 700}}, 3, IMG_ORDER_LINE);
    ASSERT_EQ(RTN_OK, CShading::makeShadingAvarage16(planes, avg));
    EXPECT_EQ(1, avg.usRed);
    EXPECT_EQ(35, avg.usGreen);
    EXPECT_EQ(600, avg.usBlue);

    // Refused: two lines, the other depth, no buffer.
    const Average before = avg;
    CImg twoLines = Image<unsigned char>({{10, 20}, {30, 40}});
    CImg empty;
    EXPECT_EQ(RTN_PAR, CShading::makeShadingAvarage8(twoLines, avg));
    EXPECT_EQ(RTN_PAR, CShading::makeShadingAvarage16(gray, avg));
    EXPECT_EQ(RTN_PAR, CShading::makeShadingAvarage8(empty, avg));
    EXPECT_EQ(0, std::memcmp(&before, &avg, sizeof avg));
}

TEST(Shading, PlatenColourFromAverages)
{
    const struct {
        const char* what;
        unsigned short gain, black, org;
        unsigned short expected;
    } cases[] = {
        // w = (org >> 4) & 0xFF; v = (w - black) * gain / 4096
        {"gain 1", 4096, 20, 200 << 4, 180},
        {"above 255", 8192, 20, 200 << 4, 255},
        {"upper bits dropped", 4096, 0, 0x1C80, 200},
        {"black above white stays dark", 4096, 100, 80 << 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CShading f;
        Average w{}, b{}, o{};
        w.usGray = c.gain;
        b.usGray = c.black;
        o.usGray = c.org;
        ASSERT_EQ(RTN_OK, f.calcPlatenColor(w, b, o));
        EXPECT_EQ(c.expected, f.platenColor().usGray);
        EXPECT_FALSE(f.platenColor().isColor);
    }

    CShading f;
    Average w{}, b{}, o{};
    w = {0, 4096, 8192, 2048, true};
    b = {0, 10, 10, 10, true};
    o = {0, 110 << 4, 110 << 4, 110 << 4, true};
    ASSERT_EQ(RTN_OK, f.calcPlatenColor(w, b, o));
    EXPECT_EQ(100, f.platenColor().usRed);
    EXPECT_EQ(200, f.platenColor().usGreen);
    EXPECT_EQ(50, f.platenColor().usBlue);
    EXPECT_TRUE(f.platenColor().isColor);

    // Averages that disagree in colour-ness change nothing.
    Average gray{};
    gray.usGray = 4096;
    EXPECT_EQ(RTN_PAR, f.calcPlatenColor(gray, b, o));
    EXPECT_EQ(100, f.platenColor().usRed);
    EXPECT_TRUE(f.platenColor().isColor);
}

TEST(Shading, PlatenColourFromAWhiteLine)
{
    CShading f;
    CImg line = Image<unsigned char>({{200, 100, 50, 210, 110, 60}}, 3);
    ASSERT_EQ(RTN_OK, f.makeShadingData(line));
    EXPECT_EQ(205, f.platenColor().usRed);
    EXPECT_EQ(105, f.platenColor().usGreen);
    EXPECT_EQ(55, f.platenColor().usBlue);
    EXPECT_TRUE(f.platenColor().isColor);

    CImg twoLines = Image<unsigned char>({{1}, {2}});
    EXPECT_EQ(RTN_PAR, f.makeShadingData(twoLines));
    EXPECT_EQ(205, f.platenColor().usRed);
}

TEST(Shading, FixPlatenImage)
{
    CShading f;
    // A new filter's platen colour is gray black: a colour image is refused.
    CImg color = Image<unsigned char>({{9, 9, 9, 9, 9, 9}}, 3);
    EXPECT_EQ(RTN_PAR, f.fixPlatenImage(color));
    EXPECT_EQ(Bytes({9, 9, 9, 9, 9, 9}), Row<unsigned char>(color));
    CImg empty;
    EXPECT_EQ(RTN_PAR, f.fixPlatenImage(empty));
    // A depth the painter does not take is refused before anything changes.
    CImg deep = Image<unsigned short>({{5, 5}, {5, 5}});
    EXPECT_EQ(RTN_PAR, f.fixPlatenImage(deep));
    EXPECT_EQ(Words({5, 5}), Row<unsigned short>(deep, 1));

    // A gray image is painted black outside the rectangle.
    CImg gray = Image<unsigned char>({{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}});
    ASSERT_EQ(RTN_OK, f.fixPlatenImage(gray, tagRECT{1, 1, 3, 2}));
    EXPECT_EQ(Bytes({0, 0, 0, 0}), Row<unsigned char>(gray, 0));
    EXPECT_EQ(Bytes({0, 7, 7, 0}), Row<unsigned char>(gray, 1));
    EXPECT_EQ(Bytes({0, 0, 0, 0}), Row<unsigned char>(gray, 2));

    // Once a colour platen colour is set, colour images are painted with its
    // low bytes, and a line-order canvas becomes a pixel-order one first.
    Average w = {0, 4096, 4096, 4096, true}, b = {0, 0, 0, 0, true};
    Average o = {0, 30 << 4, 20 << 4, 10 << 4, true};
    ASSERT_EQ(RTN_OK, f.calcPlatenColor(w, b, o));
    CImg canvas = Image<unsigned char>({{1, 1}, {2, 2}, {3, 3}}, 3, IMG_ORDER_LINE);
    ASSERT_EQ(RTN_OK, f.fixPlatenImage(canvas));
    const tagIMAGEINFO* info = canvas;
    EXPECT_EQ(IMG_ORDER_PIXEL, info->ulRGBOrder);
    EXPECT_EQ(2, info->lWidth);
    EXPECT_EQ(Bytes({30, 20, 10, 30, 20, 10}), Row<unsigned char>(canvas));
    // ... and gray ones are now refused.
    EXPECT_EQ(RTN_PAR, f.fixPlatenImage(gray));
}

TEST(Shading, SetInfoHoldsCopiesAndKeepsThemOnRefusal)
{
    CShading f;
    CImg white = Image<unsigned short>({{4096, 8192, 16384}});
    CImg black = Image<unsigned short>({{20, 20, 20}});
    ASSERT_EQ(RTN_OK, Give(f, white, black));
    // The filter holds copies: changing the caller's images changes nothing.
    static_cast<tagIMAGEINFO*>(white)->lpImage[1] = 0; // 4096 becomes 0

    CImg page;
    EXPECT_EQ(RTN_PAR, f.setInfo(page, nullptr));
    for (size_t n : {kShadingInfoSize - sizeof(long), kShadingInfoSize + sizeof(long)}) {
        qortest::ExactBuffer bad(n);
        const unsigned long size = n;
        std::memcpy(bad.data(), &size, sizeof size);
        EXPECT_EQ(RTN_PAR, f.setInfo(page, bad.data())) << n;
        EXPECT_EQ(RTN_PAR, f.setInfoFirst(page, bad.data())) << n;
    }
    EXPECT_EQ(RTN_OK, f.setInfoMiddle(page, nullptr));

    CImg in = Image<unsigned char>({{100, 100, 100}});
    CImg out = Image<unsigned char>({{0, 0, 0}});
    ASSERT_EQ(RTN_OK, f.ShadingGray(out, in));
    EXPECT_EQ(Bytes({80, 160, 255}), Row<unsigned char>(out));

    // The image slots pass the page through.
    EXPECT_EQ(RTN_OK, f.IP(in));
    EXPECT_EQ(Bytes({100, 100, 100}), Row<unsigned char>(in));
    EXPECT_STREQ("Shading", f.getName());
}

TEST(Shading, GrayCorrectionIsShortenedToTheReferences)
{
    for (bool plain : {true, false}) {
        PlainForms forced(plain);
        CShading f;
        ASSERT_EQ(RTN_OK, Give(f, Image<unsigned short>({{4096, 4096}}), Image<unsigned short>({{20, 20, 20}})));
        CImg in = Image<unsigned char>({{100, 50, 100}, {30, 10, 250}});
        CImg out = Image<unsigned char>({{9, 9, 9}, {9, 9, 9}});
        ASSERT_EQ(RTN_OK, f.ShadingGray(out, in));
        EXPECT_EQ(Bytes({80, 30, 9}), Row<unsigned char>(out, 0));
        EXPECT_EQ(Bytes({10, 0, 9}), Row<unsigned char>(out, 1));

        // 16-bit input: >> 16.  (30000 - 1000) * 256 >> 16 = 113.
        ASSERT_EQ(RTN_OK, Give(f, Image<unsigned short>({{256, 4096}}), Image<unsigned short>({{1000, 1000}})));
        CImg in16 = Image<unsigned short>({{30000, 30000}});
        CImg out8 = Image<unsigned char>({{0, 0}});
        ASSERT_EQ(RTN_OK, f.ShadingGray(out8, in16));
        EXPECT_EQ(Bytes({113, 255}), Row<unsigned char>(out8));

        // 8-bit input wants 16-bit references.
        ASSERT_EQ(RTN_OK, Give(f, Image<unsigned char>({{1, 1, 1, 1}}), Image<unsigned short>({{0, 0}})));
        EXPECT_EQ(RTN_PAR, f.ShadingGray(out, in));
    }
}

TEST(Shading, ColorCorrectionIsShortenedToTheReferences)
{
    for (bool plain : {true, false}) {
        PlainForms forced(plain);
        CShading f;
        // Line order: the white planes hold two gains each, the page three
        // pixels; the third pixel is left alone, nothing is read past the
        // references (ASan).
        ASSERT_EQ(RTN_OK, Give(f, Image<unsigned short>({{4096, 4096}, {8192, 8192}, {2048, 2048}}, 3, IMG_ORDER_LINE),
                               Image<unsigned short>({{20, 10}})));
        CImg in = Image<unsigned char>({{100, 50, 100}, {100, 50, 100}, {100, 50, 100}}, 3, IMG_ORDER_LINE);
        CImg out = Image<unsigned char>({{9, 9, 9, 9, 9, 9, 9, 9, 9}}, 3);
        ASSERT_EQ(RTN_OK, f.ShadingColor(out, in));
        EXPECT_EQ(Bytes({80, 160, 40, 40, 80, 20, 9, 9, 9}), Row<unsigned char>(out));

        // Pixel order: sample by sample, whole pixels only.
        ASSERT_EQ(RTN_OK, Give(f, Image<unsigned short>({{4096, 8192, 2048, 4096}}),
                               Image<unsigned short>({{20, 20, 20, 0, 0}})));
        CImg px = Image<unsigned char>({{100, 100, 100, 7, 7, 7}}, 3);
        CImg pxOut = Image<unsigned char>({{9, 9, 9, 9, 9, 9}}, 3);
        ASSERT_EQ(RTN_OK, f.ShadingColor(pxOut, px));
        EXPECT_EQ(Bytes({80, 160, 40, 9, 9, 9}), Row<unsigned char>(pxOut));

        // Orders that do not pair, and a line-order output.
        EXPECT_EQ(RTN_PAR, f.ShadingColor(pxOut, in));
        CImg lineOut = Image<unsigned char>({{0}, {0}, {0}}, 3, IMG_ORDER_LINE);
        EXPECT_EQ(RTN_PAR, f.ShadingColor(lineOut, px));
    }
}

TEST(Shading, GainBuilding)
{
    CShading f;
    CImg white = Image<unsigned short>({{1000, 500, 30}});
    CImg black = Image<unsigned short>({{100, 600, 10}});
    CImg org = Image<unsigned short>({{3200, 3200, 3200}});
    CImg unused;
    ASSERT_EQ(RTN_OK, f.makeShadingData(white, black, org, unused, 5));
    // The one target row is all 0: every usable white sample gets gain 0.
    EXPECT_EQ(Words({0, 0, 0}), Row<unsigned short>(white));
    EXPECT_EQ(Words({6, 37, 0}), Row<unsigned short>(black));
    EXPECT_EQ(0, f.platenColor().usGray);
    EXPECT_FALSE(f.platenColor().isColor);

    // Preconditions: 16-bit references of equal size; nothing changes.
    CImg white8 = Image<unsigned char>({{10, 10, 10, 10, 10, 10}});
    CImg black2 = Image<unsigned short>({{1, 2}});
    CImg white3 = Image<unsigned short>({{9, 9, 9}});
    EXPECT_EQ(RTN_PAR, f.makeShadingData(white8, black, org, unused, 0));
    EXPECT_EQ(RTN_PAR, f.makeShadingData(white3, black2, org, unused, 0));
    EXPECT_EQ(Words({9, 9, 9}), Row<unsigned short>(white3));
    EXPECT_EQ(Words({1, 2}), Row<unsigned short>(black2));
}

TEST(Shading, DataFormatting)
{
    CImg img = Image<unsigned short>({{100, 40000}});
    ASSERT_EQ(RTN_OK, CShading::mulImage(img, 2));
    EXPECT_EQ(Words({200, 65535}), Row<unsigned short>(img));
    ASSERT_EQ(RTN_OK, CShading::mulImage(img, -3));
    EXPECT_EQ(Words({0, 0}), Row<unsigned short>(img));
    CImg eight = Image<unsigned char>({{100}});
    ASSERT_EQ(RTN_OK, CShading::mulImage(eight, 2));
    EXPECT_EQ(Bytes({100}), Row<unsigned char>(eight));

    // White 0x4321: (0x0321) >> 5 = 0x19; black 0x4321 * 4 = 0x10C84: 0x0C84;
    // high byte first.
    CImg white = Image<unsigned short>({{0x4321}});
    CImg black = Image<unsigned short>({{0x4321}});
    CImg unused;
    ASSERT_EQ(RTN_OK, CShading::formatShadingData9(unused, white, black));
    EXPECT_EQ(Bytes({0x00, 0x19}), Row<unsigned char>(white));
    EXPECT_EQ(Bytes({0x0C, 0x84}), Row<unsigned char>(black));

    CImg wide = Image<unsigned short>({{0x1234, 0xABCD, 0x00FF}, {0xFF00, 1, 2}}, 3);
    ASSERT_EQ(RTN_OK, CShading::pack8OnUpperByteImage(wide));
    const tagIMAGEINFO* info = wide;
    EXPECT_EQ(8, info->lBps);
    EXPECT_EQ(3, info->lSync);
    EXPECT_EQ(2, info->lHeight);
    EXPECT_EQ(Bytes({0x12, 0xAB, 0x00}), Row<unsigned char>(wide, 0));
    EXPECT_EQ(Bytes({0xFF, 0x00, 0x00}), Row<unsigned char>(wide, 1));
}

} // namespace shading_test
