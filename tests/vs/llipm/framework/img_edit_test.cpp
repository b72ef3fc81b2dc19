// Whole-image edits: the conversions' pixel values (set bit = white), the
// dispatchers, refusals that leave the image alone, and FillColor's
// clamping and painting.  Expected bytes are worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "llipm/Qor/QorImgEdit.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using Qor::tagRECT;
using Qor::tagRGBQUAD;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace img_edit_test {

using Bytes = std::vector<unsigned char>;
// Exercises CImgEdit on tiny images whose bytes can be followed by hand. Make builds an image from
// literal bytes, a conversion or FillColor works on it in place, and Data and ExpectFormat read
// back the buffer and the record. Refusals are checked the other way round, with the record and
// bytes taken before the call and compared after it. The tests share only constants, so they can
// run in any order; the one that makes an allocation fail switches that off again itself.
constexpr long kDpi = 200;
// Marks the bytes of a line beyond its pixels. A conversion that took padding for pixels, or a
// fill that strayed into it, would show in the expected bytes.
constexpr unsigned char kPad = 0xEE;

// Gives a reference to the image's own record, so it shows later changes; a test that needs the
// old values has to copy them first.
const tagIMAGEINFO& Info(const CImg& img) { return *static_cast<const tagIMAGEINFO*>(img); }

// An image of the given format whose buffer holds data (tImageSize bytes).
void Make(CImg& img, long width, long height, long sync, long bps, long spp, unsigned long order, const Bytes& data)
{
    // The vertical resolution is half the horizontal one, 100 against 200, so that a conversion
    // which swaps the two is caught by ExpectFormat.
    ASSERT_TRUE(img.createImg(width, height, sync, bps, spp, order, kDpi, kDpi / 2));
    ASSERT_FALSE(img.isNull());
    // Guards the copy below: a literal of the wrong length stops here instead of running past a
    // buffer. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(Info(img).tImageSize, data.size());
    std::memcpy(Info(img).lpImage, data.data(), data.size());
}

Bytes Data(const CImg& img)
{
    const tagIMAGEINFO& info = Info(img);
    // A copy of the whole buffer, padding included, which stays valid when a conversion replaces
    // the image's buffer.
    return Bytes(info.lpImage, info.lpImage + info.tImageSize);
}

// The result format of a conversion: pixel order, minimal lines, position
// 0, the source's size and resolutions.
void ExpectFormat(const CImg& img, long width, long height, long bps, long spp, long sync)
{
    const tagIMAGEINFO& info = Info(img);
    EXPECT_EQ(info.lWidth, width);
    EXPECT_EQ(info.lHeight, height);
    EXPECT_EQ(info.lBps, bps);
    EXPECT_EQ(info.lSpp, spp);
    EXPECT_EQ(info.lSync, sync);
    // No slack is allowed: the size must be exactly the lines times their minimal length.
    EXPECT_EQ(info.tImageSize, static_cast<unsigned long>(sync * height));
    EXPECT_EQ(info.ulRGBOrder, IMG_ORDER_PIXEL);
    EXPECT_EQ(info.lXpos, 0);
    EXPECT_EQ(info.lYpos, 0);
    EXPECT_EQ(info.lXResolution, kDpi);
    EXPECT_EQ(info.lYResolution, kDpi / 2);
}

TEST(ImgEdit, BinaryToGraySetBitsAreWhite)
{
    CImg img;
    // 0xA0 0xC0 is 1010 0000 11 in the 10 pixels used, which gives 255 0 255 0 0 0 0 0 255 255.
    // The third byte of each line is padding and must not become pixels.
    Make(img, 10, 2, 3, 1, 1, IMG_ORDER_PIXEL, {0xA0, 0xC0, kPad, 0xFF, 0xFF, kPad});
    // A position other than 0 shows two things: the result's lXpos goes back to 0, and the line is
    // still converted from its first column.
    static_cast<tagIMAGEINFO*>(img)->lXpos = 4;
    ASSERT_TRUE(CImgEdit::BinaryToGray(img));
    ExpectFormat(img, 10, 2, 8, 1, 10);
    EXPECT_EQ(Data(img), (Bytes{255, 0,   255, 0,   0,   0,   0,   0,   255, 255, //
                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(ImgEdit, GrayToBinaryCutsAt128AndClearsTrailingBits)
{
    CImg img;
    // The cut gives 1 0 1 0 1, and the three unused low bits stay 0, so the byte is 1010 1000 or
    // 0xA8. The values 127 and 128 pin both sides of the threshold.
    Make(img, 5, 1, 6, 8, 1, IMG_ORDER_PIXEL, {200, 127, 128, 0, 255, kPad});
    ASSERT_TRUE(CImgEdit::GrayToBinary(img));
    ExpectFormat(img, 5, 1, 1, 1, 1);
    EXPECT_EQ(Data(img), Bytes{0xA8});
}

TEST(ImgEdit, GrayToColorRepeatsTheValue)
{
    CImg img;
    Make(img, 2, 1, 3, 8, 1, IMG_ORDER_PIXEL, {7, 250, kPad});
    ASSERT_TRUE(CImgEdit::GrayToColor(img));
    ExpectFormat(img, 2, 1, 8, 3, 6);
    EXPECT_EQ(Data(img), (Bytes{7, 7, 7, 250, 250, 250}));
}

TEST(ImgEdit, ColorToGrayWeighsRedGreenBlueInEitherOrder)
{
    // Red, green and white pixels give 75, 151 and 255.
    CImg pixel;
    // Lines of 10 bytes hold 9 bytes of pixels and one of padding, so the length of a line cannot
    // stand in for its width.
    Make(pixel, 3, 1, 10, 8, 3, IMG_ORDER_PIXEL, {255, 0, 0, 0, 255, 0, 255, 255, 255, kPad});
    ASSERT_TRUE(CImgEdit::ColorToGray(pixel));
    ExpectFormat(pixel, 3, 1, 8, 1, 3);
    EXPECT_EQ(Data(pixel), (Bytes{75, 151, 255}));

    CImg planar;
    // The same three pixels as above, but as a red, a green and a blue row. In this order lSync is
    // the length of one plane's row, so the single line takes 3 x 4 = 12 bytes.
    Make(planar, 3, 1, 4, 8, 3, IMG_ORDER_LINE, {255, 0, 255, kPad, 0, 255, 255, kPad, 0, 0, 255, kPad});
    ASSERT_TRUE(CImgEdit::ColorToGray(planar));
    ExpectFormat(planar, 3, 1, 8, 1, 3);
    EXPECT_EQ(Data(planar), (Bytes{75, 151, 255}));
}

// One call of a dispatcher. For a refusal the expected output repeats the input's format and
// bytes, so the same checks serve both outcomes.
struct DispatchCase {
    const char* name;
    std::function<bool(CImg&)> op;
    long bps, spp;
    Bytes in; // one line of 2 pixels, minimal length
    bool ok;
    long out_bps, out_spp;
    Bytes out;
};

TEST(ImgEdit, DispatchersPickTheConversionOrRefuse)
{
    const auto gray = CImgEdit::ToGray;
    const auto binary = CImgEdit::ToBinary;
    const auto colour = CImgEdit::ToColor;
    // Colour to binary goes by the gray value: white gives 255 and green 151, both at least 128,
    // so both bits are set and the byte is 0xC0. An image already in the wanted format counts as
    // success and keeps its bytes.
    const DispatchCase cases[] = {
        {"gray from binary", gray, 1, 1, {0x40}, true, 8, 1, {0, 255}},
        {"gray from gray", gray, 8, 1, {3, 4}, true, 8, 1, {3, 4}},
        {"gray from colour", gray, 8, 3, {255, 0, 0, 0, 255, 0}, true, 8, 1, {75, 151}},
        {"gray from 16-bit", gray, 16, 1, {1, 2, 3, 4}, false, 16, 1, {1, 2, 3, 4}},
        {"binary from binary", binary, 1, 1, {0x80}, true, 1, 1, {0x80}},
        {"binary from gray", binary, 8, 1, {127, 128}, true, 1, 1, {0x40}},
        {"binary from colour", binary, 8, 3, {255, 255, 255, 0, 255, 0}, true, 1, 1, {0xC0}},
        {"binary from 4-bit", binary, 4, 1, {0x12}, false, 4, 1, {0x12}},
        {"colour from binary", colour, 1, 1, {0x80}, true, 8, 3, {255, 255, 255, 0, 0, 0}},
        {"colour from gray", colour, 8, 1, {9, 10}, true, 8, 3, {9, 9, 9, 10, 10, 10}},
        {"colour from colour", colour, 8, 3, {1, 2, 3, 4, 5, 6}, true, 8, 3, {1, 2, 3, 4, 5, 6}},
        {"colour from 48-bit", colour, 16, 3, Bytes(12, 1), false, 16, 3, Bytes(12, 1)},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        // With a single line, the number of input bytes is also the line length, so lSync needs no
        // column of its own.
        Make(img, 2, 1, static_cast<long>(c.in.size()), c.bps, c.spp, IMG_ORDER_PIXEL, c.in);
        EXPECT_EQ(c.op(img), c.ok);
        EXPECT_EQ(Info(img).lBps, c.out_bps);
        EXPECT_EQ(Info(img).lSpp, c.out_spp);
        EXPECT_EQ(Data(img), c.out);
    }
}

TEST(ImgEdit, DirectConversionsRefuseOtherFormatsUnchanged)
{
    CImg gray;
    Make(gray, 2, 1, 2, 8, 1, IMG_ORDER_PIXEL, {1, 2});
    CImg colour;
    Make(colour, 1, 1, 3, 8, 3, IMG_ORDER_PIXEL, {1, 2, 3});
    CImg jpeg;
    // The stream has 8 bits and 3 samples just like the colour image, so ColorToGray can tell them
    // apart only by looking beyond the depth.
    ASSERT_TRUE(jpeg.createJpg(1, 8, 3, kDpi, kDpi, 3));
    CImg empty;

    // The order of these operations must match the rows of the table below, which are picked by
    // the same index.
    const std::function<bool(CImg&)> ops[] = {CImgEdit::BinaryToGray, CImgEdit::GrayToBinary, CImgEdit::GrayToColor,
                                              CImgEdit::ColorToGray};
    // Which image each direct conversion must refuse.
    CImg* refused[][3] = {
        {&gray, &colour, &jpeg}, {&colour, &jpeg, &empty}, {&colour, &jpeg, &empty}, {&gray, &jpeg, &empty}};
    for (int op = 0; op < 4; ++op) {
        for (CImg* img : refused[op]) {
            SCOPED_TRACE(op);
            // Copied by value; a reference would follow a change to the record and the comparison
            // could never fail.
            const tagIMAGEINFO before = Info(*img);
            const Bytes data = img->isNull() ? Bytes() : Data(*img);
            EXPECT_FALSE(ops[op](*img));
            // The record includes lpImage, so this also proves that the image still has the same
            // buffer and not an equal copy.
            EXPECT_EQ(std::memcmp(&Info(*img), &before, sizeof before), 0);
            EXPECT_EQ(img->isNull() ? Bytes() : Data(*img), data);
        }
    }
}

TEST(ImgEdit, ARecordThatOverstatesItsBufferIsRefused)
{
    CImg img;
    Make(img, 2, 2, 2, 8, 1, IMG_ORDER_PIXEL, {1, 2, 3, 4});
    static_cast<tagIMAGEINFO*>(img)->lHeight = 3; // 6 bytes claimed, 4 held
    EXPECT_FALSE(CImgEdit::GrayToColor(img));
    // A valid one-pixel rectangle, so that the refusal can come only from the record.
    tagRECT rect = {0, 0, 1, 1};
    EXPECT_FALSE(CImgEdit::FillColor(img, {0, 0, 0, 0}, rect));
    // Only lHeight was overstated; tImageSize is still 4, so reading the data back stays inside
    // the buffer.
    EXPECT_EQ(Data(img), (Bytes{1, 2, 3, 4}));
}

TEST(ImgEdit, ConversionWithoutANewBufferLeavesTheImage)
{
    CImg img;
    Make(img, 2, 1, 2, 8, 1, IMG_ORDER_PIXEL, {100, 200});
    const unsigned char* buffer = Info(img).lpImage;
    // From here the conversion cannot get its new buffer. The hook is switched off before the
    // checks, which is why the result waits in a variable.
    ImgFailAllocationForTest(1);
    const bool done = CImgEdit::GrayToColor(img);
    ImgFailAllocationForTest(0);
    EXPECT_FALSE(done);
    // The same address, not just the same bytes: the old buffer must not be given up before a new
    // one is there.
    EXPECT_EQ(Info(img).lpImage, buffer);
    EXPECT_EQ(Info(img).lSpp, 1);
    EXPECT_EQ(Data(img), (Bytes{100, 200}));
}

// FillColor's quad: blue 1, green 2, red 3, fourth byte 9.
const tagRGBQUAD kQuad = {1, 2, 3, 9};

TEST(ImgEdit, FillColorClampsTheRectangleAndPaintsNothingWhenItCoversTheImage)
{
    CImg img;
    Make(img, 3, 2, 4, 8, 1, IMG_ORDER_PIXEL, {1, 2, 3, kPad, 4, 5, 6, kPad});
    // The rectangle is an in and out argument: {-5, -5, 13, 12} comes back as {0, 0, 3, 2}. That
    // covers the image, so nothing lies beside it and even the padding keeps its value.
    tagRECT rect = {-5, -5, 3 + 10, 2 + 10};
    ASSERT_TRUE(CImgEdit::FillColor(img, kQuad, rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 2);
    EXPECT_EQ(Data(img), (Bytes{1, 2, 3, kPad, 4, 5, 6, kPad}));
}

TEST(ImgEdit, FillColorWithAnEmptyRectanglePaintsWholeLines)
{
    CImg gray;
    Make(gray, 3, 2, 4, 8, 1, IMG_ORDER_PIXEL, {1, 2, 3, kPad, 4, 5, 6, kPad});
    // Left equals right and top equals bottom, so the rectangle protects nothing although it does
    // not start at 0.
    tagRECT rect = {1, 0, 1, 0};
    ASSERT_TRUE(CImgEdit::FillColor(gray, kQuad, rect));
    // Gray takes the quad's fourth byte, and whole lines include the padding: all 8 bytes become
    // 9.
    EXPECT_EQ(Data(gray), Bytes(8, 9));

    // Whole lines of 7 bytes: the 3-byte pattern is cut at the line's end.
    CImg colour;
    Make(colour, 2, 2, 7, 8, 3, IMG_ORDER_PIXEL, Bytes(14, 0x11));
    rect = {0, 0, 0, 0};
    ASSERT_TRUE(CImgEdit::FillColor(colour, kQuad, rect));
    // Pixels are written red, green, blue, so the quad gives 3 2 1. The second line starts again
    // at 3 and does not carry on the pattern cut off in the first.
    EXPECT_EQ(Data(colour), (Bytes{3, 2, 1, 3, 2, 1, 3, 3, 2, 1, 3, 2, 1, 3}));
}

TEST(ImgEdit, FillColorPaintsBesideTheRectangleAndKeepsItsInside)
{
    // Gray 4 x 3, lines of 5 bytes, rectangle columns 1-2 of line 1.
    CImg gray;
    Make(gray, 4, 3, 5, 8, 1, IMG_ORDER_PIXEL,
         {0x11, 0x11, 0x11, 0x11, kPad, 0x11, 0x11, 0x11, 0x11, kPad, 0x11, 0x11, 0x11, 0x11, kPad});
    tagRECT rect = {1, 1, 3, 2};
    ASSERT_TRUE(CImgEdit::FillColor(gray, kQuad, rect));
    EXPECT_EQ(Data(gray), (Bytes{9, 9, 9, 9, 9, 9, 0x11, 0x11, 9, kPad, 9, 9, 9, 9, 9}));

    // Colour 3 x 3, lines of 10 bytes, rectangle the middle pixel; lines
    // 1 and 2 beside it (the second copied from the first).
    CImg colour;
    Make(colour, 3, 3, 10, 8, 3, IMG_ORDER_PIXEL, Bytes(30, 0x11));
    for (int y = 0; y < 3; ++y)
        Info(colour).lpImage[y * 10 + 9] = kPad;
    rect = {1, 1, 2, 3};
    ASSERT_TRUE(CImgEdit::FillColor(colour, kQuad, rect));
    // Column 1 and the padding byte keep their values; only the pixels to the left and right are
    // painted.
    const Bytes beside = {3, 2, 1, 0x11, 0x11, 0x11, 3, 2, 1, kPad};
    Bytes expected = {3, 2, 1, 3, 2, 1, 3, 2, 1, 3};
    expected.insert(expected.end(), beside.begin(), beside.end());
    expected.insert(expected.end(), beside.begin(), beside.end());
    EXPECT_EQ(Data(colour), expected);
}

TEST(ImgEdit, FillColorRefusesOtherFormatsWithImageAndRectangleUnchanged)
{
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
    };
    const Case cases[] = {
        {"colour in line order", 8, 3, IMG_ORDER_LINE},
        {"gray in line order", 8, 1, IMG_ORDER_LINE},
        {"1-bit", 1, 1, IMG_ORDER_PIXEL},
        {"16-bit gray", 16, 1, IMG_ORDER_PIXEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        ASSERT_TRUE(img.createImg(8, 2, c.bps, c.spp, c.order));
        ASSERT_FALSE(img.isNull());
        // Reaches past both sides of the image, so a call that clamped first and looked at the
        // format later would be caught by the altered edges.
        tagRECT rect = {-1, 1, 20, 1};
        EXPECT_FALSE(CImgEdit::FillColor(img, kQuad, rect));
        EXPECT_EQ(rect.left, -1);
        EXPECT_EQ(rect.right, 20);
        // Nothing was written to the buffer, so the zeros expected here also rely on createImg
        // clearing it.
        EXPECT_EQ(Data(img), Bytes(Info(img).tImageSize, 0));
    }
    CImg jpeg;
    ASSERT_TRUE(jpeg.createJpg(2, 8, 1, kDpi, kDpi, 4));
    tagRECT rect = {0, 0, 0, 0};
    EXPECT_FALSE(CImgEdit::FillColor(jpeg, kQuad, rect));
    EXPECT_EQ(Data(jpeg), Bytes(4, 0));
}

TEST(ImgEdit, MemOrAndMemAndWorkOnTheFirstNBytes)
{
    Bytes dst = {0x0F, 0xF0, 0x55};
    Bytes src = {0xF0, 0x0F, 0xAA};
    CImgEdit::MemOr(dst.data(), src.data(), 0);
    EXPECT_EQ(dst, (Bytes{0x0F, 0xF0, 0x55}));
    // A count of 2 must leave the third byte at 0x55, which the AND below then turns to 0 against
    // 0xAA.
    CImgEdit::MemOr(dst.data(), src.data(), 2);
    EXPECT_EQ(dst, (Bytes{0xFF, 0xFF, 0x55}));
    CImgEdit::MemAnd(dst.data(), src.data(), 3);
    EXPECT_EQ(dst, (Bytes{0xF0, 0x0F, 0x00}));
}

} // namespace img_edit_test
