// Gray to binary through the real binarisation library: the slices taken
// from the Tamor tables, the output geometry, bands against the whole page,
// the method object's lifetime and the refusals, which keep the gray page.
// Golden values are worked by hand: at brightness 128 the normal table gives
// 146 and the Vardex table 143; the fixed slice makes a pixel black when it
// is strictly below the slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "llipm/filters/GrayToBinary.h"
#include "llipm/framework/IPController.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace gray_to_binary_test {

using Bytes = std::vector<unsigned char>;

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Padding and unused bits are part of the copy, so the comparisons below also cover what lies past
// the last pixel of a line.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

// A gray page whose pixel (x, y) is value(x, y).
template <class F> void MakeGray(CImg& img, long width, long height, F value, long pad = 0)
{
    // The line length is given outright as width + pad. The resolutions differ, 300 across and 200
    // down, so swapped axes would show in the output.
    ASSERT_TRUE(img.createImg(width, height, width + pad, 8, 1, IMG_ORDER_PIXEL, 300, 200));
    ASSERT_FALSE(img.isNull());
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            Info(img).lpImage[y * (width + pad) + x] = static_cast<unsigned char>(value(x, y));
}

// The fields are set by position, and the last one stays 0. Brightness 128 is the value whose
// table entries are known.
CGrayToBinary::INFO Record(uint32_t method, uint32_t brightness = 128, uint32_t contrast = 0)
{
    return CGrayToBinary::INFO{CGrayToBinary::kInfoSize, method, brightness, contrast, 0};
}

// A page with text-like detail for the methods that carry state.
unsigned char Texture(long x, long y) { return static_cast<unsigned char>((x * 37 + y * 91 + (x * y) % 29) % 256); }

TEST(GrayToBinaryTest, GradientAtTheTableSlice)
{
    // The page is 256 pixels wide with gray equal to x, so each level appears once a line and the
    // slice can be read off as the column where black ends.
    CImg img;
    MakeGray(
        img, 256, 3, [](long x, long) { return x; }, 4);
    CGrayToBinary filter;
    // 128 + 0x1200 is 0x1280, whose low byte is 0x80 = 128, so the slice must be the same 146 as
    // for plain 128.
    CGrayToBinary::INFO rec = Record(0, 128 + 0x1200); // only the low byte counts
    ASSERT_EQ(filter.setInfo(img, &rec), RTN_OK);
    ASSERT_EQ(filter.IP(img), RTN_OK);

    // Pixels 0 to 145 black: 18 whole bytes, then 144 and 145.
    Bytes line(32, 0);
    // 18 bytes cover pixels 0 to 143. Black is a set bit and the leftmost pixel is the highest
    // bit, so 144 and 145 make 0xC0 in the next byte.
    for (int i = 0; i < 18; ++i)
        line[i] = 0xFF;
    line[18] = 0xC0;
    const tagIMAGEINFO& out = Info(img);
    EXPECT_EQ(out.lBps, 1);
    EXPECT_EQ(out.lSpp, 1);
    EXPECT_EQ(out.lWidth, 256);
    EXPECT_EQ(out.lHeight, 3);
    // 256 pixels fit in 32 bytes. The 4 bytes of padding on the gray lines are not carried over.
    EXPECT_EQ(out.lSync, 32);
    EXPECT_EQ(out.lXResolution, 300);
    EXPECT_EQ(out.lYResolution, 200);
    Bytes expected;
    for (int y = 0; y < 3; ++y)
        expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(Data(img), expected);
    // A page done in one call ends there, so the method object is already deleted.
    EXPECT_EQ(filter.binFuncInfo().pBinFunc, nullptr);
}

TEST(GrayToBinaryTest, SlicesOfTheBinarisationRecord)
{
    {
        CImg img;
        MakeGray(img, 40, 8, Texture);
        CGrayToBinary filter;
        CGrayToBinary::INFO rec = Record(0, 128);
        // The band calls are used because the record and its method object outlive IPFirst and can
        // be inspected, while a whole-page call would have let go of them.
        ASSERT_EQ(filter.setInfoFirst(img, &rec), RTN_OK);
        ASSERT_EQ(filter.IPFirst(img), RTN_OK);
        EXPECT_EQ(filter.binFuncInfo().ulSize, kBinFuncInfoHandleSize);
        EXPECT_EQ(filter.binFuncInfo().ulMethod, 0u);
        EXPECT_EQ(filter.binFuncInfo().lSlice, 146);
        EXPECT_EQ(filter.binFuncInfo().lCurrentSlice, 146);
        // The count covers the lines done so far on this page, here the 8 of the first band.
        EXPECT_EQ(filter.binFuncInfo().lLineCount, 8);
        EXPECT_NE(filter.binFuncInfo().pBinFunc, nullptr);
    }
    {
        CImg img;
        MakeGray(img, 64, 64, Texture);
        CGrayToBinary filter;
        CGrayToBinary::INFO rec = Record(CGrayToBinary::kMethodAdaptRegion, 128, 40);
        ASSERT_EQ(filter.setInfoFirst(img, &rec), RTN_OK);
        ASSERT_EQ(filter.IPFirst(img), RTN_OK);
        EXPECT_EQ(filter.binFuncInfo().ulMethod, CGrayToBinary::kMethodAdaptRegion);
        // For this method the slice is the table value turned round: 255 - 143 = 112.
        EXPECT_EQ(filter.binFuncInfo().lSlice, 255 - 143);
        EXPECT_NE(filter.binFuncInfo().pBinFunc, nullptr);
        EXPECT_EQ(Info(img).lBps, 1);
        EXPECT_EQ(Info(img).lSync, 8);
    }
}

TEST(GrayToBinaryTest, OutputGeometry)
{
    struct Case {
        uint32_t method;
        long width, height;
        // A line takes (outWidth + 7) / 8 bytes, so 8 pixels need 1 and 9 need 2. Method 13
        // doubles both sides and both resolutions: 5 x 3 becomes 10 x 6 with 2 bytes a line.
        long outWidth, outHeight, outSync, xdpi, ydpi;
    };
    const Case cases[] = {
        {0, 1, 2, 1, 2, 1, 300, 200}, {0, 5, 2, 5, 2, 1, 300, 200},   {1, 8, 2, 8, 2, 1, 300, 200},
        {0, 9, 2, 9, 2, 2, 300, 200}, {13, 5, 3, 10, 6, 2, 600, 400}, {13, 12, 2, 24, 4, 3, 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.width);
        CImg img;
        // The 3 bytes of padding make the gray line step differ from the width, so the filter has
        // to use the step it is given.
        MakeGray(img, c.width, c.height, Texture, 3);
        CGrayToBinary filter;
        CGrayToBinary::INFO rec = Record(c.method);
        ASSERT_EQ(filter.IPInterface(img, &rec), RTN_OK);
        EXPECT_EQ(Info(img).lWidth, c.outWidth);
        EXPECT_EQ(Info(img).lHeight, c.outHeight);
        EXPECT_EQ(Info(img).lSync, c.outSync);
        // The size follows from the new geometry, for example 2 * 6 = 12 bytes for the doubled 5 x
        // 3 page.
        EXPECT_EQ(Info(img).tImageSize, static_cast<unsigned long>(c.outSync * c.outHeight));
        EXPECT_EQ(Info(img).lXResolution, c.xdpi);
        EXPECT_EQ(Info(img).lYResolution, c.ydpi);
    }
}

TEST(GrayToBinaryTest, FixedSliceLeavesTheUnusedBitsClear)
{
    // Black and white pages: every line is its pixels' bits and nothing
    // else, also when the page's buffer held other bytes before (a heap
    // buffer, and a pooled block a dirty page of the same size left).
    struct Case {
        long width, height;
        unsigned char gray;
    };
    const Case cases[] = {
        {1, 3, 0}, {7, 3, 0}, {9, 3, 255}, {13, 4, 0}, {61, 2, 255}, {64, 2, 0}, {2483, 900, 0}, {2483, 900, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " gray " << int(c.gray));
        // Rounds up to whole bytes: 13 pixels take 2 bytes and 2483 take 311.
        const long sync = (c.width + 7) / 8;
        {
            CImg dirty;
            // This page has the size of the binary output, and the inner block frees it before the
            // filter runs, so its 0xFF bytes may be handed out again for the output buffer.
            ASSERT_TRUE(dirty.createImg(c.width, c.height, sync, 1, 1, IMG_ORDER_PIXEL, 300, 300));
            ASSERT_FALSE(dirty.isNull());
            std::fill_n(Info(dirty).lpImage, Info(dirty).tImageSize, 0xFF);
        }
        CImg img;
        MakeGray(img, c.width, c.height, [&](long, long) { return c.gray; });
        CGrayToBinary filter;
        CGrayToBinary::INFO rec = Record(0);
        ASSERT_EQ(filter.IPInterface(img, &rec), RTN_OK);
        Bytes line(static_cast<size_t>(sync), c.gray == 0 ? 0xFF : 0);
        // Only the pixels in the last byte may be set. For width 13 there are 5 of them, and
        // 0xFF00 >> 5 is 0x07F8, whose low byte 0xF8 has the top five bits. A multiple of 8 is
        // left out because its last byte is full, while a shift by 0 would give 0.
        if (c.gray == 0 && c.width % 8 != 0)
            line.back() = static_cast<unsigned char>(0xFF00u >> (c.width % 8));
        Bytes expected;
        for (long y = 0; y < c.height; ++y)
            expected.insert(expected.end(), line.begin(), line.end());
        ASSERT_EQ(Data(img), expected);
    }
}

TEST(GrayToBinaryTest, BandsEqualTheWholePage)
{
    // 61 pixels leave 3 unused bits in the last of 8 bytes, so these are compared between the two
    // runs as well.
    const long width = 61, height = 30;
    for (uint32_t method : {0u, 1u}) {
        SCOPED_TRACE(method);
        CImg whole;
        MakeGray(whole, width, height, Texture);
        CGrayToBinary direct;
        CGrayToBinary::INFO rec = Record(method, 100);
        // The reference is the same filter class run over the page in one call with the same
        // record.
        ASSERT_EQ(direct.IPInterface(whole, &rec), RTN_OK);

        CIPController<CGrayToBinary> controller;
        CImg joined;
        const long cuts[] = {0, 7, 19, height};
        for (int b = 0; b < 3; ++b) {
            CImg band;
            // cuts[b] is added to the line number, so the bands of 7, 12 and 11 lines hold the
            // same pixels as the whole page.
            MakeGray(band, width, cuts[b + 1] - cuts[b], [&](long x, long y) { return Texture(x, y + cuts[b]); });
            const tagIMAGESTATE state = b == 0 ? IMAGE_STATE_FIRST : b == 2 ? IMAGE_STATE_LAST : IMAGE_STATE_MIDDLE;
            ASSERT_EQ(RunStep(controller, IP_MODE_BANDS, band, &rec, state), RTN_OK);
            if (joined.isNull())
                joined.attachImg(band);
            else
                ASSERT_TRUE(joined.appendImg(band));
        }
        // The last band must have deleted the method object, though the controller still keeps the
        // filter.
        EXPECT_EQ(controller.filter()->binFuncInfo().pBinFunc, nullptr);
        EXPECT_EQ(Info(joined).lHeight, height);
        EXPECT_EQ(Data(joined), Data(whole));
    }
}

TEST(GrayToBinaryTest, AdaptRegionOnTheGatheredPage)
{
    const long width = 64, height = 48;
    CImg whole;
    MakeGray(whole, width, height, Texture);
    CGrayToBinary direct;
    CGrayToBinary::INFO rec = Record(CGrayToBinary::kMethodAdaptRegion, 128, 40);
    ASSERT_EQ(direct.IPInterface(whole, &rec), RTN_OK);

    CIPController<CGrayToBinary> controller;
    CImg out;
    const long cuts[] = {0, 16, 32, height};
    for (int b = 0; b < 3; ++b) {
        CImg band;
        MakeGray(band, width, cuts[b + 1] - cuts[b], [&](long x, long y) { return Texture(x, y + cuts[b]); });
        const tagIMAGESTATE state = b == 2 ? IMAGE_STATE_LAST : b == 0 ? IMAGE_STATE_FIRST : IMAGE_STATE_MIDDLE;
        // Bands are gathered in this mode and the method runs on the full page at the last step,
        // so the output must match the direct run exactly.
        ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, band, &rec, state), RTN_OK);
        // The earlier steps give no output to keep; only the last band comes back as the finished
        // page.
        if (b == 2)
            out.attachImg(band);
    }
    EXPECT_EQ(Data(out), Data(whole));
    EXPECT_EQ(controller.filter()->binFuncInfo().pBinFunc, nullptr);
}

TEST(GrayToBinaryTest, HandleReleasedAroundPages)
{
    CGrayToBinary filter;
    CGrayToBinary::INFO rec = Record(1);
    CImg band;
    MakeGray(band, 20, 4, Texture);
    ASSERT_EQ(filter.setInfoFirst(band, &rec), RTN_OK);
    ASSERT_EQ(filter.IPFirst(band), RTN_OK);
    const long firstCount = filter.binFuncInfo().lLineCount;
    EXPECT_EQ(firstCount, 4);

    // An abandoned page: the next first band starts over.
    CImg next;
    MakeGray(next, 20, 4, Texture);
    // No second setInfoFirst is needed: the record stays, and IPFirst itself begins a new page. A
    // count of 4 and not 8 shows that the first page was dropped.
    ASSERT_EQ(filter.IPFirst(next), RTN_OK);
    EXPECT_EQ(filter.binFuncInfo().lLineCount, 4);
    CImg middle;
    MakeGray(middle, 20, 3, Texture);
    ASSERT_EQ(filter.IPMiddle(middle), RTN_OK);
    // The count goes on over the bands of a page, 4 + 3 = 7.
    EXPECT_EQ(filter.binFuncInfo().lLineCount, 7);
    CImg last;
    // A page may end without further lines. The call still has to succeed, delete the method
    // object and clear the count.
    ASSERT_EQ(filter.IPLast(last), RTN_OK); // empty last band
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(filter.binFuncInfo().pBinFunc, nullptr);
    EXPECT_EQ(filter.binFuncInfo().lLineCount, 0);

    // Left holding a method object: the destructor deletes it (ASan's leak
    // check would see it otherwise).
    CImg again;
    MakeGray(again, 20, 4, Texture);
    // The filter can be used again after a page has ended, still with the record set at the start.
    ASSERT_EQ(filter.IPFirst(again), RTN_OK);
    EXPECT_NE(filter.binFuncInfo().pBinFunc, nullptr);
}

TEST(GrayToBinaryTest, RefusedMethodKeepsTheGrayPage)
{
    for (uint32_t method : {7u, 9u, 200u}) {
        SCOPED_TRACE(method);
        CImg img;
        MakeGray(img, 16, 4, Texture);
        const Bytes before = Data(img);
        CGrayToBinary filter;
        CGrayToBinary::INFO rec = Record(method);
        // setInfo takes any of these method numbers; the refusal comes only when the band is
        // processed.
        ASSERT_EQ(filter.setInfo(img, &rec), RTN_OK);
        EXPECT_EQ(filter.IP(img), RTN_PAR);
        EXPECT_EQ(Info(img).lBps, 8);
        // The refusal must come before the gray buffer is replaced, so the caller still has the
        // page it passed in.
        EXPECT_EQ(Data(img), before);
    }
}

TEST(GrayToBinaryTest, BadRecordsAndImages)
{
    CGrayToBinary::INFO good = Record(0);
    CGrayToBinary::INFO shortRec = good;
    // A size of 16 is shorter than the five-field record, whose contents are otherwise valid.
    shortRec.ulSize = 16;
    struct Case {
        const char* what;
        long bps, spp;
        CGrayToBinary::INFO* rec;
    };
    Case cases[] = {
        {"null record", 8, 1, nullptr}, {"short record", 8, 1, &shortRec},
        {"16-bit", 16, 1, &good},       {"colour", 8, 3, &good},
        {"1-bit", 1, 1, &good},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg img;
        // A new image for each case, with only the depth, the samples or the record wrong, so that
        // each refusal has one cause.
        ASSERT_TRUE(img.createImg(8, 2, c.bps, c.spp, IMG_ORDER_PIXEL));
        CGrayToBinary filter;
        EXPECT_EQ(filter.setInfo(img, c.rec), RTN_PAR);
        EXPECT_EQ(filter.setInfoFirst(img, c.rec), RTN_PAR);
    }

    // A record that claims more lines than its buffer holds.
    CImg img;
    MakeGray(img, 8, 4, Texture);
    CGrayToBinary filter;
    ASSERT_EQ(filter.setInfo(img, &good), RTN_OK);
    // The header now claims 5 lines over a buffer made for 4. The record was accepted before this,
    // so IP itself must compare the height with the buffer.
    Info(img).lHeight = 5;
    EXPECT_EQ(filter.IP(img), RTN_PAR);
    // The true height is put back so that the header fits its buffer again; the depth of 8 then
    // shows that nothing was converted.
    Info(img).lHeight = 4;
    EXPECT_EQ(Info(img).lBps, 8);
}

} // namespace gray_to_binary_test
