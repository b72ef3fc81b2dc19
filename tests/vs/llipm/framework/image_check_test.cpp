// The image check of the pipeline's filters: the format read, and every
// line and column walked inside the buffer.  A refused image is untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "llipm/framework/ImageCheck.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// Checks CheckImage by its return code and by what it leaves alone. The first test builds a valid
// image for each table entry, spoils its record, then compares the result, the record and the
// pixel bytes. The second varies the list of accepted formats and ends with images that have no
// buffer. A change to the record never resizes the buffer, so a wrong answer from the check would
// mean a walk outside real memory.
TEST(ImageCheck, RefusesImagesWhoseWalkLeavesTheBuffer)
{
    // A 4 x 3 page of 8-bit gray (lSync 4, 12 bytes) or colour in line
    // order (lSync 4, 36 bytes), then one record word changed in place.
    struct Case {
        const char* what;
        long spp;
        unsigned long order;
        // Decides whether lXpos counts as the start of the column walk; the same lXpos of 1 is
        // refused with Xpos and accepted with Zero.
        FirstColumn start;
        std::function<void(tagIMAGEINFO&)> change;
        RTN expected;
    };
    // Limits to trace: a line holds 4 bytes, so width 5 is too long, and 4 lines need 16 bytes of
    // the 12. The last height times 4 would wrap to 4 in 64 bits and seem to fit, so the check
    // must notice the overflow itself.
    const Case cases[] = {
        {"gray as made", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO&) {}, RTN_OK},
        {"planar as made", 3, IMG_ORDER_LINE, FirstColumn::Zero, [](tagIMAGEINFO&) {}, RTN_OK},
        {"buffer short of its lines", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.tImageSize = 11; },
         RTN_PAR},
        {"more lines than the buffer", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.lHeight = 4; },
         RTN_PAR},
        {"fewer lines: fine", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.lHeight = 2; }, RTN_OK},
        {"line shorter than its pixels", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.lWidth = 5; },
         RTN_PAR},
        {"columns from lXpos past the line", 1, IMG_ORDER_PIXEL, FirstColumn::Xpos,
         [](tagIMAGEINFO& i) { i.lXpos = 1; }, RTN_PAR},
        {"columns from lXpos inside a narrower walk", 1, IMG_ORDER_PIXEL, FirstColumn::Xpos,
         [](tagIMAGEINFO& i) {
             // Columns 1 to 3 end exactly at the 4-byte line, the widest walk that still fits.
             i.lXpos = 1;
             i.lWidth = 3;
         },
         RTN_OK},
        {"lXpos ignored from column 0", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.lXpos = 1; },
         RTN_OK},
        {"negative lXpos", 1, IMG_ORDER_PIXEL, FirstColumn::Xpos,
         [](tagIMAGEINFO& i) {
             // The sum -1 + 3 is only 2 and would fit the line, so the sign itself must be
             // refused.
             i.lXpos = -1;
             i.lWidth = 3;
         },
         RTN_PAR},
        {"planar lines: three planes per line", 3, IMG_ORDER_LINE, FirstColumn::Zero,
         [](tagIMAGEINFO& i) { i.tImageSize = 35; }, RTN_PAR},
        {"planar read as interleaved", 3, IMG_ORDER_LINE, FirstColumn::Zero,
         [](tagIMAGEINFO& i) { i.ulRGBOrder = IMG_ORDER_PIXEL; }, RTN_PAR},
        {"JPEG order", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.ulRGBOrder = 3; }, RTN_PAR},
        {"order 2", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.ulRGBOrder = 2; }, RTN_PAR},
        {"a format not read", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.lBps = 16; }, RTN_PAR},
        {"negative line length", 1, IMG_ORDER_PIXEL, FirstColumn::Zero, [](tagIMAGEINFO& i) { i.lSync = -4; }, RTN_PAR},
        {"width overflowing the bits", 1, IMG_ORDER_PIXEL, FirstColumn::Xpos,
         [](tagIMAGEINFO& i) { i.lXpos = 0x7fffffffffffffffL; }, RTN_PAR},
        {"lines overflowing the bytes", 1, IMG_ORDER_PIXEL, FirstColumn::Zero,
         [](tagIMAGEINFO& i) { i.lHeight = 0x4000000000000001L; }, RTN_PAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImg img;
        ASSERT_TRUE(img.createImg(4, 3, 8, c.spp, c.order, 300, 300));
        tagIMAGEINFO* info = img;
        // Filled before the change, while tImageSize still tells the real size of the buffer.
        for (unsigned long i = 0; i < info->tImageSize; ++i)
            info->lpImage[i] = static_cast<unsigned char>(i);
        c.change(*info);
        // Copied after the change, so the comparison below sees only what CheckImage itself may
        // have written.
        const tagIMAGEINFO before = *info;
        // Worked out from the samples, 12 bytes each, because some cases have altered tImageSize
        // by now.
        const unsigned long bytes = c.spp * 12;
        // Colour is accepted in line order only, which is why the same page relabelled as pixel
        // order is refused.
        EXPECT_EQ(c.expected, CheckImage(img, {{8, 1, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_LINE}}, c.start));
        EXPECT_EQ(0, std::memcmp(&before, info, sizeof before));
        for (unsigned long i = 0; i < bytes; ++i)
            ASSERT_EQ(static_cast<unsigned char>(i), info->lpImage[i]);
    }
}

TEST(ImageCheck, FormatsAndEmptyImages)
{
    CImg gray;
    ASSERT_TRUE(gray.createImg(4, 3, 8, 1, IMG_ORDER_LINE, 300, 300));
    // one-sample images have one layout in both orders
    EXPECT_EQ(RTN_OK, CheckImage(gray, {{8, 1, IMG_ORDER_PIXEL}}));
    // Each entry differs in one property, the samples or the bits, and a partial match is not
    // enough.
    EXPECT_EQ(RTN_PAR, CheckImage(gray, {{8, 3, IMG_ORDER_PIXEL}, {1, 1, IMG_ORDER_PIXEL}}));

    CImg binary;
    ASSERT_TRUE(binary.createImg(9, 2, 1, 1, IMG_ORDER_PIXEL, 300, 300)); // 2 bytes a line
    EXPECT_EQ(RTN_OK, CheckImage(binary, {{1, 1, IMG_ORDER_PIXEL}}));
    // 17 pixels need 3 bytes, but the line keeps its 2.
    static_cast<tagIMAGEINFO*>(binary)->lWidth = 17;
    EXPECT_EQ(RTN_PAR, CheckImage(binary, {{1, 1, IMG_ORDER_PIXEL}}));

    CImg empty;
    EXPECT_EQ(RTN_PAR, CheckImage(empty, {{8, 1, IMG_ORDER_PIXEL}}));
    // a record that claims lines without a buffer
    tagIMAGEINFO* info = empty;
    *info = {sizeof(tagIMAGEINFO), nullptr, 0, 0, 4, 3, 4, 12, 8, 1, 0, 300, 300};
    // Sizes and lengths agree with each other here, so only the null lpImage can give the refusal
    // away.
    EXPECT_EQ(RTN_PAR, CheckImage(empty, {{8, 1, IMG_ORDER_PIXEL}}));
    *info = tagIMAGEINFO();
}
