// Colour saturation step: the request it makes and the mapping of the
// library's answers through a stand-in, the refusals, and real pages through
// the library (one evened, one without a paper colour left alone).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "llipm/filters/ColorSaturate.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace color_saturate_test {

using Bytes = std::vector<unsigned char>;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

struct Asked {
    int calls = 0;
    unsigned char* pixels = nullptr;
    tagCOLOR_SATURATION_INFO request{};
    long answer = 0;
};
Asked g_asked;

long StandIn(tagQORIMAGEINFO* image, tagCOLOR_SATURATION_INFO* request)
{
    ++g_asked.calls;
    g_asked.pixels = image->lpImage;
    g_asked.request = *request;
    return g_asked.answer;
}

TEST(ColorSaturate, AsksForTheWholePageInOneShotAndMapsTheAnswer)
{
    struct Case {
        long answer;
        RTN step;
    };
    const Case cases[] = {{0, RTN_OK},   {1, RTN_PAR},  {7, RTN_PAR}, {8, RTN_NOMEM},
                          {13, RTN_PAR}, {87, RTN_PAR}, {-1, RTN_PAR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CImg page;
        ASSERT_TRUE(page.createImg(30, 20, 8, 3, IMG_ORDER_PIXEL));
        g_asked = Asked{};
        g_asked.answer = c.answer;
        CColorSaturate filter(StandIn);
        EXPECT_EQ(filter.IPInterface(page, nullptr), c.step);
        ASSERT_EQ(g_asked.calls, 1);
        const tagCOLOR_SATURATION_INFO& r = g_asked.request;
        EXPECT_EQ(g_asked.pixels, Info(page).lpImage);
        EXPECT_EQ(r.ulSize, sizeof(tagCOLOR_SATURATION_INFO));
        EXPECT_EQ(r.ulCommand, COLORSAT_ONESHOT);
        EXPECT_EQ(r.pHandle, nullptr);
        EXPECT_EQ(r.lLevel, -1);
        EXPECT_EQ(r.lEdgeThreshold, 15);
        EXPECT_EQ(r.ptLeftTop.x, 0);
        EXPECT_EQ(r.ptLeftTop.y, 0);
        EXPECT_EQ(r.ptRightTop.x, 30);
        EXPECT_EQ(r.ptRightTop.y, 0);
        EXPECT_EQ(r.ptLeftBottom.x, 0);
        EXPECT_EQ(r.ptLeftBottom.y, 20);
        EXPECT_EQ(r.ptRightBottom.x, 30);
        EXPECT_EQ(r.ptRightBottom.y, 20);
        EXPECT_EQ(r.ulPaintMode, COLORSAT_PAINT_DETECTED);
        EXPECT_EQ(r.ulPaintColor, 0u);
    }
}

TEST(ColorSaturate, PagesItRefusesAndBandSlots)
{
    CColorSaturate filter(StandIn);
    g_asked = Asked{};
    CImg one_bit;
    ASSERT_TRUE(one_bit.createImg(16, 4, 1, 1, IMG_ORDER_PIXEL));
    EXPECT_EQ(filter.IP(one_bit), RTN_PAR);
    CImg short_buffer;
    ASSERT_TRUE(short_buffer.createImg(16, 4, 8, 1, IMG_ORDER_PIXEL));
    Info(short_buffer).lHeight = 5;
    EXPECT_EQ(filter.IP(short_buffer), RTN_PAR);
    CImg empty;
    EXPECT_EQ(filter.IP(empty), RTN_OK);
    EXPECT_EQ(g_asked.calls, 0);

    EXPECT_EQ(filter.setInfo(empty, nullptr), RTN_OK);
    EXPECT_EQ(filter.setInfoFirst(empty, nullptr), RTN_OK);
    EXPECT_EQ(filter.IPFirst(short_buffer), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(short_buffer), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(short_buffer), RTN_NOSPT);
    EXPECT_STREQ(filter.getName(), "ColorSaturate");
}

// Paper of (200, 190, 180) with every third pixel 3 levels lighter, and a
// block of dark text: the paper becomes one colour, the text stays.
TEST(ColorSaturate, RealPageBackgroundIsEvened)
{
    const long w = 40, h = 30;
    CImg page;
    ASSERT_TRUE(page.createImg(w, h, 8, 3, IMG_ORDER_PIXEL));
    auto text = [](long x, long y) { return x >= 4 && x < 12 && y >= 4 && y < 12; };
    unsigned char* p = Info(page).lpImage;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (long k = 0; k < 3; ++k)
                p[y * w * 3 + x * 3 + k] =
                    static_cast<unsigned char>(text(x, y) ? 20 : 200 - 10 * k + ((x + y) % 3 == 0 ? 3 : 0));

    CColorSaturate filter;
    ASSERT_EQ(filter.IPInterface(page, nullptr), RTN_OK);
    p = Info(page).lpImage;
    // Paper away from the text's edges: one colour, the paper's.
    const unsigned char* ref = p + (20 * w + 30) * 3;
    EXPECT_EQ(ref[0], 200);
    EXPECT_EQ(ref[1], 190);
    EXPECT_EQ(ref[2], 180);
    for (long y = 16; y < h; ++y)
        for (long x = 16; x < w; ++x)
            ASSERT_EQ(0, std::memcmp(p + (y * w + x) * 3, ref, 3)) << x << "," << y;
    for (long y = 4; y < 12; ++y)
        for (long x = 4; x < 12; ++x)
            ASSERT_EQ(p[(y * w + x) * 3], 20) << x << "," << y;
}

// No dominant paper level: the library finds no colour and the page stays.
TEST(ColorSaturate, PageWithoutPaperColourUnchanged)
{
    CImg page;
    ASSERT_TRUE(page.createImg(17, 5, 8, 1, IMG_ORDER_PIXEL));
    for (long i = 0; i < 85; ++i)
        Info(page).lpImage[i] = static_cast<unsigned char>(i < 40 ? 52 : i < 80 ? 96 : 150);
    const Bytes before = Data(page);
    CColorSaturate filter;
    EXPECT_EQ(filter.IPInterface(page, nullptr), RTN_OK);
    EXPECT_EQ(Data(page), before);
}

} // namespace color_saturate_test
