// The negative of one-sample pages: 1-bit lines with their unused bits,
// gray values, the padding bytes left alone, and refused bands unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "llipm/framework/IPController.h"
#include "llipm/filters/Inverse.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace inverse_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;

// The caller gives the line length itself, so lines can have padding bytes. The pattern repeats
// over the whole buffer, padding included, and empty data leaves the image as it was created.
void MakeSync(CImg& img, long width, long height, long sync, long bps, long spp, const Bytes& data)
{
    ASSERT_TRUE(img.createImg(width, height, sync, bps, spp, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_FALSE(img.isNull());
    // The test for empty data comes before the body, which would otherwise divide by zero in the
    // remainder.
    for (unsigned long i = 0; i < Info(img).tImageSize && !data.empty(); ++i)
        Info(img).lpImage[i] = data[i % data.size()];
}

TEST(InverseTest, LinesByHand)
{
    struct Case {
        const char* name;
        long width, height, sync, bps;
        Bytes in, out;
    };
    // Each pattern is exactly one line long, so every line starts with the same bytes. In the
    // 16-bit case both bytes of the sample are inverted, 0x12 to 0xED and 0x34 to 0xCB, and the
    // third byte of the line is padding.
    const Case cases[] = {
        // 10 pixels: 2 bytes, the 6 unused bits of the second inverted too;
        // the two padding bytes untouched.
        {"1-bit", 10, 2, 4, 1, {0xA5, 0xC0, 0x11, 0x22}, {0x5A, 0x3F, 0x11, 0x22}},
        {"1-bit, whole bytes", 8, 1, 1, 1, {0x0F}, {0xF0}},
        {"gray", 3, 2, 4, 8, {0, 100, 255, 9}, {255, 155, 0, 9}},
        {"16-bit gray", 1, 1, 3, 16, {0x12, 0x34, 0x56}, {0xED, 0xCB, 0x56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        MakeSync(img, c.width, c.height, c.sync, c.bps, 1, c.in);
        CInverse filter;
        // This filter needs no record, so null is accepted.
        ASSERT_EQ(RTN_OK, filter.setInfo(img, nullptr));
        ASSERT_EQ(RTN_OK, filter.IP(img));
        Bytes expected;
        for (long y = 0; y < c.height; ++y)
            expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(expected, Data(img));
    }
}

TEST(InverseTest, Reverse)
{
    unsigned char src[] = {0x00, 0xFF, 0x5A, 0x80};
    unsigned char dst[] = {7, 7, 7, 7};
    CInverse filter;
    // Only 3 of the 4 bytes are asked for, so the last 7 in dst must survive.
    filter.Reverse(dst, src, 3);
    EXPECT_EQ(Bytes({0xFF, 0x00, 0xA5, 7}), Bytes(dst, dst + 4));
    // A count of 0 must write nothing. Source and destination are the same here, and a single step
    // would turn the first byte into 0xFF.
    filter.Reverse(src, src, 0);
    EXPECT_EQ(0x00, src[0]);
}

TEST(InverseTest, RefusedBandsLeftUnchanged)
{
    struct Case {
        const char* name;
        long bps, spp, sync;
        long widthDelta, heightDelta;
    };
    // The page is 4 x 2. One more column needs 5 bytes of a 4-byte line, one more line needs 3
    // bytes of a 2-byte buffer, and -9 makes the width -5.
    const Case cases[] = {
        {"colour", 8, 3, 12, 0, 0},
        {"two samples", 8, 2, 8, 0, 0},
        {"columns past the line", 8, 1, 4, 1, 0},
        {"lines past the buffer", 1, 1, 1, 0, 1},
        {"negative width", 8, 1, 4, -9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        MakeSync(img, 4, 2, c.sync, c.bps, c.spp, {3, 4});
        Info(img).lWidth += c.widthDelta;
        Info(img).lHeight += c.heightDelta;
        const Bytes before = Data(img);
        CInverse filter;
        EXPECT_EQ(RTN_PAR, filter.IP(img));
        // The last-band call must refuse by itself too, though no band was accepted before it.
        EXPECT_EQ(RTN_PAR, filter.IPLast(img));
        EXPECT_EQ(before, Data(img));
    }
}

TEST(InverseTest, PageInThreeBandsEqualsTheWholePage)
{
    // 13 pixels take 2 bytes with 3 bits unused, so the third byte of each line is padding.
    const long width = 13, height = 6, sync = 3;
    Bytes data(sync * height);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 41);

    CIPController<CInverse> whole;
    CImg page;
    MakeSync(page, width, height, sync, 1, 1, data);
    ASSERT_EQ(RTN_OK, RunStep(whole, IP_MODE_BANDS, page, nullptr, IMAGE_STATE_PAGE));

    // A second controller, so the bands share no state with the whole page. All three bands must
    // go through this one in the order first, middle, last.
    CIPController<CInverse> banded;
    const long rows[] = {1, 3, 2};
    const tagIMAGESTATE states[] = {IMAGE_STATE_FIRST, IMAGE_STATE_MIDDLE, IMAGE_STATE_LAST};
    Bytes joined;
    long line = 0;
    for (int b = 0; b < 3; ++b) {
        CImg band;
        // For the second band, line is 1 and 3 rows follow, so it takes bytes 3 to 11.
        Bytes part(data.begin() + line * sync, data.begin() + (line + rows[b]) * sync);
        MakeSync(band, width, rows[b], sync, 1, 1, part);
        ASSERT_EQ(RTN_OK, RunStep(banded, IP_MODE_BANDS, band, nullptr, states[b]));
        Bytes out = Data(band);
        joined.insert(joined.end(), out.begin(), out.end());
        line += rows[b];
    }
    EXPECT_EQ(Data(page), joined);
    // The result is also compared with the input, since two runs with the same mistake would still
    // agree with each other.
    for (long y = 0; y < height; ++y) {
        EXPECT_EQ(static_cast<unsigned char>(~data[y * sync]), joined[y * sync]);
        EXPECT_EQ(data[y * sync + 2], joined[y * sync + 2]); // padding byte
    }
}

} // namespace inverse_test
