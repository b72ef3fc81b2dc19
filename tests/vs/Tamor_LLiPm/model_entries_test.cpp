// The model's one-shot entries on the process-wide pipeline: each runs its
// filter on a whole page as the filter run directly on a copy of the page
// does (same result code, same page, same decision), and a null record is
// refused before anything happens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "llipm/filters/ChannelColor.h"
#include "llipm/filters/ColorToGray.h"
#include "llipm/filters/EraseBackPage.h"
#include "llipm/filters/GrayToBinary.h"
#include "llipm/filters/Inverse.h"
#include "llipm/filters/IsBlankPage.h"
#include "llipm/geometry/PutImageOnSide.h"
#include "llipm/geometry/Rotate90x.h"
#include "llipm/geometry/TextImageDirection.h"
#include "llipm/model/SpecialFilter.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_PIXEL;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace model_entries_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using filterkit::Make;

// A small page of width x height with samples that vary across and down.
void Page(CImg& img, long width, long height, long spp, int seed = 0)
{
    Bytes data;
    for (long i = 0; i < width * height * spp; ++i)
        data.push_back(static_cast<unsigned char>((i * 37 + seed * 11) % 256));
    Make(img, width, height, 8, spp, IMG_ORDER_PIXEL, data);
}

// 400 x 400 white pages at 200 dpi; the busy one with lines of short dashes
// ("text") in its middle.
void WhitePage(CImg& img) { Make(img, 400, 400, 8, 1, IMG_ORDER_PIXEL, Bytes{255}); }
void BusyPage(CImg& img)
{
    WhitePage(img);
    for (long y = 60; y < 340; y += 6)
        for (long x = 60; x < 340; ++x)
            if ((x / 3) % 2 == 0)
                Info(img).lpImage[y * Info(img).lSync + x] = 0;
}

// A filter of the chain run on its own over a whole page.
template <class T> RTN Direct(T&& filter, CImg& image, void* record)
{
    RTN result = filter.setInfo(image, record);
    if (result == RTN_OK)
        result = filter.IP(image);
    return result;
}

struct Shape {
    long width, height, bps, spp;
    bool operator==(const Shape& o) const
    {
        return width == o.width && height == o.height && bps == o.bps && spp == o.spp;
    }
};
Shape ShapeOf(CImg& img)
{
    return img.isNull() ? Shape{0, 0, 0, 0}
                        : Shape{Info(img).lWidth, Info(img).lHeight, Info(img).lBps, Info(img).lSpp};
}

TEST(ModelEntries, OneShotStepsMatchTheirFilters)
{
    tagROTATE90XINFO turn{kRotate90xInfoSize, 90};
    tagDROPOUTCOLORINFO red{kDropOutColorInfoSize, 1, nullptr, nullptr, 0, 0};
    tagEMPHASISCOLORINFO green{kEmphasisColorInfoSize, 2, nullptr, nullptr, 0, 0};
    tagERASEBACKPAGEINFO erase{kEraseBackPageInfoSize, 5, 30};
    tagGRAYTOBINARYINFO binary{kGrayToBinarySettingSize, 0, 128, 128};
    CGrayToBinary::INFO binaryFilter{CGrayToBinary::kInfoSize, 0, 128, 128, 0};
    tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, 3};

    struct Case {
        const char* name;
        std::function<void(CImg&)> page;
        std::function<RTN(CImg&)> entry;
        std::function<RTN(CImg&)> direct;
    };
    const auto colour = [](CImg& img) { Page(img, 6, 4, 3); };
    const auto gray = [](CImg& img) { Page(img, 9, 7, 1); };
    const Case cases[] = {
        {"inverse", gray, [](CImg& i) { return Tamor::Inverse(i); },
         [](CImg& i) { return Direct(CInverse(), i, nullptr); }},
        {"colour to gray", colour, [](CImg& i) { return Tamor::ColorToGray(i); },
         [](CImg& i) { return Direct(CColorToGray(), i, nullptr); }},
        {"quarter turn", colour, [&](CImg& i) { return Tamor::Rotate90x(i, &turn); },
         [&](CImg& i) { return Direct(CRotate90x(), i, &turn); }},
        {"drop-out red", colour, [&](CImg& i) { return Tamor::DropOutColor(i, &red); },
         [&](CImg& i) { return Direct(CDropOutColor(), i, &red); }},
        {"emphasis green", colour, [&](CImg& i) { return Tamor::EmphasisColor(i, &green); },
         [&](CImg& i) { return Direct(CEmphasisColor(), i, &green); }},
        {"erase back page", colour, [&](CImg& i) { return Tamor::EraseBackPage(i, &erase); },
         [&](CImg& i) { return Direct(CEraseBackPage(), i, &erase); }},
        {"gray to binary", gray, [&](CImg& i) { return Tamor::GrayToBinary(i, &binary); },
         [&](CImg& i) { return Direct(CGrayToBinary(), i, &binaryFilter); }},
        // The edge filter's record is built from the level's coefficient
        // table: the same step of a pipeline of its own is the reference.
        {"edge emphasis", gray, [&](CImg& i) { return Tamor::EmphasisEdge(i, &edge); },
         [&](CImg& i) { return Tamor::CSpecialFilter().EmphasisEdge(i, &edge); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg viaEntry;
        CImg direct;
        c.page(viaEntry);
        c.page(direct);
        const Bytes before = Data(viaEntry);
        const RTN expected = c.direct(direct);
        ASSERT_EQ(RTN_OK, expected);
        EXPECT_EQ(expected, c.entry(viaEntry));
        EXPECT_TRUE(ShapeOf(direct) == ShapeOf(viaEntry));
        EXPECT_EQ(Data(direct), Data(viaEntry));
        EXPECT_NE(before, Data(viaEntry)); // the step did something
    }
}

// The blank-page decision with the chain's fixed values (128 for both of
// the edge count's slices) on a white and on a busy page.
TEST(ModelEntries, BlankPageDecidesAsItsFilter)
{
    for (bool white : {true, false}) {
        SCOPED_TRACE(white ? "white" : "busy");
        CImg viaEntry;
        CImg direct;
        for (CImg* img : {&viaEntry, &direct}) {
            if (white)
                WhitePage(*img);
            else
                BusyPage(*img);
        }
        tagBLANKPAGEINFO setting{kBlankPageSettingSize, 10, 7};
        ASSERT_EQ(RTN_OK, Tamor::IsBlankPage(viaEntry, &setting));

        uint8_t blank = 0;
        CIsBlankPage::INFO record{};
        record.ulSize = CIsBlankPage::kInfoSize;
        record.lBlankSkipSlice = 10;
        record.pbBlankPage = &blank;
        record.ucEdgeSlice = 128;
        record.ucEdgeCurrentSlice = 128;
        ASSERT_EQ(RTN_OK, Direct(CIsBlankPage(CIsBlankPage::kDefaultBinNumber, CIsBlankPage::kChainPairs, false),
                                 direct, &record));
        EXPECT_EQ(blank, setting.bBlankPage);
        EXPECT_EQ(white ? 1u : 0u, setting.bBlankPage);
        EXPECT_EQ(Data(direct), Data(viaEntry));
    }
}

// The text direction on the process-wide pipeline: the filter's result,
// and the angle found written into the caller's record.
TEST(ModelEntries, TextDirectionAnswersAsItsFilter)
{
    CImg viaEntry;
    CImg direct;
    Page(viaEntry, 16, 12, 1);
    Page(direct, 16, 12, 1);
    tagTEXTIMAGEDIRECTIONINFO viaEntryInfo{kTextImageDirectionInfoSize, 1, 0, 77};
    tagTEXTIMAGEDIRECTIONINFO directInfo = viaEntryInfo;
    CTextImageDirection filter("");
    const RTN expected = Direct(filter, direct, &directInfo);
    EXPECT_EQ(expected, Tamor::TextImageDirection(viaEntry, &viaEntryInfo));
    if (expected == RTN_OK) {
        EXPECT_EQ(filter.degree(), viaEntryInfo.nDeg);
    }
    EXPECT_EQ(Data(direct), Data(viaEntry));
}

// The side-by-side join: the right page beside the left one, the joined
// page in out, left emptied, right kept.
TEST(ModelEntries, JoinPutsTheRightPageBesideTheLeft)
{
    CImg left;
    CImg right;
    CImg directLeft;
    CImg directRight;
    Page(left, 5, 4, 1, 1);
    Page(directLeft, 5, 4, 1, 1);
    Page(right, 3, 4, 1, 2);
    Page(directRight, 3, 4, 1, 2);
    const Bytes rightBefore = Data(right);

    tagPUTIMAGEONSIDEINFO record{kPutImageOnSideInfoSize, kPutImageOnSideByteLines, &directRight, 1, nullptr, nullptr};
    ASSERT_EQ(RTN_OK, Direct(CPutImageOnSide(), directLeft, &record));

    CImg out;
    ASSERT_EQ(RTN_OK, Tamor::PutImageOnSide(out, left, right));
    EXPECT_TRUE(left.isNull());
    EXPECT_EQ(rightBefore, Data(right));
    EXPECT_EQ(8, Info(out).lWidth);
    EXPECT_TRUE(ShapeOf(directLeft) == ShapeOf(out));
    EXPECT_EQ(Data(directLeft), Data(out));
}

TEST(ModelEntries, OneShotStepsRefuseANullRecord)
{
    CImg page;
    Page(page, 6, 4, 3);
    const Bytes before = Data(page);
    const RTN results[] = {
        Tamor::IsBlankPage(page, nullptr),        Tamor::Rotate90x(page, nullptr),
        Tamor::TextImageDirection(page, nullptr), Tamor::GrayToBinary(page, nullptr),
        Tamor::EmphasisEdge(page, nullptr),       Tamor::EraseBackPage(page, nullptr),
        Tamor::EmphasisColor(page, nullptr),      Tamor::DropOutColor(page, nullptr),
    };
    for (RTN result : results)
        EXPECT_EQ(RTN_PAR, result);
    EXPECT_EQ(before, Data(page));
}

} // namespace model_entries_test
