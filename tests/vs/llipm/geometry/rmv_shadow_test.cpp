// Shadow removal step: what the library is asked (lines it sees, edge line
// and side) through a stand-in remover, its failures not stopping the step,
// the refusals, and a real page whose shadow band is repainted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "llipm/geometry/RmvShadow.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace rmv_shadow_test {

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

CRmvShadow::INFO Record(long length, long top, long atTop, long bottom)
{
    return CRmvShadow::INFO{sizeof(CRmvShadow::INFO), length, top, atTop, bottom};
}

// What the stand-in remover was asked last.
struct Asked {
    int calls = 0;
    long height = 0;
    unsigned char* pixels = nullptr;
    tagREMOVE_SHADOW_INFO request{};
    unsigned long answer = REMOVESHADOW_OK;
};
Asked g_asked;

unsigned long StandIn(tagQORIMAGEINFO* image, tagREMOVE_SHADOW_INFO* request)
{
    ++g_asked.calls;
    g_asked.height = image->lHeight;
    g_asked.pixels = image->lpImage;
    g_asked.request = *request;
    return g_asked.answer;
}

RTN Remove(CRmvShadow& filter, CImg& page, CRmvShadow::INFO info) { return filter.IPInterface(page, &info); }

// Front: the edge at the top margin; back: at the top margin plus the
// length.  The library sees the margins and the page, never more than the
// page's lines.
TEST(RmvShadow, AsksForTheEdgeOfTheSide)
{
    struct Case {
        const char* what;
        long page_lines;
        CRmvShadow::INFO info;
        long seen, edge, front;
    };
    const Case cases[] = {
        {"front", 3500, Record(3300, 40, 1, 40), 3380, 40, 1},
        {"back", 3500, Record(3300, 40, 0, 40), 3380, 3340, 0},
        {"flag's low byte only", 3500, Record(3300, 40, 0x100, 40), 3380, 3340, 0},
        {"margins past the page", 3000, Record(3300, 40, 1, 40), 3000, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg page;
        ASSERT_TRUE(page.createImg(16, c.page_lines, 8, 3, IMG_ORDER_PIXEL));
        g_asked = Asked{};
        CRmvShadow filter(StandIn);
        ASSERT_EQ(Remove(filter, page, c.info), RTN_OK);
        ASSERT_EQ(g_asked.calls, 1);
        EXPECT_EQ(g_asked.height, c.seen);
        EXPECT_EQ(g_asked.pixels, Info(page).lpImage);
        EXPECT_EQ(g_asked.request.ulSize, sizeof(tagREMOVE_SHADOW_INFO));
        EXPECT_EQ(g_asked.request.lEdgeLine, c.edge);
        EXPECT_EQ(g_asked.request.bFront, c.front);
        EXPECT_EQ(g_asked.request.lShadowWidth, 0); // the library's defaults
        EXPECT_EQ(g_asked.request.lEdgeTolerance, 0);
        EXPECT_EQ(Info(page).lHeight, c.page_lines);
    }
}

TEST(RmvShadow, LibraryFailuresDoNotStopTheStep)
{
    for (unsigned long answer : {REMOVESHADOW_NOMEMORY, REMOVESHADOW_BADPARAM}) {
        CImg page;
        ASSERT_TRUE(page.createImg(8, 8, 8, 1, IMG_ORDER_PIXEL));
        g_asked = Asked{};
        g_asked.answer = answer;
        CRmvShadow filter(StandIn);
        EXPECT_EQ(Remove(filter, page, Record(4, 2, 1, 2)), RTN_OK);
        EXPECT_EQ(g_asked.calls, 1);
    }
}

TEST(RmvShadow, RecordsAndPagesItRefuses)
{
    CRmvShadow filter(StandIn);
    CImg page;
    ASSERT_TRUE(page.createImg(8, 8, 8, 1, IMG_ORDER_PIXEL));
    CRmvShadow::INFO info = Record(0, 2, 1, 2);
    EXPECT_EQ(filter.setInfo(page, &info), RTN_PAR);
    info.lLength = -5;
    EXPECT_EQ(filter.setInfoFirst(page, &info), RTN_PAR);
    info.lLength = 4;
    info.ulSize = sizeof(info) - sizeof(long);
    EXPECT_EQ(filter.setInfo(page, &info), RTN_PAR);
    EXPECT_EQ(filter.setInfo(page, nullptr), RTN_PAR);
    info.ulSize = sizeof(info);
    EXPECT_EQ(filter.setInfo(page, &info), RTN_OK);
    EXPECT_EQ(filter.setInfoMiddle(page, nullptr), RTN_OK);
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(page), RTN_NOSPT);
    EXPECT_STREQ(filter.getName(), "RmvShadow");

    // A record that claims more lines than its buffer holds is refused
    // before the library sees it; pages the library cannot read pass.
    g_asked = Asked{};
    Info(page).lHeight = 9;
    EXPECT_EQ(filter.IP(page), RTN_PAR);
    CImg planes;
    ASSERT_TRUE(planes.createImg(8, 8, 8, 3, IMG_ORDER_LINE));
    EXPECT_EQ(filter.IP(planes), RTN_OK);
    CImg empty;
    EXPECT_EQ(filter.IP(empty), RTN_OK);
    EXPECT_EQ(g_asked.calls, 0);
}

// A 300 dpi gray page: background 200 (with a slight texture) above line
// 40, a shadow ramp darkening by 12 a line over 8 lines from line
// 40 + x / 32, 4 lines at its darkest, then the document at 160-166.  The
// front's band (down to line 54 in columns 0-31, 55 beyond) becomes the
// background; the document below is untouched.
TEST(RmvShadow, RealPageShadowBandIsRepainted)
{
    const long w = 40, h = 120;
    CImg page;
    ASSERT_TRUE(page.createImg(w, h, 8, 1, IMG_ORDER_PIXEL, 300, 300));
    unsigned char* p = Info(page).lpImage;
    const long sync = Info(page).lSync;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const long a = 40 + x / 32;
            long v;
            if (y < a)
                v = 200 + (x + y) % 3;
            else if (y < a + 8)
                v = 200 - 12 * (y - a + 1);
            else if (y < a + 12)
                v = 200 - 12 * 8;
            else
                v = 160 + (x * 5 + y * 3) % 7;
            p[y * sync + x] = static_cast<unsigned char>(v);
        }
    const std::vector<unsigned char> before(p, p + Info(page).tImageSize);

    CRmvShadow filter;
    ASSERT_EQ(Remove(filter, page, Record(60, 40, 1, 20)), RTN_OK);
    p = Info(page).lpImage;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const long band_end = x < 32 ? 54 : 55;
            if (y > band_end)
                ASSERT_EQ(p[y * sync + x], before[y * sync + x]) << x << "," << y;
            else
                ASSERT_NEAR(p[y * sync + x], 200, 2) << x << "," << y;
        }
}

} // namespace rmv_shadow_test
