// Colour to gray: the weighted sum worked by hand, the gray page's geometry,
// and the refusals, which leave the colour page as it came.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "llipm/filters/ColorToGray.h"
#include "llipm/framework/IPController.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace color_to_gray_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using filterkit::RunPage;

// Every page gets position (7, 11) and resolution 200 by 300, all different, so a swapped or
// dropped value shows in the geometry test. The data repeats until tImageSize bytes are filled,
// padding included; empty data skips the fill. The function returns void because the ASSERT macros
// need it, and a failed one ends only this helper, not the calling test.
void MakeAt(CImg& img, long width, long height, long bps, long spp, unsigned long order, const Bytes& data,
            long pad = 0)
{
    long sync = CImg::calcMinSync(width, bps, spp, order) + pad;
    ASSERT_TRUE(img.createImg(7, 11, width, height, sync, bps, spp, order, 200, 300));
    ASSERT_FALSE(img.isNull());
    for (unsigned long i = 0; i < Info(img).tImageSize && !data.empty(); ++i)
        Info(img).lpImage[i] = data[i % data.size()];
}

// IP runs only once setInfo has accepted the page; otherwise the caller gets setInfo's own code.
RTN Convert(CImg& img)
{
    CColorToGray filter;
    RTN rc = filter.setInfo(img, nullptr);
    return rc == RTN_OK ? filter.IP(img) : rc;
}

TEST(ColorToGrayTest, WeightsByHand)
{
    // (299 r + 587 g + 114 b) / 1000, truncated.
    const Bytes colour = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 10, 20, 30};
    CImg img;
    MakeAt(img, 6, 1, 8, 3, IMG_ORDER_PIXEL, colour);
    ASSERT_EQ(RTN_OK, Convert(img));
    // Pure green gives 587 * 255 / 1000 = 149.685, so 149 tells truncation from rounding. The last
    // pixel is (2990 + 11740 + 3420) / 1000 = 18.15, giving 18.
    EXPECT_EQ(Bytes({255, 76, 149, 29, 0, 18}), Data(img));
}

TEST(ColorToGrayTest, GrayPageGeometry)
{
    struct Case {
        const char* name;
        long width, height, pad;
    };
    const Case cases[] = {{"one pixel per line", 1, 3, 0}, {"padded source lines", 3, 2, 5}, {"odd width", 5, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        MakeAt(img, c.width, c.height, 8, 3, IMG_ORDER_PIXEL, {});
        // Pixel k of line y: (y, k, 100); padding bytes 255.
        for (long y = 0; y < c.height; ++y) {
            unsigned char* line = Info(img).lpImage + y * Info(img).lSync;
            // The whole stride is filled first and the pixels overwrite their part. A conversion
            // stepping by 3 * width instead of lSync would take these 255s for pixels of the next
            // line.
            for (long k = 0; k < Info(img).lSync; ++k)
                line[k] = 255;
            for (long k = 0; k < c.width; ++k) {
                line[3 * k] = static_cast<unsigned char>(10 * y);
                line[3 * k + 1] = static_cast<unsigned char>(10 * k);
                line[3 * k + 2] = 100;
            }
        }
        ASSERT_EQ(RTN_OK, Convert(img));
        const tagIMAGEINFO& i = Info(img);
        // Gray lines are packed without padding, even for an odd width: 5 by 4 gives a stride of 5
        // and 20 bytes.
        EXPECT_EQ(c.width, i.lSync);
        EXPECT_EQ(static_cast<unsigned long>(c.width * c.height), i.tImageSize);
        EXPECT_EQ(8, i.lBps);
        EXPECT_EQ(1, i.lSpp);
        EXPECT_EQ(IMG_ORDER_PIXEL, i.ulRGBOrder);
        EXPECT_EQ(7, i.lXpos);
        EXPECT_EQ(11, i.lYpos);
        EXPECT_EQ(200, i.lXResolution);
        EXPECT_EQ(300, i.lYResolution);
        // At y = 1, k = 2 the source pixel is (10, 20, 100), so the gray value is (2990 + 11740 +
        // 11400) / 1000 = 26.
        for (long y = 0; y < c.height; ++y)
            for (long k = 0; k < c.width; ++k)
                EXPECT_EQ((2990 * y + 5870 * k + 11400) / 1000, i.lpImage[y * c.width + k]) << y << "," << k;
    }
}

TEST(ColorToGrayTest, RefusalsLeaveTheImageUnchanged)
{
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
        long widthDelta, heightDelta;
        long failAlloc;
        RTN setInfo, ip;
    };
    // The first two formats are refused by setInfo already; the others pass it and fail only in
    // IP. A delta of -4 brings the width of 4 down to 0.
    const Case cases[] = {
        {"gray image", 8, 1, IMG_ORDER_PIXEL, 0, 0, 0, RTN_PAR, RTN_PAR},
        {"16-bit colour", 16, 3, IMG_ORDER_PIXEL, 0, 0, 0, RTN_PAR, RTN_PAR},
        {"colour in line order", 8, 3, IMG_ORDER_LINE, 0, 0, 0, RTN_OK, RTN_NOSPT},
        {"columns past the line", 8, 3, IMG_ORDER_PIXEL, 1, 0, 0, RTN_OK, RTN_PAR},
        {"lines past the buffer", 8, 3, IMG_ORDER_PIXEL, 0, 1, 0, RTN_OK, RTN_PAR},
        {"no width", 8, 3, IMG_ORDER_PIXEL, -4, 0, 0, RTN_OK, RTN_PAR},
        {"no room for the gray page", 8, 3, IMG_ORDER_PIXEL, 0, 0, 1, RTN_OK, RTN_NOMEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        MakeAt(img, 4, 2, c.bps, c.spp, c.order, {1, 2, 3, 4, 5});
        // Only the header changes after allocation, so it claims 5 columns or 3 lines while stride
        // and buffer still fit 4 by 2.
        Info(img).lWidth += c.widthDelta;
        Info(img).lHeight += c.heightDelta;
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        CColorToGray filter;
        EXPECT_EQ(c.setInfo, filter.setInfo(img, nullptr));
        EXPECT_EQ(c.setInfo, filter.setInfoFirst(img, nullptr));
        ImgFailAllocationForTest(c.failAlloc);
        // Called even where setInfo refused, unlike in Convert, because IP must refuse the page by
        // itself.
        EXPECT_EQ(c.ip, filter.IP(img));
        // Set again so that IPMiddle runs under the same condition as IP; the 0 afterwards ends it
        // before the next case.
        ImgFailAllocationForTest(c.failAlloc);
        EXPECT_EQ(c.ip, filter.IPMiddle(img));
        ImgFailAllocationForTest(0);
        EXPECT_EQ(before.lpImage, Info(img).lpImage);
        EXPECT_EQ(before.lWidth, Info(img).lWidth);
        EXPECT_EQ(before.lSpp, Info(img).lSpp);
        EXPECT_EQ(data, Data(img));
    }
}

TEST(ColorToGrayTest, PageInThreeBandsEqualsTheWholePage)
{
    const long width = 5, height = 7;
    Bytes data(width * 3 * height);
    // 53 is odd, so the 105 bytes all differ and a misplaced line or pixel changes the result.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 53);

    auto make = [] { return std::make_unique<CColorToGray>(); };
    const Bytes page = RunPage<CColorToGray>(make, IP_MODE_BANDS, width, 8, 3, data, {}, nullptr);
    // The bands must add up to the height: 3 + 1 + 3 = 7, with a single-line band in the middle.
    const Bytes joined = RunPage<CColorToGray>(make, IP_MODE_BANDS, width, 8, 3, data, {3, 1, 3}, nullptr);
    EXPECT_EQ(page, joined);
    // Two empty results would also compare equal, so the size of 35 bytes is checked too.
    EXPECT_EQ(static_cast<size_t>(width * height), joined.size());
}

} // namespace color_to_gray_test
