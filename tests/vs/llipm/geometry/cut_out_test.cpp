// Cut-out: the window landed on the canvas (the worked example, with and
// without a platen colour), windows and pages larger than the canvas or the
// page, the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "llipm/geometry/CutOut.h"
#include "llipm/calibration/Shading.h"
#include "vs/Image/Img.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace cut_out_test {

constexpr long kDpi = 300;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// A page whose sample (x, y, s) is Sample(x, y, s), never 0.
unsigned char Sample(long x, long y, long s) { return static_cast<unsigned char>(1 + (x * 3 + y * 7 + s) % 250); }

void MakePage(CImg& img, long width, long height, long spp, long pad = 2, unsigned long order = IMG_ORDER_PIXEL)
{
    ASSERT_TRUE(img.createImg(width, height, width * spp + pad, 8, spp, order, kDpi, kDpi));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            for (long s = 0; s < spp; ++s)
                Info(img).lpImage[y * Info(img).lSync + x * spp + s] = Sample(x, y, s);
}

CCutOut::INFO Window(long x, long y, long w, long h, long dx, long dy, long cw, long ch, CShading* shading = nullptr)
{
    return CCutOut::INFO{sizeof(CCutOut::INFO), x, y, w, h, dx, dy, cw, ch, shading};
}

RTN Cut(CImg& page, CCutOut::INFO info)
{
    CCutOut filter;
    return filter.IPInterface(page, &info);
}

// Checks every canvas sample: page sample (x + sx, y + sy) inside the
// copied rectangle [0, cols) x [0, rows) shifted by (dx, dy), else ground.
void ExpectCanvas(CImg& canvas, long width, long height, long spp, long dx, long dy, long cols, long rows, long sx,
                  long sy, const unsigned char* ground)
{
    ASSERT_EQ(Info(canvas).lWidth, width);
    ASSERT_EQ(Info(canvas).lHeight, height);
    ASSERT_EQ(Info(canvas).lSync, width * spp);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            for (long s = 0; s < spp; ++s) {
                const bool inside = x >= dx && x < dx + cols && y >= dy && y < dy + rows;
                const unsigned char want = inside ? Sample(x - dx + sx, y - dy + sy, s) : ground[s];
                ASSERT_EQ(Info(canvas).lpImage[y * width * spp + x * spp + s], want) << x << "," << y << "," << s;
            }
}

// 100 x 100 at (50, 50) landing at (-10, 0) on 200 x 200: canvas columns 0
// to 89 take page columns 60 to 149, lines 0 to 99 page lines 50 to 149.
TEST(CutOut, LandingExampleWithAndWithoutPlatenColour)
{
    const unsigned char black[3] = {0, 0, 0};
    {
        CImg page;
        MakePage(page, 200, 200, 3);
        CShading gray_platen; // a new filter's colour is gray: not painted on colour
        ASSERT_EQ(Cut(page, Window(50, 50, 100, 100, -10, 0, 200, 200, &gray_platen)), RTN_OK);
        ExpectCanvas(page, 200, 200, 3, 0, 0, 90, 100, 60, 50, black);
    }
    {
        CImg page;
        MakePage(page, 200, 200, 3);
        CShading shading;
        CImg white;
        ASSERT_TRUE(white.createImg(1, 1, 8, 3, IMG_ORDER_PIXEL));
        std::memcpy(Info(white).lpImage, "\xC8\x96\x64", 3); // 200, 150, 100
        ASSERT_EQ(shading.makeShadingData(white), RTN_OK);
        ASSERT_EQ(Cut(page, Window(50, 50, 100, 100, -10, 0, 200, 200, &shading)), RTN_OK);
        const unsigned char platen[3] = {200, 150, 100};
        ExpectCanvas(page, 200, 200, 3, 0, 0, 90, 100, 60, 50, platen);
    }
}

// A window, its page's size and where its copy lands.
struct CopyCase {
    const char* what;
    CCutOut::INFO info;
    long page_w, page_h;
    long dx, dy, cols, rows, sx, sy; // expected copy
};

// Leaves a released buffer of size bytes full of garbage, where the next
// buffer of that size is likely to come from.
void SoilNextBuffer(unsigned long size)
{
    unsigned char* buffer = AllocImgBuffer(size, false);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 0xEE, size);
    FreeImgBuffer(buffer);
}

// Each case cut from a page of spp samples; soiled: the canvas is likely a
// reused buffer full of garbage.  Every byte outside the copy is black.
void ExpectCopies(const std::vector<CopyCase>& cases, long spp, bool soiled)
{
    const unsigned char black[3] = {0, 0, 0};
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " spp " + std::to_string(spp));
        CImg page;
        MakePage(page, c.page_w, c.page_h, spp);
        if (soiled)
            SoilNextBuffer(static_cast<unsigned long>(c.info.lDstWidth * c.info.lDstHeight * spp));
        ASSERT_EQ(Cut(page, c.info), RTN_OK);
        ExpectCanvas(page, c.info.lDstWidth, c.info.lDstHeight, spp, c.dx, c.dy, c.cols, c.rows, c.sx, c.sy, black);
    }
}

TEST(CutOut, CopyStaysInsideThePageAndTheCanvas)
{
    const std::vector<CopyCase> cases = {
        {"window larger than the page", Window(4, 2, 50, 50, 3, 1, 30, 20), 20, 10, 3, 1, 16, 8, 4, 2},
        {"page wider than the canvas", Window(0, 0, 40, 10, 0, 0, 12, 10), 40, 10, 0, 0, 12, 10, 0, 0},
        {"page taller than the canvas", Window(0, 0, 10, 40, 0, 0, 10, 6), 10, 40, 0, 0, 10, 6, 0, 0},
        {"page larger both ways", Window(0, 0, 40, 40, 0, 0, 7, 5), 40, 40, 0, 0, 7, 5, 0, 0},
        {"landing right of the canvas", Window(0, 0, 10, 10, 30, 0, 12, 10), 10, 10, 0, 0, 0, 0, 0, 0},
        {"landing above and left", Window(1, 1, 10, 10, -3, -4, 12, 12), 12, 12, 0, 0, 7, 6, 4, 5},
        {"far-off numbers", Window(0, 0, 1L << 62, 1L << 62, -(1L << 62), 0, 8, 8), 8, 8, 0, 0, 0, 0, 0, 0},
    };
    ExpectCopies(cases, 1, false);
}

// A canvas with margins, made from a reused buffer full of garbage: every
// byte outside the window is black, whatever side the margins are on.
TEST(CutOut, MarginsAreBlackOnAReusedBuffer)
{
    const std::vector<CopyCase> cases = {
        {"margin on every side", Window(0, 0, 20, 10, 3, 2, 27, 15), 20, 10, 3, 2, 20, 10, 0, 0},
        {"margin right and below", Window(2, 1, 9, 7, 0, 0, 13, 11), 20, 10, 0, 0, 9, 7, 2, 1},
        {"margin left and above only", Window(0, 0, 20, 10, 5, 4, 25, 14), 20, 10, 5, 4, 20, 10, 0, 0},
        {"landing above and left, cut short", Window(1, 1, 10, 10, -3, -4, 12, 12), 12, 12, 0, 0, 7, 6, 4, 5},
        {"landing below the canvas", Window(0, 0, 10, 10, 0, 30, 12, 10), 10, 10, 0, 0, 0, 0, 0, 0},
        {"landing right of the canvas", Window(0, 0, 10, 10, 30, 0, 12, 10), 10, 10, 0, 0, 0, 0, 0, 0},
    };
    for (long spp : {1L, 3L})
        ExpectCopies(cases, spp, true);
}

// A canvas the window covers holds the window's bytes and nothing else:
// no byte of a reused buffer, no platen colour.
TEST(CutOut, CoveredCanvasHoldsOnlyTheWindow)
{
    const unsigned char black[3] = {0, 0, 0};
    struct Case {
        const char* what;
        CCutOut::INFO info;
        long page_w, page_h, spp;
        bool platen;
        long sx, sy; // where the canvas starts in the page
    };
    const Case cases[] = {
        {"window inside a larger page", Window(3, 2, 50, 50, 0, 0, 10, 6), 20, 10, 1, false, 3, 2},
        {"landing above and left", Window(1, 1, 40, 40, -2, -3, 8, 5), 20, 20, 3, false, 3, 4},
        {"with a platen colour", Window(3, 2, 50, 50, 0, 0, 10, 6), 20, 10, 1, true, 3, 2},
        {"page-sized buffer", Window(10, 10, 600, 500, 0, 0, 600, 500), 640, 520, 3, false, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg page;
        MakePage(page, c.page_w, c.page_h, c.spp);
        CShading gray_platen;
        CCutOut::INFO info = c.info;
        info.pShading = c.platen ? &gray_platen : nullptr;
        SoilNextBuffer(static_cast<unsigned long>(info.lDstWidth * info.lDstHeight * c.spp));
        ASSERT_EQ(Cut(page, info), RTN_OK);
        ExpectCanvas(page, info.lDstWidth, info.lDstHeight, c.spp, 0, 0, info.lDstWidth, info.lDstHeight, c.sx, c.sy,
                     black);
    }
}

// A cut that would give back the page itself keeps the page and its buffer.
TEST(CutOut, IdentityCutKeepsThePage)
{
    const unsigned char black[3] = {0, 0, 0};
    struct Case {
        const char* what;
        long spp;
        unsigned long order;
        bool platen;
        long extra; // window beyond the page
    };
    const Case cases[] = {
        {"gray", 1, IMG_ORDER_PIXEL, false, 0},
        {"colour", 3, IMG_ORDER_PIXEL, false, 0},
        {"colour with a platen colour", 3, IMG_ORDER_PIXEL, true, 0},
        {"gray with a platen colour", 1, IMG_ORDER_PIXEL, true, 0},
        {"window beyond the page", 3, IMG_ORDER_PIXEL, false, 7},
        {"gray in line order", 1, IMG_ORDER_LINE, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg page;
        MakePage(page, 9, 7, c.spp, 0, c.order);
        const tagIMAGEINFO before = Info(page);
        CShading gray_platen;
        ASSERT_EQ(Cut(page, Window(0, 0, 9 + c.extra, 7 + c.extra, 0, 0, 9, 7, c.platen ? &gray_platen : nullptr)),
                  RTN_OK);
        EXPECT_EQ(0, std::memcmp(&before, &Info(page), sizeof(before)));
        ExpectCanvas(page, 9, 7, c.spp, 0, 0, 9, 7, 0, 0, black);
    }
}

// Pages that differ from the canvas in any word of their record, or a
// window that leaves a margin, still get a canvas of their own.
TEST(CutOut, NearIdentityCutsMakeTheCanvas)
{
    const unsigned char ground[3] = {0, 0, 0};
    struct Case {
        const char* what;
        long spp, pad;
        unsigned long order;
        bool platen;
        long xpos, ypos, dx;
    };
    const Case cases[] = {
        {"padded lines", 3, 2, IMG_ORDER_PIXEL, false, 0, 0, 0},
        {"page with a first column", 1, 0, IMG_ORDER_PIXEL, false, 2, 0, 0},
        {"page with a first line", 3, 0, IMG_ORDER_PIXEL, false, 0, 3, 0},
        {"window one column in", 3, 0, IMG_ORDER_PIXEL, false, 0, 0, 1},
        // The painter turns a line-order canvas into a pixel-order one.
        {"gray in line order with a platen colour", 1, 0, IMG_ORDER_LINE, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg page;
        MakePage(page, 9, 7, c.spp, c.pad, c.order);
        Info(page).lXpos = c.xpos;
        Info(page).lYpos = c.ypos;
        CShading shading;
        CImg platen;
        if (c.platen) {
            ASSERT_TRUE(platen.createImg(1, 1, 8, 1, IMG_ORDER_PIXEL));
            Info(platen).lpImage[0] = 90;
            ASSERT_EQ(shading.makeShadingData(platen), RTN_OK);
        }
        ASSERT_EQ(Cut(page, Window(0, 0, 9, 7, c.dx, 0, 9, 7, c.platen ? &shading : nullptr)), RTN_OK);
        const tagIMAGEINFO& out = Info(page);
        EXPECT_EQ(out.ulSize, sizeof(tagIMAGEINFO));
        EXPECT_EQ(out.lXpos, 0);
        EXPECT_EQ(out.lYpos, 0);
        EXPECT_EQ(out.tImageSize, static_cast<unsigned long>(9 * 7 * c.spp));
        EXPECT_EQ(out.ulRGBOrder, IMG_ORDER_PIXEL);
        EXPECT_EQ(out.lXResolution, kDpi);
        EXPECT_EQ(out.lYResolution, kDpi);
        ExpectCanvas(page, 9, 7, c.spp, c.dx, 0, 9 - c.dx, 7, 0, 0, ground);
    }
}

TEST(CutOut, ZeroCanvasHeightLeavesThePage)
{
    CImg page;
    MakePage(page, 5, 4, 3);
    const tagIMAGEINFO before = Info(page);
    EXPECT_EQ(Cut(page, Window(1, 1, 2, 2, 0, 0, 3, 0)), RTN_OK);
    EXPECT_EQ(0, std::memcmp(&before, &Info(page), sizeof(before)));
}

TEST(CutOut, RefusalsLeaveThePage)
{
    struct Case {
        const char* what;
        long bps;
        unsigned long order;
        CCutOut::INFO info;
    };
    const Case cases[] = {
        {"1-bit page", 1, IMG_ORDER_PIXEL, Window(0, 0, 4, 4, 0, 0, 4, 4)},
        {"16-bit page", 16, IMG_ORDER_PIXEL, Window(0, 0, 4, 4, 0, 0, 4, 4)},
        {"line-order page", 8, IMG_ORDER_LINE, Window(0, 0, 4, 4, 0, 0, 4, 4)},
        {"negative left", 8, IMG_ORDER_PIXEL, Window(-1, 0, 4, 4, 0, 0, 4, 4)},
        {"negative top", 8, IMG_ORDER_PIXEL, Window(0, -1, 4, 4, 0, 0, 4, 4)},
        {"canvas without width", 8, IMG_ORDER_PIXEL, Window(0, 0, 4, 4, 0, 0, 0, 4)},
        {"negative canvas height", 8, IMG_ORDER_PIXEL, Window(0, 0, 4, 4, 0, 0, 4, -2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg page;
        ASSERT_TRUE(page.createImg(8, 4, c.bps, 3, c.order, kDpi, kDpi));
        Info(page).lpImage[0] = 42;
        const tagIMAGEINFO before = Info(page);
        EXPECT_EQ(Cut(page, c.info), RTN_PAR);
        EXPECT_EQ(0, std::memcmp(&before, &Info(page), sizeof(before)));
        EXPECT_EQ(Info(page).lpImage[0], 42);
    }
}

TEST(CutOut, RecordAndBandSlots)
{
    CCutOut filter;
    CImg img;
    CCutOut::INFO info = Window(0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    info.ulSize = sizeof(info) - sizeof(void*);
    EXPECT_EQ(filter.setInfo(img, &info), RTN_PAR);
    EXPECT_EQ(filter.setInfoFirst(img, &info), RTN_PAR);
    info.ulSize = sizeof(info);
    EXPECT_EQ(filter.setInfo(img, &info), RTN_OK);
    EXPECT_EQ(filter.setInfoMiddle(img, nullptr), RTN_OK);
    EXPECT_EQ(filter.IPFirst(img), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(img), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(img), RTN_NOSPT);
    EXPECT_STREQ(filter.getName(), "CutOut");
}

} // namespace cut_out_test
