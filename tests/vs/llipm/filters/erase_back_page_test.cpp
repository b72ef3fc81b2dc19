// Show-through removal: lightness and brightening worked by hand, pixel and
// line order alike, and the refusals, which leave the band as it came.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "llipm/filters/EraseBackPage.h"
#include "llipm/framework/IPController.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace erase_back_page_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using filterkit::Make;
using filterkit::RunPage;

// The fields are set by position: size, coefficient, threshold. The coefficient is an index from 1
// to 7 and not the strength itself.
tagERASEBACKPAGEINFO Record(uint32_t coefficient, uint32_t threshold)
{
    return tagERASEBACKPAGEINFO{kEraseBackPageInfoSize, coefficient, threshold};
}

// The pixel (r, g, b) of a one-pixel page in either order, run through the
// filter; the pixel after it, in the same order.
Bytes RunPixel(const Bytes& rgb, uint32_t coefficient, uint32_t threshold, unsigned long order)
{
    CImg img;
    Make(img, 1, 1, 8, 3, order, rgb);
    CEraseBackPage filter;
    tagERASEBACKPAGEINFO info = Record(coefficient, threshold);
    // The record must be taken before IP, which refuses a band without one.
    EXPECT_EQ(RTN_OK, filter.setInfo(img, &info));
    EXPECT_EQ(RTN_OK, filter.IP(img));
    return Data(img);
}

TEST(EraseBackPageTest, NameAndStrengths)
{
    EXPECT_STREQ("EraseBackPage", CEraseBackPage().getName());
    // The strength doubles at each step. At coefficient 7 it is 4096, so the multiplication and
    // the shift by 12 cancel out.
    const uint32_t strength[] = {64, 128, 256, 512, 1024, 2048, 4096};
    for (uint32_t c = 1; c <= 7; ++c)
        EXPECT_EQ(strength[c - 1], kEraseBackPageStrength[c]) << c;
}

TEST(EraseBackPageTest, PixelsByHand)
{
    // When v reaches the threshold it is added to each sample, capped at 255; otherwise the pixel
    // stays. Gray 200 at coefficient 1 has 8000000 >> 12 = 1953, then 1953 * 64 >> 12 = 30:
    // threshold 30 gives 230, threshold 31 leaves 200.
    struct Case {
        const char* name;
        Bytes in;
        uint32_t coefficient, threshold;
        Bytes out;
    };
    // v = (((s0 s1 s2) >> 12) k) >> 12.
    const Case cases[] = {
        {"white at 7 (v 4048)", {255, 255, 255}, 7, 4048, {255, 255, 255}},
        {"white at 1 (v 63)", {255, 255, 255}, 1, 63, {255, 255, 255}},
        {"black, threshold 1", {0, 0, 0}, 7, 1, {0, 0, 0}},
        {"gray 200 at 4 (v 244)", {200, 200, 200}, 4, 0, {255, 255, 255}},
        {"gray 200 at 1 (v 30)", {200, 200, 200}, 1, 30, {230, 230, 230}},
        {"gray 200 at 1 below threshold 31", {200, 200, 200}, 1, 31, {200, 200, 200}},
        {"gray 200 at 1, threshold 100", {200, 200, 200}, 1, 100, {200, 200, 200}},
        // 250 * 240 * 10 = 600000 >> 12 = 146; * 4096 >> 12 = 146.
        {"dark channel at 7 (v 146)", {250, 240, 10}, 7, 0, {255, 255, 156}},
        // 100^3 >> 12 = 244; * 64 >> 12 = 3.
        {"threshold 0 brightens by v", {100, 100, 100}, 1, 0, {103, 103, 103}},
    };
    for (unsigned long order : {IMG_ORDER_PIXEL, IMG_ORDER_LINE})
        for (const Case& c : cases)
            EXPECT_EQ(c.out, RunPixel(c.in, c.coefficient, c.threshold, order)) << c.name << ", order " << order;
}

TEST(EraseBackPageTest, LineOrderEqualsPixelOrder)
{
    // The padding makes a line longer than its pixels, so code that took the width for the line
    // step would go wrong here.
    const long width = 6, height = 4, pad = 3;
    CImg pixel, line;
    Make(pixel, width, height, 8, 3, IMG_ORDER_PIXEL, {}, pad);
    Make(line, width, height, 8, 3, IMG_ORDER_LINE, {}, pad);
    const tagIMAGEINFO& p = Info(pixel);
    const tagIMAGEINFO& l = Info(line);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            for (long s = 0; s < 3; ++s) {
                // The largest value is 160 + 21 + 55 + 10 = 246, so the cast loses nothing. The
                // darkest pixel (160, 165, 170) has v = 68 at strength 256, above the threshold of
                // 20, so every pixel is changed.
                unsigned char v = static_cast<unsigned char>(160 + 7 * y + 11 * x + 5 * s);
                p.lpImage[y * p.lSync + 3 * x + s] = v;
                l.lpImage[(3 * y + s) * l.lSync + x] = v;
            }
    for (long y = 0; y < height; ++y) // padding marked in both
        for (long b = 0; b < pad; ++b) {
            p.lpImage[y * p.lSync + 3 * width + b] = 1;
            for (long s = 0; s < 3; ++s)
                l.lpImage[(3 * y + s) * l.lSync + width + b] = 1;
        }
    CEraseBackPage filter;
    tagERASEBACKPAGEINFO info = Record(3, 20);
    // The record is set with the pixel-order page only. The same filter then takes the line-order
    // page, so IP has to go by the order of the band it gets.
    ASSERT_EQ(RTN_OK, filter.setInfo(pixel, &info));
    ASSERT_EQ(RTN_OK, filter.IP(pixel));
    ASSERT_EQ(RTN_OK, filter.IP(line));
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x)
            for (long s = 0; s < 3; ++s)
                EXPECT_EQ(p.lpImage[y * p.lSync + 3 * x + s], l.lpImage[(3 * y + s) * l.lSync + x]);
        for (long b = 0; b < pad; ++b) {
            // The marks must survive, which shows that the filter stops at the width and does not
            // run on to the end of the line.
            EXPECT_EQ(1, p.lpImage[y * p.lSync + 3 * width + b]);
            for (long s = 0; s < 3; ++s)
                EXPECT_EQ(1, l.lpImage[(3 * y + s) * l.lSync + width + b]);
        }
    }
}

TEST(EraseBackPageTest, BadRecords)
{
    CImg img;
    Make(img, 2, 1, 8, 3, IMG_ORDER_PIXEL, {200});
    tagERASEBACKPAGEINFO wrongSize = Record(1, 0);
    wrongSize.ulSize = kEraseBackPageInfoSize + 4;
    // Coefficients 0 and 8 are the values just outside the range of 1 to 7.
    tagERASEBACKPAGEINFO zero = Record(0, 0);
    tagERASEBACKPAGEINFO eight = Record(8, 0);
    void* records[] = {nullptr, &wrongSize, &zero, &eight};
    for (void* record : records) {
        CEraseBackPage filter;
        EXPECT_EQ(RTN_PAR, filter.setInfo(img, record));
        EXPECT_EQ(RTN_PAR, filter.setInfoFirst(img, record));
        // Without a record taken the band is refused, not guessed at.
        EXPECT_EQ(RTN_PAR, filter.IP(img));
    }
    // Checked once after all the records, since none of the refused calls may have touched the
    // shared image.
    EXPECT_EQ(Bytes(6, 200), Data(img));
}

TEST(EraseBackPageTest, RefusedBandsLeftUnchanged)
{
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
        // The deltas are added to the header after the buffer has been made, so the image claims a
        // column or a line that it does not hold.
        long widthDelta, heightDelta;
    };
    const Case cases[] = {
        {"gray", 8, 1, IMG_ORDER_PIXEL, 0, 0},
        {"16-bit colour", 16, 3, IMG_ORDER_PIXEL, 0, 0},
        {"columns past the line", 8, 3, IMG_ORDER_PIXEL, 1, 0},
        {"lines past the buffer", 8, 3, IMG_ORDER_PIXEL, 0, 1},
        {"line order, planes past the buffer", 8, 3, IMG_ORDER_LINE, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        Make(img, 4, 2, c.bps, c.spp, c.order, {200});
        Info(img).lWidth += c.widthDelta;
        Info(img).lHeight += c.heightDelta;
        CEraseBackPage filter;
        tagERASEBACKPAGEINFO info = Record(7, 0);
        // setInfo accepts even these images; it is the band calls that check the layout, and each
        // of them must do so.
        ASSERT_EQ(RTN_OK, filter.setInfo(img, &info));
        const Bytes before = Data(img);
        EXPECT_EQ(RTN_PAR, filter.IP(img));
        EXPECT_EQ(RTN_PAR, filter.IPMiddle(img));
        EXPECT_EQ(before, Data(img));
    }
}

TEST(EraseBackPageTest, PageInThreeBandsEqualsTheWholePage)
{
    const long width = 5, height = 7;
    Bytes data(width * 3 * height);
    // The samples run from 150 to 255. Even three samples of 150 give v = 205 at strength 1024, so
    // each pixel passes the threshold of 10.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(150 + (i * 13) % 106);
    tagERASEBACKPAGEINFO info = Record(5, 10);

    // Called for each run, so the banded page cannot profit from state left by the whole one.
    auto make = [] { return std::make_unique<CEraseBackPage>(); };
    const Bytes page = RunPage<CEraseBackPage>(make, IP_MODE_BANDS, width, 8, 3, data, {}, &info);
    // The bands of 2 + 2 + 3 lines add up to the height of 7; the empty list above stands for the
    // page in one piece.
    const Bytes joined = RunPage<CEraseBackPage>(make, IP_MODE_BANDS, width, 8, 3, data, {2, 2, 3}, &info);
    EXPECT_EQ(page, joined);
    // Without this check a filter that changed nothing would pass the comparison above.
    EXPECT_NE(data, joined);
}

} // namespace erase_back_page_test
