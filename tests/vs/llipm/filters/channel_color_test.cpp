// Colour drop-out and emphasis: each colour on pixels worked by hand, the
// colours that do nothing or are not offered, and the refusals, which leave
// the band as it came.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "llipm/filters/ChannelColor.h"
#include "llipm/framework/IPController.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace channel_color_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using filterkit::Make;
using filterkit::RunPage;

// The fields not named here stay zero.
tagDROPOUTCOLORINFO Record(uint32_t colour)
{
    tagDROPOUTCOLORINFO info{};
    info.ulSize = kDropOutColorInfoSize;
    info.ulColor = colour;
    return info;
}

// Both filters are handed out through their common base, so one table of cases can drive either of
// them.
std::unique_ptr<CChannelColorFilter> Filter(bool emphasis)
{
    if (emphasis)
        return std::make_unique<CEmphasisColor>();
    return std::make_unique<CDropOutColor>();
}

TEST(ChannelColorTest, Names)
{
    EXPECT_STREQ("DropOutColor", CDropOutColor().getName());
    EXPECT_STREQ("EmphasisColor", CEmphasisColor().getName());
}

TEST(ChannelColorTest, EveryColourByHand)
{
    struct Case {
        bool emphasis;
        uint32_t colour;
        Bytes in;
        unsigned char v;
    };
    // Drop-out writes the chosen channel to all three samples; emphasis writes the mean of the
    // other two. For {200, 41, 90} and colour 2 that is 41 against (200 + 90) / 2 = 145. In the
    // last case the sum is 510, so it has to be formed in more than 8 bits: wrapped to 254 it
    // would give 127 and not 255.
    const Case cases[] = {
        {false, 1, {200, 40, 40}, 200}, {true, 1, {200, 40, 40}, 40},
        {false, 1, {200, 41, 90}, 200}, {false, 2, {200, 41, 90}, 41},
        {false, 3, {200, 41, 90}, 90},  {true, 1, {200, 41, 90}, 65}, // (41 + 90) / 2, truncated
        {true, 2, {200, 41, 90}, 145},                                // (200 + 90) / 2
        {true, 3, {200, 41, 90}, 120},                                // (200 + 41) / 2, truncated
        {true, 2, {255, 0, 255}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.emphasis ? "emphasis " : "drop-out ") + std::to_string(c.colour));
        CImg img;
        Make(img, 3, 2, 8, 3, IMG_ORDER_PIXEL, {}, 2);
        // Every pixel c.in; padding bytes 7, which stay as they are.
        for (long y = 0; y < 2; ++y) {
            unsigned char* line = Info(img).lpImage + y * Info(img).lSync;
            for (long b = 0; b < 9; ++b)
                line[b] = c.in[b % 3];
            line[9] = line[10] = 7;
        }
        auto filter = Filter(c.emphasis);
        tagDROPOUTCOLORINFO info = Record(c.colour);
        // The colour is handed over here and used by IP, so this call has to come first.
        ASSERT_EQ(RTN_OK, filter->setInfo(img, &info));
        ASSERT_EQ(RTN_OK, filter->IP(img));
        const tagIMAGEINFO& i = Info(img);
        for (long y = 0; y < 2; ++y) {
            // All three samples of a pixel get the same value, which makes the result gray.
            for (long b = 0; b < 9; ++b)
                EXPECT_EQ(c.v, i.lpImage[y * i.lSync + b]) << y << "," << b;
            EXPECT_EQ(7, i.lpImage[y * i.lSync + 9]);
        }
    }
}

TEST(ChannelColorTest, BandsLeftUnchanged)
{
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
        uint32_t colour;
        long widthDelta, heightDelta;
        RTN expected;
    };
    // Colour 0 and an empty band succeed without a change. Colours 4 and 5 and line order are
    // answered as not supported. A wrong depth or sample count, or a header that exceeds its
    // buffer, is a parameter error. For the last kind, five pixels need 15 bytes where a line of
    // four has 12, and three lines are claimed where two exist.
    const Case cases[] = {
        {"colour 0", 8, 3, IMG_ORDER_PIXEL, 0, 0, 0, RTN_OK},
        {"width 0", 8, 3, IMG_ORDER_PIXEL, 1, -4, 0, RTN_OK},
        {"custom colour list", 8, 3, IMG_ORDER_PIXEL, 4, 0, 0, RTN_NOSPT},
        {"unknown colour", 8, 3, IMG_ORDER_PIXEL, 5, 0, 0, RTN_NOSPT},
        {"line order", 8, 3, IMG_ORDER_LINE, 1, 0, 0, RTN_NOSPT},
        {"gray band", 8, 1, IMG_ORDER_PIXEL, 1, 0, 0, RTN_PAR},
        {"16-bit colour", 16, 3, IMG_ORDER_PIXEL, 1, 0, 0, RTN_PAR},
        {"columns past the line", 8, 3, IMG_ORDER_PIXEL, 1, 1, 0, RTN_PAR},
        {"lines past the buffer", 8, 3, IMG_ORDER_PIXEL, 2, 0, 1, RTN_PAR},
    };
    for (bool emphasis : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(emphasis ? "emphasis: " : "drop-out: ") + c.name);
            // Set up on a good band; the band processed may be another one.
            CImg good;
            Make(good, 4, 2, 8, 3, IMG_ORDER_PIXEL, {1});
            auto filter = Filter(emphasis);
            tagDROPOUTCOLORINFO info = Record(c.colour);
            // Every colour of the table is accepted at this point, even 4 and 5; they are refused
            // only when a band is processed.
            ASSERT_EQ(RTN_OK, filter->setInfo(good, &info));

            CImg img;
            Make(img, 4, 2, c.bps, c.spp, c.order, {200, 40, 90, 7});
            // Changed after the buffer was allocated, so only the header claims the other size.
            // The snapshot below still reads the true number of bytes, since tImageSize is left
            // alone.
            Info(img).lWidth += c.widthDelta;
            Info(img).lHeight += c.heightDelta;
            const Bytes before = Data(img);
            EXPECT_EQ(c.expected, filter->IP(img));
            // Run on the same image right after IP: the answer has to be the same, and a refusal
            // must not depend on which entry was used.
            EXPECT_EQ(c.expected, filter->IPMiddle(img));
            EXPECT_EQ(before, Data(img));
        }
    }
}

TEST(ChannelColorTest, BadRecords)
{
    CImg colour, gray;
    Make(colour, 2, 2, 8, 3, IMG_ORDER_PIXEL, {1});
    Make(gray, 2, 2, 8, 1, IMG_ORDER_PIXEL, {1});
    tagDROPOUTCOLORINFO good = Record(1);
    tagDROPOUTCOLORINFO small = Record(1);
    // One byte too few here and four too many below: the size has to match exactly.
    small.ulSize = kDropOutColorInfoSize - 1;
    tagDROPOUTCOLORINFO large = Record(1);
    large.ulSize = kDropOutColorInfoSize + 4;
    struct Case {
        const char* name;
        bool emphasis;
        CImg* image;
        void* record;
        RTN expected;
    };
    // The filters differ on a gray image. Emphasis refuses it along with the record, while
    // drop-out accepts it here and refuses the band later, in IP.
    const Case cases[] = {
        {"drop-out, null", false, &colour, nullptr, RTN_PAR},
        {"drop-out, short", false, &colour, &small, RTN_PAR},
        {"drop-out, long", false, &colour, &large, RTN_PAR},
        {"drop-out takes any image", false, &gray, &good, RTN_OK},
        {"emphasis, null", true, &colour, nullptr, RTN_PAR},
        {"emphasis, short", true, &colour, &small, RTN_PAR},
        {"emphasis wants colour", true, &gray, &good, RTN_PAR},
        {"emphasis", true, &colour, &good, RTN_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = Filter(c.emphasis);
        EXPECT_EQ(c.expected, filter->setInfo(*c.image, c.record));
        EXPECT_EQ(c.expected, filter->setInfoFirst(*c.image, c.record));
        // A middle band needs no record and is accepted even where the calls before it were
        // refused.
        EXPECT_EQ(RTN_OK, filter->setInfoMiddle(*c.image, nullptr));
    }
}

TEST(ChannelColorTest, PageInThreeBandsEqualsTheWholePage)
{
    const long width = 5, height = 7;
    Bytes data(width * 3 * height);
    // The factor is odd, so the 105 bytes are all different after wrapping at 256, and a line that
    // is lost, repeated or swapped between bands would show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 53);
    for (bool emphasis : {false, true}) {
        SCOPED_TRACE(emphasis);
        tagDROPOUTCOLORINFO info = Record(2);
        auto make = [emphasis] { return Filter(emphasis); };

        // The empty list runs the page in one go; the other splits its 7 lines into bands of 2, 4
        // and 1. Both use the band mode, so only the split differs.
        const Bytes page = RunPage<CChannelColorFilter>(make, IP_MODE_BANDS, width, 8, 3, data, {}, &info);
        const Bytes joined = RunPage<CChannelColorFilter>(make, IP_MODE_BANDS, width, 8, 3, data, {2, 4, 1}, &info);
        EXPECT_EQ(page, joined);
        // Guards against a filter that passes the comparison by leaving the page as it was.
        EXPECT_NE(data, joined);
    }
}

} // namespace channel_color_test
