// Offset cut: a page cut band by band on the side that loses its first
// lines and on the side cut to the page length, for both signs of the
// offset; an offset of 0; the refusals and a failed allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "llipm/geometry/CutOffset.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace cut_offset_test {

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// A band of lines [from, from + lines) of a gray page two pixels wide whose
// line y holds y's high and low byte.
void Band(CImg& img, long from, long lines)
{
    ASSERT_TRUE(img.createImg(2, lines, 8, 1, IMG_ORDER_PIXEL));
    for (long i = 0; i < lines; ++i) {
        Info(img).lpImage[i * Info(img).lSync] = static_cast<unsigned char>((from + i) >> 8);
        Info(img).lpImage[i * Info(img).lSync + 1] = static_cast<unsigned char>(from + i);
    }
}

// The page lines a band holds, in order (empty for an emptied band).
std::vector<long> Lines(CImg& img)
{
    std::vector<long> out;
    if (img.isNull())
        return out;
    for (long i = 0; i < Info(img).lHeight; ++i)
        out.push_back(Info(img).lpImage[i * Info(img).lSync] << 8 | Info(img).lpImage[i * Info(img).lSync + 1]);
    return out;
}

std::vector<long> Range(long from, long to)
{
    std::vector<long> out;
    for (long y = from; y < to; ++y)
        out.push_back(y);
    return out;
}

CCutOffset::INFO Record(long offset, long side, long length)
{
    return CCutOffset::INFO{sizeof(CCutOffset::INFO), offset, side, length};
}

// Runs a page of `lines` lines in bands of 64 and joins the lines kept.
std::vector<long> CutPage(CCutOffset& filter, CCutOffset::INFO info, long lines)
{
    std::vector<long> kept;
    for (long from = 0; from < lines; from += 64) {
        CImg band;
        Band(band, from, std::min(64L, lines - from));
        const RTN r = from == 0 ? filter.setInfoFirst(band, &info) : filter.setInfoMiddle(band, &info);
        EXPECT_EQ(r, RTN_OK);
        EXPECT_EQ(from == 0 ? filter.IPFirst(band) : filter.IPMiddle(band), RTN_OK);
        const std::vector<long> got = Lines(band);
        kept.insert(kept.end(), got.begin(), got.end());
    }
    return kept;
}

TEST(CutOffset, PagesCutBandByBand)
{
    const long front = CCutOffset::SIDE_FRONT;
    const long back = CCutOffset::SIDE_BACK;
    struct Case {
        const char* what;
        CCutOffset::INFO info;
        long lines;
        std::vector<long> kept;
    };
    const Case cases[] = {
        // The first band (0-63) goes, the second keeps its last 28 lines.
        {"front loses its first lines", Record(-100, front, 3300), 320, Range(100, 320)},
        // Unchanged up to line 3264; 3264-3327 keeps 36 lines; later bands go.
        {"back cut to the length", Record(-100, back, 3300), 3456, Range(0, 3300)},
        {"positive offset: back loses", Record(100, back, 3300), 320, Range(100, 320)},
        {"positive offset: front cut", Record(100, front, 130), 320, Range(0, 130)},
        {"offset on a band border", Record(-128, front, 0), 320, Range(128, 320)},
        {"offset 0, front", Record(0, front, 10), 200, Range(0, 200)},
        {"offset 0, back", Record(0, back, 10), 200, Range(0, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCutOffset filter;
        EXPECT_EQ(CutPage(filter, c.info, c.lines), c.kept);
        // setInfo starts the next page afresh.
        EXPECT_EQ(CutPage(filter, c.info, c.lines), c.kept);
    }
}

TEST(CutOffset, KeptLinesOfAColourLineOrderBand)
{
    CImg band;
    ASSERT_TRUE(band.createImg(2, 3, 8, 3, IMG_ORDER_LINE));
    for (unsigned long i = 0; i < Info(band).tImageSize; ++i)
        Info(band).lpImage[i] = static_cast<unsigned char>(i);
    CCutOffset filter;
    ASSERT_EQ(filter.CutOutHorizontal(band, 1, 2), RTN_OK);
    EXPECT_EQ(Info(band).lHeight, 2);
    ASSERT_EQ(Info(band).tImageSize, 12u);
    for (unsigned long i = 0; i < 12; ++i)
        EXPECT_EQ(Info(band).lpImage[i], i + 6);
}

TEST(CutOffset, RefusalsLeaveTheBand)
{
    CCutOffset filter;
    CImg band;
    Band(band, 0, 8);
    CCutOffset::INFO info = Record(-4, CCutOffset::SIDE_FRONT, 8);
    EXPECT_EQ(filter.setInfo(band, nullptr), RTN_PAR);
    info.ulSize = sizeof(info) + sizeof(long);
    EXPECT_EQ(filter.setInfo(band, &info), RTN_PAR);
    info.ulSize = sizeof(info) - sizeof(long);
    EXPECT_EQ(filter.setInfoFirst(band, &info), RTN_PAR);
    info.ulSize = sizeof(info);
    ASSERT_EQ(filter.setInfo(band, &info), RTN_OK);
    EXPECT_STREQ(filter.getName(), "CutOffset");

    EXPECT_EQ(filter.CutOutHorizontal(band, 5, 4), RTN_PAR);
    EXPECT_EQ(filter.CutOutHorizontal(band, -1, 2), RTN_PAR);
    EXPECT_EQ(filter.CutOutHorizontal(band, 0, 0), RTN_PAR);

    // A record that claims more lines than its buffer holds.
    Info(band).lHeight = 9;
    EXPECT_EQ(filter.IP(band), RTN_PAR);
    Info(band).lHeight = 8;
    EXPECT_EQ(Lines(band), Range(0, 8));

    // No room for the kept lines: the band and the count stay, so the same
    // band cut again gives the same lines.
    Qor::LLiPm::ImgFailAllocationForTest(1);
    EXPECT_EQ(filter.IP(band), RTN_NOMEM);
    Qor::LLiPm::ImgFailAllocationForTest(0);
    EXPECT_EQ(Lines(band), Range(0, 8));
    EXPECT_EQ(filter.IP(band), RTN_OK);
    EXPECT_EQ(Lines(band), Range(4, 8));
}

} // namespace cut_offset_test
