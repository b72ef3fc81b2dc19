// Frame detection: the block sizes, the clean-up passes and the run merge
// on small detection images, and whole pages whose frames are worked out by
// hand from block positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorIp/frame/FrameDetect.h"
#include "QorIp/frame/ImageInfoDetect.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_waku_test {

using Qor::Ip::BlockList;
using qortest::SizedRecord;
using qortest::TestImage;

namespace {

// Tests frame detection from its parts up to whole pages. Small images drawn as text go through
// the block reduction, the gap and speck passes and the run merge; then gray pages with one dark
// rectangle go through DetectWaku. A frame comes back as a pointer into the caller's record, while
// null means either no frame or a refusal, which only IpGetLastError tells apart. Expected
// positions are counted in blocks of this many pixels, the block size at 300 dpi.
constexpr long kBlock300 = 48;

// A detection image from rows of '#' and '.'.
std::unique_ptr<CImageInfoDetect> Detect(const std::vector<std::string>& rows)
{
    // The first row sets the width, so the list must not be empty and its rows must be equally
    // long.
    auto img = std::make_unique<CImageInfoDetect>(static_cast<long>(rows[0].size()), static_cast<long>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            img->PSET2(static_cast<long>(x), static_cast<long>(y), rows[y][x] == '#');
    return img;
}

// The reverse of Detect, so that a failed comparison prints the picture itself.
std::vector<std::string> Rows(const CImageInfoDetect& img)
{
    std::vector<std::string> out;
    for (long y = 0; y < img.Info()->lHeight; ++y) {
        std::string row;
        for (long x = 0; x < img.Info()->lWidth; ++x)
            row += img.PGET2(x, y) ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

// A white 300 dpi page of width x height pixels, dark (value ink) over the
// pixel rectangle [x0, x1) x [y0, y1).
TestImage Page(long width, long height, long x0, long y0, long x1, long y1, int ink = 0, long dpi = 300)
{
    // The page starts white, so an empty rectangle (x0 equal to x1) gives a blank page.
    TestImage img(width, height, 8, 1, 0, 0, 255);
    img->lXResolution = dpi;
    img->lYResolution = dpi;
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
            img.Set(x, y, static_cast<unsigned>(ink));
    return img;
}

// A corner and a size, not two corners.
struct Rect {
    long x, y, cx, cy;
};

// The record's right and bottom hold the width and height of the frame, which is why they are
// compared with cx and cy.
void ExpectFrame(const Qor::tagRECT* r, const tagDETWAKUINFO& info, Rect want)
{
    // A null result must stop the helper here, since the lines below read through r.
    ASSERT_EQ(r, &info.rcResult);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
    EXPECT_EQ(r->left, want.x);
    EXPECT_EQ(r->top, want.y);
    EXPECT_EQ(r->right, want.cx);
    EXPECT_EQ(r->bottom, want.cy);
    EXPECT_EQ(info.lReserved[0], 0);
    EXPECT_EQ(info.lReserved[1], 0);
}

TEST(DetectWaku, BlockSizeOfEachResolution)
{
    // Blocks grow by 16 pixels per 100 dpi, except at 240 dpi, which has 40 instead of 38.4. An
    // unset resolution of 0 counts as 300 dpi, and a size of 0 marks a resolution that is not
    // supported.
    const std::vector<std::pair<long, long>> table = {
        {75, 12},  {100, 16}, {150, 24},   {200, 32}, {240, 40}, {300, 48},
        {400, 64}, {600, 96}, {1200, 192}, {0, 48},   {250, 0},  {-300, 0},
    };
    for (const auto& [dpi, block] : table)
        EXPECT_EQ(Qor::Ip::ReductionSize(dpi), block) << dpi;
}

TEST(DetectWaku, ReductionRoundsBlockMeans)
{
    // 5 x 3 with blocks of 2: the right column and the bottom line are
    // blocks of their own pixels only.
    const TestImage gray = TestImage::Gray({{0, 1, 10, 10, 7}, {0, 0, 10, 11, 9}, {3, 4, 250, 0, 5}});
    auto small = Qor::Ip::Reduct(*gray.rec(), 2);
    const tagQORIMAGEINFO& s = *small->Info();
    // Sizes round up, so 5 x 3 pixels give 3 x 2 blocks and no pixel at the right or bottom is
    // dropped.
    ASSERT_EQ(s.lWidth, 3);
    ASSERT_EQ(s.lHeight, 2);
    // (1 + 2) / 4 = 0, (41 + 2) / 4 = 10, (16 + 1) / 2 = 8;
    // (7 + 1) / 2 = 4, (250 + 1) / 2 = 125, 5.
    EXPECT_EQ(small->PGET8(0, 0), 0);
    EXPECT_EQ(small->PGET8(1, 0), 10);
    EXPECT_EQ(small->PGET8(2, 0), 8);
    // The one block here that tells rounding from cutting off: 7 / 2 is 3.5 and must become 4.
    EXPECT_EQ(small->PGET8(0, 1), 4);
    EXPECT_EQ(small->PGET8(1, 1), 125);
    EXPECT_EQ(small->PGET8(2, 1), 5);
}

TEST(DetectWaku, GapAndSpeckPassesAlongRowsAndColumns)
{
    struct Case {
        const char* name;
        // A run is changed when it is shorter than n and has pixels of the other kind on both
        // sides. With n 2 only single pixels qualify; a run that touches the edge of the image
        // stays.
        int n;
        int flag;
        bool rows;
        std::vector<std::string> in;
        std::vector<std::string> out;
        // Counts runs, not pixels: the two-pixel gap case fills three pixels in two gaps and
        // expects 2.
        long changed;
    };
    const int fill = CImageInfoDetect::kFillGaps;
    const int speck = CImageInfoDetect::kRemoveSpecks;
    const std::vector<Case> cases = {
        {"one-pixel gap", 2, fill, true, {"#.#..", "#..#.", "....."}, {"###..", "#..#.", "....."}, 1},
        {"two-pixel gap needs n 3", 3, fill, true, {"#..#.", "#.##."}, {"####.", "####."}, 2},
        {"full window kept", 2, fill, true, {"###"}, {"###"}, 0},
        {"gap along a column", 2, fill, false, {"#.", "..", "#."}, {"#.", "#.", "#."}, 1},
        {"lone pixel removed", 2, speck, true, {".#..#", "..##."}, {"....#", "..##."}, 1},
        {"pair removed by n 3", 3, speck, true, {".##.."}, {"....."}, 1},
        {"edge pixel kept", 2, speck, true, {"#...."}, {"#...."}, 0},
        {"speck in a column", 2, speck, false, {"..", "#.", ".."}, {"..", "..", ".."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = Detect(c.in);
        const long changed = c.rows ? img->HFilter(c.n, c.flag) : img->VFilter(c.n, c.flag);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(Rows(*img), c.out);
    }
}

TEST(DetectWaku, FilterClosesGapsThenRemovesThinLines)
{
    // The frame's holes close; the thin lines (one along a row, one along a
    // column) go, also the row line's end pixel at the page edge.
    auto img = Detect({
        "..........",
        ".####.#...",
        ".#..###...",
        ".####.#...",
        "..........",
        "..........",
        "..........",
        "#######...",
        "..........",
        "........#.",
        "........#.",
        "........#.",
    });
    // The gaps have to close first. In the first and third frame rows the pixel at column 6 stands
    // alone until column 5 is filled; a speck pass run before that would take it away and the
    // frame would lose its right side.
    img->Filter();
    std::vector<std::string> want(12, "..........");
    want[1] = want[2] = want[3] = ".######...";
    EXPECT_EQ(Rows(*img), want);
}

TEST(DetectWaku, SortAndMergeRuns)
{
    struct Case {
        const char* name;
        BlockList in;
        BlockList out;
    };
    // The first run is the longest and sets the limit, three quarters of its length. A longer run
    // joins by stretching the first over both: 10 to 18 and 0 to 7 become 0 to 18. The limit stays
    // at that of the original 8 while runs join, or the third run of 7 would fail against 18. The
    // joined entries themselves are left as they were.
    const std::vector<Case> cases = {
        // 3 * 8 / 4 = 6: the second (7) joins the first, the third (3) not.
        {"two join", {{{10, 8}, {0, 7}, {30, 3}, {}}}, {{{0, 18}, {0, 7}, {30, 3}, {}}}},
        {"three join", {{{10, 8}, {0, 7}, {30, 7}, {}}}, {{{0, 37}, {0, 7}, {30, 7}, {}}}},
        {"three quarters is not enough", {{{10, 8}, {0, 6}, {30, 6}, {}}}, {{{10, 8}, {0, 6}, {30, 6}, {}}}},
        {"empty list", {{{}, {}, {}, {}}}, {{{}, {}, {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockList l = c.in;
        Qor::Ip::MargeBlockList(l);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(l[i].start, c.out[i].start) << i;
            EXPECT_EQ(l[i].len, c.out[i].len) << i;
        }
    }

    // The working run goes above strictly shorter ones only.
    BlockList l{{{0, 5}, {9, 3}, {20, 1}, {30, 3}}};
    // The last slot is the working run. The run at 30 passes the shorter one at 20 but stays
    // behind the equally long one at 9; the run at 20 drops out and the last slot is emptied for
    // the next run.
    Qor::Ip::SortBlockLen(l);
    EXPECT_EQ(l[1].start, 9);
    EXPECT_EQ(l[2].start, 30);
    EXPECT_EQ(l[3].len, 0);
    l[3] = {40, 6};
    // A run of 6 beats the three that are kept, so it moves to the front, the others shift down
    // and the run at 30 is lost.
    Qor::Ip::SortBlockLen(l);
    EXPECT_EQ(l[0].start, 40);
    EXPECT_EQ(l[1].start, 0);
    EXPECT_EQ(l[2].start, 9);
}

TEST(DetectWaku, FrameOfBlocksTwoToTen)
{
    // Dark blocks 2 to 10 both ways: x = 48 * 2 + 24, width 48 * 8.
    TestImage page = Page(15 * kBlock300, 15 * kBlock300, 96, 96, 528, 528);
    SizedRecord<tagDETWAKUINFO> info;
    // Old values and an old error code are put in first, so the checks show that a successful call
    // clears them.
    info->lReserved[0] = info->lReserved[1] = 7;
    IpSetLastError(IP_ERROR_BADPARAM);
    // The frame runs from the centre of the first dark block to the centre of the last: 120 to
    // 504, where 504 = 48 * 10 + 24.
    ExpectFrame(DetectWaku(page.rec(), info.get()), *info.get(), {120, 120, 384, 384});
}

TEST(DetectWaku, FrameAtTheEdgesEndsInsideThePage)
{
    // 682 = 14 blocks and 10 pixels; dark blocks 9 to 14 both ways.  One
    // block fewer than the run would end at 456 + 240 = 696.
    TestImage page = Page(682, 682, 9 * kBlock300, 9 * kBlock300, 682, 682);
    SizedRecord<tagDETWAKUINFO> info;
    // The width is cut to what the page has left, 682 - 456 = 226. The last block is only ten
    // pixels wide but still counts as dark, because its mean is taken over its own pixels; it is
    // the sixth block that the run needs.
    ExpectFrame(DetectWaku(page.rec(), info.get()), *info.get(), {456, 456, 226, 226});
}

TEST(DetectWaku, NoFrame)
{
    const std::vector<std::pair<const char*, TestImage>> pages = {
        {"white", Page(480, 480, 0, 0, 0, 0)},
        // One block thick, twelve long: the speck pass takes it.
        {"thin line", Page(960, 960, 96, 240, 96 + 12 * kBlock300, 240 + kBlock300)},
        // Five blocks a row are not enough.
        {"five blocks", Page(480, 480, 48, 48, 48 + 5 * kBlock300, 48 + 5 * kBlock300)},
    };
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        SizedRecord<tagDETWAKUINFO> info;
        // Stale values again: finding nothing must zero the rectangle and the reserved fields, not
        // leave the last answer standing.
        info->rcResult = Qor::tagRECT{1, 2, 3, 4};
        info->lReserved[1] = 9;
        IpSetLastError(IP_ERROR_BADPARAM);
        EXPECT_EQ(DetectWaku(page.rec(), info.get()), nullptr);
        // Finding no frame is a normal outcome, so the old error is cleared although the result is
        // null.
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NONE);
        EXPECT_EQ(info->rcResult.left, 0);
        EXPECT_EQ(info->rcResult.top, 0);
        EXPECT_EQ(info->rcResult.right, 0);
        EXPECT_EQ(info->rcResult.bottom, 0);
        EXPECT_EQ(info->lReserved[1], 0);
    }
}

TEST(DetectWaku, ThresholdIsReadFromAFullRecordOnly)
{
    // Content of gray 100: light for the default level 90.
    TestImage page = Page(480, 480, 48, 48, 432, 432, 100);
    struct Case {
        std::size_t size;
        long threshold;
        bool found;
    };
    // A pixel is dark when it is below the level: gray 100 is found at 101 but not at 100. A level
    // of 256 finds nothing either, although 100 lies below it.
    for (const Case& c : std::vector<Case>{{kDetWakuInfoSize, 101, true},
                                           {kDetWakuInfoSize, 100, false},
                                           {kDetWakuInfoSize, 256, false},
                                           {kDetWakuInfoLengthsSize, 0, false},
                                           {kDetWakuInfoMinSize, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.threshold));
        SizedRecord<tagDETWAKUINFO> info(c.size);
        // Only the full record is given a level; the shorter sizes have to work with the default
        // one.
        if (c.size == kDetWakuInfoSize)
            info->lThreshold = c.threshold;
        const Qor::tagRECT* r = DetectWaku(page.rec(), info.get());
        // Dark blocks 1 to 8 give 48 + 24 = 72 for the start and 48 * 7 = 336 for the size.
        if (c.found)
            ExpectFrame(r, *info.get(), {72, 72, 336, 336});
        else
            EXPECT_EQ(r, nullptr);
    }
}

TEST(DetectWaku, Refusals)
{
    TestImage page = Page(480, 480, 48, 48, 432, 432);
    TestImage at250 = Page(480, 480, 48, 48, 432, 432, 0, 250);
    TestImage colour(20, 20, 8, 3, 0);
    // With a supported resolution set, only the three channels are left as a reason to refuse.
    colour->lXResolution = 300;
    TestImage binary(20, 20, 1, 1, 0);
    TestImage noPixels = Page(20, 20, 0, 0, 0, 0);
    noPixels->lpImage = nullptr;
    SizedRecord<tagDETWAKUINFO> info;
    // One long below the smallest size that is accepted.
    SizedRecord<tagDETWAKUINFO> shortInfo(kDetWakuInfoMinSize - sizeof(long));
    struct Case {
        const char* name;
        tagQORIMAGEINFO* image;
        tagDETWAKUINFO* info;
        int code;
    };
    for (const Case& c : std::vector<Case>{
             {"250 dpi", at250.rec(), info.get(), DETWAKU_ERROR_RESOLUTION},
             {"colour", colour.rec(), info.get(), DETWAKU_ERROR_FORMAT},
             {"binary", binary.rec(), info.get(), DETWAKU_ERROR_FORMAT},
             {"no pixels", noPixels.rec(), info.get(), IP_ERROR_BADPARAM},
             {"null image", nullptr, info.get(), IP_ERROR_BADPARAM},
             {"null record", page.rec(), nullptr, IP_ERROR_BADPARAM},
             {"short record", page.rec(), shortInfo.get(), IP_ERROR_BADPARAM},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectWaku(c.image, c.info), nullptr);
        EXPECT_EQ(IpGetLastError(), c.code);
    }
}

TEST(DetectWaku, EveryAllocationFailureIsNoMemory)
{
    // Made before the counter is read, so the page's own memory is not part of the count.
    TestImage page = Page(480, 480, 48, 48, 432, 432);
    SizedRecord<tagDETWAKUINFO> info;
    const unsigned long before = Qor::Ip::IpAllocationsForTest();
    // The run that is counted must succeed, since a run that gave up early would count too few
    // allocations.
    ASSERT_NE(DetectWaku(page.rec(), info.get()), nullptr);
    const long made = static_cast<long>(Qor::Ip::IpAllocationsForTest() - before);
    // With a count of zero the loop below would pass without testing anything.
    ASSERT_GT(made, 0);
    for (long n = 1; n <= made; ++n) {
        SCOPED_TRACE(n);
        // Lets the n-th allocation of the next call fail, so that over the loop each allocation of
        // a full run is the failing one once.
        Qor::Ip::IpFailAllocationForTest(n);
        EXPECT_EQ(DetectWaku(page.rec(), info.get()), nullptr);
        // Switched off before the checks, so that nothing but the detector meets the failure.
        Qor::Ip::IpFailAllocationForTest(0);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_NOMEMORY);
    }
}

} // namespace

} // namespace detect_waku_test
