// Edge emphasis through the real edge functions: the library record the
// filter builds, bands through the hold-lines controller against the whole
// page done by EdgeFuncEx directly (gray, pixel-order and line-order colour),
// first bands that yield no line, a refused last band, the object's lifetime
// and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "llipm/filters/EmphasisEdge.h"
#include "llipm/framework/IPController.h"
#include "llipm/framework/QorImageRecord.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace emphasis_edge_test {

using Bytes = std::vector<unsigned char>;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The whole buffer is copied, so equality between banded and direct output covers each byte of it
// and not just the pixels.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

// i counts samples, not pixels, so the colours of a pixel differ. y is the page line, so a band
// repeats exactly its part of the page. For i = 2, y = 3 the value is (106 + 291 + 6) % 256 = 147.
unsigned char Texture(long i, long y) { return static_cast<unsigned char>((i * 53 + y * 97 + (i * y) % 31) % 256); }

// Lines first .. first + height of a textured page, spp samples a pixel.
void MakePage(CImg& img, long width, long first, long height, long spp, unsigned long order = IMG_ORDER_PIXEL)
{
    // A failed ASSERT leaves only this helper and not the test that called it.
    ASSERT_TRUE(img.createImg(width, height, 8, spp, order, 300, 300));
    ASSERT_FALSE(img.isNull());
    // A line in line order holds its planes one after the other.
    const long stride = order == IMG_ORDER_LINE ? Info(img).lSync * spp : Info(img).lSync;
    for (long y = 0; y < height; ++y)
        for (long i = 0; i < width * spp; ++i)
            Info(img).lpImage[y * stride + i] = Texture(i, y + first);
}

// The chain's level-3 record.
CEmphasisEdge::INFO Level3(long spp)
{
    CEmphasisEdge::INFO info{};
    info.ulSize = CEmphasisEdge::kInfoSize;
    info.ulLevel = 3;
    // This flag makes the values below count. LibraryRecord clears it to get the shorter library
    // record.
    info.ucUseParameter = 1;
    // Colour and gray differ in the first threshold (255 against 224) and the first divisor (16
    // against 8). The second set is the same for both.
    if (spp == 3) {
        info.lThreshold1 = 255;
        info.lMultiplier1 = 1;
        info.lDivisor1 = 16;
        info.lThreshold2 = 192;
        info.lMultiplier2 = 1;
        info.lDivisor2 = 32;
    } else {
        info.lThreshold1 = 224;
        info.lMultiplier1 = 1;
        info.lDivisor1 = 8;
        info.lThreshold2 = 192;
        info.lMultiplier2 = 1;
        info.lDivisor2 = 32;
    }
    return info;
}

// The whole page through the library directly, in place.
Bytes Direct(long width, long height, long spp, unsigned long order = IMG_ORDER_PIXEL)
{
    CImg page;
    MakePage(page, width, 0, height, spp, order);
    const CEmphasisEdge::INFO rec = Level3(spp);
    // Only interleaved colour gets the extra 512 in the function number, 515 in all. Line-order
    // colour keeps plain 3 and is told apart by its image kind.
    const bool pixelColor = spp == 3 && order == IMG_ORDER_PIXEL;
    tagEDGEINFO edge{};
    // The size must be the one that includes the parameters, because the threshold fields are
    // filled in below.
    edge.ulSize = kEdgeInfoParamSize;
    edge.ulFunction = pixelColor ? 3 + 512 : 3;
    edge.lImageKind = pixelColor ? EDGE_KIND_PIXEL_COLOR : spp == 3 ? EDGE_KIND_PLANAR_COLOR : EDGE_KIND_GRAY;
    edge.ucUseParameter = 1;
    edge.lThreshold1 = rec.lThreshold1;
    edge.lMultiplier1 = rec.lMultiplier1;
    edge.lDivisor1 = rec.lDivisor1;
    edge.lThreshold2 = rec.lThreshold2;
    edge.lMultiplier2 = rec.lMultiplier2;
    edge.lDivisor2 = rec.lDivisor2;
    // The record has to be complete before this call, since the edge object is created from it,
    // and the object must exist before EdgeFuncEx runs.
    EXPECT_NE(CreateEdgeFuncHandle(&edge), nullptr);
    tagQORIMAGEINFO r = QorRecordOf(page);
    // Source and destination are the same record, so the result replaces the page and can be read
    // from it afterwards.
    EXPECT_EQ(EdgeFuncEx(&r, &r, &edge), 0);
    // edge is a local record, so its object has to be released before the function returns.
    ReleaseEdgeFuncHandle(&edge);
    return Data(page);
}

// The page cut at cuts through a hold-lines controller, the outputs joined.
Bytes Banded(long width, long spp, unsigned long order, const std::vector<long>& cuts, std::vector<long>* heights)
{
    CIPController<CEmphasisEdge> controller;
    CEmphasisEdge::INFO rec = Level3(spp);
    CImg joined;
    for (size_t b = 0; b + 1 < cuts.size(); ++b) {
        CImg band;
        // Two equal cuts leave the band null, which is how a page end without any lines is passed
        // on.
        if (cuts[b + 1] > cuts[b])
            MakePage(band, width, cuts[b], cuts[b + 1] - cuts[b], spp, order);
        // The first band is tested for before the last, so index 0 is sent as FIRST whatever the
        // number of cuts.
        const tagIMAGESTATE state = b == 0                 ? IMAGE_STATE_FIRST
                                    : b + 2 == cuts.size() ? IMAGE_STATE_LAST
                                                           : IMAGE_STATE_MIDDLE;
        EXPECT_EQ(RunStep(controller, IP_MODE_HOLD_LINES, band, &rec, state), RTN_OK);
        // The step replaces the band by its output, which may be null when all the lines are held
        // back; that counts as height 0.
        heights->push_back(band.isNull() ? 0 : Info(band).lHeight);
        if (band.isNull())
            continue;
        // The first output that has lines becomes the joined page, and this need not be that of
        // the first band.
        if (joined.isNull())
            joined.attachImg(band);
        else
            EXPECT_TRUE(joined.appendImg(band));
    }
    // The last band must have released the edge object, even when that band was empty.
    EXPECT_EQ(controller.filter()->edgeInfo().hEdgeFunc, nullptr);
    return joined.isNull() ? Bytes() : Data(joined);
}

TEST(EmphasisEdgeTest, LibraryRecord)
{
    struct Case {
        long spp;
        bool params;
        unsigned long size, function;
    };
    const Case cases[] = {
        {1, true, kEdgeInfoParamSize, 3},
        {3, true, kEdgeInfoParamSize, 3 + 512},
        {1, false, kEdgeInfoHandleSize, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spp << " " << c.params);
        CImg page;
        MakePage(page, 16, 0, 4, c.spp);
        CEmphasisEdge filter;
        CEmphasisEdge::INFO rec = Level3(c.spp);
        // Without parameters the filter is expected to use the record size that ends with the
        // handle, and the threshold fields are not checked.
        rec.ucUseParameter = c.params ? 1 : 0;
        ASSERT_EQ(filter.setInfo(page, &rec), RTN_OK);
        EXPECT_EQ(filter.edgeInfo().ulSize, c.size);
        EXPECT_EQ(filter.edgeInfo().ulFunction, c.function);
        EXPECT_NE(filter.edgeInfo().hEdgeFunc, nullptr);
        if (c.params) {
            EXPECT_EQ(filter.edgeInfo().lThreshold1, rec.lThreshold1);
            EXPECT_EQ(filter.edgeInfo().lDivisor2, 32);
        }
    }
}

TEST(EmphasisEdgeTest, BandsEqualTheWholePage)
{
    const long width = 23, height = 30;
    struct Case {
        long spp;
        unsigned long order;
        std::vector<long> cuts;
    };
    const Case cases[] = {
        {1, IMG_ORDER_PIXEL, {0, 9, 20, height}},
        {3, IMG_ORDER_PIXEL, {0, 9, 20, height}},
        {3, IMG_ORDER_LINE, {0, 9, 20, height}},
        {1, IMG_ORDER_PIXEL, {0, 10, 25, height, height}}, // empty last band
        {3, IMG_ORDER_LINE, {0, 10, 25, height, height}},
        {1, IMG_ORDER_PIXEL, {0, 1, 12, height}}, // a first band of one line
        {3, IMG_ORDER_PIXEL, {0, 1, 2, height}},
        {3, IMG_ORDER_LINE, {0, 1, 2, height}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spp << " order " << c.order << " cut " << c.cuts[1]);
        std::vector<long> heights;
        const Bytes banded = Banded(width, c.spp, c.order, c.cuts, &heights);
        // The reference is one call over the whole page, so a seam at any cut would show as
        // differing bytes.
        EXPECT_EQ(banded, Direct(width, height, c.spp, c.order));
        long total = 0;
        for (long h : heights)
            total += h;
        // Held lines come out with a later band, so the heights must still add up to 30, with no
        // line lost or given twice.
        EXPECT_EQ(total, height);
        // Some lines of the first band must wait for the next one. With a first band of one line,
        // less than 1 means no output at all.
        EXPECT_LT(heights.front(), c.cuts[1]);
    }
}

TEST(EmphasisEdgeTest, WholePageAndRelease)
{
    CImg page;
    MakePage(page, 20, 0, 12, 1);
    CEmphasisEdge filter;
    CEmphasisEdge::INFO rec = Level3(1);
    ASSERT_EQ(filter.IPInterface(page, &rec), RTN_OK);
    EXPECT_EQ(Info(page).lHeight, 12);
    EXPECT_EQ(Data(page), Direct(20, 12, 1));
    // A whole page needs nothing afterwards, so the edge object is already gone when the call
    // returns.
    EXPECT_EQ(filter.edgeInfo().hEdgeFunc, nullptr);

    // An abandoned page: the next setInfo releases the object, the
    // destructor the last one (ASan's leak check watches).
    CImg band;
    MakePage(band, 20, 0, 5, 1);
    ASSERT_EQ(filter.setInfoFirst(band, &rec), RTN_OK);
    // There is no IPLast after this, so the filter still has the edge object and held lines when
    // the next page begins.
    ASSERT_EQ(filter.IPFirst(band), RTN_OK);
    CImg next;
    MakePage(next, 20, 0, 5, 1);
    ASSERT_EQ(filter.setInfoFirst(next, &rec), RTN_OK);
    // Lines left from the abandoned page would otherwise be put in front of the new one.
    EXPECT_EQ(filter.heldLines(), 0);
}

TEST(EmphasisEdgeTest, Refusals)
{
    CEmphasisEdge::INFO good = Level3(1);
    CEmphasisEdge::INFO level0 = good;
    level0.ulLevel = 0;
    CEmphasisEdge::INFO wrongSize = good;
    wrongSize.ulSize = 40;
    struct Case {
        const char* what;
        long bps;
        CEmphasisEdge::INFO* rec;
    };
    Case cases[] = {
        {"null", 8, nullptr},  {"size", 8, &wrongSize}, {"level 0", 8, &level0},
        {"16-bit", 16, &good}, {"1-bit", 1, &good},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg img;
        // The refused depths, 16 and 1 bit, come with a good record, so the image alone causes the
        // refusal.
        ASSERT_TRUE(img.createImg(8, 3, c.bps, 1, IMG_ORDER_PIXEL));
        CEmphasisEdge filter;
        EXPECT_EQ(filter.setInfo(img, c.rec), RTN_PAR);
    }
    CImg img;
    MakePage(img, 8, 0, 4, 1);
    CEmphasisEdge filter;
    // The record is accepted while the image is still consistent, so the refusals below come from
    // the band calls and not from setInfo.
    ASSERT_EQ(filter.setInfo(img, &good), RTN_OK);
    Info(img).lHeight = 9; // more lines than the buffer holds
    EXPECT_EQ(filter.IP(img), RTN_PAR);
    EXPECT_EQ(filter.IPFirst(img), RTN_PAR);
}

TEST(EmphasisEdgeTest, RefusedLastBandKeepsTheHeldLines)
{
    // A last band wider than the page is refused; the object and the held
    // lines stay, so the right last band still ends the page as a whole.
    const long width = 19, height = 24, cut = 10;
    for (unsigned long order : {IMG_ORDER_PIXEL, IMG_ORDER_LINE}) {
        const long spp = order == IMG_ORDER_LINE ? 3 : 1;
        SCOPED_TRACE(order);
        CEmphasisEdge filter;
        CEmphasisEdge::INFO rec = Level3(spp);
        CImg first;
        MakePage(first, width, 0, cut, spp, order);
        ASSERT_EQ(filter.setInfoFirst(first, &rec), RTN_OK);
        ASSERT_EQ(filter.IPFirst(first), RTN_OK);
        const long held = filter.heldLines();
        // Without held lines the checks after the refusal would prove nothing.
        ASSERT_GT(held, 0);

        CImg wide;
        // The band is 20 pixels wide against the page's 19, and everything else about it fits.
        MakePage(wide, width + 1, cut, height - cut, spp, order);
        // Kept to show that the refusal comes before any byte of the band is changed.
        const Bytes wideBefore = Data(wide);
        EXPECT_EQ(filter.IPLast(wide), RTN_PAR);
        EXPECT_NE(filter.edgeInfo().hEdgeFunc, nullptr);
        EXPECT_EQ(filter.heldLines(), held);
        EXPECT_EQ(Info(wide).lHeight, height - cut);
        EXPECT_EQ(Data(wide), wideBefore);

        CImg last;
        MakePage(last, width, cut, height - cut, spp, order);
        ASSERT_EQ(filter.IPLast(last), RTN_OK);
        // The held lines come out on top of the 14 new ones. IPFirst gave 10 - held lines and this
        // gives 14 + held, so together they make the 24 of the page.
        EXPECT_EQ(Info(last).lHeight, height - cut + held);
        EXPECT_EQ(filter.edgeInfo().hEdgeFunc, nullptr);
        // first holds the output of IPFirst, so appending the last band joins the page in order.
        ASSERT_TRUE(first.appendImg(last));
        EXPECT_EQ(Data(first), Direct(width, height, spp, order));
    }
}

} // namespace emphasis_edge_test
