// Make page: the reordering between pixel and line order (8 and 16-bit
// samples, lines with padding) against a per-pixel reference, one-sample
// images, JPEG output, the refusals and the scratch line's failure, and a
// page gathered by the band controller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/framework/IPController.h"
#include "llipm/geometry/MakePage.h"
#include "support/BareJpeg.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace make_page_test {

using Bytes = std::vector<unsigned char>;
constexpr long kDpi = 300;

// Refers to the image's own header through CImg's pointer conversion, so tests can both read
// fields and overwrite them in place to stage a bad header.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Copies the full tImageSize bytes, line padding included, so the snapshot outlives a buffer that
// the filter rewrites or replaces.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

// An image whose bytes differ from their neighbours; sync 0: minimal lines.
void Make(CImg& img, long width, long height, long sync, long bps, long spp, unsigned long order)
{
    // The minimal length depends on the order because lSync counts a whole line in pixel order but
    // one plane's line in line order: 2 pixels of three 8-bit samples give 6 against 2.
    if (sync == 0)
        sync = CImg::calcMinSync(width, bps, spp, order);
    // The helper returns void because gtest's ASSERT macros leave the function with a plain
    // return; a failure here ends Make, not the test that called it.
    ASSERT_TRUE(img.createImg(width, height, sync, bps, spp, order, kDpi, kDpi));
    ASSERT_FALSE(img.isNull());
    // The step 7 is odd, so 256 bytes in a row differ from one another even after wrapping (1, 8,
    // 15, ..., at i = 37 it is 260, stored as 4). A sample moved to a wrong place nearby therefore
    // shows.
    for (unsigned long i = 0; i < Info(img).tImageSize; ++i)
        Info(img).lpImage[i] = static_cast<unsigned char>(i * 7 + 1);
}

// A set-up failure is only recorded, and the returned code is IP's own. Unsupported targets such
// as 2 or -1 thus have to pass setInfo and be refused by IP.
RTN Reorder(CMakePage& filter, CImg& img, int32_t target)
{
    EXPECT_EQ(filter.setInfo(img, &target), RTN_OK);
    return filter.IP(img);
}

// gtest builds a new fixture for each test, so the filter starts fresh there, while the loops
// inside a test reuse it and also check that no state carries over from one page to the next.
class MakePageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown also runs after a fatal assertion has left the test early, so an allocation
        // failure still armed at that point can't reach the next test.
        ImgFailAllocationForTest(0);
        Qor::QorLogger::releaseGlobalLogger();
    }
    CMakePage filter;
};

TEST_F(MakePageTest, TwoPixelsToLineOrderAndBack)
{
    CImg img;
    Make(img, 2, 1, 6, 8, 3, IMG_ORDER_PIXEL);
    std::memcpy(Info(img).lpImage, "\1\2\3\4\5\6", 6);

    ASSERT_EQ(Reorder(filter, img, MAKEPAGE_LINE_ORDER), RTN_OK);
    EXPECT_EQ(Data(img), (Bytes{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(Info(img).lSync, 2);
    EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_LINE);
    EXPECT_TRUE(CImg::checkInfo(img));

    ASSERT_EQ(Reorder(filter, img, MAKEPAGE_PIXEL_ORDER), RTN_OK);
    EXPECT_EQ(Data(img), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Info(img).lSync, 6);
    EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_PIXEL);
}

// Round trips of three-sample pages whose lines carry padding; every
// sample is checked against where a per-pixel walk puts it.
TEST_F(MakePageTest, RoundTripsMoveWholeSamples)
{
    struct Case {
        const char* name;
        long width, height, sync, bps;
        // The division rounds down to whole samples: 19 / 3 gives 6, while for 16-bit samples 23 /
        // 3 = 7 becomes 6 and 27 / 3 = 9 becomes 8. An odd plane length would split a 16-bit
        // sample.
        long plane; // expected plane line: sync / 3 in whole samples
    };
    const Case cases[] = {
        {"8-bit, sync a multiple of 3", 5, 4, 15, 8, 5},
        {"8-bit, sync 3 x 6 + 1", 5, 4, 19, 8, 6},
        {"8-bit, sync 3 x 6 + 2", 5, 3, 20, 8, 6},
        {"16-bit, minimal", 3, 2, 18, 16, 6},
        {"16-bit, sync 23: planes of 6 bytes", 3, 2, 23, 16, 6},
        {"16-bit, sync 27: planes of 8 bytes", 3, 2, 27, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        Make(img, c.width, c.height, c.sync, c.bps, 3, IMG_ORDER_PIXEL);
        const Bytes original = Data(img);
        const long s = c.bps / 8;

        ASSERT_EQ(Reorder(filter, img, MAKEPAGE_LINE_ORDER), RTN_OK);
        EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_LINE);
        EXPECT_EQ(Info(img).lSync, c.plane);
        // The remainder of the padding is dropped, so the size can shrink: sync 19 with 4 lines is
        // 76 bytes before and 3 * 6 * 4 = 72 after.
        EXPECT_EQ(Info(img).tImageSize, static_cast<unsigned long>(3 * c.plane * c.height));
        EXPECT_TRUE(CImg::checkInfo(img));
        const unsigned char* planar = Info(img).lpImage;
        // Both offsets are worked out independently of the filter. With sync 27 and planes of 8
        // bytes, y = 1, x = 2, ch = 1, b = 0 compares planar byte 24 + 8 + 4 = 36 with original
        // byte 27 + 7 * 2 = 41. Padding bytes are not compared.
        for (long y = 0; y < c.height; ++y)
            for (long x = 0; x < c.width; ++x)
                for (long ch = 0; ch < 3; ++ch)
                    for (long b = 0; b < s; ++b)
                        ASSERT_EQ(planar[y * 3 * c.plane + ch * c.plane + x * s + b],
                                  original[y * c.sync + (3 * x + ch) * s + b])
                            << y << "," << x << "," << ch;

        ASSERT_EQ(Reorder(filter, img, MAKEPAGE_PIXEL_ORDER), RTN_OK);
        EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_PIXEL);
        // The way back doesn't restore the first line length: a page that came with sync 19
        // returns with 18, which is why the two buffers below are walked with different strides.
        EXPECT_EQ(Info(img).lSync, 3 * c.plane);
        EXPECT_TRUE(CImg::checkInfo(img));
        const unsigned char* pixels = Info(img).lpImage;
        for (long y = 0; y < c.height; ++y)
            for (long i = 0; i < 3 * c.width * s; ++i)
                ASSERT_EQ(pixels[y * 3 * c.plane + i], original[y * c.sync + i]) << y << "," << i;
    }
}

TEST_F(MakePageTest, OneSampleImagesOnlyChangeTheirOrder)
{
    for (long bps : {1L, 8L, 16L}) {
        SCOPED_TRACE(bps);
        CImg img;
        // Nine pixels need 2, 9 or 18 bytes at 1, 8 or 16 bits, so a sync of 20 leaves padding at
        // each depth, and this padding has to survive as well.
        Make(img, 9, 3, 20, bps, 1, IMG_ORDER_PIXEL);
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        ASSERT_EQ(Reorder(filter, img, MAKEPAGE_LINE_ORDER), RTN_OK);
        tagIMAGEINFO expected = before;
        expected.ulRGBOrder = IMG_ORDER_LINE;
        // Comparing the header bytewise includes lpImage, so the filter must keep the same buffer
        // and not swap in an equal copy.
        EXPECT_EQ(std::memcmp(&Info(img), &expected, sizeof expected), 0);
        ASSERT_EQ(Reorder(filter, img, MAKEPAGE_PIXEL_ORDER), RTN_OK);
        EXPECT_EQ(std::memcmp(&Info(img), &before, sizeof before), 0);
        EXPECT_EQ(Data(img), data);
    }
}

// Calls that must leave the page exactly as it was.
TEST_F(MakePageTest, RefusalsLeaveThePage)
{
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
        int32_t target;
        long extra_height; // lines claimed beyond the buffer
        RTN expected;
    };
    // The codes tell the causes apart: RTN_NOSPT for a target or source order the filter doesn't
    // handle, RTN_DEBUG for colour samples below 8 bits, RTN_PAR for line order to JPEG and for
    // headers claiming more than the buffer holds.
    const Case cases[] = {
        {"target 2", 8, 3, IMG_ORDER_PIXEL, 2, 0, RTN_NOSPT},
        {"negative target", 8, 3, IMG_ORDER_PIXEL, -1, 0, RTN_NOSPT},
        {"4-bit colour to line order", 4, 3, IMG_ORDER_PIXEL, MAKEPAGE_LINE_ORDER, 0, RTN_DEBUG},
        {"1-bit colour to pixel order", 1, 3, IMG_ORDER_LINE, MAKEPAGE_PIXEL_ORDER, 0, RTN_DEBUG},
        {"order 2 to pixel order", 8, 3, 2, MAKEPAGE_PIXEL_ORDER, 0, RTN_NOSPT},
        {"order 2 to line order", 8, 3, 2, MAKEPAGE_LINE_ORDER, 0, RTN_NOSPT},
        {"JPEG stream to line order", 8, 3, IMG_ORDER_JPEG, MAKEPAGE_LINE_ORDER, 0, RTN_NOSPT},
        {"line order to JPEG", 8, 3, IMG_ORDER_LINE, MAKEPAGE_JPEG, 0, RTN_PAR},
        {"lines beyond the buffer", 8, 3, IMG_ORDER_PIXEL, MAKEPAGE_LINE_ORDER, 1, RTN_PAR},
        {"planes beyond the buffer", 16, 3, IMG_ORDER_LINE, MAKEPAGE_PIXEL_ORDER, 1, RTN_PAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        // Orders numbered above line order are built as ordinary pixel order pages and only
        // relabelled afterwards, so the refusal has to come from the order field alone.
        const bool stream = c.order > IMG_ORDER_LINE;
        Make(img, 4, 2, 0, c.bps, c.spp, stream ? IMG_ORDER_PIXEL : c.order);
        Info(img).ulRGBOrder = c.order;
        // Only the header grows. For the 8-bit case the buffer holds 2 lines of 12 bytes, 24 in
        // all, while the header now claims 36.
        Info(img).lHeight += c.extra_height;
        // The snapshot is taken after the header was altered, since the altered header is what has
        // to come back unchanged.
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        EXPECT_EQ(Reorder(filter, img, c.target), c.expected);
        EXPECT_EQ(std::memcmp(&Info(img), &before, sizeof before), 0);
        EXPECT_EQ(Data(img), data);
    }
}

TEST_F(MakePageTest, ScratchLineFailureLeavesThePage)
{
    for (unsigned long order : {IMG_ORDER_PIXEL, IMG_ORDER_LINE}) {
        SCOPED_TRACE(order);
        CImg img;
        Make(img, 4, 2, 0, 8, 3, order);
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        int32_t target = order == IMG_ORDER_PIXEL ? MAKEPAGE_LINE_ORDER : MAKEPAGE_PIXEL_ORDER;
        // Set-up runs before the failure is armed, so the failing allocation is one made by IP.
        ASSERT_EQ(filter.setInfo(img, &target), RTN_OK);
        ImgFailAllocationForTest(1);
        EXPECT_EQ(filter.IP(img), RTN_NOMEM);
        // Switched off within the pass because the next pass has to create its image again.
        ImgFailAllocationForTest(0);
        EXPECT_EQ(std::memcmp(&Info(img), &before, sizeof before), 0);
        EXPECT_EQ(Data(img), data);
    }
}

TEST_F(MakePageTest, PixelOrderPageBecomesADecodableJpegStream)
{
    CImg img;
    Make(img, 24, 16, 0, 8, 3, IMG_ORDER_PIXEL);
    // A flat page leaves JPEG's lossy coding almost nothing to lose, which is what makes the
    // tolerance of 1 per decoded sample below workable.
    std::memset(Info(img).lpImage, 0x80, Info(img).tImageSize);
    // The target lies above MAKEPAGE_JPEG and must still be taken as a request for JPEG, not
    // refused like target 2.
    ASSERT_EQ(Reorder(filter, img, MAKEPAGE_JPEG + 5), RTN_OK);
    EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_JPEG);

    qortest::BareImage decoded;
    qortest::BareDecode(Info(img).lpImage, Info(img).tImageSize, decoded);
    EXPECT_EQ(decoded.width, 24);
    EXPECT_EQ(decoded.height, 16);
    EXPECT_EQ(decoded.components, 3);
    for (unsigned char v : decoded.pixels)
        ASSERT_LE(std::abs(v - 0x80), 1);

    // Already a stream: left as it is.
    const unsigned char* stream = Info(img).lpImage;
    const unsigned long size = Info(img).tImageSize;
    // Called directly, without setInfo. An unchanged pointer and size show that the stream was
    // neither coded a second time nor copied.
    EXPECT_EQ(filter.toJpegOrder(img), RTN_OK);
    EXPECT_EQ(Info(img).lpImage, stream);
    EXPECT_EQ(Info(img).tImageSize, size);
}

TEST_F(MakePageTest, WholePagesOnly)
{
    CImg img;
    Make(img, 2, 1, 0, 8, 3, IMG_ORDER_PIXEL);
    const Bytes data = Data(img);
    EXPECT_STREQ(filter.getName(), "MakePage");
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    int32_t target = MAKEPAGE_LINE_ORDER;
    // The band set-ups succeed and only the band processing is refused, so a caller learns of the
    // refusal from the IP calls.
    EXPECT_EQ(filter.setInfoFirst(img, &target), RTN_OK);
    EXPECT_EQ(filter.IPFirst(img), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoMiddle(img, &target), RTN_OK);
    EXPECT_EQ(filter.IPMiddle(img), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoLast(img, &target), RTN_OK);
    EXPECT_EQ(filter.IPLast(img), RTN_NOSPT);
    EXPECT_EQ(Data(img), data);
    // The band setters stored the target: the whole page goes to line order.
    EXPECT_EQ(filter.IP(img), RTN_OK);
    EXPECT_EQ(Info(img).ulRGBOrder, IMG_ORDER_LINE);

    CImg empty;
    // The filter still holds the line order target here; an image without a page counts as nothing
    // to do, not as an error.
    EXPECT_EQ(filter.IP(empty), RTN_OK);
    EXPECT_TRUE(empty.isNull());
}

// The chain's way: bands gathered by the controller, the joined page
// reordered once.
TEST_F(MakePageTest, GatheredBandsBecomeOneLineOrderPage)
{
    CIPController<CMakePage> controller;
    int32_t target = MAKEPAGE_LINE_ORDER;
    CImg first;
    Make(first, 2, 1, 0, 8, 3, IMG_ORDER_PIXEL);
    std::memcpy(Info(first).lpImage, "\1\2\3\4\5\6", 6);
    CImg last;
    Make(last, 2, 1, 0, 8, 3, IMG_ORDER_PIXEL);
    // The escapes are octal: 10 to 14 stand for 8 to 12, so this line carries on the first band's
    // count with 7 to 12.
    std::memcpy(Info(last).lpImage, "\7\10\11\12\13\14", 6);

    // The first band is taken in and its image left empty. The output appears only in the image
    // passed with IMAGE_STATE_LAST, which then holds the lines of both bands.
    EXPECT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, first, &target, IMAGE_STATE_FIRST), RTN_OK);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, last, &target, IMAGE_STATE_LAST), RTN_OK);
    EXPECT_EQ(Info(last).lHeight, 2);
    EXPECT_EQ(Info(last).lSync, 2);
    EXPECT_EQ(Info(last).ulRGBOrder, IMG_ORDER_LINE);
    // Planes are interleaved line by line: the three plane lines of the first line (1 4, 2 5, 3 6)
    // come before those of the second, not one full plane after another.
    EXPECT_EQ(Data(last), (Bytes{1, 4, 2, 5, 3, 6, 7, 10, 8, 11, 9, 12}));
}

} // namespace make_page_test
